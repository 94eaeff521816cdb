// Node text setters and readers over the XML wrapper.
#include "store/xml/node_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store/xml/xml_text.h"

namespace zv::store {

// Sets node texts after cleaning the caller's buffer in place, and reads them back as a string, a
// number or a bounded copy. The bounded reader goes through the string one, so both select the
// same node.
int SetNodeText(xml::XmlNode* node, char* text) {
  if (!node) return 0;
  ReplaceControlCharacters(text);
  xml::SetText(node, text ? text : "");
  return 1;
}

long GetNodeInteger(const xml::XmlNode* node) {
  if (!node) return 0;
  std::string text = xml::NodeText(node);
  return strtol(text.c_str(), nullptr, 10);
}

int GetNodeText(xml::XmlNode* node, std::string_view expression, std::string& output) {
  output.clear();
  if (!node) return 0;
  xml::XmlNode* found = xml::SelectSingleNode(node, expression);
  if (!found) return 0;
  output = xml::NodeText(found);
  return 1;
}

int GetNodeText(xml::XmlNode* node, std::string_view expression, char* output, int outputSize) {
  if (!output || outputSize <= 0) return 0;
  // Stays empty on a miss, so the copy below writes just the terminator. With outputSize 3, "abc"
  // is cut to "ab".
  std::string text;
  int found = GetNodeText(node, expression, text);
  size_t length = std::min(text.size(), static_cast<size_t>(outputSize - 1));
  memcpy(output, text.data(), length);
  output[length] = '\0';
  return found;
}

}  // namespace zv::store
