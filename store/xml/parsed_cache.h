// Parsed XML files kept for reuse. A document that was loaded from a file,
// or saved to it, and was not changed afterwards is kept here when its last
// user lets it go; the next load of the same file takes it back instead of
// parsing again, as long as the file's stamp (inode, size, last write to the
// nanosecond) is still the one it was read or written with. A document is
// only ever held by one user: taking it removes it from the cache.
//
// The cache is bounded: by an estimate of the memory the documents use (ten
// times their file size), and entries not used for ten minutes are dropped.
// A pinned file's document is outside both bounds while the pin lasts (a
// folder that a session keeps open pins its index when the document is
// larger than the whole bound, so that the process holds it once instead of
// reading it again for every change); a limit of 0 still keeps nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/api/file_replace.h"

struct _xmlDoc;
struct _xmlNode;

namespace zv::store::xml {

// Where each child node of a document's root element lies in the file the
// document was last saved to (or in the batches written after them). The
// nodes are only ever compared, never followed: a node freed since may be
// named here.
struct SavedLayout {
  struct Piece {
    uint64_t offset;
    uint64_t length;
  };
  std::unordered_map<const void*, Piece> pieces;
  uint64_t end = 0;         // where the root's end tag starts
  uint64_t batchBytes = 0;  // written as batches since the last whole save
  // Every child is an element with an ASCII ID, each greater than the one
  // before it: no two share an ID, so a batch can name them by it.
  bool ascending = false;
};

// A child's place as a whole save writes it, in document order.
struct PlacedPiece {
  const void* node;
  uint64_t offset;
  uint64_t length;
};

// The root's ELEMENT children in document order and, when byIdBuilt, the
// first of them for each ID (as the document holds it, UTF-8): the lookups
// of a document, kept with it so that the next user need not build them.
struct ElementLookups {
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::vector<::_xmlNode*> elements;
  std::unordered_map<std::string, ::_xmlNode*, TextHash, std::equal_to<>> byId;
  bool byIdBuilt = false;
  bool onlyElements = true;  // no other element below the root
  // With byId: onlyElements, and every one has an ASCII ID greater than
  // the one before it.
  bool ascending = false;
};

// What is kept with a document besides its content.
struct KeptWithDocument {
  std::unique_ptr<SavedLayout> layout;
  std::unique_ptr<ElementLookups> lookups;
  int rootChildren = -1;  // the root's child nodes, when counted
};

// The kept document of path when it matches stamp (the caller then owns
// it, and gets what was kept with it when it passes kept), else null; a
// stale entry is dropped.
::_xmlDoc* TakeParsedDocument(const std::string& resolvedPath, const FileStamp& stamp,
                              KeptWithDocument* kept = nullptr);
// A document taken from the cache is out with its taker until the taker
// lets it go (kept again, changed, saved or freed) and says so here.
void ParsedDocumentLetGo(const std::string& resolvedPath, const FileStamp& stamp);
// While another thread holds the document of path at stamp that it took
// from the cache, waits up to limit for it to be let go; true when it is
// kept again (for TakeParsedDocument). False at once when none is out, when
// this thread holds it, or when it would not be kept.
bool AwaitParsedDocument(const std::string& resolvedPath, const FileStamp& stamp,
                         std::chrono::milliseconds limit);
// Threads in AwaitParsedDocument now; a wait at least this long (tests).
size_t ParsedDocumentAwaiters();
void SetParsedDocumentAwaitMinimum(std::chrono::milliseconds minimum);
// Whether a document of path at stamp is kept (for a caller that can do
// without reading the file).
bool ParsedDocumentKept(const std::string& resolvedPath, const FileStamp& stamp);
// Takes ownership of doc, which holds what the file of path held at stamp
// (laid out in it as kept's layout says, when given). A document of an
// older version of the file than the one kept is freed instead, while the
// file still is the kept one's.
void KeepParsedDocument(const std::string& resolvedPath, const FileStamp& stamp, ::_xmlDoc* doc,
                        KeptWithDocument kept = {});

// A file whose times were set anew holds the same content: a document kept
// with stamp before is kept with stamp after (same inode and size only).
void RestampParsedDocument(const std::string& resolvedPath, const FileStamp& before, const FileStamp& after);

// Whether a document read from a file of this stamp fits the bound.
bool ParsedDocumentFits(const FileStamp& stamp);

// Pins count; false (nothing pinned) while the limit is 0. The last unpin
// puts the document under the bounds again.
bool PinParsedDocument(const std::string& resolvedPath);
void UnpinParsedDocument(const std::string& resolvedPath);
bool ParsedDocumentPinned(const std::string& resolvedPath);

// Held for its lifetime.
class ParsedDocumentPin {
 public:
  ParsedDocumentPin() = default;
  explicit ParsedDocumentPin(std::string resolvedPath);
  ~ParsedDocumentPin() { reset(); }
  ParsedDocumentPin(const ParsedDocumentPin&) = delete;
  ParsedDocumentPin& operator=(const ParsedDocumentPin&) = delete;
  // Pins path instead of what was pinned; false as PinParsedDocument.
  bool pin(const std::string& resolvedPath);
  void reset();
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // empty while nothing is pinned
};

// The memory estimate limit, 512 MiB unless set; 0 keeps nothing.
void SetParsedDocumentCacheLimit(size_t bytes);
void ClearParsedDocumentCache();
// Drops every entry but those of pinned files.
void ReleaseUnpinnedParsedDocuments();
size_t ParsedDocumentCacheEntries();

}  // namespace zv::store::xml
