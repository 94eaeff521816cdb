// The SMTP connector's settings sections and the outgoing queue's table.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/dns_blacklist.h"
#include "common/settings/tables/dns_blacklist_service.h"
#include "common/settings/tables/smtp.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

using zv::tools::readLocalString;
using zv::tools::rootSubkey;
namespace smtp = zv::settings::smtp;

namespace {

// Callers mostly cast a DWORD setting to int32_t before passing it here, so a stored 0xFFFFFFFF
// prints as -1 and not as 4294967295.
std::string number(long long v) { return std::to_string(v); }
// Any nonzero flag counts as enabled. The result is bare text and still needs cell() around it.
std::string enabledText(uint32_t flag) { return flag ? "Enabled" : "Disabled"; }
// Unlike enabledText, this returns a finished cell, so wrapping it in cell() again would nest the
// tags.
std::string onOff(uint32_t flag) { return flag ? "<TD>On</TD>" : "<TD>Off</TD>"; }
// Adds the tags only. Text that comes from settings goes through html() at the call site before it
// gets here.
std::string cell(const std::string& text) { return "<TD>" + text + "</TD>"; }

// A row as pieces: the label, the data and response cells as given.
void directRow(Report& r, std::string_view label, const std::string& data,
               const std::string& response = "<TD>Success</TD>", bool warn = false) {
  // Only the label is wrapped here. Data and response are written exactly as given, so each must
  // arrive with its own TD tags. The status cell has just two outcomes, warn or pass; the default
  // arguments give a passing row.
  r.put("<TR>");
  r.put("<TD>" + std::string(label) + "</TD>\n");
  r.put(data);
  r.put(response);
  r.statusCell(warn ? kWarn : kPass);
  r.put("</TR>");
}

}  // namespace

// Writes rows without opening or closing a table, so the caller must have one open. Some values
// come from the settings already held in run.smtp, while the others are read through smtpNumber or
// readLocalString as their row is written.
void writeSmtpConfigurationRows(RunContext& run, Report& r) {
  const SmtpSettings& s = run.smtp;
  directRow(r, "SMTP DNS Host", cell(html(s.localDnsServerList)));
  directRow(r, "Listening Port", cell(number(static_cast<int32_t>(s.listenPort))));
  directRow(r, "Restrict Number of Inbound Recipients", cell(enabledText(s.enforceInboundRecipientLimits)));
  directRow(r, "Maximum Receive Threads", cell(number(static_cast<int32_t>(smtpNumber(smtp::MaximumRecvThreads)))));
  directRow(r, "Require valid DNS PTR record", cell(enabledText(smtpNumber(smtp::RequirePTR))));
  // Read once and kept, so the row and the branch below it work from the same value. The two local
  // policy rows appear only when this flag is nonzero.
  uint32_t spf = smtpNumber(smtp::SPFEnabled);
  directRow(r, "Sender Policy Framework Validation", cell(enabledText(spf)));
  if (spf) {
    directRow(r, "Sender Policy Framework Local Policy Status",
              cell(enabledText(smtpNumber(smtp::SPFLocalPolicyStatus))));
    std::string policy = readLocalString(smtp::SPFLocalPolicy);
    // An empty policy shows a non-breaking space so that the cell still has content. The entity
    // bypasses html() because it is markup, while the stored policy is plain text and goes through
    // it.
    directRow(r, "Sender Policy Framework Local Policy", cell(policy.empty() ? "&nbsp;" : html(policy)));
  }
  directRow(r, smtp::LocalDomainName.name, cell(html(s.localDomainName)));
  directRow(r, smtp::ResolveSenderDomain.name, onOff(smtpNumber(smtp::ResolveSenderDomain)));
  // The platform stands in for Windows 2000 or later unless it says otherwise.
  directRow(r, "DNS Library", "<TD>Enhanced Multithreaded</TD>");
  // Only 1 and 2 select the advanced sources, with 1 meaning registry credentials and 2 Windows
  // credentials. Zero and every other value take the default row below.
  if (s.authenticationSource == 1 || s.authenticationSource == 2) {
    directRow(r, "SMTP Authentication Source",
              s.authenticationSource == 1 ? "<TD>Credentials read from in registry.</TD>"
                                          : "<TD>Using Windows Credentials</TD>",
              "<TD>Success - Note: This is an advanced setting. The default setting is normally to use "
              "Zelvane/Windows Authentication.</TD>");
  } else {
    directRow(r, "SMTP Authentication Source", "<TD>Using Zelvane Authentication Credentials</TD>");
  }
  directRow(r, "Notification sender address", cell(html(s.badMailSender)));
}

