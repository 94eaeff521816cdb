/*
 * Composes the header and body of a mail message as text. Both functions test the same conditions,
 * attachments, mimeEncode and HTML, and must agree: the header announces a multipart kind and the
 * body writes the matching parts. Call buildHeader first, because it fills in an empty boundary
 * that buildBody then needs as its outer one. The small helpers each write one part or group of
 * parts and leave some closing lines to their callers.
 */
#include "automation/webmail/message_text.h"

#include <strings.h>

#include "common/mail_text_routines.h"

namespace zv::webmail {
namespace {

constexpr char CRLF[] = "\r\n";
// A single char, so a concatenation must have a std::string on one side of it; added to a literal
// it would only move the pointer.
constexpr char DQ = '"';

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimBlanks(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  // Without this test a text of blanks alone would make substr throw. Tabs are not trimmed.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string textPart(bool html) {
  // Ends with an empty line, which separates the part's header from its content.
  return std::string(html ? "Content-type: text/html; charset=" : "Content-type: text/plain; charset=") + DQ +
         "US-ASCII" + DQ + CRLF + "Content-transfer-encoding: 7bit" + CRLF + CRLF;
}

std::string plainText(const MessageContent& m) {
  // A plain text set by the script wins; otherwise it is derived from the HTML body.
  return m.messageBodyPlain.empty() ? mailtext::htmlToText(m.messageBody, true) : m.messageBodyPlain;
}

// A(X): the plain and the HTML alternative with boundary X.
std::string alternative(const MessageContent& m, const std::string& x) {
  // Plain comes before HTML because mail readers prefer the last alternative they can show. The
  // closing "--X--" is left to the caller.
  return "--" + x + CRLF + textPart(false) + plainText(m) + CRLF + CRLF + "--" + x + CRLF + textPart(true) +
         m.messageBody + CRLF + CRLF;
}

// N(X): the alternative nested in a part of the outer boundary B.
std::string nested(const MessageContent& m, const std::string& b, const std::string& x) {
  // X must differ from B, or the closing line of the inner group would end the outer one.
  return "--" + b + CRLF + "Content-type: multipart/alternative; boundary=" + DQ + x + DQ + CRLF + CRLF +
         alternative(m, x) + "--" + x + "--" + CRLF + CRLF;
}

std::string attachmentPart(const char* nameWord, const std::string& name, const std::string& encoded) {
  return std::string("Content-Type: application/octet-stream; ") + nameWord + "=" + DQ + name + DQ + CRLF +
         "Content-Transfer-Encoding: base64" + CRLF + "Content-Disposition: attachment;" + CRLF + "\t" +
         "filename=" + DQ + name + DQ + CRLF + CRLF + encoded;
}

}  // namespace

bool hasAttachment(const MessageContent& m) { return !m.attachments.empty() || !m.attachmentFileName.empty(); }

bool isHtml(const MessageContent& m) {
  // Adding the semicolon makes "text/html" and "text/html;" equal. "text/html; charset=utf-8" does
  // not match, nor does "Text/HTML". An empty type is tested first because back() needs a
  // character.
  std::string type = m.contentType;
  if (type.empty() || type.back() != ';') type += ';';
  return type == "text/html;";
}

// Pairs addresses and names by position, counting from 1. Addresses "a; b" with names ";Bob",
// trimmed, give a bare a, a comma, a new line with a tab, then "Bob" <b>. The tab marks the new
// line as a continuation of the same header.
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
      out += DQ + name + DQ + " <" + address + ">";
  }
  return out;
}

std::string buildHeader(const MessageContent& m, std::string& boundary, const std::string& date,
                        const std::string& messageIdName) {
  std::string h;
  if (m.mailFromDisplayName.empty())
    h += "From: <" + m.mailFrom + ">" + CRLF;
  else
    h += "From: " + std::string(1, DQ) + m.mailFromDisplayName + DQ + " <" + m.mailFrom + ">" + CRLF;
  h += "To: " + addressList(m.mailTo, m.mailToDisplayName, true) + CRLF;
  if (!m.mailCC.empty()) h += "CC: " + addressList(m.mailCC, m.mailCCDisplayName, false) + CRLF;
  h += "Subject: " + m.subject + CRLF;
  h += "Date: " + date + CRLF;
  // Lowered only for the search, so a header given in any case suppresses the default one; the
  // text itself is appended unchanged below.
  std::string extra = lower(m.extraHeaders);
  if (extra.find("x-mailer:") == std::string::npos) h += std::string("X-Mailer: Zelvane") + CRLF;
  if (extra.find("message-id:") == std::string::npos)
    h += "Message-ID: <" + messageIdName + "@" + m.heloDomain + ">" + CRLF;
  if (hasAttachment(m) || m.mimeEncode || isHtml(m)) {
    // A boundary passed in is kept. A new one reaches the caller through the reference.
    if (boundary.empty()) boundary = mailtext::newMimeBoundary();
    // Only HTML without attachments and without mimeEncode is announced as alternative, matching
    // the branches of buildBody.
    const char* kind = hasAttachment(m) || m.mimeEncode ? "multipart/mixed;" : "multipart/alternative;";
    h += std::string("MIME-Version: 1.0") + CRLF + "Content-Type: " + kind + CRLF + "\t" + "boundary=" + DQ +
         boundary + DQ + CRLF;
  } else if (!m.contentType.empty()) {
    std::string type = m.contentType;
    if (type.back() != ';') type += ';';
    h += "Content-Type: " + type + CRLF;
  }
  h += m.extraHeaders;
  // Makes the empty line that ends the header, provided extraHeaders is empty or ends with a line
  // break.
  h += CRLF;
  return h;
}

// The branches run in order of precedence: listed attachments, the single file, mimeEncode, HTML
// alone, then plain text. When attachments are listed, attachmentFileName is not used. The inner
// boundary p matters only for HTML with attachments, where the alternatives are nested.
std::string buildBody(const MessageContent& m, const std::string& b, const std::string& p,
                      const FileEncoder& encode) {
  const bool html = isHtml(m);
  const std::string end = std::string(CRLF) + CRLF;
  if (!m.attachments.empty()) {
    std::string body = html ? nested(m, b, p) : "--" + b + CRLF + textPart(false) + m.messageBody;
    for (const ListedAttachment& a : m.attachments)
      body += std::string(CRLF) + CRLF + "--" + b + CRLF + attachmentPart("name", a.name, encode(a.path));
    return body + CRLF + CRLF + "--" + b + "--" + end;
  }
  if (!m.attachmentFileName.empty()) {
    std::string single = attachmentPart("Name", m.attachmentName, encode(m.attachmentFileName));
    if (html)
      return nested(m, b, p) + CRLF + "--" + b + CRLF + single + CRLF + CRLF + "--" + b + "--" + CRLF + end;
    return "--" + b + CRLF + textPart(false) + m.messageBody + CRLF + CRLF + "--" + b + CRLF + single + CRLF +
           CRLF + "--" + b + "--" + end;
  }
  // One part only: HTML sent this way gets no plain alternative.
  if (m.mimeEncode)
    return "--" + b + CRLF + textPart(html) + m.messageBody + CRLF + CRLF + "--" + b + "--" + end;
  // Here the alternatives are the outermost parts, so they use the boundary the header announced.
  if (html) return alternative(m, b) + "--" + b + "--" + end;
  return m.messageBody + CRLF;
}

}  // namespace zv::webmail
