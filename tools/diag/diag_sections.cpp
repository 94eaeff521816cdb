// The report's sections in their fixed order and the routines that fill them.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/service_names.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/transfer_agent.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_report.h"
#include "tools/diag/diag_run.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

using zv::reg::Hive;
using zv::tools::readLocalDWORD;
using zv::tools::readLocalString;
using zv::tools::rootSubkey;
namespace root = zv::settings::root;
namespace mta = zv::settings::transfer_agent;

namespace {

std::string number(long long v) { return std::to_string(v); }

// Both sides are upper-cased before the search. An empty part is found in any text.
bool containsNoCase(std::string_view text, std::string_view part) {
  return zv::tools::upper(text).find(zv::tools::upper(part)) != std::string::npos;
}

// A "*." pattern finds a folder's own "." entry, so any folder that can be
// listed counts, even an empty one.
bool folderListable(const std::string& folder) {
  // An unset folder setting is turned away before the path is resolved, so it cannot come out as
  // some real folder.
  if (folder.empty()) return false;
  std::string path = zv::path::resolve(zv::path::toNative(folder));
  zv::path::DirEntry entry;
  // Listing a folder needs read permission and reaching its entries needs search permission.
  // access answers for the real user of this process, so the result speaks for the account running
  // the tool, not for the one a service runs under.
  return zv::path::stat(path, entry) && entry.isDirectory && access(path.c_str(), R_OK | X_OK) == 0;
}

// service: the one whose folder this is; when it is not installed a
// missing folder is nothing to worry about.
void directoryRow(Report& r, const std::string& folder, const std::string& suffix, std::string_view label,
                  bool onlyWhenMissing = false, const char* service = nullptr, const char* serviceName = nullptr) {
  std::string pattern = html(folder + suffix + "/*.");
  if (folderListable(folder + suffix)) {
    if (!onlyWhenMissing)
      r.writeStatusRow("Directory Check", label, "(" + pattern + "): Directory exists and is accessible.", "Pass");
  } else if (service && !serviceInstalled(service)) {
    // serviceName goes straight into the text, so a caller that gives service must give the name
    // too.
    r.writeStatusRow("Directory Check", label,
                     "(" + pattern + "): Not applicable - the " + serviceName + " is not installed.", kNotApplicable);
  } else {
    // Reached when no service was named or when the named one is installed; the folder is then
    // expected to be there.
    r.writeStatusRow("Directory Check", label, "(" + pattern + "): Could not access directory.", "Fail");
  }
}

}  // namespace

// ---- section 1 ----------------------------------------------------------

std::string operatingSystemName() {
  // The distribution's own name, then the kernel's.
  std::string name;
  std::string release;
  if (zv::path::readFile("/etc/os-release", release)) {
    // Walks the file line by line. A last line without a newline ends at release.size(), and the
    // step past it then stops the loop.
    for (size_t at = 0; at < release.size();) {
      size_t end = release.find('\n', at);
      if (end == std::string::npos) end = release.size();
      std::string line = release.substr(at, end - at);
      // Searching backwards from position 0 can match only at the start of the line, so a line
      // that merely contains the key is passed over. The key is 12 characters long, which is where
      // the value starts.
      if (line.rfind("PRETTY_NAME=", 0) == 0) {
        name = line.substr(12);
        // Quotes come off only as a matching pair. The size test keeps a value of one lone quote
        // from being taken for both ends of a pair.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
          name = name.substr(1, name.size() - 2);
      }
      at = end + 1;
    }
  }
  struct utsname system {};
  if (uname(&system) == 0) {
    const std::string kernel = std::string(system.sysname) + " " + system.release + " " + system.machine;
    // With both sources the result reads like: distribution (kernel release machine). With the
    // kernel alone it stands without brackets, and Unknown is left for when neither can be read.
    // The text is not escaped; the caller does that.
    name = name.empty() ? kernel : name + " (" + kernel + ")";
  }
  return name.empty() ? "Unknown" : name;
}

