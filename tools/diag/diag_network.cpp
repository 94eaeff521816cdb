// The network sections: TCP/IP settings, interfaces and cards, the SMTP
// greeting probe of each local address, and the DNS tests. Probes and
// look-ups go only to this machine's addresses and the configured DNS
// servers; ZELVANE_INTERFACE_ADDRESSES pins the address table.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resolver.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {


bool startsNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && zv::tools::equalsNoCase(text.substr(0, start.size()), start);
}

std::string dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  std::string out = text;
  if (ntohs(address.sin_port) != 53 && address.sin_port != 0) out += ":" + std::to_string(ntohs(address.sin_port));
  return out;
}

// "search" or "domain" of the resolver configuration the suite uses.
std::string resolverDomain() {
  std::string file = zv::net::resolverConfigOverride();
  if (file.empty()) file = "/etc/resolv.conf";
  std::ifstream in(file);
  std::string line, domain;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if ((key == "domain" || key == "search") && !value.empty()) domain = value;
    if (key == "domain") break;
  }
  return domain;
}

}  // namespace

bool localAddresses(std::vector<std::string>& out) {
  out.clear();
  if (const char* pinned = getenv("ZELVANE_INTERFACE_ADDRESSES")) {
    std::string list = pinned;
    for (char& c : list)
      if (c == ',' || c == ';') c = ' ';
    std::istringstream words(list);
    std::string word;
    while (words >> word) out.push_back(word);
    return true;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address{};
    memcpy(&address, entry->ifa_addr, sizeof address);
    address.sin_port = 0;
    out.push_back(dotted(address));
  }
  freeifaddrs(list);
  return true;
}

void reportTCPIPSettings(RunContext&, Report& r) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  r.put("<TR>");
  r.put("<TD>Host Name: </TD>\n");
  r.put("<TD>" + html(host) + "</TD>\n");
  r.put("<TD>Success</TD>\n");
  r.statusCell(kPass, CellForm::Plain);
  r.put("\n");
  r.put("</TR>");
  std::string domain = resolverDomain();
  r.put("<TR>");
  r.put("<TD>Domain Name: </TD>\n");
  r.put(domain.empty() ? std::string("<TD>No domain name is configured under your Windows TCP/IP settings.</TD>\n")
                       : "<TD>" + html(domain) + "</TD>\n");
  r.put("<TD>Success</TD>\n");
  r.statusCell(kPass, CellForm::Plain);
  r.put("\n");
  r.put("</TR>");
  r.put("<TR>");
  r.put("<TD>DNS Servers: </TD>\n");
  r.put("<TD>\n");
  bool first = true;
  for (const sockaddr_in& server : zv::net::machineNameServers()) {
    r.put((first ? "" : ", ") + html(dotted(server)));
    first = false;
  }
  r.put("</TD>\n");
  r.put("<TD>Success</TD>\n");
  r.statusCell(kPass, CellForm::Plain);
  r.put("\n");
  r.put("</TR>");
}

void testNetworkInterfaceCount(RunContext&, Report& r) {
  struct if_nameindex* names = if_nameindex();
  if (!names) {
    r.writeStatusRow("Number of Network Interfaces:", "0", "Error: No network interfaces found.", "Fail");
    return;
  }
  int count = 0;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) ++count;
  if_freenameindex(names);
  r.writeStatusRow("Number of Network Interfaces:", std::to_string(count), "Success", "Pass");
}

std::string networkCardsKey() { return "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards"; }

// The machine's interfaces as the cards key lists them: one numbered
// subkey per entry of /sys/class/net, replaced whole at each run.
void mirrorNetworkCards() {
  std::string key = networkCardsKey();
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, key);
  zv::reg::createKey(zv::reg::Hive::LocalMachine, key);
  int n = 0;
  for (const auto& entry : zv::path::list("/sys/class/net")) {
    std::string sub = key + "\\" + std::to_string(++n);
    std::string description = entry.name;
    std::string state;
    if (zv::path::readFile("/sys/class/net/" + entry.name + "/operstate", state)) {
      while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) state.pop_back();
      if (!state.empty()) description += " (" + state + ")";
    }
    zv::reg::setString(zv::reg::Hive::LocalMachine, sub, "ServiceName", entry.name);
    zv::reg::setString(zv::reg::Hive::LocalMachine, sub, "Description", description);
  }
}

