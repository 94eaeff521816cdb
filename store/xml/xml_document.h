// The store's one way into the XML library: a reference-counted document
// (several index records may share one), and node helpers that take and give
// 8-bit text (converted from and to UTF-8 here).
//
// Parsing never touches the network, loads no external DTD, substitutes no
// entities and refuses documents that carry a DOCTYPE at all (no index or list
// of the store has one). Whitespace-only text between elements is dropped, so
// child counts are counts of elements. Saving writes UTF-8 without an XML
// declaration and replaces the file whole, or, for a document that writes
// batches, writes a few changed children after the others in place of the
// root's end tag (xml_batches.h), which every load folds in.
//
// Change the content only through the helpers here: each change is counted,
// so a document knows whether it still equals the file it was loaded from
// or saved to (such a document goes to the parsed cache when its last user
// lets it go), and its lookups by ID and by position know when to rebuild.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/bulk_heap.h"
#include "store/api/file_replace.h"
#include "store/xml/parsed_cache.h"

struct _xmlDoc;
struct _xmlNode;

namespace zv::store::xml {

using XmlNode = ::_xmlNode;
struct SavedLayout;
struct PlacedPiece;

struct ParseError {
  int code = 0;
  long line = 0;
  long column = 0;
  std::string reason;
};

enum class LoadStatus { Loaded, Missing, ParseError, ReadError };

// Sets the library up (its allocation hooks and global state), as any
// first use does: before a scope of the bulk heap, so that nothing of it is
// made there.
void PrepareXmlLibrary();

// While it lives, the documents this thread makes (a large parse, a scan's
// index, a large view) go to the bulk heap, the library set up first.
class LargeDocumentScope {
 public:
  LargeDocumentScope() : prepared_((PrepareXmlLibrary(), true)) {}

 private:
  bool prepared_;
  zv::memory::BulkHeapScope bulk_;
};

class XmlDocument {
 public:
  // A new empty document with one reference; null when out of memory.
  static XmlDocument* Create();

  void AddRef();
  void Release();  // deletes the document with its last reference
  int UseCount() const { return references_.load(); }
  // The document of a node, when the node belongs to one made here.
  static XmlDocument* OwnerOf(const XmlNode* node);

  // Replaces the content with the file's (taken from the parsed cache when
  // the file is unchanged). A missing file is Missing and the document stays
  // as it was.
  LoadStatus LoadFile(std::string_view path, ParseError* error = nullptr);
  // A large file whose parse another thread took from the cache is, for a
  // document set so, waited for a while rather than parsed a second time
  // (for a load that is not in a hurry; off unless set).
  void SetAwaitTaken(bool on) { awaitTaken_ = on; }
  // Text given as UTF-8 (stylesheets, lists built by the store).
  bool LoadText(std::string_view utf8, ParseError* error = nullptr);
  // Writes through a temporary file and a rename; the folder must exist.
  // Saved again to the file it was saved to, with few of the root's
  // children changed, the unchanged ones' bytes are copied from that file;
  // with batches on, those changes are written and synced after the
  // children instead (until the batches grow too large). before (optional)
  // is called as the new content is about to take its place (after a
  // batch: once it is on disk).
  // syncLater (optional): a batch is written but not waited for on the
  // disk; the file's descriptor comes back there (-1 for any other save,
  // which is on disk once it is in place) for the caller to sync and close.
  bool SaveFile(std::string_view path, std::string* reason = nullptr, const BeforeReplace* before = nullptr,
                int* syncLater = nullptr);
  // Batches for later saves of this document (off unless set): its root's
  // children are ELEMENTs with IDs in ascending order.
  void SetBatchSaves(bool on) { batchSaves_ = on; }
  std::string SaveText() const;  // UTF-8, no declaration
  // How many bytes the last save copied from the file saved before.
  uint64_t LastSaveCopiedBytes() const { return lastSaveCopied_; }
  // Whether the last save was a batch written in place.
  bool LastSaveWasBatch() const { return lastSaveBatch_; }
  // The same bytes, always by libxml2's own writer (tests compare the two).
  std::string SaveTextWithLibrary() const;
  // True while the content is what the file held when it was loaded or saved.
  bool MatchesItsFile() const;
  // The stamp of the file it was last loaded from or saved to (changed
  // since or not), or null.
  const FileStamp* OriginStamp() const { return origin_.valid ? &origin_.stamp : nullptr; }
  // The path of that file, or null.
  const std::string* OriginPath() const { return origin_.valid ? &origin_.path : nullptr; }
  // Grows with every change made through the helpers.
  uint64_t Version() const { return version_; }
  // A number the document's user gives it as it is now (the serial of what
  // it made of it, say); 0 once the document changed since.
  void SetMark(uint64_t mark) {
    mark_ = mark;
    markedVersion_ = version_;
  }
  uint64_t Mark() const { return markedVersion_ == version_ ? mark_ : 0; }

