// SessionContext: everything one IMAP connection knows about itself. The
// connection thread owns it from accept to close; every command handler reads
// and writes it by the field names below. It is a plain record that starts as
// all zero bytes; it lives in its own zero-filled mapping (kept and zeroed
// again for the next connection), so the large buffers cost memory only once
// a command touches them.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

struct SSLConnection;
struct ServerCredentials;
struct SessionViewState;
struct FetchSessionState;

constexpr int kSendBufferSize = 8192;
constexpr int kResponseTextSize = 32768;
constexpr int kCommandArgumentsSize = 2052;
constexpr int kPendingInputSize = 16384;
constexpr int kLineBufferSize = 8192;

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

// What LOGIN or AUTHENTICATE collected.
struct SessionCredentials {
  uint32_t Flags;
  char Password[128];
  char Mailbox[128];
  char Method[32];
  char Postoffice[128];
  char LoginName[128];
  uint32_t Result;
};

// The selected folder's index state, filled by the folder commands.
struct SessionFolderIndex {
  char FolderPath[1024];
  int32_t Count;
  int32_t ProfileCounter;  // the activity log's resource column
};

struct SessionContext {
  CurrentMessageRecord CurrentMessage;
  char CurrentMessageFile[64];
  char SelectedFolder[255];
  char SelectedFolderExtra[769];
  int32_t CurrentMessageNumber;
  uint32_t CurrentMessageSize;
  char CurrentMessageFlags[256];
  uint32_t CurrentMessageUID;

  char CachedPartKey[512];
  void* OpenMessageFile;
  void* CachedPartData;
  char CachedPartName[1024];
  int32_t CachedPartSize;

  SessionCredentials Credentials;
  void* ConnectionEntryPtr;
  int32_t AuthState;  // 0 not authenticated, 1 authenticated
  char CommandName[64];
  char CommandArguments[kCommandArgumentsSize];
  char SendBuffer[kSendBufferSize];
  int32_t SendBufferLength;
  char ResponseText[kResponseTextSize];
  int32_t PendingResponseLength;
  char ClientAddress[64];
  char LocalAddress[100];
  int32_t LocalPort;
  char AgentName[64];
  char Postoffice[128];
  char ComputerName[272];
  int Socket;

  int32_t BytesSent;
  int32_t BytesReceived;
  uint32_t TimeTaken;
  int32_t LastSendResult;
  int32_t UnknownCommandCount;
  uint32_t SessionActive;
  char Tag[32];
  uint32_t CommandStartClock;
  SessionFolderIndex FolderIndex;
  int32_t Unbuffered;
  char ServiceTag[16];
  char* PendingNotifications;
  int32_t StartTime;
  int32_t W3CLineWritten;
  int32_t ActivityLineWritten;
  int32_t CommandFlag3;
  int32_t LastArgumentKind;  // 2 after a {n} literal
  // 1 when the last literal was asked for and read, so the rest of its
  // command line still follows on the connection.
  int32_t LiteralReceived;
  ServerCredentials* SSLCredentials;
  struct SSLConnection* SSLConnection;
  void* NotificationThread;
  // The thread's NotificationHandle, written into the activity registry.
  int64_t NotificationHandle;
  // Held for each write to the client, so that a notification never lands
  // inside a reply; null while the session has no notification thread.
  std::mutex* SendLock;
  int32_t FetchThrottleCount;

  // Received bytes that no command line has taken yet. Handlers that read
  // from the client (literals, AUTHENTICATE answers) take from here first,
  // so input that arrived early is neither lost nor read twice.
  char Pending[kPendingInputSize];
  int32_t PendingLength;
  // Set while LOGIN and AUTHENTICATE read secrets: received text is then
  // never copied where the logs read it.
  int32_t ConcealInput;
  // The receive time-out now applied to the socket, in seconds.
  int32_t ReceiveTimeoutSeconds;
  // 1 once an argument of the current command was refused and answered BAD:
  // nothing more of the command is read.
  int32_t ArgumentRefused;
  // 1 while the reply to a line that may be a secret goes out: the logs
  // keep the reply with its tag masked.
  int32_t MaskReplyTag;
  // 1 while the folder in SelectedFolder was opened by EXAMINE: nothing
  // may remove its messages.
  int32_t SelectedReadOnly;
  // The selected folder as its client knows it; null while none is.
  SessionViewState* View;
  // What FETCH keeps between commands (the selected folder's open index,
  // the structure of the message fetched last); null until the first FETCH.
  FetchSessionState* FetchState;
};

// A zeroed record in a mapping of its own; null when memory runs out.
SessionContext* SessionContext_Allocate();
// Wipes the secrets and zeroes the record for reuse, or gives the memory back.
void SessionContext_Free(SessionContext* session);