bool applicationDirectoryOnPath(const std::string& applicationDirectory) {
  const char* path = getenv("PATH");
  if (!path || !*path || applicationDirectory.empty()) return false;
  // Stops at one character, so the root folder stays a slash instead of becoming empty.
  auto trimmed = [](std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  };
  // The folder is compared both as it is stored and in its resolved form, since an entry of PATH
  // may be written either way. The entries themselves are only trimmed of trailing slashes, not
  // resolved.
  const std::string dir = trimmed(applicationDirectory);
  const std::string resolved = trimmed(zv::path::resolve(zv::path::toNative(dir)));
  // Entries separated by ':', names compared as the file system does: exactly.
  std::string list = path;
  // In /bin:/opt/zv/ the first entry ends at 4 and the second runs from 5 to 13, giving /opt/zv
  // after trimming. At the end of the list, end + 1 is larger than the size and ends the loop.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    const std::string entry = trimmed(list.substr(at, end - at));
    // Empty entries, as from two colons in a row, are skipped and never match.
    if (!entry.empty() && (entry == dir || entry == resolved)) return true;
    at = end + 1;
  }
  return false;
}

void writeVersionTable(RunContext& run, Report& r) {
  char stamp[32] = {};
  GetLogTimestamp(stamp);
  // The returned buffer belongs to this function: it is copied into rfcDate and then freed. A null
  // result becomes an empty date, and free accepts null.
  char* rfc = GetRFC822Date();
  std::string rfcDate = rfc ? rfc : "";
  free(rfc);
  r.openTestTable();
  // This table has two columns and no header row, unlike the test tables, so it does not use the
  // shared row writers. The value goes in as it is; callers escape what comes from outside.
  auto row = [&](std::string_view label, const std::string& value) {
    r.put("<TR><TD>" + std::string(label) + ":</TD><TD>" + value + "</TD></TR>\n");
  };
  row("Report Filename", html(run.reportPath));
  // The row appears only when a service pack is recorded.
  std::string pack = readLocalString(root::ServicePack);
  if (!pack.empty()) r.put("<TR><TD>Zelvane Service Pack:</TD><TD>" + html(pack) + "&nbsp;</TD></TR>\n");
  row("Current Local Time", stamp);
  row("Current Time (GMT +/- Offset)", html(rfcDate));
  row(root::ApplicationDirectory.name, html(run.smtp.applicationDirectory));
  row(root::DataDirectory.name, html(run.dataDirectory));
  row("Addresses", number(countAddressMaps(run)));
  // Nothing here needs the folder on the PATH: the services and the tools
  // are started by their full names.
  row("Environment Variables", applicationDirectoryOnPath(run.smtp.applicationDirectory)
                                   ? "Valid"
                                   : "Not set - the Zelvane BIN directory is not in your PATH statement; its programs "
                                     "are started by their full path.");
  row("Operating System", html(operatingSystemName()));
  row("Server Name", html(zv::tools::getLocalComputerName()));
  // hardware_concurrency may return 0 when the number is not known; the report then shows 1.
  row("Number of CPUs", number(std::max(1u, std::thread::hardware_concurrency())));
  r.closeTestTable();
}

// ---- section 2 ----------------------------------------------------------

int clusterMode(const RunContext& run) {
  // No machine here offers the cluster share by its network name, so the
  // master-node case does not arise; a data folder on such a share does.
  if (containsNoCase(run.dataDirectory, "ZELVANE$")) return 2;
  return 0;
}