  XmlNode* DocumentElement() const;
  // A new element that belongs to this document but is not linked yet.
  XmlNode* CreateElement(std::string_view name);
  // A free element (see NewFreeElement) made this document's, not linked yet.
  XmlNode* AdoptFreeElement(XmlNode* element);
  // Appends to parent, or makes the node the document element for null
  // (null, and the node freed, when the document already has one).
  XmlNode* AppendChild(XmlNode* parent, XmlNode* child);
  void Clear();

  // The document element's ELEMENT children: the first whose ID equals id
  // byte for byte, the one at a 0-based position, and their number. Built
  // once and kept until the document's structure changes.
  XmlNode* ElementById(std::string_view id);
  XmlNode* ElementAt(int position);
  int ElementCount();
  // The same elements by position, built now: threads may read the list
  // (and the nodes) together while nobody changes the document.
  const std::vector<XmlNode*>& Elements();
  // Every child element of the root is an ELEMENT with an ASCII ID, in
  // ascending byte order of the IDs.
  bool ElementsAscendById();

  // Reading only; change the content through the helpers.
  ::_xmlDoc* Raw() const { return doc_; }

  // Counts a change anywhere in the document; structural ones (nodes
  // added, moved or removed, IDs changed) also drop the lookups.
  void NoteChange(bool structural);
  // The same for the helpers, which name what they change: node's content
  // (null: only counted; tagOnly: its attributes alone), node about to
  // leave its parent, node about to be linked below parent.
  void NoteChangeOf(const XmlNode* node, bool structural, bool tagOnly = false);
  void NoteUnlinking(const XmlNode* node);
  void NoteLinking(const XmlNode* node, const XmlNode* parent);
  // After node was linked (wasLinked: it was moved) by a helper that read
  // StructureStamp() before: the lookups built then take it in.
  void NoteLinked(XmlNode* node, uint64_t structureBefore, bool wasLinked);
  // Before the ID of one of the root's children changes.
  void NoteIdChange(const XmlNode* node);
  // After a helper linked or unlinked one node: the root's child count
  // moves by delta, or is not known (text merged into text).
  void NoteRootCount(int delta, bool known = true);
  // How many child nodes the root has: counted once, then kept up as the
  // helpers link and unlink them (any thread may ask while nobody changes
  // the document).
  int RootChildCount();
  uint64_t StructureStamp() const { return structure_; }
  // Whether linking node below parent (taking it out: null) can change
  // what the lookups hold.
  bool TouchesLookups(const XmlNode* node, const XmlNode* parent) const;

