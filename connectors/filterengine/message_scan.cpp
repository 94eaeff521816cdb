/*
 * Reads one queued message from top to bottom and hands its lines to the criterion tests that fit
 * their place in the message; hits are recorded through the FilterRun. ScanMessage first runs the
 * tests that need no line, then keeps a few flags that carry it from the header into the body and,
 * for MIME, in and out of part headers. The rest works on the detail text that describes a hit:
 * BuildActionDetail starts it, AppendCriterionReports lengthens it, and ExpandTemplateFields walks
 * its elements by number to fill the fields of another text.
 */
#include "connectors/filterengine/message_scan.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/ascii.h"
#include "common/files.h"
#include "common/mime_header.h"
#include "common/settings/tables/mtafilter.h"
#include "platform/paths.h"

namespace zv::filters {
namespace {

// A line of 5000 characters comes out of LineReader as pieces of 2047, 2047 and 906, and just the
// last piece holds the line end.
constexpr size_t kLineLimit = 2047;

// The numbers are passed to the tests as slot ids, so a changed number would count hits for
// another criterion. Ids in the gaps, such as 10 and 15 to 19, are not fed by this scan.
enum Id {
  kSubject = 0, kBody = 1, kTo = 2, kCc = 3, kToOrCc = 4, kPriority = 5, kFrom = 6, kSize = 7,
  kAttachmentName = 8, kHasAttachment = 9, kHeaders = 11, kSpam = 12, kSpf = 13, kVirus = 14,
  kUrlBlacklist = 20, kPartHeaders = 21,
};

using zv::ascii::findNoCase;
using zv::ascii::startsWithNoCase;

bool beginsLineEnd(std::string_view line) { return !line.empty() && (line[0] == '\r' || line[0] == '\n'); }

// Lines of at most kLineLimit characters, each with its line end.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  bool next(std::string& line) {
    line.clear();
    int c;
    // The length is tested before getc, so at the limit no character is taken from the file and
    // lost. The next call goes on exactly there.
    while (line.size() < kLineLimit && (c = std::getc(file_)) != EOF) {
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    // False means that nothing at all was read. A last line without a line end still counts as a
    // line.
    return !line.empty();
  }

 private:
  // Borrowed; ScanMessage owns the file and closes it.
  std::FILE* file_;
};

// The header value after the colon, without leading blanks.
std::string_view headerValue(std::string_view line) {
  // The result is a view into line and still carries the line end: "To: a@b\r\n" gives "a@b\r\n".
  // It must be copied before line is read into again.
  size_t at = SkipPastColon(line);
  if (at == std::string_view::npos) return {};
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return line.substr(at);
}

// The boundary= parameter: quoted up to the closing quote, else up to ";", CR or LF.
bool boundaryOf(std::string_view line, std::string& boundary) {
  return zv::mime::ReadParameter(line, "boundary", zv::mime::kValueAsWritten, boundary);
}

// The opening quote is part of what is searched for, so name="a.txt" counts and name=a.txt does
// not.
bool namesAttachment(std::string_view line, bool withSpacedForm) {
  return findNoCase(line, "filename=\"") != std::string_view::npos ||
         findNoCase(line, "name=\"") != std::string_view::npos ||
         (withSpacedForm && findNoCase(line, "name = \"") != std::string_view::npos);
}

// message is a printf format and must hold exactly one %s. The copy into a std::string supplies
// the terminating zero that a view need not have.
void attachmentLine(FilterRun& run, std::string_view line, const char* message) {
  printf(message, std::string(line).c_str());
  TestHasAttachment(run, kHasAttachment, line);
  TestAttachmentName(run, kAttachmentName, line, kAttachmentDelimiters);
}

}  // namespace

size_t SkipPastColon(std::string_view line) {
  // npos is passed on unchanged because adding 1 would wrap it to 0. A colon at the very end gives
  // line.size(), which substr accepts and turns into an empty value.
  size_t colon = line.find(':');
  return colon == std::string_view::npos ? colon : colon + 1;
}

int GetPerformSBLRBL() {
  static const int value = static_cast<int>(zv::settings::readNumber(zv::settings::mtafilter::PerformSBLRBL));
  return value;
}

