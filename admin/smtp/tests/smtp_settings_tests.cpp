// The SMTP extension's settings called directly: the table's defaults from
// an empty registry, the special rows (relay, authentication source, the
// SASL list, the local-only numbers read as text), the queue folders and
// CombinePath, the DNS blacklist services and their processing order,
// local and remote servers (the remote host on loopback), and the checks of
// the pages (addresses, patterns, domain names, address syntax) and the
// system details.
#include <gtest/gtest.h>

#include <cmath>

#include "admin/console/bound_object.h"
#include "admin/smtp/os_details.h"
#include "admin/smtp/smtp_checks.h"
#include "admin/smtp/smtp_queue.h"
#include "admin/smtp/smtp_settings.h"
#include "admin/smtp/tests/smtp_test_support.h"
#include "platform/automation/automation_error.h"

namespace smtptest {
namespace {

using zv::console::MessageIcon;
using zv::console::ext::kDnsBlacklistKey;
using zv::console::ext::kSmtpRegistry;
using zv::console::ext::ServiceRegistry;
using zv::console::ext::SMTPConnectorSettings;
using zv::reg::Hive;

// Each test gets its own settings object over its own ServiceRegistry. Errors that would be shown
// to a user go into boxes_ instead, so a test can assert both that a call stayed silent and the
// exact message when it did not.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    freshSmtp();
    // freshSmtp() ends by writing the three log directory values, so the key is cleared a second
    // time. Without this the tests would not start from an SMTP key with no values; only the
    // Providers subkey stays.
    clearSmtpKey();
  }
  // Members are built in the order they are declared, and the order matters: the callback held by
  // registry_ appends to boxes_, and smtp_ is constructed from registry_.
  std::vector<std::string> boxes_;
  ServiceRegistry registry_{kSmtpRegistry,
                            [this](const std::string& text, const std::string& title, MessageIcon icon) {
                              // An entry reads title, icon, text with bars between, for example
                              // "Error|critical|Error setting remote values".
                              boxes_.push_back(title + "|" + (icon == MessageIcon::Critical ? "critical" : "plain") +
                                               "|" + text);
                            },
                            "ZVAdminSMTP"};
  SMTPConnectorSettings smtp_{registry_};
};

// The loop goes through the settings table itself, so a Dword row added there is checked without
// touching this test, provided its default is 0. A new row with another default must also be
// entered in the list below.
TEST_F(Settings, EveryNumberOfAnEmptyRegistryReadsAsItsDefault) {
  // Holds just the defaults that differ from 0; a stem missing here is expected to read as 0.
  const std::pair<const char*, int32_t> defaults[] = {
      {"SMTPListenPort", 25},          {"SMTPAlternatePort", 45},
      {"SMTPMaximumRecvThreads", 32},  {"SMTPMaximumSendThreads", 32},
      {"SMTPCommandTimeout", 2000},    {"OutgoingPollInterval", 3},
      {"OutboundFailedMessageLifetime", 3}, {"FirstMessageRetryInterval", 15},
      {"SecondMessageRetryInterval", 30}, {"ThirdMessageRetryInterval", 60},
      {"SubsequentMessageRetryInterval", 240}, {"MaximumOutboundMessageSize", 10000},
      {"MaximumInboundRecipients", 300}, {"SPFPassLocalIPs", 1},
  };
  size_t dwords = 0;
  for (const auto& row : zv::console::ext::smtpSettingsTable()) {
    // Rows of another kind, and rows without a fixed value name, are passed over here; the command
    // and log field families have their own getters, called after the loop.
    if (row.row.kind != zv::console::ext::ValueKind::Dword || row.row.name.empty()) continue;
    ++dwords;
    int32_t expected = 0;
    for (const auto& [stem, value] : defaults)
      if (row.stem == stem) expected = value;
    EXPECT_EQ(smtp_.number(row.stem, ""), expected) << row.stem;
  }
  // Keeps the loop from passing by skipping nearly everything, as it would if the table lost its
  // rows or their kinds changed.
  EXPECT_GT(dwords, 60u);
  for (const char* command : zv::console::ext::kSmtpCommands) EXPECT_EQ(smtp_.GetSMTPCommandAllowed(command, ""), 0);
  EXPECT_EQ(smtp_.GetSMTPW3CLogField("agent", "localhost"), 0);
  EXPECT_EQ(smtp_.text("LocalDomainName", ""), "");
  // An unknown stem or command throws instead of giving a default, so a misspelt name cannot pass
  // for a setting that reads 0.
  EXPECT_THROW(smtp_.number("NoSuchStem", ""), std::logic_error);
  EXPECT_THROW(smtp_.GetSMTPCommandAllowed("QUIT", ""), std::logic_error);
  // A number stored as text is no number: the default, not 25.
  setText(kSmtp, "Maximum Inbound Recipients", "25");
  EXPECT_EQ(smtp_.number("MaximumInboundRecipients", ""), 300);
  // The families and rows outside the base key land where the table says.
  smtp_.SetSMTPCommandAllowed("VRFY", 1, "LOCALHOST");
  // The server was given as LOCALHOST, yet the value is found in this machine's registry, in a
  // subkey for the commands and under the command's own name.
  EXPECT_EQ(stored(std::string(kSmtp) + "\\commands", "VRFY"), "dword:1");
  smtp_.setNumber("POPBeforeSMTPTime", 20, "");
  // This value lies outside the SMTP connector key, so clearSmtpKey() alone does not remove it.
  EXPECT_EQ(stored("SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication", "POP Before SMTP Time"), "dword:20");
  // The advertised size is a text.
  smtp_.setText("AdvertisedMaximumMessageSize", "0", "");
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\DATA", "Data"), "sz:0");
  EXPECT_EQ(boxes_, (std::vector<std::string>{}));
}

