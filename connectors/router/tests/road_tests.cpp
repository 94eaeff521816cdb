// Every road ends in a mailbox or at a remote sink: a private Postfix on
// loopback ports as the transfer agent (zvdeliver on its pipe, its sendmail
// for what the router hands off the machine, its relay towards a loopback
// SMTP sink), with zvpoc, zvlsc, zvrouter, zvpopc, zvpops and zvimaps over
// one temporary installation. Mail is sent in over SMTP and read back over
// IMAP; nothing is dropped into a queue by hand.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "providers/interfaces/lists/list_records.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/queue_items.h"
#include "testsupport/service_process.h"
#include "testsupport/strict_notice.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WaitFor;
using testsupport::WriteBytes;
using zv::reg::Hive;

// Backslash-separated registry path under the LocalMachine hive. key() puts it in front of each
// relative path, so names passed to key() must not repeat it.
constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kDomain = "example.test";
constexpr const char* kPassword = "r0ad-Pa55";
// Upper bound in milliseconds for waiting on a service, a message or a log line. Several such
// waits can follow each other in one test, so a broken run may take many minutes before it ends.
constexpr int kWaitMs = 60000;

// The paths of the whole program are built from this one root through path(). The code calls
// Home() again and again and counts on getting the same installation back.
testsupport::TempHome& Home() {
  return testsupport::ServiceTestInstallation("mail-roads",
                                              {"registry", "run", "logs", "config", "data", "queues", "postfix",
                                               "sink"},
                                              "MAIL_ROADS_KEEP");
}
// The comma operator drops the reference and yields true; what counts is that Home() runs while
// globals are initialised. The installation therefore exists before main and before gtest starts
// the first suite.
const bool g_home = (Home(), true);
// What the pipe's user runs: the build's folder may be closed to it.
testsupport::ReadableAppFolder& App() {
  // Made on the first call and kept until the program ends. A failure does not show here:
  // SetUpTestSuite has to ask complete() before path() is put to use.
  static testsupport::ReadableAppFolder folder(ZV_APP_DIR);
  return folder;
}

// Joins with one backslash, so "CONNECTORS\\SF" becomes kRootKey, a backslash and CONNECTORS\SF.
// The argument must not begin with a backslash of its own.
std::string key(const std::string& relative) { return std::string(kRootKey) + "\\" + relative; }
// The part up to POSTOFFICES has to agree with the "Mail Root Directory" that configure() sets, or
// the tests look where nothing is delivered. The mailbox name is a folder name and case counts:
// the postmaster's folder is spelled POSTMASTER, although its address is written in lower case.
std::string inbox(const std::string& mailbox) {
  return Home().path(std::string("data/POSTOFFICES/") + kDomain + "/MAILROOT/" + mailbox + "/Inbox");
}
void setDword(const std::string& k, const char* name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, k, name, value);
}
void setString(const std::string& k, const char* name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, k, name, value);
}
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The message files of a mailbox's Inbox whose text holds `part`.
std::vector<std::string> messagesWith(const std::string& mailbox, const std::string& part) {
  std::vector<std::string> found;
  // Lists the folder and reads the files afresh on each call. When polled, this finds a file that
  // arrived in the meantime, and one whose text did not hold `part` yet gets another look. The
  // result holds bare file names; callers put inbox() in front.
  for (const std::string& name : testsupport::MessageFileNames(inbox(mailbox)))
    if (contains(ReadBytes(inbox(mailbox) + "/" + name), part)) found.push_back(name);
  return found;
}
// False means that the time ran out. Inboxes are not emptied between tests, so a match left by an
// earlier one would end the wait at once; that is why the tests search for subjects of their own.
bool waitForMessage(const std::string& mailbox, const std::string& part) {
  return WaitFor([&] { return !messagesWith(mailbox, part).empty(); }, kWaitMs, 50);
}

// What the sink received.
struct SinkMessage {
  std::string envelope;  // the JSON: mail_from, rcpt_tos
  std::string text;
};
// Reads msg-1, msg-2 and so on up to the first number without a .json file, so a gap would hide
// what follows it. Element i is file i + 1, which the notice test uses to get back to the file
// name.
std::vector<SinkMessage> sinkMessages() {
  std::vector<SinkMessage> messages;
  for (int n = 1;; ++n) {
    const std::string base = Home().path("sink/msg-" + std::to_string(n));
    if (!testsupport::Exists(base + ".json")) break;
    // The .json file is the sign that a message is there and its .eml is read straight after, so
    // the sink has to finish the .eml before the .json appears.
    messages.push_back({ReadBytes(base + ".json"), ReadBytes(base + ".eml")});
  }
  return messages;
}
// The predicate sees everything received since the program started, not just what came after the
// call. It must therefore name something that belongs to the message awaited, such as its
// recipient together with its subject.
bool waitForSink(const std::function<bool(const SinkMessage&)>& wanted) {
  return WaitFor(
      [&] {
        const auto all = sinkMessages();
        return std::any_of(all.begin(), all.end(), wanted);
      },
      kWaitMs, 50);
}

