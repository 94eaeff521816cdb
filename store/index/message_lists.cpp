// Message item lists over a folder's index (or over what a caller's
// stylesheet makes of it), their counts, and chunked item file reads and
// writes; all state lives in the calling thread.
#include "store/index/message_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>


#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/flag_set.h"
#include "store/api/mail_layout.h"
#include "store/index/folder_scan.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/items/calendar_folders.h"
#include "store/items/contacts.h"
#include "store/xml/windows1252.h"
#include "store/xml/xml_transform.h"

namespace zv::store {

namespace {

struct Listing {
  xml::XmlDocumentRef document;
  std::vector<xml::XmlNode*> selection;
  bool open = false;
};

thread_local Listing tlsListing;
thread_local int32_t tlsPosition = 0;
thread_local int64_t tlsReadOffset = 0;

enum class ListFilter { All, New, Unread };

bool keeps(const xml::XmlNode* element, ListFilter filter) {
  switch (filter) {
    case ListFilter::All:
      return true;
    case ListFilter::New: {
      const xml::XmlNode* flags = xml::FirstChildElement(element, "FLAGSTATUS");
      return flags && FlagSet::holds(xml::NodeText(flags), "\\RECENT");
    }
    case ListFilter::Unread: {
      // As READ!='1': an element without READ is not counted.
      const xml::XmlNode* read = xml::FirstChildElement(element, "READ");
      return read && xml::NodeText(read) != "1";
    }
  }
  return false;
}

std::vector<xml::XmlNode*> select(xml::XmlDocument* document, ListFilter filter) {
  std::vector<xml::XmlNode*> nodes;
  xml::XmlNode* root = document ? document->DocumentElement() : nullptr;
  if (!root || xml::NodeName(root) != "BASEELEMENT") return nodes;
  for (xml::XmlNode* e = xml::FirstChildElement(root, "ELEMENT"); e; e = xml::NextSiblingElement(e, "ELEMENT"))
    if (keeps(e, filter)) nodes.push_back(e);
  return nodes;
}

void closeListing() {
  tlsListing.selection.clear();
  tlsListing.document.reset();
  tlsListing.open = false;
}

std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// "\<name>" or "/<name>", without regard to case.
bool isFolder(const std::string& folderPath, std::string_view name) {
  return folderPath.size() == name.size() + 1 && (folderPath[0] == '\\' || folderPath[0] == '/') &&
         zv::path::equalNoCase(std::string_view(folderPath).substr(1), name);
}

bool queryDirectory(const MessageListQuery& query, std::string& directory) {
  return MessageListDirectory(fieldText(query.Postoffice, sizeof query.Postoffice).c_str(),
                              fieldText(query.Mailbox, sizeof query.Mailbox).c_str(),
                              fieldText(query.FolderPath, sizeof query.FolderPath).c_str(), directory);
}

bool loadIndex(xml::XmlDocumentRef& document, const std::string& directory) {
  document = xml::XmlDocumentRef(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document) return false;
  return LoadIndexFile(document.get(), zv::path::join(directory, kIndexFileName)) == 1;
}

int count(const MessageListQuery& query, ListFilter filter) {
  if (tlsListing.open) {
    if (filter != ListFilter::All) tlsListing.selection = select(tlsListing.document.get(), filter);
    return static_cast<int>(tlsListing.selection.size());
  }
  std::string directory;
  if (!queryDirectory(query, directory)) return 0;
  tlsPosition = 0;
  xml::XmlDocumentRef document;
  if (!loadIndex(document, directory)) return 0;
  return static_cast<int>(select(document.get(), filter).size());
}

bool chunkPath(const MessageItemBLOBChunk& chunk, std::string& path) {
  std::string directory;
  std::string item = fieldText(chunk.ItemFileName, sizeof chunk.ItemFileName);
  if (!zv::names::isValidComponent(item)) return false;
  if (!MessageListDirectory(fieldText(chunk.Postoffice, sizeof chunk.Postoffice).c_str(),
                            fieldText(chunk.Mailbox, sizeof chunk.Mailbox).c_str(),
                            fieldText(chunk.FolderPath, sizeof chunk.FolderPath).c_str(), directory))
    return false;
  path = zv::path::join(directory, item);
  return true;
}

bool byteCountValid(const MessageItemBLOBChunk& chunk) {
  return chunk.ByteCount >= 0 && chunk.ByteCount <= static_cast<int32_t>(sizeof chunk.Data);
}

}  // namespace

bool MessageListDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                          std::string& directory) {
  std::string path = folderPath ? folderPath : "";
  // The mailbox forms start with a separator ("\\Inbox"); below the
  // mailbox the path is relative.
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.erase(0, 1);
  return ResolveFolderDirectory(postoffice, mailbox, path.c_str(), directory) == 1;
}

