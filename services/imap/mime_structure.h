// The MIME structure of a message file, read once from the file line by
// line and kept as byte ranges: every entity (the message, each body part,
// each message inside a message/rfc822 part) knows where its header starts,
// where its body starts and ends, and how many lines the body has. Sections
// of a FETCH are then sent straight from the file by their ranges, so no
// part of a message is ever held whole in memory.
//
// Part numbers follow IMAP: the parts of a multipart are 1, 2, ...; a part
// that is not multipart is part 1 of its message; the parts of a message in
// a message/rfc822 part are numbered below that part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/mime_header.h"

namespace zv::imap {

using MimeParameters = zv::mime::Parameters;

// Header fields an ENVELOPE is made of, unfolded, as written.
struct EnvelopeFields {
  std::string Date, Subject, From, Sender, ReplyTo, To, Cc, Bcc, InReplyTo, MessageID;
  bool HasSender = false, HasReplyTo = false;
};

struct MimeEntity {
  // Content-Type split; both empty when the header has none.
  std::string Type, Subtype;
  MimeParameters Parameters;
  std::string ContentID, Description, Encoding, Language, Md5;
  std::string Disposition;
  MimeParameters DispositionParameters;
  bool HasContentType = false;

  uint64_t HeaderStart = 0;
  uint64_t BodyStart = 0;  // after the empty line that ends the header
  uint64_t BodyEnd = 0;    // the line end before the next delimiter belongs to it
  uint64_t Lines = 0;      // lines of the body

  bool Multipart = false;  // multipart with a boundary: Children hold its parts
  std::vector<MimeEntity> Children;
  std::unique_ptr<MimeEntity> Message;  // the message of a message/rfc822 part
  EnvelopeFields Envelope;              // the message and messages in parts

  bool IsType(std::string_view type) const;
  bool IsText() const;
  bool IsMessageRfc822() const;
  std::string Parameter(std::string_view name) const;
};

struct MimeMessage {
  MimeEntity Root;
  uint64_t FileSize = 0;
};

class MessageView;

// Reads the message (its IMAP view, message_view.h). headerOnly: only the
// message header (for ENVELOPE). False when the file cannot be opened.
bool ParseMimeMessage(const std::string& path, bool headerOnly, MimeMessage& message);
void ParseMimeMessage(const MessageView& view, bool headerOnly, MimeMessage& message);

// What a section names: a byte range of the file, or the header lines of a
// range filtered by field names.
struct SectionRange {
  bool Found = false;
  uint64_t Start = 0;
  uint64_t End = 0;
  // HEADER.FIELDS (NOT): the header range to filter.
  bool FilterFields = false;
  bool NotFields = false;
  std::vector<std::string> FieldNames;
};

// The range of a section text such as "", "HEADER", "1.2", "2.MIME",
// "3.TEXT" or "HEADER.FIELDS (FROM TO)" (without the brackets). Found stays
// false for a part that does not exist or a section not understood.
SectionRange ResolveSection(const MimeMessage& message, std::string_view section);

// The header lines in [start, end) of the message whose field names are (or,
// with notFields, are not) among names, continuation lines kept with their
// field, followed by the empty line. At most limit bytes of lines.
std::string FilterHeaderFields(const std::string& path, uint64_t start, uint64_t end,
                               const std::vector<std::string>& names, bool notFields, size_t limit);
std::string FilterHeaderFields(const MessageView& view, uint64_t start, uint64_t end,
                               const std::vector<std::string>& names, bool notFields, size_t limit);

// The text of a header field value without leading and trailing blanks.
std::string TrimBlanks(std::string_view text);

}  // namespace zv::imap