// Covers the settings where the number passed in, the number stored and the number read back can
// differ, or where one call writes several values.
TEST_F(Settings, RelayAuthenticationSourceAndTheLocalNumbersReadAsText) {
  // One call writes three values: the choice itself, and the Status of both the AUTH and the
  // nsauth extension. Choice 2 sets both to 0, choice 1 sets both to 1, so the three have to be
  // kept in step.
  smtp_.SetAllowRelayForAuthenticatedSenders(2, "");
  EXPECT_EQ(stored(kSmtp, "Allow Relay For Authenticated Senders"), "dword:2");
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\AUTH", "Status"), "dword:0");
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\nsauth", "Status"), "dword:0");
  smtp_.SetAllowRelayForAuthenticatedSenders(1, "localhost");
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\AUTH", "Status"), "dword:1");
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\nsauth", "Status"), "dword:1");
  // The dialog's choice, what is stored, and the choice read back.
  const int32_t cases[][3] = {{1, 0, 1}, {2, 2, 2}, {3, 1, 3}, {7, 0, 1}};
  // Choice 3 is stored as 1 and a stored 1 is read back as 3, while choice 2 is the same on both
  // sides. Choice 7 has no mapping of its own: it is stored as 0 and comes back as 1.
  for (const auto& c : cases) {
    smtp_.SetAuthenticationSource(c[0], "");
    EXPECT_EQ(stored(std::string(kSmtp) + "\\Providers\\Authentication", "Authentication Source"),
              "dword:" + std::to_string(c[1]));
    EXPECT_EQ(smtp_.GetAuthenticationSource(""), c[2]) << c[0];
  }
  // Stored numbers are not choices. A 3 found in the registry matches no stored form and reads as
  // choice 1, although choice 3 exists in the dialog.
  setDword(std::string(kSmtp) + "\\Providers\\Authentication", "Authentication Source", 3);
  EXPECT_EQ(smtp_.GetAuthenticationSource(""), 1);
  // Read as text: a REG_SZ of digits counts, another text is 0.
  EXPECT_EQ(smtp_.GetDNSBlacklistingEnabled(), 0);
  // This getter differs from number(), which ignores a REG_SZ: there the text "25" gave the
  // default of 300, here the text "1" gives 1.
  setText(kDnsBlacklistKey, "Enabled", "1");
  EXPECT_EQ(smtp_.GetDNSBlacklistingEnabled(), 1);
  setText(kSmtp, "URI SBL Status", "on");
  EXPECT_EQ(smtp_.GetURISBLStatus(), 0);
  // The setter replaces the text "on" with a real dword, and the getter that accepts digits in a
  // text reads the dword as well.
  smtp_.SetURISBLStatus(1);
  EXPECT_EQ(stored(kSmtp, "URI SBL Status"), "dword:1");
  EXPECT_EQ(smtp_.GetURISBLStatus(), 1);
}

