// The message boxes of the console's modules on the host model's Ui: the
// ShowMessage of zv_console_modules as an OK box with the module's text,
// title and icon (critical, exclamation and information become the Ui's
// error, warning and information icons).
#pragma once

#include "admin/console/console_messages.h"

namespace zv::console {

class Ui;

// The Ui must outlive the function (a session's Ui does).
ShowMessage MessagesOn(Ui& ui);

}  // namespace zv::console
