// The selected folder's index for one command: for reading (SEARCH,
// COPY), or under the folder's index lock for a change that is saved whole
// once at the end (STORE). It is the index the session keeps between
// commands, read again only when its file changed. The messages are taken
// by sequence number from the sorted view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/index_lock.h"
#include "store/store_records.h"
#include "store/xml/xml_document.h"

struct SessionContext;

struct IndexedMessage {
  std::string id;  // the item file
  uint32_t uid = 0;
  zv::store::xml::XmlNode* element = nullptr;  // in the folder index
  std::string path;                            // the message file
};

class FolderIndexRecord {
 public:
  FolderIndexRecord();
  ~FolderIndexRecord();
  FolderIndexRecord(const FolderIndexRecord&) = delete;
  FolderIndexRecord& operator=(const FolderIndexRecord&) = delete;

  // False when the index cannot be read (or the lock not taken). A folder
  // flagged as changed (new files from COPY or APPEND) is rescanned first,
  // keeping the client's socket alive during a long scan.
  bool open(SessionContext* session, bool locked);
  STOREINDEXTYPE* index() { return index_; }
  const std::string& directory() const { return directory_; }
  uint32_t count() const;
  // The message of a sequence number; false when it has no element or its
  // name is not a plain file of the folder. withPath: also find its file.
  bool message(uint32_t number, IndexedMessage& out, bool withPath = true);
  std::string messagePath(const IndexedMessage& message) const;
  // Saves the index whole and the folder's counts beside it. When that
  // fails the session's index is read again from its file, so that no
  // unsaved change is kept (index() is null when that fails too).
  bool save();

 private:
  SessionContext* session_ = nullptr;
  STOREINDEXTYPE* index_ = nullptr;  // the session's
  std::string directory_;
  bool locked_ = false;
  zv::store::IndexLockHandle lock_{};
};
