// The libxml2 wrapper: documents, safe parsing, saving without a declaration,
// and the node helpers with their Windows-1252 boundary.
#include "store/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
// After tree.h: libxml2 2.9's dict.h uses xmlChar without declaring it.
#include <libxml/dict.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/free_later.h"
#include "platform/bulk_heap.h"
#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/xml/parsed_cache.h"
#include "store/xml/windows1252.h"
#include "store/xml/xml_batches.h"

namespace zv::store::xml {
namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A text this large (a folder's index) is parsed into the bulk heap: its
// document takes millions of small blocks, and the allocator's records of
// them go with the heap once the last such document is freed.
constexpr size_t kBulkParseBytes = size_t{1} << 20;
// A wait for a parse another thread holds: a little more than the parse
// would take (at about 32 MB a second).
constexpr auto kAwaitTakenBase = std::chrono::milliseconds(50);
constexpr uint64_t kParseBytesPerMs = 32000;

void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlFreeFunc freeFunction = nullptr;
    xmlMallocFunc mallocFunction = nullptr;
    xmlReallocFunc reallocFunction = nullptr;
    xmlStrdupFunc strdupFunction = nullptr;
    // Another copy of this code in the process (a library's) may have set
    // them already; blocks made before are the same allocator's.
    if (zv::memory::BulkHeapAvailable() &&
        xmlMemGet(&freeFunction, &mallocFunction, &reallocFunction, &strdupFunction) == 0 &&
        freeFunction == &::free)
      xmlMemSetup(zv::memory::BulkHeapFree, zv::memory::BulkHeapMalloc, zv::memory::BulkHeapRealloc,
                  zv::memory::BulkHeapStrdup);
    xmlInitParser();
  });
}

const xmlChar* chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Bytes below 0x20 other than TAB, LF and CR cannot appear in XML 1.0.
std::string withoutControls(std::string text) {
  for (char& c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) c = ' ';
  }
  return text;
}

std::string toXml(std::string_view text) { return Windows1252ToUtf8(withoutControls(std::string(text))); }

std::string fromXml(const xmlChar* text) {
  if (!text) return {};
  return Utf8ToWindows1252(reinterpret_cast<const char*>(text));
}

// Only the IDs of the root's children are in the lookups (an element not
// linked yet is in none).
bool isRootChild(const xmlNode* node) {
  return node->parent && node->doc && node->parent == xmlDocGetRootElement(node->doc);
}

void noteChange(const xmlNode* node, bool structural, bool tagOnly = false) {
  if (XmlDocument* owner = XmlDocument::OwnerOf(node)) owner->NoteChangeOf(node, structural, tagOnly);
}

void noteIdChange(const xmlNode* node, std::string_view attribute) {
  if (attribute != "ID" || !isRootChild(node)) return;
  if (XmlDocument* owner = XmlDocument::OwnerOf(node)) owner->NoteIdChange(node);
}

bool hasElementChildren(const xmlNode* node) {
  for (const xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return true;
  return false;
}

// Reads an open file whole.
bool readDescriptor(int fd, std::string& data, size_t sizeHint) {
  data.clear();
  data.reserve(sizeHint);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    data.append(buffer, static_cast<size_t>(n));
  }
}

// XPath errors are the caller's problem, reported by an empty result.
void ignoreError(void*, xmlErrorPtr) {}

// A libxml2 name equals name (compared without measuring it first).
bool sameName(const xmlChar* text, std::string_view name) {
  const char* s = reinterpret_cast<const char*>(text);
  if (!s) return false;
  size_t i = 0;
  for (; i < name.size(); ++i)
    if (s[i] == '\0' || s[i] != name[i]) return false;
  return s[i] == '\0';
}

bool nameIs(const xmlNode* node, std::string_view name) { return name.empty() || sameName(node->name, name); }

void fillError(ParseError* error, int code, long line, long column, std::string reason) {
  if (!error) return;
  error->code = code;
  error->line = line;
  error->column = column;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  error->reason = std::move(reason);
}

// Parses UTF-8 text into a new document; null with the error filled.
xmlDocPtr parseText(std::string_view text, ParseError* error) {
  initialiseLibrary();
  std::optional<LargeDocumentScope> bulk;
  if (text.size() >= kBulkParseBytes) bulk.emplace();
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    fillError(error, XML_ERR_NO_MEMORY, 0, 0, "out of memory");
    return nullptr;
  }
  xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                    kParseOptions);
  if (!doc) {
    const xmlError* last = xmlCtxtGetLastError(context);
    if (last)
      fillError(error, last->code, last->line, last->int2, last->message ? last->message : "");
    else
      fillError(error, XML_ERR_INTERNAL_ERROR, 0, 0, "the document could not be parsed");
  } else if (doc->intSubset || doc->extSubset) {
    fillError(error, XML_ERR_INTERNAL_ERROR, 1, 1, "document type declarations are not accepted");
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(context);
  // The thread's copy of the last error would outlive the document in its
  // heap.
  if (bulk) xmlResetLastError();
  return doc;
}

std::string endTagOf(const xmlNode* root);
bool childrenAscend(const xmlNode* root);

// Where the root's element children start and end in text, in document
// order (batch records included), and where the root's end tag starts.
// False for a text this reading does not follow: one with a prolog (it may
// name another encoding), comments or CDATA.
bool childPlaces(std::string_view text, std::vector<SavedLayout::Piece>& places, size_t& rootEnd) {
  if (text.size() < 2 || text[0] != '<' || text[1] == '?' || text[1] == '!' || text[1] == '/') return false;
  const char* data = text.data();
  size_t at = 0, start = 0;
  int depth = -1;  // -1 before the root's start tag, 0 between its children
  for (;;) {
    const void* found = std::memchr(data + at, '<', text.size() - at);
    if (!found) return false;
    at = static_cast<size_t>(static_cast<const char*>(found) - data);
    if (at + 1 >= text.size() || text[at + 1] == '!') return false;
    if (text[at + 1] == '?') {
      const size_t close = text.find("?>", at + 2);
      if (close == std::string_view::npos) return false;
      at = close + 2;
      continue;
    }
    if (text[at + 1] == '/') {
      const void* close = std::memchr(data + at, '>', text.size() - at);
      if (!close || depth < 0) return false;
      const size_t after = static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
      if (depth == 0) {
        rootEnd = at;
        return true;
      }
      if (--depth == 0) places.push_back({start, after - start});
      at = after;
      continue;
    }
    // A start tag: it ends at the first '>' outside a quoted value.
    size_t p = at + 1;
    char quote = 0;
    for (; p < text.size(); ++p) {
      const char c = data[p];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (p >= text.size()) return false;
    const bool empty = data[p - 1] == '/';
    if (depth < 0) {
      if (empty) return false;
      depth = 0;
    } else if (depth == 0) {
      start = at;
      if (empty)
        places.push_back({at, p + 1 - at});
      else
        depth = 1;
    } else if (!empty) {
      ++depth;
    }
    at = p + 1;
  }
}

// The layout of a document parsed from text, for its saves to copy from and
// append to the file: the places of doc's root children (before the batches
// are folded in), keyed by node. Null when the text does not lay out plainly.
std::unique_ptr<SavedLayout> placesOfChildren(std::string_view text, xmlDocPtr doc, const batches::Scan& scan) {
  const xmlNode* root = xmlDocGetRootElement(doc);
  std::vector<SavedLayout::Piece> places;
  size_t rootEnd = 0;
  if (!root || !childPlaces(text, places, rootEnd) || text.substr(rootEnd) != endTagOf(root)) return nullptr;
  auto layout = std::make_unique<SavedLayout>();
  layout->pieces.reserve(places.size());
  size_t next = 0;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (next == places.size()) return nullptr;
    layout->pieces.emplace(child, places[next++]);
  }
  if (next != places.size()) return nullptr;
  layout->end = rootEnd;
  layout->batchBytes = scan.batches > 0 && scan.baseEnd < rootEnd ? rootEnd - scan.baseEnd : 0;
  return layout;
}

