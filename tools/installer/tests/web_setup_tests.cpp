// The web set-ups, the component applications, the ASP.NET identity and
// the snap-in registration as keyword runs of zvinstaller over the test
// installation, read back from the metabase, the catalog and the registry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/complus_catalog.h"
#include "platform/system/metabase.h"
#include "platform/system/secret_box.h"
#include "platform/system/web_programs.h"
#include "platform/system/windows_folder.h"
#include "testsupport/files.h"
#include "tools/common/tool_shell.h"
#include "tools/installer/tests/installer_test_support.h"
#include "tools/installer/tests/web_test_support.h"

namespace {

namespace mb = zv::system::metabase;
namespace cp = zv::system::complus;
using installertest::logMessages;
using installertest::runInstaller;
using zv::reg::Hive;

// Runs the installer by keyword and reads back what each run left in the metabase, the catalog,
// the registry, the accounts and the log. Within a test the runs build on one another, so their
// order matters: later ones find the sites, pools and packages of earlier ones. Runs that begin
// with "-" are handed this password as a line of input. The log gathers lines over several runs,
// so a test clears it before a run whose lines it must see alone.
const std::string kPassword = "Web-Pa55word";
const std::string kWebMailKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\WebMail";
// Differs from kWebMailKey only in letter case, which key names in the Windows registry ignore.
const std::string kTypeKey = "SOFTWARE\\Zelvane\\Zelvane\\services\\WEBMAIL";

std::string text(const std::string& path, const std::string& property) {
  return mb::Object::open(path).text(property, "<missing>");
}

// Compares whole lines. A check that a line is absent therefore holds only as long as its text
// matches the installer's wording exactly.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs the zvsystem program from the application folder and waits for it, so its changes are in
// place and its output is complete on return. The program's own path has to come first in the
// argument list.
std::string zvsystem(const std::vector<std::string>& args) {
  std::string out;
  std::vector<std::string> argv = {std::string(ZV_APP_DIR) + "/zvsystem"};
  argv.insert(argv.end(), args.begin(), args.end());
  zv::tools::runAndWait(zv::tools::RunRequest{.argv = argv, .output = &out});
  return out;
}

struct WebSetUp : webtest::WebFixture {
  // Nothing secret reaches the log, the metabase or the catalog in clear.
  void expectNoPasswordStored() {
    // The raw bytes are searched because a read through the metabase returns the password in
    // clear.
    for (const std::string& file : {installertest::logPath(), mb::metabaseFile(), cp::catalogFile()})
      EXPECT_EQ(testsupport::ReadBytes(file).find(kPassword), std::string::npos) << file;
  }
};

TEST_F(WebSetUp, WebMailLegacyOnTheDefaultSiteAndRepairedInPlace) {
  // The second run meets everything the first one made and has to repair it in place; the checks
  // after the loop would show duplicates.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    auto result = runInstaller({"-", "WEBMAIL", "/S"}, kPassword + "\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
  const std::string app = "IIS://localhost/w3svc/1/ROOT/ZVWebMail";
  EXPECT_EQ(text(app, "Path"), webtest::appDir() + "/WebMail");
  EXPECT_EQ(text(app, "AuthFlags"), "1");
  EXPECT_EQ(text(app, "AppFriendlyName"), "ZVWebMail");
  // The ASP set-up assigns no application pool; the .NET set-up below does.
  EXPECT_EQ(text(app, "AppPoolId"), "<missing>");
  EXPECT_EQ(text(app, "DefaultDoc"), "default.asp");
  EXPECT_EQ(text(app, "AspAllowSessionState"), "True");
  EXPECT_EQ(text(app, "anonymoususername"), "IZV_USER");
  EXPECT_EQ(text(app, "anonymousUserPass"), kPassword);
  EXPECT_EQ(text(app, "AnonymousPasswordSync"), "False");
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, kWebMailKey, "WebRoot").value_or(""),
            "IIS://localhost/w3svc/1/ROOT");
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, kTypeKey, "ApplicationType").value_or(""), "ASP");
  // The first entry of the list begins with 1 once ASP is enabled.
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc").list("WebSvcExtRestrictionList")[0], "1,ASP");
  // The dedicated sites of both applications, made once, with the proxy
  // account at their roots.
  EXPECT_EQ(zvsystem({"metabase", "list", "IIS://localhost/w3svc"}),
            "AppPools\tIIsApplicationPools\nFilters\tIIsFilters\n1\tIIsWebServer\n2\tIIsWebServer\n"
            "3\tIIsWebServer\n");
  EXPECT_EQ(text("IIS://localhost/w3svc/2", "ServerComment"), "Zelvane WebMail");
  EXPECT_EQ(text("IIS://localhost/w3svc/3", "ServerComment"), "Zelvane WebAdmin");
  EXPECT_EQ(text("IIS://localhost/w3svc/3/ROOT", "Path"), webtest::appDir() + "/WebAdmin");
  EXPECT_EQ(text("IIS://localhost/w3svc/2/ROOT", "anonymoususername"), "IZV_USER");
  // The tool prints only that a password is set, whereas the library call above returns its value.
  EXPECT_EQ(zvsystem({"metabase", "get", app, "anonymousUserPass"}), "anonymousUserPass\t(set)\n");
  // One component, rebuilt under its identity.
  EXPECT_EQ(zvsystem({"complus", "list"}), "Zelvane\tIZV_ADMIN\t" + webtest::appDir() + "\\ZVAPWMS.DLL\n");
  EXPECT_TRUE(zv::system::checkPassword("IZV_ADMIN", kPassword));
  EXPECT_TRUE(zv::system::checkPassword("IZV_USER", kPassword));
  auto lines = logMessages();
  // The log was not cleared between the runs, so each contributes one closing line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "END INSTALLATION - WEBMAIL"), 2);
  // A repair takes the DLL out of its package and adds it again, which is why the catalog still
  // lists it once.
  EXPECT_TRUE(hasLine(lines, "Webmail DLL found under package. It will be removed from package: Zelvane"));
  expectNoPasswordStored();
}

