// The folder's UID counter: the LASTUID attribute of the index root.
#pragma once

#include "store/xml/xml_document.h"

namespace zv::store {

// LASTUID as a number; the root's child count when it is missing; 0 when
// the document has no root.
long GetLastUid(xml::XmlDocument* document);
// Writes LASTUID; the value when the attribute existed, 0 when it was made.
long SetLastUid(xml::XmlDocument* document, long value);

}  // namespace zv::store
