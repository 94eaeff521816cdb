// Small text routines of the mail-sending clients: ";"-separated fields,
// MIME boundaries, the plain text of an HTML body, recipient lists without
// repeats, base64 in 76-character lines, and the CR LF and dot
// transparency of SMTP data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::mailtext {

// 1 plus the number of delimiters, at most 50.
int countFields(std::string_view text, char delimiter);
// Field n counted from 1; empty when there is none.
std::string getField(std::string_view text, char delimiter, int n);

// "--=_NextPart_000_000B_" + 8 hex digits + "." + 8 hex digits of a new GUID.
std::string newMimeBoundary();
// The plain text of an HTML body: its own CR LF removed, the first title,
// style and script blocks dropped, <BR> (and the start of a TD, DIV or LI)
// made CR LF, &nbsp; a blank, every other tag removed; without
// keepLineBreaks the CR LF go back to <BR> at the end.
std::string htmlToText(std::string_view html, bool keepLineBreaks);

// Lower-cased, split at ";" (at "," when there is none), first of repeated
// addresses kept, blanks around an entry trimmed and empty entries dropped.
std::vector<std::string> uniqueAddresses(std::string_view list);
// The recipients of one send: lower-cased, split at ";" (at "," when there
// is none), no more than the first 50 entries looked at, repeated and empty
// entries dropped; blanks around an entry stay unless trimBlanks.
std::vector<std::string> recipientList(std::string_view list, bool trimBlanks);

// Base64 with CR LF after every 76 output characters, except that a text of
// one line (76 characters or fewer) has none.
std::string base64Lines(const uint8_t* bytes, size_t count);
std::string base64Text(std::string_view text);  // one line, empty for empty

// Every bare CR or LF becomes CR LF, then a line that begins with "." gets
// one more in front, so only the end-of-data line can end the data.
std::string smtpTransparent(std::string_view text);

// Every LF becomes CR LF, as a file written in text mode has it.
std::string textModeLineEnds(std::string_view text);

}  // namespace zv::mailtext