TEST_F(WebSetUp, WebMailAndWebAdminOnTheNetPlatform) {
  zv::system::makeFrameworkVersion(zv::tools::getWindowsFolder() + "/Microsoft.NET/Framework", "v2.0.50727",
                                   "autoConfig=\"false\" userName=\"IZV_ADMIN\"");
  auto result = runInstaller({"-", "ZEDAREZUZI", "/S"}, kPassword + "\n");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The switch is in small letters here and must work like "/S" in the run before.
  result = runInstaller({"-", "DARUREDEZOR", "/s"}, kPassword + "\n");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The directory names are those of the ASP set-ups; only the folders and the default document
  // differ by platform.
  for (auto [name, folder] : {std::pair{"ZVWebMail", "ZedAreZuzi"}, {"ZVAdmin", "DarUreDezor"}}) {
    SCOPED_TRACE(name);
    const std::string app = std::string("IIS://localhost/w3svc/1/ROOT/") + name;
    EXPECT_EQ(text(app, "Path"), webtest::appDir() + "/" + folder);
    EXPECT_EQ(text(app, "AppPoolId"), "ZelvaneAppPool");
    EXPECT_EQ(text(app, "DefaultDoc"), "default.aspx");
    EXPECT_EQ(text(app, "anonymoususername"), "IZV_USER");
  }
  const std::string pool = "IIS://localhost/w3svc/AppPools/ZelvaneAppPool";
  // The pool runs as IZV_ADMIN, while anonymous visitors of its applications are IZV_USER; the two
  // accounts must not be swapped.
  EXPECT_EQ(text(pool, "WamUserName"), "IZV_ADMIN");
  EXPECT_EQ(text(pool, "WamUserPass"), kPassword);
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, kTypeKey, "ApplicationType").value_or(""), "ASPX");
  // The worker identity stored sealed, its password never on a command line.
  for (const char* app : {"WebMail", "WebAdmin"}) {
    SCOPED_TRACE(app);
    // Each application has its own key, so both are checked for a full pair of values.
    std::string key = std::string("SOFTWARE\\AspNetIdentity\\") + app + "\\ASPNET_SETREG";
    auto user = zv::reg::getString(Hive::LocalMachine, key, "userName");
    auto password = zv::reg::getString(Hive::LocalMachine, key, "password");
    // Both values are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(user && password);
    EXPECT_EQ(zv::system::openSecret(*user).value_or(""), "IZV_ADMIN");
    EXPECT_EQ(zv::system::openSecret(*password).value_or(""), kPassword);
    EXPECT_EQ(password->find(kPassword), std::string::npos);
  }
  auto lines = logMessages();
  // The logged command shows asterisks in place of the password. The line must match in full,
  // quotes and key included.
  EXPECT_TRUE(hasLine(lines, "Running:cmd /c echo y| \"" + webtest::appDir() +
                                 "\\aspnet_setreg.EXE\" -k:\"SOFTWARE\\AspNetIdentity\\WebMail\" -u:IZV_ADMIN "
                                 "-p:********"));
  // The web administration on this platform leaves its application alone.
  EXPECT_EQ(zvsystem({"complus", "list"}), "Zelvane\tIZV_ADMIN\t" + webtest::appDir() + "\\ZVAPWMS.DLL\n");
  expectNoPasswordStored();
}

