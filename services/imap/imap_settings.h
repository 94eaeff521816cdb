// The IMAP service's configuration: the process-wide settings read once at
// start by ReadIMAPOptions (a change needs a restart) and the getters that
// read the registry again at every call. Sessions read the settings without
// a lock; they are written before the first listener thread starts.
#pragma once

#include <cstdint>

#include "common/registry_access.h"
#define IMAP_KEY ZV_ROOT_KEY "\\Services\\IMAP"

struct IMAPSettings {
  uint32_t UpdateStatistics = 0;
  char ConfigurationDirectory[1024] = "";
  char ApplicationDirectory[1024] = "";
  char DataDirectory[1024] = "";
  char MailRoot[1024] = "";
  uint32_t IndexCommitMode = 0;
  uint32_t CommitFetches = 2;
  uint32_t W3CLogMode = 1;
  uint32_t ActivityLogMode = 1;
  uint32_t FolderCacheMode = 1;
  uint32_t StoreEventNotificationMode = 0;
  char ActivityLogDirectory[1024] = "";
  char DebugLogFileDirectory[1024] = "";
  char W3CLoggingDirectory[1024] = "";
  char DefaultSSLCertificate[1024] = "";
  char InboundServerBindings[1024] = "(All)";
  uint32_t ListenPort = 143;
  uint32_t ListenPortSSLEnabled = 0;
  uint32_t AlternatePortSSLEnabled = 0;
  uint32_t ActivityLoggingLevel = 1;
  uint32_t ParameterMode = 0;
  uint32_t IndexThrottleMode = 0;
  uint32_t IndexThrottleWait = 1000;
  uint32_t IndexThrottleInterval = 300;
  uint32_t FetchThrottleMode = 0;
  uint32_t FetchThrottleWait = 1000;
  uint32_t FetchThrottleInterval = 1000;
  // 0: CREATE makes the superior folders a name needs (clients create
  // "a/b" without "a" and expect it to work); 1: it refuses them.
  uint32_t PathCreationMode = 0;
  uint32_t RemoteNotificationMode = 0;
  uint32_t CharsetIndexingMode = 1;
  uint32_t StatusIndexMode = 1;
  uint32_t MemoryProvider = 1;
  uint32_t MessagePartCacheMode = 0;
  uint32_t DebugLogLevel = 5;
  char LocalDomainName[1024] = "";
  uint32_t IndexFilesEnabled = 0;
  uint32_t CachedFetchMode = 0;
  uint32_t AssumeOrderedIndexing = 1;
  uint32_t IdleTimeout = 28800;
  // How often an idling session checks its folder (ms).
  uint32_t IdleCheckInterval = 10000;
  uint32_t ResourceProfiling = 0;
  // Megabytes the process keeps of what it worked out about message files
  // (envelopes, the layout of their headers, their sizes); 0 keeps none.
  uint32_t MessageCacheSize = 128;
  // Seconds without a session after which the process drops what it keeps
  // of indexes and message files; 0 keeps it while the process runs.
  uint32_t CacheIdleTime = 10;
  uint32_t QuickFolders = 0;
  uint32_t LogNotifications = 0;
  char Extensions[1024] = "AUTH=LOGIN AUTH=CRAM-MD5";
  uint32_t AccountBindingMode = 0;

  // The W3C field switches (IMAPKEY\Logging\W3C), in header order.
  uint32_t W3CDate = 1;
  uint32_t W3CTime = 1;
  uint32_t W3CClientIP = 1;
  uint32_t W3CAgent = 1;
  uint32_t W3CAccount = 1;
  uint32_t W3CServerIP = 1;
  uint32_t W3CServerPort = 1;
  uint32_t W3CMethod = 1;
  uint32_t W3CUriStem = 1;
  uint32_t W3CUriQuery = 1;
  uint32_t W3CComputerName = 1;
  uint32_t W3CBytesSent = 1;
  uint32_t W3CBytesReceived = 1;
  uint32_t W3CTimeTaken = 1;
};

// The settings of this process.
IMAPSettings& IMAPOptions();

// Reads every setting in the documented order; the provider libraries are
// loaded on the way (imap_service.h). Returns 1.
int ReadIMAPOptions();

// A DWORD of IMAPKEY, or the default when missing.
uint32_t ReadIMAPDword(const char* valueName, uint32_t defaultValue);

// Getters that read the registry at every call.
uint32_t GetW3CLoggingRolloverFrequency();
uint32_t GetMaximumRecvThreads();
uint32_t GetLimitReceiveThreads();
uint32_t GetDebugEnabled();
uint32_t GetActivityLogEnabled();
uint32_t GetW3CLoggingEnabled();
uint32_t GetAlternatePortEnabled();
uint32_t GetAlternatePort();
uint32_t GetPublicFoldersEnabled();
uint32_t GetMonitoringStatus();
uint32_t GetMonitoringPort();

// Read by each connection thread at its start.
uint32_t GetCommandTimeout();  // seconds, 80 when missing or 0
uint32_t GetSessionTerminationTimeOut();
uint32_t GetMaximumConversationErrors();

// An authenticated session may stay idle this long (seconds): the command
// time-out, but never less than 30 minutes.
uint32_t AuthenticatedReceiveTimeout(uint32_t commandTimeout);
