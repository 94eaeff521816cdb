// Reading a command's arguments: atoms, quoted strings (a backslash escapes
// a double quote or a backslash) and literals written {n}, for which the
// reader sends the continuation "+ go ahead" and takes the n bytes from the
// client. Also the small text cutters that the FETCH, COPY, STORE and UID
// handlers share.
#pragma once

#include <string>

namespace zv::imap {

struct Session;
struct Command;

constexpr int kArgumentSize = 1023;
constexpr int ARGUMENT_KIND_ATOM = 0;  // also a quoted string
constexpr int ARGUMENT_KIND_LITERAL = 2;

// Reads one argument from text, or from the connection when text is null or
// empty and the previous argument was a literal the client sent (then
// nothing is left to parse and the result is null). Returns the position
// after the argument, or null. Sets LastArgumentKind. A literal whose size
// is not a number that fits the argument, or a non-synchronising literal
// that CAPABILITY does not announce, is answered with a tagged BAD at once;
// ArgumentRefused is then set, the result is null and no further argument
// of the command is read.
const char* ReadArgument(Session& session, const char* text, char* out, int size, int quotedAllowed);
// One argument into out, text moved past it and its blanks (to "" after a
// literal, whose line is drained). False when it was refused (and answered).
bool ReadArgumentText(Session& session, const char*& text, std::string& out);
// The text after "UID <word>" of a UID command.
const char* UidSubcommandArguments(const Command& command, const char* word);
// Reads the rest of the command line after a literal. Returns 0.
int DrainLiteralLine(Session& session, const char* rest);
// The n bytes of a literal: first from text, then from the connection.
// Returns the number of bytes placed in out.
int ReadLiteral(Session& session, char* out, const char* text, int n, int size, int terminate);

// Copies until the delimiter, a CR, the end of the text or limit characters.
int CopyUntilDelimiter(char* out, const char* text, char delimiter, int limit, int terminate);
// The text after the first startMarker (exact case) up to the last endMarker
// (any case) not at its very start; null when there is none.
char* TextBeforeLast(const char* text, const char* startMarker, const char* endMarker, char* out);

}  // namespace zv::imap