TEST_F(WebSetUp, NetPlatformBeforeIIS6HasNoPool) {
  // The version has to be in the registry before the run, since it decides between a pool and the
  // older isolation setting.
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 5);
  runInstaller({"-", "ZEDAREZUZI", "/S"}, kPassword + "\n");
  const std::string app = "IIS://localhost/w3svc/1/ROOT/ZVWebMail";
  EXPECT_EQ(text(app, "Path"), webtest::appDir() + "/ZedAreZuzi");
  EXPECT_EQ(text(app, "AppPoolId"), "<missing>");
  // Without pools the application is given an isolation level instead, and password
  // synchronisation is "True" where the ASP set-up above leaves "False".
  EXPECT_EQ(text(app, "AppIsolated"), "1");
  EXPECT_EQ(text(app, "AnonymousPasswordSync"), "True");
  EXPECT_FALSE(mb::Object::exists("IIS://localhost/w3svc/AppPools/ZelvaneAppPool"));
  auto lines = logMessages();
  // The group belongs to the pools, so no account joins it here. The text has the double blank
  // that the library logs.
  EXPECT_FALSE(hasLine(lines, "Adding account (IZV_ADMIN)  to IIS_WPG group"));
}

TEST_F(WebSetUp, WebAdminLegacyRemovalAndStatistics) {
  runInstaller({"-", "WEBADMIN", "/S"}, kPassword + "\n");
  EXPECT_EQ(text("IIS://localhost/w3svc/1/ROOT/ZVAdmin", "Path"), webtest::appDir() + "/WebAdmin");
  // The whole listing is compared, so at this point the administration package is the only one.
  EXPECT_EQ(zvsystem({"complus", "list"}),
            "Zelvane Administration\tIZV_ADMIN\t" + webtest::appDir() + "\\ZVAPWAS.DLL\n");

  runInstaller({"-", "WEBSTATS", "/S"}, kPassword + "\n");
  const std::string stats = "IIS://localhost/w3svc/1/ROOT/ZVStats";
  EXPECT_EQ(text(stats, "Path"), webtest::appDir() + "/WebStats");
  EXPECT_EQ(text(stats, "DefaultDoc"), "default.asp");
  // The statistics directory itself gets the proxy account.
  EXPECT_EQ(text(stats, "anonymoususername"), "IZV_USER");
  // The statistics keep their root under Korlune, unlike the WebMail and WebAdmin keys.
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Korlune\\Services\\WebStats", "WebRoot")
                .value_or(""),
            "IIS://localhost/w3svc/1/ROOT");
  std::string list = zvsystem({"complus", "list"});
  // Searched for and not compared whole, because the administration package is listed as well.
  EXPECT_NE(list.find("Zelvane Statistics\tIZV_STATS\t" + webtest::appDir() + "\\ZVAPWSS.DLL\n"), std::string::npos)
      << list;
  // No dedicated site for the statistics.
  for (const mb::Object& site : mb::Object::open("IIS://localhost/w3svc").children())
    EXPECT_EQ(site.text("ServerComment").find("ZVStats"), std::string::npos);

  // "/SC" takes the component out and ends the run without closing lines.
  installertest::removeLog();
  runInstaller({"pw", "WEBSTATS", "/SC"});
  auto lines = logMessages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Removed DLL :ZVAPWSS.DLL from Zelvane Statistics");
  // The third column is empty: the component is gone, but the package and its identity stay.
  EXPECT_NE(zvsystem({"complus", "list"}).find("Zelvane Statistics\tIZV_STATS\t\n"), std::string::npos);

  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\WebAdmin", "WebRoot",
                     "IIS://localhost/w3svc/1/ROOT");
  // The stored root was written just above, so the last check shows that the removal deletes it
  // along with the virtual directory.
  runInstaller({"pw", "WEBADMIN", "/U"});
  EXPECT_FALSE(mb::Object::exists("IIS://localhost/w3svc/1/ROOT/ZVAdmin"));
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\WebAdmin", "WebRoot"));
}