 private:
  struct Origin {
    bool valid = false;
    std::string path;
    FileStamp stamp;
    uint64_t version = 0;
  };
  XmlDocument() = default;
  ~XmlDocument();
  void adopt(::_xmlDoc* doc);
  // Takes the parse the process keeps of the file at resolved with stamp.
  bool takeKept(const std::string& resolved, const FileStamp& stamp);
  void retire();  // lets the content go, to the parsed cache when unchanged
  void buildLookups();    // by ID, with the positions
  void buildPositions();  // the positions alone
  // The size of the last save, else of the file it was loaded from.
  size_t expectedSaveSize() const;
  // Written by the store's own writer as it serializes: 1 saved, -1 failed
  // (last error set), 0 not for that writer (nothing changed). layout gets
  // where the root's children went.
  int saveStreamed(const std::string& target, FileStamp* stamp, std::vector<PlacedPiece>& pieces,
                   const BeforeReplace* before) const;
  // The changed children of the root written, the others copied from the
  // file saved last: 1 saved, -1 failed, 0 not done that way.
  int saveChanges(const std::string& target, FileStamp* stamp, std::vector<PlacedPiece>& pieces,
                  const BeforeReplace* before) const;
  // The changes written as a batch at the end of the file saved last, and
  // the layout brought up to date: 1 saved, -1 failed (the file keeps what
  // it held), 0 not done that way.
  int saveBatch(FileStamp* stamp, const BeforeReplace* before, int* syncLater);
  // The whole file just written was laid out as pieces say.
  void takeLayout(const std::vector<PlacedPiece>& pieces, uint64_t size);
  // The text by the store's own writer, with the root's children's places.
  bool plainText(std::string& out, std::vector<PlacedPiece>* pieces) const;
  void markChanged(const XmlNode* node, bool tagOnly = false);
  void dropLayout();
  ::_xmlDoc* doc_ = nullptr;
  mutable size_t lastSaveSize_ = 0;
  mutable uint64_t lastSaveCopied_ = 0;
  bool lastSaveBatch_ = false;
  bool batchSaves_ = false;
  bool awaitTaken_ = false;
  // The kept document this one took from the cache, until it lets it go.
  std::string takenPath_;
  FileStamp takenStamp_;
  void letTakenGo();
  std::atomic<int> references_{1};
  uint64_t version_ = 0;
  uint64_t structure_ = 0;
  uint64_t mark_ = 0;
  uint64_t markedVersion_ = UINT64_MAX;
  Origin origin_;
  uint64_t lookupStructure_ = UINT64_MAX;
  uint64_t positionsStructure_ = UINT64_MAX;
  bool lookupsUsed_ = false;  // read since the last link
  std::mutex countLock_;
  int rootChildren_ = -1;  // -1 while not counted
  ElementLookups lookups_;
  // Where the root's children lie in the origin file (null when unknown),
  // and which of them were changed or added, linked (new or moved), and
  // removed since, with the IDs of those removed, and whether an ID changed.
  std::unique_ptr<SavedLayout> layout_;
  std::unordered_set<const XmlNode*> changed_;
  std::unordered_set<const XmlNode*> linked_;
  std::unordered_set<const XmlNode*> removed_;
  std::vector<std::pair<const XmlNode*, std::string>> removedIds_;
  bool idChanged_ = false;
};

// Holds one reference for a C++ scope.
class XmlDocumentRef {
 public:
  XmlDocumentRef() = default;
  explicit XmlDocumentRef(XmlDocument* adopted) : doc_(adopted) {}
  XmlDocumentRef(const XmlDocumentRef& other) : doc_(other.doc_) {
    if (doc_) doc_->AddRef();
  }
  XmlDocumentRef& operator=(const XmlDocumentRef& other) {
    if (other.doc_) other.doc_->AddRef();
    reset();
    doc_ = other.doc_;
    return *this;
  }
  ~XmlDocumentRef() { reset(); }
  void reset() {
    if (doc_) doc_->Release();
    doc_ = nullptr;
  }
  XmlDocument* get() const { return doc_; }
  XmlDocument* operator->() const { return doc_; }
  explicit operator bool() const { return doc_ != nullptr; }
  // Gives the reference up to the caller.
  XmlDocument* release() {
    XmlDocument* d = doc_;
    doc_ = nullptr;
    return d;
  }

