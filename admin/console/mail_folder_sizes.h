// The sizes of mail folders on this machine, as the mailbox list shows them.
//   getFolderSize      every file of the folder and its subfolders, in bytes
//   getMailFolderSize  the mail folders below a mailbox folder (not its own
//                      files), from their _DIRSIZE.TMP caches; a folder
//                      without one is scanned and gets one
//   getFolderTreeSize  the walk of getMailFolderSize below root + relative;
//                      an unreadable or non-numeric cache, or a folder that
//                      goes away, ends the walk of that level with what it
//                      has summed
// A missing folder, and any error, gives 0.
#pragma once

#include <string>

namespace zv::console {

double getFolderSize(const std::string& path);
double getMailFolderSize(const std::string& path);
double getFolderTreeSize(const std::string& root, const std::string& relative);

}  // namespace zv::console
