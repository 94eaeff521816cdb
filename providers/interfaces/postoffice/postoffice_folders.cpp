// Folders of postoffices and mailboxes, made after an add and deleted after
// a remove.
#include "providers/interfaces/postoffice/postoffice_folders.h"

#include <cstdlib>
#include <memory>

#include "common/clock.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/root.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/no_follow.h"
#include "platform/paths.h"
#include "providers/interfaces/postoffice/mail_folder_walk.h"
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

// The configuration directory as its walks compare paths with it.
std::string configRoot(const FolderRoots& roots) { return ResolvedRoot(roots.configurationDirectory); }

std::string configPostoffices(const FolderRoots& roots) { return join(configRoot(roots), "POSTOFFICES"); }

// The store places the mailboxes (a custom postoffice root included).
std::string mailboxMailFolder(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox,
                              zv::path::Seen* seen = nullptr) {
  const zv::store::MailLayout layout(roots.mailRoot);
  return mailbox.empty() ? layout.mailboxesDirectory(postoffice) : layout.mailboxDirectory(postoffice, mailbox, seen);
}

zv::nofollow::Folder openMail(const FolderRoots& roots, const std::string& folder, bool create) {
  const std::string walkRoot = MailWalkRoot(ResolvedRoot(roots.mailRoot), folder);
  return zv::nofollow::openBelow(walkRoot, folder, create);
}

// A tree removed from its parent opened below root: nothing is entered
// through a link, on the way or inside.
void removeTreeBelow(const std::string& root, const std::string& tree) {
  const size_t slash = tree.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string parent = tree.substr(0, slash);
  if (parent.size() < root.size()) return;
  const zv::nofollow::Folder opened = zv::nofollow::openBelow(root, parent);
  if (opened) (void)zv::nofollow::removeTreeAt(opened.fd.get(), tree.substr(slash + 1));
}

void removeMailTree(const FolderRoots& roots, const std::string& tree) {
  removeTreeBelow(MailWalkRoot(ResolvedRoot(roots.mailRoot), tree), tree);
}

void removeConfigTree(const FolderRoots& roots, const std::string& tree) {
  removeTreeBelow(configRoot(roots), tree);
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
  const std::string mailboxes = zv::store::MailLayout(roots.mailRoot).mailboxesDirectory(account);
  if (!mailboxes.empty()) (void)openMail(roots, mailboxes, true);
  const std::string root = configRoot(roots);
  const zv::nofollow::Folder config = zv::nofollow::openBelow(root, root);
  const std::string postoffices = configPostoffices(roots);
  const std::string configFolder = zv::path::resolve(join(postoffices, account));
  for (const char* folder : kPostofficeConfigFolders)
    (void)zv::nofollow::openBelow(config, root, join(configFolder, folder), true);
  // A missing template leaves the postoffice without one; an older copy is
  // replaced.
  const zv::nofollow::Folder from = zv::nofollow::openBelow(config, root, postoffices);
  const zv::nofollow::Folder to = zv::nofollow::openBelow(config, root, configFolder);
  std::string message;
  if (from && to && zv::nofollow::readAt(from.fd.get(), zv::nofollow::nameIn(from.fd.get(), "DEFAULT.MAI"), message))
    (void)zv::nofollow::writeWholeAt(to.fd.get(), zv::nofollow::nameIn(to.fd.get(), "DEFAULT.MAI"), message, true);
}

void RemovePostofficeFolders(const FolderRoots& roots, const std::string& account) {
  if (!zv::names::isValidComponent(account)) return;
  // Only the folder below the mail root: a custom root is the
  // administrator's own directory and stays.
  const std::string postofficeFolder = zv::store::MailLayout(roots.mailRoot, false).postofficeDirectory(account);
  if (!postofficeFolder.empty()) removeMailTree(roots, postofficeFolder);
  removeConfigTree(roots, zv::path::resolve(join(configPostoffices(roots), account)));
}

void CreateMailboxFolders(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return;
  zv::path::Seen seen;
  const std::string mailboxFolder = mailboxMailFolder(roots, postoffice, mailbox, &seen);
  if (mailboxFolder.empty()) return;
  // A missing folder's Inbox is made as spelt, without a look for other
  // spellings; an existing folder's Inbox of any case is its own (the
  // mailbox had mail before).
  const std::string inbox =
      seen.missing ? join(mailboxFolder, "Inbox") : zv::path::resolve(join(mailboxFolder, "Inbox"));
  std::string welcome;
  const bool hasWelcome = ReadWelcomeTemplate(roots.configurationDirectory, postoffice, welcome);
  std::unique_ptr<char, decltype(&free)> date(hasWelcome ? GetRFC822Date() : nullptr, &free);
  const std::string walkRoot = MailWalkRoot(ResolvedRoot(roots.mailRoot), mailboxFolder);
  const std::string refused = MakeMailboxFolders(zv::nofollow::openBelow(walkRoot, walkRoot), walkRoot, inbox,
                                                 hasWelcome ? &welcome : nullptr, date ? date.get() : "");
  // The mail root's kept listing takes the new folder: the next mailbox's
  // look-up does not read the whole folder again.
  if (refused.empty() && seen.missing) zv::path::noteMadeFolder(mailboxFolder, seen);
}

void RemoveMailboxFolders(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox) {
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox, true)) return;
  const std::string mailboxFolder = mailboxMailFolder(roots, postoffice, mailbox);
  if (!mailboxFolder.empty()) removeMailTree(roots, mailboxFolder);
  const std::string optionFolder = zv::path::resolve(join(join(configPostoffices(roots), postoffice), "MAILBOXES"));
  removeConfigTree(roots, mailbox.empty() ? optionFolder : zv::path::resolve(join(optionFolder, mailbox)));
  if (mailbox.empty()) return;
  const zv::nofollow::Folder options = zv::nofollow::openBelow(configRoot(roots), optionFolder);
  if (options) (void)zv::nofollow::removeAt(options.fd.get(), zv::nofollow::nameIn(options.fd.get(), mailbox + ".SYS"));
}

}  // namespace zv::pofront