 private:
  XmlDocument* doc_ = nullptr;
};

// Node helpers. Texts in and out are 8-bit (Windows-1252); control characters
// that XML cannot hold become blanks on the way in.
std::string NodeName(const XmlNode* node);
std::string NodeText(const XmlNode* node);
// The text of an element whose content is one text node, or nothing, as
// the document holds it (UTF-8) and without a copy: for the readers of
// large documents that look at many small values. False for other content
// (the caller then takes NodeText). Valid until the node changes.
bool PlainTextUtf8(const XmlNode* node, std::string_view& text);
// The node's own XML text with everything below it, as the document holds
// it (UTF-8); "" for null.
std::string NodeXml(const XmlNode* node);
void SetText(XmlNode* node, std::string_view text);
bool GetAttribute(const XmlNode* node, std::string_view name, std::string& value);
void SetAttribute(XmlNode* node, std::string_view name, std::string_view value);
bool HasAttribute(const XmlNode* node, std::string_view name);
// Adds delta to the number that the attribute `name` (not the ID) of each of
// the root's ELEMENT children holds, where it is above threshold (or at it,
// with orEqual) as strtoul reads it; empty values stay. The numbers of a
// sorted view move on so after an insert or a removal.
void ShiftNumberAttributes(XmlDocument* document, std::string_view name, unsigned long threshold, bool orEqual,
                           long delta);
// The ID attribute of an element as the document holds it (UTF-8); false
// without one.
bool ElementId(const XmlNode* element, std::string& id);
// Sets an attribute from text that is already UTF-8 (copied between documents).
void SetAttributeUtf8(XmlNode* node, std::string_view name, std::string_view utf8);
// The same for an attribute the element does not have yet (one it was just
// made without): no look for one to replace.
void AddAttributeUtf8(XmlNode* node, std::string_view name, std::string_view utf8);
// The attribute's text as the document holds it (UTF-8), without a copy;
// valid until the node changes. False when there is no such attribute.
bool AttributeUtf8(const XmlNode* node, std::string_view name, std::string_view& value);
// Appends UTF-8 text as the serializer writes it inside an attribute value.
void AppendAttributeText(std::string& out, std::string_view utf8);
// An XML name without a colon, the only element names the store creates
// from callers' texts (anything else would make the file unreadable).
bool IsValidElementName(std::string_view name);

// Element children, optionally only those of one name.
XmlNode* FirstChildElement(const XmlNode* node, std::string_view name = {});
XmlNode* NextSiblingElement(const XmlNode* node, std::string_view name = {});
int CountChildElements(const XmlNode* node, std::string_view name = {});
XmlNode* PreviousSiblingElement(const XmlNode* node, std::string_view name = {});
// Looked for from the last child back: for a child that stands near the end.
XmlNode* LastChildElement(const XmlNode* node, std::string_view name = {});
// Every child node (elements, texts, comments) in order.
XmlNode* FirstChildNode(const XmlNode* node);
XmlNode* NextSiblingNode(const XmlNode* node);
bool IsElement(const XmlNode* node);
// An element of that name, byte for byte.
bool IsElementNamed(const XmlNode* node, std::string_view name);
int CountChildNodes(const XmlNode* node);
// The first child element `elementName` whose attribute equals value, byte
// for byte: found by walking, so no value can change what is selected.
XmlNode* FindChildByAttribute(const XmlNode* parent, std::string_view elementName, std::string_view attribute,
                              std::string_view value);
// The first node (document order) that the XPath 1.0 expression selects
// below context. Values to compare with go in as variables ($name), never
// into the expression text.
XmlNode* SelectSingleNode(XmlNode* context, std::string_view expression,
                          const std::map<std::string, std::string>* variables = nullptr);

// Links node (new, or moved from elsewhere in the document) before reference.
void InsertBefore(XmlNode* reference, XmlNode* node);
// Unlinks and frees the node with everything below it.
void RemoveNode(XmlNode* node);
// The same in two steps: the node leaves the document at once and is
// freed later, while the document still holds its content.
void UnlinkNode(XmlNode* node);
void FreeUnlinkedNode(XmlNode* node);

// Elements outside every document, which any thread may make and fill at
// once with others: a child element with a text set as SetText sets it.
// A document's own thread takes one in with AdoptFreeElement; one never
// taken goes with FreeUnlinkedNode.
XmlNode* NewFreeElement(std::string_view name);
struct FreeNodeDeleter {
  void operator()(XmlNode* node) const { FreeUnlinkedNode(node); }
};
using FreeElement = std::unique_ptr<XmlNode, FreeNodeDeleter>;
XmlNode* AddFreeTextChild(XmlNode* parent, std::string_view name, std::string_view text);
// True when node is inside (or is) ancestor.
bool IsWithin(const XmlNode* node, const XmlNode* ancestor);

}  // namespace zv::store::xml