// The mechanisms are kept in one text value, Code, separated by single spaces. The rows cover
// adding to an empty list, adding twice, and removing the only, the middle, the first, the last
// and an absent name; no stray space may remain after a removal.
TEST_F(Settings, TheSaslListAsATable) {
  const std::string key = std::string(kSmtp) + "\\Extensions\\AUTH";
  struct Case {
    const char* before;
    bool add;
    const char* name;
    const char* after;  // nullptr: nothing written
  };
  const Case cases[] = {
      {"", true, "NTLM", "NTLM"},
      {"NTLM", true, "NTLM", nullptr},
      {"LOGIN", true, "CRAM-MD5", "LOGIN CRAM-MD5"},
      {"NTLM", false, "NTLM", ""},
      {"NTLM CRAM-MD5 LOGIN", false, "CRAM-MD5", "NTLM LOGIN"},
      {"CRAM-MD5 LOGIN", false, "CRAM-MD5", "LOGIN"},
      {"LOGIN NTLM", false, "NTLM", "LOGIN"},
      {"LOGIN", false, "NTLM", nullptr},
  };
  for (const Case& c : cases) {
    // Overwrites the result of the row before, so the rows do not depend on their order.
    setText(key, "Code", c.before);
    if (c.add) smtp_.AddAuthMechanism(c.name);
    else smtp_.RemoveAuthMechanism(c.name);
    // A row whose after is nullptr expects the starting text, for example "LOGIN" when NTLM is
    // removed from a list that lacks it.
    EXPECT_EQ(stored(key, "Code"), std::string("sz:") + (c.after ? c.after : c.before)) << c.before << " " << c.name;
  }
  setText(key, "Code", "NTLM CRAM-MD5");
  // The lookup finds a piece of text and not a whole name: "MD5" is found inside CRAM-MD5. It also
  // minds case, so "ntlm" does not find NTLM.
  EXPECT_TRUE(smtp_.HasAuthMechanism("MD5"));
  EXPECT_FALSE(smtp_.HasAuthMechanism("ntlm"));
  // Always this machine's list.
  smtp_.AddAuthMechanism("LOGIN");
  EXPECT_EQ(stored(key, "Code"), "sz:NTLM CRAM-MD5 LOGIN");
}

// The queue folders are not stored themselves. They are put together from the connector root
// directory and a fixed tail, smtp\outgoing or smtp\inbound.
TEST_F(Settings, QueueFoldersAndCombinePath) {
  const std::string queues = treetest::store().queues;
  EXPECT_EQ(smtp_.GetSMTPOutgoingDirectory(""), queues + "\\smtp\\outgoing");
  EXPECT_EQ(smtp_.GetSMTPInboundDirectory("localhost"), queues + "\\smtp\\inbound");
  // With the root value missing the root counts as empty, and the result is the bare tail with a
  // leading backslash rather than an error.
  removeValue("SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS", "Connector Root Directory");
  EXPECT_EQ(smtp_.GetSMTPOutgoingDirectory(""), "\\smtp\\outgoing");
  // The root is put back because it lies above the SMTP key, where clearSmtpKey() does not restore
  // it, and queue paths depend on it.
  setText("SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS", "Connector Root Directory", queues);
  // A folder that already ends in a backslash or a slash gets no second separator. Otherwise a
  // backslash is added, even after a path written with slashes, so "/q" and "a" give "/q\a". An
  // empty folder gives "\a", which is how the missing root above led to "\smtp\outgoing".
  EXPECT_EQ(SMTPConnectorSettings::CombinePath("C:\\q\\", "a"), "C:\\q\\a");
  EXPECT_EQ(SMTPConnectorSettings::CombinePath("/q/", "a"), "/q/a");
  EXPECT_EQ(SMTPConnectorSettings::CombinePath("/q", "a"), "/q\\a");
  EXPECT_EQ(SMTPConnectorSettings::CombinePath("", "a"), "\\a");
}

