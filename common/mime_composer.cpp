#include "common/mime_composer.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "common/charset.h"
#include "common/item_names.h"
#include "common/mail_text_routines.h"
#include "platform/timezone.h"

namespace zv::mail {
namespace {

constexpr char CRLF[] = "\r\n";
constexpr char DQ = '"';

// A quoted parameter up to this length stays on its line; longer ones are
// cut into numbered pieces of kPieceLength.
constexpr size_t kQuotedParameterLimit = 78;
constexpr size_t kPieceLength = 60;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimBlanks(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string contentTypeAsWritten(const ComposerRules& rules, const MessageContent& m) {
  std::string type = m.contentType;
  if (rules.contentTypeSemicolon && !type.empty() && type.back() != ';') type += ';';
  return type;
}

std::string textPart(bool html) {
  return std::string(html ? "Content-type: text/html; charset=" : "Content-type: text/plain; charset=") + DQ +
         "US-ASCII" + DQ + CRLF + "Content-transfer-encoding: 7bit" + CRLF + CRLF;
}

std::string plainText(const MessageContent& m) {
  return m.messageBodyPlain.empty() ? mailtext::htmlToText(m.messageBody, true) : m.messageBodyPlain;
}

// The plain and the HTML alternative with boundary x.
std::string alternative(const MessageContent& m, const std::string& x) {
  return "--" + x + CRLF + textPart(false) + plainText(m) + CRLF + CRLF + "--" + x + CRLF + textPart(true) +
         m.messageBody + CRLF + CRLF;
}

// The alternative nested in a part of the outer boundary b.
std::string nested(const MessageContent& m, const std::string& b, const std::string& x) {
  return "--" + b + CRLF + "Content-type: multipart/alternative; boundary=" + DQ + x + DQ + CRLF + CRLF +
         alternative(m, x) + "--" + x + "--" + CRLF + CRLF;
}

std::string attachmentPart(const ComposerRules& rules, const char* nameWord, const std::string& name,
                           const std::string& encoded) {
  return "Content-Type: application/octet-stream; " + mimeParameter(nameWord, name) + CRLF +
         "Content-Transfer-Encoding: base64" + CRLF + "Content-Disposition: attachment;" + CRLF + "\t" +
         mimeParameter(rules.fileNameParameter, name) + CRLF + CRLF + encoded;
}

bool printableAscii(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

std::string escapeQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The characters an extended parameter value may carry unencoded.
bool attributeChar(unsigned char c) {
  if (isalnum(c)) return true;
  for (char allowed : std::string_view("!#$&+-.^_`|~"))
    if (c == static_cast<unsigned char>(allowed)) return true;
  return false;
}

std::string percentEncoded(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (attributeChar(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool hasAttachment(const MessageContent& m) { return !m.attachments.empty() || !m.attachmentFileName.empty(); }

bool isHtml(const ComposerRules& rules, const MessageContent& m) {
  return contentTypeAsWritten(rules, m) == "text/html;";
}

bool wantsParts(const MessageContent& m) {
  return m.mimeEncode || strncasecmp(m.contentType.c_str(), "multipart/", 10) == 0;
}

std::string quotedDisplayName(std::string_view name) { return DQ + escapeQuoted(name) + DQ; }

std::string mimeParameter(std::string_view attribute, std::string_view value) {
  const std::string name(attribute);
  const std::string separator = std::string(";") + CRLF + "\t";
  if (printableAscii(value)) {
    if (value.size() + 2 <= kQuotedParameterLimit) return name + "=" + quotedDisplayName(value);
    std::string out;
    for (size_t at = 0, n = 0; at < value.size(); at += kPieceLength, ++n) {
      if (n > 0) out += separator;
      out += name + "*" + std::to_string(n) + "=" + quotedDisplayName(value.substr(at, kPieceLength));
    }
    return out;
  }
  const std::string encoded = percentEncoded(Utf8ToWindows1252KeepingBytes(value));
  const std::string prefix = "windows-1252''";
  if (encoded.size() <= kPieceLength) return name + "*=" + prefix + encoded;
  std::string out;
  size_t at = 0;
  for (size_t n = 0; at < encoded.size(); ++n) {
    size_t length = std::min(kPieceLength, encoded.size() - at);
    // A piece never ends inside a %XX.
    if (at + length < encoded.size()) {
      if (encoded[at + length - 1] == '%') length -= 1;
      else if (length >= 2 && encoded[at + length - 2] == '%') length -= 2;
    }
    if (n > 0) out += separator;
    out += name + "*" + std::to_string(n) + "*=" + (n == 0 ? prefix : "") + encoded.substr(at, length);
    at += length;
  }
  return out;
}

std::string addressList(const std::string& addresses, const std::string& displayNames, bool trimAddresses) {
  std::string out;
  int count = mailtext::countFields(addresses, ';');
  for (int i = 1; i <= count; ++i) {
    std::string address = mailtext::getField(addresses, ';', i);
    if (trimAddresses) address = trimBlanks(address);
    std::string name = mailtext::getField(displayNames, ';', i);
    if (i > 1) out += std::string(", ") + CRLF + "\t";
    if (name.empty())
      out += address;
    else
      out += quotedDisplayName(name) + " <" + address + ">";
  }
  return out;
}

std::string buildHeader(const ComposerRules& rules, const MessageContent& m, std::string& boundary,
                        const std::string& date, const std::string& messageIdName) {
  std::string h;
  if (m.mailFromDisplayName.empty())
    h += "From: <" + m.mailFrom + ">" + CRLF;
  else
    h += "From: " + quotedDisplayName(m.mailFromDisplayName) + " <" + m.mailFrom + ">" + CRLF;
  h += "To: " + addressList(m.mailTo, m.mailToDisplayName, true) + CRLF;
  if (!m.mailCC.empty()) h += "CC: " + addressList(m.mailCC, m.mailCCDisplayName, false) + CRLF;
  h += "Subject: " + m.subject + CRLF;
  h += "Date: " + date + CRLF;
  const std::string extra = rules.addedHeadersReplaceOwn ? lower(m.extraHeaders) : std::string();
  if (extra.find("x-mailer:") == std::string::npos) h += std::string("X-Mailer: Zelvane") + CRLF;
  if (extra.find("message-id:") == std::string::npos)
    h += "Message-ID: <" + messageIdName + "@" + m.heloDomain + ">" + CRLF;
  const bool mixed = hasAttachment(m) || wantsParts(m);
  const bool alternatives = !mixed && rules.htmlAlternatives && isHtml(rules, m);
  if (mixed || alternatives) {
    if (boundary.empty()) boundary = mailtext::newMimeBoundary();
    h += std::string("MIME-Version: 1.0") + CRLF + "Content-Type: " +
         (mixed ? "multipart/mixed;" : "multipart/alternative;") + CRLF + "\t" + "boundary=" + DQ + boundary + DQ +
         CRLF;
  } else if (!m.contentType.empty()) {
    h += "Content-Type: " + contentTypeAsWritten(rules, m) + CRLF;
  }
  h += m.extraHeaders;
  h += CRLF;
  return h;
}

std::string buildBody(const ComposerRules& rules, const MessageContent& m, const std::string& b,
                      const std::string& p, const FileEncoder& encode) {
  const bool html = isHtml(rules, m);
  const bool alternatives = html && rules.htmlAlternatives;
  const std::string end = std::string(CRLF) + CRLF;
  const std::string close = "--" + b + "--";
  // The first part when files follow: the text, or both alternatives.
  auto firstPart = [&] { return alternatives ? nested(m, b, p) : "--" + b + CRLF + textPart(html) + m.messageBody; };
  if (!m.attachments.empty()) {
    std::string body = firstPart();
    for (const ListedAttachment& a : m.attachments)
      body += std::string(CRLF) + CRLF + "--" + b + CRLF + attachmentPart(rules, "name", a.name, encode(a.path));
    return body + CRLF + CRLF + close + end;
  }
  if (!m.attachmentFileName.empty()) {
    std::string single = attachmentPart(rules, "Name", m.attachmentName, encode(m.attachmentFileName));
    if (alternatives) return firstPart() + CRLF + "--" + b + CRLF + single + CRLF + CRLF + close + CRLF + end;
    return firstPart() + CRLF + CRLF + "--" + b + CRLF + single + CRLF + CRLF + close + end;
  }
  if (wantsParts(m)) return "--" + b + CRLF + textPart(html) + m.messageBody + CRLF + CRLF + close + end;
  if (alternatives) return alternative(m, b) + close + end;
  return m.messageBody + CRLF;
}

std::string formatRfc822Date(time_t when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int east = -zv::tz::biasMinutesAt(when);
  struct tm local {};
  localtime_r(&when, &local);
  const int size = std::abs(east);
  char text[64];
  snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[local.tm_wday % 7], local.tm_mday,
           kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
           east < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

std::string newMessageIdName() {
  char name[40] = "";
  NewMessageFileName(name);
  return name;
}

}  // namespace zv::mail
