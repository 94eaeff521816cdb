// The change flag, written by every process that changes a folder's files
// (kept in the small library the services link).
#include "platform/paths.h"
#include "store/files/flag_files.h"

namespace zv::store {

int WriteDirtyFlag(const std::string& folderDirectory) {
  if (folderDirectory.empty()) return 0;
  const std::string flag = zv::path::resolve(zv::path::join(zv::path::toNative(folderDirectory), kDirtyFlagFileName));
  return zv::path::writeFileAtomic(flag, kFlagFileText) ? 1 : 0;
}

}  // namespace zv::store