void reportNetworkCards(RunContext&, Report& r) {
  std::string firstName;
  if (struct if_nameindex* names = if_nameindex()) {
    if (names->if_index != 0) firstName = names->if_name;
    if_freenameindex(names);
  }
  mirrorNetworkCards();
  r.openTestTable();
  r.writeHeaderRow("Description", "Device ID", "Result", "Status");
  std::string key = networkCardsKey();
  if (zv::reg::keyExists(zv::reg::Hive::LocalMachine, key)) {
    for (const std::string& sub : zv::reg::subkeys(zv::reg::Hive::LocalMachine, key)) {
      std::string service = zv::tools::readLocalString(key + "\\" + sub, "ServiceName");
      std::string description = zv::tools::readLocalString(key + "\\" + sub, "Description");
      r.writeStatusRow(html(description), html(service),
                       firstName.find(service) != std::string::npos ? "Active" : "Unknown or Idle", "Pass");
    }
  }
  r.closeTestTable();
}

int probeSmtpBanner(const std::string& address, int port, std::string& greeting, std::string& localSmtpAddress) {
  greeting.clear();
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return 0;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    close(fd);
    return 0;
  }
  if (localSmtpAddress.empty()) localSmtpAddress = address;
  char buffer[8192];
  ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
  close(fd);
  if (n <= 0) return 0;
  greeting.assign(buffer, static_cast<size_t>(n));
  return 1;
}

void testSMTPBindings(RunContext& run, Report& r) {
  std::vector<std::string> addresses;
  if (!localAddresses(addresses)) {
    r.put("<TR>");
    r.put("<TD COLSPAN=3>Unable to detect IP Addresses on any Interfaces</TD>\n");
    r.statusCell(kFail, CellForm::Plain);
    r.put("\n");
    r.put("</TR>");
    return;
  }
  for (const std::string& address : addresses) {
    if (address == "0.0.0.0") continue;
    std::string greeting;
    r.put("<TR>");
    r.put("<TD>" + html(address) + "</TD>\n");
    if (probeSmtpBanner(address, 25, greeting, run.localSmtpAddress)) {
      r.put("<TD>" + html(greeting) + "</TD>");
      if (greeting.find("Zelvane") != std::string::npos) {
        r.put("<TD>Success</TD>");
        r.statusCell(kPass);
      } else {
        r.put("<TD>Warning - This IP Address appears to be running an SMTP Server other than Zelvane or the welcome "
              "message has been changed.</TD>");
        r.statusCell(kFail);
      }
    } else {
      r.put("<TD>No Server Detected</TD>");
      r.put("<TD>Warning - No SMTP Server was detected at this IP Address.</TD>");
      r.statusCell(kWarn);
    }
    r.put("</TR>");
  }
}

// ---- DNS --------------------------------------------------------------------

