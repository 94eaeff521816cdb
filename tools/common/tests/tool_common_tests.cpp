// The tools' shared routines over a temporary installation: fields, the
// registry routines and their fall-backs, folders, outside programs, the
// log, service states and logons, the console registrations' clean-up, the
// string encryption, the system details, the wait window and the prompts
// of command-line runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/console/controls.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "tools/common/tests/tool_test_home.h"
#include "tools/common/command_line_prompts.h"
#include "tools/common/console_registrations.h"
#include "tools/common/crypto.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_log.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_services.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/common/wait_window.h"

namespace {

using zv::reg::Hive;
namespace tools = zv::tools;

using tooltest::home;

// Checks the shared tool routines against registry entries, files, child processes and environment
// variables rather than mocks. Such state outlives a single test, so tests first delete the values
// whose absence they check, and several put back what they changed. Two fixtures prepare more: one
// registers services and the lists that name them, the other pairs a log with a temporary error
// stream. Callbacks for notices and log lines are lambdas that collect into vectors, which are
// then compared as a whole or checked for being empty.
TEST(ToolStrings, SmallTexts) {
  // The length 3 is needed to keep the NUL in the expected text; without it the string would end
  // at "ab".
  EXPECT_EQ(tools::nullTerminate("ab"), std::string("ab\0", 3));
  EXPECT_EQ(tools::upper("aB1z"), "AB1Z");
  EXPECT_TRUE(tools::equalsNoCase("Main", "MAIN"));
  EXPECT_EQ(tools::trimmed(" \t a b \t"), "a b");
  // Fields are counted from 1, so 2 picks the part after the separator.
  EXPECT_EQ(tools::getField("a::b", "::", 2), "b");  // the common routine
}

// A missing value reads as an empty string or 0, so the readers alone cannot tell a missing number
// from a stored 0.
TEST(ToolRegistry, ReadersWriterAndDeleters) {
  const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\ToolTest";
  EXPECT_EQ(tools::readLocalString(key, "Missing"), "");
  EXPECT_EQ(tools::readLocalDWORD(key, "Missing"), 0u);

  // An empty text is stored as one space; the "?" stand-by on the next line would show if nothing
  // had been written.
  EXPECT_TRUE(tools::setLocalValue(Hive::LocalMachine, key, "Empty", "", zv::reg::REG_SZ));
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, key, "Empty").value_or("?"), " ");
  // Text for a DWORD must be a whole number: empty text and "12x" are refused and leave no value
  // behind, while spaces around " 42 " are dropped.
  EXPECT_FALSE(tools::setLocalValue(Hive::LocalMachine, key, "Number", "", zv::reg::REG_DWORD));
  EXPECT_FALSE(tools::setLocalValue(Hive::LocalMachine, key, "Number", "12x", zv::reg::REG_DWORD));
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, key, "Number").has_value());
  EXPECT_TRUE(tools::setLocalValue(Hive::LocalMachine, key, "Number", " 42 ", zv::reg::REG_DWORD));
  EXPECT_EQ(tools::readLocalDWORD(key, "Number"), 42u);
  // The string reader also takes a DWORD and gives it in decimal; the DWORD reader does not
  // convert the other way.
  EXPECT_EQ(tools::readLocalString(key, "Number"), "42");
  // A number stored as text is no DWORD.
  tools::writeLocalValue(key, "Text", "7");
  EXPECT_EQ(tools::readLocalDWORD(key, "Text"), 0u);
  EXPECT_EQ(tools::readLocalString(key, "Text"), "7");

  // The classes root is read from SOFTWARE\Classes of the local machine, so the reader is given
  // only the part below it.
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Classes\\Probe.Class", "Library", "/x/probe.so");
  EXPECT_EQ(tools::readClassesRootString("Probe.Class", "Library"), "/x/probe.so");

  // The deleters return an error code, 0 for success, so deleting the same value twice tells the
  // second caller that it was gone.
  EXPECT_EQ(tools::deleteLocalValue(key, "Text"), 0u);
  EXPECT_EQ(tools::deleteLocalValue(key, "Text"), tools::kErrorFileNotFound);
  zv::reg::createKey(Hive::LocalMachine, key + "\\Parent\\Child");
  // A key that still has a subkey is refused, so a tree must be taken down from the leaves: Child
  // first, then Parent.
  EXPECT_EQ(tools::deleteLocalKey(key, "Parent"), tools::kErrorAccessDenied);
  EXPECT_EQ(tools::deleteLocalKey(key + "\\Parent", "Child"), 0u);
  EXPECT_EQ(tools::deleteLocalKey(key, "Parent"), 0u);
  EXPECT_EQ(tools::deleteLocalKey(key, "Parent"), tools::kErrorFileNotFound);
}

