// Batches of changes after a document's root children: their end marks,
// the scan of a text's end, the repair of a text cut short, and the fold.
#include "store/xml/xml_batches.h"

#include <libxml/tree.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fnv_hash.h"
#include "store/xml/xml_document.h"

namespace zv::store::xml::batches {
namespace {

constexpr std::string_view kEndOpen = "<?zvend ";
constexpr std::string_view kPiClose = "?>";
// An end mark: kEndOpen, up to 20 digits, a blank, 16 hex digits, kPiClose.
constexpr size_t kLongestEndMark = 64;

// The length and hash of the end mark at text[at] (its kEndOpen), and where
// it ends; false when it is not one.
bool readEndMark(std::string_view text, size_t at, uint64_t& length, uint64_t& hash, size_t& end) {
  if (text.compare(at, kEndOpen.size(), kEndOpen) != 0) return false;
  const char* p = text.data() + at + kEndOpen.size();
  const char* last = text.data() + std::min(text.size(), at + kLongestEndMark);
  auto [afterLength, lengthError] = std::from_chars(p, last, length);
  if (lengthError != std::errc() || afterLength == last || *afterLength != ' ') return false;
  p = afterLength + 1;
  auto [afterHash, hashError] = std::from_chars(p, last, hash, 16);
  if (hashError != std::errc() || afterHash - p != 16) return false;
  if (static_cast<size_t>(last - afterHash) < kPiClose.size() ||
      std::string_view(afterHash, kPiClose.size()) != kPiClose)
    return false;
  end = static_cast<size_t>(afterHash - text.data()) + kPiClose.size();
  return true;
}

// The batch that the end mark at `mark` closes is whole: it starts with
// kStart `length` bytes before and has the hash.
bool wholeBatch(std::string_view text, size_t mark, uint64_t length, uint64_t hash) {
  if (length < kStart.size() || length > mark) return false;
  const size_t start = mark - static_cast<size_t>(length);
  return text.compare(start, kStart.size(), kStart) == 0 &&
         Fnv1a64(text.substr(start, static_cast<size_t>(length))) == hash;
}

// The name of the text's first element, or "".
std::string_view rootName(std::string_view text) {
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] == '?' || text[at + 1] == '!') continue;
    const size_t end = text.find_first_of(" \t\r\n/>", at + 1);
    if (end == std::string_view::npos) return {};
    return text.substr(at + 1, end - at - 1);
  }
  return {};
}

bool isInstruction(const xmlNode* node, std::string_view name) {
  return node->type == XML_PI_NODE && node->name && name == reinterpret_cast<const char*>(node->name);
}

}  // namespace

std::string EndMark(std::string_view batch) {
  char mark[kLongestEndMark + 1];
  const int n = std::snprintf(mark, sizeof mark, "<?zvend %zu %016llx?>", batch.size(),
                              static_cast<unsigned long long>(Fnv1a64(batch)));
  return std::string(mark, static_cast<size_t>(n));
}

Scan ScanTail(std::string_view text) {
  Scan scan;
  // The root's end tag, and the line end after it.
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end < 3 || text[end - 1] != '>') return scan;
  const size_t tag = text.rfind("</", end - 1);
  if (tag == std::string_view::npos || end - tag > 256) return scan;
  // Batches one before another, each closed by its end mark.
  size_t at = tag;
  while (at >= kPiClose.size() && text.compare(at - kPiClose.size(), kPiClose.size(), kPiClose) == 0) {
    const size_t from = at > kLongestEndMark ? at - kLongestEndMark : 0;
    const size_t mark = text.rfind(kEndOpen, at - kPiClose.size());
    if (mark == std::string_view::npos || mark < from) break;  // another instruction: not ours
    uint64_t length = 0, hash = 0;
    size_t markEnd = 0;
    if (!readEndMark(text, mark, length, hash, markEnd) || markEnd != at || !wholeBatch(text, mark, length, hash)) {
      scan.damaged = true;
      return scan;
    }
    ++scan.batches;
    at = mark - static_cast<size_t>(length);
  }
  scan.baseEnd = at;
  return scan;
}