namespace {

int testNetworkDNS(RunContext& run, Report& r) {
  r.put("<TR>\n");
  r.put("<TD>Network DNS Test</TD>\n");
  r.put("<TD>Resolve " + html(run.fixed.remoteTestHost) + " using Network Adapter IP Settings.</TD>\n");
  if (run.smtp.localDnsServerList.empty()) {
    r.put("<TD>" + r.helpLink("/support/diagnostics?Error=DNSError000000&APIResult=0", "Error") +
          ": No DNS Server specified for host resolution</TD>");
    r.statusCell(kFail);
    r.put("</TR>");
    return 0;
  }
  in_addr address{};
  if (zv::net::lookUpIPv4(run.fixed.remoteTestHost, &address)) {
    r.put("<TD>Success</TD>");
    r.statusCell(kPass);
    r.put("</TR>");
    return 1;
  }
  r.put("<TD>" + r.helpLink("/support/diagnostics?Error=DNSError000001&APIResult=0", "Error") +
        ": Cannot resolve internet addresses using DNS.</TD>");
  r.statusCell(kFail);
  r.put("</TR>");
  return 0;
}

int testDomainResolution(Report& r, const std::string& domain, bool local) {
  std::string hosts;
  int result = resolveMailExchangers(domain, hosts);
  r.put("<TR>\n");
  r.put(std::string(local ? "<TD>Local" : "<TD>Remote") + " Mail Domain Resolution Test (" + html(domain) + ")</TD>\n");
  if (!hosts.empty()) {
    r.put("<TD>Mail Exchanger (MX) IP Addresses=" + html(hosts) + "&nbsp;</TD>");
    r.put("<TD>Success</TD>");
    r.statusCell(kPass);
    r.put("</TR>");
    return 1;
  }
  if (local) {
    r.put("<TD>Error: Could not resolve your Local Domain Name in DNS. You should change the local domain name to a "
          "domain name that is registered in DNS. This setting is found in the MMC under the properties of the SMTP "
          "Connector</TD>");
  } else {
    r.put("<TD>Error: Could not resolve your " + html(domain) +
          " in DNS. You should make sure that your DNS specified in the SMTP properties is able to resolve remote "
          "domain names.</TD>");
  }
  r.put("<TD>" +
        r.helpLink("/support/diagnostics?Error=DNSError000012&APIResult=" + std::to_string(result), "Error") +
        ": Could not resolve DNS. (" + std::to_string(result) + ")</TD>");
  r.statusCell(kFail);
  r.put("</TR>");
  return 0;
}

void testReverseLookups(Report& r) {
  std::vector<std::string> addresses;
  if (!localAddresses(addresses)) {
    r.put("<TR>");
    r.put("<TD COLSPAN=3>Unable to detect IP Addresses on any Interfaces</TD>\n");
    r.statusCell(kFail, CellForm::Plain);
    r.put("\n");
    r.put("</TR>");
    return;
  }
  for (const std::string& address : addresses) {
    r.put("<TR>");
    r.put("<TD>" + html(address) + "</TD>\n");
    if (address.compare(0, 7, "192.168") == 0 || address.compare(0, 9, "127.0.0.1") == 0) {
      r.put("<TD>(Reverse Lookup)</TD>\n");
      r.put("<TD>Address was detected as Private IP address.</TD>");
      r.statusCell(kPass, CellForm::Plain);
      r.put("\n");
    } else {
      std::string answer;
      int result = checkDnsRecord(address, answer, "C_IN", "T_PTR");
      if (result == 1) {
        r.put("<TD>Resolved (" + html(address) + ") to " + html(answer) + "</TD>\n");
        r.put("<TD>Success</TD>\n");
        r.statusCell(kPass, CellForm::Plain);
        r.put("\n");
      } else {
        r.put("<TD>(Reverse Lookup)</TD>\n");
        r.put("<TD>Error: Could not reverse lookup " + html(address) + " in DNS, error " + std::to_string(result) +
              ". " + r.helpLink("/support/diagnostics?Error=DNSError000004&APIResult=0", "Warning") +
              ": No Ptr Record found For Domain.</TD>");
        r.statusCell(kWarn, CellForm::Plain);
        r.put("\n");
      }
    }
    r.put("</TR>");
  }
}

void allDomains(SMTPDomainRecord& record) {
  memset(&record, 0, sizeof record);
  record.Status = record.RedirectionStatus = record.RetainMode = record.PollForMessages = -1;
  record.PollInterval = record.AliasMode = -1;
}

int writeHostedDomainRow(Report& r, const SMTPDomainRecord& record, bool skip) {
  std::string domain(record.DomainName, strnlen(record.DomainName, sizeof record.DomainName));
  std::string hosts(record.RedirectionHosts, strnlen(record.RedirectionHosts, sizeof record.RedirectionHosts));
  r.put("<TR>\n");
  if (record.RedirectionStatus == 1 || record.RedirectionStatus == 2) {
    r.put(std::string(record.RedirectionStatus == 1 ? "<TD>" : "<TD>AUTH::[") + html(domain) +
          (record.RedirectionStatus == 1 ? "" : "]") + " ->(" + html(hosts) + ")</TD>\n");
    r.put("<TD>" + html(hosts) + "&nbsp;</TD>");
    if (startsNoCase(hosts, "localhost") || startsNoCase(hosts, "127.0.0.1")) {
      r.put("<TD>" + r.helpLink("/support/diagnostics?Error=DNSError000082&APIResult=0", "Warning") +
            ": Domain appears to be smarthosted to the local machine (which will cause message looping).</TD>");
      r.statusCell(kWarn);
    } else {
      r.put("<TD>Success</TD>");
      r.statusCell(kPass);
    }
    r.put("</TR>");
    return 0;
  }
  std::string exchangers;
  int result = 0;
  if (skip) {
    exchangers = "Skipped\r\n";
  } else {
    result = resolveMailExchangers(domain, exchangers);
  }
  r.put("<TD>" + html(domain) + "&nbsp;&nbsp;(<a href=\"" + r.helpSite() +
        "/tools/zvmaillookup.asp?FormCommand=Lookup&DomainName=" + urlEncode(domain) +
        "\" TARGET=_NEW>Lookup Public DNS...</a>)</TD>\n");
  if (!exchangers.empty()) {
    r.put("<TD>Mail Exchanger (MX) IP Addresses=" + html(exchangers) + "&nbsp;</TD>");
    r.put("<TD>Success</TD>");
    r.statusCell(kPass);
  } else {
    r.put("<TD>Error: Could not resolve " + html(domain) + " in DNS.</TD>");
    r.put("<TD>" +
          r.helpLink("/support/diagnostics?Error=DNSError000002&APIResult=" + std::to_string(result), "Error") +
          ": Could not resolve DNS (" + std::to_string(result) + ").</TD>");
    r.statusCell(kFail);
  }
  r.put("</TR>");
  return result;
}

int testHostedDomains(Report& r) {
  if (!smtpProviderLoaded()) {
    r.put("<TR>\n");
    r.put("<TD>(None)</TD>\n");
    r.put("<TD>(None)</TD>\n");
    r.put("<TD>" + r.helpLink("/support/diagnostics?Error=SYSError000000", "Error") + ": Could not Access Provider</TD>");
    r.statusCell(kFail);
    r.put("</TR>\n");
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  SMTPDomainRecord record;
  allDomains(record);
  if (smtpDomainFind(record, true) != 1) return 0;
  bool skip = false;
  for (;;) {
    writeHostedDomainRow(r, record, skip);
    allDomains(record);
    if (std::chrono::steady_clock::now() - start > hostedDomainTimeLimit()) skip = true;
    if (smtpDomainFind(record, false) != 1) break;
  }
  return skip ? 1 : 0;
}

}  // namespace

std::chrono::steady_clock::duration& hostedDomainTimeLimitSetting() {
  static std::chrono::steady_clock::duration limit = std::chrono::seconds(60);
  return limit;
}
std::chrono::steady_clock::duration hostedDomainTimeLimit() { return hostedDomainTimeLimitSetting(); }

void writeDnsSections(RunContext& run, Report& r) {
  testNetworkDNS(run, r);
  testDomainResolution(r, run.fixed.remoteTestDomain, false);
  if (!testDomainResolution(r, run.smtp.localDomainName, true)) {
    r.put("<TR>");
    r.put("<TD COLSPAN=3>The DNS settings used by the SMTP Connector have caused tests to 'Fail'. Some diagnostic "
          "tests have been skipped. Please review your configuration and re-run this utility.</TD>\n");
    r.statusCell(kFail, CellForm::Plain);
    r.put("\n");
    r.put("</TR>");
    return;
  }
  r.closeTestTable();
  if (run.onSection) run.onSection("Host IP Reverse Lookup Tests");
  r.writeSectionHeading("Host IP Reverse Lookup Tests",
                        "This test checks all the local machine's TCP/IP addresses for reverse DNS lookup. Some mail "
                        "servers perform a reverse lookup on you IP address. You need to ensure that external IP "
                        "addresses facilitate a reverse lookup or mail servers (like Yahoo and Hotmail) will reject "
                        "your mail.");
  r.openTestTable();
  r.writeUsualHeaderRow();
  testReverseLookups(r);
  r.closeTestTable();
  if (run.onSection) run.onSection("Hosted Domain Resolution Test");
  r.writeSectionHeading("Hosted Domain Resolution Test",
                        "The following table outlines mail exchanger resolution attempts for locally hosted domains. "
                        "It lists all hosted domains, their resolved Mail Exchanger entries and the result of the "
                        "test.");
  r.openTestTable();
  r.writeUsualHeaderRow();
  if (testHostedDomains(r)) {
    r.put("<TR>");
    r.put("<TD COLSPAN=3>The DNS took too long to execute. This may occur if you have hundreds of domains. Some "
          "diagnostic tests have been skipped.</TD>\n");
    r.statusCell(kFail, CellForm::Plain);
    r.put("\n");
    r.put("</TR>");
  }
  // The driver closes the table that is open now.
}

}  // namespace zv::diag
