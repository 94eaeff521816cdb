// The general set-up and the strict policy over the temporary installation,
// run as zvinstaller children (STANDARD, HARDEN) and in this process (the
// main window's attended set-up, the registry permissions, the account
// operations): accounts, groups, rights and passwords in the account
// database, folder grants in the descriptors, service logons, and logs
// that never hold a password.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/system_store.h"
#include "testsupport/files.h"
#include "tools/common/command_line_prompts.h"
#include "tools/installer/folder_grants.h"
#include "tools/installer/installer.h"
#include "tools/installer/permissions/editor.h"
#include "tools/installer/routines.h"
#include "tools/installer/server_policy.h"
#include "tools/installer/tests/installer_test_support.h"
#include "tools/installer/windows_accounts.h"

namespace {

namespace sys = zv::system;
using installertest::home;
using installertest::logMessages;
using installertest::runInstaller;
using zv::reg::Hive;

const std::string kRoot = "SOFTWARE\\Zelvane\\Zelvane";
const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
size_t countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::string sidOf(const std::string& name) {
  auto a = sys::findAccount(name);
  return a ? a->sid : "?";
}

// Whether the item's own entries give the account full control of the tree.
bool fullTree(const std::string& path, const std::string& account) {
  sys::SecurityDescriptor sd;
  bool present = false;
  if (!sys::getStoredFileDescriptor(path, sd, present)) return false;
  for (const sys::Ace& a : sd.dacl)
    if (a.sid == sidOf(account) && a.type == sys::ACCESS_ALLOWED_ACE_TYPE && a.mask == sys::FILE_ALL_ACCESS &&
        a.flags == 3)
      return true;
  return false;
}

// An application directory of the installation's own: links to the built
// programs and libraries, so the policy's grant of the application
// directory stays inside the temporary installation.
const std::string& applicationFolder() {
  static const std::string folder = [] {
    std::string bin = home("bin");
    testsupport::MakeFolder(bin);
    for (const zv::path::DirEntry& e : zv::path::list(ZV_APP_DIR))
      ::symlink((std::string(ZV_APP_DIR) + "/" + e.name).c_str(), (bin + "/" + e.name).c_str());
    return bin;
  }();
  return folder;
}

struct Installation : ::testing::Test {
  void SetUp() override {
    for (const char* account : {"IZV_USER", "IZV_ADMIN", "IZV_SYSTEM"}) sys::deleteAccount(account);
    sys::removeGroupMember("Users", "IZV_USER");
    testsupport::FreshFolder(data());
    testsupport::FreshFolder(queues());
    for (const char* folder : {"POSTOFFICES/Main/MAILROOT", "Logging", "Config", "Bad Mail", "Backup", "QUEUES"})
      testsupport::MakeFolder(data() + "/" + folder);
    zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", data());
    zv::reg::setString(Hive::LocalMachine, kRoot, "Mail Root", mailRoot());
    zv::reg::setString(Hive::LocalMachine, kRoot + "\\Connectors", "Connector Root Directory", queues());
    zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", applicationFolder());
    zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\System", "Hash");
    zv::reg::deleteKey(Hive::LocalMachine, kServices + "RemoteRegistry");
    zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Security", "Service Policy");
    // Registry grants of earlier tests go (their accounts are gone).
    for (const std::string& key : {kRoot, std::string("SOFTWARE\\Classes")}) {
      zv::reg::createKey(Hive::LocalMachine, key);
      sys::setKeyDescriptor(key, sys::SecurityDescriptor());
    }
    installertest::removeLog();
  }
  void TearDown() override {
    for (const char* value : {"Data Directory", "Mail Root"}) zv::reg::deleteValue(Hive::LocalMachine, kRoot, value);
    zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Connectors", "Connector Root Directory");
    zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  }
  static std::string data() { return home("data"); }
  static std::string queues() { return home("queues"); }
  static std::string mailRoot() { return home("data/POSTOFFICES"); }
  static std::string log() { return testsupport::ReadBytes(installertest::logPath()); }
};

using GeneralSetUp = Installation;

TEST_F(GeneralSetUp, AccountsRightsPasswordsAndFolders) {
  const std::string password = "Secret-Pa55";
  // The password on standard input, then the answer to the store question.
  auto run = runInstaller({"-", "STANDARD"}, password + "\nyes\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  auto lines = logMessages();
  EXPECT_EQ(lines.at(0).rfind("Installing Zelvane Common Routines starting on ", 0), 0u);
  EXPECT_EQ(lines.at(1), "BEGIN INSTALLATION - COMMON");
  EXPECT_TRUE(hasLine(lines, "Checking whether Zelvane package exists in Win2k+"));
  EXPECT_TRUE(hasLine(lines, "END INSTALLATION - COMMON"));
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: " + std::string(zv::installer::kMessageStoreQuestion)), 1u);
  EXPECT_TRUE(hasLine(lines, "Called:\"" + mailRoot() + "\" /t /e /g IZV_ADMIN:F"));
  EXPECT_TRUE(hasLine(lines, "Called:\"" + queues() + "\" /t /e /g IZV_ADMIN:F"));
  EXPECT_EQ(countStarting(lines, "Could not add "), 0u);

  auto user = sys::findAccount("IZV_USER"), admin = sys::findAccount("IZV_ADMIN");
  ASSERT_TRUE(user && admin);
  EXPECT_EQ(user->comment, "Zelvane IIS Service Account");
  EXPECT_EQ(admin->comment, "Zelvane Component Services Account");
  EXPECT_EQ(admin->flags, 0x10201u);
  EXPECT_EQ(sys::groupsOf(user->sid), std::vector<std::string>{"Users"});
  EXPECT_EQ(sys::groupsOf(admin->sid), std::vector<std::string>{"Users"});
  EXPECT_EQ(sys::rightsOf(user->sid), zv::installer::internetUserRights());
  EXPECT_EQ(sys::rightsOf(admin->sid), zv::installer::componentAccountRights());
  EXPECT_TRUE(sys::checkPassword("IZV_ADMIN", password));
  EXPECT_TRUE(sys::checkPassword("IZV_USER", password));
  EXPECT_NE(zv::reg::getString(Hive::LocalMachine, kRoot + "\\System", "Hash").value_or(""), "");
  for (const std::string& folder : {mailRoot(), queues(), data() + "/Logging", data() + "/Config",
                                    data() + "/Bad Mail", data() + "/Backup"})
    EXPECT_TRUE(fullTree(folder, "IZV_ADMIN")) << folder;
  // Below the granted folders the entry is inherited.
  sys::SecurityDescriptor below;
  ASSERT_TRUE(sys::getFileDescriptor(mailRoot() + "/Main/MAILROOT", below));
  ASSERT_EQ(below.dacl.size(), 1u);
  EXPECT_EQ(below.dacl[0].flags, 0x13);

  // Again: the accounts exist (2224, no line), the folders are only logged, nothing is asked.
  run = runInstaller({"other-password", "STANDARD"});
  lines = logMessages();
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: "), 0u) << testing::PrintToString(lines);
  EXPECT_EQ(countStarting(lines, "Could not add "), 0u);
  EXPECT_TRUE(hasLine(lines, "Grant Owner Access: IZV_ADMIN already has access to " + mailRoot()));
  EXPECT_TRUE(hasLine(lines, "Grant Owner Access: IZV_ADMIN already has access to " + data() + "/Backup"));
  EXPECT_EQ(countStarting(lines, "Called:\"" + data()), 0u);
  EXPECT_EQ(countStarting(lines, "Adding IZV_ADMIN to group Users"), 1u);
  // The stored password stays the accounts' password.
  EXPECT_TRUE(sys::checkPassword("IZV_ADMIN", password));
  EXPECT_EQ(log().find(password), std::string::npos);
  EXPECT_EQ(log().find("other-password"), std::string::npos);
}

TEST_F(GeneralSetUp, TheMessageStoreQuestionBothWaysAndNeverWithS) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool asked;
    bool storeGranted;
  } cases[] = {
      {{"pw", "STANDARD"}, "no\n", true, false},
      {{"pw", "STANDARD", "DEBUG"}, "yes\n", true, true},
      {{"pw", "STANDARD", "/s", "debug"}, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Installation::SetUp();
    runInstaller(c.args, c.input);
    auto lines = logMessages();
    EXPECT_EQ(countStarting(lines, "Zelvane Installer: " + std::string(zv::installer::kMessageStoreQuestion)),
              c.asked ? 1u : 0u);
    EXPECT_EQ(fullTree(mailRoot(), "IZV_ADMIN"), c.storeGranted);
    // The rest is granted whatever the answer.
    EXPECT_TRUE(fullTree(queues(), "IZV_ADMIN"));
    EXPECT_TRUE(fullTree(data() + "/Logging", "IZV_ADMIN"));
    EXPECT_TRUE(hasLine(lines, "END INSTALLATION - COMMON"));
  }
}

TEST_F(GeneralSetUp, GroupsWithoutNetAndWithoutADataDirectory) {
  // A terminal server's Windows folder without NET.EXE: the directory objects join the group.
  std::string otherWindows = home("other-windows");
  testsupport::MakeFolder(otherWindows + "/system32");
  ::setenv("HOMEPATH", "", 1);
  ::setenv("WinDir", otherWindows.c_str(), 1);
  zv::reg::deleteValue(Hive::LocalMachine, kRoot, "Data Directory");
  runInstaller({"pw", "STANDARD"});
  ::unsetenv("HOMEPATH");
  ::unsetenv("WinDir");
  EXPECT_EQ(sys::groupsOf(sidOf("IZV_USER")), std::vector<std::string>{"Users"});
  auto lines = logMessages();
  EXPECT_TRUE(hasLine(lines, "Adding IZV_USER to group Users"));
  // No data directory: no folder is granted, and no question asked.
  EXPECT_EQ(countStarting(lines, "Called:"), 0u);
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: "), 0u);
  EXPECT_TRUE(hasLine(lines, "END INSTALLATION - COMMON"));
}

struct InProcess : Installation {
  std::istringstream input;
  zv::tools::CommandLinePrompts prompts{nullptr, "Zelvane Installer", input, nullptr};
  zv::installer::Installer installer{prompts, true};
  void SetUp() override {
    Installation::SetUp();
    prompts.setLog(&installer.log());
  }
};

TEST_F(InProcess, AttendedGrantsAreForcedAndTheStoreCanBeLeftAlone) {
  zv::installer::InstallParams params;
  params.password = "Window-Pa55";
  params.attended = true;
  input.str("no\n");
  zv::installer::InstallCommon(installer, params);
  EXPECT_FALSE(fullTree(mailRoot(), "IZV_ADMIN"));
  EXPECT_TRUE(fullTree(queues(), "IZV_ADMIN"));
  // Forced: granted again although the access is there.
  installertest::removeLog();
  input.clear();
  input.str("yes\n");
  zv::installer::InstallCommon(installer, params);
  auto lines = logMessages();
  EXPECT_TRUE(hasLine(lines, "Called:\"" + queues() + "\" /t /e /g IZV_ADMIN:F"));
  EXPECT_TRUE(hasLine(lines, "Called:\"" + mailRoot() + "\" /t /e /g IZV_ADMIN:F"));
  EXPECT_EQ(countStarting(lines, "Grant Owner Access: IZV_ADMIN already has access"), 0u);
  EXPECT_TRUE(fullTree(mailRoot(), "IZV_ADMIN"));
}

TEST_F(InProcess, FolderGrantLinesAndTheAccessCheck) {
  using namespace zv::installer;
  sys::addUser("IZV_USER", "pw", "", 0);
  const std::string folder = data() + "/Logging";
  // A deny entry counts as an entry.
  ASSERT_EQ(permissions::DoCacls("\"" + folder + "\" /d IZV_USER:F", nullptr), 1);
  EXPECT_TRUE(AccountHasAccessEntry(installer, "IZV_USER", folder));
  EXPECT_TRUE(GrantDirectoryOwnerReadAccess(installer, folder, "IZV_USER", false));
  EXPECT_TRUE(GrantDirectoryOwnerFileReadAccess(installer, folder, "IZV_USER", false));
  EXPECT_TRUE(GrantSingleDirectoryOwnerReadAccess(installer, folder + "/../Config", "IZV_USER", false));
  EXPECT_FALSE(AccountHasAccessEntry(installer, "NOBODY_HERE", folder));
  EXPECT_FALSE(AccountHasAccessEntry(installer, "IZV_USER", folder + "/missing"));
  EXPECT_EQ(logMessages(), (std::vector<std::string>{
                               "Grant Owner Read Access: Granting IZV_USER access to " + folder,
                               "Grant Owner Read Access: IZV_USER already has access to " + folder,
                               "Grant Owner File Read Access: IZV_USER already has access to " + folder,
                               "Grant Single Directory Owner Read Access: Granting IZV_USER access to " + folder +
                                   "/../Config",
                               "Changing (/G) for account: \"IZV_USER\"",
                               "Granting NTFS rights (R access for Current Folder, Subfolders and Files) for \"" +
                                   sys::computerName() + "\\IZV_USER\"",
                               "Completed successfully.",
                               "Called:\"" + folder + "/../Config\" /e /g IZV_USER:R",
                               "Error: Unable to Lookup the Current User Account: NOBODY_HERE",
                               "Error (0, LastError = 2: Unable to Get the File Security Descriptor for FileName: " +
                                   folder + "/missing"}));
  // On a version the editor does not take, CACLS of the system folder takes the job.
  const std::string versionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  zv::reg::setString(Hive::LocalMachine, versionKey, "CurrentVersion", "5.2");
  installertest::removeLog();
  EXPECT_TRUE(GrantDirectoryOwnerAccess(installer, folder, "BUILTIN\\Guests", true, false));
  zv::reg::setString(Hive::LocalMachine, versionKey, "CurrentVersion", "5.0");
  auto lines = logMessages();
  EXPECT_EQ(lines.front(), "There may be issues configuring Zelvane Permissions on version \"5.2\" of Windows.");
  EXPECT_EQ(lines.back().rfind("Running:", 0), 0u) << testing::PrintToString(lines);
  EXPECT_NE(lines.back().find("/cacls \"" + folder + "\" /t /e /g BUILTIN\\Guests:F"), std::string::npos);
  sys::SecurityDescriptor sd;
  ASSERT_TRUE(sys::getFileDescriptor(folder, sd));
  EXPECT_EQ(sd.dacl.back().sid, "S-1-5-32-546");
}

TEST_F(InProcess, AccountOperationsAndTheirLogLines) {
  using namespace zv::installer;
  const std::string computer = sys::computerName();
  EXPECT_EQ(AddAccount(installer, computer, "IZV_USER", "first-Pa55", "c"), 0u);
  EXPECT_EQ(AddAccount(installer, "\\\\" + computer, "IZV_USER", "first-Pa55", "c"), 2224u);
  EXPECT_EQ(AddAccount(installer, computer, "bad/name", "bad-Pa55", "c"), sys::NERR_BadUsername);
  EXPECT_EQ(AddAccount(installer, "ELSEWHERE", "IZV_USER", "far-Pa55", "c"), sys::ERROR_BAD_NETPATH);
  EXPECT_TRUE(SetUserPassword(installer, "IZV_USER", "\\\\" + computer, "", "second-Pa55"));
  EXPECT_FALSE(SetUserPassword(installer, "IZV_USER", "\\\\" + computer, "wrong-Pa55", "third-Pa55"));
  EXPECT_TRUE(SetUserPassword(installer, "IZV_USER", "\\\\" + computer, "second-Pa55", "third-Pa55"));
  EXPECT_TRUE(sys::checkPassword("IZV_USER", "third-Pa55"));
  try {
    SetUserPassword(installer, "IZV_USER", "CORP", "", "domain-Pa55");
    ADD_FAILURE() << "no domain controller expected";
  } catch (const RoutineError& e) {
    EXPECT_EQ(e.number(), static_cast<long>(static_cast<int32_t>(0x80040FA0)));
    EXPECT_EQ(e.routine(), "CNetworkInfo");
    EXPECT_STREQ(e.what(), "2453");
  }
  std::string domain;
  EXPECT_TRUE(AccountExists("IZV_USER", domain));
  EXPECT_EQ(domain, computer);
  EXPECT_FALSE(AccountExists("NOBODY_HERE", domain));
  EXPECT_EQ(RunHiddenAndWait({"/bin/sh", "-c", "exit 1"}), 0);
  EXPECT_EQ(RunHiddenAndWait({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_THROW(RunHiddenAndWait({home("no-such-program")}), RoutineError);
  EXPECT_EQ(logMessages(), (std::vector<std::string>{
                               "Could not add bad/name account for Zelvane () . Error:2202",
                               "Could not add IZV_USER account for Zelvane () . Error:53",
                               "Successfully set password for user IZV_USER.",
                               "Setting password for user IZV_USER failed with error number 86. Check password "
                               "policies on server.",
                               "Successfully set password for user IZV_USER."}));
  EXPECT_EQ(log().find("Pa55"), std::string::npos);

  // Without the privilege tool every right is tried and logged.
  installertest::removeLog();
  std::string empty = home("empty-bin");
  testsupport::FreshFolder(empty);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", empty);
  SetInternetUserPrivileges(installer, "IZV_USER");
  auto lines = logMessages();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Setting account Privileges for IZV_USER");
  EXPECT_EQ(lines[1], "Granting IZV_USER SeNetworkLogonRight");
  EXPECT_EQ(lines[2], "Error Granting IZV_USER SeNetworkLogonRight. Reason: " + empty + "/ZVSetPriv.exe was not found");
  EXPECT_EQ(lines[6], "Error Granting IZV_USER SeInteractiveLogonRight. Reason: " + empty + "/ZVSetPriv.exe was not found");
  // An unknown right: the tool's code is logged.
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", applicationFolder());
  installertest::removeLog();
  EXPECT_EQ(GrantAccountRight(installer, "IZV_USER", "SeNoSuchRight"), 1);
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"Granting IZV_USER SeNoSuchRight",
                                                     "Error Granting IZV_USER SeNoSuchRight. Code: 3"}));
}

using StrictPolicy = Installation;

void registerServices() {
  for (const char* name : {"ZVIMAPS", "ZVPOCS"}) {
    zv::reg::setValue(Hive::LocalMachine, kServices + name, "ImagePath",
                      zv::reg::Value::fromString("/bin/true", zv::reg::REG_EXPAND_SZ));
    zv::reg::setString(Hive::LocalMachine, kServices + name, "ObjectName", "LocalSystem");
  }
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Services\\IMAP", "ServiceName", "ZVIMAPS");
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Connectors\\SF", "ServiceName", "ZVPOCS");
}

std::string logonOf(const char* service) {
  return zv::reg::getString(Hive::LocalMachine, kServices + service, "ObjectName").value_or("");
}

std::string policy() { return zv::reg::getString(Hive::LocalMachine, kRoot + "\\Security", "Service Policy").value_or(""); }

TEST_F(StrictPolicy, AppliedAndRemovedInTurn) {
  registerServices();
  // Blanks count as not applied.
  zv::reg::setString(Hive::LocalMachine, kRoot + "\\Security", "Service Policy", "   ");
  const std::string password = "Policy-Pa55";
  auto run = runInstaller({"-", "HARDEN"}, password + "\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  auto lines = logMessages();
  EXPECT_EQ(policy(), "Hard");
  auto system = sys::findAccount("IZV_SYSTEM");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->comment, "Zelvane Windows Service Account");
  EXPECT_TRUE(sys::groupsOf(system->sid).empty());
  EXPECT_EQ(sys::rightsOf(system->sid), zv::installer::serviceAccountRights());
  EXPECT_TRUE(sys::checkPassword("IZV_SYSTEM", password));
  EXPECT_EQ(logonOf("ZVIMAPS"), ".\\IZV_SYSTEM");
  EXPECT_EQ(logonOf("ZVPOCS"), "LocalSystem");  // an exception
  sys::SecurityDescriptor key;
  ASSERT_TRUE(sys::getKeyDescriptor(kRoot, key));
  ASSERT_EQ(key.dacl.size(), 1u);
  EXPECT_EQ(key.dacl[0].sid, system->sid);
  EXPECT_EQ(key.dacl[0].mask, sys::KEY_READ);
  for (const char* folder : {"POSTOFFICES", "QUEUES", "Logging", "Config", "Bad Mail", "Backup"})
    EXPECT_TRUE(fullTree(data() + "/" + folder, "IZV_SYSTEM")) << folder;
  EXPECT_TRUE(fullTree(applicationFolder(), "IZV_SYSTEM"));
  EXPECT_TRUE(hasLine(lines, "Successfully set password for user IZV_SYSTEM."));
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: You should restart all Zelvane services in order to make the new "
                                 "settings effective. Alternatively, you could simply reboot the server."),
            1u);
  EXPECT_TRUE(hasLine(lines, "END INSTALLATION - HARDEN"));
  EXPECT_EQ(countStarting(lines, "Running:\"" + applicationFolder() + "/setacl\" \"\\\\" + sys::computerName() +
                                     "\\MACHINE\\" + kRoot + "\" /registry /grant IZV_SYSTEM /read"),
            1u)
      << testing::PrintToString(lines);
  EXPECT_EQ(log().find(password), std::string::npos);

  // Again: removed, the exceptions left alone, nothing logged by the policy.
  installertest::removeLog();
  runInstaller({"pw", "HARDEN"});
  EXPECT_EQ(policy(), " ");
  EXPECT_FALSE(zv::installer::ServerPolicyApplied());
  EXPECT_EQ(logonOf("ZVIMAPS"), ".\\LOCALSYSTEM");
  EXPECT_EQ(logonOf("ZVPOCS"), "LocalSystem");
  lines = logMessages();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("Finished installation procedure on ", 0), 0u);
}

