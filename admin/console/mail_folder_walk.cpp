// Walks to mail folders.
#include "admin/console/mail_folder_walk.h"

#include "platform/paths.h"
#include "providers/interfaces/postoffice/mail_folder_walk.h"

namespace zv::console {

std::string resolvedMailRoot(const std::string& mailRoot) { return zv::pofront::ResolvedRoot(mailRoot); }

std::string mailWalkRoot(const std::string& mailRoot, const std::string& folder) {
  return mailWalkRootBelow(resolvedMailRoot(mailRoot), folder);
}

std::string mailWalkRootBelow(const std::string& root, const std::string& folder) {
  return zv::pofront::MailWalkRoot(root, folder);
}

zv::nofollow::Folder openMailFolder(const std::string& mailRoot, const std::string& folder, bool create) {
  const std::string native = zv::path::toNative(folder);
  return zv::nofollow::openBelow(mailWalkRoot(mailRoot, native), native, create);
}

}  // namespace zv::console
