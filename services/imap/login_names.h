// How a login name splits into mailbox and postoffice, shared by LOGIN and
// the AUTHENTICATE mechanisms: the mailbox is the name up to the first "@",
// the postoffice what follows up to the next "@". Without an "@" the session
// keeps a postoffice only when its local address is bound to one.
#pragma once

namespace zv::imap {

struct Session;

void ApplyLoginName(Session& session, const char* loginName);

}  // namespace zv::imap
