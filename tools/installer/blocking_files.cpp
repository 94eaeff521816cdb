// Clearing stale table blocks.
#include "tools/installer/blocking_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/lock_file.h"
#include "platform/paths.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_strings.h"

namespace zv::installer {

namespace {

// A block younger than this may belong to a writer that made it a moment
// ago and has not locked it yet.
constexpr std::chrono::seconds kFreshBlock{1};
// Deeper folders than this are not walked (a loop of bind mounts).
constexpr int kMaxDepth = 64;

// Upper and lower case endings both count, and so does a file named just ".blk". The length check
// keeps name + length - 4 from pointing before the name.
bool isBlockName(const char* name) {
  size_t length = std::char_traits<char>::length(name);
  return length >= 4 && zv::tools::upper(std::string_view(name + length - 4)) == ".BLK";
}

// Takes over folderFd: closedir closes it after a successful fdopendir, and the error branch
// closes it otherwise. The path serves for the log and for removing blocks.
void clearFolder(Installer& installer, int folderFd, const std::string& path, int depth) {
  DIR* dir = ::fdopendir(folderFd);
  if (!dir) {
    ::close(folderFd);
    installer.writeLog("Unable to Execute - erase \"" + path + "/*.BLK\" /Q /S");
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Without this the walk would enter the folder itself and its parent again.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // Links are not followed, so a link is neither folder nor regular file here and is left alone.
    struct stat info {};
    if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string child = path + "/" + name;
    if (S_ISDIR(info.st_mode)) {
      if (depth >= kMaxDepth) continue;
      // O_NOFOLLOW again, as the name may have become a link since the check above.
      int childFd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (childFd < 0) {
        installer.writeLog("Unable to Execute - erase \"" + child + "/*.BLK\" /Q /S");
        continue;
      }
      clearFolder(installer, childFd, child, depth + 1);
    } else if (S_ISREG(info.st_mode) && isBlockName(name)) {
      // Only a failed removal is logged; a block left in place for another reason is no error.
      if (zv::lockfile::removeStale(child, kFreshBlock) == zv::lockfile::Removal::Failed)
        installer.writeLog("Unable to Execute - erase \"" + child + "\"");
    }
  }
  ::closedir(dir);
}

}  // namespace

void ClearBlockingFiles(Installer& installer) {
  std::string folder = zv::path::resolve(zv::tools::configurationDirectoryOrDefault());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    installer.writeLog("Unable to Execute - erase \"" + folder + "/*.BLK\" /Q /S");
    return;
  }
  clearFolder(installer, fd, folder, 0);
}

}  // namespace zv::installer
