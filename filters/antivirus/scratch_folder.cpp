// The per-message scratch folder.
#include "filters/antivirus/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/files.h"
#include "platform/file_modes.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::antivirus {

// Names, creates and removes the folder that holds one message's part files. The path functions
// answer refused input with an empty string, and creating or removing an empty path fails at once,
// so a refused name never reaches the disk.
std::string ScratchFolderPath(const std::string& scratchDirectory, const std::string& messageFileName) {
  if (scratchDirectory.empty() || !zv::names::isValidComponent(messageFileName)) return "";
  return zv::path::join(zv::path::toNative(scratchDirectory), messageFileName);
}

std::string PartFilePath(const std::string& scratchDirectory, const std::string& messageFileName, int partNumber) {
  std::string folder = ScratchFolderPath(scratchDirectory, messageFileName);
  if (folder.empty() || partNumber < 0) return "";
  return zv::path::join(folder, std::to_string(partNumber) + ".ATT");
}

bool CreateScratchFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::string resolved = zv::path::resolve(folder);
  if (zv::path::makeFolder(resolved) == 0) return true;
  // Only an entry already in place gets a second look. lstat does not follow links, so a link to a
  // folder fails the S_ISDIR test; a folder of another user fails on the owner.
  if (errno != EEXIST) return false;
  struct stat info {};
  return ::lstat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool RemoveScratchFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::string resolved = zv::path::resolve(folder);
  return DeleteDirectoryTree(resolved.c_str()) == 1;
}

}  // namespace zv::antivirus
