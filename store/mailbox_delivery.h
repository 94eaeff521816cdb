// Filing a message into a mailbox folder: the copy is written under a
// temporary name, flushed, renamed to its item name and the folder flushed
// too, so a delivery either is on disk whole or not at all, and a caller may
// remove its own copy once this returned 1. A second delivery of one item
// name replaces the first instead of adding a message.
#pragma once

#include <string>
#include <string_view>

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
// Flushes a folder's entries (a rename into it) to disk. True on success.
bool SyncFolder(const std::string& folderDirectory);

}  // namespace zv::store
