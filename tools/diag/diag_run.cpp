/*
 * Collects the settings of one diagnostic run, drives the writing of the report and can queue the
 * finished page as a mail message. Settings come from the local machine's registry, with either
 * the default declared with the setting or one chosen by the caller standing in for an absent
 * value. The driver fills the shared RunContext before it opens the report, because the sections
 * read from it; run.fixed must be filled before the driver is called. Queueing relies on the queue
 * root and sender that the driver stored there. Asking for the first retry interval can also write
 * to the registry.
 */
#include "tools/diag/diag_run.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/clock.h"
#include "common/item_names.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/diagnostic_tool.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp_authentication.h"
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
  // Matching is by substring, so /send counts in any case and anywhere, even inside a longer word.
  // Sending is off until asked for, while the other two are on until switched off.
  options.send = upper.find("/SEND") != std::string::npos;
  options.antivirus = upper.find("/NOAV") == std::string::npos;
  options.show = upper.find("/NOSHOW") == std::string::npos;
  return options;
}

std::string diagnosticSettingsKey() { return std::string(zv::settings::diagnostic_tool::kKey); }

namespace {

namespace smtp = zv::settings::smtp;

uint32_t numberOr(const zv::settings::Setting& setting, std::string_view subkey, uint32_t fallback) {
  // The fallback replaces only an absent value; a stored 0 is returned as 0.
  return zv::reg::getDword(Hive::LocalMachine, zv::settings::keyOf(setting, subkey), setting.name).value_or(fallback);
}

}  // namespace

uint32_t storedNumberOr(const zv::settings::Setting& setting, std::string_view subkey) {
  return numberOr(setting, subkey, setting.number);
}

std::string storedTextOr(const zv::settings::Setting& setting, std::string_view subkey) {
  return zv::settings::rawText(setting, subkey).value_or(std::string(setting.text));
}

FixedSettings readFixedSettings() {
  namespace tool = zv::settings::diagnostic_tool;
  FixedSettings fixed;
  fixed.supportRecipientAddress = storedTextOr(tool::SupportRecipientAddress);
  fixed.helpSiteAddress = storedTextOr(tool::HelpSiteAddress);
  fixed.forumAddress = storedTextOr(tool::ForumAddress);
  fixed.remoteTestHost = storedTextOr(tool::RemoteTestHost);
  fixed.remoteTestDomain = storedTextOr(tool::RemoteTestDomain);
  return fixed;
}

std::string tempDirectory() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps dir non-empty for the back() call below.
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string smtpKey() { return zv::tools::rootSubkey("Connectors\\SMTP"); }

uint32_t smtpNumber(const zv::settings::Setting& setting) { return storedNumberOr(setting); }
uint32_t smtpNumber(const zv::settings::Setting& setting, uint32_t fallback) { return numberOr(setting, {}, fallback); }
uint32_t smtpNumber(std::string_view name, uint32_t fallback) {
  return zv::reg::getDword(Hive::LocalMachine, smtpKey(), name).value_or(fallback);
}

SmtpSettings readSmtpSettings() {
  SmtpSettings s;
  namespace root = zv::settings::root;
  using zv::tools::readLocalString;
  s.configurationDirectory = readLocalString(root::ConfigurationDirectory);
  s.connectorRootDirectory = readLocalString(zv::settings::connectors::ConnectorRootDirectory);
  s.applicationDirectory = readLocalString(root::ApplicationDirectory);
  s.authenticationSource = storedNumberOr(zv::settings::smtp_authentication::AuthenticationSource);
  s.forceOutboundInterface = storedNumberOr(smtp::ForceOutboundInterface);
  s.outboundInterface = readLocalString(smtp::OutboundInterface);
  s.activityLogDirectory = readLocalString(smtp::ActivityLogDirectory);
  s.debugLogDirectory = readLocalString(smtp::DebugLogFileDirectory);
  s.inboundServerBindings = storedTextOr(smtp::InboundServerBindings);
  s.listenPort = storedNumberOr(smtp::ListenPort);
  s.disableOutboundDelivery = storedNumberOr(smtp::DisableOutboundDelivery);
  s.outboundDispatchMode = storedNumberOr(smtp::OutboundDispatchMode);
  s.enforceInboundRecipientLimits = storedNumberOr(smtp::EnforceInboundRecipientLimits);
  s.localDomainName = readLocalString(smtp::LocalDomainName);
  s.localDnsServerList = readLocalString(smtp::LocalDNSServerList);
  s.hostName = readLocalString(smtp::HostName);
  // Needs localDomainName, so it must come after that is read. Computer MAIL1 with domain
  // example.com gives MAIL1.example.com.
  if (s.hostName.empty()) s.hostName = zv::tools::getLocalComputerName() + "." + s.localDomainName;
  s.badMailSender = readLocalString(smtp::BadMailNotificationSenderAddress);
  // Stored in minutes, kept in seconds: 30 becomes 1800.
  s.popBeforeSmtpSeconds = storedNumberOr(zv::settings::authentication::POPBeforeSMTPTime) * 60;
  return s;
}