// The plain getter reports just what is registered, empty if nothing is; the OrDefault forms fall
// back to a folder of the installation. The value is deleted first so that the fall-back is what
// gets tested.
TEST(ToolConfig, FoldersAndTheirFallBacks) {
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  EXPECT_EQ(tools::rootKey(), root);
  zv::reg::deleteValue(Hive::LocalMachine, root, "Configuration Directory");
  EXPECT_EQ(tools::getConfigurationDirectory(), "");
  EXPECT_EQ(tools::configurationDirectoryOrDefault(), home("config"));
  EXPECT_EQ(tools::connectorRootDirectoryOrDefault(), home("queues"));
  zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", home("elsewhere"));
  EXPECT_EQ(tools::getConfigurationDirectory(), home("elsewhere"));
  EXPECT_EQ(tools::configurationDirectoryOrDefault(), home("elsewhere"));
  zv::reg::deleteValue(Hive::LocalMachine, root, "Configuration Directory");
  // The mail root is derived, not stored: POSTOFFICES is appended to the registered data folder.
  zv::reg::setString(Hive::LocalMachine, root, "Data Directory", home("data"));
  EXPECT_EQ(tools::mailRootOrDefault(), home("data") + "/POSTOFFICES");
  // Removed again so that later tests meet the default folders.
  zv::reg::deleteValue(Hive::LocalMachine, root, "Data Directory");

  std::string name = tools::getLocalComputerName();
  EXPECT_FALSE(name.empty());
  // The host's name is not known here, so only its form is checked: upper case already, and no
  // domain part after a dot.
  EXPECT_EQ(name, tools::upper(name));
  EXPECT_EQ(name.find('.'), std::string::npos);
}

// Each part of the path is matched without regard to case and returned as spelled on disk.
// Backslashes count as separators and one at the end is dropped; a part that does not exist, or a
// relative path, gives an empty string.
TEST(ToolConfig, LongPathNamesAreLookedUpWithoutRegardToCase) {
  testsupport::MakeFolder(home("Long Folder/Inner"));
  testsupport::WriteBytes(home("Long Folder/Inner/File.TXT"), "x");
  EXPECT_EQ(tools::getLongPathName(home("long folder/INNER/file.txt")), home("Long Folder/Inner/File.TXT"));
  EXPECT_EQ(tools::getLongPathName(home("long folder\\inner\\")), home("Long Folder/Inner"));
  EXPECT_EQ(tools::getLongPathName(home("missing/Inner/File.TXT")), "");
  EXPECT_EQ(tools::getLongPathName("relative/path"), "");
}

