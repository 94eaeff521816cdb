#include "tools/diag/diag_run.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/clock.h"
#include "common/item_names.h"
#include "platform/registry.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_report.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

using zv::reg::Hive;

RunOptions parseCommandLine(std::string_view commandLine) {
  std::string upper = zv::tools::upper(commandLine);
  RunOptions options;
  options.send = upper.find("/SEND") != std::string::npos;
  options.antivirus = upper.find("/NOAV") == std::string::npos;
  options.show = upper.find("/NOSHOW") == std::string::npos;
  return options;
}

std::string diagnosticSettingsKey() { return zv::tools::rootSubkey("Tools\\Diagnostic"); }

namespace {

std::string textOr(std::string_view key, std::string_view name, std::string fallback) {
  auto value = zv::reg::getString(Hive::LocalMachine, key, name);
  return value ? *value : fallback;
}

uint32_t numberOr(std::string_view key, std::string_view name, uint32_t fallback) {
  auto value = zv::reg::getDword(Hive::LocalMachine, key, name);
  return value ? *value : fallback;
}

}  // namespace

FixedSettings readFixedSettings() {
  std::string key = diagnosticSettingsKey();
  FixedSettings fixed;
  fixed.supportRecipientAddress = textOr(key, "SupportRecipientAddress", "support@zelvane.example");
  fixed.helpSiteAddress = textOr(key, "HelpSiteAddress", "https://www.zelvane.example");
  fixed.forumAddress = textOr(key, "ForumAddress", "https://forum.zelvane.example");
  fixed.remoteTestHost = textOr(key, "RemoteTestHost", "www.zelvane.example");
  fixed.remoteTestDomain = textOr(key, "RemoteTestDomain", "zelvane.example");
  return fixed;
}

std::string tempDirectory() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string smtpKey() { return zv::tools::rootSubkey("Connectors\\SMTP"); }

uint32_t smtpNumber(std::string_view name, uint32_t fallback) { return numberOr(smtpKey(), name, fallback); }

SmtpSettings readSmtpSettings() {
  SmtpSettings s;
  std::string root = zv::tools::rootKey();
  std::string smtp = smtpKey();
  s.configurationDirectory = zv::tools::readLocalString(root, "Configuration Directory");
  s.connectorRootDirectory = zv::tools::readLocalString(zv::tools::rootSubkey("Connectors"), "Connector Root Directory");
  s.applicationDirectory = zv::tools::readLocalString(root, "Application Directory");
  s.authenticationSource =
      numberOr(zv::tools::rootSubkey("Connectors\\SMTP\\Providers\\Authentication"), "Authentication Source", 0);
  s.forceOutboundInterface = numberOr(smtp, "Force Outbound Interface", 0);
  s.outboundInterface = zv::tools::readLocalString(smtp, "Outbound Interface");
  s.activityLogDirectory = zv::tools::readLocalString(smtp, "Activity Log Directory");
  s.debugLogDirectory = zv::tools::readLocalString(smtp, "Debug Log File Directory");
  s.inboundServerBindings = textOr(smtp, "Inbound Server Bindings", "(All)");
  s.listenPort = numberOr(smtp, "Listen Port", 25);
  s.disableOutboundDelivery = numberOr(smtp, "Disable Outbound Delivery", 0);
  s.outboundDispatchMode = numberOr(smtp, "Outbound Dispatch Mode", 2);
  s.enforceInboundRecipientLimits = numberOr(smtp, "Enforce Inbound Recipient Limits", 1);
  s.localDomainName = zv::tools::readLocalString(smtp, "Local Domain Name");
  s.localDnsServerList = zv::tools::readLocalString(smtp, "Local DNS Server List");
  s.hostName = zv::tools::readLocalString(smtp, "Host Name");
  if (s.hostName.empty()) s.hostName = zv::tools::getLocalComputerName() + "." + s.localDomainName;
  s.badMailSender = zv::tools::readLocalString(smtp, "Bad Mail Notification Sender Address");
  auto pop = zv::reg::getDword(Hive::LocalMachine, zv::tools::rootSubkey("Providers\\Authentication"),
                               "POP Before SMTP Time");
  s.popBeforeSmtpSeconds = pop ? *pop * 60 : 1800;
  return s;
}

