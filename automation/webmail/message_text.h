// The text of one web-page mail message: the header lines, then the body
// unchanged or as MIME parts (plain and HTML alternatives, base64
// attachments). The header is built before the SMTP conversation, the body
// once the server has taken DATA.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv::webmail {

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

// Base64 text of a file (CR LF after every 76 characters); throws on any
// file error.
using FileEncoder = std::function<std::string(const std::string& path)>;

bool hasAttachment(const MessageContent& m);
// ContentType with ";" appended when missing is exactly "text/html;".
bool isHtml(const MessageContent& m);

// "From: ..." up to and with the empty line that ends the header. boundary
// is set when the header opens a multipart body (from newBoundary).
std::string buildHeader(const MessageContent& m, std::string& boundary, const std::string& date,
                        const std::string& messageIdName);
// The body and the line ends before the end-of-data line ("." CR LF, which
// the caller adds after transparency).
// innerBoundary is used for the nested alternative of an HTML body with
// attachments.
std::string buildBody(const MessageContent& m, const std::string& boundary, const std::string& innerBoundary,
                      const FileEncoder& encode);

// An address list for To and CC: entries with display names, the second
// and later on continuation lines.
std::string addressList(const std::string& addresses, const std::string& displayNames, bool trimAddresses);

}  // namespace zv::webmail
