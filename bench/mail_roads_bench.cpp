// Mail roads benchmark, over a throw-away installation with the settings the
// run command writes (no pause after each claimed item, the connector's new-
// mail notice to live sessions, a 1 s IDLE check):
//   - N messages dropped into SF/Outgoing while zvpoc and zvimaps run, into
//     one mailbox and spread over 100: messages per second from the first
//     drop until every message is in its mailbox;
//   - the median time from one message's drop until an IMAP client waiting
//     in IDLE on that mailbox is told "* n EXISTS" (samples taken one at a
//     time, each dropped at a random point of the connector's 1 s poll
//     interval), with the run command's settings and with the built-in ones
//     (50 ms pause, no notice, 10 s check) for comparison;
//   - one posting to a list of M remote members through zvlsc and the queue
//     router zvrouter to a loopback SMTP sink in this program (the router's
//     smart host): seconds until the sink holds every member, and its rate.
//
//   mail_roads_bench [messages [samples [members]]]   default: 10000 200 10000
//
// Logs are off, so the figures are the connectors' and the file system's.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "providers/interfaces/lists/list_records.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/queue_items.h"
#include "testsupport/service_process.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

// setUpInstallation deletes this key and writes the installation's values back below it. Anything
// else kept there, such as the connector settings or the IMAP port, therefore has to be written
// after that call, once for each run.
constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kSFKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF";
constexpr const char* kLSKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\LS";
constexpr const char* kRouterKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\ROUTER";
constexpr const char* kSMTPKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SMTP";
constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
constexpr const char* kPostoffice = "bench.test";
constexpr const char* kPassword = "Bench-Pa55word";

// main fills this in before it calls anything else that builds a path; the path helpers and the
// set-up read it at each call.
std::string g_home;

// Three digits with leading zeros: 7 gives box007, and a run with 100 mailboxes uses box000 to
// box099. The buffer has room for the longest int, so nothing is cut.
std::string mailboxName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "box%03d", n);
  return name;
}
// The set-up creates these folders and delivered() counts in them, so both must get the path from
// here.
std::string inbox(const std::string& mailbox) {
  return g_home + "/data/POSTOFFICES/" + kPostoffice + "/MAILROOT/" + mailbox + "/Inbox";
}
// The root is the folder that setUpInstallation registers as the Connector Root Directory, so what
// is dropped here lies where the connectors look. The name may have several levels, as in
// "Outgoing/Messages".
std::string queue(const char* connector, const char* name) {
  return g_home + "/queues/" + connector + "/" + name;
}

// About 4 KB, as a typical message.
std::string messageText(int n) {
  // Only the Subject depends on n, so messages differ in size by no more than a few digits and the
  // load stays even through a run.
  std::string text = "From: Sender <sender@remote.test>\r\nTo: box@bench.test\r\nSubject: message " +
                     std::to_string(n) + "\r\n\r\n";
  for (int line = 0; line < 60; ++line)
    text += "The quick brown fox jumps over the lazy dog " + std::to_string(line) + "\r\n";
  return text;
}