// The README's Postfix recipe: the lines of its block, continuation lines
// joined, for this installation, its private Postfix and the lookup port.
std::vector<std::string> recipeLines(const std::string& postfixEtc, int lookupPort) {
  const std::string readme = ReadBytes(std::string(ZV_SOURCE_DIR) + "/README.md");
  // The three searches run before the one check. A search that starts at npos finds nothing, so a
  // missing heading gives a missing start. With start at npos, start + 6 wraps round to 5 and
  // `end` may well be found, but the test of `start` still catches it. The empty result makes
  // SetUpTestSuite give up.
  const size_t recipe = readme.find("Recipe for Postfix");
  const size_t start = readme.find("```sh\n", recipe);
  const size_t end = readme.find("```\n", start + 6);
  if (recipe == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  // The opening fence with its language name and line break is six characters long: three
  // backticks, "sh" and the newline. The block begins after it and stops just before the closing
  // fence.
  std::string block = readme.substr(start + 6, end - start - 6);
  // Each pair is a piece of README text and what stands for it here. A piece that the README no
  // longer contains is passed over without a word, so a reworded recipe needs its pair changed
  // too. The closing colon of the port entry keeps it from matching a longer port number.
  const std::vector<std::pair<std::string, std::string>> substitutions = {
      {"/opt/zelvane/bin", App().path()},
      {"/var/lib/zelvane", Home().root()},
      {"--service-user zelvane", "--service-user nobody"},
      {"user=zelvane", "user=nobody"},
      {"postconf ", "postconf -c " + postfixEtc + " "},
      {"postfix reload", "postfix -c " + postfixEtc + " reload"},
      {"127.0.0.1:10028:", "127.0.0.1:" + std::to_string(lookupPort) + ":"},
  };
  // After a replacement the search goes on behind the inserted text. This matters for "postconf ",
  // whose replacement begins with "postconf " again: searching from the same place would find it
  // for ever.
  for (const auto& [from, to] : substitutions)
    for (size_t at = 0; (at = block.find(from, at)) != std::string::npos; at += to.size()) block.replace(at, from.size(), to);
  std::vector<std::string> lines;
  std::string line;
  // Joins continuation lines: "a \" followed by "b" gives the single command "a b". Empty lines
  // and lines that start with # are skipped, even between two joined pieces. A last line that ends
  // in a backslash with nothing after it is not returned.
  for (size_t at = 0; at < block.size();) {
    const size_t stop = block.find('\n', at);
    std::string piece = block.substr(at, stop - at);
    // Without a further newline `stop` is npos: substr then takes the rest of the block, and
    // setting `at` to the block's size ends the loop.
    at = stop == std::string::npos ? block.size() : stop + 1;
    if (piece.empty() || piece[0] == '#') continue;
    const bool continued = piece.back() == '\\';
    line += continued ? piece.substr(0, piece.size() - 1) : piece;
    // std::exchange hands the finished command over and leaves `line` empty for the next one.
    if (!continued) lines.push_back(std::exchange(line, {}));
  }
  return lines;
}

// The shared mail system of the test program: made once (by the first suite
// that needs it), stopped at its end.
class Roads : public ::testing::Test {
 protected:
  // gtest calls this for Roads and again for FilterRoads, which inherits it; started_ turns the
  // second call into a no-op. It is set before the work begins, so a failed start is not tried a
  // second time. Each early return leaves ready_ false, and SetUp then reports the reason.
  static void SetUpTestSuite() {
    if (started_) return;
    started_ = true;
    postfix_ = testsupport::FindExecutable({"/usr/sbin/postfix"});
    python_ = testsupport::FindExecutable({"/usr/bin/python3"});
    // getpwnam's record is overwritten by the next call: the ids are kept.
    if (const passwd* nobody = getpwnam("nobody")) {
      nobodyUid_ = nobody->pw_uid;
      nobodyGid_ = nobody->pw_gid;
      haveNobody_ = true;
    }
    // No message is printed here: SetUp names the missing program or the missing root rights for
    // each test. Root is needed to give files to other users and to run a Postfix of its own.
    if (postfix_.empty() || geteuid() != 0 || !haveNobody_) return;
    if (!App().complete()) {
      std::fprintf(stderr, "cannot make the application folder: %s\n", App().error().c_str());
      return;
    }
    // The port is chosen before the recipe is read because it becomes part of the recipe's text.
    // configure() later gives the same number to the router, so Postfix asks where the router
    // listens.
    lookupPort_ = testsupport::FreePort();
    recipe_ = recipeLines(Home().path("postfix/etc"), lookupPort_);
    // The recipe's first step makes the installation; the rest configure Postfix.
    if (recipe_.size() < 2 || !runRecipe(recipe_[0], "zvsetup")) return;
    // The services stay root's: the router hands mail to the private
    // Postfix's sendmail with -C, which Postfix allows root only (a service
    // user's sendmail reads the machine's own configuration). zvdeliver
    // still runs as the pipe's user.
    zv::reg::deleteValue(Hive::LocalMachine, kRootKey, "Service User");
    // Runs after the setup step and before the services start, so its values replace those the
    // setup left and the services find them at their start.
    configure();
    // The order matters, and && stops at the first failure. Postfix's main.cf needs the port the
    // sink reports, and the recipe's remaining steps edit and reload a Postfix that must already
    // be running. By then the router is up as well, so the lookups can be answered.
    ready_ = startSink() && startPostfix() && startServices() && configurePostfix();
  }

  // One line of the recipe through the shell, as an administrator types it.
  static bool runRecipe(const std::string& line, const std::string& expected) {
    // Guards against a README whose steps were added, dropped or put in another order: a line that
    // lacks the expected word is reported and not run.
    if (line.find(expected) == std::string::npos) {
      std::fprintf(stderr, "the recipe's line is not the %s step: %s\n", expected.c_str(), line.c_str());
      return false;
    }
    // The line goes to the shell whole, so its quoting and the joined continuations mean the same
    // as they would at a prompt.
    const testsupport::ProgramResult r =
        testsupport::RunProgram({"/bin/sh", "-c", line}, Home().path("logs/recipe.out"), kWaitMs);
    if (r.exitCode != 0) std::fprintf(stderr, "%s\nfailed (%d): %s\n", line.c_str(), r.exitCode, r.output.c_str());
    return r.exitCode == 0;
  }

  // The recipe's Postfix steps; its reload is done once the master says so.
  static bool configurePostfix() {
    for (size_t n = 1; n < recipe_.size(); ++n)
      if (!runRecipe(recipe_[n], n + 1 == recipe_.size() ? "reload" : "postconf")) return false;
    // The reload command returns before the master has read the new configuration. The line
    // awaited is the one the master logs, and as this is the first reload of a fresh log it cannot
    // stem from an earlier one.
    return WaitFor([] { return contains(ReadBytes(Home().path("postfix/maillog")), "reload -- version"); }, kWaitMs);
  }

 public:
  // Public because the global environment calls it from outside the class. It copes with a start
  // that got only part of the way: the vector may be empty, the Postfix pointer null and the pids
  // -1. The services go first, and Postfix before the sink it relays to.
  static void StopMailSystem() {
    for (auto& service : services_) service->stop();
    services_.clear();
    // start-fg leaves the master running on a signal: it is told to stop.
    if (postfixProcess_) {
      testsupport::RunProgram({postfix_, "-c", Home().path("postfix/etc"), "stop"}, Home().path("logs/postfix-stop"),
                              60000);
      // The stop command above has told the master to end; this call then deals with the
      // foreground process that was started here.
      postfixProcess_->stop(30000);
    }
    postfixProcess_.reset();
    // A pid of -1 stands for "not started". The check matters because kill() takes -1 to mean all
    // processes the caller may signal.
    if (sinkPid_ > 0) testsupport::StopProgram(sinkPid_, 5000);
    if (clamdPid_ > 0) testsupport::StopProgram(clamdPid_, 10000);
  }

 protected:
  // Dependencies are asked for before ready_, since a missing one also leaves ready_ false and
  // would otherwise look like a broken start. The ASSERT leaves only this function, so a derived
  // SetUp has to look for the failure itself.
  void SetUp() override {
    ZV_REQUIRE_DEPENDENCY(!postfix_.empty(), "Postfix (package postfix)");
    ZV_REQUIRE_DEPENDENCY(!python_.empty(), "python3 with aiosmtpd (package python3-aiosmtpd)");
    ZV_REQUIRE_DEPENDENCY(geteuid() == 0, "root, to run a private Postfix,");
    ASSERT_TRUE(ready_) << "the mail system did not start: " << ReadBytes(Home().path("postfix/maillog"))
                        << ReadBytes(Home().path("sink.output"));
  }

  // Writes the registry values and .TAB files that the services, zvdeliver and the lookups work
  // from. The files are created as root; startServices() hands them to the pipe's user afterwards.
  static void configure() {
    const std::string config = Home().path("config");
    // Points to the folder the pipe's user can read, not to the build folder. The services
    // themselves are started from the build folder in startServices().
    setString(kRootKey, "Application Directory", App().path());
    setString(kRootKey, "Configuration Directory", config);
    setString(kRootKey, "Data Directory", Home().path("data"));
    setString(key("CONNECTORS"), "Connector Root Directory", Home().path("queues"));
    setString(key("CONNECTORS\\SF"), "Mail Root Directory", Home().path("data/POSTOFFICES"));
    // Which backend serves which area. The setting carries the .DLL name although the library is a
    // .so file on disk: addList() opens ZVAILSTD.so, the list backend named here.
    const struct {
      const char* area;
      const char* backend;
    } providers[] = {
        {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
        {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
        {"Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL"},
        {"Connectors\\POP\\Providers\\Configuration", "ZVAIPCTD.DLL"},
        {"Providers\\Authentication", "ZVAIAUTD.DLL"},
        {"Providers\\System", "ZVAISOTD.DLL"},
        {"Providers\\Address Map", "ZVAIAMTD.DLL"},
        {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
    };
    for (const auto& p : providers) testsupport::SelectProvider(key(p.area), p.backend);

    const std::string po = config + "/POSTOFFICES/" + kDomain;
    // The tables hold tab-separated columns in a fixed order, with \r\n between rows. An empty
    // column still needs its tab, or the values after it move one place to the left.
    WriteBytes(config + "/POSTOFFICE.TAB", std::string(kDomain) + "\t1\t" + kDomain);
    WriteBytes(po + "/MAILBOX.TAB",
               "alice\t1\t-1\t0\t\r\nbob\t1\t-1\t0\t\r\ncarol\t1\t-1\t0\t\r\ndave\t1\t-1\t0\t\r\nPOSTMASTER\t1\t-1\t0\t");
    // One Inbox for each row of MAILBOX.TAB, under the same spelling. "ghost" is left out on
    // purpose, since its mail has to fail at delivery.
    for (const char* mailbox : {"alice", "bob", "carol", "dave", "POSTMASTER"}) fs::create_directories(inbox(mailbox));
    std::string logins;
    // The login name is the full address and the last column is the mailbox it opens, so the IMAP
    // tests log in with user and domain. POSTMASTER has no login; its mail is read from the
    // folder.
    for (const char* user : {"alice", "bob", "carol", "dave"})
      logins += std::string(user) + "@" + kDomain + "\t1\t" + kPassword + "\t" + kDomain + "\tUSER\t" + user + "\r\n";
    WriteBytes(config + "/AUTH.TAB", logins);
    WriteBytes(config + "/POP-ACCESS.TAB", "127.0.0.1\t1\tCONNECT\t");
    WriteBytes(config + "/DOMAIN.TAB", std::string(kDomain) + "\t1\t0\t\t" + kDomain + "\t0\t0\t\t0\t0\t");
    // Where each address of the domain is delivered; ghost names a mailbox
    // that does not exist.
    std::string maps;
    // Each row leads from an [SMTP:...] address to a mailbox in the form [SF:domain/mailbox]. dave
    // has no row and so no address for incoming mail: what lies in his mailbox was put there by a
    // test. An address in neither loop is what the refusal test uses.
    for (const char* mailbox : {"alice", "bob", "carol", "postmaster", "ghost"})
      maps += std::string("[SMTP:") + mailbox + "@" + kDomain + "]\t[SF:" + kDomain + "/" + mailbox + "]\t\t" +
              kDomain + "\t1\r\n";
    // The lists have the same kind of row but an [LS:...] target, which sends the mail to the list
    // connector instead of a mailbox.
    for (const char* list : {"news", "quiet"})
      maps += std::string("[SMTP:") + list + "@" + kDomain + "]\t[LS:" + kDomain + "/" + list + "]\t\t" + kDomain +
              "\t1\r\n";
    WriteBytes(config + "/ADDRESS-MAP.TAB", maps);
    addList();

    // As the run command leaves it: no sender address for notices is set.
    setString(key("CONNECTORS\\SMTP"), "Local Domain Name", kDomain);
    const std::string logs = Home().path("logs");
    // The logs are part of the tests: startServices() waits for lines of the debug logs, and the
    // tests look for SENT, DELETED and QUARANTINED in the router's activity log. Switching one of
    // these off makes such waits run out. The poll interval of 1 keeps the queues moving quickly.
    for (const char* area : {"CONNECTORS\\SF", "CONNECTORS\\LS", "CONNECTORS\\ROUTER", "CONNECTORS\\POP"}) {
      setString(key(area), "Debug Log File Directory", logs);
      setString(key(area), "Activity Log Directory", logs);
      setDword(key(area), "Debug Enabled", 1);
      setDword(key(area), "Activity Log Enabled", 1);
      setDword(key(area), "Debug Log Level", 9);
      setDword(key(area), "Outgoing Poll Interval", 1);
    }
    setDword(key("CONNECTORS\\SF"), "Post Delivery Thread Creation Delay", 0);
    setDword(key("CONNECTORS\\POP"), "Inbound Poll Interval", 1);
    setString(key("CONNECTORS\\ROUTER"), "Sendmail Program", "/usr/sbin/sendmail");
    // With -C, sendmail reads the private Postfix's configuration; without it, mail leaving the
    // router would go into the queue of the machine's own Postfix.
    setString(key("CONNECTORS\\ROUTER"), "Sendmail Arguments", "-C " + Home().path("postfix/etc"));
    for (const char* service : {"Services\\IMAP", "Services\\POP"}) {
      setString(key(service), "Inbound Server Bindings", "127.0.0.1");
      setDword(key(service), "Alternate Port Enabled", 0);
    }
    setDword(key("Services\\IMAP"), "Idle Check Interval", 100);
    // Must be the port that recipeLines() wrote into the Postfix commands.
    setDword(key("CONNECTORS\\ROUTER"), "Recipient Lookup Port", static_cast<unsigned>(lookupPort_));
    // carol fetches dave's mailbox from the POP3 service.
    imapPort_ = testsupport::FreePort();
    popPort_ = testsupport::FreePort();
    setDword(key("Services\\IMAP"), "Listen Port", static_cast<unsigned>(imapPort_));
    setDword(key("Services\\POP"), "Listen Port", static_cast<unsigned>(popPort_));
    // Ties two mailboxes together: the retriever logs in to the suite's own POP3 service as dave
    // and delivers to carol. A file placed in dave's Inbox therefore travels through zvpops,
    // zvpopc and the router before it reaches carol.
    WriteBytes(config + "/POPRETREIVER.TAB", std::string("1\t") + kDomain + "\tcarol\t0\t" + std::to_string(popPort_) +
                                                 "\t127.0.0.1\tdave@" + kDomain + "\t" + kPassword + "\t0\t0\t0\t0\tHIST");
    // Four connectors with two queues each, eight message folders in all. They are made before the
    // ownership is handed over, so that zvdeliver can write to them as the pipe's user.
    for (const char* connector : {"SF", "LS", "POP", "SMTP"})
      for (const char* queue : {"Outgoing", "Inbound"})
        fs::create_directories(Home().path(std::string("queues/") + connector + "/" + queue + "/Messages"));
  }

  // Lists are made through the backend's own exported functions rather than as a table written by
  // hand, so the records have to match list_records.h. A call answers 1 on success. A failed
  // ASSERT leaves addList() but not configure(), which carries on.
  static void addList() {
    void* backend = testsupport::OpenLibraryOrDie(ZV_APP_DIR "/ZVAILSTD.so");
    auto listAdd = reinterpret_cast<int (*)(ListRecord*)>(testsupport::ExportOrDie(backend, "ListAdd"));
    auto memberAdd = reinterpret_cast<int (*)(ListMemberRecord*)>(testsupport::ExportOrDie(backend, "ListMemberAdd"));
    // Taking the field as auto& keeps its array type, so sizeof is the size of the array and not
    // that of a pointer. snprintf cuts text that is too long and still ends it with a zero byte.
    auto put = [](auto& field, const std::string& text) {
      std::snprintf(field, sizeof field, "%s", text.c_str());
    };
    // The braces clear the whole record, so fields not set below are zero or empty.
    ListRecord list{};
    put(list.ListName, "news");
    put(list.AccountName, kDomain);
    put(list.ModeratorAddress, std::string("[SMTP:postmaster@") + kDomain + "]");
    put(list.ListAddress, std::string("[SMTP:news@") + kDomain + "]");
    list.Status = 1;
    list.PostingMode = 1;  // anyone may post
    list.FromAddressMode = 1;
    ASSERT_EQ(1, listAdd(&list));
    // A list without a moderator, answering commands only.
    ListRecord quiet{};
    // ModeratorAddress, PostingMode and FromAddressMode stay empty or zero here. The missing
    // moderator matters: the notice test expects this list to answer as its postmaster.
    put(quiet.ListName, "quiet");
    put(quiet.AccountName, kDomain);
    put(quiet.ListAddress, std::string("[SMTP:quiet@") + kDomain + "]");
    quiet.Status = 1;
    ASSERT_EQ(1, listAdd(&quiet));
    // Members in both forms, two local and one remote.
    for (const std::string& address :
         {std::string("alice@") + kDomain, std::string("[SMTP:bob@") + kDomain + "]", std::string("[SMTP:rita@remote.test]")}) {
      // A fresh record for each member, so nothing of the previous address is left behind a
      // shorter one. AccountName and ListName together tell which list the member joins.
      ListMemberRecord member{};
      put(member.Address, address);
      put(member.AccountName, kDomain);
      put(member.ListName, "news");
      member.Status = 1;
      ASSERT_EQ(1, memberAdd(&member));
    }
  }

  // The sink chooses its own port and reports it through a file, so this has to run before
  // startPostfix(), which writes the number into relayhost.
  static bool startSink() {
    const std::string portFile = Home().path("sink.port");
    sinkPid_ = testsupport::StartProgram(
        {python_, std::string(ZV_ROUTER_TESTS_DIR) + "/road_sink.py", portFile, Home().path("sink")},
        Home().path("sink.output"));
    if (sinkPid_ <= 0 || !WaitFor([&] { return testsupport::Exists(portFile); }, kWaitMs)) return false;
    // The port file is read as soon as it exists, so the sink must write it in one go: std::stoi
    // throws on text without a number.
    sinkPort_ = std::stoi(ReadBytes(portFile));
    return true;
  }

  static bool startPostfix() {
    const std::string dir = Home().path("postfix");
    for (const char* folder : {"etc", "queue", "data"}) fs::create_directories(dir + "/" + folder);
    // Postfix's own users reach its folders through the installation's.
    chmod(Home().root().c_str(), 0711);
    for (const char* folder : {"", "/etc", "/queue", "/data"}) chmod((dir + folder).c_str(), 0755);
    smtpPort_ = testsupport::FreePort();
    // The empty mydestination leaves Postfix no domain to deliver by itself; the recipe's steps
    // add the domains and the pipe. The brackets in relayhost and the disabled DNS support keep it
    // from asking a name server. maillog_file_prefixes must cover the log's folder, as Postfix
    // rejects a maillog_file outside the listed prefixes.
    WriteBytes(dir + "/etc/main.cf",
               "compatibility_level = 3.6\n"
               "queue_directory = " + dir + "/queue\n"
               "data_directory = " + dir + "/data\n"
               "command_directory = /usr/sbin\ndaemon_directory = /usr/lib/postfix/sbin\n"
               "shlib_directory = /usr/lib/postfix\nmeta_directory = /etc/postfix\n"
               "mail_owner = postfix\nsetgid_group = postdrop\n"
               "inet_interfaces = 127.0.0.1\ninet_protocols = ipv4\n"
               "myhostname = mx.example.test\nmydomain = example.test\nmyorigin = example.test\n"
               "mydestination =\nalias_maps =\nalias_database =\nlocal_recipient_maps =\n"
               "mynetworks = 127.0.0.0/8\nsmtpd_relay_restrictions = permit_mynetworks, reject_unauth_destination\n"
               // The recipe adds the suite's domains; everything else leaves
               // through the sink.
               "relayhost = [127.0.0.1]:" + std::to_string(sinkPort_) + "\n"
               "smtp_dns_support_level = disabled\n"
               "maillog_file = " + dir + "/maillog\nmaillog_file_prefixes = " + dir + "\n"
               "delay_warning_time = 0\n");
    // The first entry is the listener on the port chosen above. The fifth column is the chroot
    // setting and is n throughout, so the queue folder needs no copies of system files. postlog is
    // needed because maillog_file is in use: Postfix writes that file through postlogd.
    WriteBytes(dir + "/etc/master.cf",
               "127.0.0.1:" + std::to_string(smtpPort_) + " inet n - n - - smtpd\n"
               "pickup unix n - n 60 1 pickup\ncleanup unix n - n - 0 cleanup\nqmgr unix n - n 300 1 qmgr\n"
               "rewrite unix - - n - - trivial-rewrite\nbounce unix - - n - 0 bounce\n"
               "defer unix - - n - 0 bounce\ntrace unix - - n - 0 bounce\nverify unix - - n - 1 verify\n"
               "flush unix n - n 1000? 0 flush\nproxymap unix - - n - - proxymap\nsmtp unix - - n - - smtp\n"
               "relay unix - - n - - smtp\nshowq unix n - n - - showq\nerror unix - - n - - error\n"
               "retry unix - - n - - error\ndiscard unix - - n - - discard\nanvil unix - - n - 1 anvil\n"
               "scache unix - - n - 1 scache\npostlog unix-dgram n - n - 1 postlogd\n");
    // Postfix expects its data folder to belong to the mail_owner of main.cf. getpwnam gives null
    // when the machine has no such user, and the start ends here.
    const passwd* owner = getpwnam("postfix");
    if (owner == nullptr || chown((dir + "/data").c_str(), owner->pw_uid, owner->pw_gid) != 0) return false;
    // start-fg keeps the master in the foreground, so the object holds the real process instead of
    // a launcher that has already ended.
    postfixProcess_ = std::make_unique<testsupport::ServiceProcess>(
        postfix_, Home().path("logs"), std::vector<std::string>{"-c", dir + "/etc", "start-fg"});
    return postfixProcess_->start({smtpPort_}, kWaitMs);
  }

  // Starts the six programs and waits for a sign of life from each before the next. The sign
  // differs: an open port, a line in a debug log or, for zvpopc, nothing beyond the start.
  static bool startServices() {
    // zvdeliver runs as the pipe's user: the installation is that user's,
    // but for its folder itself and the folder the libraries come from.
    for (const auto& entry : fs::recursive_directory_iterator(Home().root())) {
      // rfind with position 0 is a test for "starts with". Postfix's tree is left out because its
      // daemons need the owners they were given; changing data, for instance, would undo the chown
      // in startPostfix().
      if (entry.path().string().rfind(Home().path("postfix"), 0) == 0) continue;
      if (entry.path().string().rfind(Home().path("app"), 0) == 0) continue;
      // lchown changes a symbolic link itself and not the file it points to, so nothing outside
      // the installation gets a new owner through a link.
      lchown(entry.path().c_str(), nobodyUid_, nobodyGid_);
    }
    // Replaces the 0711 from startPostfix(), so that the pipe's user can list the folder as well
    // as pass through it.
    chmod(Home().root().c_str(), 0755);
    // A port other than 0 decides the kind of wait; failing that, a log line does. The text must
    // match what the program writes letter by letter, odd spelling included. zvpops stands before
    // zvpopc, which fetches from it.
    const struct {
      const char* program;
      const char* logPrefix;
      const char* line;
      int port;
    } programs[] = {
        {"zvimaps", nullptr, nullptr, imapPort_},
        {"zvpops", nullptr, nullptr, popPort_},
        {"zvpoc", "POC-Debug-", "Initalised Postoffice Connector Collector Thread", 0},
        {"zvlsc", "LS-Debug-", "Initialised List Connector Collector Thread", 0},
        {"zvrouter", "ROUTER-Debug-", "Initialised Queue Router Collector Thread", 0},
        {"zvpopc", nullptr, nullptr, 0},
    };
    for (const auto& p : programs) {
      auto service = std::make_unique<testsupport::ServiceProcess>(std::string(ZV_APP_DIR) + "/" + p.program,
                                                                    Home().path("logs"));
      bool started;
      if (p.port != 0) {
        started = service->start({p.port}, kWaitMs);
      } else if (p.line != nullptr) {
        // Copied into strings that the lambda keeps for itself, so the wait does not depend on the
        // row it came from.
        const std::string prefix = p.logPrefix, line = p.line;
        started = service->startUntil([prefix, line] { return contains(logText(prefix), line); }, kWaitMs);
      } else {
        started = service->startUntil([] { return true; }, kWaitMs);
      }
      if (!started) {
        std::fprintf(stderr, "%s did not start: %s\n", p.program, service->output().c_str());
        return false;
      }
      // A service is added to the list after it has started. If a later one fails,
      // StopMailSystem() still finds and stops those before it.
      services_.push_back(std::move(service));
    }
    return true;
  }

  // Joins all log files whose name begins with `prefix`; the order of the files is not defined. A
  // missing folder gives empty text instead of an exception. The text covers the whole run, so a
  // search in it should name something that belongs to one test.
  static std::string logText(const std::string& prefix) {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(Home().path("logs"), ignored))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) text += ReadBytes(entry.path().string());
    return text;
  }

  // A message submitted to Postfix over SMTP; the reply of its DATA.
  static std::string submit(const std::string& from, const std::vector<std::string>& to, const std::string& message) {
    // The result tells how far the dialogue got: "no connection", "MAIL refused", "RCPT refused: "
    // with the server's answer, or the reply to the finished message. Callers compare the
    // beginning, where "250" means that Postfix has taken the message.
    testsupport::LineClient smtp;
    if (!smtp.connect(smtpPort_)) return "no connection";
    // A dash after the code means that more lines follow: "250-PIPELINING" is read past and "250 "
    // ends the reply. A line of three characters or fewer ends the loop too, so an empty read does
    // not keep it going.
    auto reply = [&] {
      std::string all, line;
      do {
        line = smtp.readLine(30000);
        all += line;
      } while (line.size() > 3 && line[3] == '-');
      return all;
    };
    // The server speaks first. Its greeting has to be read before EHLO, or each later reply would
    // be taken for the answer to the wrong command.
    reply();
    smtp.send("EHLO client.remote.test\r\n");
    reply();
    smtp.send("MAIL FROM:<" + from + ">\r\n");
    if (reply().rfind("250", 0) != 0) return "MAIL refused";
    for (const std::string& r : to) {
      smtp.send("RCPT TO:<" + r + ">\r\n");
      const std::string said = reply();
      // The first refused recipient ends the dialogue before DATA, so the message goes to none of
      // the others either. The server's text is returned so that a test can tell 550 from a 4xx
      // code.
      if (said.rfind("250", 0) != 0) return "RCPT refused: " + said;
    }
    smtp.send("DATA\r\n");
    reply();
    // The text goes out as it is. It must end with \r\n, or the closing dot would not stand on a
    // line of its own, and a line that begins with a dot must already have it doubled by the
    // caller.
    smtp.send(message + ".\r\n");
    const std::string accepted = reply();
    smtp.send("QUIT\r\n");
    return accepted;
  }

  // All of this is static because gtest makes a new fixture object for each test while the mail
  // system lives on. FilterRoads shares the same variables.
  static inline std::string postfix_, python_;
  static inline bool haveNobody_ = false;
  static inline uid_t nobodyUid_ = 0;
  static inline gid_t nobodyGid_ = 0;
  static inline bool started_ = false, ready_ = false;
  static inline int smtpPort_ = 0, sinkPort_ = 0, imapPort_ = 0, popPort_ = 0, lookupPort_ = 0;
  static inline std::vector<std::string> recipe_;
  // -1 until started. clamdPid_ is kept here, although FilterRoads sets it, so that
  // StopMailSystem() can end clamd with the rest.
  static inline pid_t sinkPid_ = -1, clamdPid_ = -1;
  static inline std::unique_ptr<testsupport::ServiceProcess> postfixProcess_;
  static inline std::vector<std::unique_ptr<testsupport::ServiceProcess>> services_;
};

class MailSystemEnvironment : public ::testing::Environment {
 public:
  // gtest calls this once, after the tests of both suites. A TearDownTestSuite would come too
  // early, as FilterRoads still needs what Roads started.
  void TearDown() override { Roads::StopMailSystem(); }
};
// Registered while globals are initialised, before the tests run. gtest takes ownership of the
// object and deletes it, so it must not be deleted here.
const auto* const g_mailSystem = ::testing::AddGlobalTestEnvironment(new MailSystemEnvironment);

// An IMAP session of one mailbox: each command's lines up to its tagged one.
class Imap : public testsupport::LineClient {
 public:
  // The greeting is read before the first command. The tagged answer is the last line command()
  // returns, and it has to contain OK. `user` is the full login name from AUTH.TAB.
  bool logIn(int port, const std::string& user) {
    if (!connect(port) || readLine(10000).rfind("* OK", 0) != 0) return false;
    const auto lines = command("LOGIN " + user + " " + kPassword);
    return !lines.empty() && contains(lines.back(), " OK");
  }
  // Numbers its commands r1, r2 and so on, and collects lines until one begins with the tag. When
  // sending fails or a line stays out, the lines so far come back without a tagged one, so the
  // caller has to check the last line.
  std::vector<std::string> command(const std::string& text) {
    const std::string tag = "r" + std::to_string(++tag_);
    std::vector<std::string> lines;
    if (!send(tag + " " + text + "\r\n")) return lines;
    for (;;) {
      std::string line = readLine(20000);
      if (line.empty()) return lines;
      lines.push_back(line);
      // The space belongs to the comparison: with it, "r1 " does not match a line tagged r10.
      if (line.rfind(tag + " ", 0) == 0) return lines;
    }
  }
  // The lines keep their \r\n, so a pattern may run across a line end.
  std::string joined(const std::string& text) {
    std::string all;
    for (const std::string& line : command(text)) all += line;
    return all;
  }

 private:
  int tag_ = 0;
};

// The plain way in: Postfix takes the message, the pipe's zvdeliver queues it, the suite brings it
// to the Inbox, and IMAP has to show the same text that lies on disk.
TEST_F(Roads, MailSentToPostfixReachesTheMailboxAndImapFetchesIt) {
  const std::string accepted =
      submit("sender@remote.test", {"alice@example.test"},
             "From: <sender@remote.test>\r\nTo: <alice@example.test>\r\nSubject: First road\r\n\r\n"
             "Over Postfix and the queue.\r\n..leading dot\r\n");
  ASSERT_EQ(accepted.rfind("250", 0), 0u) << accepted;
  ASSERT_TRUE(waitForMessage("alice", "Subject: First road")) << ReadBytes(Home().path("postfix/maillog"));
  // Index 0 is valid here because the wait above has just found a match.
  const std::string file = inbox("alice") + "/" + messagesWith("alice", "Subject: First road")[0];
  const std::string stored = ReadBytes(file);
  // The delivery's trace line comes first.
  EXPECT_EQ(stored.rfind("Return-Path: <sender@remote.test>\r\n", 0), 0u) << stored;
  EXPECT_TRUE(contains(stored, "Delivered-To: alice@example.test\r\n")) << stored;
  // The message was sent with two dots at the start of that line. SMTP takes one away, so exactly
  // one must be left: two would mean that the doubling was kept, none that a later step removed a
  // dot again.
  EXPECT_TRUE(contains(stored, "\r\n\r\nOver Postfix and the queue.\r\n.leading dot\r\n")) << stored;

  Imap imap;
  ASSERT_TRUE(imap.logIn(imapPort_, "alice@example.test"));
  ASSERT_TRUE(contains(imap.joined("SELECT INBOX"), " OK"));
  const std::string search = imap.joined("SEARCH SUBJECT \"First road\"");
  std::smatch number;
  // The server numbers messages by their place in the mailbox, which depends on what earlier tests
  // delivered. The number is therefore taken from the search result and used in the FETCH below.
  ASSERT_TRUE(std::regex_search(search, number, std::regex("\\* SEARCH (\\d+)"))) << search;
  const std::string fetched = imap.joined("FETCH " + number[1].str() + " BODY[TEXT]");
  EXPECT_TRUE(contains(fetched, "Over Postfix and the queue.\r\n.leading dot\r\n")) << fetched;
  imap.command("LOGOUT");
}

// Postfix asks the suite during SMTP: nothing is accepted that would bounce.
TEST_F(Roads, AnUnknownLocalRecipientIsRefusedAtRcptWithNothingQueuedAndNoBounce) {
  const std::string said = submit("writer@remote.test", {"nobody@example.test"},
                                  "From: <writer@remote.test>\r\nSubject: Nobody home\r\n\r\nHello?\r\n");
  // 550 is a permanent refusal. The code is part of the check, since a lookup that fails for the
  // moment has to give a 4xx code instead.
  EXPECT_EQ(said.rfind("RCPT refused: 550", 0), 0u) << said;
  // A message sent after it arrives first: had the refused one been queued
  // or bounced, it would be in the log or the sink by then.
  ASSERT_EQ(submit("writer@remote.test", {"alice@example.test"},
                   "From: <writer@remote.test>\r\nSubject: After nobody\r\n\r\nHello.\r\n")
                .rfind("250", 0),
            0u);
  ASSERT_TRUE(waitForMessage("alice", "Subject: After nobody"));
  const std::string maillog = ReadBytes(Home().path("postfix/maillog"));
  EXPECT_TRUE(contains(maillog, "NOQUEUE: reject: RCPT from")) << maillog;
  // The comma and space tell a delivery from a refusal. Postfix logs a delivery attempt as
  // to=<address>, relay=..., while its reject line has the protocol right after the address and
  // does not match.
  EXPECT_FALSE(contains(maillog, "to=<nobody@example.test>, ")) << maillog;
  // A bounce would go to the writer, and the relay would bring it to the sink with that address in
  // its envelope.
  for (const SinkMessage& m : sinkMessages()) EXPECT_FALSE(contains(m.envelope, "writer@remote.test")) << m.envelope;
}

// A configuration the router cannot read says nothing about a recipient:
// Postfix refuses for now, and takes the same recipient once it is back.
TEST_F(Roads, AnUnreadableConfigurationGivesATemporaryRefusal) {
  const std::string table = Home().path("config/ADDRESS-MAP.TAB");
  const std::string kept = Home().path("config/ADDRESS-MAP.KEPT");
  ASSERT_EQ(::rename(table.c_str(), kept.c_str()), 0);
  // A folder takes the table's name, so opening the path does not give a readable file. Taking
  // away read permission would not do, because the services run as root, which such permissions do
  // not stop.
  fs::create_directory(table);
  std::string said = submit("later@remote.test", {"alice@example.test"},
                            "From: <later@remote.test>\r\nSubject: Not now\r\n\r\nLater.\r\n");
  // The table is put back before the first check of the reply, so a failed expectation cannot
  // leave the following tests without an address map.
  fs::remove(table);
  ASSERT_EQ(::rename(kept.c_str(), table.c_str()), 0);
  EXPECT_EQ(said.rfind("RCPT refused: 4", 0), 0u) << said;
  // The same recipient again, with no restart in between: the refusal just given must not stick.
  // Once this message has arrived, the check for the refused one below means something.
  said = submit("later@remote.test", {"alice@example.test"},
                "From: <later@remote.test>\r\nSubject: Now then\r\n\r\nLater.\r\n");
  EXPECT_EQ(said.rfind("250", 0), 0u) << said;
  EXPECT_TRUE(waitForMessage("alice", "Subject: Now then"));
  EXPECT_TRUE(messagesWith("alice", "Subject: Not now").empty());
}

// Made in the console a moment ago, with no Postfix edit: a new domain of
// the postoffice, with an alias of it for each mailbox.
TEST_F(Roads, ADomainAndItsAliasesMadeInTheConsoleReceiveMailAtOnce) {
  // The script drives the administration program the way a user would. Nothing is restarted or
  // reloaded between this step and the submit below, so the lookup has to see the new domain and
  // its aliases straight away.
  const testsupport::ProgramResult made = testsupport::RunProgram(
      {python_, std::string(ZV_ROUTER_TESTS_DIR) + "/road_console.py", std::string(ZV_APP_DIR) + "/zelvane-admin",
       kDomain, "fresh.test", "POSTMASTER"},
      Home().path("logs/console.out"), kWaitMs);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string said = submit("prompt@remote.test", {"bob@fresh.test"},
                                  "From: <prompt@remote.test>\r\nTo: <bob@fresh.test>\r\nSubject: Fresh domain\r\n\r\n"
                                  "Welcome.\r\n");
  ASSERT_EQ(said.rfind("250", 0), 0u) << said << ReadBytes(Home().path("postfix/maillog"));
  EXPECT_TRUE(waitForMessage("bob", "Subject: Fresh domain")) << ReadBytes(Home().path("postfix/maillog"));
}

TEST_F(Roads, AListPostingReachesTwoLocalMembersAndTheRemoteOne) {
  ASSERT_EQ(submit("poster@remote.test", {"news@example.test"},
                   "From: <poster@remote.test>\r\nTo: <news@example.test>\r\nSubject: Spring news\r\n\r\n"
                   "Members, hello.\r\n")
                .rfind("250", 0),
            0u);
  EXPECT_TRUE(waitForMessage("alice", "Subject: [news] Spring news")) << logText("ROUTER-Debug-");
  EXPECT_TRUE(waitForMessage("bob", "Subject: [news] Spring news")) << logText("ROUTER-Debug-");
  // Each local member's copy starts with its one Return-Path line.
  for (const char* member : {"alice", "bob"}) {
    const std::vector<std::string> copies = messagesWith(member, "Subject: [news] Spring news");
    // Exactly one copy for each member: two would mean that the posting was expanded or delivered
    // twice.
    ASSERT_EQ(copies.size(), 1u) << member;
    const std::string copy = ReadBytes(inbox(member) + "/" + copies[0]);
    EXPECT_EQ(copy.rfind("Return-Path: <", 0), 0u) << member << ":\n" << copy;
    // The search begins at position 1 so that it passes over the line at the very start, which the
    // check above has confirmed. A second one further down would be left over from the way to the
    // list.
    EXPECT_EQ(copy.find("Return-Path:", 1), std::string::npos) << member << ":\n" << copy;
  }
  // The remote copy is recognised by its envelope, which must hold both the member and the list's
  // address, and by its text with the [news] prefix.
  EXPECT_TRUE(waitForSink([](const SinkMessage& m) {
    return contains(m.envelope, "rita@remote.test") && contains(m.envelope, "news@example.test") &&
           contains(m.text, "Subject: [news] Spring news") && contains(m.text, "Members, hello.");
  })) << ReadBytes(Home().path("postfix/maillog"));
  // The tabs on both sides tie the match to whole columns of the activity log: the action, then
  // the recipient in its [SMTP:...] form.
  EXPECT_TRUE(contains(logText("ROUTER-Activity-"), "\tSENT\t[SMTP:rita@remote.test]\t"));
}

TEST_F(Roads, ARetrievedMessageReachesItsLocalMailbox) {
  // A message waiting in dave's mailbox, which carol's account fetches.
  WriteBytes(inbox("dave") + "/00000000000000000000000000000F01.MAI",
             "From: <far@remote.test>\r\nSubject: Fetched road\r\n\r\nFrom afar.\r\n");
  // The retriever polls by itself; the test does nothing more than wait. Both logs are printed on
  // failure, because the message can get stuck before the router or after it.
  EXPECT_TRUE(waitForMessage("carol", "Subject: Fetched road")) << logText("POPC-Debug-") << logText("ROUTER-Debug-");
  Imap imap;
  ASSERT_TRUE(imap.logIn(imapPort_, "carol@example.test"));
  imap.command("SELECT INBOX");
  const std::string found = imap.joined("SEARCH SUBJECT \"Fetched road\"");
  // At least one number is required: a search without a hit answers with a SEARCH line that has
  // none.
  EXPECT_TRUE(std::regex_search(found, std::regex("\\* SEARCH \\d+\r\n"))) << found;
  imap.command("LOGOUT");
}

// Each notice that leaves the suite reaches its sink in a form a strict
// receiver takes: a From mailbox and a Message-ID with a domain, and the
// recipient as the address the sender wrote. A failure notice comes from
// the null sender; a list without a moderator answers as its postmaster.
TEST_F(Roads, EachNoticeReachesTheSenderInAFormAStrictReceiverTakes) {
  // One row for each notice, with the message that provokes it and what the notice must look like
  // at the sink. The texts have to match to the letter, tabs and line ends included.
  const struct {
    const char* name;
    const char* sender;
    const char* recipient;
    const char* subject;     // of the message sent
    const char* noticeLine;  // a line of the notice
    const char* mailFrom;    // its envelope sender at the sink
    const char* from;        // its From line
  } cases[] = {
      {"mailbox failure", "hopeful@remote.test", "ghost@example.test", "To a ghost", "\tghost@example.test\r\n",
       "<>", "\r\nFrom: <MAILER-DAEMON@example.test>\r\n"},
      {"list without a moderator", "outsider@remote.test", "quiet@example.test", "unsubscribe me",
       "You could not be unsubscribed from the list (quiet@example.test)", "Postmaster@example.test",
       "\r\nFrom: <Postmaster@example.test>\r\n"},
  };
  // Everything is sent first and waited for in a second loop, so the notices are made side by side
  // and the waits overlap.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(submit(c.sender, {c.recipient},
                     std::string("From: <") + c.sender + ">\r\nTo: <" + c.recipient + ">\r\nSubject: " + c.subject +
                         "\r\n\r\nAnyone?\r\n")
                  .rfind("250", 0),
              0u);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Finds the notice by the sender it goes back to and by a line of its own, so other mail at
    // the sink is passed over.
    auto notice = [&](const SinkMessage& m) {
      return contains(m.envelope, c.sender) && contains(m.text, c.noticeLine);
    };
    ASSERT_TRUE(waitForSink(notice)) << logText("POC-Debug-") << logText("LS-Debug-") << logText("ROUTER-Debug-")
                                     << ReadBytes(Home().path("postfix/maillog"));
    int n = 0;
    for (const SinkMessage& m : sinkMessages()) {
      // Counted before the skip below, so that n stays the number of the file: the check at the
      // end of the loop needs msg-n.eml.
      ++n;
      if (!notice(m)) continue;
      // Compares with the text of the JSON, so the space after the colon counts. The null sender
      // is expected as "<>".
      EXPECT_TRUE(contains(m.envelope, std::string("\"mail_from\": \"") + c.mailFrom + "\"")) << m.envelope;
      EXPECT_TRUE(contains(m.text, c.from)) << m.text;
      // The bracketed forms are the suite's internal addresses. A person outside must see plain
      // addresses only.
      EXPECT_FALSE(contains(m.text, "[SF:")) << m.text;
      EXPECT_FALSE(contains(m.text, "[SMTP:")) << m.text;
      // An empty string means that no fault was found; otherwise the text says what a strict
      // receiver would object to.
      EXPECT_EQ(testsupport::StrictNoticeFaults(Home().path("sink/msg-" + std::to_string(n) + ".eml")), "") << m.text;
    }
  }
}

