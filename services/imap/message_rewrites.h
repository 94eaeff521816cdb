// The two rewrites of the current message file (the session's selected
// folder and CurrentMessageFile) that STORE makes: its X-Read line from
// CurrentMessage.SeenFlag, and a private "X-ZV-<name>" header line. Both go
// through the store's header rewrite, which replaces the file whole.
#pragma once

namespace zv::imap {

struct Session;

// 1, also when the file could not be rewritten (it is then unchanged).
int UpdateReadHeader(Session& session);
// The store's result.
int SetPrivateHeader(Session& session, const char* name, const char* value);

}  // namespace zv::imap