// Writes rows only, so the caller must have the four-column table open. Besides reporting, it
// fills an empty queue root or mail root in run, and whatever uses the context afterwards sees
// those values.
void testServerEnvironment(RunContext& run, Report& r) {
  switch (clusterMode(run)) {
    case 1:
      r.writeStatusRow("Cluster Mode", "Cluster Master Node", "Other servers can be clustered to this Zelvane Server",
                       "Pass");
      break;
    case 2:
      r.writeStatusRow("Cluster Mode", "Cluster Node", "This server is clustered to another Zelvane Server", "Pass");
      break;
    default:
      r.writeStatusRow("Cluster Mode", "Single Node", "This server is a Single Node Zelvane Server", "Pass");
  }
  directoryRow(r, run.smtp.configurationDirectory, "/POSTOFFICES", "Postoffices Configuration Directory");
  if (run.queueRoot.empty()) run.queueRoot = readLocalString(zv::settings::connectors::ConnectorRootDirectory);
  // When the root itself cannot be listed, the one failing row in the else branch stands for all
  // the folders below it.
  if (folderListable(run.queueRoot)) {
    directoryRow(r, run.queueRoot, "", "Queue Root Directory");
    // Each entry holds the suffix under the queue root, the label, the service that owns the
    // folder and the name shown for that service.
    static const char* const kQueues[][4] = {
        {"/SMTP/Inbound/Messages", "SMTP Inbound Messages Queue Directory", kSmtpConnectorService, "SMTP Connector"},
        {"/SMTP/Outgoing/Messages", "SMTP Outgoing Messages Queue Directory", kSmtpConnectorService, "SMTP Connector"},
        {"/SF/Inbound/Messages", "Postoffice Inbound Messages Queue Directory", zv::services::kPostofficeConnector,
         "Postoffice Connector"},
        {"/SF/Outgoing/Messages", "Postoffice Outgoing Messages Queue Directory", zv::services::kPostofficeConnector,
         "Postoffice Connector"},
        {"/LS/Inbound/Messages", "List Connector Inbound Messages Queue Directory", zv::services::kListConnector,
         "List Server Connector"},
        {"/LS/Outgoing/Messages", "List Connector Outgoing Messages Queue Directory", zv::services::kListConnector,
         "List Server Connector"},
    };
    // With onlyWhenMissing set, a folder that is there adds no row. A missing /LS/Inbound/Messages
    // gives N/A when the list connector is not installed and Fail when it is.
    for (const auto& q : kQueues) directoryRow(r, run.queueRoot, q[0], q[1], true, q[2], q[3]);
  } else {
    directoryRow(r, run.queueRoot, "", "Queue Directory");
  }
  if (run.mailRoot.empty()) run.mailRoot = readLocalString(root::MailRoot);
  directoryRow(r, run.mailRoot, "", "Store Repository Directory");
  // The map is checked only when the mode is exactly 1; with any other value no row is written.
  if (readLocalDWORD(mta::UnresolvedRouteMode) == 1) {
    if (checkSystemAddressMap(run)) {
      r.writeStatusRow("Address Map Validity", "System Entries", "System entries confirmed", "Pass");
    } else {
      r.writeStatusRow("Address Map Validity", "System Entries",
                       "Invalid system entries - please see " + html(run.fixed.helpSiteAddress) + "/kb", "Fail");
    }
  }
  // Switched off by /NOAV, in which case no test file is written and the table has no row for it.
  if (run.options.antivirus) {
    // A non-zero answer means a scanner is taken to be active, which is reported as Fail because
    // it may interfere with the queues. The texts contain markup of their own and are written
    // unescaped.
    if (testResidentAntivirus(run)) {
      r.writeStatusRow(
          "Resident AV Agent",
          "Zelvane attempted to copy the EICAR test virus to the temp directory of your computer. This is necessary "
          "to determine whether your computer is running real time antivirus software. Zelvane determined that "
          "antivirus real-time protector software is <b>ENABLED</b>.",
          "IMPORTANT: You should either disable real time protector antivirus software or ensure that it does not "
          "protect Zelvane Queues and Scratch directory; otherwise you may experience 'blank' messages or inhibited "
          "server performance.",
          "Fail");
    } else {
      r.writeStatusRow("Resident AV Agent",
                       "Zelvane attempted to copy the EICAR test virus to the temp directory of your computer in order "
                       "to determine whether you are running real time virus protection. Anti-Virus real-time "
                       "protector software was not detected.",
                       "Success", "Pass");
    }
  }
}

// Returns 0 when the test file can be written and renamed undisturbed, and 1 otherwise.
// Interference by a resident scanner is seen only through a failing file operation; no scanner is
// asked directly. The files go into run.tempDirectory, which must end with a slash because the
// names are appended directly.
int testResidentAntivirus(const RunContext& run) {
  // The standard test file, put together here so that this program itself
  // does not hold the signature in one piece.
  std::string text = std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  std::string first = run.tempDirectory + "eicar.com";
  std::string second = run.tempDirectory + "eicar2.com";
  if (FILE* f = fopen(first.c_str(), "wb")) {
    bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is the left operand, so the file is closed even after a short write. Its own result
    // counts too, since buffered data may fail only at that point.
    if (fclose(f) != 0 || !written) return 1;
  }
  // A successful rename shows that the file was still there under its first name, so the second
  // name is the one to remove.
  if (rename(first.c_str(), second.c_str()) == 0) {
    unlink(second.c_str());
    return 0;
  }
  // After a failed rename it is not known which name still exists, so both are tried.
  for (const std::string& name : {first, second}) {
    // This mode opens only an existing file and does not create one. The 20 bytes written replace
    // the start of the test text without truncating the rest, so the signature is broken even if
    // the unlink then fails.
    if (FILE* f = fopen(name.c_str(), "r+b")) {
      fputs("Replacement Contents", f);
      fclose(f);
    }
    unlink(name.c_str());
  }
  return 1;
}

