// QUIT: the end of a session; in TRANSACTION it first deletes the marked
// messages and gives the mailbox back.
#include "services/pop/mailbox_lock.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

int POP3_QUIT(POP3Session* session, const char*, int, char* reply) {
  BeginCommand(session, "QUIT");
  if (session->State == POP3_TRANSACTION) {
    session->State = POP3_UPDATE;
    try {
      DeleteMarkedMessages(session->Listing, session->MailboxFolder, session);
    } catch (...) {
      WriteDebugLog("Error: 130 Exception quit\n");
    }
    FreeListing(session->Listing);
    if (session->LockHeld == 1) UnlockMailbox(session->LockHandle);
    session->LockHeld = 0;
    session->LockHandle = nullptr;
    session->Listing = nullptr;
  }
  session->State = POP3_ENDED;
  return Reply(session, reply, "+OK Goodbye\r\n", POP3_REPLY_CLOSE);
}

}  // namespace zv::pop