void writeSmtpAccessListRow(RunContext& run, Report& r) {
  long count = countSmtpAccessEntries(run);
  std::string data = "<TD>" + number(count) + " item(s) listed in SMTP Inbound Blocked IP Address Register</TD>";
  std::string provider = readLocalString(zv::settings::configuration_area::CurrentProvider, "Connectors\\SMTP");
  // Both conditions must hold for a warning: more than 15000 entries and a provider name
  // containing TAB DELIMITED. Upper-casing the name first makes the match ignore case. A count of
  // exactly 15000 still passes, and 15001 warns only with that provider.
  if (count > 15000 && zv::tools::upper(provider).find("TAB DELIMITED") != std::string::npos) {
    directRow(r, "SMTP Access Control List Length", data,
              "<TD>The number of IP Addresses in your SMTP Access List is large. This may cause performance problems "
              "when receiving inbound e-mail.</TD>",
              true);
  } else {
    directRow(r, "SMTP Access Control List Length", data);
  }
}

void writeSmtpRelayRows(RunContext&, Report& r) {
  directRow(r, "SMTP Authentication Enabled", onOff(smtpNumber(smtp::AuthenticationEnabled)));
  // The settings that choose between two rows are held in locals, so the On/Off cell cannot
  // disagree with the branch taken. The default relay setting is consulted only if this one is
  // nonzero, and the warning needs both.
  uint32_t privileged = smtpNumber(smtp::AllowRelayForPrivilegedIPRanges);
  if (privileged && smtpNumber(smtp::DefaultRelayAccessAuthorization)) {
    directRow(r, smtp::AllowRelayForPrivilegedIPRanges.name, onOff(privileged),
              "<TD>Ensure that you have defined your client address ranges correctly.</TD>", true);
  } else {
    directRow(r, smtp::AllowRelayForPrivilegedIPRanges.name, onOff(privileged));
  }
  uint32_t localSenders = smtpNumber(smtp::AllowRelayForLocalSenderAddresses);
  if (localSenders) {
    directRow(r, smtp::AllowRelayForLocalSenderAddresses.name, onOff(localSenders),
              "<TD>" + r.helpLink("/support/diagnostics?Error=SYSWarning000002", "Warning:") +
                  "You should ensure you have secured your sever from 'spammers'.</TD>",
              true);
  } else {
    directRow(r, smtp::AllowRelayForLocalSenderAddresses.name, onOff(localSenders));
  }
  directRow(r, smtp::AllowRelayForAuthenticatedSenders.name, onOff(smtpNumber(smtp::AllowRelayForAuthenticatedSenders)));
  directRow(r, smtp::AllowSMTPRelay.name, onOff(smtpNumber(smtp::AllowSMTPRelay)));
  uint32_t anybody = smtpNumber(smtp::AllowRelayForAnybody);
  if (anybody) {
    directRow(r, smtp::AllowRelayForAnybody.name, onOff(anybody), "<TD>Warn</TD>", true);
  } else {
    directRow(r, smtp::AllowRelayForAnybody.name, onOff(anybody));
  }
}