// The content filters on the road: Postfix's pipe runs zvdeliver, which runs
// the filter plug-ins over the message before it is queued for a mailbox.
constexpr const char* kFilters = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
// MTAFILTER is the built-in filter's own key below kFilters. clamPreset() makes ClamAV a key
// beside it, and "Processing Order" lists the two by these names.
constexpr const char* kMtaFilter = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";
// The number of rows systemFilter() writes to a criteria table. The two positions below count from
// 0 and have to stay under it.
constexpr int kCriterionCount = 23;
constexpr int kSubjectCriterion = 0, kSpamCriterion = 12;

// The standard anti-virus test string, put together here.
std::string eicar() {
  // Held in one piece, the string would make a virus scanner report this source file. The join
  // must not change a character, or the signature used in startClamd() no longer matches.
  return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-" + "ANTIVIRUS-TEST-FILE!$H+H*";
}

// A folder the pipe's user may write.
std::string nobodysFolder(const std::string& relative, uid_t uid, gid_t gid) {
  const std::string path = Home().path(relative);
  fs::create_directories(path);
  // Walks from the new folder up to the installation's root, which itself is left alone, and gives
  // each level to the user. For "quarantine" that is one round, for "a/b" it would be two. The ids
  // are parameters because this free function cannot reach the fixture's protected members.
  for (std::string at = path; at.size() > Home().root().size(); at = fs::path(at).parent_path().string())
    lchown(at.c_str(), uid, gid);
  return path;
}

