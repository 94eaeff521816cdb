// Inserting a list's header and footer into a posting.
#include "connectors/list/list_annotations.h"

#include <vector>

#include "common/ascii.h"
#include "common/mime_header.h"
#include "connectors/list/list_rules.h"
#include "connectors/list/ls_settings.h"
#include "connectors/queue/message_context.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/message_headers.h"

namespace zv::lsc {
namespace {

using zv::ascii::findNoCase;
using zv::ascii::startsWithNoCase;
using zv::queue::FieldText;

std::string text(std::string_view field) { return std::string(field); }

// The annotation's file text; false when it does not exist or its name is no single name.
bool readAnnotation(const ListRecord& list, const std::string& name, const char* ending, std::string& out) {
  const std::string postoffice = text(FieldText(list.AccountName));
  const std::string file = name + ending;
  // The ending is added before the check, so the complete file name is tested as a single path
  // component. An empty name has to be refused separately, since .TXT alone would no longer be
  // empty.
  if (name.empty() || Settings().ConfigurationDirectory.empty() || !zv::names::isValidComponent(postoffice) ||
      !zv::names::isValidComponent(file))
    return false;
  const std::string path = zv::path::join(
      zv::path::join(zv::path::join(zv::path::join(Settings().ConfigurationDirectory, "POSTOFFICES"), postoffice),
                     "Annotations"),
      file);
  return zv::path::readFile(path, out);
}

// Keeps the line endings, so joining the pieces gives back the body byte for byte: "a\r\nb"
// becomes "a\r\n" and "b". No piece is ever empty, which lets annotateMultipart read line[0]
// without a length test; an empty body gives no lines.
std::vector<std::string> linesOf(const std::string& body) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    end = end == std::string::npos ? body.size() : end + 1;
    lines.push_back(body.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string withoutEnding(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The search goes on behind the inserted value, so a value that contains its own token is not
// expanded again and the loop ends. The token must not be empty.
void replaceEvery(std::string& line, const std::string& token, const std::string& value) {
  for (size_t hit = line.find(token); hit != std::string::npos; hit = line.find(token, hit + value.size()))
    line.replace(hit, token.size(), value);
}

// "\r\n", the annotation's lines, "\r\n".
void appendAnnotation(std::string& out, const ListRecord& list, const std::string& member, const std::string& file,
                      bool quotedPrintable, bool html) {
  out += "\r\n";
  for (std::string line : linesOf(file)) {
    if (!member.empty()) replaceEvery(line, "[ZV_MEMBER_EMAIL]", StripConnectorAddress(member));
    replaceEvery(line, "[ZV_POSTOFFICE]", text(FieldText(list.AccountName)));
    // The closing bracket is part of the token, so this replacement does not touch
    // [ZV_LISTADDRESS], which is handled next.
    replaceEvery(line, "[ZV_LIST]", text(FieldText(list.ListName)));
    replaceEvery(line, "[ZV_LISTADDRESS]", StripConnectorAddress(text(FieldText(list.ListAddress))));
    if (html) {
      // The two-character ending must go first; replacing "\n" first would leave a stray "\r" in
      // front of each <BR>.
      replaceEvery(line, "\r\n", "<BR>");
      replaceEvery(line, "\n", "<BR>");
    }
    if (quotedPrintable) {
      // The line ending is taken off before encoding and a real one is added afterwards, so it
      // remains a line break instead of becoming encoded text. The last line gets an ending even
      // if the file had none.
      const std::string plain = withoutEnding(line);
      // A byte can grow to three characters, =XX, and the terminating zero needs one more: 10
      // characters need at most 31 bytes.
      std::vector<char> encoded(plain.size() * 3 + 1, '\0');
      zv::store::EncodeQuotedPrintable(plain.c_str(), static_cast<int>(plain.size()), encoded);
      out += encoded.data();
      out += "\r\n";
    } else {
      out += line;
    }
  }
  out += "\r\n";
}

// The annotation of a text part (or of a whole single-part body), when on and present.
void annotation(std::string& out, const ListRecord& list, const std::string& member, bool header, bool quotedPrintable,
                const std::string& type, bool singlePart) {
  if ((header ? list.HeaderAnnotationStatus : list.FooterAnnotationStatus) != 1) return;
  const std::string name = text(header ? FieldText(list.HeaderAnnotation) : FieldText(list.FooterAnnotation));
  const bool html = zv::path::equalNoCase(type, "text/html;");
  std::string file;
  bool htmlFlag = html;
  // An HTML part prefers the .HTM file, which goes in as it is, so the <BR> conversion is switched
  // off. Without that file, or for a single-part HTML body, the .TXT file is used and its line
  // ends are converted.
  if (html && !singlePart && readAnnotation(list, name, ".HTM", file)) {
    htmlFlag = false;
  } else if (!readAnnotation(list, name, ".TXT", file)) {
    return;
  }
  // Together with appendAnnotation this puts two line ends on both sides. A plain file "Hi\r\n"
  // goes in as "\r\n\r\nHi\r\n\r\n\r\n".
  out += "\r\n";
  appendAnnotation(out, list, member, file, quotedPrintable, htmlFlag);
  out += "\r\n";
}

// The 14 is the length of "Content-Type: ". The caller must have matched that prefix, because
// substr throws on a shorter line. The result is compared with its semicolon, as in "text/plain;".
std::string typeOf(const std::string& line) {
  return zv::mime::TypeThroughSemicolon(withoutEnding(line).substr(14));
}

// The boundary a line names: between its first two quotes, "" without them.
std::string quotedBoundary(const std::string& line) {
  std::string boundary;
  zv::mime::ReadParameter(line, "boundary", zv::mime::kFirstQuotedInLine, boundary);
  return boundary;
}

// Copies a multipart body from lines[at] on, with annotations in its text
// parts; returns the index after the part's closing line (or the end).
size_t annotateMultipart(const std::vector<std::string>& lines, size_t at, std::string& out,
                         const std::string& boundary, const ListRecord& list, const std::string& member,
                         bool& quotedPrintable) {
  // The boundary passed in already has its leading dashes: "--XYZ" gives the closing line
  // "--XYZ--".
  const std::string closing = boundary + "--";
  // Copies the preamble and the first delimiter line. If no delimiter turns up, the body has been
  // copied unchanged and the loop over the parts does not run.
  for (; at < lines.size(); ++at) {
    out += lines[at];
    if (startsWithNoCase(lines[at], boundary)) {
      ++at;
      break;
    }
  }
  while (at < lines.size()) {
    std::string type, inner;
    for (; at < lines.size(); ++at) {
      const std::string& line = lines[at];
      out += line;
      // The empty line that ends the part's header has been copied by now, so a header annotation
      // lands at the start of the part's text.
      if (line[0] == '\r' || line[0] == '\n') {
        ++at;
        break;
      }
      if (line.rfind("Content-Type: ", 0) == 0) type = typeOf(line);
      if (line.rfind("Content-Transfer-Encoding: ", 0) == 0)
        quotedPrintable = findNoCase(line, "quoted-printable") != std::string::npos;
      // Looked for on each header line, because the parameter may stand on a continuation line
      // below Content-Type.
      if (findNoCase(line, "boundary=") != std::string::npos) inner = quotedBoundary(line);
    }
    // Only a nested multipart/alternative is entered. Other nested multiparts are copied as
    // ordinary content, without annotations in their inner parts. The call returns the index
    // behind the inner closing line, from which copying goes on.
    if (zv::path::equalNoCase(type, "multipart/alternative;") && !inner.empty()) {
      at = annotateMultipart(lines, at, out, "--" + inner, list, member, quotedPrintable);
      // The rest up to this body's next boundary belongs to no text part.
      type.clear();
    }
    const bool textPart = zv::path::equalNoCase(type, "text/plain;") || zv::path::equalNoCase(type, "text/html;");
    if (textPart) annotation(out, list, member, true, quotedPrintable, type, false);
    std::string ended;
    for (; at < lines.size(); ++at) {
      // The closing line also starts with the boundary, so it must be tested first or the end
      // would be taken for the start of another part.
      if (startsWithNoCase(lines[at], closing)) {
        ended = closing;
        break;
      }
      if (startsWithNoCase(lines[at], boundary)) {
        ended = boundary;
        break;
      }
      out += lines[at];
    }
    // The footer is written before the delimiter line is copied, which keeps it inside the part it
    // belongs to.
    if (textPart) annotation(out, list, member, false, quotedPrintable, type, false);
    // Here at equals lines.size(), so the delimiter copy below would read past the end.
    if (ended.empty()) return at;  // no closing line: copied to the end as it was
    out += lines[at];  // the delimiter line as the posting had it
    ++at;
    if (ended == closing) return at;
  }
  return at;
}

// Looks in both files, since a multipart posting can use .TXT for one part and .HTM for another. A
// file that cannot be read counts as not naming the member.
bool namesMember(const ListRecord& list, const std::string& name) {
  for (const char* ending : {".TXT", ".HTM"}) {
    std::string file;
    if (readAnnotation(list, name, ending, file) && file.find("[ZV_MEMBER_EMAIL]") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// An annotation that is switched off is not read at all, so a member token in its file has no
// effect on the result.
int ListNeedsPersonalisation(const ListRecord& list) {
  if (list.FooterAnnotationStatus == 1 && namesMember(list, text(FieldText(list.FooterAnnotation)))) return 1;
  if (list.HeaderAnnotationStatus == 1 && namesMember(list, text(FieldText(list.HeaderAnnotation)))) return 1;
  return 0;
}

std::string AnnotateBody(const std::string& body, const ListRecord& list, const std::string& member,
                         const std::string& contentType, bool multipart, const std::string& boundary) {
  std::string out;
  out.reserve(body.size() + 1024);
  // A multipart message without a known boundary cannot be split, so it is treated like a
  // single-part body and annotated around the whole.
  if (multipart && !boundary.empty()) {
    const std::vector<std::string> lines = linesOf(body);
    bool quotedPrintable = false;
    const size_t end = annotateMultipart(lines, 0, out, "--" + boundary, list, member, quotedPrintable);
    // What follows the closing line (an epilogue) passes unchanged.
    for (size_t i = end; i < lines.size(); ++i) out += lines[i];
    return out;
  }
  // Passing true for singlePart makes the .TXT file the source even when the body is HTML.
  annotation(out, list, member, true, false, contentType, true);
  out += body;
  annotation(out, list, member, false, false, contentType, true);
  return out;
}

}  // namespace zv::lsc
