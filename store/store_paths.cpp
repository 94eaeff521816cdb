// Store paths: postoffice, mailbox, public and contact folder directories.
#include "store/store_paths.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "common/ascii.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/mailbox_files.h"
#include "store/store_library.h"
#include "store/store_settings.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

using zv::ascii::startsWithNoCase;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// An area's word alone, or followed by a separator and the rest.
bool matchArea(const char* path, const char* word, std::string& rest) {
  // startsWithNoCase has matched the whole word before path[length] is read, so that index is at
  // most the terminating NUL. "Public\News" has length 6, a separator there, and leaves "News" in
  // rest.
  size_t length = strlen(word);
  if (!startsWithNoCase(path, word)) return false;
  if (path[length] == '\0') {
    rest.clear();
    return true;
  }
  if (!isSeparator(path[length])) return false;
  rest = path + length + 1;
  return true;
}

// "" is the folder itself; one trailing separator is accepted.
bool validRest(std::string& rest) {
  // Only one separator goes: "/" alone becomes the folder itself, while "Inbox//" still reaches
  // the name check as "Inbox/".
  if (!rest.empty() && isSeparator(rest.back())) rest.pop_back();
  return rest.empty() || zv::names::isValidRelativePath(rest);
}

}  // namespace

bool CopyPathField(std::span<char> field, const std::string& path) {
  if (field.empty()) return false;
  // The terminating NUL needs a byte too, so a field of 1024 bytes takes at most 1023 characters.
  if (path.size() >= field.size()) {
    field[0] = '\0';
    return false;
  }
  memcpy(field.data(), path.c_str(), path.size() + 1);
  return true;
}

// Areas are tried in order and the mailbox takes whatever is left, so with public folders disabled
// "Public/News" is an ordinary mailbox folder path. Only the part below the area's root is
// checked, and location is filled in even when the result is false.
bool ClassifyFolderPath(const char* folderPath, bool allowContacts, bool publicEnabled, bool allowLeadingSeparator,
                        FolderLocation& location) {
  const char* path = folderPath ? folderPath : "";
  location = FolderLocation{};
  if (allowContacts && matchArea(path, "$VCFROOT", location.rest)) {
    location.area = FolderArea::Contacts;
  } else if (publicEnabled && (matchArea(path, "Public", location.rest) ||
                               (allowLeadingSeparator && isSeparator(path[0]) &&
                                matchArea(path + 1, "Public", location.rest)))) {
    location.area = FolderArea::Public;
  } else {
    location.area = FolderArea::Mailbox;
    location.rest = path;
  }
  return validRest(location.rest);
}

std::string BelowRoot(const std::string& root, const std::string& relative) {
  std::string resolvedRoot = zv::path::resolve(root);
  if (relative.empty()) return resolvedRoot;
  std::string result = zv::path::resolve(zv::path::join(root, relative));
  // Sharing the root's text is not enough: for root "/m/po1" the path "/m/po10/x" begins the same,
  // but has "0" where the separator must stand.
  if (result.size() <= resolvedRoot.size() || result.compare(0, resolvedRoot.size(), resolvedRoot) != 0 ||
      result[resolvedRoot.size()] != '/')
    return {};
  return result;
}

std::string MailboxRootOf(const std::string& postofficeDirectory, const char* mailbox) {
  // BelowRoot measures against the postoffice directory, not against MAILROOT, so staying inside
  // one mailbox rests on this name check.
  if (!mailbox || !zv::names::isValidComponent(mailbox)) return {};
  return BelowRoot(postofficeDirectory, std::string("MAILROOT/") + mailbox);
}

int PostofficeDirectory(const char* postoffice, std::string& directory) {
  directory.clear();
  if (!postoffice || !zv::names::isValidComponent(postoffice)) return 0;
  StoreProcessSettings settings = CurrentSettings();
  if (settings.allowCustomPostofficePaths == 1) {
    std::string custom = CustomPostofficeRoot(postoffice);
    // A custom root is a full path of its own and is not measured against the mail root. Without
    // one, the postoffice falls back to its place below the mail root.
    if (!custom.empty()) {
      directory = zv::path::resolve(custom);
      return 1;
    }
  }
  directory = BelowRoot(settings.mailRoot, postoffice);
  return directory.empty() ? 0 : 1;
}

int ResolveFolderDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                           std::string& directory) {
  directory.clear();
  FolderLocation location;
  // Contacts are not an area here, so "$VCFROOT" is treated as a mailbox folder name, unlike in
  // FolderRuleDirectory.
  if (!ClassifyFolderPath(folderPath, false, PublicFoldersEnabled() != 0, false, location)) return 0;
  std::string postofficeDirectory;
  if (!PostofficeDirectory(postoffice, postofficeDirectory)) return 0;
  if (location.area == FolderArea::Public) {
    directory = BelowRoot(zv::path::join(postofficeDirectory, "PUBROOT"), location.rest);
  } else {
    // The mailbox name is looked at only in this branch; a public folder resolves even with a null
    // mailbox.
    std::string mailboxRoot = MailboxRootOf(postofficeDirectory, mailbox);
    if (mailboxRoot.empty()) return 0;
    directory = location.rest.empty() ? mailboxRoot + "/" : BelowRoot(mailboxRoot, location.rest);
  }
  return directory.empty() ? 0 : 1;
}

int FolderRuleDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                        std::string& directory) {
  directory.clear();
  FolderLocation location;
  if (!ClassifyFolderPath(folderPath, true, PublicFoldersEnabled() != 0, false, location)) return 0;
  std::string postofficeDirectory;
  if (!PostofficeDirectory(postoffice, postofficeDirectory)) return 0;
  switch (location.area) {
    case FolderArea::Contacts:
    case FolderArea::Public: {
      const char* root = location.area == FolderArea::Contacts ? "VCFROOT" : "PUBROOT";
      directory = BelowRoot(zv::path::join(postofficeDirectory, root), location.rest);
      if (directory.empty()) return 0;
      // The outcome of the creation is not looked at: 1 means that the path was worked out, not
      // that the directory exists. Mailbox folders below are never created here.
      if (!DirectoryExists(directory.c_str())) zv::path::createDirectories(directory);
      return 1;
    }
    case FolderArea::Mailbox: {
      std::string mailboxRoot = MailboxRootOf(postofficeDirectory, mailbox);
      if (mailboxRoot.empty()) return 0;
      directory = BelowRoot(mailboxRoot, location.rest.empty() ? "INBOX" : location.rest);
      return directory.empty() ? 0 : 1;
    }
  }
  return 0;
}

int IsPublicFolderPath(const char* folderPath) {
  FolderLocation location;
  // Public folders are passed as enabled, so the answer depends on the path alone and not on the
  // setting. "/Public" counts here, though the directory rules above do not take it as public; a
  // refused path gives 0.
  return ClassifyFolderPath(folderPath, false, true, true, location) && location.area == FolderArea::Public ? 1 : 0;
}

const char* ItemClassOfFile(const char* fileName) {
  size_t length = fileName ? strlen(fileName) : 0;
  // Null and names shorter than an extension fall through to the last class.
  if (length >= 4) {
    const char* extension = fileName + length - 4;
    if (strcasecmp(extension, ".MAI") == 0) return "IPM.Note";
    if (strcasecmp(extension, ".VCF") == 0) return "IPM.Contact";
  }
  return "IPM.Appointment";
}

int DirectoryExists(const char* path) {
  if (!path || !*path) return 0;
  struct stat st;
  return ::stat(zv::path::resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int MailboxDirectoryOfFolder(const char* folderDirectory, std::string& mailboxDirectory) {
  mailboxDirectory.clear();
  if (!folderDirectory) return 0;
  std::string path = folderDirectory;
  // Look past the mail root, whose own name might hold the word.
  std::string mailRoot = CurrentSettings().mailRoot;
  // This comparison minds case; when the mail root does not match, the search covers the whole
  // path.
  size_t from = !mailRoot.empty() && path.compare(0, mailRoot.size(), mailRoot) == 0 ? mailRoot.size() : 0;
  std::string upper = zv::path::upperCase(path);
  size_t at = std::string::npos;
  for (size_t i = upper.find("MAILROOT", from); i != std::string::npos; i = upper.find("MAILROOT", i + 1)) {
    // The word has 8 letters, so i + 8 is the character after it; "MAILROOT2/" is passed over and
    // the search goes on.
    if (i + 8 < upper.size() && isSeparator(upper[i + 8])) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return 0;
  // Positions found in the upper-cased copy are used on the original text. In
  // "/m/po/MAILROOT/sales/Inbox" the word is at 6, the mailbox name starts at 15 and ends at 20,
  // giving "/m/po/MAILROOT/sales". Without a separator after the mailbox name the result is 0.
  size_t end = path.find_first_of("/\\", at + 9);
  if (end == std::string::npos) return 0;
  mailboxDirectory = path.substr(0, end);
  return 1;
}

int SamePath(const char* first, const char* second) {
  const char* a = first ? first : "";
  const char* b = second ? second : "";
  if (isSeparator(*a)) ++a;
  if (isSeparator(*b)) ++b;
  // Separators inside the paths are compared as they are, so "a/b" and "a\b" differ.
  return strcasecmp(a, b);
}

int ItemSetPaths(StoreItemRecord* item) {
  if (!item) return 0;
  // A directory already filled in is kept as it is; code that changes the record's postoffice,
  // mailbox or folder path must empty this field to have it worked out again.
  if (item->FolderDirectory[0]) return 1;
  std::string directory;
  if (!FolderRuleDirectory(item->Postoffice, item->Mailbox, item->FolderPath, directory)) return 0;
  return CopyPathField(item->FolderDirectory, directory) ? 1 : 0;
}

namespace {

int itemPath(StoreItemRecord* item, const char* prefix, std::string& path) {
  path.clear();
  if (!item || !item->Node) return 0;
  // This runs before the ID is checked, so the record's directory may be filled in, and a contact
  // or public folder created, even when the result is 0.
  if (!ItemSetPaths(item)) return 0;
  std::string id;
  // The ID is joined to the directory without BelowRoot, so this check is what keeps it a single
  // file name.
  if (!xml::GetAttribute(item->Node, "ID", id) || !zv::names::isValidComponent(id)) return 0;
  path = zv::path::join(item->FolderDirectory, prefix + id);
  return 1;
}

}  // namespace

int ItemFilePath(StoreItemRecord* item, std::string& path) { return itemPath(item, "", path); }

int ItemTempFilePath(StoreItemRecord* item, std::string& path) { return itemPath(item, "_", path); }

}  // namespace zv::store