// The system filter set: one filter on one criterion with the given actions.
void systemFilter(int criterion, const std::string& value, const std::string& actions) {
  std::string criteria;
  // The row's position is the criterion's number, so all 23 rows are written and just one is
  // switched on with a leading 1. Criterion 12, for example, is the thirteenth row.
  for (int id = 0; id < kCriterionCount; ++id)
    criteria += id == criterion ? "1\tR\t" + value + "\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
  const std::string filters = Home().path("config/FILTERS");
  // The C1 in this row is the name that leads to the other two files, CRITERIA/C1.TAB and
  // ACTIONS/C1.TAB. A second call overwrites all three, so one rule exists at a time. The files
  // are root's until send() hands them over.
  WriteBytes(filters + "/FILTER.TAB", "FLT1\t1\tC1\t\tRoad rule\r\n");
  WriteBytes(filters + "/CRITERIA/C1.TAB", criteria);
  WriteBytes(filters + "/ACTIONS/C1.TAB", actions);
}

class FilterRoads : public Roads {
 protected:
  void SetUp() override {
    Roads::SetUp();
    // A fatal failure in the base's SetUp returns from that function but not from this one.
    // Without the check the code below would go on with an installation that did not start.
    if (HasFatalFailure()) return;
    quarantine_ = nobodysFolder("quarantine", nobodyUid_, nobodyGid_);
    scratch_ = nobodysFolder("scratch", nobodyUid_, nobodyGid_);
    setString(kRootKey, "Quarantine Directory", quarantine_);
    setString(kMtaFilter, "Activity Log Directory", Home().path("logs"));
    setDword(kMtaFilter, "Activity Log Enabled", 1);
    setString(kFilters, "Activity Log Directory", Home().path("logs"));
    setDword(kFilters, "Activity Log Enabled", 1);
    setString(key("Agents\\MTA\\Filters\\MTAFILTER"), "Antivirus Scratch Directory", scratch_);
    // Begins without a rule, whatever was there before. Whether filtering is on is left to each
    // test, which sets "Enabled" or the antivirus values itself.
    WriteBytes(Home().path("config/FILTERS/FILTER.TAB"), "");
  }
  // gtest calls this after a failed assertion too, so a broken filter test does not leave its rule
  // or its preset to the tests that follow.
  void TearDown() override {
    // Filtering off again for the other roads.
    setDword(kFilters, "Enabled", 0);
    setDword(kMtaFilter, "Antivirus Status", 0);
    setDword(kMtaFilter, "Bayesian Filtering Status", 0);
    zv::reg::deleteKey(Hive::LocalMachine, std::string(kFilters) + "\\ClamAV");
    WriteBytes(Home().path("config/FILTERS/FILTER.TAB"), "");
  }

