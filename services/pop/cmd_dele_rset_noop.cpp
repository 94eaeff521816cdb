// DELE, RSET and NOOP: the deletion marks of the session's listing (nothing
// reaches the disk before QUIT), and the idle command.
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

// Keeps the deletion marks in the session's Listing, together with the count and size of the
// messages still active. DELE finds the entry by its number, marks it and takes it out of both
// totals; RSET clears the marks and restores the totals; NOOP just replies.
int POP3_DELE(POP3Session* session, const char* line, int length, char* reply) {
  BeginCommand(session, "DELE");
  // 0 stands for a missing number too, so both cases get the same reply.
  const long number = length <= 5 ? 0 : MessageNumberArgument(line);
  if (number == 0) return Reply(session, reply, "-ERR Bad argument\r\n", POP3_REPLY_ERROR);
  MessageListEntry* entry = ListedMessage(session->Listing, number);
  if (!entry) return Reply(session, reply, "-ERR No such message\r\n", POP3_REPLY_ERROR);
  entry->Flags |= MESSAGE_MARKED_DELETED;
  session->Listing->ActiveCount -= 1;
  // With messages of 100, 200 and 300 bytes, DELE 2 leaves a count of 2 and a size of 400.
  session->Listing->ActiveSize -= entry->Size;
  return Reply(session, reply, "+OK\r\n", POP3_REPLY_OK);
}

int POP3_RSET(POP3Session* session, const char*, int, char* reply) {
  BeginCommand(session, "RSET");
  MessageListing* l = session->Listing;
  for (uint32_t i = 0; i < l->Count; ++i) l->Entries[i].Flags &= ~MESSAGE_MARKED_DELETED;
  // DELE leaves Count and TotalSize alone, so copying them back is right however many messages
  // were marked.
  l->ActiveCount = static_cast<int32_t>(l->Count);
  l->ActiveSize = l->TotalSize;
  return Reply(session, reply, "+OK\r\n", POP3_REPLY_OK);
}

int POP3_NOOP(POP3Session* session, const char*, int, char* reply) {
  BeginCommand(session, "NOOP");
  return Reply(session, reply, "+OK\r\n", POP3_REPLY_OK);
}

}  // namespace zv::pop