// After the fold: only the root's children as they are now, each of which
// must have its place (a batch's records went, and the children they
// replaced or removed were freed).
bool keepChildrenOnly(const xmlNode* root, SavedLayout& layout, bool folded) {
  if (!folded) {
    layout.ascending = childrenAscend(root);
    return true;
  }
  std::unordered_map<const void*, SavedLayout::Piece> kept;
  kept.reserve(layout.pieces.size());
  for (const xmlNode* child = root->children; child; child = child->next) {
    const auto found = layout.pieces.find(child);
    if (found == layout.pieces.end()) return false;
    kept.emplace(child, found->second);
  }
  layout.pieces = std::move(kept);
  layout.ascending = childrenAscend(root);
  return true;
}

// The same, with the batches at its end folded in; a text whose last batch
// was cut short reads as it was before that batch. layout (optional) gets
// where the root's children lie in text, when it lays out plainly and was
// not cut short.
xmlDocPtr parse(std::string_view text, ParseError* error, std::unique_ptr<SavedLayout>* layout = nullptr) {
  const batches::Scan scan = batches::ScanTail(text);
  if (!scan.damaged) {
    xmlDocPtr doc = parseText(text, error);
    if (doc && layout) *layout = placesOfChildren(text, doc, scan);
    if (doc && batches::Fold(doc, scan.batches)) {
      if (layout && *layout && !keepChildrenOnly(xmlDocGetRootElement(doc), **layout, scan.batches > 0))
        layout->reset();
      return doc;
    }
    if (layout) layout->reset();
    if (doc) xmlFreeDoc(doc);
    if (text.find(batches::kStart) == std::string_view::npos) return nullptr;
  }
  std::string whole(text);
  if (!batches::Recover(whole)) {
    if (scan.damaged) fillError(error, XML_ERR_DOCUMENT_END, 0, 0, "the last change at the end is damaged");
    return nullptr;
  }
  xmlDocPtr doc = parseText(whole, error);
  if (doc && batches::Fold(doc, batches::ScanTail(whole).batches)) return doc;
  if (doc) xmlFreeDoc(doc);
  return nullptr;
}

}  // namespace

void PrepareXmlLibrary() { initialiseLibrary(); }

XmlDocument* XmlDocument::Create() {
  initialiseLibrary();
  auto* document = new (std::nothrow) XmlDocument;
  if (!document) return nullptr;
  xmlDocPtr empty = xmlNewDoc(BAD_CAST "1.0");
  if (!empty) {
    delete document;
    return nullptr;
  }
  document->adopt(empty);
  return document;
}

XmlDocument::~XmlDocument() { retire(); }

XmlDocument* XmlDocument::OwnerOf(const XmlNode* node) {
  if (!node || !node->doc) return nullptr;
  return static_cast<XmlDocument*>(node->doc->_private);
}

void XmlDocument::adopt(xmlDocPtr doc) {
  doc_ = doc;
  if (doc_) doc_->_private = this;
  origin_ = Origin{};
  NoteChange(true);
}

void XmlDocument::dropLayout() {
  layout_.reset();
  changed_.clear();
  linked_.clear();
  removed_.clear();
  removedIds_.clear();
  idChanged_ = false;
}

void XmlDocument::markChanged(const xmlNode* node, bool tagOnly) {
  if (!layout_) return;
  const xmlNode* root = xmlDocGetRootElement(doc_);
  if (tagOnly && node == root) return;  // the root's tag is written every time
  for (const xmlNode* at = node; at; at = at->parent) {
    if (root && at->parent == root) {
      changed_.insert(at);
      return;
    }
    if (at == root || at->type == XML_DOCUMENT_NODE) {
      dropLayout();  // the root itself: everything is written again
      return;
    }
  }
  // Not linked into the document: noted when it is.
}

void XmlDocument::retire() {
  if (!doc_) return;
  xmlDocPtr doc = doc_;
  doc_ = nullptr;
  doc->_private = nullptr;
  if (origin_.valid && origin_.version == version_) {
    KeptWithDocument kept;
    kept.layout = std::move(layout_);
    {
      std::lock_guard<std::mutex> guard(countLock_);
      kept.rootChildren = rootChildren_;
    }
    // The lookups go with it while they are the document's.
    if (positionsStructure_ == structure_) {
      lookups_.byIdBuilt = lookupStructure_ == structure_;
      // A map of every ID that changes since made is freed aside.
      if (!lookups_.byIdBuilt && !lookups_.byId.empty()) FreeLater(std::exchange(lookups_.byId, {}));
      kept.lookups = std::make_unique<ElementLookups>(std::move(lookups_));
    }
    // Kept again: what the cache noted of its taking goes with that.
    if (takenPath_ == origin_.path && takenStamp_ == origin_.stamp) takenPath_.clear();
    KeepParsedDocument(origin_.path, origin_.stamp, doc, std::move(kept));
  } else {
    xmlFreeDoc(doc);
  }
  if (!lookups_.elements.empty() || !lookups_.byId.empty()) FreeLater(std::exchange(lookups_, {}));
  lookupStructure_ = UINT64_MAX;
  positionsStructure_ = UINT64_MAX;
  dropLayout();
  origin_ = Origin{};
  letTakenGo();
}

void XmlDocument::letTakenGo() {
  if (takenPath_.empty()) return;
  ParsedDocumentLetGo(takenPath_, takenStamp_);
  takenPath_.clear();
}

void XmlDocument::NoteChange(bool structural) {
  ++version_;
  letTakenGo();
  if (structural) {
    ++structure_;
    NoteRootCount(0, false);
  }
  dropLayout();  // what changed is not known
}

void XmlDocument::NoteChangeOf(const XmlNode* node, bool structural, bool tagOnly) {
  ++version_;
  letTakenGo();
  if (structural) ++structure_;
  markChanged(node, tagOnly);
}

void XmlDocument::NoteUnlinking(const XmlNode* node) {
  if (!layout_ || !node || !node->parent) return;
  if (node->parent == xmlDocGetRootElement(doc_)) {
    removed_.insert(node);
    if (batchSaves_) {
      std::string id;
      if (ElementId(node, id))
        removedIds_.emplace_back(node, std::move(id));
      else
        idChanged_ = true;  // a batch cannot name it
    }
  } else {
    markChanged(node->parent);
  }
}

void XmlDocument::NoteLinking(const XmlNode* node, const XmlNode* parent) {
  if (!layout_ || !node || !parent) return;
  // Text linked beside text may have been merged into it.
  if (parent == xmlDocGetRootElement(doc_) && node->type == XML_ELEMENT_NODE) {
    changed_.insert(node);
    linked_.insert(node);
  } else {
    markChanged(parent);
  }
}

void XmlDocument::NoteIdChange(const XmlNode* node) {
  if (layout_ && node && !linked_.count(node)) idChanged_ = true;
}

bool XmlDocument::MatchesItsFile() const { return doc_ && origin_.valid && origin_.version == version_; }

void XmlDocument::AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }

void XmlDocument::Release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool XmlDocument::takeKept(const std::string& resolved, const FileStamp& stamp) {
  if (!stamp.valid) return false;
  KeptWithDocument with;
  xmlDocPtr kept = TakeParsedDocument(resolved, stamp, &with);
  if (!kept) return false;
  retire();
  adopt(kept);
  origin_ = Origin{true, resolved, stamp, version_};
  takenPath_ = resolved;
  takenStamp_ = stamp;
  layout_ = std::move(with.layout);
  if (with.lookups) {
    lookups_ = std::move(*with.lookups);
    positionsStructure_ = structure_;
    if (lookups_.byIdBuilt) lookupStructure_ = structure_;
  }
  if (with.rootChildren >= 0) {
    std::lock_guard<std::mutex> guard(countLock_);
    rootChildren_ = with.rootChildren;
  }
  return true;
}

