// Caller stylesheets applied under a security policy that forbids every
// file and network access, with the library's messages dropped.
#include "store/xml/xml_transform.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <memory>
#include <mutex>

namespace zv::store::xml {
namespace {

// No entity substitution and no DTD loading: neither flag is given.
constexpr int kStylesheetParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

constexpr xsltSecurityOption kForbidden[] = {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                                             XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                                             XSLT_SECPREF_WRITE_NETWORK};

void dropMessage(void*, const char*, ...) {}
void dropError(void*, xmlErrorPtr) {}

xsltSecurityPrefsPtr forbidAll = nullptr;

// xsl:include and xsl:import are read while the stylesheet is compiled, when
// only the library's default policy applies, so the policy is made the
// process default as well as being set on each transformation. Compile
// errors likewise go to the library's one process-wide message function.
void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xsltInit();
    xsltSetGenericErrorFunc(nullptr, dropMessage);
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    if (!prefs) return;
    for (xsltSecurityOption option : kForbidden)
      if (xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid) != 0) {
        xsltFreeSecurityPrefs(prefs);
        return;
      }
    xsltSetDefaultSecurityPrefs(prefs);
    forbidAll = prefs;
  });
}

// The XML library's own handlers are per thread: quiet for this call only.
class QuietXmlErrors {
 public:
  QuietXmlErrors()
      : generic_(xmlGenericError),
        genericContext_(xmlGenericErrorContext),
        structured_(xmlStructuredError),
        structuredContext_(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, dropMessage);
    xmlSetStructuredErrorFunc(nullptr, dropError);
  }
  ~QuietXmlErrors() {
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
    xmlSetGenericErrorFunc(genericContext_, generic_);
  }
  QuietXmlErrors(const QuietXmlErrors&) = delete;
  QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* genericContext_;
  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
};

xmlDocPtr parseStylesheet(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return nullptr;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  xmlDocPtr doc =
      xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kStylesheetParseOptions);
  xmlFreeParserCtxt(context);
  // Entities are not substituted, so a DOCTYPE could only declare ones that
  // would come out as bare references; refused as the store's own files are.
  if (doc && (doc->intSubset || doc->extSubset)) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

struct StylesheetDeleter {
  void operator()(xsltStylesheetPtr style) const { xsltFreeStylesheet(style); }
};
struct TransformContextDeleter {
  void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};
struct DocDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using StylesheetPtr = std::unique_ptr<xsltStylesheet, StylesheetDeleter>;
using TransformContextPtr = std::unique_ptr<xsltTransformContext, TransformContextDeleter>;
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

StylesheetPtr compile(std::string_view text) {
  xmlDocPtr doc = parseStylesheet(text);
  if (!doc) return nullptr;
  // On success the stylesheet owns the document; on failure the caller does.
  StylesheetPtr style(xsltParseStylesheetDoc(doc));
  if (!style) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  if (style->errors != 0) return nullptr;
  return style;
}

// The result's top-level nodes copied into a document of the store's own.
XmlDocumentRef adopt(xmlDocPtr result) {
  XmlDocumentRef output(XmlDocument::Create());
  if (!output) return {};
  xmlNodePtr top = reinterpret_cast<xmlNodePtr>(output->Raw());
  for (xmlNodePtr node = result->children; node; node = node->next) {
    if (node->type == XML_DTD_NODE) continue;
    xmlNodePtr copy = xmlDocCopyNode(node, output->Raw(), 1);
    if (!copy) return {};
    xmlAddChild(top, copy);
  }
  output->NoteChange(true);
  return output;
}

}  // namespace

XmlDocumentRef TransformDocument(const XmlDocument& input, std::string_view stylesheetUtf8) {
  initialiseLibrary();
  if (!forbidAll || !input.Raw()) return {};
  QuietXmlErrors quiet;
  StylesheetPtr style = compile(stylesheetUtf8);
  if (!style) return {};
  // The library may strip spaces in and number the nodes of its source; the
  // caller's document (perhaps shared with the parsed cache) stays untouched.
  DocPtr source(xmlCopyDoc(input.Raw(), 1));
  if (!source) return {};
  source->_private = nullptr;
  TransformContextPtr context(xsltNewTransformContext(style.get(), source.get()));
  if (!context) return {};
  if (xsltSetCtxtSecurityPrefs(forbidAll, context.get()) != 0) return {};
  xsltSetTransformErrorFunc(context.get(), nullptr, dropMessage);
  DocPtr result(xsltApplyStylesheetUser(style.get(), source.get(), nullptr, nullptr, nullptr, context.get()));
  if (!result || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED) return {};
  return adopt(result.get());
}

}  // namespace zv::store::xml
