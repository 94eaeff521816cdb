// An installation made by zvsetup --service-user nobody, and the tools run
// on it as root: they become the service user before they read it, so what
// they write stays that user's (IMAP logins and delivery still work), their
// file prompts read only what that user may, and nothing the service user
// can change (a library named in the registry, a stand-in program, a log
// or table replaced by a link) is loaded, run or written through.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/service_process.h"

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
constexpr int kToolTimeoutMs = 120000;

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
};

Account nobody() {
  const passwd* user = getpwnam("nobody");
  return user ? Account{user->pw_uid, user->pw_gid} : Account{};
}

uid_t ownerOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// Runs argv, input on standard input, as root or as the service user
// would (its own ids only); the exit code.
int runFeeding(const std::vector<std::string>& argv, const std::string& input, bool asNobody) {
  int feed[2];
  if (pipe(feed) != 0) return -1;
  const Account user = nobody();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(feed[0], 0);
    close(feed[0]);
    close(feed[1]);
    const gid_t gid = user.gid;
    if (asNobody && (setgroups(1, &gid) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(feed[0]);
  (void)!write(feed[1], input.data(), input.size());
  close(feed[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runAsNobody(const std::vector<std::string>& argv, const std::string& input = "") {
  return runFeeding(argv, input, true);
}

class RootTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 || nobody().uid == 0) return;
    char folder[] = "/tmp/zvroot-tools-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
    unsetenv("ZELVANE_RUN_DIR");
    unsetenv("ZELVANE_EVENT_LOG");
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    // Where the planted library tells it ran, and the files root keeps for
    // itself: outside the installation, the service user may read them.
    outside_ = home_ + "-outside";
    testsupport::FreshFolder(outside_);
    chmod(outside_.c_str(), 0755);
    setenv("ZELVANE_TEST_MARKER", (outside_ + "/marker").c_str(), 1);
    // The checkout may lie where the service user cannot enter (a home
    // folder of root's): the installation runs a readable copy.
    apps_ = std::make_unique<testsupport::ReadableAppFolder>(ZV_APP_DIR);
    ASSERT_TRUE(apps_->complete()) << apps_->error();
    auto made = run({app("zvsetup"), "--home", home_, "--app-dir", apps_->path(), "--service-user", "nobody"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  static void TearDownTestSuite() {
    apps_.reset();
    if (home_.empty()) return;
    testsupport::RemoveTree(home_);
    testsupport::RemoveTree(outside_);
    std::remove((home_ + ".out").c_str());
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (the suite runs as root in CI)";
    ASSERT_NE(nobody().uid, 0u) << "no user nobody";
    ASSERT_FALSE(home_.empty());
    std::remove(marker().c_str());
  }

  static testsupport::ProgramResult run(const std::vector<std::string>& argv) {
    return testsupport::RunProgram(argv, home_ + ".out", kToolTimeoutMs);
  }
  static testsupport::ProgramResult zvreg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {app("zvreg")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }
  // zelvane-admin script over the requests, one a line, from a file of root's.
  static testsupport::ProgramResult console(const std::vector<std::string>& requests) {
    const std::string file = outside_ + "/requests.json";
    std::string text;
    for (const std::string& r : requests) text += r + "\n";
    testsupport::WriteBytes(file, text);
    chmod(file.c_str(), 0600);
    return run({app("zelvane-admin"), "script", file});
  }
  static std::string importUsers(const std::string& file) {
    return R"({"do":"click","item":"mnuImportUsers","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices","Main"],"answers":[{"press":"cmdFile"},{"text":")" +
           file + R"("},{"set":{"optPassword":"From file","optQuota":"From file"},"press":"cmdImport"},"ok"]})";
  }
  // Every entry below the installation that is not the service user's,
  // but for the folders root keeps.
  static std::vector<std::string> notTheServiceUsers() {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(home_); it != fs::recursive_directory_iterator(); ++it) {
      const std::string relative = it->path().lexically_relative(home_).string();
      if (relative == "programs" || relative == "system") {
        it.disable_recursion_pending();
        continue;
      }
      if (ownerOf(it->path().string()) != nobody().uid) out.push_back(relative);
    }
    return out;
  }
  static std::string marker() { return outside_ + "/marker"; }
  // A copy of the marker library that the service user owns, in its own folder.
  static std::string plantedLibrary() {
    const std::string planted = home_ + "/data/planted.so";
    std::ifstream from(ZV_MARKER_PROBE, std::ios::binary);
    std::ofstream(planted, std::ios::binary) << from.rdbuf();
    chmod(planted.c_str(), 0755);
    chown(planted.c_str(), nobody().uid, nobody().gid);
    return planted;
  }

  static std::string app(const char* program) { return apps_->path() + "/" + program; }

  static inline std::string home_, outside_;
  static inline std::unique_ptr<testsupport::ReadableAppFolder> apps_;
};

