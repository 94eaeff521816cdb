// Small routines over RFC 822 message files and header texts that read and
// change a message without parsing it fully: a header line's value, a
// parameter inside a header value (a MIME boundary, an attachment's file
// name), setting one header line of a file, reading the body, and encoding
// a text for use inside a header. They keep no state; the IMAP service, the
// postoffice connector and the filters compile them in.
#pragma once

#include <span>

struct TextBuffer;

namespace zv::store {

// First character that is neither a blank nor a TAB; null for no text.
const char* SkipBlanks(const char* text);
// First blank, TAB, ";", CR, LF or the end of the text.
const char* FindValueEnd(const char* text);

// The text after the line's first ":" without leading blanks, cut to
// capacity - 1: 1. A line without ":" gives an empty output and 0.
int GetHeaderValue(char* output, int capacity, const char* line);
// name includes its "=" ("boundary="), found without case. A quoted value
// runs to the next quote, CR, LF or ";", any other to the next CR, LF or
// ";". 1 found (cut to capacity - 1), 0 absent or empty.
int GetHeaderParameter(const char* header, const char* name, char* output, int capacity);
// name without "=". A quoted value runs to the next quote (none: a message
// and 0), any other to FindValueEnd. 0 also when it does not fit.
int GetQuotedParameter(const char* text, const char* name, char* output, int capacity);

// Sets the header line "name: value" of a message file: every line of that
// name is replaced, or the line is added before the empty line that ends the
// header. CR and LF in the value become blanks, so a value can never add
// lines of its own. The file is replaced whole; failures are reported on
// standard output and leave it as it was. 1.
int SetMessageHeader(const char* path, const char* name, const char* value);

// The body (everything after the first empty line), line ends as LF, cut at
// the buffer's capacity; a file that cannot be opened gives an empty body. 1.
int ReadMessageBody(const char* path, TextBuffer* body);

// Bytes below 0x20, 0x7F, 0x80 and above, "=", "?" and "_" as "=XX"; reads
// at most maxCharacters (negative: no limit). 1; 0 when output cannot hold
// it all (three times the characters read plus one): it then holds the
// characters that fit, no escape cut.
int EncodeQuotedPrintable(const char* text, int maxCharacters, std::span<char> output);

}  // namespace zv::store