TEST_F(StrictPolicy, NotAppliedWithoutSetAclOrTheRemoteRegistryService) {
  registerServices();
  zv::reg::setDword(Hive::LocalMachine, kServices + "RemoteRegistry", "Start", 4);
  runInstaller({"pw", "HARDEN"});
  auto lines = logMessages();
  EXPECT_TRUE(hasLine(lines, "The Remote Registry Access Service is currently Stopped or Disabled. You need to have "
                             "this service running in order to allow Zelvane to configure registry permissions"));
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: " + std::string(zv::installer::kSetAclWarning)), 1u);
  EXPECT_FALSE(hasLine(lines, "END INSTALLATION - HARDEN"));
  EXPECT_EQ(policy(), "");
  EXPECT_EQ(logonOf("ZVIMAPS"), "LocalSystem");
  // The account and its rights stay.
  EXPECT_EQ(sys::rightsOf(sidOf("IZV_SYSTEM")), zv::installer::serviceAccountRights());
  sys::SecurityDescriptor key;
  ASSERT_TRUE(sys::getKeyDescriptor(kRoot, key));
  EXPECT_TRUE(key.dacl.empty());

  // SETACL missing: not run, the same warning.
  zv::reg::deleteKey(Hive::LocalMachine, kServices + "RemoteRegistry");
  std::string empty = home("empty-bin");
  testsupport::FreshFolder(empty);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", empty);
  installertest::removeLog();
  runInstaller({"pw", "HARDEN"});
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", applicationFolder());
  lines = logMessages();
  EXPECT_EQ(countStarting(lines, "Running:"), 0u);
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: " + std::string(zv::installer::kSetAclWarning)), 1u);
  EXPECT_EQ(policy(), "");
}