// These runs leave out "/S", so the stored root decides which site is used.
TEST_F(WebSetUp, SiteChoiceFromAStoredRoot) {
  webtest::makeSite(4, "Intranet");
  // A stored root with the application's ending, in any case, is used without it.
  zv::reg::setString(Hive::LocalMachine, kWebMailKey, "WebRoot", "IIS://localhost/w3svc/4/ROOT/zvwebMAIL");
  runInstaller({"-", "WEBMAIL"}, kPassword + "\n");
  // The ending is stripped before the name is added, so the application sits directly below ROOT
  // and not inside a second ZVWebMail.
  EXPECT_TRUE(mb::Object::exists("IIS://localhost/w3svc/4/ROOT/ZVWebMail"));
  // A root that no longer exists asks for the site; the command-line run
  // cancels the choice and the web steps are skipped.
  zv::reg::setString(Hive::LocalMachine, kWebMailKey, "WebRoot", "IIS://localhost/w3svc/9/ROOT");
  // The first run succeeded and logged its web steps; without clearing the log, the check for an
  // absent line below would see them.
  installertest::removeLog();
  runInstaller({"-", "WEBMAIL"}, kPassword + "\n");
  auto lines = logMessages();
  EXPECT_TRUE(hasLine(lines, "Select WebMail Web Root: this dialog cannot be shown in a command-line run and was "
                             "closed"));
  EXPECT_FALSE(hasLine(lines, "Setting Proxy Accounts"));
  EXPECT_TRUE(hasLine(lines, "END INSTALLATION - WEBMAIL"));
  // A cancelled choice leaves the stored root as it was, even though it points to no site.
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, kWebMailKey, "WebRoot").value_or(""),
            "IIS://localhost/w3svc/9/ROOT");
}

