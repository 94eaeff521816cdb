// The HTTPMail sheet's "General" page (ppgHTTPMailOptions): the port, the
// session time-out, public folders and the bindings. The HTTPMail service
// is outside the suite: the page only writes its settings. Apply writes the
// time-out, the port, public folders and (not for a remote server) the
// bindings, then, after a port or binding change, the restart notice once
// per page (a flag of the page's own, not the sheet's).
#pragma once

#include <memory>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakeHttpMailOptionsPage();

}  // namespace zv::console::ext