// The child's exit code is passed through, but a program that cannot start, an empty vector and a
// death by signal all give 1. A caller that must tell these from a real exit code 1 needs more
// than the result, such as the started flag used below.
TEST(ToolShell, ProgramsRunFromArgumentVectors) {
  EXPECT_EQ(tools::runAndWait({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(tools::runAndWait({"/nonexistent/program"}), 1);
  EXPECT_EQ(tools::runAndWait(std::vector<std::string>{}), 1);
  // Killed by a signal: no exit code to read.
  EXPECT_EQ(tools::runAndWait({"/bin/sh", "-c", "kill -9 $$"}), 1);

  std::string output;
  // The script prints the line it read in brackets and then its folder, so one output text proves
  // the fed "y", the working folder and the capture together.
  tools::RunRequest request = tools::answeringYes({"/bin/sh", "-c", "read answer; echo \"[$answer]\"; pwd"});
  request.workingFolder = home("config");
  request.output = &output;
  // Starts as false so that true can only come from the run; request holds pointers to these
  // locals, which must outlive the call.
  bool started = false;
  request.started = &started;
  EXPECT_EQ(tools::runAndWait(request), 0);
  EXPECT_TRUE(started);
  EXPECT_EQ(output, "[y]\n" + home("config") + "\n");

  // An argument is never read by a shell.
  output.clear();
  // If a shell read the argument, the part after the semicolon would create a file; echo has to
  // print it word for word instead.
  request = tools::RunRequest{.argv = {"/bin/echo", "a; touch " + home("hacked")}, .output = &output};
  EXPECT_EQ(tools::runAndWait(request), 0);
  EXPECT_EQ(output, "a; touch " + home("hacked") + "\n");
  EXPECT_FALSE(testsupport::Exists(home("hacked")));

  // A program that reads nothing of a large input does not hold the tool.
  request = tools::RunRequest{.argv = {"/bin/true"}, .input = std::string(1 << 20, 'x')};
  // The input of 1,048,576 bytes is more than a Linux pipe holds by default, so it cannot all be
  // handed over before /bin/true ends. The writer has to cope with the closed pipe and still
  // return the child's 0.
  EXPECT_EQ(tools::runAndWait(request), 0);
}

// WinDir counts only while HOMEPATH is unset or empty. With neither set, the folder lies in the
// installation; with HOMEPATH empty, WinDir's /winroot is taken; with HOMEPATH filled, the
// installation's folder is back although WinDir is still set. Both are unset at the end, since the
// environment is shared by the whole process.
TEST(ToolShell, WindowsFolder) {
  ::unsetenv("HOMEPATH");
  ::unsetenv("WinDir");
  EXPECT_EQ(tools::getWindowsFolder(), home("system/windows"));
  EXPECT_EQ(tools::getSystemFolder(), home("system/windows/system32"));
  ::setenv("WinDir", "/winroot", 1);
  ::setenv("HOMEPATH", "", 1);
  EXPECT_EQ(tools::getWindowsFolder(), "/winroot");
  ::setenv("HOMEPATH", "/somewhere/else", 1);
  // HOMEPATH acts only as a switch here: its own value does not appear in the result.
  EXPECT_EQ(tools::getWindowsFolder(), home("system/windows"));
  ::unsetenv("HOMEPATH");
  ::unsetenv("WinDir");
}

// Reads the file back raw, so the masking is checked on what reached the disk and not on what the
// log object would report.
TEST(ToolLog, LinesMaskedAndDeleted) {
  tools::ToolLog log("Probe.Log");
  EXPECT_EQ(log.path(), home("logs/Probe.Log"));
  // Clears any earlier file, as the count of lines below expects only the three written here.
  log.remove();
  log.addSecret("s3cret!pw");
  log.write("first line");
  log.write("the password s3cret!pw and again s3cret!pw");
  // The line break inside the text becomes one space, so one write stays one line; the count of
  // three below would be four otherwise.
  log.write("a box\r\nof two lines");
  std::string text = testsupport::ReadBytes(log.path());
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("\tthe password ******** and again ********\r\n"), std::string::npos);
  EXPECT_NE(text.find("\ta box of two lines\r\n"), std::string::npos);
  // "<general date> TAB <text> CR LF", three lines.
  size_t lines = 0;
  // Steps two characters past each hit, the length of CR LF, so no line end is counted twice.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 3u);
  std::string first = text.substr(0, text.find("\r\n"));
  size_t tab = first.find('\t');
  ASSERT_NE(tab, std::string::npos);
  std::string date = first.substr(0, tab);
  // The time of the run is not known, so the date is checked by its shape: a minimum length, AM or
  // PM at the end and two slashes.
  EXPECT_TRUE(date.size() >= 18 && (date.ends_with(" AM") || date.ends_with(" PM"))) << date;
  EXPECT_EQ(std::count(date.begin(), date.end(), '/'), 2);
  // Only the owner may read or write the log.
  EXPECT_EQ(testsupport::ModeOf(log.path()), 0600);
  log.remove();
  EXPECT_FALSE(testsupport::Exists(log.path()));
  log.remove();  // a missing log is no error
}

// A log the service user replaced by a link, or by a second name of another
// file, is not written through; nor is a log folder that is a link.
TEST(ToolLog, NeverWrittenThroughALink) {
  // The target's content is the witness: it is compared after the writes, and any line that got
  // through a link would show in it.
  const std::string outside = home("outside");
  testsupport::MakeFolder(outside);
  testsupport::WriteBytes(outside + "/target", "root's own\n");
  tools::ToolLog log("Linked.Log");
  ASSERT_EQ(::symlink((outside + "/target").c_str(), log.path().c_str()), 0);
  // The write has no result to check; that it was dropped is seen when the target is compared
  // further down.
  log.write("a line");
  log.remove();  // removes the link, not what it leads to
  EXPECT_FALSE(testsupport::Exists(log.path()));
  // A hard link is an ordinary file with a second name, so a check for symbolic links alone would
  // let this write through.
  ASSERT_EQ(::link((outside + "/target").c_str(), log.path().c_str()), 0);
  log.write("a line");
  EXPECT_EQ(testsupport::ReadBytes(outside + "/target"), "root's own\n");
  ::unlink(log.path().c_str());
  // The log object is made before its folder becomes a link, so the folder has to be checked at
  // the time of writing.
  tools::ToolLog elsewhere("Moved.Log", home("linked-logs"));
  ASSERT_EQ(::symlink(outside.c_str(), home("linked-logs").c_str()), 0);
  elsewhere.write("a line");
  EXPECT_FALSE(testsupport::Exists(outside + "/Moved.Log"));
  EXPECT_EQ(testsupport::ReadBytes(outside + "/target"), "root's own\n");
  ::unlink(home("linked-logs").c_str());
  testsupport::RemoveTree(outside);
}

// Run as root, a tool starts no program that another user could have put
// in place (its folder theirs), and says why when asked.
TEST(ToolShell, AsRootNoProgramAnotherUserCouldChange) {
  // Without root the chown below would fail, and the rule under test concerns only runs as root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (the suite runs as root in CI)";
  const std::string theirs = home("theirs");
  testsupport::MakeFolder(theirs);
  testsupport::WriteBytes(theirs + "/regsvr32", "#!/bin/sh\ntouch " + home("marker") + "\n");
  ::chmod((theirs + "/regsvr32").c_str(), 0755);
  // Only the folder is given away; the program file stays root's. That is enough for refusal,
  // because the owner of a folder can replace the files in it.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  std::string output;
  // Starts as true so that false must have been set by runAndWait.
  bool started = true;
  EXPECT_EQ(tools::runAndWait(tools::RunRequest{.argv = {theirs + "/regsvr32", "/s", "x.dll"}, .output = &output,
                                                .started = &started}),
            1);
  EXPECT_FALSE(started);
  // The reason is put into the same output text that would have held the program's own output.
  EXPECT_NE(output.find("was not run"), std::string::npos) << output;
  EXPECT_FALSE(testsupport::Exists(home("marker")));
  testsupport::RemoveTree(theirs);
}

// Registers three services, one of them disabled, and four entries that name services in different
// ways: One and Three name registered services, Two names a service that does not exist, and Four
// has no ServiceName at all. Code that walks the lists has to get past the last two.
class ToolServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    for (const char* name : {"ZVTESTA", "ZVTESTB", "ZVTESTOFF"}) {
      // SetUp runs before each test, so services left by the one before are removed first.
      zv::service::remove(name);
      ASSERT_TRUE(zv::service::install({.name = name, .displayName = name, .imagePath = "/bin/true",
                                        .startType = zv::service::SERVICE_DEMAND_START}));
    }
    // Start type 4 is "disabled" in the Windows service registry; it is written straight into the
    // service's key after the installation.
    zv::reg::setDword(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\ZVTESTOFF", "Start", 4);
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Agents");
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services");
    zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Agents\\One", "ServiceName", "ZVTESTA");
    zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Two", "ServiceName", "ZVMISSING");
    zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\Three", "ServiceName", "ZVTESTB");
    zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\Four", "Other", "x");
  }
  void TearDown() override { ::unsetenv("ZELVANE_SERVICE_MANAGER"); }
  // Reads the logon account from ObjectName, where Windows keeps it in the service's key; a
  // missing value gives an empty string, which no expectation here accepts.
  static std::string account(const char* service) {
    return zv::reg::getString(Hive::LocalMachine, std::string("SYSTEM\\CurrentControlSet\\Services\\") + service,
                              "ObjectName")
        .value_or("");
  }
};

TEST_F(ToolServices, StateTexts) {
  EXPECT_EQ(tools::getServiceStateText("ZVTESTA"), "Stopped");
  // This service is not running either, but the disabled start type takes precedence over
  // "Stopped".
  EXPECT_EQ(tools::getServiceStateText("ZVTESTOFF"), "Disabled");
  // 1060 is the Windows error for a service that does not exist; the number also fills the place
  // of the message text.
  EXPECT_EQ(tools::getServiceStateText("ZVNOSUCHSERVICE"), "Error - 1060: 1060");
}

TEST_F(ToolServices, LogonAccountsOfTheSuitesServices) {
  std::vector<std::string> notices;
  tools::ToolServices services([&](const std::string& text) { notices.push_back(text); });
  // An account without a domain is stored with ".\" in front, meaning the local machine.
  services.setAllServicesLogon("IZV_SYSTEM", "pw", "");
  EXPECT_EQ(account("ZVTESTA"), ".\\IZV_SYSTEM");
  EXPECT_EQ(account("ZVTESTB"), ".\\IZV_SYSTEM");
  EXPECT_TRUE(notices.empty());  // a service that is not registered is left alone

  // The last argument lists services to leave out, separated by spaces. ZVTESTB therefore keeps
  // the account of the first call, and a name that matches nothing does no harm. An account that
  // already has a domain is stored as given.
  services.setAllServicesLogon("HOST\\Other", "pw", "ZVTESTB ZVSOMETHING");
  EXPECT_EQ(account("ZVTESTA"), "HOST\\Other");
  EXPECT_EQ(account("ZVTESTB"), ".\\IZV_SYSTEM");  // excluded
  // LocalSystem is a built-in account and gets no ".\" prefix, unlike a plain user name.
  services.setServiceLogon("ZVTESTA", "LocalSystem", "");
  EXPECT_EQ(account("ZVTESTA"), "LocalSystem");
}

// The snap-in's own key lists its node types by name, and each of those has a second key of its
// own in the common list. Removal has to cover both places.
TEST(ConsoleRegistrations, SnapInAndNodeTypesRemoved) {
  const std::string snapIns = tools::consoleSnapInsKey(), nodeTypes = tools::consoleNodeTypesKey();
  const std::string snapIn = snapIns + "\\{SNAP}";
  for (const char* part : {"\\NodeTypes\\{N1}", "\\NodeTypes\\{N2}", "\\Extension", "\\StandAlone"})
    zv::reg::createKey(Hive::LocalMachine, snapIn + part);
  zv::reg::setString(Hive::LocalMachine, snapIn, "Name", "Probe");
  for (const char* node : {"{N1}", "{N2}"}) {
    std::string key = nodeTypes + "\\" + node;
    for (const char* part : {"\\Extensions\\NameSpace", "\\Extensions\\Task", "\\Extensions\\ContextMenu",
                             "\\Extensions\\PropertySheet", "\\DynamicExtensions"})
      zv::reg::createKey(Hive::LocalMachine, key + part);
  }
  // No snap-in entry here lists {OTHER}, so it must survive the removal.
  zv::reg::createKey(Hive::LocalMachine, nodeTypes + "\\{OTHER}\\Extensions\\NameSpace");
  tools::removeSnapInRegistration("{SNAP}", true);
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, snapIn));
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, nodeTypes + "\\{N1}"));
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, nodeTypes + "\\{N2}"));
  EXPECT_TRUE(zv::reg::keyExists(Hive::LocalMachine, nodeTypes + "\\{OTHER}\\Extensions\\NameSpace"));

  // A node type that keeps a subkey of its own stops the loop; the other
  // keys are still tried.
  zv::reg::createKey(Hive::LocalMachine, snapIn + "\\NodeTypes\\{N3}\\Stuck");
  zv::reg::createKey(Hive::LocalMachine, snapIn + "\\Extension");
  // The entry below the snap-in stays because of its Stuck subkey, yet this key of the same node
  // type must still go.
  zv::reg::createKey(Hive::LocalMachine, nodeTypes + "\\{N3}\\DynamicExtensions");
  tools::removeSnapInRegistration("{SNAP}", true);
  EXPECT_TRUE(zv::reg::keyExists(Hive::LocalMachine, snapIn + "\\NodeTypes\\{N3}\\Stuck"));
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, snapIn + "\\Extension"));
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, nodeTypes + "\\{N3}"));

  std::vector<std::string> lines;
  auto log = [&](const std::string& line) { lines.push_back(line); };
  // The first check finds no class and logs one line; the second finds the class and its file and
  // logs nothing. Comparing the whole vector with a single line proves both.
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Classes\\ZVAOSO.Setting");
  tools::checkRuntimeRegistration(log);
  // An empty file is enough, so the check does not depend on loading the library.
  testsupport::WriteBytes(home("bin/ZVAOSO.so"), "");
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Classes\\ZVAOSO.Setting", "Library", home("bin/ZVAOSO.so"));
  tools::checkRuntimeRegistration(log);
  EXPECT_EQ(lines, std::vector<std::string>{"ZVAOSO.DLL not registered correctly"});
}

