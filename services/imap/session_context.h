// Session: everything one IMAP connection knows about itself, in four
// members: the connection (socket, addresses, TLS, input not yet taken), the
// login (what LOGIN or AUTHENTICATE collected, wiped when the record ends),
// the selection (the selected folder and what the session keeps of it) and
// the state of the command being run (tag, arguments, reply buffers, the
// message at hand). Command handlers take the session and its command.
//
// The connection thread owns the record from accept to close (SessionRecord).
// It lives in its own zero-filled mapping, kept and zeroed again for the next
// connection, so the large buffers cost memory only once a command touches
// them; its texts and what the record owns beyond its bytes (the view, the
// kept folder, the notification thread) it holds in owning members that let
// go of it when the record ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::tls {
struct SSLConnection;
struct ServerCredentials;
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::runtime {
struct NotificationThread;
}  // namespace zv::runtime

namespace zv::imap {

struct SessionViewState;
struct FetchSessionState;

constexpr int kSendBufferSize = 8192;
constexpr int kResponseTextSize = 32768;
constexpr int kCommandArgumentsSize = 2052;
constexpr int kPendingInputSize = 16384;
constexpr int kLineBufferSize = 8192;
// What one receive from the client takes at most.
constexpr int kReceiveSize = 8191;

// The message a command is working on (FETCH, SEARCH, STORE).
struct CurrentMessageRecord {
  char HeaderText[24000];
  char To[24000];
  char Cc[24000];
  char FromHeader[512];
  char From[512];
  char ReplyTo[512];
  char MessageID[512];
  int32_t IsMultipartMixed;
  char ReceivedDate[64];  // YYYY-MM-DDTHH:MM:SS
  char Date[64];
  char Subject[1024];
  int32_t SeenFlag;
  char Class[128];
  int32_t Priority;
  uint32_t ModifiedDate;
  uint16_t DosTime;
  uint16_t DosDate;
};

// The widths of the record's texts: a text is kept to one character less
// than its width, as the record's fixed fields kept them before.
inline constexpr size_t kNameWidth = 128;  // mailbox, postoffice, login name
inline constexpr size_t kMethodWidth = 32;
inline constexpr size_t kFolderNameWidth = 255;
inline constexpr size_t kPathWidth = 1024;
inline constexpr size_t kAddressWidth = 64;
inline constexpr size_t kLocalAddressWidth = 100;
inline constexpr size_t kComputerNameWidth = 272;
inline constexpr size_t kServiceTagWidth = 16;

// The text cut to width - 1 characters.
inline void SetBounded(std::string& field, std::string_view text, size_t width) {
  field.assign(text.substr(0, width - 1));
}

// What LOGIN or AUTHENTICATE collected.
struct SessionCredentials {
  uint32_t Flags;
  char Password[128];
  std::string Mailbox;
  std::string Method;
  std::string Postoffice;
  std::string LoginName;
  uint32_t Result;
};

// The selected folder's index state, filled by the folder commands.
struct SessionFolderIndex {
  std::string FolderPath;
  int32_t Count;
  int32_t ProfileCounter;  // the activity log's resource column
};

// How the owning members let go of what they own (each where its type is
// known: session_view.cpp, cmd_fetch.cpp, session_notifications.cpp).
struct SessionViewRelease {
  void operator()(SessionViewState* view) const;
};
struct FetchStateRelease {
  void operator()(FetchSessionState* state) const;
};
struct NotificationThreadEnd {
  void operator()(zv::runtime::NotificationThread* thread) const;
};

// The connection: who the client is, how it is reached, what it sent that
// no command took yet.
struct ClientConnection {
  int Socket;
  std::string ClientAddress;
  std::string LocalAddress;
  int32_t LocalPort;
  std::string AgentName;
  std::string ComputerName;
  std::string ServiceTag;
  int32_t StartTime;
  uint32_t SessionActive;
  int32_t BytesSent;
  int32_t BytesReceived;
  int32_t LastSendResult;
  int32_t UnknownCommandCount;
  // The port's credentials (kept by the framework until the process ends)
  // and the connection's TLS state (the session host's); null on a plain
  // port.
  zv::tls::ServerCredentials* SSLCredentials;
  zv::tls::SSLConnection* SSLConnection;
  // Ended (and joined) when the record ends, if nobody did before.
  std::unique_ptr<zv::runtime::NotificationThread, NotificationThreadEnd> NotificationThread;
  // The thread's NotificationHandle, written into the activity registry.
  int64_t NotificationHandle;
  // Held for each write to the client, so that a notification never lands
  // inside a reply; null while the session has no notification thread. The
  // connection thread owns the mutex.
  std::mutex* SendLock;
  // Received bytes that no command line has taken yet. Handlers that read
  // from the client (literals, AUTHENTICATE answers) take from here first,
  // so input that arrived early is neither lost nor read twice.
  char Pending[kPendingInputSize];
  int32_t PendingLength;
  // The connection thread's receive buffer and the command line it hands
  // to the dispatcher: pages of the record (zeroed with it) rather than two
  // blocks of the shared heap per session.
  char Received[kReceiveSize + 1];
  char Line[kLineBufferSize + 1];
  // Set while LOGIN and AUTHENTICATE read secrets: received text is then
  // never copied where the logs read it.
  int32_t ConcealInput;
  // The receive time-out now applied to the socket, in seconds.
  int32_t ReceiveTimeoutSeconds;
};

// The login: its secret (the password, kept in a fixed field so that no
// copy of it is left behind in freed memory) is wiped when the record ends.
struct SessionLogin {
  SessionCredentials Credentials;
  int32_t AuthState;  // 0 not authenticated, 1 authenticated
  std::string Postoffice;
  ~SessionLogin();
};

// The selected folder and what the session keeps of it.
struct SessionSelection {
  std::string SelectedFolder;
  // 1 while the folder in SelectedFolder was opened by EXAMINE: nothing
  // may remove its messages.
  int32_t SelectedReadOnly;
  SessionFolderIndex FolderIndex;
  // The folder name and the activity registry root its line was written
  // to when it was selected (the root is not looked up again while the
  // name is still SelectedFolder).
  std::string RegisteredFolder;
  std::string RegisteredRoot;
  int32_t FetchThrottleCount;
  // The selected folder as its client knows it; null while none is.
  std::unique_ptr<SessionViewState, SessionViewRelease> View;
  // What FETCH keeps between commands (the selected folder's open index,
  // the structure of the message fetched last); null until the first FETCH.
  std::unique_ptr<FetchSessionState, FetchStateRelease> FetchState;
};

// The command being run: its words, its reply, the message at hand.
struct Command {
  CurrentMessageRecord CurrentMessage;
  char CurrentMessageFile[64];
  int32_t CurrentMessageNumber;
  uint32_t CurrentMessageSize;
  char CurrentMessageFlags[256];
  uint32_t CurrentMessageUID;