int ScanMessage(FilterRun& run, const MessageContext& message) {
  const bool system = run.Set.Postoffice.empty();
  const std::string path = QueueItemPath(run, message, true);
  printf("Processing Message... \r\n");
  int64_t size = path.empty() ? 0 : GetFileSizeByName(path.c_str());
  // These three tests run before the file is opened, so what they record stands even when the scan
  // then returns 0.
  TestMessageSize(run, kSize, size > 0 ? size : 0);
  TestSpamProbability(run, kSpam, message);
  TestVirus(run, kVirus, message);
  printf("Processing Message Content... \r\n");
  // Binary mode keeps CR LF as stored, which the comparisons below rely on. The pointer closes the
  // file on each return, and unique_ptr does not call fclose for a null file.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return 0;
  LineReader reader(file.get());

  bool inHeader = true;
  bool mime = false;
  std::string separator;
  bool inPartHeader = false;
  bool skipping = false;
  bool encodedBlock = false;
  std::string line;
  bool pending = false;  // line already holds the next line to handle
  int linkLookups = 0;   // shared by every body line of this message
  const bool checkLinks = run.Host.BodyLineLinkCheck && GetPerformSBLRBL() != 0;
  for (;;) {
    // A line left over from the address headers is handled first; reading here without the check
    // would lose it.
    if (!pending && !reader.next(line)) break;
    pending = false;
    if (inHeader) {
      // Header lines above the mark have been tested by then, and their hits remain. Filters of a
      // postoffice do not stop here and scan marked messages too.
      if (system && startsWithNoCase(line, "X-ZVFilter: ")) return 0;
      std::string boundary;
      // Tried on each header line, since the parameter often stands on a continuation line. For
      // boundary="B" the separator is "--B", which the closing "--B--" contains as well.
      if (boundaryOf(line, boundary)) {
        separator = "--" + boundary;
        mime = true;
        printf("Mime Encapsulatation detected\n");
      }
      const bool from = startsWithNoCase(line, "From:");
      const bool to = startsWithNoCase(line, "To:");
      const bool cc = startsWithNoCase(line, "Cc:");
      if (from || to || cc) {
        // A copy, because the loop reads the following lines into the string that the view points
        // to.
        std::string value(headerValue(line));
        if (from) printf("From Found:%s", value.c_str());
        if (to) printf("To Found:%s", value.c_str());
        // The value, then each continuation line taken whole.
        for (;;) {
          if (from) TestAddressCriterion(run, kFrom, value, kAddressDelimiters);
          if (to) TestAddressCriterion(run, kTo, value, kAddressDelimiters);
          if (cc) TestAddressCriterion(run, kCc, value, kAddressDelimiters);
          if (to || cc) TestAddressCriterion(run, kToOrCc, value, kAddressDelimiters);
          // Address headers give kHeaders their value without the name, while the other headers
          // are tested as whole lines further down.
          TestWordCriterion(run, kHeaders, value, kGeneralDelimiters);
          if (!reader.next(line)) return 1;
          // line[0] exists because next() returns true just for a line that is not empty.
          if (line[0] != '\t' && line[0] != ' ') break;
          value = line;
        }
        // The loop has already read the first line that is no continuation. It may be the next
        // header or the empty line that ends the header, so it goes through the whole check again.
        pending = true;
        continue;
      }
      if (startsWithNoCase(line, "Subject:"))
        TestWordCriterion(run, kSubject, headerValue(line), kGeneralDelimiters);
      else if (startsWithNoCase(line, "X-MSMail-Priority:"))
        TestWordCriterion(run, kPriority, headerValue(line), kGeneralDelimiters);
      else if (startsWithNoCase(line, "Received-SPF:"))
        TestWordCriterion(run, kSpf, headerValue(line), kGeneralDelimiters);
      TestWordCriterion(run, kHeaders, line, kGeneralDelimiters);
      if (beginsLineEnd(line)) inHeader = false;
      continue;
    }
    // Every body line, part headers and encoded lines included.
    if (checkLinks) {
      std::string listName;
      if (run.Host.BodyLineLinkCheck(message, line, linkLookups, listName) == 1)
        SetCriterionTagged(run, kUrlBlacklist, "MF-SBLURI", listName);
    }
    if (mime) {
      const bool separatorLine = line.find(separator) != std::string::npos;
      // In an encoded part the lines reach the link check above but no other test. inPartHeader is
      // still true from the part that began the skip, so the separator leads straight into the
      // next part header.
      if (skipping) {
        if (!separatorLine) continue;
        skipping = false;
      }
      if (inPartHeader) {
        if (line.empty() || beginsLineEnd(line)) inPartHeader = false;
      } else if (separatorLine) {
        inPartHeader = true;
      }
      if (inPartHeader) {
        TestWordCriterion(run, kPartHeaders, line, kGeneralDelimiters);
        if (namesAttachment(line, true)) attachmentLine(run, line, "Attachment Found:%s");
        if (findNoCase(line, "Content-Transfer-Encoding: ") != std::string::npos &&
            findNoCase(line, "base64") != std::string::npos) {
          printf("Skipping encoded attachment\n");
          skipping = true;
          continue;
        }
      }
    } else {
      // Without MIME, a quoted name counts as an attachment just between these two marker lines,
      // so ordinary text holding name="x" is not taken for one.
      if (zv::path::equalNoCase(line, "begin \r\n"))
        encodedBlock = true;
      else if (zv::path::equalNoCase(line, "end \r\n"))
        encodedBlock = false;
      else if (encodedBlock && namesAttachment(line, false))
        attachmentLine(run, line, "Binhex Attachment Found:%s");
    }
    // Separator and part header lines are tested as body text too; the base64 header line and the
    // skipped lines have left through continue.
    if (line[0] != '\0') TestWordCriterion(run, kBody, line, kGeneralDelimiters);
  }
  return 1;
}