// ---- section 4 ----------------------------------------------------------

bool serviceInstalled(const char* name) {
  // Installed means that a definition can be looked up; whether the service is running plays no
  // part. The definition itself is not used.
  zv::service::Definition definition;
  return zv::service::lookup(name, definition);
}

void testServices(Report& r) {
  // Each entry holds the service name for the lookups and the label for the row. The names are
  // also compared with the constants below, so the two spellings must agree exactly.
  static const char* const kServices[][2] = {
      {"ZVMTAS", "Mail Transfer Agent"},   {"ZVPOPS", "POP3 Server"},
      {"ZVLCS", "List Server Connector"},  {"ZVPOCS", "Postoffice Connector"},
      {"ZVSMTPCS", "SMTP Connector"},      {"ZVHTTPS", "HTTPMail Service"},
      {"ZVPOPCS", "POP Retrieval Connector"}, {"ZVIMAPS", "IMAP Service"},
      {"ZVRADMS", "Management Service"},
  };
  for (const auto& s : kServices) {
    zv::service::Definition definition;
    zv::service::Status status;
    // Services the console names that this suite does not have.
    const bool partOfTheSuite = strcmp(s[0], zv::services::kTransferAgent) != 0 &&
                                strcmp(s[0], kSmtpConnectorService) != 0 &&
                                strcmp(s[0], zv::services::kHttpMailService) != 0;
    // The order of the tests matters: first whether the service is defined, then whether its state
    // can be read, and only then what the state is. status is filled by query, so it must not be
    // looked at earlier.
    if (!zv::service::lookup(s[0], definition)) {
      if (partOfTheSuite)
        r.writeErrorCodeRow(s[1], "(None)", "SYSError000060", "Service Not Installed", "Warn");
      else
        r.writeErrorCodeRow(s[1], "(None)", "SYSError000060", "Not part of Zelvane on this platform", kNotApplicable);
    } else if (!zv::service::query(s[0], status)) {
      // The definition exists but its state could not be obtained, which counts as a failure and
      // not as a missing service.
      r.writeErrorCodeRow(s[1], "(None)", "SYSError000010", "Could not find service", "Fail");
    } else if (status.currentState == zv::service::SERVICE_RUNNING) {
      // The empty code makes writeErrorCodeRow show Success without a help link.
      r.writeErrorCodeRow(s[1], "(None)", "", "", "Pass");
    } else {
      // Every state other than SERVICE_RUNNING ends here.
      r.writeErrorCodeRow(s[1], "(None)", "SYSError000010", "Service Stopped or Paused", "Fail");
    }
  }
}

// ---- sections 9 and 20 --------------------------------------------------

void reportMTASettings(Report& r) {
  // Shows the values without judging them: whatever is stored, the row reads Success and Pass.
  auto row = [&](const zv::settings::Setting& setting) {
    const std::string_view label = setting.name;
    const uint32_t value = readLocalDWORD(setting);
    r.put("<TR>");
    r.put("<TD>" + std::string(label) + "</TD>\n");
    // Converted to signed, so a stored 0xFFFFFFFF is shown as -1 instead of 4294967295.
    r.put("<TD>" + number(static_cast<int32_t>(value)) + "</TD>");
    r.put("<TD>Success</TD>");
    r.statusCell(kPass);
    r.put("</TR>");
  };
  row(mta::InboundCommandMessageMaxDeliverTime);
  row(mta::MaximumTransferThreads);
}