  char Tag[32];
  char CommandName[64];
  char CommandArguments[kCommandArgumentsSize];
  char SendBuffer[kSendBufferSize];
  int32_t SendBufferLength;
  char ResponseText[kResponseTextSize];
  uint32_t TimeTaken;
  uint32_t CommandStartClock;
  int32_t Unbuffered;
  int32_t W3CLineWritten;
  int32_t ActivityLineWritten;
  int32_t CommandFlag3;
  int32_t LastArgumentKind;  // 2 after a {n} literal
  // 1 when the last literal was asked for and read, so the rest of its
  // command line still follows on the connection.
  int32_t LiteralReceived;
  // 1 once an argument of the current command was refused and answered BAD:
  // nothing more of the command is read.
  int32_t ArgumentRefused;
  // 1 while the reply to a line that may be a secret goes out: the logs
  // keep the reply with its tag masked.
  int32_t MaskReplyTag;
  // 1 while a command runs whose reply uses sequence numbers (FETCH, STORE,
  // SEARCH): messages expunged meanwhile are not announced yet.
  int32_t HoldExpunges;
};

struct Session {
  ClientConnection connection;
  SessionLogin login;
  SessionSelection selection;
  // The command being run; the dispatcher hands it to the handler.
  Command command;
};

// A zeroed record in a mapping of its own; null when memory runs out.
Session* SessionContext_Allocate();
// Ends the record (its secret wiped, what it owns let go) and zeroes it for
// reuse, or gives the memory back.
void SessionContext_Free(Session* session);
// Unmaps the records kept for reuse (a burst of sessions leaves the pages
// they wrote in memory, zero as they are); how many went.
size_t SessionContext_ReleaseSpares();

struct SessionRecordRelease {
  void operator()(Session* session) const { SessionContext_Free(session); }
};
// The connection thread's record.
using SessionRecord = std::unique_ptr<Session, SessionRecordRelease>;
inline SessionRecord NewSessionRecord() { return SessionRecord(SessionContext_Allocate()); }

}  // namespace zv::imap