void writeSmtpOutboundRows(RunContext& run, Report& r) {
  const SmtpSettings& s = run.smtp;
  // The stored flag disables delivery, so it is inverted here: 0 shows Enabled and anything else
  // shows Disabled.
  directRow(r, "SMTP Outbound Delivery", cell(enabledText(s.disableOutboundDelivery == 0)));
  directRow(r, smtp::MaximumSendThreads.name, cell(number(static_cast<int32_t>(smtpNumber(smtp::MaximumSendThreads)))));
  // The value selects the response text, and the raw number is shown in the data cell as well.
  // DelayNotificationTime matters only for 0, so it is read only in that branch.
  int32_t noDelay = static_cast<int32_t>(smtpNumber(smtp::NoDelayNotificationGeneration));
  std::string response;
  if (noDelay == 0) {
    response = "<TD>Notifications will be generated after " +
               number(static_cast<int32_t>(smtpNumber(smtp::DelayNotificationTime))) + " minutes.</TD>";
  } else if (noDelay == 1) {
    response = "<TD>Notifications will not be generated.</TD>";
  } else if (noDelay == 2) {
    response = "<TD>Only one notification will be generated.</TD>";
  }
  directRow(r, "Delay Notifications", "<TD>Result: " + number(noDelay) + "</TD>", response);
  // Integer division keeps whole minutes and drops the remainder: an interval of 900 gives 15, and
  // 90 gives 1.
  uint32_t minutes = firstRetryInterval() / 60;
  directRow(r, "Message Retry Interval (First Attempt)", "<TD>Return: " + number(minutes) + "</TD>",
            "<TD>Failed messages will be retried after " + number(minutes) + " minutes.</TD>");
  // A forced interface takes precedence over the detected local address. When nothing is forced
  // and no local address is known, no interface row is written.
  if (s.forceOutboundInterface) {
    directRow(r, "Forced Outbound Interface", cell(html(s.outboundInterface)),
              "<TD> You should ensure a DNS PTR record exists for the outbound Interface.</TD>");
  } else if (!run.localSmtpAddress.empty()) {
    directRow(r, "Outbound SMTP Interface", cell(html(run.localSmtpAddress)),
              "<TD>This IP Address will be used when sending mail to remote hosts. You should ensure a DNS PTR "
              "record exists for the outbound Interface.</TD>");
  }
  directRow(r, "Post Send Message Wait (milliseconds)",
            cell(number(static_cast<int32_t>(smtpNumber(smtp::PostSendMessageWait)))));
  directRow(r, "Outbound Poll Delay (milliseconds)",
            cell(number(static_cast<int32_t>(smtpNumber(smtp::OutboundPollDelay)))));
}

void writeReverseDnsBlacklistStatus(RunContext&, Report& r) {
  namespace blacklist = zv::settings::dns_blacklist;
  // 1 means the check runs at the RCPT command and 2 means it runs on connection. Any other value
  // is reported as disabled, and the service list is then not read.
  uint32_t mode = zv::tools::readLocalDWORD(blacklist::Enabled);
  r.openTestTable();
  r.writeUsualHeaderRow();
  if (mode == 1 || mode == 2) {
    r.writeStatusRow("RDNS Blacklist Status", "Enabled",
                     mode == 1 ? "Reverse DNS is enabled at the RCPT command."
                               : "Reverse DNS is enabled upon connection.",
                     "Pass");
    std::string order = readLocalString(blacklist::ProcessingOrder);
    int count = zv::tools::countFields(order, ",");
    // getField numbers its fields from 1, hence the loop from 1 up to and including count. Rows
    // therefore follow the configured processing order.
    for (int i = 1; i <= count; ++i) {
      std::string name = zv::tools::getField(order, ",", i);
      // The service name is passed along with the setting, so each service gets its own status.
      // Only a value of exactly 1 shows as Enabled, which is stricter than the nonzero test in
      // enabledText.
      uint32_t status = zv::tools::readLocalDWORD(zv::settings::dns_blacklist_service::Status, name);
      r.writeStatusRow("RDNS Blacklist Status", html(name), status == 1 ? "Enabled" : "Disabled", "Pass");
    }
  } else {
    r.writeStatusRow("RDNS Blacklist Status", "Disabled", "Reverse DNS blacklisting is not used.", "Pass");
  }
  r.closeTestTable();
}

