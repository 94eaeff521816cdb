// CAPA: the capability list, in AUTHORIZATION and in TRANSACTION (its row's
// state mask).
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

int POP3_CAPA(POP3Session* session, const char*, int, char* reply) {
  BeginCommand(session, "CAPA");
  if (session->State == POP3_AUTHORIZATION)
    return Reply(session, reply, "+OK Capability list follows\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n", POP3_REPLY_OK);
  return Reply(session, reply, "+OK Capability list follows\r\nTOP\r\nUSER\r\nUIDL\r\nIMPLEMENTATION Zelvane\r\n.\r\n",
               POP3_REPLY_OK);
}

}  // namespace zv::pop