LoadStatus XmlDocument::LoadFile(std::string_view path, ParseError* error) {
  zv::path::Seen seen;
  std::string resolved = zv::path::resolve(path, seen);
  // A parse the process keeps of the file as it is now is taken on a look
  // at the file (the one resolving it took, for a plain file), without
  // opening it.
  if (!resolved.empty() &&
      takeKept(resolved, seen.exists && S_ISREG(seen.info.st_mode) ? StampOfStat(seen.info) : StampOfPath(resolved)))
    return LoadStatus::Loaded;
  int fd = resolved.empty() ? -1 : ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = resolved.empty() ? ENOENT : errno;
    uint32_t code = zv::path::win32ErrorForPath(err, resolved);
    zv::path::setLastError(code);
    if (code == 2 || code == 3) return LoadStatus::Missing;
    fillError(error, static_cast<int>(code), 0, 0, zv::path::errorText(code));
    return LoadStatus::ReadError;
  }
  // The stamp of the very file that is read, so it names this content.
  FileStamp stamp = StampOfDescriptor(fd);
  if (takeKept(resolved, stamp)) {
    ::close(fd);
    return LoadStatus::Loaded;
  }
  // Given back in a moment, as a rule: waited for no longer than about
  // what reading it again would take.
  if (awaitTaken_ && stamp.valid && stamp.size >= kBulkParseBytes &&
      AwaitParsedDocument(resolved, stamp, kAwaitTakenBase + std::chrono::milliseconds(stamp.size / kParseBytesPerMs)) &&
      takeKept(resolved, stamp)) {
    ::close(fd);
    return LoadStatus::Loaded;
  }
  // A file with batches changes in place: it is read again when it changed
  // while it was read, and named by a stamp no file has when it kept
  // changing (so that nothing takes it for the file as it is).
  std::string data;
  bool read = false;
  int err = 0;
  for (int attempt = 0;; ++attempt) {
    read = readDescriptor(fd, data, static_cast<size_t>(stamp.size));
    err = errno;
    if (!read || !stamp.valid) break;
    const FileStamp after = StampOfDescriptor(fd);
    if (after == stamp) break;
    if (attempt == 2) {
      stamp.modifiedNanoseconds = -1;
      break;
    }
    stamp = after;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
      read = false;
      err = errno;
      break;
    }
  }
  ::close(fd);
  if (!read) {
    uint32_t code = zv::path::win32ErrorForPath(err, resolved);
    zv::path::setLastError(code);
    fillError(error, static_cast<int>(code), 0, 0, zv::path::errorText(code));
    return LoadStatus::ReadError;
  }
  // A document that writes batches learns where its children lie, so that
  // its first save can append to the file it was read from.
  std::unique_ptr<SavedLayout> layout;
  const bool stable = stamp.valid && stamp.modifiedNanoseconds != -1 && data.size() == stamp.size;
  xmlDocPtr parsed = parse(data, error, batchSaves_ && stable ? &layout : nullptr);
  if (!parsed) return LoadStatus::ParseError;
  retire();
  adopt(parsed);
  if (stamp.valid) origin_ = Origin{true, resolved, stamp, version_};
  if (stamp.valid) layout_ = std::move(layout);
  return LoadStatus::Loaded;
}

bool XmlDocument::LoadText(std::string_view utf8, ParseError* error) {
  xmlDocPtr parsed = parse(utf8, error);
  if (!parsed) return false;
  retire();
  adopt(parsed);
  return true;
}

namespace {

// Byte classes of the serializer: written as they are, escaped, the end of
// the text, or not for this writer (8-bit).
enum : uint8_t { kPlain = 0, kEscape = 1, kEnd = 2, kForeign = 3 };

struct ByteClasses {
  uint8_t text[256];
  uint8_t attribute[256];
  constexpr ByteClasses() : text(), attribute() {
    for (int c = 0; c < 256; ++c) text[c] = attribute[c] = c >= 0x80 ? kForeign : kPlain;
    text[0] = attribute[0] = kEnd;
    for (unsigned char c : {'<', '>', '&', '\r'}) text[c] = attribute[c] = kEscape;
    for (unsigned char c : {'"', '\n', '\t'}) attribute[c] = kEscape;
  }
};
constexpr ByteClasses kClasses;

const char* replacementOf(unsigned char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\r': return "&#13;";
    case '"': return "&quot;";
    case '\n': return "&#10;";
    default: return "&#9;";
  }
}

// The serializer's own form of the documents the store writes (elements
// with attributes and text, every byte ASCII): the same bytes as libxml2
// writes them, several times faster on a folder index of 100,000 messages.
// False for anything else (names with a namespace, comments, other node
// kinds, 8-bit text), which libxml2 writes.
class PlainWriter {
 public:
  explicit PlainWriter(std::string& out) : out_(out) {
    used_ = begin_ = out_.size();
    out_.resize(std::max(out_.capacity(), used_ + kSlack));
  }
  ~PlainWriter() { out_.resize(used_); }

  bool document(const xmlDoc* doc) {
    for (const xmlNode* node = doc->children; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE || !element(node)) return false;
      put('\n');
    }
    return true;
  }

  // An element's start tag, its children from first up to (not with) last
  // and its end tag, each on its own.
  bool startTag(const xmlNode* node) {
    if (!openTag(node)) return false;
    put('>');
    return true;
  }
  bool children(const xmlNode* first, const xmlNode* last) {
    for (const xmlNode* node = first; node != last; node = node->next)
      if (!child(node)) return false;
    return true;
  }
  // The same, each child's place in the text (from where the writer
  // started) added to pieces.
  bool children(const xmlNode* first, const xmlNode* last, std::vector<PlacedPiece>& pieces) {
    for (const xmlNode* node = first; node != last; node = node->next) {
      const size_t start = used_;
      if (!child(node)) return false;
      pieces.push_back({node, start - begin_, used_ - start});
    }
    return true;
  }
  // Whether the node is for this writer, and its text.
  bool node(const xmlNode* node) { return child(node); }
  size_t written() const { return used_ - begin_; }
  void endTag(const xmlNode* node) {
    put("</", 2);
    name(node->name);
    put('>');
  }
  void newline() { put('\n'); }
  void raw(std::string_view bytes) { put(bytes.data(), bytes.size()); }
  // A batch's record of the root: its attributes under another name.
  bool rootRecord(const xmlNode* root) {
    if (!openTag(root, batches::kRootRecord)) return false;
    put("/>", 2);
    return true;
  }
  // A batch's record naming an ID (ASCII), or none.
  void idRecord(const char* name, const std::string* id) {
    put('<');
    put(name, std::strlen(name));
    if (id) {
      put(" ID=\"", 5);
      escaped(reinterpret_cast<const xmlChar*>(id->c_str()), kClasses.attribute);
      put('"');
    }
    put("/>", 2);
  }

 private:
  static constexpr size_t kSlack = 256;

  // Room for n more bytes.
  void room(size_t n) {
    if (used_ + n > out_.size()) [[unlikely]]
      grow(n);
  }
  [[gnu::noinline]] void grow(size_t n) { out_.resize(std::max(out_.size() * 2, used_ + n + kSlack)); }
  void put(char c) {
    room(1);
    out_[used_++] = c;
  }
  void put(const char* bytes, size_t n) {
    room(n);
    std::memcpy(out_.data() + used_, bytes, n);
    used_ += n;
  }

  // A name without a prefix, all ASCII: written.
  bool name(const xmlChar* text) {
    if (!text || !*text) return false;
    size_t n = 0;
    for (; text[n]; ++n)
      if (text[n] >= 0x80 || text[n] == ':') return false;
    put(reinterpret_cast<const char*>(text), n);
    return true;
  }

  // "<name attributes", without the end of the tag; named as the node is
  // unless another name is given.
  bool openTag(const xmlNode* node, const char* as = nullptr) {
    if (node->ns || node->nsDef) return false;
    put('<');
    if (!name(as ? reinterpret_cast<const xmlChar*>(as) : node->name)) return false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
      if (attribute->ns) return false;
      put(' ');
      if (!name(attribute->name)) return false;
      put("=\"", 2);
      for (const xmlNode* part = attribute->children; part; part = part->next)
        if (part->type != XML_TEXT_NODE || !escaped(part->content, kClasses.attribute)) return false;
      put('"');
    }
    return true;
  }

  bool element(const xmlNode* node) {
    if (!openTag(node)) return false;
    if (!node->children) {
      put("/>", 2);
      return true;
    }
    put('>');
    if (!children(node->children, nullptr)) return false;
    endTag(node);
    return true;
  }

  bool child(const xmlNode* node) {
    if (node->type == XML_ELEMENT_NODE) return element(node);
    if (node->type == XML_TEXT_NODE && node->name && std::strcmp(reinterpret_cast<const char*>(node->name), "text") == 0)
      return escaped(node->content, kClasses.text);
    return false;
  }

  // Runs without a byte to escape are copied whole.
  bool escaped(const xmlChar* content, const uint8_t* classes) {
    if (!content) return true;
    const unsigned char* at = content;
    for (;;) {
      const unsigned char* run = at;
      while (classes[*at] == kPlain) ++at;
      put(reinterpret_cast<const char*>(run), static_cast<size_t>(at - run));
      switch (classes[*at]) {
        case kEnd: return true;
        case kForeign: return false;
        default: {
          const char* replacement = replacementOf(*at);
          put(replacement, std::strlen(replacement));
          ++at;
        }
      }
    }
  }

  std::string& out_;
  size_t used_ = 0;
  size_t begin_ = 0;
};