  // The installation's clamd (its configuration, socket and signatures in
  // the test's folder) and the preset "ClamAV" that scans through it.
  static bool startClamd() {
    // Started by the first test that needs it and kept until StopMailSystem(); later calls return
    // here.
    if (clamdPid_ > 0) return true;
    const std::string clamd = testsupport::FindExecutable({"/usr/sbin/clamd"});
    const std::string folder = Home().path("clamav");
    fs::create_directories(folder + "/db");
    // "EICAR-STANDARD-ANTIVIRUS-TEST-FILE" in hex.
    WriteBytes(folder + "/db/road.ndb",
               "Zelvane.Road.Eicar:0:*:45494341522d5354414e444152442d414e544956495255532d544553542d46494c45\n");
    const std::string socket = Home().path("run/clamd.sock");
    // Mode 666 on the socket lets the pipe's user connect. The database folder holds just the one
    // signature written above, so the tests depend on no downloaded database.
    WriteBytes(folder + "/clamd.conf", "LocalSocket " + socket + "\nLocalSocketMode 666\nForeground yes\n"
                                       "DatabaseDirectory " + folder + "/db\nLogFile " + Home().path("logs/clamd.log") +
                                       "\n");
    // zvclamdscan reads the configuration as the pipe's user, so the modes are set outright and do
    // not depend on the umask.
    for (const std::string& path : {folder, folder + "/db", folder + "/db/road.ndb", folder + "/clamd.conf"})
      chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644);
    clamdPid_ = testsupport::StartProgram({clamd, "--config-file=" + folder + "/clamd.conf"},
                                          Home().path("clamd.output"));
    if (clamdPid_ <= 0 || !WaitFor([&] { return testsupport::Exists(socket); }, kWaitMs)) return false;
    // The program folder holds the scanner entry, as the setup makes it.
    const std::string programs = Home().path("programs");
    fs::create_directories(programs);
    chmod(programs.c_str(), 0755);
    // exec puts the scanner in the shell's place, so its exit code, which the preset evaluates,
    // reaches the caller unchanged. The quoted "$@" passes a file name with spaces as one
    // argument.
    WriteBytes(programs + "/zvclamdscan", "#!/bin/sh\nexec " + App().path() + "/zvclamdscan \"$@\"\n");
    chmod((programs + "/zvclamdscan").c_str(), 0755);
    setString(kRootKey, "Event Program Directory", programs);
    return true;
  }
  static bool haveClamd() {
    return !testsupport::FindExecutable({"/usr/sbin/clamd"}).empty();
  }
  // `handling` decides the message's fate: 0 cleans it, 1 deletes it and 2 quarantines it, as the
  // cases of the infected-message test show. The values take effect for the pipe's user once
  // send() has handed the registry files over.
  void clamPreset(uint32_t handling) {
    const std::string preset = std::string(kFilters) + "\\ClamAV";
    setDword(preset, "Type", 1);
    setDword(preset, "Status", 1);
    setString(preset, "Antivirus Agent", "zvclamdscan");
    // [AGENT] and [FILENAME] are placeholders for the program and the file to scan. The agent is a
    // bare name, which is why startClamd() sets "Event Program Directory" to the folder with the
    // wrapper.
    setString(preset, "Antivirus Parameters", "[AGENT] --config-file=" + Home().path("clamav/clamd.conf") +
                                                  " --no-summary --stdout [FILENAME]");
    setDword(preset, "Exit Code Enabled", 1);
    // clamdscan ends with 1 when it has found a virus and prints the file, a colon, the
    // signature's name and FOUND. The mask below names the text on either side of that name, which
    // the report log is later checked for.
    setString(preset, "Exit Codes", "1");
    setDword(preset, "Exit Codes Error Inclusive", 1);
    setDword(preset, "Parse Result Status", 1);
    setString(preset, "Parse Result Mask", ": || FOUND");
    setString(preset, "Antivirus Scratch Directory", scratch_);
    setString(preset, "Antivirus Notification Message", "The attachment held a virus and was removed.");
    setString(preset, "Notification Address", std::string("postmaster@") + kDomain);
    setDword(preset, "Send return notification", 1);
    setDword(preset, "Message Handling", handling);
    setString(kFilters, "Processing Order", "MTAFILTER,ClamAV");
    // The infected-message test relies on this and the preset alone; it does not set the "Enabled"
    // value that the tests with a system filter need.
    setDword(kMtaFilter, "Antivirus Status", 1);
  }
  static std::string infected(const std::string& subject) {
    // A harmless text part followed by the attachment, so that cleaning has something to keep and
    // something to remove. The text ends with \r\n, as submit() requires.
    return "From: <carrier@remote.test>\r\nTo: <alice@example.test>\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"road\"\r\n\r\n"
           "--road\r\nContent-Type: text/plain;\r\n\r\nSee the attachment.\r\n"
           "--road\r\nContent-Type: application/octet-stream; name=\"test.com\"\r\n"
           "Content-Disposition: attachment; filename=\"test.com\"\r\n\r\n" + eicar() + "\r\n--road--\r\n";
  }
  // The message of the mailbox's Inbox that holds `part` (empty when none).
  static std::string messageOf(const std::string& mailbox, const std::string& part) {
    // Takes the first match. An empty string stands for "no such message", which lets a test
    // compare with "" to show that nothing arrived.
    const auto names = messagesWith(mailbox, part);
    return names.empty() ? std::string() : ReadBytes(inbox(mailbox) + "/" + names[0]);
  }

  // What the test wrote as root becomes the pipe's user's, then the message goes to Postfix.
  static std::string send(const std::string& from, const std::vector<std::string>& to, const std::string& message) {
    // Settings and tables written since the last call belong to root, while zvdeliver has to read
    // them, and write its logs, as the pipe's user. Tests must therefore change settings before
    // they call send(), not after.
    for (const std::string& folder : {Home().path("registry"), Home().path("config"), Home().path("logs")})
      for (const auto& entry : fs::recursive_directory_iterator(folder)) lchown(entry.path().c_str(), nobodyUid_, nobodyGid_);
    // Without a recipient just the hand-over is done. The retrieval test uses this, since its mail
    // does not come in through Postfix.
    return to.empty() ? std::string() : submit(from, to, message);
  }

  std::string quarantine_, scratch_;
};

