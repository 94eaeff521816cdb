// FETCH items and the texts they render to: the item list parser, IMAP
// strings, the internal date, ENVELOPE with its address lists, and the
// body structure (BODY and BODYSTRUCTURE) of a parsed message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/imap/mime_structure.h"

namespace zv::imap {

struct FetchItem {
  enum Kind {
    Flags,
    Uid,
    InternalDate,
    Rfc822Size,
    Envelope,
    Body,           // the body structure without extension data
    BodyStructure,  // with extension data
    Rfc822,
    Rfc822Header,
    Rfc822Text,
    BodySection,    // BODY[...] and BODY.PEEK[...]
  };
  Kind kind = Flags;
  bool peek = false;
  std::string section;  // as the client wrote it, between the brackets
  bool partial = false;
  uint64_t partialStart = 0;
  uint64_t partialLength = 0;

  // Whether fetching the item marks the message \Seen.
  bool MarksSeen() const { return (kind == BodySection && !peek) || kind == Rfc822 || kind == Rfc822Text; }
};

// "ALL", "FAST", "FULL", one item, or a parenthesised list. False for a
// list that is not understood (an unknown name, a bracket or partial not
// closed, a partial without its length).
bool ParseFetchItems(std::string_view text, std::vector<FetchItem>& items);

// A quoted string, or a literal for text a quoted string cannot carry.
std::string ImapString(std::string_view text);
// NIL for empty text, else ImapString.
std::string ImapNString(std::string_view text);

// "17-Jul-1996 02:44:25 +0000" from the store's "1996-07-17T02:44:25"
// (UTC); empty for a text of another shape.
std::string FormatInternalDate(std::string_view isoDate);

struct EnvelopeAddress {
  std::string name, route, mailbox, host;
  bool groupStart = false;  // (NIL NIL "group" NIL)
  bool groupEnd = false;    // (NIL NIL NIL NIL)
};
std::vector<EnvelopeAddress> ParseAddressList(std::string_view value);
std::string RenderAddressList(std::string_view value);
std::string RenderEnvelope(const EnvelopeFields& fields);

// "(...)" for the entity; extensible adds the extension data of
// BODYSTRUCTURE.
std::string RenderBodyStructure(const MimeEntity& entity, bool extensible);

}  // namespace zv::imap
