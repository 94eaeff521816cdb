// Small helpers of the message, scan and index tests: message files built
// from header lines, a fresh mail folder of postoffice P and mailbox M, and
// reading an index back.
#pragma once

#include <sys/time.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "store/index/index_document.h"
#include "store/tests/store_test_home.h"
#include "store/xml/node_text.h"
#include "store/xml/xml_document.h"

namespace storetest {

// "%032X.MAI": names sort as the listing sorts them.
inline std::string MessageName(unsigned number) {
  char name[64];
  snprintf(name, sizeof name, "%032X.MAI", number);
  return name;
}

// Header lines, each ended by CR LF, the empty line, then the body.
inline std::string MessageText(std::initializer_list<const char*> headers, const std::string& body = "Body\r\n") {
  std::string text;
  for (const char* line : headers) text += std::string(line) + "\r\n";
  return text + "\r\n" + body;
}

// A fresh P/MAILROOT/M/Inbox; its path.
inline std::string FreshInbox() {
  FreshPostoffice({"MAILROOT/M/Inbox"});
  return MailRoot() + "/P/MAILROOT/M/Inbox";
}

inline void SetModified(const std::string& path, time_t utcSeconds) {
  timeval times[2] = {{utcSeconds, 0}, {utcSeconds, 0}};
  ::utimes(path.c_str(), times);
}

// The folder's index as loaded from disk (null when it cannot be read).
inline zv::store::xml::XmlDocument* LoadIndexOf(const std::string& folder) {
  auto* document = zv::store::CreateIndexDocument("");
  if (!zv::store::LoadIndexFile(document, folder + "/_index.xml")) {
    document->Release();
    return nullptr;
  }
  return document;
}

struct IndexedItem {
  std::string id;
  std::string uid;
  std::string flags;
  std::string read;
};

// ID, UID, FLAGSTATUS and READ of every element, in index order.
inline std::vector<IndexedItem> IndexedItems(const std::string& folder) {
  std::vector<IndexedItem> items;
  zv::store::xml::XmlDocumentRef document(LoadIndexOf(folder));
  if (!document) return items;
  namespace x = zv::store::xml;
  for (x::XmlNode* e = x::FirstChildElement(document->DocumentElement()); e; e = x::NextSiblingElement(e)) {
    IndexedItem item;
    x::GetAttribute(e, "ID", item.id);
    x::GetAttribute(e, "UID", item.uid);
    item.flags = x::NodeText(x::FirstChildElement(e, "FLAGSTATUS"));
    item.read = x::NodeText(x::FirstChildElement(e, "READ"));
    items.push_back(item);
  }
  return items;
}

inline std::string LastUidOf(const std::string& folder) {
  zv::store::xml::XmlDocumentRef document(LoadIndexOf(folder));
  std::string value;
  if (document) zv::store::xml::GetAttribute(document->DocumentElement(), "LASTUID", value);
  return value;
}

}  // namespace storetest