TEST_F(FilterRoads, AnInfectedMessageIsCleanedDeletedOrQuarantinedAsThePresetSays) {
  ZV_REQUIRE_DEPENDENCY(haveClamd(), "clamd (package clamav-daemon)");
  ASSERT_TRUE(startClamd()) << ReadBytes(Home().path("clamd.output")) << ReadBytes(Home().path("logs/clamd.log"));
  const struct {
    uint32_t handling;
    const char* subject;
    const char* notice;    // the end of the administrator's notice
    const char* reported;  // the antivirus report log's action
  } cases[] = {
      {0, "Infected to clean", "The email was cleaned.", "Cleaned"},
      {1, "Infected to delete", "The email was deleted.", "Deleted"},
      {2, "Infected to quarantine", "The email was quarantined.", "Quarantined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    // No service is restarted between the rounds: the pipe starts a new zvdeliver for each
    // delivery, which reads the preset as it stands then.
    clamPreset(c.handling);
    ASSERT_EQ(send("carrier@remote.test", {"alice@example.test"}, infected(c.subject)).rfind("250", 0), 0u);
    // The administrator's notice reaches the postmaster's mailbox through the router.
    const std::string line = std::string("Email sent from carrier@remote.test to [SMTP:alice@example.test] contained "
                                         "a virus.");
    // The first line is the same in all three rounds, so the sentence about the outcome has to be
    // there as well; otherwise the notice of an earlier round would end the wait.
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const std::string& name : messagesWith("POSTMASTER", line))
            if (contains(ReadBytes(inbox("POSTMASTER") + "/" + name), c.notice) &&
                !messagesWith("POSTMASTER", c.notice).empty())
              return true;
          return false;
        },
        kWaitMs, 50))
        << logText("ZVAVGEN-Report-") << logText("ROUTER-Debug-") << ReadBytes(Home().path("postfix/maillog"));
    const std::string notice = messageOf("POSTMASTER", c.notice);
    EXPECT_TRUE(contains(notice, "Subject: Notification - Virus detected in email\r\n")) << notice;
    EXPECT_TRUE(contains(notice, "X-AVAgent: ClamAV\r\n")) << notice;
    // The sender's warning leaves the machine.
    EXPECT_TRUE(waitForSink([&](const SinkMessage& m) {
      return contains(m.envelope, "carrier@remote.test") && contains(m.text, "Subject: Warning - Virus detected");
    })) << ReadBytes(Home().path("postfix/maillog"));
    const std::string report = logText("ZVAVGEN-Report-");
    // Reads the report row by column: the action, the queue file's name, the way in, the preset, a
    // 1 and, last, the signature. ClamAV adds .UNOFFICIAL to names from databases that are not its
    // own, so the ending is missing from road.ndb.
    EXPECT_TRUE(std::regex_search(report, std::regex(std::string("\t") + c.reported +
                                                     "\t[0-9A-F]{32}\\.MAI\tSMTP\tClamAV\t1\t.*\tZelvane\\.Road\\."
                                                     "Eicar\\.UNOFFICIAL\r\n")))
        << report;

    if (c.handling == 0) {
      // Waited for only when cleaning, since the other two outcomes deliver nothing. For those,
      // the notice and the report row checked above show that the message has already been dealt
      // with when the empty Inbox is checked.
      ASSERT_TRUE(waitForMessage("alice", std::string("Subject: ") + c.subject));
    }
    const std::string arrived = messageOf("alice", std::string("Subject: ") + c.subject);
    if (c.handling == 0) {
      EXPECT_TRUE(contains(arrived, "See the attachment.")) << arrived;
      EXPECT_TRUE(contains(arrived, "The attachment held a virus and was removed.")) << arrived;
      // The end of the test string is enough: if it is gone from the stored message, the
      // attachment's content was taken out and not just covered by the notification text.
      EXPECT_FALSE(contains(arrived, "ANTIVIRUS-TEST-FILE")) << arrived;
      continue;
    }
    EXPECT_EQ(arrived, "");
    const std::string activity = logText("ROUTER-Activity-");
    const std::string verdict = c.handling == 1 ? "DELETED" : "QUARANTINED";
    EXPECT_TRUE(contains(activity, "\t" + verdict + "\t[SMTP:alice@example.test]\tby the content filters"))
        << activity;
    EXPECT_TRUE(contains(ReadBytes(Home().path("logs/events.log")),
                         std::string("The content filters ") + (c.handling == 1 ? "deleted" : "quarantined")));
    // A quarantined message must be kept, not merely withheld. The file is searched for by the
    // round's subject because its name is given by the queue and not known here.
    if (c.handling == 2) {
      bool held = false;
      for (const std::string& name : testsupport::MessageFileNames(quarantine_ + "/Inbound/Messages"))
        held = held || contains(ReadBytes(quarantine_ + "/Inbound/Messages/" + name), c.subject);
      EXPECT_TRUE(held);
    }
  }
}

