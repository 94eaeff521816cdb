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

struct SessionContext;

int CapabilityCommand(SessionContext* session);
int LoginCommand(SessionContext* session);
int AuthenticateCommand(SessionContext* session);
int LogoutCommand(SessionContext* session);

int NoopCommand(SessionContext* session);
int CheckCommand(SessionContext* session);

int UIDCommand(SessionContext* session);
int FetchCommand(SessionContext* session);
// UID FETCH, called by UIDCommand for that subcommand.
int UidFetchCommand(SessionContext* session);
// UID STORE, UID COPY and UID SEARCH, likewise.
int UidStoreCommand(SessionContext* session);
int UidCopyCommand(SessionContext* session);
int UidSearchCommand(SessionContext* session);
int ListCommand(SessionContext* session);
int LsubCommand(SessionContext* session);
int NamespaceCommand(SessionContext* session);
int SubscribeCommand(SessionContext* session);
int UnsubscribeCommand(SessionContext* session);
int CreateCommand(SessionContext* session);
int DeleteCommand(SessionContext* session);
int RenameCommand(SessionContext* session);
int SelectCommand(SessionContext* session);
int ExamineCommand(SessionContext* session);
int StatusCommand(SessionContext* session);
int CloseCommand(SessionContext* session);
int IMAPMsgEXPUNGE(SessionContext* session);
int SearchCommand(SessionContext* session);
int StoreCommand(SessionContext* session);
int CopyCommand(SessionContext* session);
int AppendCommand(SessionContext* session);
// IDLE runs until DONE; text that followed DONE goes back into lineBuffer.
int IdleCommand(SessionContext* session, char* lineBuffer);

}  // namespace zv::imap
