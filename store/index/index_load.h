// Loading a folder's index document, rebuilding it by a scan when the
// folder has none yet, and the check that the XML parser can be used.
#pragma once

#include <string>

#include "store/index/store_records.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// holder keeps the document (one reference). With useLoaded a document
// already in the holder is returned as it is. A missing `_index.xml` is
// built by a scan first; one that exists but cannot be read is not rebuilt
// here. The document, or null.
xml::XmlDocument* LoadFolderIndex(StoreDocumentPointer& holder, const std::string& folderDirectory, int useLoaded);
// 1 when a document can be made and given an empty index.
int CheckIndexXml();

}  // namespace zv::store