TEST_F(WebSetUp, PoolsVirtualDirectoriesAndEnvironment) {
  // The run creates the pool that STOP and START act on, and the directory that is changed further
  // down.
  runInstaller({"-", "ZEDAREZUZI", "/S"}, kPassword + "\n");
  const std::string pool = "IIS://localhost/w3svc/AppPools/ZelvaneAppPool";
  runInstaller({"pw", "STOP"});
  EXPECT_EQ(text(pool, "AppPoolState"), "4");
  runInstaller({"pw", "START"});
  EXPECT_EQ(text(pool, "AppPoolState"), "2");

  // SETVDIRS puts a changed directory back on its folder and anonymous access.
  const std::string app = "IIS://localhost/w3svc/1/ROOT/ZVWebMail";
  // All three properties are moved off their proper values first, so that SETVDIRS has to restore
  // each of them.
  zvsystem({"metabase", "set", app, "Path", "/elsewhere"});
  zvsystem({"metabase", "set", app, "AuthFlags", "4"});
  zvsystem({"metabase", "set", app, "AppPoolId", "DefaultAppPool"});
  runInstaller({"pw", "SETVDIRS"});
  // SETVDIRS is given no platform, yet the path returns to the .NET folder and not to WebMail.
  EXPECT_EQ(text(app, "Path"), webtest::appDir() + "/ZedAreZuzi");
  EXPECT_EQ(text(app, "AuthFlags"), "1");
  EXPECT_EQ(text(app, "AppPoolId"), "ZelvaneAppPool");

  // CHECKENV warns while the web service has no .aspx map.
  const std::string warning = "Warning: ASP.NET does not seem to have been configured for IIS.";
  auto run = runInstaller({"pw", "CHECKENV"});
  EXPECT_NE(run.output.find(warning), std::string::npos) << run.output;
  // The two maps are passed as separate arguments and form a list. The .aspx entry alone ends the
  // warning; its DLL path leads to no real file.
  zvsystem({"metabase", "set", "IIS://localhost/w3svc", "ScriptMaps", ".aspx,x\\Framework\\v2.0.50727\\a.dll,1",
            ".asp,asp.dll,1"});
  run = runInstaller({"pw", "CHECKENV"});
  EXPECT_EQ(run.output.find(warning), std::string::npos) << run.output;
}

TEST_F(WebSetUp, AspNetIdentityFromMachineConfig) {
  const std::string framework = zv::tools::getWindowsFolder() + "/Microsoft.NET/Framework";
  // The map on the web service tells the installer which framework version to look at, and so
  // which configuration file to read.
  zvsystem({"metabase", "set", "IIS://localhost/w3svc", "ScriptMaps",
            ".aspx," + zv::tools::getWindowsFolder() + "\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll,1"});
  ASSERT_EQ(zv::system::addUser("ZVWORKER", "Worker-Pa55", "", 0x10201), 0u);
  // An autoConfig of "TRUE", in any case, overrides the user name and gives ASPNET. So does the
  // name "machine", but only in small letters: "Machine" is taken as an ordinary account name.
  // Only ZVWORKER exists as an account, so it alone gets registered.
  struct Case {
    const char* attributes;
    const char* identity;
    bool registered;
  } cases[] = {{"autoConfig=\"false\" userName=\"ZVWORKER\"", "ZVWORKER", true},
               {"autoConfig=\"TRUE\" userName=\"ZVWORKER\"", "ASPNET", false},
               {"autoConfig=\"false\" userName=\"machine\"", "ASPNET", false},
               {"autoConfig=\"false\" userName=\"Machine\"", "Machine", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // Writes the configuration anew for each case, and the log is cleared with it, so a case
    // cannot pass on the lines of the one before.
    zv::system::makeFrameworkVersion(framework, "v2.0.50727", c.attributes);
    installertest::removeLog();
    auto run = runInstaller({"-", "ASPNET"}, kPassword + "\n");
    auto lines = logMessages();
    EXPECT_TRUE(hasLine(lines, std::string(".NET ASP Worker Process (aspnet_wp) Identity Account is: ") + c.identity))
        << testing::PrintToString(lines);
    EXPECT_TRUE(hasLine(lines, "Script processor for ASPX pages were detected to run under .NET Framework version: "
                               "v2.0.50727"));
    if (c.registered) {
      EXPECT_TRUE(hasLine(lines, "Configuring ZVWORKER to act as IIS ASP.NET Identity account"));
      // The list must hold the worker account and nothing else.
      EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc").list("AspNetAccessAccounts"),
                std::vector<std::string>{"ZVWORKER"});
      auto worker = zv::system::findAccount("ZVWORKER");
      ASSERT_TRUE(worker);
      auto rights = zv::system::rightsOf(worker->sid);
      EXPECT_NE(std::find(rights.begin(), rights.end(), "SeImpersonatePrivilege"), rights.end());
    } else {
      // An account that does not exist here stops with its box.
      EXPECT_NE(run.output.find(std::string("Critical Error: ASPNET User account ") + c.identity +
                                " does not exist on this computer."),
                std::string::npos)
          << run.output;
    }
  }
  // The worker's identity does not carry over to the pool, which keeps IZV_ADMIN.
  EXPECT_EQ(text("IIS://localhost/w3svc/AppPools/ZelvaneAppPool", "WamUserName"), "IZV_ADMIN");
  // Entities are not expanded and nothing is fetched: a file that needs
  // them gives no identity.
  testsupport::WriteBytes(framework + "/v2.0.50727/CONFIG/machine.config",
                          "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY u SYSTEM \"file:///etc/hostname\">]>"
                          "<configuration><system.web><processModel userName=\"&u;\"/></system.web></configuration>");
  installertest::removeLog();
  runInstaller({"-", "ASPNET"}, kPassword + "\n");
  // The line is compared whole, so nothing may follow the colon and blank: the identity is empty,
  // with neither the entity's text nor a fallback to ASPNET.
  EXPECT_TRUE(hasLine(logMessages(), ".NET ASP Worker Process (aspnet_wp) Identity Account is: "));
}

