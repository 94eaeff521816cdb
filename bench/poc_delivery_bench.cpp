// Postoffice connector benchmark: queues N messages in SF/Outgoing of a
// throw-away installation, starts zvpoc -debug and measures
//   - messages per second from the connector's start until the queue is empty,
//   - the time until the last message is visible to an IMAP SELECT (zvimaps
//     on a free loopback port, SELECT repeated until EXISTS counts them all),
// once into one mailbox and once spread over 100 mailboxes. The connector's
// fixed pauses (`Post Delivery Thread Creation Delay`, 50 ms after each
// claimed item by default, and the poll interval of 1 s before the first
// sweep) are set to 0 ms for the main figures; a second, smaller run with the
// default pause shows what it costs on its own.
//
//   poc_delivery_bench [messages [pausedMessages]]     default: 10000 200
//
// Logs are off, so the figures are the delivery's and the file system's.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kSFKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF";
constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
constexpr const char* kPostoffice = "bench.test";
constexpr const char* kPassword = "Bench-Pa55word";

std::string g_home;

std::string mailboxName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "box%03d", n);
  return name;
}
std::string inbox(const std::string& mailbox) {
  return g_home + "/data/POSTOFFICES/" + kPostoffice + "/MAILROOT/" + mailbox + "/Inbox";
}
std::string outgoing() { return g_home + "/queues/SF/Outgoing"; }

// About 4 KB, as a typical message.
std::string messageText(int n) {
  std::string text = "From: Sender <sender@remote.test>\r\nTo: box@bench.test\r\nSubject: message " +
                     std::to_string(n) + "\r\n\r\n";
  for (int line = 0; line < 60; ++line)
    text += "The quick brown fox jumps over the lazy dog " + std::to_string(line) + "\r\n";
  return text;
}

void setUpInstallation(int mailboxes) {
  std::error_code ignored;
  zv::reg::deleteKey(Hive::LocalMachine, kRoot);
  for (const char* folder : {"config", "data", "queues", "logs"}) {
    fs::remove_all(g_home + "/" + folder, ignored);
    fs::create_directories(g_home + "/" + folder);
  }
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", g_home + "/config");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", g_home + "/data");
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     g_home + "/queues");
  for (const auto& [area, backend] : std::vector<std::pair<std::string, std::string>>{
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
           {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
           {"Providers\\Authentication", "ZVAIAUTD.DLL"},
           {"Providers\\System", "ZVAISOTD.DLL"},
           {"Providers\\Address Map", "ZVAIAMTD.DLL"}})
    testsupport::SelectProvider(std::string(kRoot) + "\\" + area, backend);
  std::string table, logins;
  for (int m = 0; m < mailboxes; ++m) {
    const std::string name = mailboxName(m);
    table += (m ? "\r\n" : "") + name + "\t1\t-1\t0\t";
    logins += (m ? "\r\n" : "") + name + "@" + kPostoffice + "\t1\t" + kPassword + "\t" + kPostoffice + "\tUSER\tB";
    fs::create_directories(inbox(name));
  }
  testsupport::WriteBytes(g_home + "/config/POSTOFFICE.TAB", std::string(kPostoffice) + "\t1\t" + kPostoffice);
  testsupport::WriteBytes(g_home + "/config/POSTOFFICES/" + kPostoffice + "/MAILBOX.TAB", table);
  testsupport::WriteBytes(g_home + "/config/AUTH.TAB", logins);
  fs::create_directories(outgoing() + "/Messages");
  zv::reg::setDword(Hive::LocalMachine, kSFKey, "Debug Enabled", 0);
  zv::reg::setString(Hive::LocalMachine, kImapKey, "Inbound Server Bindings", "127.0.0.1");
}

