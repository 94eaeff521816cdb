// One run of the diagnostic utility: the options from the command line, the
// paths and fixed settings, the SMTP connector settings the report shows,
// the report driver and the support queue item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/settings/tables/smtp.h"

namespace zv::diag {

class Report;

struct RunOptions {
  bool send = false;
  bool antivirus = true;
  bool show = true;
};
// The switches are substrings of the upper-cased command line.
RunOptions parseCommandLine(std::string_view commandLine);

// Values under Tools\Diagnostic, with the built-in defaults when absent.
struct FixedSettings {
  std::string supportRecipientAddress;
  std::string helpSiteAddress;
  std::string forumAddress;
  std::string remoteTestHost;
  std::string remoteTestDomain;
};
FixedSettings readFixedSettings();
std::string diagnosticSettingsKey();

// $TMPDIR (else /tmp) with its trailing separator.
std::string tempDirectory();

// What the SMTP connector will use, with its own defaults for absent values.
struct SmtpSettings {
  std::string configurationDirectory;
  std::string connectorRootDirectory;
  std::string applicationDirectory;
  uint32_t authenticationSource = 0;
  uint32_t forceOutboundInterface = 0;
  std::string outboundInterface;
  std::string activityLogDirectory;
  std::string debugLogDirectory;
  std::string inboundServerBindings;
  uint32_t listenPort = 25;
  uint32_t disableOutboundDelivery = 0;
  uint32_t outboundDispatchMode = 2;
  uint32_t enforceInboundRecipientLimits = 1;
  std::string localDomainName;
  std::string localDnsServerList;
  std::string hostName;
  std::string badMailSender;
  uint32_t popBeforeSmtpSeconds = 1800;
};
std::string smtpKey();
SmtpSettings readSmtpSettings();
// A value as the report reads it, again at each call: what is stored (a
// number of any value of four bytes or more, a text of any type), else the
// declared default.
uint32_t storedNumberOr(const zv::settings::Setting& setting, std::string_view subkey = {});
std::string storedTextOr(const zv::settings::Setting& setting, std::string_view subkey = {});
// A number of the SMTP key (fallback: what a missing value reads as, where
// the report tells a missing value from the default).
uint32_t smtpNumber(const zv::settings::Setting& setting);
uint32_t smtpNumber(const zv::settings::Setting& setting, uint32_t fallback);
// By the value's name, for a value the table of the key does not hold.
uint32_t smtpNumber(std::string_view name, uint32_t fallback);
// Seconds before the first retry; moves the old single interval over to the
// four new values when only it is set.
uint32_t firstRetryInterval();
uint32_t migrateRetryInterval();

struct RunContext {
  RunOptions options;
  FixedSettings fixed;
  SmtpSettings smtp;
  std::string dataDirectory;
  std::string queueRoot;
  std::string mailRoot;
  std::string tempDirectory;
  std::string reportPath;
  std::string logoPath;
  std::string localSmtpAddress;
  // Told the title of each section as it starts (for timing).
  std::function<void(std::string_view title)> onSection;
};

// Writes the logo and the report; 1 when the report was written whole. A
// report that cannot be created is told on standard error and gives 0.
int runDiagnosticReport(RunContext& run);
// The report's sections into an open report (the driver's step 7 body).
void writeSections(RunContext& run, Report& report);
// Queues the report as a message to the support address; always 1.
int queueReportForSupport(const RunContext& run, const std::string& reportPath);

}  // namespace zv::diag
