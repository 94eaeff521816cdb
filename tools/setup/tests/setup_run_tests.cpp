// zvsetup over a real installation folder: the connection bound and the
// ports it writes, the modes it leaves, and what --run reports when a port
// is taken.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/line_client.h"
#include "testsupport/processes.h"
#include "testsupport/dependencies.h"

namespace {

using zv::reg::Hive;

// Relative to the HKLM hive. The tests write ports and bounds under these keys with zv::reg, in
// their own process, and then run zvsetup as a separate program to see what it makes of them.
constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
constexpr const char* kPopKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";
constexpr int kRunTimeoutMs = 180000;

// The mode of the path itself, a link not followed. A path that cannot be examined gives 07777,
// which none of the expected modes equals, so a missing file fails the comparison.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The value of NAME= in the file's lines; "" when there is none.
std::string valueIn(const std::string& text, const std::string& name) {
  // A match counts at the start of the text or right after a newline. Looking for PORT in
  // "IMAP_PORT=143" finds offset 5, sees the underscore before it, searches on and ends with "".
  size_t at = text.find(name + "=");
  while (at != std::string::npos && at != 0 && text[at - 1] != '\n') at = text.find(name + "=", at + 1);
  if (at == std::string::npos) return {};
  size_t start = at + name.size() + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Each test gets an installation folder of its own. The usual course is to write registry values,
// call setup(), and compare its output, the login file, the registry or the file modes with what
// is expected. Calling setup() again in one test works on the same folder, which is how the tests
// see what a later run keeps.
class SetupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X characters, so this has to be a writable array.
    char folder[] = "/tmp/zvsetup-run-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    // Set in the test's own process, because the tests call zv::reg and zv::service directly and
    // must reach the same installation as the zvsetup they start. The variables removed below
    // could otherwise still hold values from the shell that runs the tests.
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
    unsetenv("ZELVANE_RUN_DIR");
    unsetenv("ZELVANE_EVENT_LOG");
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  }
  void TearDown() override {
    // Services started by --run outlive the zvsetup that started them, so they are stopped while
    // their folder still exists. The result is ignored: this also runs after tests that started
    // nothing.
    setup({"--stop"});
    testsupport::RemoveTree(home_);
    std::remove(output().c_str());
  }
  // Runs zvsetup on home_ and waits for it. setup({"--run"}) becomes "zvsetup --home H --app-dir
  // APP --run", while setup({"--stop"}) leaves the application directory out. --stop is recognised
  // as the first option, not further back.
  testsupport::ProgramResult setup(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {ZV_APP_DIR "/zvsetup", "--home", home_};
    if (options.empty() || options.front() != "--stop") argv.insert(argv.end(), {"--app-dir", ZV_APP_DIR});
    argv.insert(argv.end(), options.begin(), options.end());
    return testsupport::RunProgram(argv, output(), kRunTimeoutMs);
  }
  // Beside the installation folder, not in it, so the walk over home_ in the mode test does not
  // meet it; TearDown has to remove it separately.
  std::string output() const { return home_ + ".out"; }
  std::string loginFile() const { return home_ + "/initial-login.txt"; }
  std::string home_;
};

TEST_F(SetupRun, BoundsTheConnectionsOfEachService) {
  auto run = setup({});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* key : {kImapKey, kPopKey}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Limit Receive Threads"), 1u);
    EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Maximum Recv Threads"), 1000u);
  }
  // An administrator's bound is kept.
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Maximum Recv Threads", 50);
  // 50 differs from the 1000 written by the first run, so a run that put its default back would
  // show here.
  run = setup({});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kPopKey, "Maximum Recv Threads"), 50u);
}