void queueMessages(int messages, int mailboxes) {
  for (int n = 0; n < messages; ++n) {
    char id[64];
    std::snprintf(id, sizeof id, "%032X.MAI", n + 1);
    testsupport::WriteBytes(outgoing() + "/Messages/" + id, messageText(n));
    testsupport::WriteBytes(outgoing() + "/" + id,
                            "Recipients=[SF:" + std::string(kPostoffice) + "/" + mailboxName(n % mailboxes) +
                                "]\r\nSender=[SMTP:sender@remote.test]\r\nRetries=0\r\nNextSendTime=0\r\n"
                                "TimeAcquired=0\r\nMessageID=" + id + "\r\nPriority=Normal\r\nStatus=Unsent\r\n");
  }
}

size_t queued() {
  size_t n = 0;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(outgoing(), ignored))
    if (e.is_regular_file()) ++n;
  return n;
}

// The lines of a reply up to the tagged one; "" when the connection failed.
std::string reply(testsupport::LineClient& client, const std::string& tag) {
  std::string all;
  for (;;) {
    const std::string line = client.readLine(30000);
    if (line.empty()) return "";
    all += line;
    if (line.rfind(tag + " ", 0) == 0) return all;
  }
}

// SELECT of the mailbox until its EXISTS reaches count; -1 on failure.
double secondsUntilVisible(int port, const std::string& mailbox, int count, Clock::time_point since) {
  testsupport::LineClient client;
  if (!client.connect(port)) return -1;
  client.readLine();
  client.send("a LOGIN " + mailbox + "@" + kPostoffice + " " + kPassword + "\r\n");
  if (reply(client, "a").find("a OK") == std::string::npos) return -1;
  const std::string wanted = "* " + std::to_string(count) + " EXISTS";
  for (int attempt = 0; attempt < 1000000; ++attempt) {
    client.send("s SELECT INBOX\r\n");
    const std::string text = reply(client, "s");
    if (text.empty()) return -1;
    if (text.find(wanted) != std::string::npos) return std::chrono::duration<double>(Clock::now() - since).count();
  }
  return -1;
}

struct Figures {
  double perSecond = 0;
  double visibleSeconds = -1;
};

Figures run(int messages, int mailboxes, unsigned pauseMs, int imapPort) {
  setUpInstallation(mailboxes);
  zv::reg::setDword(Hive::LocalMachine, kSFKey, "Post Delivery Thread Creation Delay", pauseMs);
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(imapPort));
  queueMessages(messages, mailboxes);
  const pid_t imap = testsupport::StartProgram({std::string(ZV_APP_DIR) + "/zvimaps", "-debug"}, "/dev/null");
  testsupport::WaitFor([&] { return testsupport::PortAccepts(imapPort); }, 20000);
  const Clock::time_point start = Clock::now();
  const pid_t poc = testsupport::StartProgram({std::string(ZV_APP_DIR) + "/zvpoc", "-debug"}, "/dev/null");
  Figures f;
  const std::string last = mailboxName((messages - 1) % mailboxes);
  const int lastCount = (messages + mailboxes - 1 - (messages - 1) % mailboxes) / mailboxes;
  f.visibleSeconds = secondsUntilVisible(imapPort, last, lastCount, start);
  testsupport::WaitFor([] { return queued() == 0; }, 3600 * 1000, 5);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.perSecond = messages / seconds;
  testsupport::StopProgram(poc, 20000);
  testsupport::StopProgram(imap, 20000);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int pausedMessages = argc > 2 ? std::atoi(argv[2]) : 200;
  testsupport::TempHome home("poc-bench", {"registry", "run", "logs"});
  g_home = home.root();
  const int port = testsupport::FreePort();
  std::printf("%-44s %12s %18s\n", "run", "messages/s", "last visible (s)");
  for (const auto& [label, count, boxes, pause] : std::vector<std::tuple<std::string, int, int, unsigned>>{
           {"one mailbox, no pause", messages, 1, 0},
           {"100 mailboxes, no pause", messages, 100, 0},
           {"one mailbox, default 50 ms pause", pausedMessages, 1, 50},
       }) {
    Figures f = run(count, boxes, pause, port);
    std::printf("%-44s %12.1f %18.2f   (%d messages)\n", label.c_str(), f.perSecond, f.visibleSeconds, count);
    std::fflush(stdout);
  }
  return 0;
}
