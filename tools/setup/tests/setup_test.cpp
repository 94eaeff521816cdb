/*
 * Runs the real zvsetup program against a fresh temporary folder and checks what it leaves behind.
 * The fixture points ZELVANE_HOME at that folder, so the registry calls made in the test process
 * and the setup run as a child look at the same installation. One test follows an installation
 * from a first run, through its folders, registry values and first login, to a second run that
 * must leave existing settings alone. The other expects a home given as a relative path to be
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

// The status is what pclose returns, a wait status rather than a plain exit code: on Linux an exit
// code of 2 arrives as 512. Compare it with 0 and nothing finer. It stays -1 when the command
// could not be started.
struct RunResult {
  int status;
  std::string output;
};

RunResult runSetup(const std::string& home) {
  // Standard error is folded into the same pipe, so the zvsetup error lines land in the output
  // that failing assertions print.
  std::string cmd = std::string(ZV_APP_DIR) + "/zvsetup --home " + home +
                    " --app-dir " + ZV_APP_DIR + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.output += buf;
  // The output has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it to exit.
  r.status = pclose(p);
  return r;
}

// A file that cannot be opened reads as empty text, just like an empty file. A check that
// something is absent therefore proves nothing by itself; pair it with one that finds expected
// text in the same file.
std::string readFile(const fs::path& p) {
  std::string text;
  if (FILE* f = fopen(p.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  return text;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zvsetup-test-XXXXXX";
    home_ = mkdtemp(tmpl);
    // Set in this process, the variables serve the test's own registry reads and are inherited by
    // the child that popen starts. Clearing ZELVANE_REGISTRY keeps a value from the developer's
    // shell out of both.
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  }
  void TearDown() override { fs::remove_all(home_); }
  std::string home_;
};

TEST_F(SetupTest, CreatesFoldersAndRegistryAndKeepsThemOnSecondRun) {
  RunResult first = runSetup(home_);
  // A failed first run ends the test here, because the checks below all examine what that run
  // created.
  ASSERT_EQ(first.status, 0) << first.output;
  for (const char* sub : {"registry", "config", "data/POSTOFFICES", "queues", "logs", "run", "certs"}) {
    EXPECT_TRUE(fs::is_directory(fs::path(home_) / sub)) << sub;
  }
  const fs::path cert = fs::path(home_) / "certs/zelvane-selfsigned.pem";
  ASSERT_TRUE(fs::exists(cert));
  // The mask keeps the set-id and sticky bits as well as the nine access bits, so the mode must be
  // exactly 0600; 0640 fails.
  EXPECT_EQ(fs::status(cert).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const char* root = "SOFTWARE\\Zelvane\\Zelvane";
  // An absent value becomes an empty string here and in the similar checks below, which shows up
  // as an ordinary mismatch.
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, root, "Configuration Directory").value_or(""),
            home_ + "/config");
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, root, "Application Directory").value_or(""),
            ZV_APP_DIR);
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine,
                               "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF\\Providers\\Configuration\\Tab Delimited",
                               "Provider DLL")
                .value_or(""),
            "ZVAIPOTD.DLL");
  // The VCF directory sink is registered, and the sinks are off.
  const char* sinks = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Directory\\Sinks";
  // The fallback must differ from the expected number: with 0 in place of 9, a missing value would
  // pass as switched off. The Status check below falls back to 0 for the same reason, as it
  // expects 1.
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, sinks, "Sinks Enabled").value_or(9), 0u);
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, std::string(sinks) + "\\VCF", "Library").value_or(""),
            "ZVDSVCF.DLL");
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, std::string(sinks) + "\\VCF", "Status").value_or(0), 1u);
  EXPECT_TRUE(fs::exists(std::string(ZV_APP_DIR) + "/ZVDSVCF.so"));
  // Scripts create the automation classes by ProgID.
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Classes\\ZVAOPO.Mailbox", "Library")
                .value_or(""),
            std::string(ZV_APP_DIR) + "/ZVAOPO.so");
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Classes\\ZVMail.Message", "Library")
                .value_or(""),
            std::string(ZV_APP_DIR) + "/ZVASP.so");
  // And the console's outside classes.
  for (const auto& [progId, library] : std::vector<std::pair<std::string, std::string>>{
           {"ZVAOSO.Setting", "ZVAOSO"}, {"ZVAOSO.Services", "ZVAOSO"}, {"ZVAOAM.AddressMap", "ZVAOAM"},
           {"ZVAOAU.Login", "ZVAOAU"}, {"ZVAOSV.Server", "ZVAOSV"}, {"ZVAODP.Directory", "ZVAODP"},
           {"ZVAOSP.Messages", "ZVAOSP"}, {"ZVAOSP.MessageControl", "ZVAOSP"}, {"ZVAOSP.Folders", "ZVAOSP"},
           {"ZVAORA.Hosts", "ZVAORA"}, {"ZVAORA.Session", "ZVAORA"}, {"ZVAOPS.Access", "ZVAOPS"},
           {"ZVAOPC.POPRetreiver", "ZVAOPC"}}) {
    EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Classes\\" + progId, "Library").value_or(""),
              std::string(ZV_APP_DIR) + "/" + library + ".so")
        << progId;
  }
  // zelvane-admin loads the console registered from the application directory.
  const std::string consoleKey = "SOFTWARE\\Zelvane\\Console\\SnapIns\\{BFD745FB-83BB-4936-8875-2B1D00F817A1}";
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, consoleKey, "Library").value_or(""),
            std::string(ZV_APP_DIR) + "/ZVAdmin.so");
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, consoleKey, "Name").value_or(""), "Zelvane Management");
  // This check is reversed: it passes when the node type has no Name, since the fallback is itself
  // the expected text. The next one requires a different node type to be registered.
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine,
                               consoleKey + "\\NodeTypes\\{4AA51E2F-2529-4345-91C1-BAF408E0E758}", "Name")
                .value_or("none"),
            "none");
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine,
                               consoleKey + "\\NodeTypes\\{2272C4D4-7EB1-41A2-BB84-478F42D56AA1}", "Name")
                .value_or(""),
            "nodPostOffice");

  // The migration agent is served by a program of its own.
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Classes\\ZVMigrationAgent.Migration", "Program")
                .value_or(""),
            std::string(ZV_APP_DIR) + "/zvmigagent");
  // The suite names itself (HELO, Received lines, notices) as the machine is named.
  char machine[256] = "";
  // The buffer starts zeroed and its last byte is withheld from the call, so the name stays
  // terminated even if it is cut short.
  ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SMTP",
                               "Local Domain Name")
                .value_or(""),
            std::string(machine));
  // Web pages attach files from the installation's own folders only.
  const char* mailKey = "SOFTWARE\\Zelvane\\Zelvane\\Components\\ZVMail";
  // The percent placeholders are expected literally, so the setup must store them unexpanded.
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, mailKey, "Attachment Path").value_or(""),
            home_ + "/attachments/%POSTOFFICE%/%MAILBOX%");
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, mailKey, "Default Attachment Path").value_or(""),
            home_ + "/attachments/shared");
  EXPECT_TRUE(fs::is_directory(fs::path(home_) / "attachments/shared"));

  // The first login: its password only in the private file, never in clear in AUTH.TAB.
  const fs::path loginFile = fs::path(home_) / "initial-login.txt";
  ASSERT_TRUE(fs::exists(loginFile)) << first.output;
  EXPECT_EQ(fs::status(loginFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::string login = readFile(loginFile);
  // The newline is part of the search, so a longer login that merely begins this way does not
  // match.
  EXPECT_NE(login.find("LOGIN=postmaster@Main\n"), std::string::npos) << login;
  size_t at = login.find("PASSWORD=");
  ASSERT_NE(at, std::string::npos);
  // "PASSWORD=" is 9 characters long. If it starts at 22, right after the login line, the value
  // starts at 31; with the newline at 47 the length is 47 - 22 - 9 = 16.
  std::string password = login.substr(at + 9, login.find('\n', at) - at - 9);
  EXPECT_EQ(password.size(), 16u);
  std::string authTable = readFile(fs::path(home_) / "config/AUTH.TAB");
  EXPECT_NE(authTable.find("postmaster@Main"), std::string::npos);
  // This relies on the check above having found the login in the same text, which shows that the
  // table was really read. An empty password would fail here too, because an empty string is found
  // at position 0.
  EXPECT_EQ(authTable.find(password), std::string::npos) << "password stored in clear";
  EXPECT_TRUE(fs::is_directory(fs::path(home_) / "data/POSTOFFICES/Main/MAILROOT/postmaster"));
  // Mail for the login's address reaches its mailbox.
  EXPECT_NE(readFile(fs::path(home_) / "config/ADDRESS-MAP.TAB").find("[SMTP:postmaster@Main]\t[SF:Main/postmaster]"),
            std::string::npos);

  // Full-speed delivery, IDLE sessions told at once and the console's
  // postoffice and mailbox rules run at delivery, in the run command's
  // configuration (the built-in defaults stay the slow and silent ones).
  const struct {
    const char* key;
    const char* name;
    uint32_t value;
  } speeds[] = {
      {"SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF", "Post Delivery Thread Creation Delay", 0},
      {"SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF", "Remote Notification Mode", 1},
      {"SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP", "Remote Notification Mode", 1},
      {"SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP", "Idle Check Interval", 1000},
      {"SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\LS", "Outgoing Poll Interval", 1},
      {"SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF", "Process Postoffice Rules", 1},
      {"SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF", "Process Mailbox Rules", 1},
  };
  // None of the expected values is 99, so a missing entry cannot pass for a configured one.
  for (const auto& speed : speeds)
    EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, speed.key, speed.name).value_or(99), speed.value)
        << speed.name;

  // An administrator's change survives the next run.
  zv::reg::setString(zv::reg::Hive::LocalMachine, root, "Version", "9.9-local");
  // The edit above was made in this process and the setup runs in another, so the value checked at
  // the end has passed through the installation's stored registry.
  RunResult second = runSetup(home_);
  ASSERT_EQ(second.status, 0) << second.output;
  // zvsetup starts a line with this word for each item it creates and for a new login, so a single
  // recreated item fails the check.
  EXPECT_EQ(second.output.find("created "), std::string::npos) << second.output;
  // The whole text is compared, so a newly generated password would be noticed.
  EXPECT_EQ(readFile(loginFile), login) << "the first login is kept";
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, root, "Version").value_or(""), "9.9-local");
}

TEST_F(SetupTest, RefusesRelativeHome) {
  // The absolute path check in zvsetup's main covers --app-dir alone, so the refusal expected here
  // has to come from one of the setup steps it calls.
  RunResult r = runSetup("relative/home");
  EXPECT_NE(r.status, 0);
}

}  // namespace