// Gives each run the same empty start. It has to finish before the settings are written and before
// a service starts, because it clears the registry tree, the tables and the queues they work from.
void setUpInstallation(int mailboxes) {
  std::error_code ignored;
  zv::reg::deleteKey(Hive::LocalMachine, kRoot);
  // The error code keeps a failed removal from throwing, while create_directories still throws
  // when a folder cannot be made. Clearing data and queues matters for the figures: delivered()
  // counts files, so messages left by the run before would end the next one early.
  for (const char* folder : {"config", "data", "queues", "logs"}) {
    fs::remove_all(g_home + "/" + folder, ignored);
    fs::create_directories(g_home + "/" + folder);
  }
  testsupport::LinkLibraries(g_home + "/app", {ZV_APP_DIR});
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", g_home + "/app");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", g_home + "/config");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", g_home + "/data");
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     g_home + "/queues");
  for (const auto& [area, backend] : std::vector<std::pair<std::string, std::string>>{
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
           {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
           {"Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL"},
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
  // The address map exists but has no rows, so no address in these runs is mapped to another.
  testsupport::WriteBytes(g_home + "/config/ADDRESS-MAP.TAB", "");
  // Only the drop folders of the two connectors fed by this program are made here. The Inbound
  // folders are left out on purpose for listPosting, which takes their appearance as the sign that
  // a service is up.
  for (const char* connector : {"SF", "LS"}) fs::create_directories(queue(connector, "Outgoing/Messages"));
  zv::reg::setString(Hive::LocalMachine, kImapKey, "Inbound Server Bindings", "127.0.0.1");
  zv::reg::setString(Hive::LocalMachine, kImapKey, "Extensions", "IDLE");
}

// The run command's settings, or the built-in ones.
void useSettings(bool runCommand) {
  // Both cases are written out, so the slower one does not depend on a value being absent. The
  // notice is switched for the SF connector and for IMAP together, as sender and receiver of the
  // same thing. Call this after setUpInstallation and before Services starts the programs.
  zv::reg::setDword(Hive::LocalMachine, kSFKey, "Post Delivery Thread Creation Delay", runCommand ? 0 : 50);
  zv::reg::setDword(Hive::LocalMachine, kSFKey, "Remote Notification Mode", runCommand ? 1 : 0);
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Remote Notification Mode", runCommand ? 1 : 0);
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Idle Check Interval", runCommand ? 1000 : 10000);
}

// The id is 8 hex digits of the process id and 24 of n + 1, so n = 0 ends in ...0001 and no two
// drops of a run share a name. The next run uses the same ids again, which works because the
// set-up has emptied the queues and inboxes by then.
void drop(int n, const std::string& mailbox) {
  char id[64];
  std::snprintf(id, sizeof id, "%08X%024X.MAI", static_cast<unsigned>(getpid()), n + 1);
  // The recipient takes the form [SF:bench.test/box000]: postoffice, slash, mailbox, as in the
  // tables written by the set-up.
  testsupport::DropQueueItem(queue("SF", "Outgoing"), id, messageText(n),
                             "Recipients=[SF:" + std::string(kPostoffice) + "/" + mailbox +
                                 "]\r\nSender=[SMTP:sender@remote.test]\r\nRetries=0\r\nNextSendTime=0\r\n"
                                 "TimeAcquired=0\r\nMessageID=" + id + "\r\nPriority=Normal\r\nStatus=Unsent\r\n");
}

// Lists each inbox again on every call, so the count comes from the file system and not from what
// a connector reports. With 100 mailboxes one call reads 100 folders, which is part of the load
// while throughput() waits.
size_t delivered(int mailboxes) {
  size_t total = 0;
  for (int m = 0; m < mailboxes; ++m) total += testsupport::MessageFileNames(inbox(mailboxName(m))).size();
  return total;
}

// Ties the two programs to a scope: they run from construction to destruction. Create it only
// after the installation and its settings are written.
class Services {
 public:
  explicit Services(int imapPort) : imapPort_(imapPort) {
    // The port is written here because setUpInstallation has wiped the key, and it must be there
    // before zvimaps starts.
    zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(imapPort));
    // Counts the objects made in this process, so each run writes its own output files
    // (imap-1.out, imap-2.out and so on) instead of overwriting those of the run before.
    static int runs = 0;
    ++runs;
    imap_ = testsupport::StartProgram({std::string(ZV_APP_DIR) + "/zvimaps", "-debug"},
                                      g_home + "/imap-" + std::to_string(runs) + ".out");
    // zvpoc is started after the IMAP port accepts connections or 30 s have gone by, so in the
    // usual case the IMAP server is up before the first delivery.
    testsupport::WaitFor([&] { return testsupport::PortAccepts(imapPort); }, 30000);
    poc_ = testsupport::StartProgram({std::string(ZV_APP_DIR) + "/zvpoc", "-debug"},
                                     g_home + "/poc-" + std::to_string(runs) + ".out");
  }
  // Stops in reverse order of starting. This also runs on the early returns of idleLatency, so a
  // failed run does not leave a program holding the port that the next run uses.
  ~Services() {
    testsupport::StopProgram(poc_, 30000);
    testsupport::StopProgram(imap_, 30000);
  }

 private:
  int imapPort_;
  pid_t imap_ = -1, poc_ = -1;
};

// Start-up and the pause below lie outside the measured time, but the drops themselves lie inside
// it. 10000 messages that are all in place after 50 s give 200 messages per second.
double throughput(int messages, int mailboxes, int port) {
  setUpInstallation(mailboxes);
  useSettings(true);
  Services services(port);
  // The connector is running and sweeping before the first drop.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const Clock::time_point start = Clock::now();
  // Deals the messages out in turn: with 100 mailboxes message 99 goes to box099 and message 100
  // to box000 again, while with one mailbox the remainder is 0 for each message.
  for (int n = 0; n < messages; ++n) drop(n, mailboxName(n % mailboxes));
  testsupport::WaitFor([&] { return delivered(mailboxes) >= static_cast<size_t>(messages); }, 3600 * 1000, 5);
  return messages / std::chrono::duration<double>(Clock::now() - start).count();
}

// The median milliseconds from a drop until the IDLE client hears EXISTS.
double idleLatency(int samples, int mailboxes, bool runCommand, int port) {
  // The inbox must be empty at the start, since the EXISTS numbers awaited below count from 1. The
  // drops all go to mailbox 0.
  setUpInstallation(mailboxes);
  useSettings(runCommand);
  Services services(port);
  testsupport::LineClient client;
  // Names the step on stderr and gives -1, which no measured time can be. The caller prints it in
  // place of the median.
  auto fail = [](const char* step) {
    std::fprintf(stderr, "IDLE client: %s failed\n", step);
    return -1.0;
  };
  if (!client.connect(port)) return fail("connect");
  client.readLine();
  client.send("a LOGIN " + mailboxName(0) + "@" + kPostoffice + " " + kPassword + "\r\n");
  // The lines of a reply up to its tagged one.
  auto tagged = [&client](const std::string& tag) {
    // Passes over untagged lines until the one that begins with the tag and a space. "a OK ..."
    // gives true and "a NO ..." false; an empty line counts as failure, so a silent server cannot
    // keep the loop going.
    for (;;) {
      const std::string line = client.readLine(10000);
      if (line.empty()) return false;
      if (line.rfind(tag + " ", 0) == 0) return line.rfind(tag + " OK", 0) == 0;
    }
  };
  if (!tagged("a")) return fail("LOGIN");
  client.send("b SELECT INBOX\r\n");
  if (!tagged("b")) return fail("SELECT");
  client.send("c IDLE\r\n");
  // The "+" line is the server's word that it has entered IDLE. Dropping a message before it would
  // time the command's start as well.
  if (client.readLine(10000).rfind("+", 0) != 0) return fail("IDLE");
  std::vector<double> times;
  // Drops at random points of the connector's poll interval, not in step
  // with the sweep that delivered the one before.
  unsigned seed = 12345;
  for (int n = 0; n < samples; ++n) {
    // Unsigned arithmetic wraps, which this generator relies on. The high bits are used because
    // the low ones of such a generator repeat after short cycles. The fixed seed gives both
    // settings the same pauses, the first being 54236 % 1000 = 236 ms.
    seed = seed * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds((seed >> 16) % 1000));
    // Nothing is removed from the mailbox, so sample n leaves n + 1 messages in it: the first
    // waits for "* 1 EXISTS". The exact number keeps a late or repeated notice for an earlier
    // message from ending this sample. It also means that one message at a time must be under way.
    const std::string wanted = "* " + std::to_string(n + 1) + " EXISTS";
    const Clock::time_point dropped = Clock::now();
    drop(n, mailboxName(0));
    // Collects what successive reads bring and searches all of it, so other lines arriving before
    // the notice do no harm. It starts empty for each sample.
    std::string heard;
    if (!testsupport::WaitFor(
            [&] {
              heard += client.readLine(100);
              return heard.find(wanted) != std::string::npos;
            },
            60000, 1))
      return fail("waiting for EXISTS");
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - dropped).count());
  }
  client.send("DONE\r\n");
  std::sort(times.begin(), times.end());
  // With an even count this is the upper of the two middle values: 20 samples give the element at
  // index 10, the eleventh smallest.
  return times[times.size() / 2];
}