// A large document's root element serialized in parts, the children of
// the root split among threads of the save, each part written to the file
// in order as soon as it and those before it are ready; the write-back of
// what is written starts at once.
class PartedSave {
 public:
  PartedSave(const xmlNode* root, size_t expected) : root_(root) {
    std::vector<const xmlNode*> children;
    for (const xmlNode* node = root->children; node; node = node->next) children.push_back(node);
    const size_t parts = std::clamp<size_t>(expected / kPartSize, 1, std::max<size_t>(children.size(), 1));
    for (size_t i = 0; i < parts; ++i) {
      const size_t from = children.size() * i / parts, to = children.size() * (i + 1) / parts;
      parts_.push_back({from < children.size() ? children[from] : nullptr,
                        to < children.size() ? children[to] : nullptr, {}, {}, false, false});
      parts_.back().text.reserve(expected / parts + expected / parts / 8 + 64);
      parts_.back().pieces.reserve(to - from);
    }
  }

  // The document with this one root into file, where each child of the
  // root went into layout; false when a part was not for the plain writer
  // or a write failed (failed says which).
  bool write(ReplacementFile& file, size_t& size, bool& failed, std::vector<PlacedPiece>& pieces) {
    std::string head;
    bool plain;
    {
      PlainWriter writer(head);
      plain = writer.startTag(root_);
    }
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1;
    std::vector<std::thread> threads;
    if (plain) {
      try {
        for (unsigned i = 0; i < helpers && i < parts_.size(); ++i) threads.emplace_back([this] { serialize(); });
      } catch (const std::system_error&) {
        // No more threads to be had: those started do the work.
      }
      if (threads.empty()) serialize();
    }
    size = 0;
    failed = false;
    auto put = [&](std::string_view bytes) {
      if (failed || !file.Write(bytes)) failed = true;
      size += bytes.size();
    };
    if (plain) put(head);
    for (size_t i = 0; plain && !failed && i < parts_.size(); ++i) {
      std::unique_lock<std::mutex> guard(lock_);
      done_.wait(guard, [&] { return parts_[i].done; });
      plain = parts_[i].plain;
      guard.unlock();
      if (!plain) break;
      for (PlacedPiece piece : parts_[i].pieces) {
        piece.offset += size;
        pieces.push_back(piece);
      }
      put(parts_[i].text);
      std::string().swap(parts_[i].text);
      if (!failed && !file.StartWriteback()) failed = true;
    }
    stop_.store(true);
    for (std::thread& thread : threads) thread.join();
    if (plain && !failed) {
      std::string tail;
      {
        PlainWriter writer(tail);
        writer.endTag(root_);
        writer.newline();
      }
      put(tail);
    }
    return plain && !failed;
  }

 private:
  static constexpr size_t kPartSize = size_t{256} << 10;

  struct Part {
    const xmlNode* first;
    const xmlNode* last;  // not in the part
    std::string text;
    std::vector<PlacedPiece> pieces;  // offsets in text
    bool plain;
    bool done;
  };

  void serialize() {
    // Parts are taken in order and every part taken is made, so the writer,
    // which waits for them in order, meets the one that stopped them.
    for (;;) {
      if (stop_.load()) return;
      const size_t i = next_.fetch_add(1);
      if (i >= parts_.size()) return;
      Part& part = parts_[i];
      bool plain;
      {
        PlainWriter writer(part.text);
        plain = writer.children(part.first, part.last, part.pieces);
      }
      std::lock_guard<std::mutex> guard(lock_);
      part.plain = plain;
      part.done = true;
      done_.notify_all();
      if (!plain) stop_.store(true);
    }
  }

  const xmlNode* root_;
  std::vector<Part> parts_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable done_;
};

// Files smaller than this are serialized whole, then written.
constexpr size_t kStreamedSize = size_t{1} << 20;

}  // namespace

void AppendAttributeText(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    if (kClasses.attribute[static_cast<unsigned char>(c)] == kEscape)
      out += replacementOf(static_cast<unsigned char>(c));
    else
      out += c;
  }
}

std::string XmlDocument::SaveTextWithLibrary() const {
  // Written straight into the string, which grows by doubling (a libxml2
  // buffer grows by reallocation and costs the square of large indexes).
  std::string out;
  auto append = [](void* context, const char* bytes, int length) -> int {
    static_cast<std::string*>(context)->append(bytes, static_cast<size_t>(length));
    return length;
  };
  xmlSaveCtxtPtr save = xmlSaveToIO(append, nullptr, &out, "UTF-8", XML_SAVE_NO_DECL);
  if (!save) return out;
  const bool written = xmlSaveDoc(save, doc_) >= 0;
  if (xmlSaveClose(save) < 0 || !written) out.clear();
  return out;
}

size_t XmlDocument::expectedSaveSize() const {
  size_t size = lastSaveSize_;
  if (size == 0 && origin_.valid) size = static_cast<size_t>(origin_.stamp.size);
  return size;
}

bool XmlDocument::plainText(std::string& out, std::vector<PlacedPiece>* pieces) const {
  out.clear();
  if (!doc_) return false;
  const size_t expected = expectedSaveSize();
  out.reserve(expected + expected / 8 + 64);
  const xmlNode* root = xmlDocGetRootElement(doc_);
  PlainWriter writer(out);
  // One element at the top, with children: its children's places are known.
  if (pieces && root && doc_->children == root && !root->next && root->children) {
    pieces->clear();
    if (!writer.startTag(root) || !writer.children(root->children, nullptr, *pieces)) return false;
    writer.endTag(root);
    writer.newline();
    return true;
  }
  return writer.document(doc_) && writer.written() > 0;
}

std::string XmlDocument::SaveText() const {
  std::string out;
  if (plainText(out, nullptr)) {
    lastSaveSize_ = out.size();
    return out;
  }
  return SaveTextWithLibrary();
}

int XmlDocument::saveStreamed(const std::string& target, FileStamp* stamp, std::vector<PlacedPiece>& pieces,
                              const BeforeReplace* before) const {
  const xmlNode* root = xmlDocGetRootElement(doc_);
  // One element at the top, with children: else the whole text is made first.
  if (!root || doc_->children != root || root->next || !root->children) return 0;
  ReplacementFile file;
  if (!file.Create(target, ".")) return -1;
  size_t size = 0;
  bool failed = false;
  pieces.clear();
  if (!PartedSave(root, expectedSaveSize()).write(file, size, failed, pieces)) {
    file.Abandon();
    if (!failed) return 0;  // not for this writer: libxml2 writes it whole
    zv::path::setLastError(zv::path::win32ErrorForPath(EIO, target));
    return -1;
  }
  if (!file.Commit(stamp, before)) return -1;
  lastSaveSize_ = size;
  return 1;
}

namespace {

// The open file is still the one of stamp.
struct OpenedOrigin {
  int fd = -1;
  OpenedOrigin(const std::string& path, const FileStamp& stamp) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && !(StampOfDescriptor(fd) == stamp)) {
      ::close(fd);
      fd = -1;
    }
  }
  // Replaced by then, as a rule: its last close frees its pages.
  ~OpenedOrigin() { zv::path::closeLater(fd); }
};

}  // namespace

namespace {

using batches::kLargestBatches;

// The root's end tag and line end, as the writers put them down.
std::string endTagOf(const xmlNode* root) {
  std::string text;
  {
    PlainWriter writer(text);
    writer.endTag(root);
    writer.newline();
  }
  return text;
}

// Every child an element with an ASCII ID greater than the one before it.
bool childrenAscend(const xmlNode* root) {
  std::string_view last;
  bool first = true;
  for (const xmlNode* child = root->children; child; child = child->next) {
    std::string_view id;
    if (child->type != XML_ELEMENT_NODE || !AttributeUtf8(child, "ID", id) || !zv::IsAscii(id)) return false;
    if (!first && !(last < id)) return false;
    last = id;
    first = false;
  }
  return true;
}

}  // namespace

