// Reading and setting the text of index nodes: the setters clean control
// characters out first, the readers convert back to 8-bit text.
#pragma once

#include <string>
#include <string_view>

#include "store/xml/xml_document.h"

namespace zv::store {

// 0 for a null node; else runs ReplaceControlCharacters on text (the
// caller's text changes), sets it as the node's text and returns 1.
int SetNodeText(xml::XmlNode* node, char* text);
// The node's text as a decimal integer (leading digits, optional sign); 0
// for a null node or a text without digits.
long GetNodeInteger(const xml::XmlNode* node);
// The text of the first node that the XPath expression selects below node:
// 1 found, 0 not found (output empty). A null node is a caller error and
// finds nothing. The bounded form cuts the text at outputSize - 1.
int GetNodeText(xml::XmlNode* node, std::string_view expression, std::string& output);
int GetNodeText(xml::XmlNode* node, std::string_view expression, char* output, int outputSize);

}  // namespace zv::store
