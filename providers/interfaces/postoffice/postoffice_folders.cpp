// Folders of postoffices and mailboxes, made after an add and deleted after
// a remove.
#include "providers/interfaces/postoffice/postoffice_folders.h"

#include "common/files.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/root.h"
#include "platform/file_modes.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/postoffice/fresh_date_copy.h"
#include "store/api/mail_layout.h"

namespace zv::pofront {
namespace {

using zv::path::join;

constexpr const char* kPostofficeConfigFolders[] = {"ANNOTATIONS", "GROUPS", "LISTS", "RULES", "MAILBOXES"};

std::string readDirectory(const zv::settings::Setting& setting, const char* fallbackBelowHome) {
  const std::string value = zv::settings::readText(setting);
  if (!value.empty()) return zv::path::toNative(value);
  return join(zv::home::homeDirectory(), fallbackBelowHome);
}

FolderRoots& processRoots() {
  static FolderRoots roots;
  return roots;
}

std::string configPostoffices(const FolderRoots& roots) { return join(roots.configurationDirectory, "POSTOFFICES"); }

// The store places the mailboxes (a custom postoffice root included).
std::string mailboxMailFolder(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox,
                              zv::path::Seen* seen = nullptr) {
  const zv::store::MailLayout layout(roots.mailRoot);
  return mailbox.empty() ? layout.mailboxesDirectory(postoffice) : layout.mailboxDirectory(postoffice, mailbox, seen);
}

bool isFolder(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && entry.isDirectory;
}

}  // namespace

FolderRoots ReadFolderRoots() {
  FolderRoots roots;
  roots.mailRoot = readDirectory(zv::settings::postoffice_connector::MailRootDirectory, "data/POSTOFFICES");
  roots.configurationDirectory = readDirectory(zv::settings::root::ConfigurationDirectory, "config");
  return roots;
}

void LoadFolderRoots() { processRoots() = ReadFolderRoots(); }

const FolderRoots& Roots() { return processRoots(); }

void CreatePostofficeFolders(const FolderRoots& roots, const std::string& account) {
  if (!zv::names::isValidComponent(account)) return;
  std::string mailboxes = zv::store::MailLayout(roots.mailRoot).mailboxesDirectory(account);
  if (!mailboxes.empty()) zv::path::createDirectories(mailboxes);
  std::string configFolder = join(configPostoffices(roots), account);
  for (const char* folder : kPostofficeConfigFolders) zv::path::createDirectories(join(configFolder, folder));
  // A missing template leaves the postoffice without one.
  zv::path::copyFile(join(configPostoffices(roots), "DEFAULT.MAI"), join(configFolder, "DEFAULT.MAI"));
}

void RemovePostofficeFolders(const FolderRoots& roots, const std::string& account) {
  if (!zv::names::isValidComponent(account)) return;
  // Only the folder below the mail root: a custom root is the
  // administrator's own directory and stays.
  std::string postofficeFolder = zv::store::MailLayout(roots.mailRoot, false).postofficeDirectory(account);
  if (!postofficeFolder.empty()) DeleteDirectoryTree(postofficeFolder.c_str());
  DeleteDirectoryTree(join(configPostoffices(roots), account).c_str());
}

void CreateMailboxFolders(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return;
  zv::path::Seen seen;
  std::string mailboxFolder = mailboxMailFolder(roots, postoffice, mailbox, &seen);
  if (mailboxFolder.empty()) return;
  // A link (or a file) where the folder should be is left alone: nothing
  // is made where it leads.
  if (seen.exists && !S_ISDIR(seen.info.st_mode)) return;
  bool made = false;
  if (!zv::path::createDirectories(mailboxFolder, seen, &made)) return;
  std::string inbox = join(mailboxFolder, "Inbox");
  if (made) {
    // Made a moment ago, the folder holds nothing: its Inbox is made as spelt,
    // without looking for other spellings first.
    if (zv::path::makeFolder(inbox) != 0) {
      const zv::path::SoleSpellings sole(mailboxFolder, {"Inbox"});
      if (!zv::path::createDirectories(inbox)) return;
    }
  } else {
    // An existing Inbox (any case) means the mailbox had mail before: no
    // second welcome message.
    if (isFolder(inbox)) return;
    if (!zv::path::createDirectories(inbox)) return;
  }
  CopyWithFreshDate(join(join(configPostoffices(roots), postoffice), "DEFAULT.MAI"), join(inbox, "DEFAULT.MAI"));
}

void RemoveMailboxFolders(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox, true)) return;
  std::string mailboxFolder = mailboxMailFolder(roots, postoffice, mailbox);
  if (!mailboxFolder.empty()) DeleteDirectoryTree(mailboxFolder.c_str());
  std::string optionFolder = join(join(configPostoffices(roots), postoffice), "MAILBOXES");
  DeleteDirectoryTree((mailbox.empty() ? optionFolder : join(optionFolder, mailbox)).c_str());
  std::string optionFile = join(optionFolder, mailbox + ".SYS");
  if (zv::path::exists(optionFile)) zv::path::removeFile(optionFile);
}

}  // namespace zv::pofront