void XmlDocument::takeLayout(const std::vector<PlacedPiece>& pieces, uint64_t size) {
  const xmlNode* root = xmlDocGetRootElement(doc_);
  auto layout = std::make_unique<SavedLayout>();
  layout->pieces.reserve(pieces.size());
  for (const PlacedPiece& piece : pieces)
    layout->pieces.emplace(piece.node, SavedLayout::Piece{piece.offset, piece.length});
  const size_t tail = root ? endTagOf(root).size() : 0;
  layout->end = size >= tail ? size - tail : 0;
  layout->ascending = batchSaves_ && root && childrenAscend(root);
  layout_ = std::move(layout);
}

int XmlDocument::saveChanges(const std::string& target, FileStamp* stamp, std::vector<PlacedPiece>& pieces,
                             const BeforeReplace* before) const {
  const xmlNode* root = xmlDocGetRootElement(doc_);
  if (!layout_ || !origin_.valid || !root || doc_->children != root || root->next || !root->children) return 0;
  const std::unordered_map<const void*, SavedLayout::Piece>& old = layout_->pieces;
  // Many changes: the writer in parts is quicker.
  if (changed_.size() > old.size() / 8 + 16) return 0;
  // The file saved last, still in place, is what is copied from.
  OpenedOrigin from(origin_.path, origin_.stamp);
  if (from.fd < 0) return 0;
  ReplacementFile file;
  if (!file.Create(target, ".")) return -1;
  if (file.Target() != origin_.path) return 0;  // another file: nothing to copy from

  std::string text;
  size_t size = 0;
  bool failed = false;
  auto put = [&](std::string_view bytes) {
    if (!file.Write(bytes)) failed = true;
    size += bytes.size();
  };
  {
    PlainWriter writer(text);
    if (!writer.startTag(root)) return 0;
  }
  put(text);
  pieces.clear();
  pieces.reserve(old.size() + changed_.size());
  // Unchanged children next to each other in the old file are copied at once.
  uint64_t runStart = 0, runLength = 0;
  uint64_t copied = 0;
  auto flushRun = [&] {
    if (runLength > 0 && !file.CopyFrom(from.fd, runStart, runLength)) failed = true;
    size += runLength;
    copied += runLength;
    runLength = 0;
  };
  for (const xmlNode* child = root->children; child && !failed; child = child->next) {
    const bool changed = changed_.count(child) > 0;
    const auto found = changed ? old.end() : old.find(child);
    if (found != old.end()) {
      const SavedLayout::Piece& piece = found->second;
      if (runLength > 0 && runStart + runLength != piece.offset) flushRun();
      if (runLength == 0) runStart = piece.offset;
      pieces.push_back({child, size + runLength, piece.length});
      runLength += piece.length;
      continue;
    }
    // Changed or new: written anew. A child neither in the file nor noted
    // means the notes of what changed and the document disagree, and the
    // whole is written.
    if (!changed) return 0;
    flushRun();
    text.clear();
    {
      PlainWriter writer(text);
      if (!writer.node(child)) return 0;
    }
    pieces.push_back({child, size, text.size()});
    put(text);
  }
  flushRun();
  text = endTagOf(root);
  put(text);
  if (failed) {
    file.Abandon();
    zv::path::setLastError(zv::path::win32ErrorForPath(EIO, target));
    return -1;
  }
  if (!file.Commit(stamp, before)) return -1;
  lastSaveSize_ = size;
  lastSaveCopied_ = copied;
  return 1;
}

int XmlDocument::saveBatch(FileStamp* stamp, const BeforeReplace* before, int* syncLater) {
  xmlNode* root = xmlDocGetRootElement(doc_);
  if (!layout_ || !layout_->ascending || idChanged_ || !root || doc_->children != root || root->next) return 0;
  SavedLayout& layout = *layout_;
  if (changed_.size() + removedIds_.size() > layout.pieces.size() / 8 + 16) return 0;
  const std::string tail = endTagOf(root);

  // The batch, and where its elements lie in it. A node noted as removed
  // may be freed: only its address is looked at.
  std::string text;
  std::vector<PlacedPiece> placed;
  std::vector<const XmlNode*> gone;
  {
    PlainWriter writer(text);
    writer.raw(batches::kStart);
    if (!writer.rootRecord(root)) return 0;
    for (const auto& [node, id] : removedIds_) {
      if (linked_.count(node)) return 0;          // moved, or its address taken by a new one
      if (!layout.pieces.count(node)) continue;  // never in the file
      if (!zv::IsAscii(id)) return 0;
      writer.idRecord(batches::kRemovedRecord, &id);
      gone.push_back(node);
    }
    auto write = [&](const XmlNode* node) {
      const size_t start = writer.written();
      if (!writer.node(node)) return false;
      placed.push_back({node, start, writer.written() - start});
      return true;
    };
    std::string id;
    // Changed in place: under their IDs, which did not change.
    for (const XmlNode* node : changed_) {
      if (removed_.count(node) || linked_.count(node)) continue;
      if (!layout.pieces.count(node) || !ElementId(node, id) || !zv::IsAscii(id) || !write(node)) return 0;
    }
    // New ones: each run of them before the child that follows it, the IDs
    // still ascending through the run.
    std::string lastId, next;
    for (const XmlNode* node : linked_) {
      if (removed_.count(node)) return 0;
      const XmlNode* previous = node->prev;
      if (previous && linked_.count(previous)) continue;  // written with the first of its run
      bool first = !previous;
      if (previous && !ElementId(previous, lastId)) return 0;
      const XmlNode* after = node;
      for (; after && linked_.count(after); after = after->next) {
        if (after->type != XML_ELEMENT_NODE || !ElementId(after, id) || !zv::IsAscii(id) || (!first && !(lastId < id)))
          return 0;
        lastId = id;
        first = false;
      }
      if (after && (!ElementId(after, next) || !(lastId < next))) return 0;
      for (const XmlNode* at = node; at != after; at = at->next) {
        writer.idRecord(batches::kBeforeRecord, after ? &next : nullptr);
        if (!write(at)) return 0;
      }
    }
  }
  text += batches::EndMark(text);
  const uint64_t length = text.size();
  const uint64_t inAll = layout.batchBytes + length;
  if (inAll > kLargestBatches || inAll * 2 > origin_.stamp.size) return 0;
  text += tail;

  // Written in place of the old end tag, which is put back when the write
  // or its sync fails.
  const int fd = ::open(origin_.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string found(tail.size(), '\0');
  if (!(StampOfDescriptor(fd) == origin_.stamp) ||
      ::pread(fd, found.data(), found.size(), static_cast<off_t>(layout.end)) != static_cast<ssize_t>(found.size()) ||
      found != tail) {
    ::close(fd);
    return 0;
  }
  if (!FileReplaceAllowed("create", origin_.path) || !FileReplaceAllowed("written", origin_.path)) {
    ::close(fd);
    zv::path::setLastError(5);  // ERROR_ACCESS_DENIED
    return -1;
  }
  if (!zv::path::writeAllAt(fd, text, layout.end) || (!syncLater && ::fdatasync(fd) != 0)) {
    const int error = errno;
    if (zv::path::writeAllAt(fd, tail, layout.end)) {
      if (::ftruncate(fd, static_cast<off_t>(layout.end + tail.size())) == 0) ::fdatasync(fd);
    }
    ::close(fd);
    zv::path::setLastError(zv::path::win32ErrorForPath(error, origin_.path));
    return -1;
  }
  const FileStamp written = StampOfDescriptor(fd);
  if (before && *before && written.valid) (*before)(origin_.path, written);
  if (syncLater)
    *syncLater = fd;
  else
    ::close(fd);

  for (const XmlNode* node : gone) layout.pieces.erase(node);
  for (const PlacedPiece& piece : placed) layout.pieces[piece.node] = {layout.end + piece.offset, piece.length};
  layout.end += length;
  layout.batchBytes = inAll;
  *stamp = written;
  lastSaveSize_ = static_cast<size_t>(written.size);
  return 1;
}

bool XmlDocument::SaveFile(std::string_view path, std::string* reason, const BeforeReplace* before, int* syncLater) {
  if (syncLater) *syncLater = -1;
  if (!doc_ || !xmlDocGetRootElement(doc_)) {
    if (reason) *reason = "the document has no root element";
    zv::path::setLastError(13);  // ERROR_INVALID_DATA
    return false;
  }
  FileStamp stamp;
  std::string target(path);
  lastSaveCopied_ = 0;
  lastSaveBatch_ = false;
  auto failed = [&] {
    if (reason) *reason = zv::path::errorText(zv::path::lastError());
    return false;
  };
  if (batchSaves_ && layout_ && origin_.valid && (target == origin_.path || zv::path::resolve(target) == origin_.path)) {
    const int batch = saveBatch(&stamp, before, syncLater);
    if (batch < 0) return failed();
    if (batch > 0) {
      letTakenGo();
      origin_ = Origin{stamp.valid, origin_.path, stamp, version_};
      changed_.clear();
      linked_.clear();
      removed_.clear();
      removedIds_.clear();
      if (!stamp.valid) dropLayout();
      lastSaveBatch_ = true;
      return true;
    }
  }
  std::vector<PlacedPiece> pieces;
  auto saved = [&](bool withLayout) {
    letTakenGo();
    origin_ = Origin{stamp.valid, zv::path::resolve(target), stamp, version_};
    dropLayout();
    if (withLayout && stamp.valid) takeLayout(pieces, stamp.size);
    return true;
  };
  const int changes = saveChanges(target, &stamp, pieces, before);
  if (changes < 0) return failed();
  if (changes > 0) return saved(true);
  // A large file is written as it is serialized.
  const bool streaming = expectedSaveSize() >= kStreamedSize;
  if (streaming) {
    const int streamed = saveStreamed(target, &stamp, pieces, before);
    if (streamed < 0) return failed();
    if (streamed > 0) return saved(true);
  }
  std::string text;
  const bool plain = !streaming && plainText(text, &pieces);
  if (plain)
    lastSaveSize_ = text.size();
  else
    text = SaveTextWithLibrary();
  if (text.empty()) {
    if (reason) *reason = "the document could not be written out";
    zv::path::setLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
    return false;
  }
  if (!ReplaceFileContent(target, text, &stamp, before)) return failed();
  return saved(plain && !pieces.empty());
}

XmlNode* XmlDocument::DocumentElement() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

XmlNode* XmlDocument::CreateElement(std::string_view name) {
  std::string text(name);
  return xmlNewDocNode(doc_, nullptr, chars(text), nullptr);
}

XmlNode* XmlDocument::AdoptFreeElement(XmlNode* element) {
  if (!element || element->doc || element->parent) return nullptr;
  xmlSetTreeDoc(element, doc_);
  return element;
}

XmlNode* XmlDocument::AppendChild(XmlNode* parent, XmlNode* child) {
  if (!child) return nullptr;
  if (parent) {
    const uint64_t before = structure_;
    const bool wasLinked = child->parent != nullptr;
    NoteChangeOf(nullptr, TouchesLookups(child, parent));
    NoteUnlinking(child);
    NoteLinking(child, parent);
    const xmlNode* root = xmlDocGetRootElement(doc_);
    const bool wasRootChild = root && child->parent == root;
    XmlNode* added = xmlAddChild(parent, child);
    if (added == child) NoteLinked(child, before, wasLinked);
    // Text may have been merged into the text before it.
    if (parent == root || wasRootChild)
      NoteRootCount((parent == root) - wasRootChild, added == child && child->type == XML_ELEMENT_NODE);
    return added;
  }
  NoteChange(true);
  {
    if (xmlDocGetRootElement(doc_)) {
      // A document has one top-level element.
      xmlFreeNode(child);
      return nullptr;
    }
    xmlDocSetRootElement(doc_, child);
    return child;
  }
}

void XmlDocument::Clear() {
  retire();
  adopt(xmlNewDoc(BAD_CAST "1.0"));
}

void XmlDocument::buildPositions() {
  if (positionsStructure_ == structure_) return;
  lookups_.elements.clear();
  lookups_.onlyElements = true;
  xmlNodePtr root = DocumentElement();
  for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (nameIs(child, "ELEMENT"))
      lookups_.elements.push_back(child);
    else
      lookups_.onlyElements = false;
  }
  positionsStructure_ = structure_;
}

