// A folder's index opened for one command in a record of its own: for
// reading (SEARCH, COPY), or under the folder's index lock for a change
// that is saved whole once at the end (STORE). The messages are taken by
// sequence number from the sorted view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/index_lock.h"
#include "store/store_records.h"
#include "store/xml/xml_document.h"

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
  // flagged as changed (new files from COPY or APPEND) is rescanned first;
  // socket is the client's, kept alive during a long scan.
  bool open(const std::string& directory, bool locked, int socket);
  STOREINDEXTYPE* index() { return index_.get(); }
  const std::string& directory() const { return directory_; }
  uint32_t count() const;
  // The message of a sequence number; false when it has no element or its
  // name is not a plain file of the folder. withPath: also find its file.
  bool message(uint32_t number, IndexedMessage& out, bool withPath = true);
  std::string messagePath(const IndexedMessage& message) const;
  // Saves the index whole and the folder's counts beside it.
  bool save();

 private:
  std::unique_ptr<STOREINDEXTYPE> index_;
  std::string directory_;
  bool locked_ = false;
  zv::store::IndexLockHandle lock_{};
};
