// The IMAP service's configuration: the process-wide settings read once at
// start by ReadIMAPOptions (a change needs a restart) and the getters that
// read the registry again at every call, all through their declarations
// (zv::settings::imap and the tables of the other keys the service reads).
// Sessions read the settings without a lock; they are written before the
// first listener thread starts.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/imap.h"
#include "common/settings/tables/service_w3c.h"

namespace zv::imap {

namespace imap_table = zv::settings::imap;

// The service's key, for the framework's readers that take a key.
inline constexpr const char* kImapKey = imap_table::kKey.data();

// The values of the service's key, and those of other keys it reads at start.
struct IMAPSettings : imap_table::Values {
  IMAPSettings() : imap_table::Values(imap_table::defaults()) {}

  // The root key's.
  uint32_t UpdateStatistics = 0;
  std::string ConfigurationDirectory;
  std::string ApplicationDirectory;
  std::string DataDirectory;
  uint32_t IndexCommitMode = 0;  // 4 reads as 1
  uint32_t StoreEventNotificationMode = 0;
  // Mail Root Directory, else Mail Root, else <Data Directory>\POSTOFFICES.
  std::string MailRootPath;
  std::string DefaultSSLCertificate;  // Security
  std::string LocalDomainName;        // the SMTP connector's
  uint32_t AccountBindingMode = 0;    // Bindings
  // The W3C field switches (<IMAP key>\Logging\W3C), in header order.
  zv::settings::service_w3c::Values W3C = zv::settings::service_w3c::defaults();
};

// The settings of this process.
IMAPSettings& IMAPOptions();

// Reads every setting; the provider libraries are loaded on the way
// (imap_service.h). Returns 1.
int ReadIMAPOptions();

// Getters that read the registry at every call.
uint32_t GetW3CLoggingRolloverFrequency();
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

}  // namespace zv::imap