TEST(Crypto, RoundTripWithThePassPhraseOfTheInstallation) {
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory", ZV_APP_DIR);
  // Without a stored pass phrase, Decrypt has to fail and leave the target empty; the later
  // Encrypt is what brings a phrase into being.
  zv::reg::deleteValue(Hive::LocalMachine, tools::kCryptoSettingsKey, tools::kCryptoPassPhraseValue);
  {
    tools::Crypto nothing;
    nothing.SourceString = "abc";
    EXPECT_EQ(nothing.Decrypt(), 0);  // no pass phrase yet
    EXPECT_EQ(nothing.TargetString, "");
  }
  tools::Crypto crypto;
  crypto.SourceString = "Secret Password 1";
  ASSERT_EQ(crypto.Encrypt(), 1);
  std::string encrypted = crypto.TargetString;
  EXPECT_FALSE(encrypted.empty());
  EXPECT_EQ(encrypted.find("Secret"), std::string::npos);
  // Kept for two uses: checking its length and characters, and putting it back after it is
  // replaced below.
  std::string phrase = tools::cryptoPassPhrase(false);
  EXPECT_EQ(phrase.size(), tools::kCryptoPassPhraseLength);
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char c : phrase) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << phrase;

  // A new object, so the phrase must come from the stored settings and not from what the first
  // object remembers.
  tools::Crypto back;
  back.SourceString = encrypted;
  ASSERT_EQ(back.Decrypt(), 1);
  EXPECT_EQ(back.TargetString, "Secret Password 1");

  // Another installation's pass phrase decrypts nothing readable.
  zv::reg::setString(Hive::LocalMachine, tools::kCryptoSettingsKey, tools::kCryptoPassPhraseValue, "OtherPhrase");
  tools::Crypto other;
  other.SourceString = encrypted;
  // The result is not checked, as a wrong phrase may either fail or yield garbage; only the text
  // must differ.
  other.Decrypt();
  EXPECT_NE(other.TargetString, "Secret Password 1");
  // Restores the phrase so that the settings again fit what was encrypted with it.
  zv::reg::setString(Hive::LocalMachine, tools::kCryptoSettingsKey, tools::kCryptoPassPhraseValue, phrase);

  tools::Crypto empty;
  EXPECT_EQ(empty.Encrypt(), 0);  // the library encrypts no empty text
  EXPECT_EQ(empty.TargetString, "");
}

