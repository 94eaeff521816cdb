// ZVMail.Message: a web page or script fills its properties, adds headers
// and attachments, and SendMessage builds the message and hands it
// straight to an SMTP server, leaving the outcome in ErrorString and the
// event log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/automation_object.h"

namespace zv::webmail {

inline constexpr char kProgId[] = "ZVMail.Message";
inline constexpr char kEventSource[] = "ZVMail";
// Shortens every reply wait (milliseconds); for tests of a silent server.
inline constexpr char kReplyWaitVariable[] = "ZELVANE_SMTP_REPLY_WAIT_MS";

automation::Dispatch* newMessage();

}  // namespace zv::webmail