TEST_F(FilterRoads, ACleanMessageArrivesUnchanged) {
  ZV_REQUIRE_DEPENDENCY(haveClamd(), "clamd (package clamav-daemon)");
  ASSERT_TRUE(startClamd()) << ReadBytes(Home().path("clamd.output")) << ReadBytes(Home().path("logs/clamd.log"));
  // Deleting is the strictest handling: a false alarm would make the message vanish and the wait
  // below fail, instead of changing it in some way that is easy to miss.
  clamPreset(1);
  setDword(kFilters, "Enabled", 1);
  // A rule that is switched on but does not match. The system filter and the virus scan thus both
  // have to look at the message and leave it as it was.
  systemFilter(kSubjectCriterion, "nothing-matches-this", "1\tT1\t\tDELETE\t\r\n");
  const std::string body = "--road\r\nContent-Type: text/plain;\r\n\r\nA harmless file.\r\n"
                           "--road\r\nContent-Type: application/octet-stream; name=\"notes.bin\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\naGFybWxlc3MgYnl0ZXM=\r\n--road--\r\n";
  const std::string header = "From: <friend@remote.test>\r\nTo: <alice@example.test>\r\nSubject: Clean road\r\n"
                             "Content-Type: multipart/mixed; boundary=\"road\"\r\n";
  ASSERT_EQ(send("friend@remote.test", {"alice@example.test"}, header + "\r\n" + body).rfind("250", 0), 0u);
  ASSERT_TRUE(waitForMessage("alice", "Subject: Clean road")) << logText("ROUTER-Debug-");
  const std::string arrived = messageOf("alice", "Subject: Clean road");
  // The header lines must survive as one unbroken piece, but need not come first, because the
  // delivery puts its trace lines in front of them.
  EXPECT_TRUE(contains(arrived, header)) << arrived;
  // The body begins after the first empty line; the 4 steps over "\r\n\r\n". Comparing the whole
  // rest finds a changed boundary, a re-encoded part or an added line.
  EXPECT_EQ(arrived.substr(arrived.find("\r\n\r\n") + 4), body);
  EXPECT_FALSE(contains(logText("ZVAVGEN-Report-"), "Clean road"));
}