void reportMTAFilters(Report& r) {
  namespace filters = zv::settings::content_filters;
  // Opens and closes its own table, so it must be called with no test table open.
  r.openTestTable();
  r.writeUsualHeaderRow();
  if (readLocalDWORD(filters::Enabled) == 1) {
    r.writeStatusRow("MTA Filtering Status", "Zelvane MTA Filters", "Enabled", "Pass");
    std::string order = readLocalString(filters::ProcessingOrder);
    int count = zv::tools::countFields(order, ",");
    // Fields are counted from 1, so the loop runs up to and including count.
    for (int i = 1; i <= count; ++i) {
      // The name is cut to 63 characters before it serves as the subkey for the status. A name of
      // 70 characters is therefore looked up and shown by its first 63.
      std::string name = zv::tools::getField(order, ",", i).substr(0, 63);
      uint32_t status = readLocalDWORD(zv::settings::content_filter::Status, name);
      r.writeStatusRow("MTA Filter Status", html(name), status == 1 ? "Enabled" : "Disabled", "Pass");
    }
  } else {
    r.writeStatusRow("MTA Filtering Status", "Zelvane MTA Filters", "Disabled", "Pass");
  }
  // Written whether or not filtering is enabled. A value of 1 means pre-scan and 2 post-scan;
  // anything else is shown as disabled.
  uint32_t pickup = readLocalDWORD(mta::PickupEventEnabled);
  r.writeStatusRow("MTA Pickup Event", html(readLocalString(mta::PickupEventCommand)),
                   pickup == 1 ? "Pre-Scan Enabled" : pickup == 2 ? "Post-Scan Enabled" : "Disabled", "Pass");
  r.closeTestTable();
}

// ---- the driver ---------------------------------------------------------

