// The POP3 session record and the session thread. One thread per
// connection: the client-address check, the greeting with its APOP
// timestamp, the assembly of CRLF-ended command lines from the byte stream
// (at most 16384 bytes pending), the hand-over of each line to the
// dispatcher, the replies, and the end of the session, which releases the
// mailbox lock but deletes nothing (only QUIT deletes).
#pragma once

#include <cstdint>
#include <string>

#include "tls/tls_layer.h"
#include "services/runtime/connection_table.h"
#include "services/framework/line_reader.h"
#include "services/framework/service_listener.h"
#include "services/framework/session_registry.h"
#include "services/pop/pop_context.h"

namespace zv::pop {

struct MessageListing;
struct MailboxLock;
struct POP3Input;

// States of a session.
constexpr int32_t POP3_AUTHORIZATION = 1;
constexpr int32_t POP3_USER_GIVEN = 2;
constexpr int32_t POP3_TRANSACTION = 3;
constexpr int32_t POP3_UPDATE = 4;
constexpr int32_t POP3_ENDED = 5;

struct POP3Session {
  zv::runtime::ConnectionEntry* ConnectionEntryPtr;
  uint32_t StartTime;
  int32_t State;
  int32_t Reserved1;
  MailboxLock* LockHandle;  // the held TempLock, or null
  char Reserved2[8];
  int32_t TopByteCount;
  MessageListing* Listing;
  char UserName[128];
  char MailboxFolder[1024];
  char APOPTimestamp[1024];
  int Socket;
  int32_t Reserved3;
  char CommandName[64];
  char CommandLine[2048];
  char ResponseText[3136];
  char ClientAddress[64];
  char LocalAddress[64];
  char AgentName[64];
  char Postoffice[128];
  char ComputerName[80];
  char AuthUser[128];
  char Password[128];  // the AUTH login's password; wiped at the end
  int32_t BytesSent;
  int32_t BytesReceived;
  int32_t TimeTaken;
  uint32_t SendChunkSize;
  int32_t LockHeld;
  uint32_t LastLogClock;
  zv::tls::ServerCredentials* SSLCredentials;
  zv::tls::SSLConnection* SSLConnection;
  // Beyond the record: the local port (W3C s-port) and the pending input,
  // which AUTH exchanges read their lines from too.
  int ServerPort;
  POP3Input* Input;
  // The mailbox of the login being opened; its folders are made when missing.
  char LoginMailbox[128];
  // What the commands work from: the service's settings, logs and providers.
  PopContext* Service = &POP3Context();
};

// Pending input of a session: received text not yet handed on.
constexpr size_t kPendingInputLimit = 16384;
constexpr int kReceiveSize = 8191;

struct POP3Input {
  char Data[kPendingInputLimit];
  int32_t Length = 0;
  zv::svc::LineReader reader() { return zv::svc::LineReader(Data, Length, static_cast<int>(kPendingInputLimit)); }
};

// Receives the next client line for an exchange inside a command (AUTH):
// first from what is pending, else from the connection; the line without
// its CRLF. False when the connection closed, failed or timed out before a
// byte came (an unfinished line that arrived is returned as it is).
bool ReceiveExchangeLine(POP3Session* session, std::string& line);

// Starts the session of an accepted client on a session thread, which takes
// the block over; false when no thread could be started (the caller still
// owns the block).
bool StartPOP3Session(zv::svc::AcceptedClient* connection);
// Runs the session on the calling thread and frees the block.
void POP3SessionThread(zv::svc::AcceptedClient* connection);

// The process-wide APOP switch: "APOP Enabled" as the latest greeting read it.
int APOPSwitch();

// The running sessions: the monitoring agent's count, and at stop every
// session's connection is shut down, so its next receive ends it.
zv::svc::SessionRegistry& POP3Sessions();

// "<pid.digits@host>": the APOP timestamp and the CRAM-MD5 challenge, with
// digits from the secure random source.
std::string MakeChallengeText(size_t hostLength);

}  // namespace zv::pop
