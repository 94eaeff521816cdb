// Walks to mail folders.
#include "providers/interfaces/postoffice/mail_folder_walk.h"

#include <algorithm>

#include "platform/paths.h"
#include "providers/interfaces/postoffice/fresh_date_copy.h"

namespace zv::pofront {

std::string ResolvedRoot(const std::string& mailRoot) {
  std::string root = zv::path::resolve(zv::path::toNative(mailRoot));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string MailWalkRoot(const std::string& root, const std::string& folder) {
  const std::string native = zv::path::toNative(folder);
  if (native == root || native.rfind(root + "/", 0) == 0) return root;
  const std::string upper = zv::path::upperCase(native) + "/";
  size_t first = std::string::npos;
  for (const char* area : {"/MAILROOT/", "/PUBROOT/", "/VCFROOT/"}) first = std::min(first, upper.find(area));
  return first != std::string::npos && first > 0 ? native.substr(0, first) : root;
}

std::string MakeMailboxFolders(const zv::nofollow::Folder& root, const std::string& walkRoot,
                               const std::string& inbox, const std::string* welcome, std::string_view date) {
  const zv::nofollow::Folder made = zv::nofollow::openBelow(root, walkRoot, inbox, true);
  if (!made) return made.refusal;
  // An Inbox that was there means the mailbox had mail before: no second
  // welcome message.
  if (made.made && welcome)
    (void)zv::nofollow::writeWholeAt(made.fd.get(), "DEFAULT.MAI", WithFreshDate(*welcome, date), false);
  return {};
}

}  // namespace zv::pofront