// Follows the services through their life: no key at all, three services, one loaded as a whole,
// one removed, and one that cannot be removed.
TEST_F(Settings, DnsBlacklistServicesAndTheirProcessingOrder) {
  // With the whole key gone, the rebuild has no service to list and must still write an empty
  // order.
  zv::reg::deleteKey(Hive::LocalMachine, kDnsBlacklistKey);
  smtp_.RebuildDNSBlacklistProcessingOrder("");
  EXPECT_EQ(stored(kSmtp + std::string("\\Reverse DNS Blacklist"), "Processing Order"), "sz:");
  // The registry key of a service is derived from its name, here by cutting it to ten characters.
  // Names that agree that far would therefore share a key.
  const std::string key = zv::console::ext::DNSBlacklistServiceKey("Spamhausxyz ZEN");
  EXPECT_EQ(key, "Spamhausxy");
  // The services are written as C, A, Spamhausxy, so that the order expected below, A, C,
  // Spamhausxy, shows sorting by key and not the order of creation.
  for (const std::string service : {"C", "A", key.c_str()}) smtp_.SetDNSBlacklistName(service, service + " list");
  smtp_.SetDNSBlacklistRecordType("A", 15);
  smtp_.SetDNSBlacklistCustom("A", 1);
  smtp_.SetDNSBlacklistStatus("A", 1, "");
  smtp_.RebuildDNSBlacklistProcessingOrder("");
  EXPECT_EQ(stored(kDnsBlacklistKey, "Processing Order"), "sz:A,C,Spamhausxy");
  EXPECT_EQ(smtp_.GetDNSBlacklistName("Spamhausxy"), "Spamhausxy list");
  // Loading gathers the values of one service into a single struct. The type was never written for
  // A, so it comes back as 0.
  const auto loaded = smtp_.LoadDNSBlacklistService("A");
  EXPECT_EQ(loaded.name, "A list");
  EXPECT_EQ(loaded.recordType, 15);
  EXPECT_EQ(loaded.custom, 1);
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.type, 0);
  // Numbers read as text: digits in a REG_SZ count, another text is 0.
  setText(std::string(kDnsBlacklistKey) + "\\C", "Record Type", "12");
  EXPECT_EQ(smtp_.GetDNSBlacklistRecordType("C"), 12);
  setText(std::string(kDnsBlacklistKey) + "\\C", "Record Type", "PTR");
  EXPECT_EQ(smtp_.GetDNSBlacklistRecordType("C"), 0);
  // Removing one drops it from the order; one with subkeys of its own stays.
  smtp_.RemoveDNSBlacklistService("C");
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, std::string(kDnsBlacklistKey) + "\\C"));
  EXPECT_EQ(stored(kDnsBlacklistKey, "Processing Order"), "sz:A,Spamhausxy");
  // Writing x creates the subkey Inner below A, which is what makes the next removal leave A in
  // place.
  setDword(std::string(kDnsBlacklistKey) + "\\A\\Inner", "x", 1);
  smtp_.RemoveDNSBlacklistService("A");
  EXPECT_TRUE(zv::reg::keyExists(Hive::LocalMachine, std::string(kDnsBlacklistKey) + "\\A"));
  // A key that would reach another key names no service.
  smtp_.SetDNSBlacklistName("..\\Evil", "x");
  smtp_.RemoveDNSBlacklistService("A\\Inner");
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, std::string(kSmtp) + "\\Evil"));
  EXPECT_TRUE(zv::reg::keyExists(Hive::LocalMachine, std::string(kDnsBlacklistKey) + "\\A\\Inner"));
  // The result is an error code: 0 when the value was deleted, and something else the second time,
  // when x is already gone.
  EXPECT_EQ(zv::console::ext::DeleteLocalValue(std::string(kDnsBlacklistKey) + "\\A\\Inner", "x"), 0u);
  EXPECT_NE(zv::console::ext::DeleteLocalValue(std::string(kDnsBlacklistKey) + "\\A\\Inner", "x"), 0u);
}