// A loopback SMTP server that takes everything and counts it.
class Sink {
 public:
  Sink() {
    // Close-on-exec keeps the services started later from inheriting the listener. The port is
    // left at 0, so the system picks a free one at bind.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 128);
    // getsockname reads back the port chosen by the system. The accepting thread starts last, when
    // the listener and the port are set.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~Sink() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The shutdown above wakes the thread blocked in accept4, which then fails and ends the loop;
    // without it this join could wait forever. Connection threads are detached and not waited for,
    // yet they use the counters, so the clients have to be stopped before a Sink goes away.
    accepter_.join();
  }
  int port() const { return port_; }
  size_t recipients() const { return recipients_.load(); }
  size_t messages() const { return messages_.load(); }

 private:
  // Each connection gets its own thread, so a client that opens several at once is not held up by
  // its own other sessions. A failed accept ends the loop, which is how the destructor stops it.
  void acceptLoop() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::thread([this, fd] { serve(fd); }).detach();
    }
  }
  void serve(int fd) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would end
    // the whole benchmark.
    auto say = [fd](const char* text) { return ::send(fd, text, std::strlen(text), MSG_NOSIGNAL) > 0; };
    say("220 sink\r\n");
    // Holds bytes received but not yet used. One recv may bring half a line or several commands,
    // so the inner loop takes out as many whole ones as there are and answers each in order before
    // reading on.
    std::string pending;
    bool data = false;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      pending.append(buffer, static_cast<size_t>(got));
      for (;;) {
        if (data) {
          // The text stays in pending until its end mark is complete, and the mark may be split
          // over two reads. The 5 skipped characters are the mark itself; what follows is read as
          // commands again.
          const size_t end = pending.find("\r\n.\r\n");
          if (end == std::string::npos) break;
          pending.erase(0, end + 5);
          data = false;
          ++messages_;
          say("250 taken\r\n");
          continue;
        }
        const size_t end = pending.find("\r\n");
        if (end == std::string::npos) break;
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        // One RCPT line is one recipient, so a message for 50 members adds 50 to recipients_ and 1
        // to messages_.
        if (line.rfind("RCPT", 0) == 0) {
          ++recipients_;
          say("250 ok\r\n");
        } else if (line == "DATA") {
          // The line end of DATA has been cut off already, so an empty message would arrive as a
          // bare ".\r\n" and never match the mark. Putting a line end in front makes it
          // "\r\n.\r\n".
          data = true;
          // A message that begins with its end mark is still one.
          pending = "\r\n" + pending;
          say("354 go\r\n");
        } else if (line == "QUIT") {
          say("221 bye\r\n");
          ::close(fd);
          // The socket is closed just above, so this leaves the function rather than the loop,
          // after which it would be closed a second time.
          return;
        } else {
          // Greeting and MAIL lines end up here too. A one-line reply to EHLO offers no
          // extensions, so the client has to keep to plain SMTP.
          say("250 ok\r\n");
        }
      }
    }
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread accepter_;
  // The connection threads raise both counters while listPosting reads them, hence atomics instead
  // of a lock.
  std::atomic<size_t> recipients_{0};
  std::atomic<size_t> messages_{0};
};

