// The sizes of mail folders on this machine, as the mailbox list shows them.
//   getFolderSize         every file of the folder and its subfolders, in bytes
//   getMailFolderSize     the mail folders below a mailbox folder (not its
//                         own files), from their _DIRSIZE.TMP caches; a
//                         folder without one is scanned and gets one; an
//                         unreadable or non-numeric cache, or a folder that
//                         goes away, ends the walk of that level with what
//                         it has summed
//   getInboxMessageCount  the *.MAI files of the mailbox folder's Inbox
//   getMailboxFigures     getFolderSize and getInboxMessageCount of a
//                         mailbox folder in one walk
// The folder is reached from root (operations::mailWalkRoot; its parent
// when none is given) without following a link, and no link below it is
// counted or entered. A missing folder, a link on the way, and any error,
// give 0.
#pragma once

#include <string>

#include "platform/no_follow.h"

namespace zv::console {

struct MailboxFigures {
  double bytes = 0;
  double inboxMessages = 0;
};

double getFolderSize(const std::string& path);
double getFolderSize(const std::string& root, const std::string& path);
double getMailFolderSize(const std::string& path);
double getMailFolderSize(const std::string& root, const std::string& path);
double getInboxMessageCount(const std::string& root, const std::string& mailboxFolder);
MailboxFigures getMailboxFigures(const std::string& root, const std::string& mailboxFolder);
// The same for a mailbox folder as the mail layout gives it (resolved), from
// its root opened before: many mailboxes below one root.
MailboxFigures getMailboxFigures(const zv::nofollow::Folder& openedRoot, const std::string& root,
                                 const std::string& mailboxFolder);

}  // namespace zv::console