std::string StripConnectorAddress(std::string_view address) {
  // The size comes first because front() and back() of an empty view are undefined. In
  // "[SMTP:a@b]" the size is 10 and the colon at 5, so 10 - 5 - 2 = 3 characters remain.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    size_t colon = address.find(':');
    if (colon != std::string_view::npos) return std::string(address.substr(colon + 1, address.size() - colon - 2));
  }
  return std::string(address);
}

std::string BuildActionDetail(std::string_view item, std::string_view connector, std::string_view account,
                              std::string_view sender, std::string_view clientIp, std::string_view criteria) {
  std::string detail = "<MSG>" + std::string(item) + "</MSG><CON>" + std::string(connector) + "</CON><ACCOUNT>" +
                       std::string(account) + "</ACCOUNT><SENDER>" + StripConnectorAddress(sender) +
                       "</SENDER><IP>" + std::string(clientIp) + "</IP><CRITERIA>" + std::string(criteria) +
                       "</CRITERIA>";
  // The cut can take away a closing tag; GetReportElement then returns false for that element.
  return detail.substr(0, 1023);
}

void AppendCriterionReports(std::string& detail, const CriterionResults& results, size_t size) {
  // A fragment that does not fit is left out whole, and a shorter one after it may still go in.
  for (const std::string& fragment : results.Report)
    if (detail.size() + fragment.size() < size) detail += fragment;
}

int CountReportElements(std::string_view detail) {
  int count = 0;
  for (size_t at = detail.find("</", 1); at != std::string_view::npos; at = detail.find("</", at + 2)) ++count;
  return count;
}

// n counts from 1. In "<A>x</A><B>y</B>" n = 2 steps past the first closing tag to position 8 and
// gives "B"; too large an n gives an empty name.
std::string GetReportElementName(std::string_view detail, int n) {
  size_t from = 0;
  for (int i = 1; i < n; ++i) {
    size_t close = detail.find("</", from == 0 ? 1 : from);
    if (close == std::string_view::npos) return {};
    size_t end = detail.find('>', close);
    if (end == std::string_view::npos) return {};
    from = end + 1;
  }
  size_t open = detail.find('<', from);
  if (open == std::string_view::npos) return {};
  size_t end = detail.find('>', open + 1);
  if (end == std::string_view::npos) return {};
  return std::string(detail.substr(open + 1, end - open - 1));
}

bool GetReportElement(std::string_view detail, std::string_view name, std::string& text) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  size_t start = detail.find(open);
  if (start == std::string_view::npos) return false;
  start += open.size();
  size_t end = detail.find(close, start);
  if (end == std::string_view::npos) return false;
  text = std::string(detail.substr(start, end - start));
  return true;
}

std::string EncodeQuotedPrintable(std::string_view text, size_t maxCharacters) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, because a byte above 0x7F could be negative as a char and would then pass for a
    // control character.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '=' || c == '?' || c == '_') {
      // An escape goes in whole or the output ends: with a limit of 4, "a==" gives "a=3D".
      if (out.size() + 3 > maxCharacters) break;
      out += '=';
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      if (out.size() + 1 > maxCharacters) break;
      out += c;
    }
  }
  return out;
}

namespace {

// from must not be empty. The search resumes behind the inserted text, so a value that contains
// from is not replaced again and the loop ends.
void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void collectElements(std::string_view detail, std::string_view name, std::string& list) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  for (size_t at = detail.find(open); at != std::string_view::npos; at = detail.find(open, at + 1)) {
    size_t start = at + open.size();
    size_t end = detail.find(close, start);
    if (end == std::string_view::npos) break;
    std::string word(detail.substr(start, std::min<size_t>(end - start, 127)));
    std::string next = list.empty() ? word : list + "," + word;
    // The list ends at the first word that would take it past 2047 characters; each word was cut
    // to 127 before.
    if (next.size() > 2047) break;
    list = std::move(next);
  }
}

}  // namespace

std::string ExpandTemplateFields(std::string_view detail, std::string text, size_t size, bool encode) {
  const int count = CountReportElements(detail);
  for (int n = 1; n <= count; ++n) {
    std::string name = GetReportElementName(detail, n);
    std::string value;
    if (name.empty() || !GetReportElement(detail, name, value)) continue;
    if (encode) value = EncodeQuotedPrintable(value);
    // A value that is too long leaves its field in the text as written.
    if (text.size() + value.size() < size) replaceEvery(text, "[ZV_" + name + "]", value);
  }
  if (text.find("[ZV_WORDLIST]") != std::string::npos) {
    std::string list;
    collectElements(detail, "MF-W", list);
    collectElements(detail, "MF-R", list);
    // Replacing in a copy keeps the text unchanged when the result would reach size. With no
    // matched words the field is simply removed.
    std::string changed = text;
    replaceEvery(changed, "[ZV_WORDLIST]", list);
    if (changed.size() < size) text = std::move(changed);
  }
  return text;
}

}  // namespace zv::filters
