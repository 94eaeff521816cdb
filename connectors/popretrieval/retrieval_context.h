// The state of one retrieval thread: the account it fetches, the connection,
// the last command exchange (for the logs) and the message being spooled.
// Made by the master thread, then owned by the retrieval thread alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/tcp_client.h"

struct POPRetrieverRecord;

namespace zv::popc {

struct HistoryCache;

struct RetrievalContext {
  std::string CommandVerb;  // "CONN", "APOP", "USER", "PASS", ...
  std::string CommandText;  // last command, cut at its first CR
  std::string ReplyText;    // its reply, cut at its first CR
  std::string Sender;       // "[SMTP:<Bad Mail Notification Sender Address>]"
  std::string MessageID;    // queue item name of the message being spooled
  std::string RemoteAddress;
  std::string LocalAddress;
  std::string QueueFolder = "POP";
  std::string Agent = "POP-IN";
  std::string Postoffice = "Unknown";
  std::string Recipients;   // "[SF:<postoffice>/<mailbox>]"
  std::string Password;
  std::string UserName;
  std::string ComputerName;
  std::string Status;       // "", "Spooling", "UnDelivered"
  std::string Mailbox;
  zv::net::TcpClient Connection;
  int Socket = -1;      // the connection's descriptor number, kept for the logs
  bool Closed = false;  // the connection was closed
  uint32_t CommandTimeoutMs = 0;  // how long a send or receive may wait; 0 without end
  int32_t LeaveOnServer = 0;
  int32_t DownloadNewOnly = 0;
  int32_t APOP = 0;
  int32_t Port = 110;
  std::string HistoryFile;  // DownloadedMessagesFile
  std::string UniqueId;     // of the current message; empty when not asked
  std::shared_ptr<HistoryCache> History;  // the download history as last read
  // Spooled in this conversation and not yet known to be on disk; the ids
  // of kept messages to record once they are.
  std::vector<std::string> UnsettledFiles;
  std::vector<std::string> PendingHistory;
  int64_t TimeAcquired = 0;
  int64_t BytesSent = 0;
  int64_t BytesReceived = 0;
  uint32_t TimeTaken = 0;
  std::string MailServer;
  std::FILE* MessageFile = nullptr;
  std::string MessageFilePath;  // where the message is written until it is complete
  uint32_t StartTick = 0;
};

// A fresh context for an account: the reset values, then the account's fields.
void FillRetrievalContext(RetrievalContext& context, const POPRetrieverRecord& account);

}  // namespace zv::popc
