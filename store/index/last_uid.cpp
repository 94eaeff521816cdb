// The LASTUID counter of an index document.
#include "store/index/last_uid.h"

#include <cstdlib>
#include <string>

namespace zv::store {

long GetLastUid(xml::XmlDocument* document) {
  xml::XmlNode* root = document ? document->DocumentElement() : nullptr;
  if (!root) return 0;
  std::string value;
  if (xml::GetAttribute(root, "LASTUID", value)) return strtol(value.c_str(), nullptr, 10);
  return xml::CountChildNodes(root);
}

long SetLastUid(xml::XmlDocument* document, long value) {
  xml::XmlNode* root = document ? document->DocumentElement() : nullptr;
  if (!root) return 0;
  bool existed = xml::HasAttribute(root, "LASTUID");
  xml::SetAttribute(root, "LASTUID", std::to_string(value));
  return existed ? value : 0;
}

}  // namespace zv::store