TEST_F(WebSetUp, GeneralShutsDownAndTerminatesOnlyRecordedProcesses) {
  // The two set-ups create the packages under whose names the processes are recorded below.
  runInstaller({"-", "WEBMAIL", "/S"}, kPassword + "\n");
  runInstaller({"-", "WEBSTATS", "/S"}, kPassword + "\n");
  // Starts a sleeping child to play a component process. If the exec fails, the child leaves
  // through _exit, so it never goes on to run the test's own code.
  auto spawn = [] {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  pid_t mail = spawn(), stats = spawn(), stale = spawn();
  // Whatever the outcome, no sleeper outlives the test.
  struct Reaper {
    std::vector<pid_t> pids;
    ~Reaper() {
      for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{{mail, stats, stale}};
  // Between fork and exec a child still appears as the test program. Recording it then would store
  // the wrong executable, so the test waits until all three show as sleep.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    uint64_t t;
    std::string e;
    return cp::processIdentity(mail, t, e) && e.find("sleep") != std::string::npos &&
           cp::processIdentity(stats, t, e) && e.find("sleep") != std::string::npos &&
           cp::processIdentity(stale, t, e) && e.find("sleep") != std::string::npos;
  }, 10000));
  ASSERT_TRUE(cp::recordInstance("Zelvane", mail));
  ASSERT_TRUE(cp::recordInstance("Zelvane Statistics", stats));
  ASSERT_TRUE(cp::recordInstance("Zelvane Statistics", stale));
  // A number recorded for a process that has since been another: left alone.
  cp::update([&](auto& apps) {
    for (auto& a : apps)
      for (auto& i : a.instances)
        if (i.processId == stale) i.startTime += 1;
  });
  runInstaller({"pw", "GENERAL", "/SC"});
  // "/SC" asks every application to shut down, including those with no process recorded.
  for (const auto& a : cp::applications()) EXPECT_GT(a.shutdowns, 0) << a.name;

  runInstaller({"pw", "GENERAL", "/TC"});
  // The recorded processes end (waited for as they do), the stale record's stays.
  for (pid_t pid : {stats, mail}) {
    int status = 0;
    // The processes are children of this test and stay as zombies until collected, so the wait
    // polls waitpid and not the process list.
    EXPECT_TRUE(testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000)) << pid;
    // Ended by a signal, and not by the sleep running out.
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  // The other two are already collected and their numbers may be given to new processes, so the
  // reaper must no longer signal them.
  reaper.pids = {stale};
  int status = 0;
  // A result of 0 means the child is still running: its number matched the record, but the start
  // time was off by one.
  EXPECT_EQ(::waitpid(stale, &status, WNOHANG), 0);
  // Every record is dropped, even the stale one whose process was left running.
  for (const auto& a : cp::applications()) EXPECT_TRUE(a.instances.empty()) << a.name;
}

