// FolderStatus, the 48-byte summary of a folder kept in `_FOLDER.DAT`
// beside its index, its computation from the index document, and the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/api/file_replace.h"

extern "C" {

struct FolderStatus {
  int32_t Reserved0;
  int32_t Deleted;
  int32_t Reserved8;
  int32_t Answered;
  int32_t Flagged;
  int32_t FirstUnseen;  // 1-based position of the first element not seen; 0 when all are seen
  int32_t Messages;
  int32_t Seen;
  int32_t Recent;
  int32_t Reserved36;
  int32_t Reserved40;
  int32_t LastUid;
};

}  // extern "C"

static_assert(sizeof(FolderStatus) == 48);
static_assert(offsetof(FolderStatus, Deleted) == 4);
static_assert(offsetof(FolderStatus, Answered) == 12);
static_assert(offsetof(FolderStatus, FirstUnseen) == 20);
static_assert(offsetof(FolderStatus, Messages) == 24);
static_assert(offsetof(FolderStatus, Recent) == 32);
static_assert(offsetof(FolderStatus, LastUid) == 44);

namespace zv::store::xml {
class XmlDocument;
}

namespace zv::store {

constexpr const char* kFolderStatusFileName = "_FOLDER.DAT";

// Counts the root's children: flags (without case), the first not seen,
// the message count and LASTUID. 1.
int ComputeFolderStatus(xml::XmlDocument* document, FolderStatus* status);
// Computes the status and writes <folder>/_FOLDER.DAT, unless the file
// already holds exactly these 48 bytes. 1 when the file holds them after.
int WriteFolderStatusFile(const std::string& folderDirectory, xml::XmlDocument* document);
// Writes a status already computed from the index, with the same rule.
int WriteFolderStatusFile(const std::string& folderDirectory, const FolderStatus& status);

// A status file already there (a plain file of this user's, one name, 48
// bytes) takes the new record where it lies: the record fits one disk
// sector, so a crash leaves the one before or the new one whole.
//
// The same write in two steps: Prepare writes a new file aside (on any
// thread, while the index it counts is being saved), or, when the file is
// there, leaves its change to Commit, which puts the record in place once
// that index is. Neither waits for the disk: the counts follow the index,
// and a crash that loses them leaves the ones before, until the folder's
// next change or refresh writes them again. Dropped unless committed.
class FolderStatusReplacement {
 public:
  // False when the file could not be written (Commit then does nothing).
  bool Prepare(const std::string& folderDirectory, const FolderStatus& status);
  // 1 when the file holds the status after, as WriteFolderStatusFile.
  int Commit();

 private:
  std::string path_;
  std::string resolved_;  // path_ as Prepare found it
  FolderStatus status_{};
  bool needed_ = false;
  bool prepared_ = false;
  bool inPlace_ = false;  // the file there is changed where it lies
  ReplacementFile file_;
};

}  // namespace zv::store
