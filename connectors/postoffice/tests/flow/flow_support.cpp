// The installation, queue items and service processes of the flow tests.
#include "connectors/postoffice/tests/flow/flow_support.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/registry.h"
#include "testsupport/libraries.h"
#include "testsupport/ports.h"
#include "testsupport/queue_items.h"
#include "testsupport/temp_home.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

testsupport::TempHome& installation() {
  return testsupport::ServiceTestInstallation("poc-flow", {"registry", "run", "logs", "config", "data", "queues"},
                                              "POC_FLOW_TESTS_KEEP");
}
// The comma expression runs installation() while this file's globals are initialised, so the
// temporary home is set up before main starts any test.
const bool g_ready = (installation(), true);

std::string key(const std::string& relative) { return std::string(kRootKey) + "\\" + relative; }

}  // namespace

const std::string& Home() { return installation().root(); }
std::string HomePath(const std::string& relative) { return Home() + "/" + relative; }
std::string OutgoingPath(const std::string& name) { return HomePath("queues/SF/Outgoing/") + name; }
std::string InboundPath(const std::string& name) { return HomePath("queues/SF/Inbound/") + name; }
// The default place of a mailbox; it has to agree with the Mail Root Directory set in
// ResetConfiguration. A postoffice with a root of its own keeps its mailboxes elsewhere, and tests
// use this path to check that nothing landed here.
std::string MailboxPath(const std::string& mailbox) {
  return HomePath("data/POSTOFFICES/") + kPostoffice + "/MAILROOT/" + mailbox;
}
std::string InboxPath(const std::string& mailbox) { return MailboxPath(mailbox) + "/Inbox"; }

void SetDword(const std::string& k, const std::string& name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, k, name, value);
}
void SetString(const std::string& k, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, k, name, value);
}

