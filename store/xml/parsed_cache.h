// Parsed XML files kept for reuse. A document that was loaded from a file,
// or saved to it, and was not changed afterwards is kept here when its last
// user lets it go; the next load of the same file takes it back instead of
// parsing again, as long as the file's stamp (inode, size, last write to the
// nanosecond) is still the one it was read or written with. A document is
// only ever held by one user: taking it removes it from the cache.
//
// The cache is bounded: by an estimate of the memory the documents use (ten
// times their file size), and entries not used for ten minutes are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/file_replace.h"

struct _xmlDoc;

namespace zv::store::xml {

// Where each child node of a document's root element lies in the file the
// document was last saved to, in document order. The nodes are only ever
// compared, never followed: a node freed since may be named here.
struct SavedLayout {
  struct Piece {
    const void* node;
    uint64_t offset;
    uint64_t length;
  };
  std::vector<Piece> pieces;
};

// The kept document of path when it matches stamp (the caller then owns
// it, and gets its layout in the file when one was kept), else null; a
// stale entry is dropped.
::_xmlDoc* TakeParsedDocument(const std::string& resolvedPath, const FileStamp& stamp,
                              std::unique_ptr<SavedLayout>* layout = nullptr);
// Takes ownership of doc, which holds what the file of path held at stamp
// (laid out in it as layout says, when given). A document of an older
// version of the file than the one kept is freed instead, while the file
// still is the kept one's.
void KeepParsedDocument(const std::string& resolvedPath, const FileStamp& stamp, ::_xmlDoc* doc,
                        std::unique_ptr<SavedLayout> layout = nullptr);

// A file whose times were set anew holds the same content: a document kept
// with stamp before is kept with stamp after (same inode and size only).
void RestampParsedDocument(const std::string& resolvedPath, const FileStamp& before, const FileStamp& after);

// Whether a document read from a file of this stamp fits the bound.
bool ParsedDocumentFits(const FileStamp& stamp);

// The memory estimate limit, 512 MiB unless set; 0 keeps nothing.
void SetParsedDocumentCacheLimit(size_t bytes);
void ClearParsedDocumentCache();
size_t ParsedDocumentCacheEntries();

}  // namespace zv::store::xml