TEST(OSDetails, StandInValuesWrittenWhenMissing) {
  const char* versionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const char* productKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  zv::reg::deleteKey(Hive::LocalMachine, versionKey);
  zv::reg::deleteKey(Hive::LocalMachine, productKey);
  {
    tools::OSDetails details;
    EXPECT_FALSE(details.IsNT4());
    EXPECT_TRUE(details.IsWin2K());
    EXPECT_EQ(details.OSProductType(), 3);
  }
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, versionKey, "CurrentVersion").value_or(""), "5.0");
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, productKey, "ProductType").value_or(""), "ServerNT");
  EXPECT_EQ(tools::windowsVersion().major, 5);

  // A new object is made after each change of the registry, so no answer depends on what an
  // earlier one had read.
  zv::reg::setString(Hive::LocalMachine, productKey, "ProductType", "LanmanNT");
  EXPECT_EQ(tools::OSDetails().OSProductType(), 2);
  zv::reg::setString(Hive::LocalMachine, versionKey, "CurrentVersion", "4.0");
  {
    tools::OSDetails details;
    EXPECT_TRUE(details.IsNT4());
    EXPECT_FALSE(details.IsWin2K());
    // The product type is still LanmanNT, which gave 2 before; under version 4.0 the answer is 0
    // whatever is stored there.
    EXPECT_EQ(details.OSProductType(), 0);
  }
  zv::reg::setString(Hive::LocalMachine, versionKey, "CurrentVersion", "6.1");
  // Despite its name this is also true for 6.1, so it must not be read as "exactly version 5.0".
  EXPECT_TRUE(tools::OSDetails().IsWin2K());
  EXPECT_EQ(tools::windowsVersion().minor, 1);

  // 0 means that no version is registered; the value set next is returned as it is.
  EXPECT_EQ(tools::iisMajorVersion(), 0);
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 6);
  EXPECT_EQ(tools::iisMajorVersion(), 6);

  EXPECT_TRUE(tools::isNTFSVolume(home("config")));
  EXPECT_FALSE(tools::isNTFSVolume(home("no-such-folder")));
  // A path that does not exist yet is accepted here, while isNTFSVolume answers false for a
  // missing folder.
  EXPECT_TRUE(tools::isOnNTFS(home("not-made-yet/either")));
  EXPECT_FALSE(tools::isOnNTFS(""));
}