bool Recover(std::string& text) {
  const size_t first = text.find(kStart);
  if (first == std::string::npos) return false;
  const std::string_view view(text);
  size_t whole = first;
  while (view.compare(whole, kStart.size(), kStart) == 0) {
    const size_t mark = view.find(kEndOpen, whole + kStart.size());
    uint64_t length = 0, hash = 0;
    size_t markEnd = 0;
    if (mark == std::string_view::npos || !readEndMark(view, mark, length, hash, markEnd) ||
        mark - whole != length || !wholeBatch(view, mark, length, hash))
      break;
    whole = markEnd;
  }
  const std::string name(rootName(view.substr(0, first)));
  if (name.empty()) return false;
  text.resize(whole);
  text += "</" + name + ">\n";
  return true;
}

bool Fold(xmlDoc* doc, size_t count) {
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root || count == 0) return count == 0;
  xmlNodePtr first = nullptr;
  size_t seen = 0;
  for (xmlNodePtr at = root->last; at; at = at->prev)
    if (isInstruction(at, "zvbatch") && ++seen == count) {
      first = at;
      break;
    }
  if (!first) return false;
  std::vector<xmlNodePtr> records;
  for (xmlNodePtr at = first; at;) {
    xmlNodePtr next = at->next;
    xmlUnlinkNode(at);
    records.push_back(at);
    at = next;
  }
  // The children the records name, found in one walk.
  std::unordered_map<std::string, xmlNodePtr> byId;
  std::string id;
  for (xmlNodePtr record : records)
    if (record->type == XML_ELEMENT_NODE && ElementId(record, id)) byId.emplace(id, nullptr);
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !ElementId(child, id)) continue;
    auto found = byId.find(id);
    if (found != byId.end() && !found->second) found->second = child;
  }
  auto named = [&](const std::string& key) -> xmlNodePtr {
    auto found = byId.find(key);
    return found == byId.end() ? nullptr : found->second;
  };

  bool placed = false;            // a ZVBEFORE came before this ELEMENT
  xmlNodePtr before = nullptr;    // where it goes; null: at the end
  std::vector<xmlNodePtr> spent;  // records whose work is done
  for (xmlNodePtr record : records) {
    if (record->type != XML_ELEMENT_NODE) {
      spent.push_back(record);
      continue;
    }
    const bool hasId = ElementId(record, id);
    if (IsElementNamed(record, kRootRecord)) {
      // The root's attributes become the record's.
      xmlAttrPtr old = root->properties;
      root->properties = record->properties;
      record->properties = old;
      for (xmlAttrPtr a = root->properties; a; a = a->next) a->parent = root;
      for (xmlAttrPtr a = record->properties; a; a = a->next) a->parent = record;
      spent.push_back(record);
    } else if (IsElementNamed(record, kRemovedRecord)) {
      if (xmlNodePtr gone = hasId ? named(id) : nullptr) {
        xmlUnlinkNode(gone);
        xmlFreeNode(gone);
        byId[id] = nullptr;
      }
      spent.push_back(record);
    } else if (IsElementNamed(record, kBeforeRecord)) {
      placed = true;
      before = hasId ? named(id) : nullptr;
      spent.push_back(record);
    } else {
      xmlNodePtr old = placed || !hasId ? nullptr : named(id);
      if (old) {
        xmlReplaceNode(old, record);
        xmlFreeNode(old);
      } else if (placed && before) {
        xmlAddPrevSibling(before, record);
      } else {
        xmlAddChild(root, record);
      }
      if (hasId) byId[id] = record;
      placed = false;
      before = nullptr;
    }
  }
  for (xmlNodePtr record : spent) xmlFreeNode(record);
  return true;
}

}  // namespace zv::store::xml::batches
