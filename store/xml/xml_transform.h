// XSLT 1.0 transformations with a stylesheet a caller hands in. The store
// lists folders through such stylesheets, so they are untrusted text: they
// run with reading and writing files, creating folders and network access
// all forbidden (document(), xsl:include and xsl:import of files fail),
// their text is parsed without network access, entity substitution or DTD
// loading (a stylesheet with a DOCTYPE is refused), and the library prints
// nothing. The input document is never changed: the transformation runs on
// a copy.
#pragma once

#include <string_view>

#include "store/xml/xml_document.h"

namespace zv::store::xml {

// A new document holding the result of applying the stylesheet (UTF-8
// text, whatever its declaration says) to input. Null when the stylesheet
// is not well-formed XML, is not a usable stylesheet, or the
// transformation fails (a forbidden access, xsl:message terminate="yes").
XmlDocumentRef TransformDocument(const XmlDocument& input, std::string_view stylesheetUtf8);

}  // namespace zv::store::xml