// The size comes from the array type, so a plain pointer does not compile. Text too long for the
// field is cut, and the field still ends in a null.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Seconds from the posting's drop until the sink holds every member.
double listPosting(int members, size_t& messages) {
  setUpInstallation(1);
  zv::reg::setDword(Hive::LocalMachine, kLSKey, "Outgoing Poll Interval", 1);
  zv::reg::setDword(Hive::LocalMachine, kRouterKey, "Outgoing Poll Interval", 1);
  // The port is known only once the sink exists, so it comes before the smart host setting. Being
  // declared before the two services, it is also destroyed after them.
  Sink sink;
  zv::reg::setDword(Hive::LocalMachine, kSMTPKey, "Forward All Outbound Enabled", 1);
  zv::reg::setString(Hive::LocalMachine, kSMTPKey, "Forward All Outbound Host",
                     "127.0.0.1:" + std::to_string(sink.port()));
  fs::create_directories(g_home + "/config/POSTOFFICES/" + kPostoffice);
  // The list and its members are stored through the provider library's own exports, called in this
  // process. The casts have to match the signatures of those exports, because a lookup by name
  // checks nothing.
  void* library = testsupport::OpenLibraryOrDie(ZV_APP_DIR "/ZVAILSTD.so");
  auto listAdd = reinterpret_cast<int (*)(ListRecord*)>(testsupport::ExportOrDie(library, "ListAdd"));
  auto memberAdd = reinterpret_cast<int (*)(ListMemberRecord*)>(testsupport::ExportOrDie(library, "ListMemberAdd"));
  // The braces set to zero whatever is not filled in below; the same goes for each member record.
  ListRecord list{};
  put(list.ListName, "news");
  put(list.AccountName, kPostoffice);
  put(list.ListAddress, "[SMTP:news@bench.test]");
  put(list.ModeratorAddress, "[SMTP:moderator@bench.test]");
  list.Status = 1;
  list.PostingMode = 1;
  list.FromAddressMode = 1;
  listAdd(&list);
  // Every address is different, member0 upwards, so the sink's recipient count can be compared
  // with members. Storing them happens before the clock starts.
  for (int m = 0; m < members; ++m) {
    ListMemberRecord member{};
    put(member.Address, "[SMTP:member" + std::to_string(m) + "@remote.test]");
    put(member.AccountName, kPostoffice);
    put(member.ListName, "news");
    member.Status = 1;
    memberAdd(&member);
  }
  testsupport::ServiceProcess lists(std::string(ZV_APP_DIR) + "/zvlsc", g_home);
  testsupport::ServiceProcess router(std::string(ZV_APP_DIR) + "/zvrouter", g_home);
  // A folder that the set-up did not create shows that the service is running. The router's sign
  // is a folder in the POP queue, not one of its own.
  lists.startUntil([] { return fs::exists(queue("LS", "Inbound/Messages")); });
  router.startUntil([] { return fs::exists(queue("POP", "Inbound/Messages")); });
  // Whole lines of 63 bytes are added until 4000 is reached: 64 lines, 4032 bytes.
  std::string body;
  while (body.size() < 4000) body += "A line of the posting that every member of the list receives.\r\n";
  const Clock::time_point start = Clock::now();
  // A fixed id is enough, because this is the one item dropped into a newly emptied queue. The
  // name and the MessageID field carry the same value.
  testsupport::DropQueueItem(queue("LS", "Outgoing"), "0000BE7C0000000000000000000000AA.MAI",
                             "From: <poster@remote.test>\r\nTo: <news@bench.test>\r\nSubject: Bench\r\n\r\n" + body,
                             "Recipients=[LS:" + std::string(kPostoffice) +
                                 "/news]\r\nSender=[SMTP:poster@remote.test]\r\nMessageID="
                                 "0000BE7C0000000000000000000000AA.MAI\r\nStatus=Unsent\r\n");
  testsupport::WaitFor([&] { return sink.recipients() >= static_cast<size_t>(members); }, 3600 * 1000, 5);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  messages = sink.messages();
  // The router goes first, as the sink is its smart host and must outlive its connections. The
  // sink itself is destroyed when the function returns.
  router.stop();
  lists.stop();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;
  const int members = argc > 3 ? std::atoi(argv[3]) : 10000;
  // This object has to live until the end of main, since g_home holds just the path of the folder
  // it manages.
  testsupport::TempHome home("roads-bench", {"registry", "run", "logs"}, "ROADS_BENCH_KEEP");
  g_home = home.root();
  // The four runs with an IMAP server share this port one after another, each Services object
  // stopping its programs before the next is built.
  const int port = testsupport::FreePort();

  std::printf("%-58s %14s\n", "delivery through the queue (run command's settings)", "messages/s");
  for (int boxes : {1, 100}) {
    const double rate = throughput(messages, boxes, port);
    std::printf("%-58s %14.1f\n",
                (std::to_string(messages) + " messages into " + std::to_string(boxes) +
                 (boxes == 1 ? " mailbox" : " mailboxes"))
                    .c_str(),
                rate);
    std::fflush(stdout);
  }
  std::printf("\n%-58s %14s\n", "queue drop to EXISTS in IDLE, median", "ms");
  for (const auto& [label, runCommand] :
       std::vector<std::pair<std::string, bool>>{{"run command's settings", true}, {"built-in settings", false}}) {
    // A tenth of the samples for the slow settings, where one notice can take up to the 10 s
    // check: 200 becomes 20. The lower bound keeps at least one, as 5 / 10 would give 0.
    const int count = runCommand ? samples : std::max(1, samples / 10);
    const double median = idleLatency(count, 1, runCommand, port);
    std::printf("%-58s %14.1f   (%d samples)\n", label.c_str(), median, count);
    std::fflush(stdout);
  }
  size_t sent = 0;
  const double seconds = listPosting(members, sent);
  std::printf("\n%-58s %14s %12s %10s\n", "list posting through the router to a loopback sink", "seconds",
              "members/s", "messages");
  std::printf("%-58s %14.2f %12.0f %10zu\n", (std::to_string(members) + " remote members").c_str(), seconds,
              members / seconds, sent);
  return 0;
}
