// RETR and the message sender: the file's bytes as they are, every line that
// begins with "." sent with a second one in front (also where the line end
// and the dot fall into different blocks, and for a dot as the first byte),
// then the terminator: ".\r\n" after a message that ends with CRLF,
// "\r\n.\r\n" after one that does not, so nothing is added to the
// message's own lines. A dot after a bare LF is doubled too: a client that
// takes LF for a line end must never meet a lone "." inside a message.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Where the stream stands between blocks: the last two bytes sent.
struct StuffingState {
  char previous = '\n';  // the status line's CRLF: a first dot is at a line start
  char beforePrevious = '\r';
  bool atLineStart() const { return previous == '\n'; }
  bool afterCRLF() const { return beforePrevious == '\r' && previous == '\n'; }
};

// Appends the block to out, a dot put before every dot that starts a line:
// the runs between such dots are copied whole.
void stuffBlock(const char* data, size_t size, StuffingState& state, std::string& out) {
  if (size == 0) return;
  if (data[0] == '.' && state.atLineStart()) out += '.';
  const char* end = data + size;
  const char* run = data;
  for (const char* at = data; at < end;) {
    const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (!lineEnd || lineEnd + 1 >= end) break;
    if (lineEnd[1] == '.') {
      out.append(run, static_cast<size_t>(lineEnd + 1 - run));
      out += '.';
      run = lineEnd + 1;
    }
    at = lineEnd + 1;
  }
  out.append(run, static_cast<size_t>(end - run));
  state.beforePrevious = size >= 2 ? data[size - 2] : state.previous;
  state.previous = data[size - 1];
}

}  // namespace

int SendMessageFile(POP3Session* session, int messageIndex, MessageListing* listing, const char* folder) {
  const MessageListEntry& entry = listing->Entries[messageIndex];
  const std::string path = zv::path::resolve(zv::path::join(zv::path::toNative(folder), entry.FileName));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    WriteDebugLog("Could not open message file for reading.\n");
    return 3;
  }
  // The reply goes out in pieces of about the block size: the status line
  // with the first block, the terminator with the last.
  char status[64];
  std::snprintf(status, sizeof status, "+OK %lld octets\r\n", static_cast<long long>(entry.Size));
  const size_t chunk = session->SendChunkSize ? session->SendChunkSize : 1024;
  std::string out;
  out.reserve(2 * chunk + sizeof status);
  out = status;
  std::vector<char> block(chunk);
  StuffingState state;
  bool sent = true;
  while (sent) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    stuffBlock(block.data(), static_cast<size_t>(n), state, out);
    if (out.size() < chunk) continue;
    sent = SendToClient(session, out);
    out.clear();
    if (!sent) session->Service->service.debugFormat("Failed to send socket data to remote server (error %d).\n", errno);
  }
  ::close(fd);
  out += state.afterCRLF() ? ".\r\n" : "\r\n.\r\n";
  const bool ended = SendToClient(session, out);
  return sent && ended ? 1 : 0;
}

int POP3_RETR(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "RETR");
  if (length <= 5) return Reply(session, reply, "-ERR Bad argument\r\n", POP3_REPLY_ERROR);
  const long number = MessageNumberArgument(line);
  if (number == 0) return Reply(session, reply, "-ERR Bad argument\r\n", POP3_REPLY_ERROR);
  const MessageListEntry* entry = ListedMessage(session->Listing, number);
  if (!entry) return Reply(session, reply, "-ERR No such message\r\n", POP3_REPLY_ERROR);
  session->BytesSent = 0;
  if (SendMessageFile(session, static_cast<int>(number - 1), session->Listing, session->MailboxFolder) == 3)
    return Reply(session, reply, "-ERR Message unavailable\r\n", POP3_REPLY_ERROR);
  char text[64];
  std::snprintf(text, sizeof text, "+OK %lld octets", static_cast<long long>(entry->Size));
  SetResponseText(session, text);
  WriteLogEntries(session);
  return POP3_REPLY_SENT;
}

}  // namespace zv::pop
