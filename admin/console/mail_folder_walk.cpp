// Walks to mail folders.
#include "admin/console/mail_folder_walk.h"

#include <algorithm>

#include "platform/paths.h"

namespace zv::console {

std::string resolvedMailRoot(const std::string& mailRoot) {
  std::string root = zv::path::resolve(zv::path::toNative(mailRoot));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string mailWalkRoot(const std::string& mailRoot, const std::string& folder) {
  return mailWalkRootBelow(resolvedMailRoot(mailRoot), folder);
}

std::string mailWalkRootBelow(const std::string& root, const std::string& folder) {
  const std::string native = zv::path::toNative(folder);
  if (native == root || native.rfind(root + "/", 0) == 0) return root;
  const std::string upper = zv::path::upperCase(native) + "/";
  size_t first = std::string::npos;
  for (const char* area : {"/MAILROOT/", "/PUBROOT/", "/VCFROOT/"}) first = std::min(first, upper.find(area));
  return first != std::string::npos && first > 0 ? native.substr(0, first) : root;
}

zv::nofollow::Folder openMailFolder(const std::string& mailRoot, const std::string& folder, bool create) {
  const std::string native = zv::path::toNative(folder);
  return zv::nofollow::openBelow(mailWalkRoot(mailRoot, native), native, create);
}

}  // namespace zv::console