bool ElementId(const XmlNode* element, std::string& id) {
  std::string_view text;
  if (AttributeUtf8(element, "ID", text)) {
    id.assign(text);
    return true;
  }
  // Held in several pieces: put together by the library.
  xmlChar* raw = xmlGetNoNsProp(element, BAD_CAST "ID");
  if (!raw) return false;
  id = reinterpret_cast<const char*>(raw);
  xmlFree(raw);
  return true;
}

void XmlDocument::buildLookups() {
  if (lookupStructure_ == structure_) return;
  buildPositions();
  lookups_.byId.clear();
  lookups_.byId.reserve(lookups_.elements.size());
  std::string key;
  std::string last;
  bool ascending = lookups_.onlyElements;
  bool first = true;
  for (xmlNodePtr child : lookups_.elements) {
    if (!ElementId(child, key)) {
      ascending = false;
      continue;
    }
    lookups_.byId.try_emplace(key, child);
    if (ascending) {
      ascending = zv::IsAscii(key) && (first || key > last);
      last = key;
    }
    first = false;
  }
  lookups_.ascending = ascending;
  lookupStructure_ = structure_;
}

bool XmlDocument::ElementsAscendById() {
  lookupsUsed_ = true;
  buildLookups();
  return lookups_.ascending;
}

bool XmlDocument::TouchesLookups(const XmlNode* node, const XmlNode* parent) const {
  const xmlNode* root = xmlDocGetRootElement(doc_);
  // Only the root's own children are looked up; anything else deeper down
  // (the content of an element not linked yet, above all) leaves them be.
  return !root || !node || node == root || node->doc != doc_ || node->parent == root || parent == root ||
         (parent && parent->type != XML_ELEMENT_NODE);
}

void XmlDocument::NoteLinked(XmlNode* node, uint64_t structureBefore, bool wasLinked) {
  // Only one element newly linked below the root since the lookups were
  // built: they take it in place of a rebuild.
  // Kept up only while they are used between links: a run of links that
  // reads none of them builds them once afterwards instead.
  const bool used = lookupsUsed_;
  lookupsUsed_ = false;
  const bool positions = positionsStructure_ == structureBefore;
  const bool lookups = lookupStructure_ == structureBefore;
  if (!used || !positions || structure_ != structureBefore + 1 || wasLinked || !node || node->type != XML_ELEMENT_NODE ||
      !nameIs(node, "ELEMENT") || node->parent != DocumentElement())
    return;
  std::string id;
  const bool hasId = ElementId(node, id);
  // Another element with the same ID: which is first is for a rebuild.
  const bool keepLookups = lookups && (!hasId || lookups_.byId.find(id) == lookups_.byId.end());
  XmlNode* next = NextSiblingElement(node, "ELEMENT");
  auto place = next ? std::find(lookups_.elements.begin(), lookups_.elements.end(), next) : lookups_.elements.end();
  if (next && place == lookups_.elements.end()) return;
  place = lookups_.elements.insert(place, node);
  positionsStructure_ = structure_;
  if (keepLookups) {
    // Still in order when it came between its neighbours.
    if (lookups_.ascending) {
      std::string neighbour;
      lookups_.ascending =
          hasId && zv::IsAscii(id) &&
          (place == lookups_.elements.begin() || (ElementId(*(place - 1), neighbour) && neighbour < id)) &&
          (place + 1 == lookups_.elements.end() || (ElementId(*(place + 1), neighbour) && id < neighbour));
    }
    if (hasId) lookups_.byId.emplace(std::move(id), node);
    lookupStructure_ = structure_;
  }
}

XmlNode* XmlDocument::ElementById(std::string_view id) {
  lookupsUsed_ = true;
  buildLookups();
  auto found = zv::IsAscii(id) ? lookups_.byId.find(id) : lookups_.byId.find(Windows1252ToUtf8(id));
  return found == lookups_.byId.end() ? nullptr : found->second;
}

XmlNode* XmlDocument::ElementAt(int position) {
  lookupsUsed_ = true;
  buildPositions();
  if (position < 0 || static_cast<size_t>(position) >= lookups_.elements.size()) return nullptr;
  return lookups_.elements[static_cast<size_t>(position)];
}

const std::vector<XmlNode*>& XmlDocument::Elements() {
  lookupsUsed_ = true;
  buildPositions();
  return lookups_.elements;
}

