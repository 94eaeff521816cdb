// Clearing and releasing an index record: the first and last steps of every
// STOREINDEXTYPE's life, shared by the index operations and the cache.
#pragma once

#include "store/index/store_records.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// Releases the documents and clears every field. 0 for a null record.
int StoreIndexInit(STOREINDEXTYPE* index);
// Releases the nodes and documents; names, folder directory, kind and last
// UID stay, so the record can be opened again. 0 for a null record.
int StoreIndexRelease(STOREINDEXTYPE* index);
// Node pointers kept between calls (the record's IndexNode fields, and the
// calling thread's current item and enumeration when the record is its
// index) point into the record's documents. These drop the ones a removal
// frees, or all of them before a document is released or reloaded.
void ForgetRemovedNode(STOREINDEXTYPE* index, const xml::XmlNode* removed);
void ForgetAllNodes(STOREINDEXTYPE* index);
// Puts document into slot with a reference of its own, releasing the old one.
void SetIndexDocument(StoreDocumentPointer& slot, xml::XmlDocument* document);

}  // namespace zv::store