// Puts the installation back to a known state: the registry key goes first, then the folders are
// emptied, then settings, tables and mailbox folders are written anew. A test that needs another
// value has to set it after this call.
void ResetConfiguration() {
  std::error_code ignored;
  // The temporary installation first: the key below is its own, never the
  // default installation's.
  Home();
  zv::reg::deleteKey(Hive::LocalMachine, kRootKey);
  for (const char* folder : {"config", "data", "logs", "queues"}) {
    // A failed removal is ignored, but create_directories throws when it cannot make the folder.
    fs::remove_all(HomePath(folder), ignored);
    fs::create_directories(HomePath(folder));
  }
  fs::create_directories(OutgoingPath("Messages"));
  testsupport::LinkLibraries(HomePath("app"), {ZV_APP_DIR});
  // BindStoreLibrary looks for the store library in this directory and gives up when the value is
  // empty.
  SetString(kRootKey, "Application Directory", HomePath("app"));
  SetString(kRootKey, "Configuration Directory", HomePath("config"));
  SetString(kRootKey, "Data Directory", HomePath("data"));
  SetString(key("CONNECTORS"), "Connector Root Directory", HomePath("queues"));
  SetString(kSFKey, "Mail Root Directory", HomePath("data/POSTOFFICES"));
  const struct {
    const char* area;
    const char* backend;
  } providers[] = {
      {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
      {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
      {"Providers\\Authentication", "ZVAIAUTD.DLL"},
      {"Providers\\System", "ZVAISOTD.DLL"},
      {"Providers\\Address Map", "ZVAIAMTD.DLL"},
      {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
  };
  for (const auto& p : providers) testsupport::SelectProvider(key(p.area), p.backend);

  const std::string config = HomePath("config");
  const std::string po = config + "/POSTOFFICES/" + kPostoffice;
  testsupport::WriteBytes(config + "/POSTOFFICE.TAB",
                          std::string(kPostoffice) + "\t1\t" + kPostoffice + "\r\nclosed.test\t0\tclosed.test");
  // Mailbox, Status, SizeLimit (KB, -1 none), RedirectStatus, RedirectAddress.
  testsupport::WriteBytes(po + "/MAILBOX.TAB",
                          "alice\t1\t-1\t0\t\r\nbob\t1\t-1\t0\t\r\nfull\t1\t1\t0\t\r\n"
                          "away\t1\t-1\t1\t[SMTP:elsewhere@remote.test]\r\n"
                          "keeper\t1\t-1\t2\t[SMTP:copy@remote.test]\r\nPOSTMASTER\t1\t-1\t0\t\r\n"
                          "off\t0\t-1\t0\t");
  // The team group has status 1 and the shut group 0, so both cases can be addressed.
  testsupport::WriteBytes(po + "/GROUP.TAB",
                          "[SF:example.test/team]\tteam\tteam\t1\r\n[SF:example.test/shut]\tshut\tshut\t0");
  // The group holds itself: it is still expanded once.
  testsupport::WriteBytes(po + "/GROUPS/team.TAB",
                          "[SF:example.test/alice]\r\n[SMTP:one@remote.test]\r\n[SF:example.test/team]\r\n"
                          "[SMTP:two@remote.test]\r\n[SF:example.test/bob]");
  // The account that ImapClient::logIn and the POP3 parts of the tests use.
  testsupport::WriteBytes(config + "/AUTH.TAB", std::string(kUser) + "\t1\t" + kPassword + "\t" + kPostoffice +
                                                    "\tUSER\tAlice");
  testsupport::WriteBytes(config + "/POP-ACCESS.TAB", "127.0.0.1\t1\tCONNECT\t");
  // DomainName, Status, RedirectionStatus, RedirectionHosts, Account, RetainMode,
  // PollForMessages, UpStreamHost, PollInterval, AliasMode, AliasValue.
  testsupport::WriteBytes(config + "/DOMAIN.TAB", "example.test\t1\t0\t\texample.test\t0\t0\t\t0\t0\t");
  // The same names as the rows of MAILBOX.TAB above. A mailbox added to one list only would have a
  // row without an Inbox, or an Inbox without a row.
  for (const char* mailbox : {"alice", "bob", "full", "away", "keeper", "POSTMASTER", "off"})
    fs::create_directories(InboxPath(mailbox));

  SetString(key("CONNECTORS\\SMTP"), "Local Domain Name", kPostoffice);
  SetString(key("CONNECTORS\\SMTP"), "Bad Mail Notification Sender Address", kPostmaster);
  SetString(kSFKey, "Debug Log File Directory", HomePath("logs"));
  SetString(kSFKey, "Activity Log Directory", HomePath("logs"));
  // Needed by Service::start, which finds out from the debug log that zvpoc is up. Level 9 also
  // lets through the connector's messages that are logged above 5.
  SetDword(kSFKey, "Debug Enabled", 1);
  SetDword(kSFKey, "Debug Log Level", 9);
  SetDword(kSFKey, "Activity Log Enabled", 1);
  // No pause between thread starts, which keeps the tests quick. The test that kills the connector
  // sets its own delay to stretch the burst.
  SetDword(kSFKey, "Post Delivery Thread Creation Delay", 0);
  for (const char* service : {"Services\\IMAP", "Services\\POP"}) {
    SetString(key(service), "Inbound Server Bindings", "127.0.0.1");
    SetString(key(service), "Debug Log File Directory", HomePath("logs"));
    SetDword(key(service), "Debug Enabled", 1);
  }
}

// The process id keeps names of different processes apart and the atomic counter those of
// different threads. Both are padded to eight digits, so names made by one process sort in the
// order they were made. Process 4660 starts with 00001234000000000000000000C0FFEE.MAI.
std::string NewItemName() {
  static std::atomic<unsigned> counter{0};
  char name[64];
  std::snprintf(name, sizeof name, "%08X%08X%016X.MAI", static_cast<unsigned>(getpid()), counter.fetch_add(1),
                0xC0FFEEu);
  return name;
}

// Whole filler lines of 69 bytes are added to the 14 byte greeting until the body has at least
// bodyBytes, so it may run over: 200 gives 14 + 3 * 69 = 221. The headers are not counted, and the
// body does not depend on the subject, which lets a test compare body lengths using any subject.
std::string SimpleMessage(const std::string& subject, size_t bodyBytes) {
  std::string body = "Hello there.\r\n";
  while (body.size() < bodyBytes) body += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstu\r\n";
  // The To header names alice whoever the item is for; the recipients are in the command file.
  return "From: <sender@remote.test>\r\nTo: <alice@example.test>\r\nSubject: " + subject + "\r\n\r\n" + body;
}

std::string DropItem(const std::string& recipients, const std::string& sender, const std::string& message,
                     const std::string& givenName) {
  const std::string name = givenName.empty() ? NewItemName() : givenName;
  // Status=Unsent is the state that sweepPolicy claims items from, before they become Delivering.
  const std::string command = "Recipients=" + recipients + "\r\nServer=mta.remote.test\r\nSender=" + sender +
                              "\r\nRetries=0\r\nNextSendTime=0\r\nTimeAcquired=0\r\nAuthenticationStatus=0\r\n"
                              "MessageID=" + name + "\r\nClientIP=127.0.0.1\r\nPriority=Normal\r\nStatus=Unsent\r\n";
  testsupport::DropQueueItem(OutgoingPath(""), name, message, command);
  return name;
}

std::vector<std::string> MessageNames(const std::string& folder) { return testsupport::MessageFileNames(folder); }

std::string CommandValue(const std::string& commandFile, const std::string& key) {
  return testsupport::CommandFileValue(commandFile, key);
}

// Compares the whole Recipients value, so an item for two recipients is not found by asking for
// one of them.
std::vector<std::string> InboundItemsFor(const std::string& recipients) {
  std::vector<std::string> items;
  for (const std::string& name : MessageNames(InboundPath()))
    if (CommandValue(InboundPath(name), "Recipients") == recipients) items.push_back(name);
  return items;
}

// Also true at once when nothing was dropped yet, so the items have to be in the queue before the
// call.
bool WaitForEmptyQueue(int timeoutMs) {
  return testsupport::WaitFor([] { return MessageNames(OutgoingPath()).empty(); }, timeoutMs);
}

std::string LogFile(const std::string& prefix) {
  std::string found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(HomePath("logs"), ignored)) {
    const std::string name = entry.path().filename().string();
    // The greatest name wins, not the latest file time. Names are compared by character, so a
    // suffix of 9 beats 10. Without a match, or without a logs folder, the result stays empty.
    if (name.rfind(prefix, 0) == 0 && (found.empty() || name > fs::path(found).filename().string()))
      found = entry.path().string();
  }
  return found;
}

Service::Service(const std::string& program)
    : program_(program), process_(std::string(ZV_APP_DIR) + "/" + program, Home()) {}

bool Service::start() {
  if (program_ == "zvpoc") {
    return process_.startUntil([] {
      const std::string log = LogFile("POC-Debug-");
      return !log.empty() &&
             testsupport::ReadBytes(log).find("Initalised Postoffice Connector Collector Thread") != std::string::npos;
    });
  }
  // The port is written to the registry before the process starts, so that the service can find it
  // among its settings. Any program but zvimaps and zvpoc gets the POP key.
  port_ = testsupport::FreePort();
  SetDword(key(program_ == "zvimaps" ? "Services\\IMAP" : "Services\\POP"), "Listen Port",
           static_cast<unsigned>(port_));
  return process_.start({port_});
}

void Service::kill9() {
  // Without a running process there is no valid process id to signal.
  if (!process_.running()) return;
  ::kill(process_.pid(), SIGKILL);
  process_.stop(10000);  // reaps it
}

bool ImapClient::logIn(int port) {
  if (!connect(port)) return false;
  // The greeting comes unasked and is read first; a server that turns the client away greets with
  // something other than OK.
  if (readLine().rfind("* OK", 0) != 0) return false;
  std::vector<std::string> reply = command(std::string("LOGIN ") + kUser + " " + kPassword);
  // The last line is the tagged one when the command completed, so "a1 OK" passes and "a1 NO" does
  // not.
  return !reply.empty() && reply.back().find(" OK") != std::string::npos;
}

// Returns the untagged lines and, last, the tagged one. When readLine gives nothing, the lines so
// far are returned without a tagged end, so callers cannot take the last line for a completion
// unseen.
std::vector<std::string> ImapClient::command(const std::string& text) {
  const std::string tag = "a" + std::to_string(++tag_);
  std::vector<std::string> lines;
  if (!send(tag + " " + text + "\r\n")) return lines;
  for (;;) {
    std::string line = readLine(10000);
    if (line.empty()) return lines;
    lines.push_back(line);
    // The space after the tag keeps a1 from matching a line tagged a10.
    if (line.rfind(tag + " ", 0) == 0) return lines;
  }
}

// Each call selects the Inbox once, which makes the server state the count, and then polls with
// NOOP, which brings news of changes. Only the exact count ends the wait: if two messages arrive
// between two polls, a wait for 1 can miss it and time out. The wanted text ends in CRLF because
// readLine keeps the line end.
bool ImapClient::waitForExists(int count, int timeoutMs) {
  const std::string wanted = "* " + std::to_string(count) + " EXISTS\r\n";
  bool selected = false;
  return testsupport::WaitFor(
      [&] {
        std::vector<std::string> lines = command(selected ? "NOOP" : "SELECT INBOX");
        selected = true;
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
      },
      timeoutMs, 50);
}

}  // namespace flowtest