int XmlDocument::ElementCount() {
  lookupsUsed_ = true;
  buildPositions();
  return static_cast<int>(lookups_.elements.size());
}

std::string NodeName(const XmlNode* node) {
  if (!node || !node->name) return {};
  return reinterpret_cast<const char*>(node->name);
}

std::string NodeText(const XmlNode* node) {
  if (!node) return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = fromXml(content);
  if (content) xmlFree(content);
  return text;
}

bool PlainTextUtf8(const XmlNode* node, std::string_view& text) {
  text = {};
  if (!node) return false;
  const xmlNode* child = node->children;
  if (!child) return true;
  if (child->next || child->type != XML_TEXT_NODE || !child->content) return false;
  text = reinterpret_cast<const char*>(child->content);
  return true;
}

std::string NodeXml(const XmlNode* node) {
  if (!node) return {};
  std::string text;
  if (xmlBufferPtr buffer = xmlBufferCreate()) {
    if (xmlNodeDump(buffer, node->doc, const_cast<XmlNode*>(node), 0, 0) >= 0)
      text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
  }
  return text;
}

void SetText(XmlNode* node, std::string_view text) {
  if (!node) return;
  // A short value over the one text node it has (a flag, a number): that
  // node's bytes are replaced, the same as the document would hold.
  xmlNode* only = node->children;
  if (!text.empty() && only && !only->next && only->type == XML_TEXT_NODE) {
    bool plain = text.size() < 256;
    for (size_t i = 0; plain && i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      plain = b >= 0x20 && b < 0x80;
    }
    if (plain) {
      noteChange(node, false);
      char copy[256];
      std::memcpy(copy, text.data(), text.size());
      copy[text.size()] = '\0';
      xmlNodeSetContent(only, chars(copy));
      return;
    }
  }
  const bool root = node->doc && node == xmlDocGetRootElement(node->doc);
  noteChange(node, hasElementChildren(node) || root);
  if (XmlDocument* owner = root ? XmlDocument::OwnerOf(node) : nullptr) owner->NoteRootCount(0, false);
  std::string utf8 = toXml(text);
  xmlNodeSetContent(node, nullptr);
  // Raw text: special characters are escaped when the document is written.
  xmlNodeAddContentLen(node, chars(utf8), static_cast<int>(utf8.size()));
}

bool GetAttribute(const XmlNode* node, std::string_view name, std::string& value) {
  value.clear();
  if (!node || node->type != XML_ELEMENT_NODE) return false;
  std::string key(name);
  xmlChar* raw = xmlGetNoNsProp(node, chars(key));
  if (!raw) return false;
  value = fromXml(raw);
  xmlFree(raw);
  return true;
}

bool HasAttribute(const XmlNode* node, std::string_view name) {
  if (!node || node->type != XML_ELEMENT_NODE) return false;
  std::string key(name);
  return xmlHasNsProp(node, chars(key), nullptr) != nullptr;
}

namespace {

// The one text node of an attribute given a short value (below 64 bytes, no
// NUL) that is already UTF-8.
void setAttributeValueText(xmlNodePtr text, std::string_view utf8, size_t length) {
  // A value of the same length, in a buffer of the node's own (not the
  // document's dictionary, not inside the node): written over.
  xmlChar* content = text->content;
  if (content && content != reinterpret_cast<xmlChar*>(&text->properties) &&
      !(text->doc && text->doc->dict && xmlDictOwns(text->doc->dict, content)) && length == utf8.size()) {
    std::memcpy(content, utf8.data(), utf8.size());
    return;
  }
  char small[64];
  std::memcpy(small, utf8.data(), utf8.size());
  small[utf8.size()] = '\0';
  xmlNodeSetContent(text, reinterpret_cast<const xmlChar*>(small));
}

// An attribute's value, already UTF-8: the one text node of an attribute
// that has it is given the new text (many numbers of a view are renumbered
// at a time), else the attribute is set anew.
void setAttributeText(XmlNode* node, std::string_view name, std::string_view utf8) {
  const bool fits = utf8.size() < 64 && utf8.find('\0') == std::string_view::npos;
  if (fits) {
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      if (attribute->ns || !sameName(attribute->name, name)) continue;
      xmlNodePtr text = attribute->children;
      if (!text || text->next || text->type != XML_TEXT_NODE || attribute->atype == XML_ATTRIBUTE_ID) break;
      setAttributeValueText(text, utf8, text->content ? static_cast<size_t>(xmlStrlen(text->content)) : 0);
      return;
    }
  }
  std::string key(name);
  std::string value(utf8);
  xmlSetProp(node, chars(key), chars(value));
}

}  // namespace

void ShiftNumberAttributes(XmlDocument* document, std::string_view name, unsigned long threshold, bool orEqual,
                           long delta) {
  xmlNodePtr root = document ? document->DocumentElement() : nullptr;
  if (!root || name == "ID") return;
  for (xmlNodePtr element = root->children; element; element = element->next) {
    if (element->type != XML_ELEMENT_NODE || !sameName(element->name, "ELEMENT")) continue;
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
      if (attribute->ns || !sameName(attribute->name, name)) continue;
      xmlNodePtr text = attribute->children;
      // An empty value, or one in several pieces, stays as it is.
      if (!text || text->next || text->type != XML_TEXT_NODE || !text->content || !*text->content) break;
      const char* value = reinterpret_cast<const char*>(text->content);
      // Digits alone are read here; anything else as strtoul reads it.
      unsigned long number = 0;
      size_t length = 0;
      bool digits = true;
      for (; value[length]; ++length) {
        const unsigned char c = static_cast<unsigned char>(value[length]);
        if (c < '0' || c > '9' || length >= 18) digits = false;
        if (digits) number = number * 10 + (c - '0');
      }
      if (!digits) number = std::strtoul(value, nullptr, 10);
      if (!(number > threshold || (orEqual && number == threshold))) break;
      char moved[24];
      const char* end = std::to_chars(moved, moved + sizeof moved, static_cast<long>(number) + delta).ptr;
      document->NoteChangeOf(element, false, true);
      setAttributeValueText(text, std::string_view(moved, static_cast<size_t>(end - moved)), length);
      break;
    }
  }
}

void SetAttributeUtf8(XmlNode* node, std::string_view name, std::string_view utf8) {
  if (!node || node->type != XML_ELEMENT_NODE) return;
  noteIdChange(node, name);
  noteChange(node, name == "ID" && isRootChild(node), true);
  setAttributeText(node, name, utf8);
}

void AddAttributeUtf8(XmlNode* node, std::string_view name, std::string_view utf8) {
  char key[32];
  char value[256];
  if (name.size() >= sizeof key || utf8.size() >= sizeof value || utf8.find('\0') != std::string_view::npos) {
    SetAttributeUtf8(node, name, utf8);
    return;
  }
  if (!node || node->type != XML_ELEMENT_NODE) return;
  noteIdChange(node, name);
  noteChange(node, name == "ID" && isRootChild(node), true);
  std::memcpy(key, name.data(), name.size());
  key[name.size()] = '\0';
  std::memcpy(value, utf8.data(), utf8.size());
  value[utf8.size()] = '\0';
  xmlNewProp(node, reinterpret_cast<const xmlChar*>(key), reinterpret_cast<const xmlChar*>(value));
}

bool AttributeUtf8(const XmlNode* node, std::string_view name, std::string_view& value) {
  value = {};
  if (!node || node->type != XML_ELEMENT_NODE) return false;
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    if (attribute->ns || !sameName(attribute->name, name)) continue;
    xmlNodePtr text = attribute->children;
    if (text && !text->next && text->type == XML_TEXT_NODE && text->content)
      value = reinterpret_cast<const char*>(text->content);
    else if (text)
      return false;  // not a single text: cannot be viewed in place
    return true;
  }
  return false;
}

bool IsValidElementName(std::string_view name) {
  if (name.empty() || name.find(':') != std::string_view::npos) return false;
  std::string utf8 = Windows1252ToUtf8(name);
  return xmlValidateNCName(chars(utf8), 0) == 0;
}

void SetAttribute(XmlNode* node, std::string_view name, std::string_view value) {
  if (!node || node->type != XML_ELEMENT_NODE) return;
  noteIdChange(node, name);
  noteChange(node, name == "ID" && isRootChild(node), true);
  setAttributeText(node, name, toXml(value));
}

