// The path operations of a protocol session (the IMAP service compiles them
// in): its postoffice, mailbox, selected folder and current item file name
// turned into directories and item paths, with the rules of mail_layout.h.
// Each gives 0 and an empty path for names or folders that are refused.
#pragma once

#include <string>

namespace zv::store {

struct SessionNames {
  std::string postoffice;
  std::string mailbox;
  std::string folderPath;
  std::string itemFileName;
};

// Public folders are created when missing; an empty mailbox folder path is the INBOX.
int SessionFolderDirectory(const SessionNames& session, std::string& directory);
// As above, but 0 instead of creating a missing public directory.
int SessionExistingFolderDirectory(const SessionNames& session, std::string& directory);
// PUBROOT (created) for public folders, else the mailbox directory of the
// mailbox name up to its first "@".
int SessionMailboxDirectory(const SessionNames& session, std::string& directory);
int SessionMailboxRoot(const SessionNames& session, std::string& directory);
int SessionItemPath(const SessionNames& session, std::string& path);
// With a new item name (a GUID and ".MAI") in place of the current one.
int SessionNewItemPath(const SessionNames& session, std::string& path);
// With "_" before the item name.
int SessionTempItemPath(const SessionNames& session, std::string& path);

}  // namespace zv::store
