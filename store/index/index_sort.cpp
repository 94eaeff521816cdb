// The sorted view of a folder index: BASEELEMENT with one ELEMENT per item
// (ID, UID, IDX = 1-based position in the folder index, SEQ = 1-based
// position in the view), ordered by UID as an XPath number, ascending, with
// items of equal UID in index order and those whose UID is no number first.
// It is built straight from the index, as the two stylesheets of the sort
// (a numbering copy, then the sort) would build it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

// A view of this many elements or more is a large document (about a MiB,
// as a large parse): built in the heap of such.
constexpr size_t kBulkViewElements = 1024;

void nullWarning(const char* operation) { printf("WARNING!: StoreIndex is NULL when passed to %s\n", operation); }

bool isXPathSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// XPath 1.0 number(): optional blanks, an optional minus, digits with an
// optional fraction (or a fraction alone), optional blanks; else NaN.
double xpathNumber(std::string_view text) {
  size_t at = 0;
  size_t end = text.size();
  while (at < end && isXPathSpace(text[at])) ++at;
  while (end > at && isXPathSpace(text[end - 1])) --end;
  if (at == end) return NAN;
  bool negative = text[at] == '-';
  if (negative) ++at;
  double value = 0;
  bool digits = false;
  while (at < end && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    digits = true;
  }
  if (at < end && text[at] == '.') {
    ++at;
    double scale = 0.1;
    while (at < end && text[at] >= '0' && text[at] <= '9') {
      value += (text[at++] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits || at != end) return NAN;
  return negative ? -value : value;
}

struct ViewItem {
  double key;
  int position;  // 1-based in the folder index
  std::string id;
  std::string uid;
};

std::string attributeOf(const xml::XmlNode* node, const char* name) {
  std::string_view value;
  if (xml::AttributeUtf8(node, name, value)) return std::string(value);
  std::string converted;
  xml::GetAttribute(node, name, converted);  // an attribute held in several text pieces
  return converted;
}

std::string_view numberText(char (&buffer)[16], int value) {
  return std::string_view(buffer, static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
}

}  // namespace

int DuplicateDOM(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("DuplicateDOM");
    return 0;
  }
  index->CurrentSortedIndexNode.IndexNode = nullptr;
  SetIndexDocument(index->SortedIndex, index->FolderIndex);
  index->IndexLength = index->FolderLength;
  return 1;
}

int SortDOM(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("SortDOM");
    return 0;
  }
  if (!index->FolderIndex) return 0;
  // A document that equals its file shares the view kept for that file; a
  // new one is built into a document of its own, so a kept view is never
  // cleared under another record.
  const bool keepable = index->FolderIndex->MatchesItsFile();
  if (keepable) {
    int32_t length = 0;
    xml::XmlDocumentRef kept(TakeSortedView(index->FolderIndex, &length));
    if (kept) {
      SetIndexDocument(index->SortedIndex, kept.get());
      index->CurrentSortedIndexNode.IndexNode = nullptr;
      index->IndexLength = length;
      return 1;
    }
  }
  // The view is a document of its own, never the folder index itself.
  if (keepable || !index->SortedIndex || index->SortedIndex == index->FolderIndex) {
    xml::XmlDocumentRef made(CreateIndexDocument(kIncompatibleXmlMessage));
    if (!made) return 0;
    SetIndexDocument(index->SortedIndex, made.get());
  }
  index->CurrentSortedIndexNode.IndexNode = nullptr;
  index->IndexLength = 0;

  std::vector<ViewItem> items;
  xml::XmlNode* root = index->FolderIndex->DocumentElement();
  if (root && xml::NodeName(root) == "BASEELEMENT") {
    int position = 0;
    for (xml::XmlNode* e = xml::FirstChildElement(root, "ELEMENT"); e; e = xml::NextSiblingElement(e, "ELEMENT")) {
      ViewItem item{0, ++position, attributeOf(e, "ID"), attributeOf(e, "UID")};
      item.key = xpathNumber(item.uid);
      items.push_back(std::move(item));
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const ViewItem& a, const ViewItem& b) {
    if (std::isnan(a.key)) return !std::isnan(b.key);
    if (std::isnan(b.key)) return false;
    return a.key < b.key;
  });

  xml::XmlDocument* view = index->SortedIndex;
  int sequence = 0;
  {
    std::optional<xml::LargeDocumentScope> bulk;
    if (items.size() >= kBulkViewElements) bulk.emplace();
    view->Clear();
    xml::XmlNode* viewRoot = view->AppendChild(nullptr, view->CreateElement("BASEELEMENT"));
    if (!viewRoot) return 0;
    for (const ViewItem& item : items) {
      xml::XmlNode* element = view->AppendChild(viewRoot, view->CreateElement("ELEMENT"));
      if (!element) return 0;
      char number[16];
      xml::AddAttributeUtf8(element, "ID", item.id);
      xml::AddAttributeUtf8(element, "UID", item.uid);
      xml::AddAttributeUtf8(element, "IDX", numberText(number, item.position));
      xml::AddAttributeUtf8(element, "SEQ", numberText(number, ++sequence));
    }
  }
  index->IndexLength = sequence;
  if (keepable) KeepSortedView(index->FolderIndex, view, sequence);
  return 1;
}

int StoreIndex_Sort(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("StoreIndex_Sort");
    return 0;
  }
  if (index->Kind == STORE_KIND_CONTACT || index->Kind == STORE_KIND_APPOINTMENT) return DuplicateDOM(index);
  return SortDOM(index);
}

}  // namespace zv::store