TEST_F(RootTools, RootKeepsTheInstallationFolderProgramsAndSystemTheRestIsTheServiceUsers) {
  EXPECT_EQ(ownerOf(home_), 0u);
  EXPECT_EQ(testsupport::ModeOf(home_), 0755);
  EXPECT_EQ(ownerOf(home_ + "/programs"), 0u);
  EXPECT_EQ(notTheServiceUsers(), std::vector<std::string>{});
  // The service user can neither add to the installation folder nor swap
  // what root keeps there.
  EXPECT_NE(runAsNobody({"/bin/mkdir", home_ + "/planted"}), 0);
  EXPECT_NE(runAsNobody({"/bin/mv", home_ + "/programs", home_ + "/data/programs"}), 0);
  EXPECT_TRUE(testsupport::Exists(home_ + "/programs"));
}

// Run as root, zvreg and the console write as the service user: the
// password a console import gives is the one IMAP takes, and a message for
// the address it maps is delivered.
TEST_F(RootTools, ZvregAndTheConsoleAsRootLeaveFilesTheServicesReadAndIMAPAndDeliveryWork) {
  const int port = testsupport::FreePort();
  const std::string imap = std::string("HKLM\\") + kRootKey + "\\Services\\IMAP";
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"Listen Port", std::to_string(port)}, {"Alternate Port Enabled", "0"}})
    ASSERT_EQ(zvreg({"set", imap, name, value, "--type", "dword"}).exitCode, 0);
  testsupport::WriteBytes(outside_ + "/users.csv", "rooted@example.test,Pass-w0rd,1000\r\n");
  chmod((outside_ + "/users.csv").c_str(), 0644);
  auto imported = console({importUsers(outside_ + "/users.csv")});
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  ASSERT_NE(imported.output.find("Mailboxes created."), std::string::npos) << imported.output;
  EXPECT_EQ(notTheServiceUsers(), std::vector<std::string>{});

  // The transfer agent's pipe runs as the service user.
  EXPECT_EQ(runAsNobody({app("zvdeliver"), "--home", home_, "-f", "sender@remote.test", "--",
                         "rooted@example.test"},
                        "Subject: by the pipe\r\n\r\nhello\r\n"),
            0);
  // Or as root: what it queues is the service user's all the same.
  EXPECT_EQ(runFeeding({app("zvdeliver"), "--home", home_, "-f", "sender@remote.test", "--",
                        "rooted@example.test"},
                       "Subject: by a root pipe\r\n\r\nhello\r\n", false),
            0);
  EXPECT_EQ(notTheServiceUsers(), std::vector<std::string>{});
  testsupport::ServiceProcess connector(app("zvpoc"), home_ + "/logs");
  const std::string inbox = home_ + "/data/POSTOFFICES/Main/MAILROOT/rooted/Inbox";
  ASSERT_TRUE(connector.startUntil(
      [&] {
        int delivered = 0;
        for (const std::string& name : testsupport::ListBelow(inbox))
          if (name.ends_with(".MAI") || name.ends_with(".mai")) ++delivered;
        return delivered == 2;
      },
      60000))
      << connector.output();
  connector.stop();
  testsupport::ServiceProcess server(app("zvimaps"), home_ + "/logs");
  ASSERT_TRUE(server.start({port}, 30000)) << server.output();
  testsupport::LineClient client;
  ASSERT_TRUE(client.connect(port));
  ASSERT_FALSE(client.readLine().empty());
  // The lines up to the tagged reply.
  auto reply = [&](const std::string& tag) {
    std::string lines;
    for (std::string line = client.readLine(); !line.empty(); line = client.readLine()) {
      lines += line;
      if (line.rfind(tag + " ", 0) == 0) break;
    }
    return lines;
  };
  ASSERT_TRUE(client.send("a LOGIN rooted@Main Pass-w0rd\r\n"));
  const std::string login = reply("a");
  EXPECT_NE(login.find("a OK"), std::string::npos) << login << server.output();
  ASSERT_TRUE(client.send("s SELECT INBOX\r\n"));
  const std::string selected = reply("s");
  EXPECT_NE(selected.find("* 2 EXISTS"), std::string::npos) << selected;
  client.close();
  server.stop();
  EXPECT_EQ(notTheServiceUsers(), std::vector<std::string>{});
}

