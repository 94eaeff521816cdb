// TOP: the header, the empty line that ends it and the first N lines of the
// body, each line ended by CRLF and dot-stuffed. A negative count sends the
// whole message. Lines are sent whole, however long.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_login.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

constexpr int kNumberLength = 19;
constexpr size_t kSendBatch = 8192;

long decimal(const char* text) { return std::strtol(text, nullptr, 10); }

// Reads one line without its LF (and a CR before it); false at the end.
bool readLine(FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

int POP3_TOP(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "TOP");
  if (length < 5) return Reply(session, reply, "-ERR Bad syntax\r\n", POP3_REPLY_ERROR);
  char numberText[kNumberLength + 2] = "";
  char countText[kNumberLength + 2] = "";
  GetDelimitedToken(line, ' ', 2, numberText, kNumberLength);
  int parts = 1;
  for (const char* c = line; *c; ++c) parts += *c == ' ' ? 1 : 0;
  if (parts > 2) GetDelimitedToken(line, ' ', 3, countText, kNumberLength);
  const long number = decimal(numberText);
  const unsigned long lineCount = static_cast<unsigned long>(decimal(countText));
  if (number == 0) return Reply(session, reply, "-ERR Bad syntax\r\n", POP3_REPLY_ERROR);
  const MessageListEntry* entry = ListedMessage(session->Listing, number);
  if (!entry) return Reply(session, reply, "-ERR No such message\r\n", POP3_REPLY_ERROR);

  session->TopByteCount = 0;
  const std::string path =
      zv::path::resolve(zv::path::join(zv::path::toNative(session->MailboxFolder), entry->FileName));
  FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return Reply(session, reply, "-ERR Message unavailable\r\n", POP3_REPLY_ERROR);
  std::string text;
  std::string pending = "+OK\r\n";
  bool inBody = false;
  unsigned long bodyLines = 0;
  bool ok = true;
  while (ok && readLine(file, text)) {
    if (inBody) {
      if (bodyLines >= lineCount) break;
      ++bodyLines;
    }
    if (!text.empty() && text[0] == '.') pending += '.';
    pending += text;
    pending += "\r\n";
    session->TopByteCount += static_cast<int32_t>(text.size() + 2);
    if (!inBody && text.empty()) inBody = true;
    if (pending.size() >= kSendBatch) {
      ok = SendToClient(session, pending);
      pending.clear();
    }
  }
  if (!ok) session->Service->service.debugFormat("Failed to send socket data to remote server (error %d).\n", errno);
  std::fclose(file);
  // The terminator goes out with the last lines.
  if (!ok) pending.clear();
  SendToClient(session, pending + ".\r\n");
  session->BytesSent = session->TopByteCount;
  SetResponseText(session, "+OK");
  WriteLogEntries(session);
  return POP3_REPLY_SENT;
}

}  // namespace zv::pop