// Both registries are given different numbers under the same value name, 2525 here and 587 on the
// remote host, so each read shows which machine it came from.
TEST_F(Settings, LocalhostInAnyCaseIsHereAndAnyOtherNameIsRemote) {
  RemoteServer& remote = RemoteServer::get();
  // The remote host must be listening before anything else is tried; the test stops here if it has
  // no port.
  ASSERT_GT(remote.port(), 0);
  const std::string host = RemoteServer::kName;
  smtp_.setNumber("SMTPListenPort", 2525, "localhost");
  EXPECT_EQ(stored(kSmtp, "Listen Port"), "dword:2525");
  remote.setDword(kSmtp, "Listen Port", 587);
  EXPECT_EQ(smtp_.number("SMTPListenPort", host), 587);
  EXPECT_EQ(smtp_.number("SMTPListenPort", "LocalHost"), 2525);
  // The remote value missing: the default, silently.
  EXPECT_EQ(smtp_.number("SMTPCommandTimeout", host), 2000);
  // The write is checked on both sides: the remote value is there and the local one is still
  // absent.
  smtp_.setText("LocalDomainName", "remote.example", host);
  EXPECT_EQ(remote.stored(kSmtp, "Local Domain Name"), "sz:remote.example");
  EXPECT_EQ(stored(kSmtp, "Local Domain Name"), "");
  // A row of this machine is written here whatever server is given.
  smtp_.setNumber("URISBLStatus", 1, host);
  EXPECT_EQ(stored(kSmtp, "URI SBL Status"), "dword:1");
  EXPECT_EQ(remote.stored(kSmtp, "URI SBL Status"), "");
  EXPECT_EQ(boxes_, (std::vector<std::string>{}));
  // " localhost" is another server: nothing of this machine is written.
  smtp_.setNumber("SMTPListenPort", 26, " localhost");
  // The name is compared without trimming, so the leading space makes it a remote name. The write
  // of 26 fails and the local 2525 stays; the read then gives the default 25, neither 2525 nor 26.
  EXPECT_EQ(stored(kSmtp, "Listen Port"), "dword:2525");
  EXPECT_EQ(smtp_.number("SMTPListenPort", " localhost"), 25);
  // Calling back() on an empty vector is undefined, so the test ends here if nothing was reported.
  ASSERT_FALSE(boxes_.empty());
  // This is still the report of the failed write, although the read that gave 25 came after it.
  EXPECT_EQ(boxes_.back(), "Error|critical|Error setting remote values");
}

// The inputs sit at the edges of each rule, including forms that look odd but are accepted;
// tightening a check would change what these tables expect.
TEST(Checks, AddressesPatternsAndDomainNames) {
  using namespace zv::console::ext;
  // Exactly four parts are needed, each read as a number from 0 to 255. A leading space, a plus
  // sign and an exponent are part of a number here: 2e2 is 200 and passes, 256 and -1 do not.
  const std::pair<const char*, bool> addresses[] = {
      {"192.168.1.1", true}, {" 10.0.0.1", true}, {"+1.2.3.4", true}, {"2e2.0.0.1", true}, {"1.2.3.256", false},
      {"1.2.3", false},      {"1.2.3.4.5", false}, {"1..3.4", false},  {"a.b.c.d", false},  {"*.*.*.*", false},
      {"1.2.3.-1", false},   {"255.255.255.255", true}};
  for (const auto& [text, valid] : addresses) EXPECT_EQ(IsValidIPAddress(text), valid) << text;
  // A star must stand for a whole part, so "1*" is refused. The count of four parts and the limit
  // of 255 hold as for plain addresses.
  const std::pair<const char*, bool> masks[] = {
      {"192.168.*.*", true}, {"*.*.*.*", true}, {"1*.2.3.4", false}, {"1.2.3.256", false}, {"*.*.*", false}};
  for (const auto& [text, valid] : masks) EXPECT_EQ(IsValidIPAddressMask(text), valid) << text;
  // A label of a domain name may have at most 63 characters; 63 pass and 64 fail.
  const std::string letters63(63, 'a');
  // A name needs at least two labels. An empty label, from a dot at either end, is refused, and so
  // are an underscore and a hyphen at the start or end of a label; a hyphen inside one is fine.
  const std::pair<std::string, bool> domains[] = {
      {letters63 + ".com", true}, {std::string(64, 'a') + ".com", false}, {"example", false}, {"", false},
      {"-example.com", false},    {"example.com.", false},                 {".example.com", false},
      {"ex_ample.com", false},    {"mail-1.example.com", true},            {"example.com-", false}};
  for (const auto& [text, valid] : domains) EXPECT_EQ(IsValidDomainName(text), valid) << text;
}