TEST_F(SetupRun, InitialLoginShowsTheConfiguredPortsAfterAChange) {
  auto first = setup({});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  const std::string before = testsupport::ReadBytes(loginFile());
  EXPECT_EQ(valueIn(before, "HOST"), "127.0.0.1");
  EXPECT_EQ(valueIn(before, "IMAP_PORT"), "143");
  EXPECT_EQ(valueIn(before, "IMAPS_PORT"), "993");
  EXPECT_EQ(valueIn(before, "POP3_PORT"), "110");
  EXPECT_EQ(valueIn(before, "POP3S_PORT"), "995");

  // One listening port and one alternate port change, each of a different service. The other two
  // must keep 993 and 110, which shows that each line follows its own registry value.
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", 1143);
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Alternate Port", 1995);
  auto second = setup({});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  const std::string after = testsupport::ReadBytes(loginFile());
  EXPECT_EQ(valueIn(after, "IMAP_PORT"), "1143");
  EXPECT_EQ(valueIn(after, "IMAPS_PORT"), "993");
  EXPECT_EQ(valueIn(after, "POP3_PORT"), "110");
  EXPECT_EQ(valueIn(after, "POP3S_PORT"), "1995");
  for (const char* kept : {"POSTOFFICE", "MAILBOX", "LOGIN", "PASSWORD"}) {
    SCOPED_TRACE(kept);
    // Checked before the comparison, since two missing lines would both read as "" and count as
    // equal.
    EXPECT_FALSE(valueIn(before, kept).empty());
    EXPECT_EQ(valueIn(after, kept), valueIn(before, kept));
  }
  EXPECT_NE(second.output.find("IMAP_PORT=1143"), std::string::npos) << second.output;
  // The file holds the mailbox's password, so nobody but its owner may read it, also after it was
  // written a second time.
  EXPECT_EQ(modeOf(loginFile()), 0600);

  // An alternate port that is turned off has no line.
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Alternate Port Enabled", 0);
  ASSERT_EQ(setup({}).exitCode, 0);
  // Searches for the name itself, because valueIn could not tell a missing line from one with an
  // empty value.
  EXPECT_EQ(testsupport::ReadBytes(loginFile()).find("IMAPS_PORT="), std::string::npos);
}

TEST_F(SetupRun, MakesALooseInstallationOwnerOnlyWithoutFollowingLinks) {
  ASSERT_EQ(setup({}).exitCode, 0);
  // What an older setup and the services left: readable by everyone.
  const std::string outside = testsupport::FreshFolder(home_ + "-outside");
  testsupport::WriteBytes(outside + "/shared.txt", "not the installation's");
  // Explicit modes, so the umask has no say. Both are looser than the 0600 and 0700 the setup
  // gives, so a change made through one of the links below would be seen.
  chmod((outside + "/shared.txt").c_str(), 0644);
  chmod(outside.c_str(), 0755);
  const std::string mailbox = home_ + "/data/POSTOFFICES/Main/MAILROOT/postmaster";
  testsupport::WriteBytes(mailbox + "/Inbox/1.eml", "Subject: hello\r\n\r\nbody\r\n");
  testsupport::WriteBytes(home_ + "/logs/activity.log", "line\n");
  testsupport::WriteBytes(home_ + "/queues/SF/1.cmd", "x");
  // chmod on a link changes the link's target. One link leads to a file and one to a folder, to
  // cover both the direct change and a walk that goes through.
  ASSERT_EQ(symlink((outside + "/shared.txt").c_str(), (home_ + "/config/linked.txt").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (home_ + "/logs/linked-folder").c_str()), 0);
  // Every file and folder of the installation, links left out (the walk
  // does not enter a linked folder).
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
    // Without this the chmod below would itself go through the link and alter the file outside.
    if (entry.is_symlink()) continue;
    const std::string path = entry.path().string();
    chmod(path.c_str(), entry.is_directory() ? 0755 : 0644);
    // Kept relative to home_; the extra 1 drops the slash, leaving for example
    // "logs/activity.log".
    entries.push_back(path.substr(home_.size() + 1));
  }
  // These two come after the walk, which would have reset the modes and, when not run as root,
  // could not have entered a folder of mode 0000. The setup has to open queues/SF before it can
  // reach 1.cmd in it.
  ASSERT_EQ(chmod((home_ + "/logs/activity.log").c_str(), 0200), 0);  // not even readable by its owner
  ASSERT_EQ(chmod((home_ + "/queues/SF").c_str(), 0000), 0);

  auto run = setup({});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("owner-only"), std::string::npos) << run.output;
  for (const std::string& relative : entries) {
    // The slash in the prefix keeps the exception to the folder run and what is below it; a name
    // that merely begins with "run" is still checked.
    if (relative == "run" || relative.rfind("run/", 0) == 0) continue;
    SCOPED_TRACE(relative);
    const std::string path = home_ + "/" + relative;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // The program folder is root's and readable by the service user; what
    // it holds is the administrator's (the setup's scanner entries run).
    if (relative == "programs") {
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      continue;
    }
    if (relative.rfind("programs/", 0) == 0) continue;
    EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u);
  }
  // For a user other than root this also fails if the folder stayed closed, as modeOf then returns
  // 07777.
  EXPECT_EQ(modeOf(home_ + "/queues/SF/1.cmd"), 0600);
  // The links' targets are not the installation's.
  EXPECT_EQ(modeOf(outside + "/shared.txt"), 0644);
  EXPECT_EQ(modeOf(outside), 0755);
  // It lies beside home_, where TearDown does not reach.
  testsupport::RemoveTree(outside);
}