int MessageItemFindFirst(const MessageListQuery& query, MessageItemRecord& item) {
  closeListing();
  std::string directory;
  if (!queryDirectory(query, directory)) return 0;
  std::string folderPath = fieldText(query.FolderPath, sizeof query.FolderPath);
  if (query.Rescan || !IndexExistsUnderLock(directory)) {
    if (isFolder(folderPath, "Contacts")) {
      ScanContacts(directory.c_str(), 0);
    } else if (isFolder(folderPath, "Calendar")) {
      // The contact scan would drop every appointment (none has a .vcf
      // file); the calendar's index comes from its buckets.
      RebuildCalendarFolder(fieldText(query.Postoffice, sizeof query.Postoffice).c_str(),
                            fieldText(query.Mailbox, sizeof query.Mailbox).c_str());
    } else {
      ScanFolders(directory.c_str(), 0, 0);
    }
  }
  tlsPosition = 0;
  if (!loadIndex(tlsListing.document, directory)) {
    closeListing();
    return 0;
  }
  std::string stylesheet = fieldText(query.Stylesheet, sizeof query.Stylesheet);
  if (!stylesheet.empty()) {
    // The listing walks the transformation's output; the counts then answer from it too.
    tlsListing.document = xml::TransformDocument(*tlsListing.document.get(), xml::Windows1252ToUtf8(stylesheet));
    if (!tlsListing.document) {
      closeListing();
      return 0;
    }
  }
  tlsListing.selection = select(tlsListing.document.get(), ListFilter::All);
  tlsListing.open = true;
  return MessageItemFindNext(item);
}

int MessageItemFindNext(MessageItemRecord& item) {
  if (!tlsListing.open || tlsPosition < 0 || tlsPosition >= static_cast<int32_t>(tlsListing.selection.size())) {
    closeListing();
    return 0;
  }
  xml::XmlNode* node = tlsListing.selection[tlsPosition];
  memset(&item, 0, sizeof item);
  std::string id, uid;
  xml::GetAttribute(node, "ID", id);
  snprintf(item.ID, sizeof item.ID, "%s", id.c_str());
  if (xml::GetAttribute(node, "UID", uid)) item.UID = static_cast<int32_t>(strtol(uid.c_str(), nullptr, 10));
  snprintf(item.XML, sizeof item.XML, "%s", xml::NodeXml(node).c_str());
  ++tlsPosition;
  return 1;
}

int MessageItemFindClose() {
  closeListing();
  return 1;
}

int MessageItemListSetPosition(int32_t position) {
  tlsPosition = position;
  return 1;
}

int MessageItemListGetLength(const MessageListQuery& query) { return count(query, ListFilter::All); }
int MessageItemListGetNewLength(const MessageListQuery& query) { return count(query, ListFilter::New); }
int MessageItemListGetUnReadLength(const MessageListQuery& query) { return count(query, ListFilter::Unread); }

int MessageItemBLOBWriteFirstChunk(const MessageItemBLOBChunk& chunk) {
  std::string path;
  if (!byteCountValid(chunk) || !chunkPath(chunk, path)) return 0;
  return zv::path::writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(chunk.Data),
                                                          static_cast<size_t>(chunk.ByteCount)))
             ? 1
             : 0;
}

int MessageItemBLOBWriteNextChunk(const MessageItemBLOBChunk& chunk) {
  std::string path;
  if (!byteCountValid(chunk) || !chunkPath(chunk, path)) return 0;
  int fd = zv::path::openFile(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return 0;
  size_t done = 0;
  bool ok = true;
  while (done < static_cast<size_t>(chunk.ByteCount)) {
    ssize_t written = ::write(fd, chunk.Data + done, chunk.ByteCount - done);
    if (written <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(written);
  }
  if (::close(fd) != 0) ok = false;
  return ok ? 1 : 0;
}

int MessageItemBLOBGetFirstChunk(MessageItemBLOBChunk& chunk) {
  tlsReadOffset = 0;
  return MessageItemBLOBGetNextChunk(chunk);
}

int MessageItemBLOBGetNextChunk(MessageItemBLOBChunk& chunk) {
  chunk.ByteCount = 0;
  std::string path;
  if (tlsReadOffset < 0 || !chunkPath(chunk, path)) return 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t got = ::pread(fd, chunk.Data, sizeof chunk.Data, tlsReadOffset);
  ::close(fd);
  if (got <= 0) return 0;
  chunk.ByteCount = static_cast<int32_t>(got);
  tlsReadOffset += got;
  return 1;
}

int MessageItemBLOBGetSize(MessageItemBLOBChunk& chunk) {
  tlsReadOffset = -1;
  chunk.ByteCount = 0;
  std::string path;
  zv::path::DirEntry entry;
  if (chunkPath(chunk, path) && zv::path::stat(path, entry) && !entry.isDirectory)
    chunk.ByteCount = static_cast<int32_t>(entry.size);
  return 0;
}

}  // namespace zv::store