// Two checks with different rules, which cannot stand in for each other: a backquote before the at
// sign is refused by the first and accepted by the second.
TEST(Checks, AddressSyntaxOfThePages) {
  using namespace zv::console::ext;
  // Something must stand before the at sign, but nothing has to follow it, and a second one is
  // allowed. The refusals come from certain characters: space, bar, backquote, square bracket and
  // exclamation mark.
  const std::pair<const char*, bool> syntax[] = {
      {"a@b", true},  {"^x@example.org", true}, {"@example.org", false}, {"a b@example.org", false},
      {"a|b@x", false}, {"a`b@x", false},       {"a@", true},            {"a@@b", true},
      {"a[1]@x", false}, {"a!b@x", false},      {"plain", false}};
  for (const auto& [text, valid] : syntax) EXPECT_EQ(CheckEmailAddressSyntax(text), valid) << text;
  // Here too the at sign must be present and not come first, and "a@" passes. A space and a
  // percent sign are refused, while dots at either end are not looked at.
  const std::pair<const char*, bool> email[] = {
      {"a@b", true},   {"a@", true},       {"@b", false},   {"ab", false}, {"a b@c", false},
      {"a%b@c", false}, {"a`b@c", true},   {".a@b.", true}, {"a@b@c", true}};
  for (const auto& [text, valid] : email) EXPECT_EQ(IsValidEmailAddress(text), valid) << text;
  // An empty address gives no value at all, which is a third outcome beside true for a map removed
  // and false for none found.
  EXPECT_FALSE(RemoveAddressMapping("", "").has_value());
}

// Works on real store entries: one post office with a domain, one ordinary address map and one map
// for a blocked sender.
TEST(Lookups, DomainsAndAddressMapsOfTheServer) {
  using namespace zv::console::ext;
  freshSmtp();
  treetest::Builder()
      .domain("company", "example.org")
      .addressMap("company", "[SMTP:sales@example.org]", "[SF:company/sales]");
  {
    // The inner block ends the object's life before the lookups below begin.
    zv::console::BoundObject blocked("ZVAOAM.AddressMap", "");
    blocked.setText("Account", "company");
    blocked.setText("SourceAddress", "[SMTP:spam@example.org]");
    blocked.setText("DestinationAddress", "[SF:SYSTEM/BLOCKED]");
    blocked.setText("Scope", "");
    blocked.setNumber("Status", 2);
    ASSERT_EQ(blocked.call("AddAddressMap"), 1);
  }
  EXPECT_TRUE(DomainExists("example.org", ""));
  EXPECT_TRUE(DomainExists("example.org", "localhost"));
  EXPECT_FALSE(DomainExists("example.net", ""));
  // Both strings start with a marker, to show that a failed lookup leaves the caller's variables
  // as they were.
  std::string postoffice = "unchanged", destination = "unchanged";
  EXPECT_FALSE(GetAddressMapping("nobody@example.org", "", postoffice, destination));
  EXPECT_EQ(postoffice, "unchanged");
  EXPECT_TRUE(GetAddressMapping("sales@example.org", "LOCALHOST", postoffice, destination));
  EXPECT_EQ(postoffice, "company");
  EXPECT_EQ(destination, "[SF:company/sales]");
  // The blocked address's map goes; an address without one gives false.
  EXPECT_EQ(RemoveAddressMapping("spam@example.org", ""), std::optional<bool>(true));
  EXPECT_FALSE(GetAddressMapping("spam@example.org", "", postoffice, destination));
  EXPECT_EQ(RemoveAddressMapping("spam@example.org", ""), std::optional<bool>(false));
}