TEST_F(SetupRun, RunReportsATakenPortWithTheServicesEventAndFails) {
  ZV_REQUIRE_BUILT(access(ZV_APP_DIR "/zvimaps", X_OK) == 0 && access(ZV_APP_DIR "/zvpops", X_OK) == 0,
                   "zvimaps or zvpops");
  // Another program holds the IMAP port.
  int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one at bind; getsockname then reads back which
  // one it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 8), 0);
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int taken = ntohs(address.sin_port);
  // The set starts with the taken port so that the other three differ from it and from each other.
  // A repeated number adds nothing and the loop asks again.
  std::set<int> ports{taken};
  while (ports.size() < 4) ports.insert(testsupport::FreePort());
  ports.erase(taken);
  auto next = ports.begin();
  const int imaps = *next++, pop3 = *next++, pop3s = *next++;

  // Written before zvsetup has run in this folder at all: it must take over the values it finds
  // instead of writing its defaults.
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(taken));
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Alternate Port", static_cast<uint32_t>(imaps));
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Listen Port", static_cast<uint32_t>(pop3));
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Alternate Port", static_cast<uint32_t>(pop3s));

  auto run = setup({"--run"});
  EXPECT_NE(run.exitCode, 0) << run.output;
  const std::string failed = "ZVIMAPS: failed: ";
  size_t at = run.output.find(failed);
  ASSERT_NE(at, std::string::npos) << run.output;
  // Cut to the one line, so the port number has to stand in the IMAP service's own report and not
  // elsewhere in the output.
  const std::string imapLine = run.output.substr(at, run.output.find('\n', at) - at);
  EXPECT_NE(imapLine.find("Port (" + std::to_string(taken) + ")"), std::string::npos) << imapLine;
  // The newline at the end of the text keeps a port such as 1995 from matching the start of 19950.
  EXPECT_NE(run.output.find("ZVPOPS: started on 127.0.0.1 ports " + std::to_string(pop3) + ", " +
                            std::to_string(pop3s) + "\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(testsupport::PortAccepts(pop3));
  // The half-started IMAP service was stopped again; the port's holder is
  // untouched.
  EXPECT_FALSE(testsupport::PortAccepts(imaps));
  // The login file shows the configured port even though the service could not take it.
  EXPECT_EQ(valueIn(testsupport::ReadBytes(loginFile()), "IMAP_PORT"), std::to_string(taken));
  close(holder);
}

TEST_F(SetupRun, RunStartsTheServicesOfTheBuildItRunsFrom) {
  ZV_REQUIRE_BUILT(access(ZV_APP_DIR "/zvimaps", X_OK) == 0 && access(ZV_APP_DIR "/zvpops", X_OK) == 0,
                   "zvimaps or zvpops");
  std::set<int> ports;
  while (ports.size() < 4) ports.insert(testsupport::FreePort());
  auto next = ports.begin();
  const int imap = *next++, imaps = *next++, pop3 = *next++, pop3s = *next++;
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(imap));
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Alternate Port", static_cast<uint32_t>(imaps));
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Listen Port", static_cast<uint32_t>(pop3));
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Alternate Port", static_cast<uint32_t>(pop3s));
  // Another build's folder: its services are files of their own (a
  // program registers the path it runs from), the rest links to this build.
  const std::string other = home_ + "-other-build";
  namespace fs = std::filesystem;
  fs::create_directory(other);
  for (const fs::directory_entry& entry : fs::directory_iterator(ZV_APP_DIR)) {
    const fs::path target = fs::path(other) / entry.path().filename();
    const std::string name = entry.path().filename().string();
    if (name == "zvimaps" || name == "zvpops") {
      // A symbolic link would lead back to this build's file, whereas a hard link is a full name
      // of its own. Hard links cannot cross file systems, so the error is caught here and a copy
      // made instead.
      std::error_code linked;
      fs::create_hard_link(entry.path(), target, linked);
      if (linked) fs::copy_file(entry.path(), target);
    } else {
      fs::create_symlink(entry.path(), target);
    }
  }
  // Called directly because setup() passes this build's folder as the application directory.
  auto first = testsupport::RunProgram({ZV_APP_DIR "/zvsetup", "--home", home_, "--app-dir", other, "--run"},
                                       output(), kRunTimeoutMs);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // Written to a file, the services' install lines fall between ours.
  size_t installed = 0;
  for (size_t start = 0; start < first.output.size();) {
    size_t end = first.output.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = first.output.size();
    const std::string line = first.output.substr(start, end - start);
    if (line.find("installed.") != std::string::npos) {
      ++installed;
      EXPECT_EQ(line.rfind("Zelvane ", 0), 0u) << line;
      // "installed." has 10 characters, so it must close the line: in "Zelvane X installed.", 20
      // long, it is found at 10. A line with other output run into it would fail here or on the
      // prefix above.
      EXPECT_EQ(line.find("installed."), line.size() - 10) << line;
    }
    start = end + 1;
  }
  // At least the IMAP and POP services; this also keeps the loop from passing when it found no
  // such line.
  EXPECT_GE(installed, 2u) << first.output;
  // In the order they were written.
  EXPECT_LT(first.output.find("Configuration: "), first.output.find("installed.")) << first.output;
  zv::service::Definition def;
  ASSERT_TRUE(zv::service::lookup("ZVIMAPS", def));
  EXPECT_EQ(def.imagePath, other + "/zvimaps");
  // The setup of this build, with the other build's services running: they
  // are registered from this build and started again.
  auto again = setup({"--run"});
  ASSERT_EQ(again.exitCode, 0) << again.output;
  for (const char* name : {"ZVIMAPS", "ZVPOPS"}) {
    ASSERT_TRUE(zv::service::lookup(name, def)) << name;
    // The name is turned into a string so that the text is compared, not two pointers.
    EXPECT_EQ(def.imagePath, std::string(ZV_APP_DIR) + "/" + (name == std::string("ZVIMAPS") ? "zvimaps" : "zvpops"));
  }
  EXPECT_NE(again.output.find("ZVIMAPS: started on 127.0.0.1 ports " + std::to_string(imap) + ", " +
                              std::to_string(imaps) + "\n"),
            std::string::npos)
      << again.output;
  EXPECT_TRUE(testsupport::PortAccepts(imap));
  // Removes the links and the second names; the files of this build they lead to stay.
  fs::remove_all(other);
}