uint32_t migrateRetryInterval() {
  uint32_t legacy = smtpNumber("Outbound Failed Message Retry Interval", 0);
  if (legacy == 0) return 60;
  uint32_t minutes = legacy * 60;
  std::string key = smtpKey();
  zv::reg::createKey(Hive::LocalMachine, key);
  for (const char* name : {"First Message Retry Interval", "Second Message Retry Interval",
                           "Third Message Retry Interval", "Subsequent Message Retry Interval"}) {
    zv::reg::setDword(Hive::LocalMachine, key, name, minutes);
  }
  return minutes;
}

uint32_t firstRetryInterval() {
  uint32_t first = smtpNumber("First Message Retry Interval", 0);
  if (first != 0) return first * 60;
  return migrateRetryInterval() * 60;
}

int runDiagnosticReport(RunContext& run) {
  std::string root = zv::tools::rootKey();
  run.dataDirectory = zv::tools::readLocalString(root, "Data Directory");
  run.mailRoot = zv::tools::readLocalString(root, "Mail Root");
  run.queueRoot = zv::tools::readLocalString(zv::tools::rootSubkey("Connectors"), "Connector Root Directory");
  run.smtp = readSmtpSettings();
  openSmtpLogs(run);
  loadProviderSet(run);
  run.tempDirectory = tempDirectory();
  run.reportPath = run.tempDirectory + "ZVDIAG.HTM";
  run.logoPath = run.tempDirectory + "ZV_LOGO.BMP";
  writeLogoBitmap(run.logoPath);

  Report report(run.fixed.helpSiteAddress);
  if (!report.create(run.reportPath)) {
    fprintf(stderr, "File Access Error: Could not create diagnostics file\n");
    return 0;
  }
  report.writePageHead();
  report.writeBanner(run.fixed.forumAddress);
  writeSections(run, report);
  report.writePageFooter();
  if (!report.commit()) {
    fprintf(stderr, "File Access Error: Could not create diagnostics file\n");
    return 0;
  }
  return 1;
}

int queueReportForSupport(const RunContext& run, const std::string& reportPath) {
  char name[40] = {};
  if (NewMessageFileName(name) != 0) return 1;
  std::string outgoing = run.queueRoot + "/SMTP/Outgoing/";
  std::string messagePath = outgoing + "Messages/" + name;
  FILE* message = fopen(messagePath.c_str(), "wb");
  if (!message) return 1;
  const std::string& sender = run.smtp.badMailSender;
  const std::string& support = run.fixed.supportRecipientAddress;
  std::string head = "From: \"Zelvane Diagnostic\" <" + sender + ">\r\n" + "To: \"Zelvane Support\" <" + support +
                     ">\r\n" + "Subject: Zelvane Diagnostic Report\r\n" + "Content-Type: text/html\r\n\r\n\r\n";
  fwrite(head.data(), 1, head.size(), message);
  if (FILE* in = fopen(reportPath.c_str(), "rb")) {
    // Every line ends with exactly one CR LF in the message.
    std::string line;
    int c;
    bool any = false;
    while ((c = fgetc(in)) != EOF) {
      any = true;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line += "\r\n";
        fwrite(line.data(), 1, line.size(), message);
        line.clear();
        any = false;
      } else {
        line += static_cast<char>(c);
      }
    }
    if (any) {
      line += "\r\n";
      fwrite(line.data(), 1, line.size(), message);
    }
    fclose(in);
  }
  fclose(message);
  FILE* command = fopen((outgoing + name).c_str(), "wb");
  if (!command) return 1;
  std::string now = std::to_string(static_cast<long long>(time(nullptr)));
  std::string keys = "Recipients=[SMTP:" + support + "]\r\n" + "Sender=[SMTP:" + sender + "]\r\n" +
                     "NextSendTime=" + now + "\r\n" + "TimeAcquired=" + now + "\r\n" + "Status=UnSent\r\n";
  fwrite(keys.data(), 1, keys.size(), command);
  fclose(command);
  return 1;
}

}  // namespace zv::diag