TEST_F(WebSetUp, SnapInRegistrations) {
  const std::string snapIns = "SOFTWARE\\Zelvane\\Console\\SnapIns";
  zv::reg::deleteKey(Hive::LocalMachine, snapIns);
  // The name must begin with "Zelvane" in that exact case: the first two go, while "Other Product"
  // and "zelvane lower" stay.
  const std::pair<const char*, const char*> fixtures[] = {
      {"{A1}", "Zelvane Console"}, {"{A2}", "Zelvane SMTP"}, {"{B1}", "Other Product"}, {"{B2}", "zelvane lower"}};
  for (auto [id, name] : fixtures) {
    zv::reg::setString(Hive::LocalMachine, snapIns + "\\" + id, "NameString", name);
    // Gives every snap-in key a subkey, so removal has to take the whole tree and not just an
    // empty key.
    zv::reg::createKey(Hive::LocalMachine, snapIns + "\\" + id + "\\NodeTypes");
  }
  // Two decoys whose names resemble the product's libraries but which are not DLLs; the exact log
  // comparison below leaves no room for a line about them.
  testsupport::WriteBytes(webtest::appDir() + "/zvadminNotALibrary.txt", "x");
  testsupport::WriteBytes(webtest::appDir() + "/ZVADMI.txt", "x");
  runInstaller({"pw", "MMCDEREG"});
  std::vector<std::string> expected = {"BEGIN INSTALLATION - MMC SNAP-IN REMOVAL", "MMCDeleteSnapIn - Zelvane Console",
                                       "MMCDeleteSnapIn - Zelvane SMTP", "END INSTALLATION - MMC SNAP-IN REMOVAL"};
  auto lines = logMessages();
  // The last logged line is left out of the comparison.
  lines.pop_back();
  EXPECT_EQ(lines, expected);
  auto left = zv::reg::subkeys(Hive::LocalMachine, snapIns);
  // Sorted so that the check does not depend on the order in which the registry lists its keys.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"{B1}", "{B2}"}));

  installertest::removeLog();
  runInstaller({"pw", "MMCREG"});
  // The settings object was not registered before: the check says so.
  expected = {"BEGIN INSTALLATION - MMC SNAP-IN REGISTRATION ONLY", "ZVAOSO.DLL not registered correctly",
              "Registered - ZVAOSO.DLL", "END INSTALLATION - MMC SNAP-IN REGISTRATION ONLY"};
  lines = logMessages();
  lines.pop_back();
  EXPECT_EQ(lines, expected);

  // The two foreign snap-ins are still there, so the whole key is deleted to test registration
  // without it.
  zv::reg::deleteKey(Hive::LocalMachine, snapIns);
  installertest::removeLog();
  runInstaller({"pw", "MMC"});
  lines = logMessages();
  EXPECT_TRUE(hasLine(lines, "BEGIN INSTALLATION - MMC SNAP-IN REGISTRATION"));
  EXPECT_FALSE(hasLine(lines, "Registered - ZVAOSO.DLL"));
  // Without the snap-in key the registration ends there.
  EXPECT_FALSE(hasLine(lines, "END INSTALLATION - MMC SNAP-IN REGISTRATION"));
}

}  // namespace