TEST_F(InProcess, RegistryPermissionsForTheProductAccounts) {
  sys::addUser("IZV_ADMIN", "pw", "", 0);
  sys::addUser("IZV_USER", "pw", "", 0);
  zv::reg::createKey(Hive::LocalMachine, "SOFTWARE\\Classes");
  zv::reg::setDword(Hive::LocalMachine, kServices + "RemoteRegistry", "Start", 4);
  zv::installer::ApplyRegistryPermissions(installer);
  auto lines = logMessages();
  EXPECT_EQ(countStarting(lines, "Running:"), 1u);
  EXPECT_NE(lines[0].find("/registry /grant IZV_ADMIN /read"), std::string::npos);
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: " + std::string(zv::installer::kSetAclWarning)), 1u);
  zv::reg::deleteKey(Hive::LocalMachine, kServices + "RemoteRegistry");
  installertest::removeLog();
  zv::installer::ApplyRegistryPermissions(installer);
  lines = logMessages();
  EXPECT_EQ(countStarting(lines, "Running:"), 2u);
  EXPECT_EQ(countStarting(lines, "Zelvane Installer: "), 0u);
  sys::SecurityDescriptor key;
  ASSERT_TRUE(sys::getKeyDescriptor("SOFTWARE\\Classes", key));
  EXPECT_EQ(key.dacl.size(), 2u);
}

TEST_F(InProcess, TheMainWindowsActionTextFollowsThePolicy) {
  std::vector<std::string> texts;
  installer.selectedActionText = [&](const std::string& text) { texts.push_back(text); };
  zv::installer::InstallParams params;
  params.password = "Window-Pa55";
  params.attended = true;
  input.str("no\nok\n");
  zv::installer::ToggleServerPolicy(installer, params);
  zv::installer::ToggleServerPolicy(installer, zv::installer::InstallParams{});
  EXPECT_EQ(texts, (std::vector<std::string>{"Remove Strict Server Security Policy",
                                             "Apply Strict Server Security Policy (Advanced Configuration Only)"}));
  // Attended: the store question answered No leaves the postoffices alone.
  EXPECT_FALSE(fullTree(data() + "/POSTOFFICES", "IZV_SYSTEM"));
  EXPECT_TRUE(fullTree(data() + "/QUEUES", "IZV_SYSTEM"));
}

}  // namespace
