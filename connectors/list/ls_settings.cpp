// Reading the list connector's settings.
#include "connectors/list/ls_settings.h"

#include "common/settings/tables/connectors.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "connectors/queue/command_files.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::lsc {
namespace {

namespace root = zv::settings::root;
namespace smtp = zv::settings::smtp;
using zv::settings::readNumber;
using zv::settings::readText;

// Has no lock: StartListConnector fills it before the collector starts, and Settings() hands out a
// reference to this object, not a copy.
ListConnectorSettings g_settings;

}  // namespace

const ListConnectorSettings& Settings() { return g_settings; }
ListConnectorSettings& MutableSettings() { return g_settings; }

// Empty gives "list", "none" gives "", and "bulk" stays "bulk". The search is case-sensitive and
// matches "none" anywhere in the text.
std::string EffectivePrecedence(const std::string& setting) {
  if (setting.empty()) return "list";
  if (setting.find("none") != std::string::npos) return "";
  return setting;
}

int ReadListConnectorSettings() {
  // Filled as a local and assigned at the end, so g_settings never shows the raw precedence or a
  // root whose fallback is still to come.
  ListConnectorSettings s;
  // Fills only the base part from the settings table; the fields read one by one below belong to
  // the derived struct. The precedence step has to follow, as it reworks a value loaded here.
  static_cast<ls::Values&>(s) = ls::load();
  s.Precedence = EffectivePrecedence(s.Precedence);
  // Without a root the installation's queues folder, where the transfer agent looks too.
  s.ConnectorRoot = readText(zv::settings::connectors::ConnectorRootDirectory);
  if (s.ConnectorRoot.empty()) s.ConnectorRoot = zv::queue::ConnectorRootDirectory();
  s.ConfigurationDirectory = readText(root::ConfigurationDirectory);
  s.BadMailDirectory = readText(root::BadMailDirectory);
  // An empty setting would scatter bad mail at the file system's root.
  if (s.BadMailDirectory.empty()) s.BadMailDirectory = zv::path::join(zv::home::homeDirectory(), "queues/BadMail");
  s.UpdateStatistics = readNumber(root::UpdateStatistics);
  s.LocalDomainName = readText(smtp::LocalDomainName);
  s.BadMailSender = readText(smtp::BadMailNotificationSenderAddress);
  g_settings = s;
  return 1;
}

std::string QueueFolder(const char* queue) {
  std::string folder = zv::queue::QueueDirectory(g_settings.ConnectorRoot, "LS", queue);
  if (folder.empty()) return {};
  zv::path::createDirectories(folder);
  return folder;
}

std::string QueueMessagesFolder(const char* queue) {
  std::string folder = QueueFolder(queue);
  // Without this return, joining "Messages" to an empty folder would hide from the caller that
  // there is no queue folder.
  if (folder.empty()) return {};
  folder = zv::path::join(folder, "Messages");
  zv::path::createDirectories(folder);
  return folder;
}

}  // namespace zv::lsc
