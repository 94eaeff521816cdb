// Reading the router's settings.
#include "connectors/router/router_settings.h"

#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "connectors/queue/command_files.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

namespace root = zv::settings::root;
namespace smtp = zv::settings::smtp;
using zv::settings::readNumber;
using zv::settings::readText;

// Holds the defaults of RouterSettings until LoadRouterSettings assigns it. It is assigned in
// place, so a reference from Settings() stays valid over a reload and then shows the new values.
RouterSettings g_settings;

}  // namespace

const RouterSettings& Settings() { return g_settings; }
RouterSettings& MutableSettings() { return g_settings; }

int LoadRouterSettings() {
  RouterSettings s;
  // Fills only the base part, the router's own key; the members RouterSettings adds are set one by
  // one below.
  static_cast<routerKey::Values&>(s) = routerKey::load();
  s.ConnectorRoot = zv::queue::ConnectorRootDirectory();
  s.BadMailDirectory = readText(root::BadMailDirectory);
  if (s.BadMailDirectory.empty()) s.BadMailDirectory = zv::path::join(zv::home::homeDirectory(), "queues/BadMail");
  s.LocalDomainName = readText(smtp::LocalDomainName);
  s.BadMailSender = readText(smtp::BadMailNotificationSenderAddress);
  s.SmartHostEnabled = readNumber(smtp::ForwardAllOutboundEnabled);
  s.SmartHost = readText(smtp::ForwardAllOutboundHost);
  s.SmartHostAuthentication = readNumber(smtp::OutboundAuthenticationStatus);
  s.SmartHostUser = readText(smtp::OutboundUsername);
  s.SmartHostPassword = readText(smtp::OutboundPassword);
  s.RetryMinutes[0] = readNumber(smtp::FirstMessageRetryInterval);
  s.RetryMinutes[1] = readNumber(smtp::SecondMessageRetryInterval);
  s.RetryMinutes[2] = readNumber(smtp::ThirdMessageRetryInterval);
  s.RetryMinutes[3] = readNumber(smtp::SubsequentMessageRetryInterval);
  s.FailedMessageLifetime = readNumber(smtp::OutboundFailedMessageLifetime);
  s.NoNDRGeneration = readNumber(smtp::NoNDRGeneration);
  s.UpdateStatistics = readNumber(root::UpdateStatistics);
  // Without a debug folder of its own the router logs into the root key's
  // folder, and so does its activity log then; an activity log without a
  // folder beside a debug folder of its own goes to the installation's logs.
  std::string logs;
  // The local stays empty when the router has a debug folder, which turns off both lines after it.
  // With both folders empty and the root key naming /var/log/zv, both become /var/log/zv; with
  // only the debug folder set, the activity folder stays empty here.
  if (s.DebugLogFileDirectory.empty()) logs = readText(root::ActivityLogDirectory);
  if (!logs.empty()) s.DebugLogFileDirectory = logs;
  if (s.ActivityLogDirectory.empty() && !logs.empty()) s.ActivityLogDirectory = logs;
  // Published only once complete, fallbacks included. QueueFolder reads ConnectorRoot from here,
  // so it gives "" before the first load unless a root was set through MutableSettings.
  g_settings = s;
  return 1;
}

// Also "" when QueueDirectory gives no folder for the connector and queue, so callers must test
// for it. The folder is made on every call.
std::string QueueFolder(const std::string& connector, const char* queue) {
  if (g_settings.ConnectorRoot.empty()) return {};
  std::string folder = zv::queue::QueueDirectory(g_settings.ConnectorRoot, connector, queue);
  if (folder.empty()) return {};
  zv::path::createDirectories(folder);
  return zv::path::resolve(folder);
}

// Making the folder is an effect callers rely on: the collector's sweepPolicy calls this for each
// connector and drops the result.
std::string QueueMessagesFolder(const std::string& connector, const char* queue) {
  const std::string folder = QueueFolder(connector, queue);
  if (folder.empty()) return {};
  const std::string messages = zv::path::join(folder, "Messages");
  zv::path::createDirectories(messages);
  return zv::path::resolve(messages);
}

}  // namespace zv::router