TEST(WaitWindow, TextsToldInCommandLineRunsOnly) {
  std::vector<std::string> told;
  // With false as first argument nothing is told and the window does not become visible, even
  // after show.
  tools::WaitWindow window(false, [&](const std::string& t) { told.push_back(t); }, "first");
  window.setStatus("a step");
  window.show();
  EXPECT_TRUE(told.empty());
  EXPECT_FALSE(window.visible());

  tools::WaitWindow commandLine(true, [&](const std::string& t) { told.push_back(t); }, "first");
  // Replaces "first" before anything was shown, so that text never reaches the list.
  commandLine.setStatus("named before it shows");
  EXPECT_TRUE(told.empty());
  commandLine.show();
  commandLine.setStatus("second step");
  // The same text again is not told twice.
  commandLine.setStatus("second step");
  commandLine.hide();
  // Held back while hidden and told by the next show; only the latest text counts, as with the one
  // set before the first show.
  commandLine.setStatus("while hidden");
  commandLine.show();
  commandLine.close();
  EXPECT_EQ(told, (std::vector<std::string>{"named before it shows", "second step", "while hidden"}));
}

// Gives each test an empty log and an error stream of its own. Both tests use the same log file,
// hence the removal in SetUp; the temporary file vanishes when it is closed.
class CommandLinePromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.remove();
    errors = std::tmpfile();
  }
  void TearDown() override { std::fclose(errors); }
  // The flush and rewind are needed to turn from writing to reading on one stream. Reading to the
  // end leaves the position there.
  std::string errorText() {
    std::fflush(errors);
    std::rewind(errors);
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, errors)) > 0) out.append(buffer, n);
    return out;
  }
  tools::ToolLog log{"Prompts.Log"};
  FILE* errors = nullptr;
};