void writeSections(RunContext& run, Report& r) {
  // The callback is optional, and calling an empty std::function would throw.
  auto mark = [&](std::string_view title) {
    if (run.onSection) run.onSection(title);
  };
  // The rows passed in are written between the opening and closing of one table. They must keep to
  // its four columns and must not open a test table of their own.
  auto usualTable = [&](auto&& rows) {
    r.openTestTable();
    r.writeUsualHeaderRow();
    rows();
    r.closeTestTable();
  };

  mark("Version Information");
  r.put("<H2>Version Information</H2>\n");
  r.put("The following table lists information about the diagnostic application itself.<BR>\n");
  writeVersionTable(run, r);

  mark("Configuration and Data Test");
  r.writeSectionHeading("Configuration and Data Test",
                        "The following table shows the configuration status for configuration and data stores.");
  // Both calls add to the same table, so the data store rows follow the server rows under one
  // header.
  usualTable([&] {
    testServerEnvironment(run, r);
    writeDataStoreRows(run, r);
  });

  mark("Application Environment");
  r.writeSectionHeading("Application Environment",
                        "The following table outlines the status of your Windows Application Environment.");
  usualTable([&] { writeApplicationEnvironmentRows(run, r); });

  mark("System Services Test");
  r.writeSectionHeading("System Services Test",
                        "The following table outlines Zelvane system services and their status. (NOTE: you may not "
                        "have all services installed on your system).");
  usualTable([&] { testServices(r); });

  mark("Windows Event Log Report");
  r.writeSectionHeading("Windows Event Log Report",
                        "The following table outlines recent (with 7 days) significant Zelvane events written to the "
                        "Windows Event Log.");
  // Called with no table open, unlike the row writers that are wrapped in usualTable.
  reportEventLogs(run, r);

  mark("Queue Status");
  r.writeSectionHeading("Queue Status",
                        "The following graph outlines the length of Zelvane queues. A maximum of 2,000 items in the "
                        "queue are shown in the diagram. If you have more than 2,000 items in the queue, your systems "
                        "is severely overloaded.");
  writeQueueStatusGraph(run, r);

  mark("Host TCP/IP Settings");
  r.put("<H2>Host TCP/IP Settings</H2>\n");
  r.put("The following table contains the servers Windows TCP/IP settings (specifically relating to DNS "
        "Resolution). These settings are determined by querying your Windows Network Connections.<BR>");
  usualTable([&] {
    reportTCPIPSettings(run, r);
    testNetworkInterfaceCount(run, r);
  });

  mark("Network Interface Report");
  r.writeSectionHeading("Network Interface Report",
                        "The following table outlines the network drivers/interfaces installed on this computer.");
  reportNetworkCards(run, r);

  mark("Mail Transfer Agent");
  r.writeSectionHeading("Mail Transfer Agent", "The following table outlines Zelvane Mail Transfer Agent settings.");
  usualTable([&] { reportMTASettings(r); });

  // Without an SMTP connector on this server the SMTP and DNS sections
  // check settings that no program here reads: each says so, and what it
  // finds is not counted against the server.
  const bool smtpHere = serviceInstalled(kSmtpConnectorService);
  // Must run after the section's heading and before its table is opened, because the note is a
  // complete table of its own. With the connector installed it does nothing, and failures keep
  // their colour.
  auto smtpSection = [&] {
    if (smtpHere) return;
    r.setNotApplicable(false);
    r.writeNotApplicableNote("SMTP Connector", "Not installed",
                             "No program of Zelvane on this server reads the settings of this section.");
    // Left on when the lambda returns, so that it covers the rows the section writes next. Fail
    // and Warn then come out as N/A, while Pass is still shown as Pass.
    r.setNotApplicable(true);
  };

  mark("SMTP Configuration Test");
  r.writeSectionHeading("SMTP Configuration Test",
                        "The following table outlines critical security settings for Inbound SMTP conversations.");
  smtpSection();
  usualTable([&] {
    writeSmtpConfigurationRows(run, r);
    writeSmtpAccessListRow(run, r);
  });

  mark("SMTP Relay Settings");
  r.writeSectionHeading("SMTP Relay Settings",
                        "The following table outlines your current SMTP Relay settings. These settings determine who "
                        "can send mail through your SMTP server. It is imperative that your server is secured "
                        "correctly.");
  smtpSection();
  usualTable([&] { writeSmtpRelayRows(run, r); });

  mark("SMTP Inbound Bindings Test");
  r.writeSectionHeading("SMTP Inbound Bindings Test",
                        "The following table outlines which IP Addresses are bound to the SMTP Protocol.");
  smtpSection();
  // Starts the bindings test without an address left in the context from before.
  run.localSmtpAddress.clear();
  usualTable([&] { testSMTPBindings(run, r); });

  mark("SMTP Outbound Configuration");
  r.writeSectionHeading("SMTP Outbound Configuration",
                        "The following table outlines the configuration of the SMTP Connector's outbound mail "
                        "processing agent.");
  smtpSection();
  usualTable([&] { writeSmtpOutboundRows(run, r); });

  mark("SMTP Outbound Queue Status Test");
  r.writeSectionHeading("SMTP Outbound Queue Status Test",
      "The following table outlines the status of messages queued to remote hosts. The list also reports the sender, "
      "the target domain and the subject of each message. This can be useful in diagnosing if large quantities of "
      "Mail are being sent from your postmaster account of there is SPAM being relayed through your server. You "
      "should review your log files if any errors are reported and check the Zelvane Knowledge Base for "
      "explainations of why hosts could be rejecting mail from your server.");
  smtpSection();
  writeOutboundQueueStatus(run, r);

  mark("DNS Resolution Test");
  r.put("<H2>DNS Resolution Test</H2>\n");
  // put does not escape, so the configured host name goes through html before it is joined to the
  // fixed text.
  r.put("The following table outlines the results of a DNS Resolution test. In this test, the server attempts to "
        "lookup " +
        html(run.fixed.remoteTestHost) + ".<BR>It also attempts to locate MX Records for your local/home SMTP domain.\n");
  smtpSection();
  r.openTestTable();
  r.writeUsualHeaderRow();
  writeDnsSections(run, r);
  r.closeTestTable();

  mark("Reverse DNS Lookup Configuration");
  r.writeSectionHeading("Reverse DNS Lookup Configuration",
                        "The following table outlines the configuration status for Reverse DNS Lookup Blacklisting.");
  smtpSection();
  writeReverseDnsBlacklistStatus(run, r);

  // Ends the effect of the last smtpSection call. Without it a failure in the web, filter,
  // authentication or postoffice sections would be shown as N/A on a server that has no SMTP
  // connector.
  r.setNotApplicable(false);

  mark("Web Application Configuration Test");
  r.writeSectionHeading("Web Application Configuration Test",
                        "The following table outlines the configuration status for WebMail and Web Admin.");
  usualTable([&] { writeWebApplicationRows(run, r); });

  mark("Message Filtering/Antivirus");
  r.writeSectionHeading("Message Filtering/Antivirus",
                        "The following table outlines the status of Zelvane MTA Filtering components.");
  reportMTAFilters(r);

  mark("Authentication Tests");
  // Gets the report with no heading written and no table open, as does the postoffice call after
  // it.
  writeAuthenticationTests(run, r);
  mark("Postoffice Status Tests");
  writePostofficeStatusTests(run, r);
  // The empty title marks the end of the last section, so a callback that times sections can close
  // that one as well.
  mark("");
}

}  // namespace zv::diag
