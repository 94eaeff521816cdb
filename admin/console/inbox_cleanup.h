// Deleting Inbox messages of one mailbox, of every mailbox of a postoffice
// or of every postoffice below a mail root (the console's "Delete
// Messages"). Only the Inbox is touched, and only its message files
// (*.MAI in any case): the store's own files stay, except that the Inbox's
// _DIRSIZE.TMP and _index.xml are removed afterwards so the store works
// them out again from the messages left.
//
//   kDeleteAllMessages     every message; a file that cannot be deleted
//                          ends the deleting in that Inbox, quietly
//   kDeleteOlderThanDays   messages last modified more than `days` calendar
//                          days (local midnights) before `date`
//   kDeleteBeforeDate      messages last modified before `date`
//
// The mailboxes are the folders of <root>/<postoffice>/MAILROOT (every
// postoffice's for an empty postoffice), those named `mailbox` without
// regard to case when one is given. A postoffice without MAILROOT, an
// Inbox missing or a message that cannot be deleted in the two dated modes
// ends the run; what was deleted before stays deleted.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace zv::console {

enum InboxCleanupMode : int16_t {
  kDeleteAllMessages = 1,
  kDeleteOlderThanDays = 2,
  kDeleteBeforeDate = 3,
};

// "" when it ran through; else the error's description.
std::string deleteInboxMessages(const std::string& mailRoot, int32_t days, time_t date, const std::string& postoffice,
                                int16_t mode, const std::string& mailbox);
// The local midnights between two moments (negative when to is earlier).
int64_t calendarDaysBetween(time_t from, time_t to);

}  // namespace zv::console
