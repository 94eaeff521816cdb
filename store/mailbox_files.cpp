// Postoffice and mailbox directories, size caches and the change flag.
#include "store/mailbox_files.h"

#include <unistd.h>

#include "common/registry_access.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/confined_paths.h"
#include "store/option_provider.h"

namespace zv::store {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int CustomPostofficePathsAllowed() {
  uint32_t value = 0;
  return ReadRegistryDword(ZV_ROOT_KEY, "Allow Custom Postoffice Paths", &value) ? static_cast<int>(value) : 0;
}

std::string CustomPostofficeRoot(const std::string& postoffice) {
  if (!zv::names::isValidComponent(postoffice)) return "";
  char value[kOptionValueSize];
  // Only a full path is taken: a relative one would depend on the
  // process's current folder.
  if (!GetProviderOption(kOptionScopePostoffice, postoffice.c_str(), "PostofficeRoot", value) ||
      !isSeparator(value[0]))
    return "";
  return zv::path::toNative(value);
}

std::string PostofficeDirectoryIn(const std::string& mailRoot, const std::string& postoffice, bool allowCustom) {
  if (!zv::names::isValidComponent(postoffice)) return "";
  if (allowCustom) {
    std::string custom = CustomPostofficeRoot(postoffice);
    if (!custom.empty()) return custom;
  }
  if (mailRoot.empty()) return "";
  return zv::path::join(zv::path::toNative(mailRoot), postoffice);
}

std::string PostofficeDirectoryIn(const std::string& mailRoot, const std::string& postoffice) {
  return PostofficeDirectoryIn(mailRoot, postoffice, CustomPostofficePathsAllowed() == 1);
}

std::string MailboxesDirectoryIn(const std::string& mailRoot, const std::string& postoffice) {
  std::string directory = PostofficeDirectoryIn(mailRoot, postoffice);
  return directory.empty() ? "" : zv::path::join(directory, "MAILROOT");
}

std::string MailboxDirectoryIn(const std::string& mailRoot, const std::string& postoffice,
                               const std::string& mailbox) {
  if (!zv::names::isValidComponent(mailbox)) return "";
  std::string mailboxes = MailboxesDirectoryIn(mailRoot, postoffice);
  return mailboxes.empty() ? "" : zv::path::join(mailboxes, mailbox);
}

std::string MailboxFolderIn(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox,
                            const std::string& folder) {
  if (!zv::names::isValidRelativePath(folder)) return "";
  std::string directory = MailboxDirectoryIn(mailRoot, postoffice, mailbox);
  return directory.empty() ? "" : zv::path::join(directory, folder);
}

bool SplitFolderName(std::string_view name, std::vector<std::string>& components) {
  components.clear();
  if (name.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (!zv::names::isValidComponent(part)) {
      components.clear();
      return false;
    }
    components.emplace_back(part);
    if (end == name.size()) return true;
    start = end + 1;
  }
}

bool IsPublicFolderName(const std::vector<std::string>& components) {
  return !components.empty() && zv::path::equalNoCase(components.front(), "Public");
}

std::string PublicRootIn(const std::string& mailRoot, const std::string& postoffice) {
  std::string directory = PostofficeDirectoryIn(mailRoot, postoffice);
  return directory.empty() ? "" : zv::path::join(directory, "PUBROOT");
}

bool LocateFolderName(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox,
                      std::string_view name, bool publicEnabled, FolderNameLocation& location) {
  location = FolderNameLocation{};
  std::vector<std::string> components;
  if (!SplitFolderName(name, components)) return false;
  const bool isPublic = publicEnabled && IsPublicFolderName(components);
  std::string root = isPublic ? PublicRootIn(mailRoot, postoffice) : MailboxDirectoryIn(mailRoot, postoffice, mailbox);
  if (root.empty()) return false;
  if (isPublic) components.erase(components.begin());
  std::string path = root;
  for (size_t i = 0; i < components.size(); ++i) {
    // The mailbox's own spelling of INBOX is found without a search.
    const bool inbox = i == 0 && !isPublic && zv::path::equalNoCase(components[i], "INBOX");
    path = zv::path::join(path, inbox ? std::string("Inbox") : components[i]);
  }
  const std::string confinedRoot = ConfinedPath(root, "/", false);
  const std::string confined = ConfinedPath(path, root, true);
  if (confinedRoot.empty() || confined.empty()) return false;
  location.isPublic = isPublic;
  location.root = confinedRoot;
  location.directory = confined;
  location.components = std::move(components);
  return true;
}

bool CreateMailboxFolders(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox) {
  std::string directory = MailboxDirectoryIn(mailRoot, postoffice, mailbox);
  if (directory.empty()) return false;
  return zv::path::createDirectories(directory) && zv::path::createDirectories(zv::path::join(directory, "Inbox"));
}

void RemoveSizeCaches(const std::string& folderDirectory) {
  if (folderDirectory.empty()) return;
  const std::string folder = zv::path::resolve(zv::path::toNative(folderDirectory));
  ::unlink(zv::path::resolve(zv::path::join(folder, kSizeCacheFileName)).c_str());
  ::unlink(zv::path::resolve(zv::path::join(zv::path::parent(folder), kSizeCacheFileName)).c_str());
}

int WriteDirtyFlag(const std::string& folderDirectory) {
  if (folderDirectory.empty()) return 0;
  const std::string flag = zv::path::resolve(zv::path::join(zv::path::toNative(folderDirectory), kDirtyFlagFileName));
  return zv::path::writeFileAtomic(flag, kFlagFileText) ? 1 : 0;
}

}  // namespace zv::store
