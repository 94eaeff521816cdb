// The folder index document `_index.xml`: root BASEELEMENT (attribute
// LASTUID) with one ELEMENT per item (attributes ID and UID, the summary as
// child elements). Creating, loading, saving and searching it.
#pragma once

#include <string>

#include "store/xml/xml_document.h"

namespace zv::store {

constexpr const char* kIndexFileName = "_index.xml";
constexpr const char* kIndexLockFileName = "_index.blk";
constexpr const char* kIncompatibleXmlMessage =
    "Zelvane Folder Indexing Library is not compatible with the version of XML installed on this computer";

// The document class that `XML Version` selects, kept for the process: its
// first character "4" or "6" selects those versions, anything else 3.0. The
// documents themselves are the same whichever is chosen.
const char* IndexDocumentClass();
const char* IndexDocumentClassFor(const std::string& xmlVersion);

// A new empty document (one reference for the caller), or null after
// printing failureMessage (when not empty).
xml::XmlDocument* CreateIndexDocument(const char* failureMessage);
// 1 loaded. A missing file gives 0 silently; broken XML prints its report.
int LoadIndexFile(xml::XmlDocument* document, const std::string& path);
// 1 saved (whole, through a temporary file); 0 after printing the failure.
// before (optional) is called as the new file is about to take its place.
int SaveIndexFile(xml::XmlDocument* document, const std::string& path, const BeforeReplace* before = nullptr,
                  int* syncLater = nullptr);
// Appends an empty BASEELEMENT. 1 when the root exists afterwards.
int CreateEmptyIndex(xml::XmlDocument* document);
// The document (made when null; the caller then owns one reference) holding
// only an empty BASEELEMENT, or null.
xml::XmlDocument* LoadEmptyIndex(xml::XmlDocument* document);
// BASEELEMENT/ELEMENT whose ID equals id byte for byte, or null.
xml::XmlNode* FindElementByID(xml::XmlDocument* document, const std::string& id);

}  // namespace zv::store
