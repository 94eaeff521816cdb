// The mail layout over the store library's own settings: its folder rules
// for the handle API and the paths of items of a folder.
#include <cstring>
#include <string>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/store_settings.h"
#include "store/frame/store_library.h"
#include "store/index/store_records.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Settings are taken anew for each layout, so a changed mail root counts from the next call.
// Custom postoffice paths need the setting to be exactly 1.
MailLayout MailLayout::current() {
  StoreProcessSettings settings = CurrentSettings();
  return MailLayout(settings.mailRoot, settings.allowCustomPostofficePaths == 1);
}

// Null names count as empty ones. The directory is cleared first, so a refusal leaves it empty.
int ResolveFolderDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                           std::string& directory) {
  directory.clear();
  FolderPlace place;
  if (!MailLayout::current().placeFolder(postoffice ? postoffice : "", mailbox ? mailbox : "",
                                         folderPath ? folderPath : "", FolderRules{}, place))
    return 0;
  directory = place.directory;
  // The mailbox directory itself is returned with a trailing slash, a folder below it as placed.
  if (place.area == FolderArea::Mailbox && directory == place.root) directory += "/";
  return 1;
}

// Unlike ResolveFolderDirectory, this sets the contacts and emptyIsInbox rules, adds no trailing
// slash and may create the directory.
int FolderRuleDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                        std::string& directory) {
  directory.clear();
  FolderRules rules;
  rules.contacts = true;
  rules.emptyIsInbox = true;
  FolderPlace place;
  if (!MailLayout::current().placeFolder(postoffice ? postoffice : "", mailbox ? mailbox : "",
                                         folderPath ? folderPath : "", rules, place))
    return 0;
  // Only places outside the mailbox area are created on demand; a missing mailbox folder is left
  // missing. The 1 returned says that the folder could be placed, not that it exists.
  if (place.area != FolderArea::Mailbox && !DirectoryExists(place.directory.c_str()))
    zv::path::createDirectories(place.directory);
  directory = place.directory;
  return 1;
}

std::string StoreMailboxDirectory(const char* postoffice, const char* mailbox) {
  return MailLayout::current().mailboxDirectory(postoffice ? postoffice : "", mailbox ? mailbox : "");
}

// Cuts a folder's directory after the component that follows MAILROOT. With the mail root
// "/data/MAILROOT", "/data/MAILROOT/po/MAILROOT/user/Inbox" gives
// "/data/MAILROOT/po/MAILROOT/user".
int MailboxDirectoryOfFolder(const char* folderDirectory, std::string& mailboxDirectory) {
  mailboxDirectory.clear();
  if (!folderDirectory) return 0;
  std::string path = folderDirectory;
  // Look past the mail root, whose own name might hold the word.
  std::string mailRoot = CurrentSettings().mailRoot;
  size_t from = !mailRoot.empty() && path.compare(0, mailRoot.size(), mailRoot) == 0 ? mailRoot.size() : 0;
  // Offsets found in this copy are used on path, so upper-casing must keep the byte length.
  std::string upper = zv::path::upperCase(path);
  size_t at = std::string::npos;
  for (size_t i = upper.find("MAILROOT", from); i != std::string::npos; i = upper.find("MAILROOT", i + 1)) {
    // The word has to end at a separator: "MAILROOT2/" is passed over and the search goes on.
    if (i + 8 < upper.size() && isSeparator(upper[i + 8])) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return 0;
  // at + 8 is the separator, at + 9 the start of the mailbox name. A path that stops right after
  // that name, with no separator, is refused.
  size_t end = path.find_first_of("/\\", at + 9);
  if (end == std::string::npos) return 0;
  mailboxDirectory = path.substr(0, end);
  return 1;
}

int ItemSetPaths(StoreItemRecord* item) {
  if (!item) return 0;
  // A directory already filled in is kept as it is, so changing the item's names later has no
  // effect until the field is emptied.
  if (item->FolderDirectory[0]) return 1;
  std::string directory;
  if (!FolderRuleDirectory(item->Postoffice, item->Mailbox, item->FolderPath, directory)) return 0;
  return CopyPathField(item->FolderDirectory, directory) ? 1 : 0;
}

namespace {

int itemPath(StoreItemRecord* item, const char* prefix, std::string& path) {
  path.clear();
  if (!item || !item->Node) return 0;
  if (!ItemSetPaths(item)) return 0;
  std::string id;
  // The ID comes from the item's XML node and becomes a file name, so it must pass as a single
  // valid component before it is joined.
  if (!xml::GetAttribute(item->Node, "ID", id) || !zv::names::isValidComponent(id)) return 0;
  path = zv::path::join(item->FolderDirectory, prefix + id);
  return 1;
}

}  // namespace

int ItemFilePath(StoreItemRecord* item, std::string& path) { return itemPath(item, "", path); }

// The same name behind "_", the prefix that folder scans skip: ID "a.msg" gives "_a.msg".
int ItemTempFilePath(StoreItemRecord* item, std::string& path) { return itemPath(item, "_", path); }

}  // namespace zv::store
