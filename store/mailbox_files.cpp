// Postoffice and mailbox directories, size caches and the change flag.
#include "store/mailbox_files.h"

#include <unistd.h>

#include "common/registry_access.h"
#include "platform/names.h"
#include "platform/paths.h"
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
