// The console's text editor for the filter files of this machine (word
// lists and notification templates), where an editor of the suite's first
// platform started its text editor: the file opens in a modal form, missing
// it opens empty, and Save replaces it whole (CRLF line ends). The name must
// be a plain file name and the file must lie in the folder; otherwise the
// form does not open and a message says why.
#pragma once

#include <string>

#include "platform/console/ui.h"

namespace zv::filtering::editors {

void EditFilterFile(zv::console::Ui& ui, const std::string& folder, const std::string& fileName);

}  // namespace zv::filtering::editors
