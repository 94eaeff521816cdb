// The text of one mail message as the Message sender writes it: the header
// block (From, To, CC, Subject, Date, X-Mailer, Message-ID, the MIME lines,
// added headers), then the body unchanged or as MIME parts: a text part, a
// plain and an HTML alternative, base64 file attachments. The callers differ
// only in a few rules (ComposerRules). Display names and attachment names
// are quoted, so no name can add an address or a parameter of its own.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::mail {

struct ListedAttachment {
  std::string path;
  std::string name;
};

struct MessageContent {
  std::string mailFrom, mailFromDisplayName;
  std::string mailTo, mailToDisplayName;
  std::string mailCC, mailCCDisplayName;
  std::string subject;
  std::string messageBody, messageBodyPlain;
  std::string contentType;
  std::string attachmentFileName, attachmentName;
  std::vector<ListedAttachment> attachments;
  bool mimeEncode = false;
  std::string extraHeaders;  // each added header followed by CR LF
  std::string heloDomain;    // for the Message-ID
};

struct ComposerRules {
  // X-Mailer and Message-ID are left out when an added header carries one.
  bool addedHeadersReplaceOwn = true;
  // An HTML body gets a plain alternative (multipart/alternative); without
  // it only the text part's label says HTML.
  bool htmlAlternatives = true;
  // The content type is judged and written with ";" at its end.
  bool contentTypeSemicolon = true;
  // The file name parameter of Content-Disposition, as the caller spells it.
  const char* fileNameParameter = "filename";
};

// Base64 text of a file (CR LF after every 76 characters).
using FileEncoder = std::function<std::string(const std::string& path)>;

bool hasAttachment(const MessageContent& m);
// The content type, with ";" when the rules add it, is exactly "text/html;".
bool isHtml(const ComposerRules& rules, const MessageContent& m);
// The body goes out as MIME parts although nothing is attached: MIMEEncode,
// or a multipart content type (which would have no boundary otherwise).
bool wantsParts(const MessageContent& m);

// "From: ..." up to and with the empty line that ends the header. boundary
// is set when the header opens a multipart body (a new one unless given).
std::string buildHeader(const ComposerRules& rules, const MessageContent& m, std::string& boundary,
                        const std::string& date, const std::string& messageIdName);
// The body and the line ends before the end-of-data line ("." CR LF, which
// the caller adds after transparency). innerBoundary is the nested
// alternative's, for an HTML body with attachments.
std::string buildBody(const ComposerRules& rules, const MessageContent& m, const std::string& boundary,
                      const std::string& innerBoundary, const FileEncoder& encode);

// An address list for To and CC: entries with quoted display names, the
// second and later on continuation lines.
std::string addressList(const std::string& addresses, const std::string& displayNames, bool trimAddresses);
// A display name as a quoted string: '"' and '\' escaped.
std::string quotedDisplayName(std::string_view name);
// One MIME parameter: attribute="value" for a short printable ASCII value;
// longer ones in numbered continuations; any other byte in the extended
// form (charset windows-1252, percent-encoded). Continuations are joined by
// ";" and a folded line.
std::string mimeParameter(std::string_view attribute, std::string_view value);

// "Wed, 7 Jan 2026 08:03:09 +0530": the local time and its offset east of UTC.
std::string formatRfc822Date(time_t when);
// The text before the at sign of a new Message-ID: 32 hex digits and ".MAI".
std::string newMessageIdName();

}  // namespace zv::mail
