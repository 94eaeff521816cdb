// The mail layout: postoffice, mailbox, public and contact paths, folder
// names and the path texts.
#include "store/api/mail_layout.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/ascii.h"
#include "common/settings/reader.h"
#include "common/settings/tables/root.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/api/folder_caches.h"
#include "store/api/option_provider.h"
#include "store/api/store_settings.h"

namespace zv::store {
namespace {

using zv::ascii::startsWithNoCase;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view withoutLeadingSeparators(std::string_view text) {
  while (!text.empty() && isSeparator(text.front())) text.remove_prefix(1);
  return text;
}

// An area's word alone, or followed by a separator and the rest.
bool matchArea(const char* path, const char* word, std::string& rest) {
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
  if (!rest.empty() && isSeparator(rest.back())) rest.pop_back();
  return rest.empty() || zv::names::isValidRelativePath(rest);
}

struct ClassifiedPath {
  FolderArea area = FolderArea::Mailbox;
  std::string rest;  // the path below the area's root ("" for the root)
};

bool classifyFolderPath(const char* folderPath, const FolderRules& rules, bool publicEnabled,
                        ClassifiedPath& location) {
  const char* path = folderPath ? folderPath : "";
  location = ClassifiedPath{};
  if (rules.contacts && matchArea(path, "$VCFROOT", location.rest)) {
    location.area = FolderArea::Contacts;
  } else if (publicEnabled && (matchArea(path, "Public", location.rest) ||
                               (rules.leadingSeparator && isSeparator(path[0]) &&
                                matchArea(path + 1, "Public", location.rest)))) {
    location.area = FolderArea::Public;
  } else {
    location.area = FolderArea::Mailbox;
    location.rest = path;
  }
  return validRest(location.rest);
}

}  // namespace

MailLayout::MailLayout(std::string mailRoot) : MailLayout(std::move(mailRoot), CustomPostofficePathsAllowed() == 1) {}

MailLayout::MailLayout(std::string mailRoot, bool customRoots)
    : mailRoot_(zv::path::toNative(mailRoot)), customRoots_(customRoots) {}

std::string MailLayout::postofficeBase(std::string_view postoffice) const {
  if (!zv::names::isValidComponent(postoffice)) return {};
  if (customRoots_) {
    std::string custom = CustomPostofficeRoot(std::string(postoffice));
    if (!custom.empty()) return custom;
  }
  if (mailRoot_.empty()) return {};
  return zv::path::join(mailRoot_, postoffice);
}

// Every component is checked (no separator, "." or ".."), so the path stays
// below its base as written; it is resolved once, at the end.
std::string MailLayout::below(std::string_view postoffice, std::string_view relative, zv::path::Seen* seen) const {
  const std::string base = postofficeBase(postoffice);
  if (base.empty()) return {};
  zv::path::Seen unused;
  return zv::path::resolve(relative.empty() ? base : zv::path::join(base, relative), seen ? *seen : unused);
}

std::string MailLayout::postofficeDirectory(std::string_view postoffice) const { return below(postoffice, ""); }

std::string MailLayout::mailboxesDirectory(std::string_view postoffice) const { return below(postoffice, "MAILROOT"); }

std::string MailLayout::mailboxDirectory(std::string_view postoffice, std::string_view mailbox,
                                         zv::path::Seen* seen) const {
  if (!zv::names::isValidComponent(mailbox)) return {};
  return below(postoffice, "MAILROOT/" + std::string(mailbox), seen);
}

std::string MailLayout::mailboxFolder(std::string_view postoffice, std::string_view mailbox,
                                      std::string_view folder) const {
  const std::string_view relative = withoutLeadingSeparators(folder);
  if (!zv::names::isValidComponent(mailbox) || !zv::names::isValidRelativePath(relative)) return {};
  return below(postoffice, "MAILROOT/" + std::string(mailbox) + "/" + zv::path::toNative(relative));
}

std::string MailLayout::mailboxFile(std::string_view postoffice, std::string_view mailbox,
                                    std::string_view fileName) const {
  if (!zv::names::isValidComponent(mailbox) || !zv::names::isValidComponent(fileName)) return {};
  return below(postoffice, "MAILROOT/" + std::string(mailbox) + "/" + std::string(fileName));
}

std::string MailLayout::publicRoot(std::string_view postoffice, zv::path::Seen* seen) const {
  return below(postoffice, "PUBROOT", seen);
}

std::string MailLayout::contactsRoot(std::string_view postoffice) const { return below(postoffice, "VCFROOT"); }

std::string MailLayout::calendarFolder(std::string_view postoffice, std::string_view mailbox) const {
  return mailboxFolder(postoffice, mailbox, "Calendar");
}

bool MailLayout::placeFolder(std::string_view postoffice, std::string_view mailbox, std::string_view folderPath,
                             const FolderRules& rules, FolderPlace& place) const {
  place = FolderPlace{};
  ClassifiedPath location;
  const std::string path(folderPath);
  if (!classifyFolderPath(path.c_str(), rules, PublicFoldersEnabled() != 0, location)) return false;
  switch (location.area) {
    case FolderArea::Contacts: place.root = contactsRoot(postoffice); break;
    case FolderArea::Public: place.root = publicRoot(postoffice); break;
    case FolderArea::Mailbox: place.root = mailboxDirectory(postoffice, mailbox); break;
  }
  if (place.root.empty()) return false;
  place.area = location.area;
  if (location.area == FolderArea::Mailbox && location.rest.empty() && rules.emptyIsInbox) location.rest = "INBOX";
  place.directory = location.rest.empty() ? zv::path::resolve(place.root) : BelowRoot(place.root, location.rest);
  return !place.directory.empty();
}

bool MailLayout::locateFolderName(std::string_view postoffice, std::string_view mailbox, std::string_view name,
                                  bool publicEnabled, FolderNameLocation& location) const {
  location = FolderNameLocation{};
  std::vector<std::string> components;
  if (!SplitFolderName(name, components)) return false;
  const bool isPublic = publicEnabled && IsPublicFolderName(components);
  zv::path::Seen seen;
  std::string root = isPublic ? publicRoot(postoffice, &seen) : mailboxDirectory(postoffice, mailbox, &seen);
  if (root.empty()) return false;
  if (isPublic) components.erase(components.begin());
  std::string path = root;
  for (size_t i = 0; i < components.size(); ++i) {
    // The mailbox's own spelling of INBOX is found without a search.
    const bool inbox = i == 0 && !isPublic && zv::path::equalNoCase(components[i], "INBOX");
    path = zv::path::join(path, inbox ? std::string("Inbox") : components[i]);
  }
  std::string confinedRoot;
  const std::string confined = ConfinedPathAndRoot(path, root, true, confinedRoot, &seen);
  if (confinedRoot.empty() || confined.empty()) return false;
  if (confined == root) location.seen = seen;
  location.isPublic = isPublic;
  location.root = confinedRoot;
  location.directory = confined;
  location.components = std::move(components);
  return true;
}

bool MailLayout::createMailboxFolders(std::string_view postoffice, std::string_view mailbox) const {
  std::string directory = mailboxDirectory(postoffice, mailbox);
  if (directory.empty()) return false;
  return zv::path::createDirectories(directory) && zv::path::createDirectories(zv::path::join(directory, "Inbox"));
}

int CustomPostofficePathsAllowed() {
  return static_cast<int>(zv::settings::readNumber(zv::settings::root::AllowCustomPostofficePaths));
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

int IsPublicFolderPath(const char* folderPath) {
  FolderRules rules;
  rules.leadingSeparator = true;
  ClassifiedPath location;
  return classifyFolderPath(folderPath, rules, true, location) && location.area == FolderArea::Public ? 1 : 0;
}

std::string BelowRoot(const std::string& root, const std::string& relative) {
  std::string resolvedRoot = zv::path::resolve(root);
  if (relative.empty()) return resolvedRoot;
  std::string result = zv::path::resolve(zv::path::join(root, relative));
  if (result.size() <= resolvedRoot.size() || result.compare(0, resolvedRoot.size(), resolvedRoot) != 0 ||
      result[resolvedRoot.size()] != '/')
    return {};
  return result;
}

int SamePath(const char* first, const char* second) {
  const char* a = first ? first : "";
  const char* b = second ? second : "";
  if (isSeparator(*a)) ++a;
  if (isSeparator(*b)) ++b;
  return strcasecmp(a, b);
}

const char* ItemClassOfFile(const char* fileName) {
  size_t length = fileName ? strlen(fileName) : 0;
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

bool CopyPathField(std::span<char> field, const std::string& path) {
  if (field.empty()) return false;
  if (path.size() >= field.size()) {
    field[0] = '\0';
    return false;
  }
  memcpy(field.data(), path.c_str(), path.size() + 1);
  return true;
}

void RemoveSizeCaches(const std::string& folderDirectory) {
  if (folderDirectory.empty()) return;
  const std::string folder = zv::path::resolve(zv::path::toNative(folderDirectory));
  ::unlink(zv::path::join(folder, kFolderSizeFileName).c_str());
  ::unlink(zv::path::join(zv::path::parent(folder), kFolderSizeFileName).c_str());
}

std::string SizeCachePath(const std::string& folderDirectory) {
  if (folderDirectory.empty()) return {};
  return zv::path::join(zv::path::resolve(zv::path::toNative(folderDirectory)), kFolderSizeFileName);
}

}  // namespace zv::store
