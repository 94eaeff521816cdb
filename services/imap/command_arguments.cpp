// The argument reader of the command handlers.
#include "services/imap/command_arguments.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "services/runtime/framework_output.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"

using namespace zv::runtime;

namespace zv::imap {

namespace {

// Upper bound of a single receive; ReadLiteral loops, so a longer literal arrives in several
// pieces.
constexpr int kLiteralReadChunk = 4095;

const char* skipSpaces(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// Looks in the configured extensions text at each call, so changing that setting also decides
// whether "{n+}" is accepted.
bool literalPlusAnnounced() { return IMAPOptions().Extensions.find("LITERAL+") != std::string::npos; }

// The client's next bytes would otherwise be taken as this argument (a
// password, for LOGIN): the command ends here with BAD.
const char* refuseArgument(Session& session, char* out) {
  // The flag outlasts this call: later ReadArgument calls return null with an empty value while it
  // is set. Callers test it and return without a reply of their own.
  out[0] = '\0';
  session.command.ArgumentRefused = 1;
  session.command.LiteralReceived = 0;
  SendTaggedReply(session, "%s BAD Invalid literal.\r\n", session.command.Tag);
  return nullptr;
}

// Takes "{n}" or "{n+}" with p on the brace. Returns the place in the command text behind any
// literal bytes already there, or null once refused.
const char* readLiteralArgument(Session& session, const char* p, char* out, int size) {
  const char* digits = p + 1;
  const char* q = digits;
  long long n = 0;
  while (*q >= '0' && *q <= '9') {
    n = n * 10 + (*q - '0');
    // Tested after each digit, so n cannot overflow however many digits come, and the literal
    // keeps room for its terminator: with size 512, "{511}" passes and "{512}" is refused.
    if (n >= size) return refuseArgument(session, out);
    ++q;
  }
  const bool nonSynchronising = *q == '+';
  if (nonSynchronising) ++q;
  // Refuses "{}", a missing closing brace, and "{5+}" when LITERAL+ is not configured.
  if (q == digits || *q != '}' || (nonSynchronising && !literalPlusAnnounced())) return refuseArgument(session, out);
  ++q;
  while (*q == '\r' || *q == '\n') ++q;
  session.command.LastArgumentKind = ARGUMENT_KIND_LITERAL;
  session.command.LiteralReceived = 0;
  // A client sending "{n}" waits for the go-ahead before its data, while one sending "{n+}" does
  // not. If the go-ahead cannot be sent, out is not written and LiteralReceived stays 0, which
  // tells DrainLiteralLine that nothing is left to drain.
  if (nonSynchronising || SendResponse(session, "+ go ahead\r\n", -1, 0, 1) > 0) {
    session.command.LiteralReceived = 1;
    // Part of the literal may already stand in the command text: of 10 bytes with 4 present,
    // ReadLiteral copies 4 and receives 6, and q moves on by 4.
    const int fromText = static_cast<int>(strnlen(q, static_cast<size_t>(n)));
    ReadLiteral(session, out, q, static_cast<int>(n), size, 1);
    q += fromText;
  }
  return q;
}

// Stops at the closing quote, a CR, the end of the text or size - 1 characters. Returns the place
// behind the quote, or where it stopped if there was none.
const char* readQuoted(const char* p, char* out, int size) {
  ++p;
  int used = 0;
  while (*p && *p != '"' && *p != '\r' && used < size - 1) {
    // The two quoted specials; any other backslash stands for itself.
    if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
    out[used++] = *p++;
  }
  out[used] = '\0';
  return *p == '"' ? p + 1 : p;
}

// Returns the delimiter itself, not the place behind it. An atom too long for out is cut, and its
// remainder is what the returned pointer shows.
const char* readAtom(const char* p, char* out, int size) {
  int used = 0;
  while (*p && *p != ' ' && *p != '\r' && used < size - 1) out[used++] = *p++;
  out[used] = '\0';
  return p;
}

}  // namespace

const char* ReadArgument(Session& session, const char* text, char* out, int size, int quotedAllowed) {
  // Must be taken before the next line resets the kind, as it records whether the previous
  // argument was a literal.
  const bool afterLiteral = session.command.LastArgumentKind == ARGUMENT_KIND_LITERAL && session.command.LiteralReceived;
  session.command.LastArgumentKind = ARGUMENT_KIND_ATOM;
  if (size <= 0) return nullptr;
  if (session.command.ArgumentRefused) {
    out[0] = '\0';
    return nullptr;
  }
  if (!text || !*text) {
    // Only a literal's command line goes on in the client's next line.
    if (!afterLiteral) {
      out[0] = '\0';
      return nullptr;
    }
    std::vector<char> received(static_cast<size_t>(size) + 1);
    const int n = ReceiveLine(session, received.data(), size + 1);
    if (n <= 0) {
      out[0] = '\0';
      return nullptr;
    }
    // The kind is already reset to atom, so an empty line ends the nested call instead of waiting
    // for yet another. Its result would point into received, which dies here; the value is in out
    // and null is returned.
    ReadArgument(session, received.data(), out, size, quotedAllowed);
    return nullptr;
  }
  const char* p = skipSpaces(text);
  if (*p == '{') return readLiteralArgument(session, p, out, size);
  if (quotedAllowed && *p == '"') return readQuoted(p, out, size);
  return readAtom(p, out, size);
}

// Takes what text already holds, then receives the rest. At most size - 1 bytes are placed,
// leaving room for the terminator, and the count returned is smaller than n if the connection
// gives no more.
int ReadLiteral(Session& session, char* out, const char* text, int n, int size, int terminate) {
  const int wanted = n < size - 1 ? n : size - 1;
  int placed = 0;
  if (text) {
    while (placed < wanted && text[placed]) {
      out[placed] = text[placed];
      ++placed;
    }
  }
  while (placed < wanted) {
    const int missing = wanted - placed;
    const int got = ReceiveData(session, out + placed, missing < kLiteralReadChunk ? missing : kLiteralReadChunk, 0);
    if (got <= 0) break;
    placed += got;
  }
  if (terminate) out[placed] = '\0';
  return placed;
}

int DrainLiteralLine(Session& session, const char* rest) {
  const char* remaining = rest ? rest : "";
  // A literal refused without a continuation was never sent: its command
  // line ended with the announcement.
  if (!session.command.LiteralReceived || std::strchr(remaining, '\n')) return 0;
  const int room = kArgumentSize - static_cast<int>(std::strlen(remaining));
  if (room <= 0) return 0;
  std::vector<char> drained(static_cast<size_t>(room) + 1);
  ReceiveLine(session, drained.data(), room + 1);
  // What follows a login's literal may be the rest of a password the
  // literal's count cut short.
  if (session.connection.ConcealInput)
    ConsolePrint("Param Buffer Trimmed: ****\n");
  else
    ConsolePrint("Param Buffer Trimmed: %s%s\n", remaining, drained.data());
  // The buffer may hold part of a password; a plain memset just before it is freed could be
  // optimised away.
  OPENSSL_cleanse(drained.data(), drained.size());
  return 0;
}

// With terminate set, out needs limit + 1 bytes: "abc" with limit 2 stores "ab" and a terminator
// at index 2.
int CopyUntilDelimiter(char* out, const char* text, char delimiter, int limit, int terminate) {
  int copied = 0;
  while (text[copied] && text[copied] != delimiter && text[copied] != '\r' && copied < limit) {
    out[copied] = text[copied];
    ++copied;
  }
  if (terminate) out[copied] = '\0';
  return copied;
}

// The start marker must match in case, the end marker need not, and its last occurrence counts:
// "x<a>b>" between "<" and ">" gives "a>b". No size is passed, so out must hold the whole stretch
// and its terminator.
char* TextBeforeLast(const char* text, const char* startMarker, const char* endMarker, char* out) {
  const char* start = std::strstr(text, startMarker);
  if (!start) return nullptr;
  start += std::strlen(startMarker);
  if (!*start) return nullptr;
  const size_t endLength = std::strlen(endMarker);
  const char* last = nullptr;
  for (const char* p = start + 1; *p && endLength; ++p) {
    if (strncasecmp(p, endMarker, endLength) == 0) last = p;
  }
  if (!last) return nullptr;
  std::memcpy(out, start, static_cast<size_t>(last - start));
  out[last - start] = '\0';
  return out;
}

// Reads one argument and moves text to the next. After a literal, text becomes empty because the
// rest of that line has been drained. On false, text and out are unchanged and BAD is already
// sent.
bool ReadArgumentText(Session& session, const char*& text, std::string& out) {
  char value[kArgumentSize + 1] = "";
  const char* rest = ReadArgument(session, text, value, kArgumentSize, 1);
  if (session.command.ArgumentRefused) return false;
  out = value;
  if (session.command.LastArgumentKind == ARGUMENT_KIND_LITERAL) {
    DrainLiteralLine(session, rest);
    rest = nullptr;
  }
  text = rest ? rest : "";
  while (*text == ' ') ++text;
  return true;
}

// Skips the length of word without comparing it, so the caller must have matched the subcommand
// first, as UIDCommand does. For "UID STORE 1:3 FLAGS" the result starts at the blank before
// "1:3", inside the command's own buffer.
const char* UidSubcommandArguments(const Command& command, const char* word) {
  const char* text = command.CommandArguments + std::strlen("UID");
  while (*text == ' ') ++text;
  return text + std::strlen(word);
}

}  // namespace zv::imap
