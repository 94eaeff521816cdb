// STAT, LIST and UIDL: the counts, sizes and unique ids of the messages not
// marked deleted, under their listing numbers.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

enum class Column { Size, UniqueId };

std::string entryLine(long number, const MessageListEntry& entry, Column column) {
  char line[160];
  if (column == Column::Size)
    std::snprintf(line, sizeof line, "%ld %lld\r\n", number, static_cast<long long>(entry.Size));
  else
    std::snprintf(line, sizeof line, "%ld %.*s\r\n", number, static_cast<int>(MessageUniqueId(entry).size()),
                  MessageUniqueId(entry).data());
  return line;
}

// LIST and UIDL: the whole listing in one send, or one message's line.
int listing(POP3Session* session, const char* line, int length, char* reply, const char* verb, Column column) {
  BeginCommand(session, verb);
  MessageListing* l = session->Listing;
  if (length <= 5) {
    std::string text;
    char status[64];
    if (column == Column::Size)
      std::snprintf(status, sizeof status, "+OK %d %lld\r\n", l->ActiveCount, static_cast<long long>(l->ActiveSize));
    else
      std::snprintf(status, sizeof status, "+OK\r\n");
    try {
      text = status;
      for (uint32_t i = 0; i < l->Count; ++i) {
        if (!(l->Entries[i].Flags & MESSAGE_MARKED_DELETED)) text += entryLine(static_cast<long>(i) + 1, l->Entries[i], column);
      }
      text += ".\r\n";
    } catch (const std::bad_alloc&) {
      return Reply(session, reply, "-ERR Could not handle this\r\n", POP3_REPLY_ERROR);
    }
    SendToClient(session, text);
    SetResponseText(session, verb);
    WriteLogEntries(session);
    return POP3_REPLY_SENT;
  }
  const long number = MessageNumberArgument(line);
  if (number == 0) return Reply(session, reply, "-ERR Bad argument\r\n", POP3_REPLY_ERROR);
  const MessageListEntry* entry = ListedMessage(l, number);
  if (!entry) return Reply(session, reply, "-ERR No such message\r\n", POP3_REPLY_ERROR);
  return Reply(session, reply, "+OK " + entryLine(number, *entry, column), POP3_REPLY_OK);
}

}  // namespace

int POP3_STAT(POP3Session* session, const char*, int, char* reply) {
  BeginCommand(session, "STAT");
  char text[64];
  std::snprintf(text, sizeof text, "+OK %d %lld\r\n", session->Listing->ActiveCount,
                static_cast<long long>(session->Listing->ActiveSize));
  const int result = Reply(session, reply, text, POP3_REPLY_OK);
  const uint32_t delay = session->Service->settings.CommandDelay;
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return result;
}

int POP3_LIST(POP3Session* session, const char* line, int length, char* reply) {
  return listing(session, line, length, reply, "LIST", Column::Size);
}

int POP3_UIDL(POP3Session* session, const char* line, int length, char* reply) {
  return listing(session, line, length, reply, "UIDL", Column::UniqueId);
}

}  // namespace zv::pop