TEST_F(FilterRoads, ATrainedBayesianFilterScoresSpamAndItsFilterActs) {
  // Spam and good mail for zvspamcmd to learn from.
  const std::string training = Home().path("training");
  // Eight messages of each kind with no word in common between the two bodies, so the words used
  // further down point clearly to one side.
  for (int n = 0; n < 8; ++n) {
    WriteBytes(training + "/spam/" + std::to_string(n) + ".eml",
               "Subject: lottery winner " + std::to_string(n) +
                   "\r\n\r\ncheap pills lottery winner casino jackpot claim prize now\r\n");
    WriteBytes(training + "/ham/" + std::to_string(n) + ".eml",
               "Subject: project meeting " + std::to_string(n) +
                   "\r\n\r\nagenda for the project meeting minutes review schedule team\r\n");
  }
  const std::string dictionary = nobodysFolder("bayes", nobodyUid_, nobodyGid_) + "/dictionary.tab";
  const testsupport::ProgramResult trained = testsupport::RunProgram(
      {App().path() + "/zvspamcmd", "-c", dictionary, training + "/spam", training + "/ham"},
      Home().path("zvspamcmd.output"), kWaitMs);
  // The tool ends with 1 whatever it did: the dictionary tells.
  ASSERT_TRUE(testsupport::Exists(dictionary)) << trained.output;
  // The tool ran as root, so the dictionary is root's. send() does not cover the bayes folder,
  // hence the separate hand-over to the user that filters.
  lchown(dictionary.c_str(), nobodyUid_, nobodyGid_);

  setDword(kFilters, "Enabled", 1);
  setDword(kMtaFilter, "Bayesian Filtering Status", 1);
  setDword(kMtaFilter, "Bayesian Filtering Load Mode", 1);
  setString(kMtaFilter, "Bayesian Filtering Default Dictionary", dictionary);
  // The rule acts from a score of 90, the figure both messages are checked against below: the spam
  // must reach it and the good mail must stay under it.
  systemFilter(kSpamCriterion, "90", "1\tT1\t[SPAM] \tADD_SUBJECT_PREFIX\tmark spam\r\n");

  ASSERT_EQ(send("spammer@remote.test", {"alice@example.test"},
                   "From: <spammer@remote.test>\r\nSubject: claim your prize\r\n\r\n"
                   "lottery winner cheap pills casino jackpot\r\n")
                .rfind("250", 0),
            0u);
  // The counterpart from the other word list. Without it, a filter that gave all mail a high score
  // would pass the test.
  ASSERT_EQ(send("colleague@remote.test", {"bob@example.test"},
                   "From: <colleague@remote.test>\r\nSubject: tomorrow\r\n\r\nproject meeting agenda review\r\n")
                .rfind("250", 0),
            0u);
  ASSERT_TRUE(waitForMessage("alice", "Subject: [SPAM] claim your prize"))
      << logText("MTAFILTER-Report-") << logText("ROUTER-Activity-") << ReadBytes(Home().path("postfix/maillog"))
      << messageOf("alice", "claim your prize");
  const std::string spam = messageOf("alice", "Subject: [SPAM] claim your prize");
  std::smatch score;
  ASSERT_TRUE(std::regex_search(spam, score, std::regex("\r\nX-ZV-Bayesian: ([0-9.]+)\r\n"))) << spam;
  // The score is read from the header the filter added. The prefix alone shows that the rule
  // acted; the number shows that it acted for the right reason.
  EXPECT_GE(std::stod(score[1].str()), 90.0) << spam;
  EXPECT_TRUE(contains(logText("MTAFILTER-Report-"), "\tADD_SUBJECT_PREFIX\t")) << logText("MTAFILTER-Report-");

  ASSERT_TRUE(waitForMessage("bob", "Subject: tomorrow"));
  const std::string ham = messageOf("bob", "Subject: tomorrow");
  ASSERT_TRUE(std::regex_search(ham, score, std::regex("\r\nX-ZV-Bayesian: ([0-9.]+)\r\n"))) << ham;
  EXPECT_LT(std::stod(score[1].str()), 90.0) << ham;
}

TEST_F(FilterRoads, AFilterThatDeletesTheItemLeavesALogLine) {
  setDword(kFilters, "Enabled", 1);
  systemFilter(kSubjectCriterion, "unwanted", "1\tT1\t\tDELETE\t\r\n");
  ASSERT_EQ(send("pest@remote.test", {"carol@example.test"},
                   "From: <pest@remote.test>\r\nSubject: unwanted offer\r\n\r\nBuy now.\r\n")
                .rfind("250", 0),
            0u);
  // A deleted message leaves nothing to wait for in a mailbox, so the log line marks the moment.
  // After it, the empty result for carol below is a finding and not merely too early a look.
  ASSERT_TRUE(WaitFor([] { return contains(logText("ROUTER-Activity-"), "\tDELETED\t[SMTP:carol@example.test]\t"); },
                      kWaitMs, 50))
      << logText("ROUTER-Activity-") << logText("MTAFILTER-Report-") << ReadBytes(Home().path("postfix/maillog"));
  EXPECT_TRUE(contains(logText("MTAFILTER-Report-"), "\tSMTP\tRoad rule\tDELETE\t"));
  const std::string events = ReadBytes(Home().path("logs/events.log"));
  EXPECT_TRUE(contains(events, "The content filters deleted message")) << events;
  EXPECT_TRUE(contains(events, "from [SMTP:pest@remote.test] to [SMTP:carol@example.test]")) << events;
  EXPECT_TRUE(messagesWith("carol", "unwanted offer").empty());
  // Postfix took the answer as delivered: nothing bounces or waits.
  EXPECT_TRUE(WaitFor(
      [] {
        // Postfix's pipe counts exit code 0 as delivered and logs status=sent. Had zvdeliver ended
        // with an error for the deleted message, Postfix would have bounced it or kept trying.
        return std::regex_search(ReadBytes(Home().path("postfix/maillog")),
                                 std::regex("to=<carol@example.test>, relay=zelvane, .*status=sent"));
      },
      kWaitMs, 50));
}

TEST_F(FilterRoads, RetrievedMailPassesTheFiltersOfTheRouter) {
  // Retrieved mail does not pass through Postfix and zvdeliver, so here the router has to run the
  // filters. The logs show the difference: the recipient appears as [SF:...] and the way in as
  // POP.
  setDword(kFilters, "Enabled", 1);
  systemFilter(kSubjectCriterion, "junk", "1\tT1\t\tDELETE\t\r\n");
  send("x@x.test", {}, "");  // only hands the settings over
  // Two messages waiting in dave's mailbox, which carol's account fetches.
  WriteBytes(inbox("dave") + "/00000000000000000000000000000F02.MAI",
             "From: <far@remote.test>\r\nSubject: retrieved junk\r\n\r\nNot wanted.\r\n");
  // The second message is the one let through. Its arrival shows that retrieval works, so the
  // absence of the first can be put down to the rule.
  WriteBytes(inbox("dave") + "/00000000000000000000000000000F03.MAI",
             "From: <far@remote.test>\r\nSubject: retrieved news\r\n\r\nWanted.\r\n");
  // Written after send() and outside the folders it covers, so these files need their own
  // hand-over.
  for (const char* name : {"00000000000000000000000000000F02.MAI", "00000000000000000000000000000F03.MAI"})
    lchown((inbox("dave") + "/" + name).c_str(), nobodyUid_, nobodyGid_);
  EXPECT_TRUE(waitForMessage("carol", "Subject: retrieved news")) << logText("ROUTER-Debug-");
  EXPECT_TRUE(WaitFor([] { return contains(logText("ROUTER-Activity-"), "\tDELETED\t[SF:example.test/carol]\t"); },
                      kWaitMs, 50))
      << logText("ROUTER-Activity-") << logText("MTAFILTER-Report-");
  EXPECT_TRUE(contains(logText("MTAFILTER-Report-"), "\tPOP\tRoad rule\tDELETE\t")) << logText("MTAFILTER-Report-");
  EXPECT_TRUE(messagesWith("carol", "retrieved junk").empty());
}

TEST_F(FilterRoads, AFilterPlugInThatCannotBeLoadedKeepsTheMessageWithPostfix) {
  setDword(kFilters, "Enabled", 1);
  // The application folder's plug-in replaced by a file that is no library.
  const std::string plugin = App().path() + "/ZVMTAFILTER.so";
  const std::string saved = Home().path("ZVMTAFILTER.so.saved");
  // rename() works within one file system only; the check stops the test before the real plug-in
  // could be overwritten by the line below.
  ASSERT_EQ(rename(plugin.c_str(), saved.c_str()), 0);
  WriteBytes(plugin, "not a library");
  chmod(plugin.c_str(), 0755);
  // Postfix still answers 250: the filters run at delivery, after the message was accepted. From
  // then on it must not be lost, which is what the test is about.
  ASSERT_EQ(send("patient@remote.test", {"bob@example.test"},
                   "From: <patient@remote.test>\r\nSubject: kept by postfix\r\n\r\nWait for me.\r\n")
                .rfind("250", 0),
            0u);
  // The result is kept and checked later, so that the plug-in is back in its place before an
  // expectation can fail and the following tests find it working.
  const bool deferred = WaitFor(
      [] { return contains(ReadBytes(Home().path("postfix/maillog")), "the content filters failed"); }, kWaitMs, 50);
  rename(saved.c_str(), plugin.c_str());
  EXPECT_TRUE(deferred) << ReadBytes(Home().path("postfix/maillog"));
  // Deferred means that Postfix keeps the message in its own queue and tries again; a bounce would
  // have sent it back.
  EXPECT_TRUE(contains(ReadBytes(Home().path("postfix/maillog")), "status=deferred"));
  EXPECT_TRUE(messagesWith("bob", "kept by postfix").empty());
  // Nothing is left in the filtered queue.
  EXPECT_TRUE(testsupport::MessageFileNames(Home().path("queues/SMTP/Inbound/Messages")).empty());
}

}  // namespace
