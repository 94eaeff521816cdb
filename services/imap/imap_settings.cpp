// Reading the IMAP settings from the registry.
#include "services/imap/imap_settings.h"

#include "common/settings/tables/bindings.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/security.h"
#include "common/settings/tables/smtp.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/server_instance.h"
#include "services/imap/imap_providers.h"

using namespace zv::runtime;

namespace zv::imap {

namespace {

namespace root = zv::settings::root;
using zv::settings::readNumber;
using zv::settings::readText;

// The subkey of the service's W3C field switches.
constexpr std::string_view kW3CService = "IMAP";

}  // namespace

IMAPSettings& IMAPOptions() {
  static IMAPSettings settings;
  return settings;
}

int ReadIMAPOptions() {
  IMAPSettings& s = IMAPOptions();
  static_cast<imap_table::Values&>(s) = imap_table::load();
  s.UpdateStatistics = readNumber(root::UpdateStatistics);
  s.ConfigurationDirectory = readText(root::ConfigurationDirectory);
  s.ApplicationDirectory = readText(root::ApplicationDirectory);
  s.DataDirectory = readText(root::DataDirectory);
  if (!s.MailRootDirectory.empty())
    s.MailRootPath = s.MailRootDirectory;
  else if (!s.MailRoot.empty())
    s.MailRootPath = s.MailRoot;
  else
    s.MailRootPath = s.DataDirectory.substr(0, 1000) + "\\POSTOFFICES";
  s.IndexCommitMode = readNumber(root::IndexCommitMode);
  if (s.IndexCommitMode == 4) s.IndexCommitMode = 1;

  LoadStoreAndPostofficeProviders();

  s.StoreEventNotificationMode = readNumber(root::StoreEventNotificationMode);
  s.ConfigurationDirectory = readText(root::ConfigurationDirectory);
  s.DefaultSSLCertificate = readText(zv::settings::security::DefaultSSLCertificate);
  s.W3C = zv::settings::service_w3c::load(kW3CService);
  s.LocalDomainName = readText(zv::settings::smtp::LocalDomainName);
  s.AccountBindingMode = readNumber(zv::settings::bindings::AccountBindingMode);

  CreateServerInstanceID(ServerInstance);
  ConsolePrint("Server Instance: %s\n", ServerInstance);
  return 1;
}

uint32_t GetW3CLoggingRolloverFrequency() { return readNumber(imap_table::W3CLoggingRolloverFrequency); }
uint32_t GetActivityLogEnabled() { return readNumber(imap_table::ActivityLogEnabled); }
uint32_t GetW3CLoggingEnabled() { return readNumber(imap_table::W3CLoggingEnabled); }
uint32_t GetAlternatePortEnabled() { return readNumber(imap_table::AlternatePortEnabled); }
uint32_t GetAlternatePort() { return readNumber(imap_table::AlternatePort); }
uint32_t GetPublicFoldersEnabled() { return readNumber(imap_table::PublicFoldersEnabled); }
uint32_t GetMonitoringStatus() { return readNumber(imap_table::MonitoringStatus); }
uint32_t GetMonitoringPort() { return readNumber(imap_table::MonitoringPort); }

// A stored 0 is out of the declared bounds and reads as 80: no time-out at
// all would let an idle socket hold its thread for ever.
uint32_t GetCommandTimeout() { return readNumber(imap_table::CommandTimeout); }
uint32_t GetSessionTerminationTimeOut() { return readNumber(imap_table::SessionTerminationTimeOut); }
uint32_t GetMaximumConversationErrors() { return readNumber(imap_table::MaximumConversationErrors); }

uint32_t AuthenticatedReceiveTimeout(uint32_t commandTimeout) {
  constexpr uint32_t kThirtyMinutes = 30 * 60;
  return commandTimeout > kThirtyMinutes ? commandTimeout : kThirtyMinutes;
}

}  // namespace zv::imap