TEST_F(CommandLinePromptsTest, BoxesAnsweredFromInputOrByItsEnd) {
  using zv::console::MsgAnswer;
  using zv::console::MsgButtons;
  // The lines are used up in order: "no" answers the first box, "maybe" is refused and "YES" taken
  // by the second, the empty line gives the third its first button, and "retry" answers the
  // fourth. The last two boxes find no input left.
  std::istringstream input("no\nmaybe\nYES\n\nretry\n");
  tools::CommandLinePrompts prompts(&log, "Zelvane Installer", input, errors);
  EXPECT_EQ(prompts.MsgBox("Go on?", MsgButtons::YesNo), MsgAnswer::No);
  EXPECT_EQ(prompts.MsgBox("Really?", MsgButtons::YesNo, zv::console::MsgIcon::Question, "Question"), MsgAnswer::Yes);
  EXPECT_EQ(prompts.MsgBox("Empty line", MsgButtons::OkCancel), MsgAnswer::Ok);
  EXPECT_EQ(prompts.MsgBox("Again?", MsgButtons::RetryCancel), MsgAnswer::Retry);
  // The end of input takes the first button.
  EXPECT_EQ(prompts.MsgBox("At the end", MsgButtons::YesNoCancel), MsgAnswer::Yes);
  EXPECT_EQ(prompts.MsgBox("Told", MsgButtons::Ok), MsgAnswer::Ok);

  std::string err = errorText();
  EXPECT_NE(err.find("Zelvane Installer: Go on? [Yes/No]\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Question: Really? [Yes/No]\nPlease answer Yes/No.\n"), std::string::npos) << err;
  std::string text = log.read();
  // A box without a title of its own takes the one given to the prompts, and the log line ends
  // with the chosen answer in brackets.
  EXPECT_NE(text.find("\tZelvane Installer: Go on? [No]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tQuestion: Really? [Yes]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tZelvane Installer: At the end [Yes]\r\n"), std::string::npos) << text;
}