uint32_t migrateRetryInterval() {
  // The old value is in hours and the four new ones in minutes. A 2 is written as 120 to each and
  // 120 is returned; a 0 writes nothing and gives 60 minutes.
  uint32_t legacy = smtpNumber(smtp::OutboundFailedMessageRetryInterval);
  if (legacy == 0) return 60;
  uint32_t minutes = legacy * 60;
  zv::reg::createKey(Hive::LocalMachine, smtpKey());
  for (const zv::settings::Setting* interval :
       {&smtp::FirstMessageRetryInterval, &smtp::SecondMessageRetryInterval, &smtp::ThirdMessageRetryInterval,
        &smtp::SubsequentMessageRetryInterval}) {
    zv::settings::writeNumber(*interval, minutes);
  }
  return minutes;
}

uint32_t firstRetryInterval() {
  // A missing first interval reads as 0 here: the older single interval
  // then stands for the four.
  uint32_t first = smtpNumber(smtp::FirstMessageRetryInterval, 0);
  // Minutes to seconds: a stored 15 gives 900. A stored 0 is treated like a missing value, and an
  // old interval of 2 hours then gives 120 * 60 = 7200.
  if (first != 0) return first * 60;
  return migrateRetryInterval() * 60;
}

int runDiagnosticReport(RunContext& run) {
  run.dataDirectory = zv::tools::readLocalString(zv::settings::root::DataDirectory);
  run.mailRoot = zv::tools::readLocalString(zv::settings::root::MailRoot);
  run.queueRoot = zv::tools::readLocalString(zv::settings::connectors::ConnectorRootDirectory);
  run.smtp = readSmtpSettings();
  openSmtpLogs(run);
  loadProviderSet(run);
  run.tempDirectory = tempDirectory();
  run.reportPath = run.tempDirectory + "ZVDIAG.HTM";
  run.logoPath = run.tempDirectory + "ZV_LOGO.BMP";
  // The result is not checked: the report is written even when the logo is not.
  writeLogoBitmap(run.logoPath);

  Report report(run.fixed.helpSiteAddress);
  if (!report.create(run.reportPath)) {
    fprintf(stderr, "File Access Error: Could not create diagnostics file %s\n", run.reportPath.c_str());
    return 0;
  }
  report.writePageHead();
  report.writeBanner(run.fixed.forumAddress);
  writeSections(run, report);
  report.writePageFooter();
  // On failure the temporary is gone and a report from an earlier run, if there was one, is still
  // at reportPath.
  if (!report.commit()) {
    fprintf(stderr, "File Access Error: Could not create diagnostics file %s\n", run.reportPath.c_str());
    return 0;
  }
  return 1;
}

int queueReportForSupport(const RunContext& run, const std::string& reportPath) {
  char name[40] = {};
  // The same name serves twice: the body goes under Messages and the command file directly under
  // Outgoing. The body is written and closed first, so a command file never appears before its
  // message. Each early return leaves no command file behind.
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
    // An int, so that EOF stays distinct from a byte of 0xFF.
    int c;
    bool any = false;
    while ((c = fgetc(in)) != EOF) {
      any = true;
      if (c == '\n') {
        // Dropping one CR before adding CR LF gives the same ending to lines that had the CR and
        // lines that did not.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line += "\r\n";
        fwrite(line.data(), 1, line.size(), message);
        line.clear();
        any = false;
      } else {
        line += static_cast<char>(c);
      }
    }
    // A last line without a newline is still in the buffer here and is sent with an ending of its
    // own.
    if (any) {
      line += "\r\n";
      fwrite(line.data(), 1, line.size(), message);
    }
    fclose(in);
  }
  fclose(message);
  FILE* command = fopen((outgoing + name).c_str(), "wb");
  if (!command) return 1;
  // One reading serves both times, so the message is due from the moment it is queued.
  std::string now = std::to_string(static_cast<long long>(time(nullptr)));
  std::string keys = "Recipients=[SMTP:" + support + "]\r\n" + "Sender=[SMTP:" + sender + "]\r\n" +
                     "NextSendTime=" + now + "\r\n" + "TimeAcquired=" + now + "\r\n" + "Status=UnSent\r\n";
  fwrite(keys.data(), 1, keys.size(), command);
  fclose(command);
  return 1;
}

}  // namespace zv::diag
