// The command handlers the dispatcher calls, one file per command family:
// cmd_capability.cpp (CAPABILITY, LOGOUT), cmd_login.cpp (LOGIN),
// cmd_authenticate.cpp (AUTHENTICATE), cmd_noop.cpp (NOOP, CHECK),
// cmd_select.cpp (SELECT, EXAMINE), cmd_status.cpp (STATUS),
// cmd_expunge.cpp (EXPUNGE, CLOSE),
// cmd_list.cpp (LIST), cmd_lsub.cpp (LSUB), cmd_namespace.cpp (NAMESPACE),
// cmd_subscribe.cpp (SUBSCRIBE, UNSUBSCRIBE), cmd_fetch.cpp (FETCH and
// UID FETCH), cmd_store.cpp (STORE, UID STORE), cmd_copy_append.cpp (COPY,
// UID COPY, APPEND) and cmd_search.cpp (SEARCH, UID SEARCH).
// Each takes the session and the command it runs and returns an integer;
// the dispatcher passes on only the results of UID and FETCH. What a row of
// the command table needs (state, selected folder) is checked before.
#pragma once

namespace zv::imap {

struct Session;
struct Command;

int CapabilityCommand(Session& session, Command& command);
int LoginCommand(Session& session, Command& command);
int AuthenticateCommand(Session& session, Command& command);
int LogoutCommand(Session& session, Command& command);

int NoopCommand(Session& session, Command& command);
int CheckCommand(Session& session, Command& command);

int FetchCommand(Session& session, Command& command);
// UID FETCH, run by the dispatcher for that form of UID.
int UidFetchCommand(Session& session, Command& command);
// UID STORE, UID COPY and UID SEARCH, likewise.
int UidStoreCommand(Session& session, Command& command);
int UidCopyCommand(Session& session, Command& command);
int UidSearchCommand(Session& session, Command& command);
int ListCommand(Session& session, Command& command);
int LsubCommand(Session& session, Command& command);
int NamespaceCommand(Session& session, Command& command);
int SubscribeCommand(Session& session, Command& command);
int UnsubscribeCommand(Session& session, Command& command);
int CreateCommand(Session& session, Command& command);
int DeleteCommand(Session& session, Command& command);
int RenameCommand(Session& session, Command& command);
int SelectCommand(Session& session, Command& command);
int ExamineCommand(Session& session, Command& command);
int StatusCommand(Session& session, Command& command);
int CloseCommand(Session& session, Command& command);
int IMAPMsgEXPUNGE(Session& session, Command& command);
int SearchCommand(Session& session, Command& command);
int StoreCommand(Session& session, Command& command);
int CopyCommand(Session& session, Command& command);
int AppendCommand(Session& session, Command& command);
// IDLE runs until DONE; text that followed DONE goes back into lineBuffer.
int IdleCommand(Session& session, Command& command, char* lineBuffer);

}  // namespace zv::imap