// A service whose provider cannot be loaded does not run: the run command
// reports it failed with the service's own words, the others start, and the
// service manager (what the console's service list shows) has it stopped.
TEST_F(SetupRun, RunReportsAServiceWithoutItsProviderAsFailed) {
  for (const char* program : {"zvimaps", "zvpops", "zvlsc"})
    if (access((std::string(ZV_APP_DIR) + "/" + program).c_str(), X_OK) != 0)
      GTEST_SKIP() << "the services are not built";
  std::set<int> ports;
  while (ports.size() < 4) ports.insert(testsupport::FreePort());
  auto next = ports.begin();
  const int imap = *next++, imaps = *next++, pop3 = *next++, pop3s = *next++;
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(imap));
  zv::reg::setDword(Hive::LocalMachine, kImapKey, "Alternate Port", static_cast<uint32_t>(imaps));
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Listen Port", static_cast<uint32_t>(pop3));
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Alternate Port", static_cast<uint32_t>(pop3s));
  // A plain run comes first, so the backend is broken in an installation that is already set up,
  // and the run below has to leave that value as it finds it.
  ASSERT_EQ(setup({}).exitCode, 0);
  // The list connector's backend names a library that is not there.
  zv::reg::setString(Hive::LocalMachine,
                     "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\LS\\Providers\\Configuration\\Tab Delimited",
                     "Provider DLL", "ZVNOSUCH.DLL");
  auto run = setup({"--run"});
  EXPECT_NE(run.exitCode, 0) << run.output;
  const size_t at = run.output.find("ZVLCS: ");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  // The line starts at the first mention of the service, so a report that it had started, printed
  // earlier, would fail this check.
  EXPECT_EQ(line.rfind("ZVLCS: failed: ", 0), 0u) << line;
  EXPECT_NE(line.find("ZVNOSUCH"), std::string::npos) << line;
  EXPECT_NE(run.output.find("ZVPOCS: started"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ZVIMAPS: started"), std::string::npos) << run.output;
  zv::service::Status status;
  ASSERT_TRUE(zv::service::query("ZVLCS", status));
  EXPECT_EQ(status.currentState, zv::service::SERVICE_STOPPED);
}

}  // namespace
