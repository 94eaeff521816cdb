// Session path operations.
#include "store/files/session_paths.h"

#include "common/item_names.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/store_settings.h"

namespace zv::store {
namespace {

struct SessionFolder {
  bool isPublic = false;
  std::string directory;
};

// The selected folder's directory, without creating anything.
bool sessionFolder(const SessionNames& session, SessionFolder& folder) {
  FolderRules rules;
  rules.leadingSeparator = true;
  rules.emptyIsInbox = true;
  FolderPlace place;
  if (!MailLayout::current().placeFolder(session.postoffice, session.mailbox, session.folderPath, rules, place))
    return false;
  folder.isPublic = place.area == FolderArea::Public;
  folder.directory = place.directory;
  return true;
}

int itemIn(const SessionNames& session, const std::string& itemName, std::string& path) {
  path.clear();
  if (!zv::names::isValidComponent(itemName)) return 0;
  SessionFolder folder;
  if (!sessionFolder(session, folder)) return 0;
  path = zv::path::join(folder.directory, itemName);
  return 1;
}

}  // namespace

int SessionFolderDirectory(const SessionNames& session, std::string& directory) {
  directory.clear();
  SessionFolder folder;
  if (!sessionFolder(session, folder)) return 0;
  if (folder.isPublic && !DirectoryExists(folder.directory.c_str())) zv::path::createDirectories(folder.directory);
  directory = folder.directory;
  return 1;
}

int SessionExistingFolderDirectory(const SessionNames& session, std::string& directory) {
  directory.clear();
  SessionFolder folder;
  if (!sessionFolder(session, folder)) return 0;
  if (folder.isPublic && !DirectoryExists(folder.directory.c_str())) return 0;
  directory = folder.directory;
  return 1;
}

int SessionMailboxDirectory(const SessionNames& session, std::string& directory) {
  directory.clear();
  const MailLayout layout = MailLayout::current();
  if (IsPublicFolderPath(session.folderPath.c_str()) && PublicFoldersEnabled() != 0) {
    directory = layout.publicRoot(session.postoffice);
    if (directory.empty()) return 0;
    if (!DirectoryExists(directory.c_str())) zv::path::createDirectories(directory);
    return 1;
  }
  directory = layout.mailboxDirectory(session.postoffice, session.mailbox.substr(0, session.mailbox.find('@')));
  return directory.empty() ? 0 : 1;
}

int SessionMailboxRoot(const SessionNames& session, std::string& directory) {
  directory.clear();
  const MailLayout layout = MailLayout::current();
  if (IsPublicFolderPath(session.folderPath.c_str()) && PublicFoldersEnabled() != 0)
    directory = layout.publicRoot(session.postoffice);
  else
    directory = layout.mailboxDirectory(session.postoffice, session.mailbox);
  return directory.empty() ? 0 : 1;
}

int SessionItemPath(const SessionNames& session, std::string& path) {
  return itemIn(session, session.itemFileName, path);
}

int SessionNewItemPath(const SessionNames& session, std::string& path) {
  char name[64];
  NewMessageFileName(name);
  return itemIn(session, name, path);
}

int SessionTempItemPath(const SessionNames& session, std::string& path) {
  path.clear();
  if (session.itemFileName.empty()) return 0;
  return itemIn(session, "_" + session.itemFileName, path);
}

}  // namespace zv::store
