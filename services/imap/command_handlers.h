// The command handlers the dispatcher calls, one file per command family:
// cmd_capability.cpp (CAPABILITY, LOGOUT), cmd_login.cpp (LOGIN),
// cmd_authenticate.cpp (AUTHENTICATE), cmd_noop.cpp (NOOP, CHECK),
// cmd_select.cpp (SELECT, EXAMINE), cmd_status.cpp (STATUS),
// cmd_expunge.cpp (EXPUNGE, CLOSE),
// cmd_list.cpp (LIST), cmd_lsub.cpp (LSUB), cmd_namespace.cpp (NAMESPACE),
// cmd_subscribe.cpp (SUBSCRIBE, UNSUBSCRIBE), cmd_fetch.cpp (FETCH and
// UID FETCH), cmd_store.cpp (STORE, UID STORE), cmd_copy_append.cpp (COPY,
// UID COPY, APPEND), cmd_search.cpp (SEARCH, UID SEARCH) and cmd_uid.cpp.
// Each takes the session and returns an integer; the dispatcher passes on
// only the results of UID and FETCH.
#pragma once

namespace zv::imap {

struct Session;

int CapabilityCommand(Session& session);
int LoginCommand(Session& session);
int AuthenticateCommand(Session& session);
int LogoutCommand(Session& session);

int NoopCommand(Session& session);
int CheckCommand(Session& session);

int UIDCommand(Session& session);
int FetchCommand(Session& session);
// UID FETCH, called by UIDCommand for that subcommand.
int UidFetchCommand(Session& session);
// UID STORE, UID COPY and UID SEARCH, likewise.
int UidStoreCommand(Session& session);
int UidCopyCommand(Session& session);
int UidSearchCommand(Session& session);
int ListCommand(Session& session);
int LsubCommand(Session& session);
int NamespaceCommand(Session& session);
int SubscribeCommand(Session& session);
int UnsubscribeCommand(Session& session);
int CreateCommand(Session& session);
int DeleteCommand(Session& session);
int RenameCommand(Session& session);
int SelectCommand(Session& session);
int ExamineCommand(Session& session);
int StatusCommand(Session& session);
int CloseCommand(Session& session);
int IMAPMsgEXPUNGE(Session& session);
int SearchCommand(Session& session);
int StoreCommand(Session& session);
int CopyCommand(Session& session);
int AppendCommand(Session& session);
// IDLE runs until DONE; text that followed DONE goes back into lineBuffer.
int IdleCommand(Session& session, char* lineBuffer);

}  // namespace zv::imap
