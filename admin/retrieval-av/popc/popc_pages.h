// The POP retrieval connector sheet's only page, "General"
// (ppgPOPGetOptions): the poll interval, the retrieval threads, the days of
// retrieval history, the received header switch and the connector's logs
// (W3C, activity, debug; "Properties..." opens the W3C dialog for "POPC").
// Apply writes in a fixed order without range checks; a number box that
// does not convert stops it with "Error saving POP connector settings:" and
// what came before stays written. A change of the poll interval or of the
// header switch brings the restart notice once per sheet (clsPPG SMTPDone).
#pragma once

#include <memory>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakePopcOptionsPage();

}  // namespace zv::console::ext
