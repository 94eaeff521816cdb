// frmMessageDetails, the "Messages" dialog: the fields of one queued message
// (Sender, Recipients, Retries, Status, Priority, TimeAcquired,
// NextSendTime) in seven read-only boxes, with "View..." (the message file,
// <folder>/messages/<name>, in the read-only viewer) and "Close".
//
// On this machine the fields come from the command file: each line's key is
// the text before its first "=" (compared with case), its value the rest
// (so a value may hold "="); a later line of a key overwrites the box; the
// two times are whole seconds after 1970-01-01 UTC shown in the console's
// date form, in local time or without zone conversion as the variant says,
// and a time that is no number leaves its box as it was. For a remote server
// they come from ZVAOSP.MessageControl (Folderpath the command file's
// folder, MessageID its name), the times without zone conversion in every
// variant; "View..." is hidden there.
//
// Variants:
//   kLocalTimeDetails   local times; a command file that is gone shows "Could
//                       not open file, since it has already been processed."
//                       (Warning), one that cannot be read "Could not read
//                       queue file." (Error), and the dialog opens all the same
//   kSmtpDetails        the same warnings, after which the dialog does not open
//   kRetrievalDetails   times without zone conversion; a command file that
//                       cannot be read is an error for the caller (a
//                       std::runtime_error), and the dialog does not open
//   kConsoleDetails     the same under the console's caption, a time of
//                       midnight shown as its date alone
// Either way a refused MessageControl read shows "Failed to load message
// information" and the dialog opens empty.
#pragma once

#include <string>

#include "platform/console/ui.h"

namespace zv::console::ext {

struct MessageDetailsVariant {
  bool localTimes = true;  // the command file's times (a remote server's are UTC)
  bool warnOnUnreadable = true;
  bool openAfterWarning = true;  // the dialog opens after those warnings
  const char* caption = "Messages";
  bool dateAloneAtMidnight = false;  // "1970-01-01" rather than "1970-01-01 00:00:00"
};

inline constexpr MessageDetailsVariant kLocalTimeDetails{true, true, true};
inline constexpr MessageDetailsVariant kRetrievalDetails{false, false, false};
// ZVAdminSMTP: local times; after a warning the dialog does not open.
inline constexpr MessageDetailsVariant kSmtpDetails{true, true, false};
// The console's own bad mail and quarantine lists: as kRetrievalDetails,
// captioned "Message Information".
inline constexpr MessageDetailsVariant kConsoleDetails{false, false, false, "Message Information", true};

class frmMessageDetails {
 public:
  static void DisplayMessage(Ui& ui, const std::string& host, const std::string& commandFile,
                             const MessageDetailsVariant& variant);
};

}  // namespace zv::console::ext
