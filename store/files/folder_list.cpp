// `_folder.xml`, `_folder.dty` and the thread's cached subfolder lists.
#include "store/files/folder_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/frame/thread_state.h"
#include "store/index/index_document.h"
#include "store/xml/windows1252.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// The order has no effect on matching: CanonicalFolderName tries the entries in turn and no two
// are equal without regard to case. The spellings here are what reaches the folder list and,
// through StoreFolderAdd, the disk.
const char* const kSpecialFolderNames[kSpecialFolderCount] = {
    "Inbox", "Outbox", "Deleted Items", "Sent Items", "Calendar", "Contacts", "Drafts", "Journal", "Notes", "Tasks"};

namespace {

// The thread's enumeration: the name it returned last, so that a list
// rebuilt between two calls is continued after that name.
struct SubfolderCursor {
  bool active = false;
  std::string lastName;
};

// One cursor serves the whole thread and does not record its directory. NextSubfolder must
// therefore be given the directory that FirstSubfolder had, and a second FirstSubfolder on the
// same thread ends the enumeration before it.
thread_local SubfolderCursor cursor;

// "]]>" cannot stand inside one CDATA section: it is split over two.
std::string cdata(const std::string& utf8) {
  std::string out = "<![CDATA[";
  size_t start = 0;
  // The cut falls after the two brackets, so the ">" opens the next section. For "a]]>b", at is 1,
  // "a]]" is copied and start becomes 3, giving <![CDATA[a]]]]><![CDATA[>b]]>, which a parser
  // joins back to "a]]>b".
  for (size_t at; (at = utf8.find("]]>", start)) != std::string::npos; start = at + 2) {
    out.append(utf8, start, at + 2 - start);
    out += "]]><![CDATA[";
  }
  out.append(utf8, start, std::string::npos);
  out += "]]>";
  return out;
}

std::string listPath(const std::string& directory) { return zv::path::join(directory, kFolderListFileName); }
std::string flagPath(const std::string& directory) { return zv::path::join(directory, kFolderDirtyFileName); }

}  // namespace

std::string CanonicalFolderName(const std::string& name) {
  for (const char* special : kSpecialFolderNames)
    if (zv::path::equalNoCase(name, special)) return special;
  return name;
}

std::string FolderListText(const std::vector<std::string>& names) {
  std::string text = "<folderindex>";
  for (const std::string& name : names)
    text += "<folder><name>" + cdata(xml::Windows1252ToUtf8(name)) + "</name></folder>";
  text += "</folderindex>";
  return text;
}

// Only the presence of the flag file counts: GetSubfolderList and RebuildFolderList test whether
// it exists and do not read its text.
void MarkHierarchyDirty(const std::string& directory) {
  if (directory.empty()) return;
  zv::path::writeFileAtomic(flagPath(directory), "DIRTY");
}

int RebuildFolderList(const std::string& directory, bool canonical) {
  if (directory.empty()) return 0;
  // The flag goes before the directory is read: a writer that marks it
  // again meanwhile keeps its mark, and the next listing reads once more.
  bool wasDirty = zv::path::exists(flagPath(directory));
  if (wasDirty) zv::path::removeFile(flagPath(directory));
  std::vector<std::string> names;
  for (const zv::path::DirEntry& entry : zv::path::list(directory, "*")) {
    // A name with control characters cannot stand in XML, nor be named by
    // any caller of the store.
    if (!entry.isDirectory || !zv::names::isValidComponent(entry.name)) continue;
    // Names are kept in disk order and may repeat: with canonical set, directories "inbox" and
    // "INBOX" both become "Inbox". LoadFolderList sorts them and drops the repeats.
    names.push_back(canonical ? CanonicalFolderName(entry.name) : entry.name);
  }
  if (!zv::path::writeFileAtomic(listPath(directory), FolderListText(names))) {
    // The flag is already gone here, so without putting it back an older _folder.xml would pass as
    // clean. When the list file is missing no flag is needed, since GetSubfolderList treats that
    // as dirty too.
    if (wasDirty) MarkHierarchyDirty(directory);
    return 0;
  }
  return 1;
}

int LoadFolderList(const std::string& directory) {
  FolderListCache* cache = GetFolderListCache();
  if (!cache) return 0;
  // This is a reference into the thread's cache, so the names are read straight into the entry
  // that GetSubfolderList copies from afterwards.
  std::vector<std::string>& list = cache->Lists[directory];
  list.clear();
  xml::XmlDocumentRef document(CreateIndexDocument(nullptr));
  if (!document) return 0;
  xml::ParseError error;
  xml::LoadStatus status = document->LoadFile(listPath(directory), &error);
  if (status != xml::LoadStatus::Loaded) {
    std::string reason = status == xml::LoadStatus::Missing ? zv::path::errorText(2) : error.reason;
    printf("ERROR: Failed to load XML of folder index (%s): %s\n", directory.c_str(), reason.c_str());
    return 0;
  }
  xml::XmlNode* root = document->DocumentElement();
  for (xml::XmlNode* folder = xml::FirstChildElement(root, "folder"); folder;
       folder = xml::NextSiblingElement(folder, "folder"))
    list.push_back(xml::NodeText(folder));
  // NextSubfolder searches the list with std::upper_bound, which needs it sorted by the same
  // comparison. std::unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return 1;
}

int GetSubfolderList(const std::string& directory, bool canonical, std::vector<std::string>& names) {
  names.clear();
  if (directory.empty()) return 0;
  // Either a missing list or a flag forces a rebuild. In that case the cache is passed over, and
  // LoadFolderList below replaces the thread's old entry with the new file's names.
  bool dirty = !zv::path::exists(listPath(directory)) || zv::path::exists(flagPath(directory));
  if (dirty) {
    if (!RebuildFolderList(directory, canonical)) return 0;
  } else if (FolderListCache* cache = ExistingFolderListCache()) {
    auto found = cache->Lists.find(directory);
    if (found != cache->Lists.end()) {
      names = found->second;
      return 1;
    }
  }
  if (!LoadFolderList(directory)) return 0;
  FolderListCache* cache = GetFolderListCache();
  if (!cache) return 0;
  names = cache->Lists[directory];
  return 1;
}

int FirstSubfolder(const std::string& directory, bool canonical, std::string& name) {
  name.clear();
  // The cursor is reset before anything can fail, so after an empty list or an error NextSubfolder
  // returns 0 instead of carrying on an earlier enumeration.
  cursor = SubfolderCursor{};
  std::vector<std::string> names;
  if (!GetSubfolderList(directory, canonical, names) || names.empty()) return 0;
  if (FolderListCache* cache = GetFolderListCache()) cache->Counter = 0;
  cursor.active = true;
  cursor.lastName = names.front();
  name = names.front();
  return 1;
}

int NextSubfolder(const std::string& directory, bool canonical, std::string& name) {
  name.clear();
  if (!cursor.active) return 0;
  std::vector<std::string> names;
  if (!GetSubfolderList(directory, canonical, names)) return 0;
  // The search goes by name, not position, so the last name need not exist any more. After
  // "Drafts", a list rebuilt as Calendar, Inbox, Notes continues with "Inbox". A name added before
  // "Drafts" is not returned in this enumeration.
  auto next = std::upper_bound(names.begin(), names.end(), cursor.lastName);
  if (next == names.end()) return 0;
  // Counter takes the zero-based position of the returned name in the current list, matching the 0
  // that FirstSubfolder stores.
  if (FolderListCache* cache = GetFolderListCache()) cache->Counter = static_cast<int32_t>(next - names.begin());
  cursor.lastName = *next;
  name = *next;
  return 1;
}

}  // namespace zv::store