// Checks what these calls must leave alone: missing files, paths outside the queue folder, and
// messages whose status does not allow deletion.
TEST(QueueFiles, SendNowAndDeleteNeverMakeOrTakeWhatTheyShouldNot) {
  using namespace zv::console::ext;
  Folders f = freshSmtp();
  // A file that is gone is not made again; a name that leaves the folder is refused.
  SendQueueItemNow(f.outgoing + "/GONE.MAI");
  EXPECT_FALSE(testsupport::Exists(f.outgoing + "/GONE.MAI"));
  // UP.MAI lies one level above the outgoing folder and serves as a witness. Both calls get a path
  // ending in "..", and the file must keep its bytes.
  writeFile(f.outgoing + "/../UP.MAI", "Status=Unsent\r\nNextSendTime=1\r\n");
  SendQueueItemNow(f.outgoing + "/..");
  EXPECT_FALSE(DeleteQueueItem(f.outgoing + "/.."));
  EXPECT_EQ(testsupport::ReadBytes(f.outgoing + "/../UP.MAI"), "Status=Unsent\r\nNextSendTime=1\r\n");
  // Only the first Status line decides; a file without one is kept.
  writeFile(f.outgoing + "/TWO.MAI", "Status=Delivering\r\nStatus=Unsent\r\n");
  EXPECT_FALSE(DeleteQueueItem(f.outgoing + "/TWO.MAI"));
  writeFile(f.outgoing + "/NONE.MAI", "Sender=a\r\n");
  EXPECT_FALSE(DeleteQueueItem(f.outgoing + "/NONE.MAI"));
  EXPECT_TRUE(testsupport::Exists(f.outgoing + "/NONE.MAI"));
  // The command file's fields in any case, a later line winning.
  const QueueCommand command =
      ReadQueueCommandText("retries=4\nSTATUSCODE=10\nStatusCode=99\nsubject=a=b\nSubject=c\nDOMAINNAME=x.org\r\n");
  // For Subject the later line wins: "a=b" gives way to "c". The status is different: the line
  // with 99 comes after the one with 10, yet lastError equals the text for 10.
  EXPECT_EQ(command.retries, "4");
  EXPECT_EQ(command.subject, "c");
  EXPECT_EQ(command.destination, "x.org");
  EXPECT_EQ(command.lastError, StatusCodeText("10"));
  EXPECT_EQ(StatusCodeText("03"), "");
  // A missing command file throws, so callers cannot mistake it for a command with empty fields.
  EXPECT_THROW(ReadQueueCommandFile(f.outgoing + "/GONE.MAI"), std::runtime_error);
}

// The major and minor numbers depend on the machine running the test, so they are only checked to
// be above 0 or compared with themselves.
TEST(OSDetails, TheKernelsNumbersAndNoKnownWindowsVersion) {
  using zv::console::ext::clsOSDetails;
  clsOSDetails details;
  EXPECT_EQ(details.OSEnum(), 11);
  EXPECT_EQ(details.OSName(), "Unknown");
  EXPECT_FALSE(details.IsNT4());
  EXPECT_FALSE(details.IsWin2K());
  EXPECT_FALSE(details.SupportsVerify());
  EXPECT_FALSE(details.CheckSuites(0, true));
  EXPECT_GT(details.OSMajorVersion(), 0);
  // Without version verification: stored 5.0 / 4.5 / 4.0 against check 3 for 4.5.
  EXPECT_TRUE(clsOSDetails::Compare(3, 5, 0, 0, 4, 5, -1));
  EXPECT_TRUE(clsOSDetails::Compare(3, 4, 5, 0, 4, 5, -1));
  EXPECT_FALSE(clsOSDetails::Compare(3, 4, 0, 0, 4, 5, -1));
  // An equal major with the minor not compared passes every check.
  EXPECT_TRUE(clsOSDetails::Compare(2, 4, 0, 0, 4, -1, -1));
  EXPECT_TRUE(clsOSDetails::Compare(4, 4, 0, 0, 4, -1, -1));
  // Check 1 asks for equality down to the build: 1381 passes against 1381 and fails against 1380.
  EXPECT_TRUE(clsOSDetails::Compare(1, 4, 0, 1381, 4, 0, 1381));
  EXPECT_FALSE(clsOSDetails::Compare(1, 4, 0, 1381, 4, 0, 1380));
  EXPECT_TRUE(clsOSDetails::Compare(5, 4, 0, 1381, 4, 0, 1381));
  EXPECT_TRUE(details.CheckVersion(1, details.OSMajorVersion(), details.OSMinorVersion(), -1, -1, -1));
}

}  // namespace
}  // namespace smtptest