XmlNode* FirstChildElement(const XmlNode* node, std::string_view name) {
  if (!node) return nullptr;
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && nameIs(child, name)) return child;
  return nullptr;
}

XmlNode* NextSiblingElement(const XmlNode* node, std::string_view name) {
  if (!node) return nullptr;
  for (xmlNodePtr next = node->next; next; next = next->next)
    if (next->type == XML_ELEMENT_NODE && nameIs(next, name)) return next;
  return nullptr;
}

XmlNode* LastChildElement(const XmlNode* node, std::string_view name) {
  if (!node) return nullptr;
  for (xmlNodePtr child = node->last; child; child = child->prev)
    if (child->type == XML_ELEMENT_NODE && nameIs(child, name)) return child;
  return nullptr;
}

XmlNode* PreviousSiblingElement(const XmlNode* node, std::string_view name) {
  if (!node) return nullptr;
  for (xmlNodePtr previous = node->prev; previous; previous = previous->prev)
    if (previous->type == XML_ELEMENT_NODE && nameIs(previous, name)) return previous;
  return nullptr;
}

XmlNode* FirstChildNode(const XmlNode* node) { return node ? node->children : nullptr; }

XmlNode* NextSiblingNode(const XmlNode* node) { return node ? node->next : nullptr; }

bool IsElement(const XmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

int CountChildElements(const XmlNode* node, std::string_view name) {
  int count = 0;
  for (XmlNode* child = FirstChildElement(node, name); child; child = NextSiblingElement(child, name)) ++count;
  return count;
}

bool IsElementNamed(const XmlNode* node, std::string_view name) {
  return node && node->type == XML_ELEMENT_NODE && !name.empty() && sameName(node->name, name);
}

void XmlDocument::NoteRootCount(int delta, bool known) {
  std::lock_guard<std::mutex> guard(countLock_);
  if (!known)
    rootChildren_ = -1;
  else if (rootChildren_ >= 0)
    rootChildren_ += delta;
}

int XmlDocument::RootChildCount() {
  std::lock_guard<std::mutex> guard(countLock_);
  if (rootChildren_ < 0) {
    int count = 0;
    if (const xmlNode* root = DocumentElement())
      for (const xmlNode* child = root->children; child; child = child->next) ++count;
    rootChildren_ = count;
  }
  return rootChildren_;
}

int CountChildNodes(const XmlNode* node) {
  // A document's root: its kept count.
  if (node && node->doc && node == xmlDocGetRootElement(node->doc))
    if (XmlDocument* owner = XmlDocument::OwnerOf(node)) return owner->RootChildCount();
  int count = 0;
  if (node)
    for (xmlNodePtr child = node->children; child; child = child->next) ++count;
  return count;
}

XmlNode* FindChildByAttribute(const XmlNode* parent, std::string_view elementName, std::string_view attribute,
                              std::string_view value) {
  std::string wanted = Windows1252ToUtf8(value);
  std::string key(attribute);
  for (XmlNode* child = FirstChildElement(parent, elementName); child;
       child = NextSiblingElement(child, elementName)) {
    std::string_view text;
    if (AttributeUtf8(child, attribute, text)) {
      if (text == wanted) return child;
      continue;
    }
    // Held in several pieces: put together by the library.
    xmlChar* raw = xmlGetNoNsProp(child, chars(key));
    if (!raw) continue;
    bool same = wanted == reinterpret_cast<const char*>(raw);
    xmlFree(raw);
    if (same) return child;
  }
  return nullptr;
}

XmlNode* SelectSingleNode(XmlNode* context, std::string_view expression,
                          const std::map<std::string, std::string>* variables) {
  if (!context || !context->doc) return nullptr;
  xmlXPathContextPtr xpath = xmlXPathNewContext(context->doc);
  if (!xpath) return nullptr;
  xpath->node = context;
  xpath->error = ignoreError;
  if (variables) {
    for (const auto& [name, value] : *variables) {
      std::string utf8 = Windows1252ToUtf8(value);
      xmlXPathRegisterVariable(xpath, chars(name), xmlXPathNewString(chars(utf8)));
    }
  }
  std::string text(expression);
  XmlNode* found = nullptr;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(chars(text), xpath);
  if (result && result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0)
    found = result->nodesetval->nodeTab[0];
  if (result) xmlXPathFreeObject(result);
  xmlXPathFreeContext(xpath);
  return found;
}

void InsertBefore(XmlNode* reference, XmlNode* node) {
  if (!reference || !node || reference == node) return;
  XmlDocument* owner = XmlDocument::OwnerOf(reference);
  const uint64_t before = owner ? owner->StructureStamp() : 0;
  const bool wasLinked = node->parent != nullptr;
  if (owner) {
    owner->NoteChangeOf(nullptr, !reference->parent || owner->TouchesLookups(node, reference->parent));
    owner->NoteUnlinking(node);
    if (reference->parent)
      owner->NoteLinking(node, reference->parent);
    else
      owner->NoteChange(true);  // beside the root
  }
  const xmlNode* root = owner ? owner->DocumentElement() : nullptr;
  const bool wasRootChild = root && node->parent == root;
  const bool linked = xmlAddPrevSibling(reference, node) == node;
  if (linked && owner) owner->NoteLinked(node, before, wasLinked);
  const bool nowRootChild = root && reference->parent == root;
  if (owner && (nowRootChild || wasRootChild))
    owner->NoteRootCount(nowRootChild - wasRootChild, linked && node->type == XML_ELEMENT_NODE);
}

void RemoveNode(XmlNode* node) {
  UnlinkNode(node);
  FreeUnlinkedNode(node);
}

void UnlinkNode(XmlNode* node) {
  if (!node) return;
  XmlDocument* owner = XmlDocument::OwnerOf(node);
  const bool wasRootChild = owner && node->parent && node->parent == owner->DocumentElement();
  if (owner) {
    owner->NoteChangeOf(nullptr, owner->TouchesLookups(node, nullptr));
    owner->NoteUnlinking(node);
  }
  xmlUnlinkNode(node);
  if (owner && wasRootChild) owner->NoteRootCount(-1);
}

XmlNode* NewFreeElement(std::string_view name) {
  // A short name ended on the stack: no string made for it.
  char shortName[64];
  if (name.size() < sizeof shortName && name.find('\0') == std::string_view::npos) {
    memcpy(shortName, name.data(), name.size());
    shortName[name.size()] = '\0';
    return xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(shortName));
  }
  std::string text(name);
  return xmlNewNode(nullptr, chars(text));
}

XmlNode* AddFreeTextChild(XmlNode* parent, std::string_view name, std::string_view text) {
  if (!parent || parent->doc) return nullptr;
  xmlNode* child = NewFreeElement(name);
  if (!child) return nullptr;
  if (xmlAddChild(parent, child) != child) {
    xmlFreeNode(child);
    return nullptr;
  }
  // What SetText leaves in a new element: no text node for no text. Text
  // of printable ASCII is its own XML form.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b < 0x80) || b == 0x09 || b == 0x0A || b == 0x0D;
  });
  const std::string converted = plain ? std::string() : toXml(text);
  const std::string_view utf8 = plain ? text : std::string_view(converted);
  if (!utf8.empty()) {
    // A short text is kept inside its node, as the parser's compact form
    // keeps it (the library frees and replaces such text as its own): one
    // block less per child.
    static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(void*));
    const bool inside = utf8.size() < 2 * sizeof(void*) && utf8.find('\0') == std::string_view::npos;
    xmlNode* content = inside ? xmlNewTextLen(nullptr, 0)
                              : xmlNewTextLen(reinterpret_cast<const xmlChar*>(utf8.data()), static_cast<int>(utf8.size()));
    if (!content) return nullptr;
    if (inside) {
      auto* text = reinterpret_cast<xmlChar*>(&content->properties);
      std::memcpy(text, utf8.data(), utf8.size());
      text[utf8.size()] = '\0';
      content->content = text;
    }
    if (xmlAddChild(child, content) != content) {
      xmlFreeNode(content);
      return nullptr;
    }
  }
  return child;
}

void FreeUnlinkedNode(XmlNode* node) {
  if (node) xmlFreeNode(node);
}

bool IsWithin(const XmlNode* node, const XmlNode* ancestor) {
  for (const xmlNode* at = node; at && ancestor; at = at->parent)
    if (at == ancestor) return true;
  return false;
}

}  // namespace zv::store::xml
