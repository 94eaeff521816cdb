// Loading and saving dictionaries: the tab-separated text file, the XML
// document (a file, or an http:// URL read with a plain GET) and the frame
// of the remote dictionary service, which loads and saves nothing. The XML
// library is opened on the first XML dictionary only, so that a plug-in
// with a text dictionary never loads it (nor the libraries it pulls in).
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/ascii.h"
#include "common/charset.h"
#include "filters/bayes/http_fetch.h"
#include "filters/bayes/token_dictionary.h"
#include "filters/bayes/whole_file.h"
#include "store/api/file_replace.h"

namespace zv::bayes {
namespace {

// Leading blanks, an optional sign and decimal digits, as C's atol reads
// them; anything else reads as 0. Kept within 32 bits.
int32_t readNumber(std::string_view text) {
  // Examples: " -12x" gives -12, "abc" and "" give 0, and "99999999999" gives INT32_MAX.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long run of digits from overflowing the 64-bit value. The limit is one
    // above INT32_MAX, so that 2147483648 with a minus sign still reaches INT32_MIN exactly.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Lines as a C text-mode read of a 1,024-character buffer gives them: CR LF
// as LF, at most 1,023 characters a read.
class DictionaryLines {
 public:
  bool Open(const std::string& path) { return ReadWholeFile(path, data_); }
  // Open must have succeeded first. position_ carries the place in data_ from call to call, and
  // false means that no line is left.
  bool Next(std::string& line) { return NextTextModeLine(data_, position_, 1023, line); }

 private:
  std::string data_;
  size_t position_ = 0;
};

// The fields of a TAB-separated line without its final line feed.
std::vector<std::string_view> splitFields(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  // The fields are views into the caller's line and are valid only until that line is changed or
  // read anew. Empty fields are kept: "free\t12\t3" gives three fields, "free\t\t3" also three,
  // and an empty line gives one empty field.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

bool isUrl(std::string_view name) { return ascii::findNoCase(name, "http://") != std::string_view::npos; }

// The libxml2 entries this file calls, resolved on first use.
struct LibXml {
  // decltype takes each signature from the libxml2 headers without calling the function, so the
  // pointers are typed correctly while the plug-in needs no link to the library.
  decltype(&::xmlInitParser) initParser;
  decltype(&::xmlNewParserCtxt) newParserCtxt;
  decltype(&::xmlFreeParserCtxt) freeParserCtxt;
  decltype(&::xmlCtxtReadMemory) ctxtReadMemory;
  decltype(&::xmlCtxtGetLastError) ctxtGetLastError;
  decltype(&::xmlFreeDoc) freeDoc;
  decltype(&::xmlXPathNewContext) xpathNewContext;
  decltype(&::xmlXPathFreeContext) xpathFreeContext;
  decltype(&::xmlXPathEvalExpression) xpathEvalExpression;
  decltype(&::xmlXPathFreeObject) xpathFreeObject;
  decltype(&::xmlGetProp) getProp;
  decltype(&::xmlNodeGetContent) nodeGetContent;
  decltype(&::xmlNewDoc) newDoc;
  decltype(&::xmlNewDocNode) newDocNode;
  decltype(&::xmlDocSetRootElement) docSetRootElement;
  decltype(&::xmlNewChild) newChild;
  decltype(&::xmlNewTextChild) newTextChild;
  decltype(&::xmlNewProp) newProp;
  decltype(&::xmlDocDumpMemoryEnc) docDumpMemoryEnc;
  decltype(&::xmlMemGet) memGet;
  // Filled through xmlMemGet. Strings the library hands out must go back through this pointer,
  // because its allocator need not be the one of the C++ runtime.
  xmlFreeFunc free;  // what frees the library's strings
};

// The compiler cannot check that name and entry belong together, so a new entry needs the same
// function in the struct and in the list of resolve calls.
template <typename Entry>
bool resolve(void* library, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(library, name));
  return entry != nullptr;
}

// The library, opened and initialised once; null when it cannot be loaded.
const LibXml* libXml() {
  // A static local is initialised once even when several threads arrive together. The outcome is
  // kept too: after a failed attempt each later call returns null without trying again.
  static const LibXml* loaded = [] () -> const LibXml* {
    // RTLD_NOW makes an unresolved function show up here rather than in the middle of a load, and
    // RTLD_LOCAL keeps the library's symbols from serving other modules.
    void* library = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static LibXml lib{};
    // All or nothing: the first name that is not found ends the chain, so callers never have to
    // test a single pointer.
    bool found = resolve(library, "xmlInitParser", lib.initParser) &&
                 resolve(library, "xmlNewParserCtxt", lib.newParserCtxt) &&
                 resolve(library, "xmlFreeParserCtxt", lib.freeParserCtxt) &&
                 resolve(library, "xmlCtxtReadMemory", lib.ctxtReadMemory) &&
                 resolve(library, "xmlCtxtGetLastError", lib.ctxtGetLastError) &&
                 resolve(library, "xmlFreeDoc", lib.freeDoc) &&
                 resolve(library, "xmlXPathNewContext", lib.xpathNewContext) &&
                 resolve(library, "xmlXPathFreeContext", lib.xpathFreeContext) &&
                 resolve(library, "xmlXPathEvalExpression", lib.xpathEvalExpression) &&
                 resolve(library, "xmlXPathFreeObject", lib.xpathFreeObject) &&
                 resolve(library, "xmlGetProp", lib.getProp) &&
                 resolve(library, "xmlNodeGetContent", lib.nodeGetContent) &&
                 resolve(library, "xmlNewDoc", lib.newDoc) &&
                 resolve(library, "xmlNewDocNode", lib.newDocNode) &&
                 resolve(library, "xmlDocSetRootElement", lib.docSetRootElement) &&
                 resolve(library, "xmlNewChild", lib.newChild) &&
                 resolve(library, "xmlNewTextChild", lib.newTextChild) &&
                 resolve(library, "xmlNewProp", lib.newProp) &&
                 resolve(library, "xmlDocDumpMemoryEnc", lib.docDumpMemoryEnc) &&
                 resolve(library, "xmlMemGet", lib.memGet);
    // xmlMemGet returns 0 on success. It is called only when every name was found, as the left
    // side of the "||" is tested first.
    if (!found || lib.memGet(&lib.free, nullptr, nullptr, nullptr) != 0 || !lib.free) {
      dlclose(library);
      return nullptr;
    }
    // After this the library is never closed, so the pointers stay valid until the process ends.
    lib.initParser();
    return &lib;
  }();
  return loaded;
}

struct XmlDocFree {
  // Using libXml() without a null test holds because a document can exist only when the library
  // was loaded, and unique_ptr does not call its deleter for a null pointer.
  void operator()(xmlDoc* doc) const { libXml()->freeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

struct XmlPathContextFree {
  void operator()(xmlXPathContext* context) const { libXml()->xpathFreeContext(context); }
};
struct XmlPathObjectFree {
  void operator()(xmlXPathObject* object) const { libXml()->xpathFreeObject(object); }
};
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XmlPathObjectFree>;

// A missing attribute gives an empty text, which readNumber turns into 0, so counts left out of a
// document load as 0.
std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = libXml()->getProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  // xmlGetProp returns a copy that the caller owns, so it is freed once the text is taken over.
  libXml()->free(value);
  return text;
}

// XML 1.0 holds no control characters other than TAB, LF and CR.
std::string xmlText(std::string_view text) {
  // Each such byte becomes a blank, so the length stays the same until the conversion. The result
  // is UTF-8 because libxml2 expects its strings in that encoding.
  std::string clean(text);
  for (char& c : clean) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') c = ' ';
  }
  return zv::Windows1252ToUtf8(clean);
}

const xmlChar* xc(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Filled only when no document comes back; loadXml prints it. Failures outside the parser use line
// and column 0.
struct XmlLoadError {
  int code = 0;
  long line = 0;
  long column = 0;
  std::string description;
};

// The parsed document of a file or a URL; null with the error filled in.
XmlDocPtr readXmlDocument(const std::string& name, XmlLoadError& error) {
  std::string data;
  if (isUrl(name)) {
    std::string reason;
    // Whatever stands before the scheme in the name is cut off before the request.
    if (!HttpGet(name.substr(ascii::findNoCase(name, "http://")), data, reason)) {
      error = {XML_IO_LOAD_ERROR, 0, 0, reason};
      return nullptr;
    }
  } else {
    if (!ReadWholeFile(name, data)) {
      error = {XML_IO_LOAD_ERROR, 0, 0, "The file cannot be opened: " + name};
      return nullptr;
    }
  }
  // The library is asked for only after the data has arrived, so a missing file or a failed
  // download does not load it. The error codes used above are constants of the headers and need no
  // library.
  const LibXml* lib = libXml();
  if (!lib) {
    error = {XML_IO_LOAD_ERROR, 0, 0, "The XML library cannot be loaded"};
    return nullptr;
  }
  xmlParserCtxt* context = lib->newParserCtxt();
  if (!context) {
    error = {XML_ERR_NO_MEMORY, 0, 0, "Out of memory"};
    return nullptr;
  }
  // No network, no external DTD, no entity substitution; errors come back
  // here instead of going to standard error.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  XmlDocPtr doc(lib->ctxtReadMemory(context, data.data(), static_cast<int>(data.size()), nullptr, nullptr, options));
  if (!doc) {
    // The error record belongs to the parser context, so its message is copied here, before the
    // context is freed below.
    const xmlError* last = lib->ctxtGetLastError(context);
    if (last) {
      std::string message = last->message ? last->message : "";
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
      // libxml2 keeps the column of a parser error in int2.
      error = {last->code, last->line, last->int2, message};
    } else {
      error = {XML_ERR_DOCUMENT_EMPTY, 0, 0, "The document cannot be parsed"};
    }
  }
  // Frees the parser's state only; the finished tree belongs to doc.
  lib->freeParserCtxt(context);
  return doc;
}

// The result points at nodes of the document rather than copying them, so it must not outlive the
// document.
XPathObjectPtr select(xmlXPathContext* context, const char* expression) {
  return XPathObjectPtr(libXml()->xpathEvalExpression(xc(expression), context));
}

}  // namespace

int TokenDictionary::LoadDictionaryNamed(std::string_view name) {
  // The public methods take mutex_ and the private ones below rely on it being held. Code that
  // already holds it must call the Locked form, or it would wait for itself.
  std::unique_lock lock(mutex_);
  return loadNamedLocked(name);
}

int TokenDictionary::loadNamedLocked(std::string_view name) {
  Print("Loading Dictionary...\n");
  // The temporary string is complete before name_ is assigned, so name may be a view into name_
  // itself. The cut comes first: the kind of dictionary is chosen from the shortened name.
  name_ = std::string(name.substr(0, kMaxNameLength));
  const int loadedWell = loadLocked();
  // A dictionary that could not be read is an empty one that training may
  // fill; only one that was read is announced as loaded.
  if (loadedWell) Print("Dictionary Loaded.\n");
  // Set after a failed read as well, so that BayesPlugin::unload releases this dictionary like any
  // other.
  loaded_ = true;
  return loadedWell;
}

// Reads name_ again, but neither sets loaded_ nor prints the announcements of loadNamedLocked.
int TokenDictionary::LoadDictionary() {
  std::unique_lock lock(mutex_);
  return loadLocked();
}

int TokenDictionary::loadLocked() {
  // Emptied before the source is opened, so a failed load leaves no tokens of the former
  // dictionary behind.
  resetLocked();
  switch (ChooseDictionaryKind(name_)) {
    case DictionaryKind::Xml:
      return loadXml();
    case DictionaryKind::Remote:
      // Counts as loaded although no token arrives; the dictionary stays as the reset left it.
      openRemoteSession();
      return 1;
    case DictionaryKind::Text:
      return loadText();
  }
  return 1;
}

int TokenDictionary::SaveDictionary() {
  std::unique_lock lock(mutex_);
  return saveLocked();
}

int TokenDictionary::saveLocked() {
  // The kind is worked out from the name again, so a SetName between load and save can change the
  // format that is written.
  switch (ChooseDictionaryKind(name_)) {
    case DictionaryKind::Xml:
      saveXml();
      break;
    case DictionaryKind::Remote:
      closeRemoteSession();
      break;
    case DictionaryKind::Text:
      saveText();
      break;
  }
  return 1;
}

int TokenDictionary::loadText() {
  auto started = std::chrono::steady_clock::now();
  DictionaryLines lines;
  if (!lines.Open(name_)) {
    Print("\nLoading Dictionary Failed.\n");
    return 0;
  }
  std::string line;
  // The first line is always taken as the header and its first field is not checked. "Token\t5\t7"
  // gives 5 spam and 7 ham; a missing field gives 0.
  if (lines.Next(line)) {
    std::vector<std::string_view> header = splitFields(line);
    spamTotal_ = header.size() > 1 ? readNumber(header[1]) : 0;
    hamTotal_ = header.size() > 2 ? readNumber(header[2]) : 0;
  }
  while (lines.Next(line)) {
    std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() < 2) continue;  // no TAB: not a token line
    int32_t spamCount = readNumber(fields[1]);
    int32_t hamCount = fields.size() > 2 ? readNumber(fields[2]) : 0;
    // The file holds spam before ham, while addLoadedLocked takes ham before spam. Both are
    // int32_t, so a swap would compile unnoticed.
    addLoadedLocked(fields[0], hamCount, spamCount);
  }
  long elapsed = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  Print("\nDictionary Load Status:\n");
  Print("Time Taken: %ld milliseconds\n", elapsed);
  Print("Dictionary Size: %ld tokens\n\n", static_cast<long>(slotCount_));
  return 1;
}

int TokenDictionary::saveText() {
  std::string content;
  // An estimate of 24 bytes a token that saves regrowth; longer content still fits, as the string
  // grows.
  content.reserve(static_cast<size_t>(slotCount_) * 24 + 64);
  char numbers[64];
  snprintf(numbers, sizeof numbers, "Token\t%ld\t%ld\r\n", static_cast<long>(spamTotal_), static_cast<long>(hamTotal_));
  content += numbers;
  for (int32_t i = 0; i < slotCount_; ++i) {
    const DictionarySlot& slot = slots_[i];
    // slotCount_ also covers slots that are no longer in use, so the file can hold fewer tokens
    // than the count printed after a load.
    if (!slot.inUse) continue;
    content += slot.token;
    // The order of the columns must stay the one loadText reads: token, spam, ham. The CR LF
    // written here comes back as LF.
    snprintf(numbers, sizeof numbers, "\t%ld\t%ld\r\n", static_cast<long>(slot.spamCount),
             static_cast<long>(slot.hamCount));
    content += numbers;
  }
  // A file that cannot be written leaves the previous one as it was.
  store::ReplaceFileContent(name_, content);
  return 1;
}

int TokenDictionary::loadXml() {
  Print("Loading Dictionary..\n");
  XmlLoadError error;
  XmlDocPtr doc = readXmlDocument(name_, error);
  if (!doc) {
    Print("Error:\n");
    Print("Code = 0x%x\n", static_cast<unsigned>(error.code));
    Print("Source = Line : %ld; Char : %ld\n", error.line, error.column);
    Print("Error Description = %s\n", error.description.c_str());
    return 0;
  }
  // Declared after doc, and the XPath results after both. Locals are destroyed in reverse order,
  // so the results and the context go before the tree they point into.
  std::unique_ptr<xmlXPathContext, XmlPathContextFree> context(libXml()->xpathNewContext(doc.get()));
  if (!context) {
    Print("Error: Unknown Error\n");
    return 0;
  }
  XPathObjectPtr entries = select(context.get(), "//ELEMENTS/ENTRIES");
  // The totals come from the first ENTRIES element alone, W being ham and B spam, whereas the
  // token query below takes the E elements of all of them. Without such an element the totals stay
  // as the reset left them.
  if (entries && entries->nodesetval && entries->nodesetval->nodeNr > 0) {
    xmlNode* node = entries->nodesetval->nodeTab[0];
    hamTotal_ = readNumber(attribute(node, "W"));
    spamTotal_ = readNumber(attribute(node, "B"));
  }
  XPathObjectPtr elements = select(context.get(), "//ELEMENTS/ENTRIES//E");
  if (elements && elements->nodesetval) {
    for (int i = 0; i < elements->nodesetval->nodeNr; ++i) {
      xmlNode* node = elements->nodesetval->nodeTab[i];
      int32_t spamCount = readNumber(attribute(node, "B"));
      int32_t hamCount = readNumber(attribute(node, "W"));
      // Rare tokens are left out: counts 1 and 1 make 2 and are skipped, 2 and 1 make 3 and are
      // kept. The sum is taken in 64 bits since two large 32-bit counts could overflow. The text
      // format has no such limit.
      if (static_cast<int64_t>(spamCount) + hamCount < 3) continue;
      xmlChar* content = libXml()->nodeGetContent(node);
      std::string token =
          content ? zv::Utf8ToWindows1252(reinterpret_cast<const char*>(content)) : std::string();
      if (content) libXml()->free(content);
      // Tokens have at most 30 characters; a longer text is not a token.
      if (token.size() <= 2 || token.size() > 30) continue;
      addLoadedLocked(token, hamCount, spamCount);
      Print(".");
    }
  }
  Print("\nLoading Dictionary Completed. (%ld)\n", static_cast<long>(slotCount_));
  return 1;
}

int TokenDictionary::saveXml() {
  if (isUrl(name_)) {
    Print("A dictionary cannot be saved to a URL: nothing was written.\n");
    return 0;
  }
  const LibXml* lib = libXml();
  // With no library the pointer stays empty, so both failures end in the one test below.
  XmlDocPtr doc(lib ? lib->newDoc(xc("1.0")) : nullptr);
  if (!doc) {
    Print("XML Lib error or COM not Init\n");
    return 0;
  }
  xmlNode* root = lib->newDocNode(doc.get(), nullptr, xc("ELEMENTS"), nullptr);
  // From here the document owns the root and all that is added under it, so freeing doc is enough
  // on every way out.
  lib->docSetRootElement(doc.get(), root);
  xmlNode* entries = lib->newChild(root, nullptr, xc("ENTRIES"), nullptr);
  char number[32];
  snprintf(number, sizeof number, "%ld", static_cast<long>(hamTotal_));
  // newProp copies the value, which is why the one number buffer can be filled again for the next
  // attribute.
  lib->newProp(entries, xc("W"), xc(number));
  snprintf(number, sizeof number, "%ld", static_cast<long>(spamTotal_));
  lib->newProp(entries, xc("B"), xc(number));
  for (int32_t i = 0; i < slotCount_; ++i) {
    const DictionarySlot& slot = slots_[i];
    // Tokens of one or two characters are not written, as loadXml would drop them anyway.
    if (!slot.inUse || slot.token.size() <= 2) continue;
    std::string text = xmlText(slot.token);
    // xmlNewTextChild escapes "&" and "<" in the text. xmlNewChild would read an "&" as the start
    // of an entity reference and spoil such tokens.
    xmlNode* element = lib->newTextChild(entries, nullptr, xc("E"), xc(text.c_str()));
    snprintf(number, sizeof number, "%ld", static_cast<long>(slot.hamCount));
    lib->newProp(element, xc("W"), xc(number));
    snprintf(number, sizeof number, "%ld", static_cast<long>(slot.spamCount));
    lib->newProp(element, xc("B"), xc(number));
  }
  xmlChar* bytes = nullptr;
  int size = 0;
  lib->docDumpMemoryEnc(doc.get(), &bytes, &size, "UTF-8");
  if (!bytes) return 0;
  std::string_view content(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  bool saved = store::ReplaceFileContent(name_, content);
  // content is only a view of these bytes, so they are freed after the file has been written.
  lib->free(bytes);
  return saved ? 1 : 0;
}

// Prints its two lines and nothing more; no connection is made and no member is changed.
void TokenDictionary::openRemoteSession() {
  Print("Initiating Shared Dictionary Service with Remote Zelvane Content Analysis Service\n");
  Print("Opened Session Zelvane Content Analysis Service\n");
}

void TokenDictionary::closeRemoteSession() {
  Print("Closing Session Zelvane Content Analysis Service\n");
  Print("Closed Session Zelvane Content Analysis Service\n");
}

}  // namespace zv::bayes