// ---- the outgoing queue -----------------------------------------------------

namespace {

// One queued message. messageId starts as the name of the command file and may be replaced by the
// MessageID line inside it; statusCode stays 0, meaning no error, unless the file supplies one.
struct OutboundQueueItem {
  std::string messageId;
  int32_t statusCode = 0;
  std::string sender;
  std::string domainName;
  std::string subject;
};

// A name that stays inside the queue folder.
bool plainFileName(const std::string& name) {
  // Both slash styles are refused whatever the platform. A name such as "12.MAI" passes, while
  // "..", "a/b" and "a\b" do not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Fills the item from Key=value lines. messageId must already hold the command file's name, since
// the path is built from it. If the file cannot be read, the item keeps that name and its zero
// status. Keys are case-sensitive and must start the line, unknown lines are ignored, and a
// repeated key overrides the earlier one.
void readCommandFile(const std::string& folder, OutboundQueueItem& item) {
  item.domainName.clear();
  std::string text;
  if (!zv::path::readFile(zv::path::join(folder, item.messageId), text)) return;
  size_t at = 0;
  while (at < text.size()) {
    // Takes one line and moves past its newline. For "A\r\nB", end is 2, the line is "A\r" and at
    // becomes 3; the carriage return is then dropped. The final line has no newline, so at jumps
    // to the text size and the loop ends.
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Returns the text after the key, or null if the line does not start with it; "Sender=x" gives
    // "x". The pointer refers into line, which lives for one pass of the loop, so each branch
    // copies or converts it at once.
    auto value = [&](const char* key) -> const char* {
      size_t n = strlen(key);
      return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
    };
    if (const char* v = value("DomainName=")) {
      item.domainName = std::string(v).substr(0, 255);
    } else if (const char* v = value("StatusCode=")) {
      // strtol gives 0 for text that has no leading number, so such a line reads as no error.
      item.statusCode = static_cast<int32_t>(strtol(v, nullptr, 10));
    } else if (const char* v = value("Sender=")) {
      item.sender = std::string(v).substr(0, 4675);
    } else if (const char* v = value("MessageID=")) {
      // Only a plain name is taken: it names the message file to open.
      std::string id = std::string(v).substr(0, 447);
      // A refused name leaves messageId as the command file's own name, and the message lookup
      // then uses that.
      if (plainFileName(id)) item.messageId = id;
    }
  }
}

// Run this after readCommandFile, because the message file is found through the final messageId.
// If the file cannot be opened, the subject stays empty.
void readMessageSubject(const std::string& folder, OutboundQueueItem& item) {
  item.subject.clear();
  FILE* f = fopen(zv::path::resolve(zv::path::join(folder, "Messages/" + item.messageId)).c_str(), "rb");
  if (!f) return;
  char buffer[25000];
  // fgets returns at most one buffer less a byte, so a longer line arrives in several pieces, each
  // handled as a line of its own.
  while (fgets(buffer, sizeof buffer, f)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The first blank line ends the headers. Stopping here keeps a "Subject: " in the body from
    // being taken as the header.
    if (line.empty()) break;
    size_t at = zv::tools::upper(line).find("SUBJECT: ");
    if (at != std::string::npos) {
      // The search ran on an upper-cased copy, and its offset is applied to the original line so
      // that the subject keeps its case. For "Subject: Hi" the colon is at 7, v starts at 8, and
      // skipping the blank gives 9, leaving "Hi". With nothing after the blank, v equals the
      // line's length and substr returns an empty string.
      size_t v = line.find(':', at) + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      item.subject = line.substr(v, 255);
      break;
    }
  }
  // Both breaks and the end of the file lead here, so an opened file is closed on each path out of
  // the loop.
  fclose(f);
}

}  // namespace

// The text holds finished markup, line breaks and links included, so it must not go through
// html(). The links are built ahead of the switch because several cases share them.
std::string queueStatusText(const Report& r, int32_t code) {
  std::string article = "/kb/Content/Article.asp?ID=zv020207";
  std::string offline = r.helpLink(article, "offline");
  std::string kb = r.helpLink(article, "KB: ZV020207");
  std::string redirection = r.helpLink("/addons_Diagnostic.asp", "Redirection Query Utility");
  switch (code) {
    case 1: return "A local system error occured that prevented a TCP/IP socket from being created.";
    case 2:
      return "A local system error occured that prevented the system from determining the IP address of the remote "
             "server.";
    case 3:
      return "The socket connection to the remote host failed.  The host was either not contactable or it rejected "
             "your connection. <BR>It may be that this server is " +
             offline +
             " or that you are redirecting Spam to this server and you have been blacklisted. To determine who is "
             "redirecting mail to this domain, you should use the " +
             redirection + ". See Also: " + kb + ".";
    case 4:
      return "Could not deliver this message to the remote server because the connection either failed or was "
             "refused.<BR>It may be that this server is " +
             offline +
             " or that you are redirecting Spam to this server and you have been blacklisted. To determine who is "
             "redirecting mail to this domain, you should use the " +
             redirection + ".";
    case 5: return "The remote server either timed out or rejected this message. <BR>See: " + kb + ".";
    case 6: return "The remote server appeared to reject the sender of the message. <BR>See: " + kb + ".";
    case 7:
      return "The remote server appears to have failed or to have rejected all the recipients of the message. "
             "<BR>See: " + kb + ".";
    case 8:
      return "The remote server appears to have failed or to have rejected the contents of the message. <BR>See: " +
             kb + ".";
    case 9:
      return "A transmission error appears to have occured when sending the message to the remote server. <BR>See: " +
             kb + ".";
    case 10:
      return "Could not forward all mail (directly) to the remote server because the smarthost settings are not "
             "configured correctly.";
    default: return "No Problem Detected.";
  }
}

void writeOutboundQueueStatus(RunContext& run, Report& r) {
  r.openTestTable();
  r.writeHeaderRow("Message ID", "Sender -> Target Domain:: Subject", "Result", "Status");
  std::string folder = zv::path::resolve(zv::path::toNative(run.smtp.connectorRootDirectory + "/SMTP/Outgoing"));
  int rows = 0, warnings = 0;
  // With no root directory the folder would be just "/SMTP/Outgoing", unrelated to the connector,
  // so the listing is skipped.
  if (!run.smtp.connectorRootDirectory.empty()) {
    for (const auto& entry : zv::path::list(folder, "*.MAI")) {
      if (entry.isDirectory) continue;
      OutboundQueueItem item;
      // The entry name has to be set first: readCommandFile opens that file and may change
      // messageId, which readMessageSubject then uses.
      item.messageId = entry.name;
      readCommandFile(folder, item);
      readMessageSubject(folder, item);
      // The sender, domain and subject come from queue files, so each is passed through html()
      // before being placed in the nested table.
      std::string data = "<table cellpadding=1 cellspacing=0 border=1 width='100%'><tr><td nowrap width='50%'>" +
                         html(item.sender) + "</td><td nowrap width='50%'>" + html(item.domainName) +
                         "</td><tr><td colspan=2 nowrap>" + html(item.subject) + "</td></tr></table>";
      bool warn = item.statusCode != 0;
      r.writeStatusRow(html(item.messageId), data, queueStatusText(r, item.statusCode), warn ? "Warn" : "Pass");
      ++rows;
      if (warn) ++warnings;
      // Limits the report to 40 rows or 10 warnings, whichever comes first. The check follows the
      // counting, so the row that reaches a limit is still shown; ten failing messages at the
      // start end the list after ten rows.
      if (rows >= 40 || warnings >= 10) break;
    }
  }
  // Also reached when the queue is empty or no root directory is set, so the table has at least
  // one row below its header.
  if (warnings == 0)
    r.writeStatusRow("General Summary", "SMTP Outbound", "No queued items reported errors.", "Pass");
  r.closeTestTable();
}

}  // namespace zv::diag
