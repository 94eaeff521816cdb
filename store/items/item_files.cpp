// Header-block item files of appointments and tasks, and their mapped
// properties.
#include "store/items/item_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "store/api/dates.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/api/message_lines.h"
#include "store/frame/thread_state.h"
#include "store/index/index_record.h"
#include "store/items/item_body.h"
#include "store/items/item_elements.h"

namespace zv::store {
namespace {

// The file as lines without their line ends, and where its header block
// ends (the index of the empty line, or the line count when there is none).
struct SplitFile {
  std::vector<std::string> lines;
  size_t headerEnd = 0;
  size_t bodyStart = 0;  // byte offset after the empty line
};

SplitFile splitLines(const std::string& content) {
  SplitFile split;
  std::vector<size_t> ends;
  size_t at = 0;
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    std::string line = content.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    split.lines.push_back(std::move(line));
    at = end == std::string::npos ? content.size() : end + 1;
    ends.push_back(at);
  }
  split.headerEnd = split.lines.size();
  split.bodyStart = content.size();
  for (size_t i = 0; i < split.lines.size(); ++i)
    if (split.lines[i].empty()) {
      split.headerEnd = i;
      split.bodyStart = ends[i];
      break;
    }
  return split;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

constexpr ItemHeaderField kSharedHeaders[] = {
    {"X-Location:", "X-Location", "LOCATION", false},
    {"X-Attendees::", "X-Attendees:", "ATTENDEES", false},
    {"X-OptionalAttendees:", "X-OptionalAttendees", "OPTIONALATTENDEES", false},
    {"X-Resources:", "X-Resources", "RESOURCES", false},
};

std::string childText(const xml::XmlNode* element, const char* name, bool& present) {
  const xml::XmlNode* child = xml::FirstChildElement(element, name);
  present = child != nullptr;
  return present ? xml::NodeText(child) : std::string();
}

}  // namespace

bool ItemHeaderLine(const xml::XmlNode* element, const ItemHeaderField& field, std::string& line) {
  bool present = false;
  std::string value = childText(element, field.element, present);
  if (!present) return false;
  if (field.headerTime) {
    char text[128];
    UnixTimeToHeaderTime(strtoll(value.c_str(), nullptr, 10), text);
    value = text;
  }
  std::replace(value.begin(), value.end(), '\r', ' ');
  std::replace(value.begin(), value.end(), '\n', ' ');
  line = std::string(field.header) + ": " + value;
  return true;
}

int RewriteItemHeaderFile(const std::string& path, const xml::XmlNode* element,
                          std::span<const ItemHeaderField> kindFields) {
  std::vector<ItemHeaderField> fields(kindFields.begin(), kindFields.end());
  fields.insert(fields.end(), std::begin(kSharedHeaders), std::end(kSharedHeaders));
  std::string content;
  if (!element || !zv::path::readFile(zv::path::resolve(path), content)) return 0;
  SplitFile split = splitLines(content);
  std::vector<bool> seen(fields.size(), false);
  std::string out;
  std::string line;
  for (size_t i = 0; i < split.headerEnd; ++i) {
    const std::string& original = split.lines[i];
    size_t matched = fields.size();
    for (size_t f = 0; f < fields.size() && matched == fields.size(); ++f)
      if (StartsWithNoCase(original, fields[f].prefix)) matched = f;
    if (matched == fields.size()) {
      out += original;
      out += "\r\n";
      continue;
    }
    seen[matched] = true;
    if (ItemHeaderLine(element, fields[matched], line)) out += line + "\r\n";
  }
  for (size_t f = 0; f < fields.size(); ++f)
    if (!seen[f] && ItemHeaderLine(element, fields[f], line)) out += line + "\r\n";
  out += "\r\n";
  // The body: everything after the empty line, its line ends as CR LF.
  out += withCrLf(std::string_view(content).substr(split.bodyStart));
  return ReplaceFileContent(zv::path::resolve(path), out) ? 1 : 0;
}

int CreateItemHeaderFile(const std::string& path, const xml::XmlNode* element,
                         std::span<const ItemHeaderField> kindFields) {
  if (!element) return 0;
  std::string out;
  std::string line;
  for (const ItemHeaderField& field : kindFields)
    if (ItemHeaderLine(element, field, line)) out += line + "\r\n";
  out += "\r\n\r\n";
  bool present = false;
  std::string body = childText(element, "BODY", present);
  out += withCrLf(body);
  return ReplaceFileContent(zv::path::resolve(path), out) ? 1 : 0;
}

int SaveItemHeaderFile(const std::string& path, const xml::XmlNode* element,
                       std::span<const ItemHeaderField> kindFields) {
  if (zv::path::exists(zv::path::resolve(path))) return RewriteItemHeaderFile(path, element, kindFields);
  return CreateItemHeaderFile(path, element, kindFields);
}

int64_t HeaderTimeSeconds(std::string_view value) {
  if (value.empty()) return -1;
  int64_t seconds = HeaderTimeToUnixTime(std::string(value).c_str());
  return seconds > 0 ? seconds : -1;
}

int GetMappedItemProperty(StoreItemRecord* item, PropertyMapper map, const char* name, void** value,
                          int32_t* size) {
  PropertyMapEntry entry;
  if (!map(name, &entry)) return -1;
  if (entry.Location == 1) return GetItemBodyProperty(item, &entry, name, value, size);
  return GetItemElementProperty(item, &entry, name, value, size);
}

int SetMappedItemProperty(STOREINDEXTYPE* index, StoreItemRecord* item, PropertyMapper map, const char* itemId,
                          const char* name, const char* value) {
  PropertyMapEntry entry;
  if (!map(name, &entry)) return -1;
  void* converted = nullptr;
  int conversion = ConvertPropertyValue(entry.ValueType, entry.StoredType, value, &converted);
  if (conversion == -1) {
    printf("No Conversion Available\n");
    return SetItemElementText(index, item, itemId, entry.ElementName, value);
  }
  int result;
  if (entry.Location == 1) {
    if ((itemId && *itemId) || !item->Node) CreateItemElement(index, item, itemId ? itemId : "");
    result = WriteItemBody(item, &entry, static_cast<const char*>(converted));
  } else {
    result = SetItemElementText(index, item, itemId, entry.ElementName, static_cast<const char*>(converted));
  }
  if (conversion == 2) free(converted);
  return result;
}

void DeleteItemFile(StoreItemRecord* item) {
  std::string path;
  if (ItemFilePath(item, path)) zv::path::removeFile(zv::path::resolve(path));
}

void RemoveItemElement(STOREINDEXTYPE* index, StoreItemRecord* item) {
  xml::XmlNode* element = item ? item->Node : nullptr;
  if (!element) return;
  item->Node = nullptr;
  if (index) ForgetRemovedNode(index, element);
  if (StoreThreadState* state = ExistingThreadState()) {
    if (state->CurrentFolderItem.Node == element) state->CurrentFolderItem.Node = nullptr;
    if (ItemFindList* list = state->FindList) {
      auto& nodes = list->nodes;
      for (size_t i = 0; i < nodes.size();)
        if (nodes[i] == element) {
          nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
          if (list->next > i) --list->next;
        } else {
          ++i;
        }
    }
  }
  xml::RemoveNode(element);
}

}  // namespace zv::store
