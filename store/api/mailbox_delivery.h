// Filing a message into a mailbox folder: the copy is written under a
// temporary name, flushed, renamed to its item name and the folder flushed
// too, so a delivery either is on disk whole or not at all, and a caller may
// remove its own copy once this returned 1. A second delivery of one item
// name replaces the first instead of adding a message.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::store {

// Copies sourcePath to <folderDirectory>/<itemName>. 1 filed; 0 with the
// Win32 error in zv::path::lastError() (3 when the folder is missing).
int FileMessageCopy(const std::string& sourcePath, const std::string& folderDirectory, const std::string& itemName);
// Writes data as <folderDirectory>/<itemName> the same way.
int FileMessageText(std::string_view data, const std::string& folderDirectory, const std::string& itemName);
// The path of a filed message, "" for an item name that is not one
// component; and the filed copy taken back (a filter or spam rule that
// drops it after all). 1 removed or not there.
std::string FiledMessagePath(const std::string& folderDirectory, const std::string& itemName);
int RemoveFiledMessage(const std::string& folderDirectory, const std::string& itemName);
// After a client that works on a folder's files (POP3) removed some: the
// store forgets what it kept of the folder (its listing, the size caches)
// and, with markChanged, flags the folder for its index.
void AnnounceRemovedMessages(const std::string& folderDirectory, bool markChanged);
// After messages of a folder were removed outside its index (the console's
// Inbox clean-up and forwarding): the folder's index and size caches go,
// and the store builds them again from the files that are left.
void DiscardFolderIndex(const std::string& folderDirectory);
// Flushes a folder's entries (a rename into it) to disk. True on success.
bool SyncFolder(const std::string& folderDirectory);

// A new item name (32 hex digits and ".MAI") whose first 16 digits are the
// time: the store numbers new files in name order, so messages filed one
// after the other get their UIDs in that order.
std::string NewTimeOrderedMessageName();

// A new message file written as its bytes arrive (IMAP COPY and APPEND):
// under a temporary name ("_" before the item name and the writer's tail,
// which the store never indexes), synced and renamed to its item name only when complete; a file
// never committed is removed, so a failed copy or a client gone in the
// middle leaves nothing behind.
class NewMessageFile {
 public:
  NewMessageFile() = default;
  ~NewMessageFile();
  NewMessageFile(const NewMessageFile&) = delete;
  NewMessageFile& operator=(const NewMessageFile&) = delete;

  // False with errno when the file cannot be made (a missing folder, ...).
  bool create(const std::string& folderDirectory, const std::string& itemName);
  bool write(std::string_view data);
  // Synced and renamed into the folder; false (and removed) otherwise.
  bool commit();
  // Complete but not yet in place: the disk is started on it and it is
  // closed, for commitAll() to put on disk and in place with others. False
  // when it could not be written (it is removed with the object).
  bool finish();
  const std::string& itemName() const { return itemName_; }

  // Files of one folder that finish() left: synced (the disk was started
  // on all of them before, and a few are synced at a time), each renamed
  // to its item name, and the folder synced once. The item names now in the folder, in order; a file that could not
  // be synced or renamed is removed with its object. When the folder cannot
  // be synced, none stays.
  static std::vector<std::string> commitAll(const std::vector<std::unique_ptr<NewMessageFile>>& files);

 private:
  int fd_ = -1;
  bool finished_ = false;
  bool failed_ = false;
  std::string temporary_;
  std::string target_;
  std::string itemName_;
};

}  // namespace zv::store