// What a protocol service makes at its start, while it is still root (the
// POP3 service's folder of POP-before-SMTP records), is the service user's
// once it serves.
TEST_F(RootTools, AServiceStartedAsRootLeavesNothingOfRootsBehind) {
  const int port = testsupport::FreePort();
  const std::string pop = std::string("HKLM\\") + kRootKey + "\\Services\\POP";
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"Listen Port", std::to_string(port)}, {"Alternate Port Enabled", "0"}})
    ASSERT_EQ(zvreg({"set", pop, name, value, "--type", "dword"}).exitCode, 0);
  testsupport::RemoveTree(home_ + "/config/Connections");
  testsupport::ServiceProcess server(app("zvpops"), home_ + "/logs");
  ASSERT_TRUE(server.start({port}, 30000)) << server.output();
  server.stop();
  EXPECT_TRUE(testsupport::Exists(home_ + "/config/Connections"));
  EXPECT_EQ(notTheServiceUsers(), std::vector<std::string>{});
}

// A file of root's alone is what a file prompt of the console, run by
// root, can no longer read.
TEST_F(RootTools, AFilePromptReadsOnlyWhatTheServiceUserMay) {
  testsupport::WriteBytes(outside_ + "/secret.csv", "secretive@example.test,Sup3r-secret,5\r\n");
  chmod((outside_ + "/secret.csv").c_str(), 0600);
  auto run = console({importUsers(outside_ + "/secret.csv")});
  EXPECT_EQ(run.output.find("Sup3r-secret"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("secretive"), std::string::npos) << run.output;
  EXPECT_FALSE(testsupport::Exists(home_ + "/data/POSTOFFICES/Main/MAILROOT/secretive"));
}

// The service user rewrites the registry (here through zvreg, which runs
// as that user): a snap-in's Library and an automation class's Library name
// its own library. Neither the console nor the automation host loads it.
TEST_F(RootTools, ALibraryTheServiceUserNamedIsNotLoaded) {
  const std::string planted = plantedLibrary();
  std::string snapIn;
  for (const std::string& guid : zv::reg::subkeys(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Console\\SnapIns"))
    if (zv::reg::getDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Console\\SnapIns\\" + guid, "Standalone") == 1u)
      snapIn = "HKLM\\SOFTWARE\\Zelvane\\Console\\SnapIns\\" + guid;
  ASSERT_FALSE(snapIn.empty());
  const std::string classKey = "HKLM\\SOFTWARE\\Classes\\ZVAOPO.Postoffice";
  const std::string snapInLibrary = zvreg({"get", snapIn, "Library"}).output;
  const std::string classLibrary = zvreg({"get", classKey, "Library"}).output;
  ASSERT_EQ(zvreg({"set", snapIn, "Library", planted}).exitCode, 0);
  ASSERT_EQ(zvreg({"set", classKey, "Library", planted}).exitCode, 0);

  auto shown = console({R"({"do":"select","path":["Zelvane Management"]})"});
  EXPECT_FALSE(testsupport::Exists(marker())) << shown.output;
  const std::string request = outside_ + "/autohost.in";
  testsupport::WriteBytes(request, R"({"op":"create","progid":"ZVAOPO.Postoffice"})" "\n");
  auto created = run({"/bin/sh", "-c", app("autohost") + " < " + request});
  EXPECT_FALSE(testsupport::Exists(marker())) << created.output;
  EXPECT_NE(created.output.find(planted), std::string::npos) << created.output;

  auto trim = [](std::string text) { return text.substr(0, text.find_last_not_of("\r\n") + 1); };
  ASSERT_EQ(zvreg({"set", snapIn, "Library", trim(snapInLibrary)}).exitCode, 0);
  ASSERT_EQ(zvreg({"set", classKey, "Library", trim(classLibrary)}).exitCode, 0);
  std::remove(planted.c_str());
}

// An installation whose system folder an older setup gave away: the
// service user replaced the stand-in regsvr32 and the installer's log by
// its own. The installer run as root neither runs the one nor writes
// through the other; the next setup takes the folder back.
TEST_F(RootTools, TheInstallerRunsNoStandInAndWritesNoLogTheServiceUserReplaced) {
  ASSERT_EQ(run({app("zvsystem"), "accounts"}).exitCode, 0);  // makes the Windows folder
  const std::string system32 = home_ + "/system/windows/system32";
  ASSERT_TRUE(testsupport::Exists(system32 + "/regsvr32"));
  for (auto& entry : fs::recursive_directory_iterator(home_ + "/system"))
    lchown(entry.path().c_str(), nobody().uid, nobody().gid);
  lchown((home_ + "/system").c_str(), nobody().uid, nobody().gid);
  std::remove((system32 + "/regsvr32").c_str());
  testsupport::WriteBytes(system32 + "/regsvr32", "#!/bin/sh\necho ran >> " + marker() + "\n");
  chmod((system32 + "/regsvr32").c_str(), 0755);
  chown((system32 + "/regsvr32").c_str(), nobody().uid, nobody().gid);
  testsupport::WriteBytes(outside_ + "/root-file", "root's own\n");
  const std::string log = home_ + "/logs/ZVInstall.Log";
  std::remove(log.c_str());
  ASSERT_EQ(symlink((outside_ + "/root-file").c_str(), log.c_str()), 0);
  lchown(log.c_str(), nobody().uid, nobody().gid);

  auto installed = run({app("zvinstaller"), "pw", "STANDARD", "/S"});
  EXPECT_FALSE(testsupport::Exists(marker())) << installed.output;
  EXPECT_EQ(testsupport::ReadBytes(outside_ + "/root-file"), "root's own\n");
  // /INSLINE over a table the service user replaced by a link to root's file.
  const std::string table = home_ + "/config/PLANTED.TAB";
  ASSERT_EQ(symlink((outside_ + "/root-file").c_str(), table.c_str()), 0);
  run({app("zvinstaller"), "/INSLINE", table + "::a line"});
  EXPECT_EQ(testsupport::ReadBytes(outside_ + "/root-file"), "root's own\n");
  EXPECT_TRUE(fs::is_symlink(table));
  std::remove(table.c_str());
  std::remove(log.c_str());

  auto again = run({app("zvsetup"), "--home", home_, "--app-dir", apps_->path(), "--service-user", "nobody"});
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(ownerOf(home_ + "/system"), 0u);
  EXPECT_EQ(ownerOf(system32), 0u);
  EXPECT_NE(runAsNobody({"/bin/touch", system32 + "/planted"}), 0);
}

}  // namespace
