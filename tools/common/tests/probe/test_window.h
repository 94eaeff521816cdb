// The test window of the front's tests: a main window with a text box, a
// check box, a combo, a list and buttons that ask (a Yes/No box, an input
// box, a dialog) or close it, and the dialog it opens.
#pragma once

#include <memory>

#include "platform/console/controls.h"

namespace tooltest {

// askOnLoad: Form_Load shows an OK box "Loaded" (title "Probe").
std::unique_ptr<zv::console::Form> newProbeWindow(bool askOnLoad);

}  // namespace tooltest