TEST_F(CommandLinePromptsTest, InputBoxesDialogsAndFiles) {
  log.addSecret("typed-secret");
  std::istringstream input("typed-secret\n\n");
  tools::CommandLinePrompts prompts(&log, "Tool", input, errors);
  // Starts as true so that InputBox has to clear it.
  bool cancelled = true;
  EXPECT_EQ(prompts.InputBox("Password?", "", "proposed", &cancelled), "typed-secret");
  EXPECT_FALSE(cancelled);
  // The empty line takes the proposed text, and so does the end of input on the next call.
  EXPECT_EQ(prompts.InputBox("Again?", "Title", "proposed"), "proposed");
  EXPECT_EQ(prompts.InputBox("At the end?", "Title", "proposed"), "proposed");

  // A form without controls whose two flags show that ShowModal still loads and unloads it, so
  // code relying on those events works even though the dialog is not displayed.
  struct Dialog : zv::console::Form {
    Dialog() : Form("frmDialog", "A Dialog", {}) {}
    void Load() override { loaded = true; }
    void Unloaded() override { unloaded = true; }
    bool loaded = false, unloaded = false;
  } dialog;
  prompts.ShowModal(dialog);
  EXPECT_TRUE(dialog.loaded);
  EXPECT_TRUE(dialog.unloaded);
  EXPECT_EQ(prompts.ChooseFile({.title = "Pick"}), "");
  EXPECT_EQ(prompts.RunAndWait({"/bin/sh", "-c", "exit 4"}), 4);
  // A program that cannot start gives -1 here, where tools::runAndWait gives 1.
  EXPECT_EQ(prompts.RunAndWait({"/nonexistent/program"}), -1);

  std::string text = log.read();
  EXPECT_EQ(text.find("typed-secret"), std::string::npos);
  // The line ends right after the question, so the typed answer is not logged; the empty title was
  // replaced by "Tool".
  EXPECT_NE(text.find("\tTool: Password?\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tA Dialog: this dialog cannot be shown in a command-line run and was closed\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\tPick: no file can be chosen in a command-line run\r\n"), std::string::npos) << text;
}

}  // namespace
