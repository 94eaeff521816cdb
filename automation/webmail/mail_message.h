// ZVMail.Message: a web page or script fills its properties, adds headers
// and attachments, and SendMessage builds the message and hands it
// straight to an SMTP server, leaving the outcome in ErrorString and the
// event log. The object binds the shared Message sender (common/) with the
// web-page profile and adds the attachment policy of Components\ZVMail.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/automation_object.h"

namespace zv::webmail {

inline constexpr char kProgId[] = "ZVMail.Message";

automation::Dispatch* newMessage();

}  // namespace zv::webmail
