// Filing messages into mailbox folders.
#include "store/mailbox_delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/names.h"
#include "platform/paths.h"

namespace zv::store {
namespace {

// The item name must stay one component of the folder.
bool targetOf(const std::string& folderDirectory, const std::string& itemName, std::string& target) {
  if (folderDirectory.empty() || !zv::names::isValidComponent(itemName)) {
    zv::path::setLastError(123);
    return false;
  }
  const std::string folder = zv::path::resolve(folderDirectory);
  if (!zv::path::exists(folder)) {
    zv::path::setLastError(3);
    return false;
  }
  target = zv::path::join(folder, itemName);
  return true;
}

}  // namespace

bool SyncFolder(const std::string& folderDirectory) {
  const int fd = ::open(zv::path::resolve(folderDirectory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

int FileMessageCopy(const std::string& sourcePath, const std::string& folderDirectory, const std::string& itemName) {
  std::string target;
  if (!targetOf(folderDirectory, itemName, target)) return 0;
  // copyFile flushes the temporary copy before it renames it into place.
  if (!zv::path::copyFile(sourcePath, target, false)) return 0;
  return SyncFolder(zv::path::parent(target)) ? 1 : 0;
}

int FileMessageText(std::string_view data, const std::string& folderDirectory, const std::string& itemName) {
  std::string target;
  if (!targetOf(folderDirectory, itemName, target)) return 0;
  if (!zv::path::writeFileAtomic(target, data)) return 0;
  return SyncFolder(zv::path::parent(target)) ? 1 : 0;
}

}  // namespace zv::store
