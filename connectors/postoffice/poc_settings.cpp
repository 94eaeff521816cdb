// Reading the connector's settings.
#include "connectors/postoffice/poc_settings.h"

#include <mutex>

#include "common/settings/tables/connectors.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "connectors/queue/command_files.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "store/api/store_settings.h"

namespace zv::poc {
namespace {

namespace root = zv::settings::root;
namespace smtp = zv::settings::smtp;
using zv::settings::readNumber;
using zv::settings::readText;

ConnectorSettings g_settings;

// A queue folder below the root, made when missing.
std::string queueFolder(const char* queue, bool messages) {
  if (g_settings.ConnectorRoot.empty()) return {};
  std::string folder = zv::queue::QueueDirectory(g_settings.ConnectorRoot, "SF", queue);
  if (folder.empty()) return {};
  if (messages) folder = zv::path::join(folder, "Messages");
  zv::path::createDirectories(folder);
  return zv::path::resolve(folder);
}

}  // namespace

const ConnectorSettings& Settings() { return g_settings; }
ConnectorSettings& MutableSettings() { return g_settings; }

int LoadConnectorSettings() {
  ConnectorSettings s;
  static_cast<sf::Values&>(s) = sf::load();
  // The store reads the root key's switch; the connector follows it.
  s.AllowCustomPostofficePaths = readNumber(root::AllowCustomPostofficePaths);
  s.BadMailDirectory = readText(root::BadMailDirectory);
  // An empty setting would scatter bad mail at the file system's root.
  if (s.BadMailDirectory.empty()) s.BadMailDirectory = zv::path::join(zv::home::homeDirectory(), "queues/BadMail");
  s.LocalDomainName = readText(smtp::LocalDomainName);
  s.BadMailSender = readText(smtp::BadMailNotificationSenderAddress);
  s.MaximumInboundRecipients = readNumber(smtp::MaximumInboundRecipients);
  s.ConnectorRoot = readText(zv::settings::connectors::ConnectorRootDirectory);
  if (!s.ConnectorRoot.empty())
    s.OutgoingDirectory = zv::queue::QueueDirectory(s.ConnectorRoot, "SF", "Outgoing");
  else
    s.OutgoingDirectory = s.OutboundQueueDirectory;
  // Items are read, written and removed below <root>/SF: an outgoing queue
  // given alone names its root when it is <root>/SF/Outgoing.
  if (s.ConnectorRoot.empty() && !s.OutgoingDirectory.empty()) {
    const std::string queue = zv::path::toNative(s.OutgoingDirectory);
    const std::string connector = zv::path::parent(queue);
    if (zv::path::equalNoCase(zv::path::fileName(queue), "Outgoing") &&
        zv::path::equalNoCase(zv::path::fileName(connector), "SF"))
      s.ConnectorRoot = zv::path::parent(connector);
  }
  s.MailRoot = readText(root::MailRoot);
  if (s.MailRoot.empty()) s.MailRoot = s.MailRootDirectory;
  // Without either, the store's own root, so both look in one place.
  if (s.MailRoot.empty()) s.MailRoot = zv::store::ReadProcessSettings().mailRoot;
  s.ConfigurationDirectory = readText(root::ConfigurationDirectory);
  s.UpdateStatistics = readNumber(root::UpdateStatistics);
  g_settings = s;
  return 1;
}

uint32_t NoNDRGeneration() {
  uint32_t mode = readNumber(sf::NoNDRGeneration);
  if (mode == 2) mode = readNumber(smtp::NoNDRGeneration);
  return mode;
}

std::string InboundDirectory() { return queueFolder("Inbound", false); }
std::string OutgoingMessagesDirectory() {
  if (g_settings.OutgoingDirectory.empty()) return {};
  std::string folder = zv::path::join(g_settings.OutgoingDirectory, "Messages");
  return zv::path::resolve(folder);
}
std::string InboundMessagesDirectory() { return queueFolder("Inbound", true); }

}  // namespace zv::poc
