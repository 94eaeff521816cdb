// zvsystem run as a child over a temporary installation: the permission
// editor's transcripts (acl edit) checked with acl show and, for POSIX
// users and groups, with getfacl; the stand-in programs it also is (cacls,
// net, setacl, zvsetpriv); the account listing and the logon check.
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/system_store.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/installer/permissions/editor_state.h"

// Starts the built zvsystem program as a child process and compares its exit codes, its text and
// the state it leaves behind with literal expectations. run() is the usual way in: it feeds input
// from a file and collects both output streams in another; the Editor fixture adds helpers that
// make one edit and read the result back through acl show. Accounts, rights and registry values
// are also set and read directly in this process, so parent and children must work on the same
// installation. That installation lasts for the whole process, while the tree folder is renewed
// before each Editor test. One test calls the permission editor's routines without a child.
extern char** environ;

namespace sys = zv::system;
using zv::reg::Hive;

namespace {

// The static inside the function is built on the first call, so callers need not care about
// initialisation order. There is one home per process: what a test writes to the registry or the
// accounts is still there for the tests after it.
testsupport::TempHome& installation() {
  static testsupport::TempHome home("system-tool", {"registry", "run", "logs", "tree"});
  return home;
}
// Binding this reference at namespace scope makes the home exist before the first test runs. The
// fixture's SetUpTestSuite calls sys::addUser without calling installation() itself, so it relies
// on this.
const testsupport::TempHome& kInstallation = installation();

struct Outcome {
  // Stays -1 when the child could not be started, which matches none of the expected exit codes.
  int exitCode = -1;
  std::string output;
};

// argv[0] may name the program by another name: it runs as that program.
Outcome run(std::vector<std::string> argv, const std::string& input = "", const std::string& as = "") {
  // The same two file names serve all calls, so runs must follow one another; the output is copied
  // into the Outcome before the next run truncates it.
  std::string in = installation().path("run/in.txt"), out = installation().path("run/out.txt");
  // Written even when the input is empty: the child's open for reading needs the file, and a
  // program that asks a question then meets end of input instead of an earlier run's answer.
  testsupport::WriteBytes(in, input);
  std::string program = ZVSYSTEM_PROGRAM;
  if (!as.empty()) {
    // A link such as run/CACLS stands in for the program under that name. An old link is unlinked
    // first because symlink fails on a name that exists.
    program = installation().path("run/" + as);
    ::unlink(program.c_str());
    ::symlink(ZVSYSTEM_PROGRAM, program.c_str());
  }
  // argv[0] must be the link's path, since the program picks its role by the name it was started
  // by.
  argv.insert(argv.begin(), program);
  // These point into the strings of argv, so argv must be complete before this and stay unchanged
  // until the spawn. The closing null pointer is how posix_spawn finds the end of the list.
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // The child carries out these actions in the order they were added. Output is opened on
  // descriptor 1 before 1 is copied to 2; the other way round, errors would go to the test's own
  // output and be missing from the transcript.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  Outcome r;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ) == 0) {
    // A negative result is treated as a child that has not ended. It is stopped so that it cannot
    // go on writing to out.txt while the next run uses it.
    r.exitCode = testsupport::WaitProgram(pid, 120000);
    if (r.exitCode < 0) testsupport::StopProgram(pid, 5000);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.output = testsupport::ReadBytes(out);
  return r;
}

// Cuts at line feeds only: a carriage return stays in the line, and a final line feed adds no
// empty element. "a\n\nb\n" gives "a", "" and "b"; an empty text gives no elements.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string computer() { return sys::computerName(); }
// Looks the account up in this process, so expected entries need no fixed SIDs. An unknown name
// gives "?", which equals no SID and makes the comparison fail visibly.
std::string sidOf(const std::string& name) {
  sys::AccountName a;
  return sys::lookupAccountName(name, a) ? a.sid : "?";
}

// Base of the tests that change descriptors. An edit and the look at its result are separate child
// processes, so what show() returns has been stored, not merely held in the editor's memory.
struct Editor : ::testing::Test {
  // Runs once, before the first Editor test. The accounts are not removed afterwards, so tests
  // needing an account without groups or rights add one under a name of its own, such as NETTER or
  // LISTED.
  static void SetUpTestSuite() {
    sys::addUser("IZV_ADMIN", "pw", "", 0);
    sys::addUser("IZV_USER", "pw", "", 0);
    sys::addUser("daemon", "pw", "", 0);  // a POSIX user too
  }
  // Lets every test reuse short names like d and f.txt without meeting the entries of an earlier
  // test.
  void SetUp() override { testsupport::FreshFolder(tree()); }
  std::string tree(const std::string& relative = "") const {
    return relative.empty() ? installation().path("tree") : installation().path("tree/" + relative);
  }
  // The editor's lines for a switch text.
  Outcome edit(const std::string& text) { return run({"acl", "edit", text}); }
  // The exit code check does not end the test: after a failure the error text comes back as lines,
  // and entries() then finds no ace lines in it.
  std::vector<std::string> show(const std::string& target) {
    Outcome r = run({"acl", "show", target});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return lines(r.output);
  }
  // The entries of acl show without their names: TYPE FLAGS MASK SID.
  std::vector<std::string> entries(const std::string& target) {
    // The cut drops the four characters "ace" and tab in front and the last tab with the name
    // behind it. From "ace, ALLOW, 0x03, 0x120089, SID, name" (tabs for the commas) remains
    // "ALLOW, 0x03, 0x120089, SID", the form ace() builds.
    std::vector<std::string> out;
    for (const std::string& l : show(target))
      if (l.rfind("ace\t", 0) == 0) out.push_back(l.substr(4, l.rfind('\t') - 4));
    return out;
  }
  // Relies on acl show printing the control line first; gives an empty text when nothing was
  // shown.
  std::string control(const std::string& target) {
    auto shown = show(target);
    return shown.empty() ? "" : shown[0];
  }
  // Flags and mask are compared as text, so they must be spelt as acl show prints them: 0x03 with
  // both digits, hexadecimal letters in capitals.
  std::string ace(const char* type, const char* flags, const char* mask, const std::string& account) {
    return std::string(type) + "\t" + flags + "\t" + mask + "\t" + sidOf(account);
  }
};

// The transcripts are compared in full, including the mix of carriage returns and bare line feeds.
// The target has to come first: in "/t " + f the path is taken for an unknown switch, and the
// missing file name is reported as well. Parser errors still end with exit code 0.
TEST_F(Editor, ParserMessages) {
  testsupport::WriteBytes(tree("f.txt"), "x");
  const std::string f = tree("f.txt");
  const std::string missing = "Error: Required Filename missing.\r\n\r\nRun XCACLS with /? for usage instructions\r\n";
  struct Case {
    std::string text;
    std::string output;
  } cases[] = {
      {f, missing + "\n"},
      {"/t " + f, "Error: Invalid flag " + f + ".\r\nPlease check the input and try again.\r\n" + missing + "\n"},
      {f + " /A", "Error: /A is no longer used.\r\nPlease refer to new /F and /S switches.\n"},
      {"/A " + f, "Error: /A is no longer used.\r\nPlease refer to new /F and /S switches." + missing + "\n"},
      {f + " /G user", "\n"},
      {f + " /e /?", "3\n"},
      {f + " HELP /bogus", "3\n"},
      {f + " /G a:Q",
       "\nError: Permission Code not recognized: Q\n\nError: Perm entered with /G not valid, ending script.\r\n"
       "Error: Valid Perm or Spec required when using /G, ending script.\r\n\n"},
      {f + " /G IZV_USER:F b:Q", "\nError: Permission Code not recognized: Q\n\nError: Invalid flag b:Q.\r\n"
                                   "Please check the input and try again.\r\n\n"},
      {f + " /SPEC Z", "/SPEC switch \"Z\" is invalid\r\n\n"},
      {f + " /O -x", "Error: Invalid flag -x.\r\nPlease check the input and try again.\r\n\n"},
      {f + " /I foo", "Error: Invalid flag foo.\r\nPlease check the input and try again.\r\n\n"},
      {f + " /user u /pass -Pw0rd-x", "Error: Invalid flag ********.\r\nPlease check the input and try again.\r\n\n"},
      {f + " /R a:b", "Error: User argument should not have a colon in it when using /R, ending script.\r\n\n"},
      {f + " /G", "Error: File/Directory \"" + f + "\" not found.\n"},  // no switch acted: nothing to do
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome r = edit(c.text);
    EXPECT_EQ(r.exitCode, 0);
    if (c.text == f + " /G") continue;
    EXPECT_EQ(r.output, c.output);
  }
  // Nothing was changed by any of them.
  EXPECT_TRUE(entries(f).empty());
  // With an account taken, a rejected one's message is dropped.
  Outcome r = edit(f + " /e /R a:b IZV_USER");
  EXPECT_EQ(r.output.find("colon"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Completed successfully."), std::string::npos) << r.output;
}

// Checks each permission letter twice, in the logged scope and in the stored entry. Defaults
// depend on the item: F gives flags 0x03 on a folder but 0x01 on a file. "R;B" makes two entries
// on a folder, 0x09 for R and 0x00 for B, and only the R entry on a file.
TEST_F(Editor, MasksAndScopesPerLetter) {
  testsupport::MakeFolder(tree("d"));
  testsupport::WriteBytes(tree("f.txt"), "x");
  struct Case {
    const char* entry;
    const char* item;  // "d" folder, "f.txt" file
    std::vector<std::pair<const char*, const char*>> flagsAndMasks;
    const char* logged;  // the Granting line's scope part
  } cases[] = {
      {"F", "d", {{"0x03", "0x1F01FF"}}, "F access for Current Folder, Subfolders and Files"},
      {"M", "d", {{"0x03", "0x1301BF"}}, "M access for Current Folder, Subfolders and Files"},
      {"X", "d", {{"0x03", "0x1200A9"}}, "X access for Current Folder, Subfolders and Files"},
      {"L", "d", {{"0x02", "0x1200A9"}}, "L access for Current Folder and Subfolders"},
      {"R", "d", {{"0x03", "0x120089"}}, "R access for Current Folder, Subfolders and Files"},
      {"W", "d", {{"0x03", "0x100116"}}, "W access for Current Folder, Subfolders and Files"},
      {"R2", "d", {{"0x09", "0x12008B"}}, "R2 access for Files Only"},
      {"RX", "d", {{"0x03", "0x1200A9"}}, "RX access for Current Folder, Subfolders and Files"},
      {"E", "d", {{"0x09", "0x100000"}}, "E access for Files Only"},
      {"R;B", "d", {{"0x09", "0x120089"}, {"0x00", "0x120000"}}, "B access for This Folder Only"},
      {"F", "f.txt", {{"0x01", "0x1F01FF"}}, "F access for Current Folder and Files"},
      {"R;B", "f.txt", {{"0x01", "0x120089"}}, "R access for Current Folder and Files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " on " + c.item);
    // There is no /e here, so each grant replaces the item's entries. That is what lets the rows
    // share one folder; with /e the expected lists would have to grow from row to row.
    Outcome r = edit("\"" + tree(c.item) + "\" /g IZV_USER:" + c.entry);
    EXPECT_EQ(r.exitCode, 0);
    // The log gives the account with its machine in front although the switch named it without
    // one.
    EXPECT_NE(r.output.find(std::string("Granting NTFS rights (") + c.logged + ") for \"" + computer() + "\\IZV_USER\""),
              std::string::npos)
        << r.output;
    std::vector<std::string> expected;
    // The expected entries stand in the order of the letters, R before B, because the comparison
    // covers the order of the stored list too.
    for (const auto& [flags, mask] : c.flagsAndMasks) expected.push_back(ace("ALLOW", flags, mask, "IZV_USER"));
    EXPECT_EQ(entries(tree(c.item)), expected);
    EXPECT_EQ(control(tree(c.item)), "control\t0x9004");
  }
  // With /S the folder entry of a scope reaches the subfolders; /SPEC sets the scope itself.
  edit("\"" + tree("d") + "\" /s /g IZV_USER:R;B");
  // Compared with the "R;B" row above, /s leaves the R entry at 0x09 and moves B from 0x00 to
  // 0x02.
  EXPECT_EQ(entries(tree("d")), (std::vector<std::string>{ace("ALLOW", "0x09", "0x120089", "IZV_USER"),
                                                         ace("ALLOW", "0x02", "0x120000", "IZV_USER")}));
  edit("\"" + tree("d") + "\" /spec e /g IZV_USER:F");
  // F alone would give 0x03; the scope from /spec turns that into 0x0B and leaves the mask as it
  // was.
  EXPECT_EQ(entries(tree("d")), std::vector<std::string>{ace("ALLOW", "0x0B", "0x1F01FF", "IZV_USER")});
}

// One long sequence on the same folder: each step starts from the entries the step before left on
// sub, so moving or dropping a step changes the later expectations.
TEST_F(Editor, EditKeepsEntriesInheritanceModesAndOrder) {
  testsupport::MakeFolder(tree("top/sub"));
  const std::string top = tree("top"), sub = tree("top/sub");
  // Must succeed, since the two entries set here are what sub inherits in every step below.
  ASSERT_EQ(edit("\"" + top + "\" /g IZV_ADMIN:F IZV_USER:R").exitCode, 0);
  // sub inherits both.
  EXPECT_EQ(entries(sub), (std::vector<std::string>{ace("ALLOW", "0x13", "0x1F01FF", "IZV_ADMIN"),
                                                    ace("ALLOW", "0x13", "0x120089", "IZV_USER")}));
  // 0x8404 is the control value of an item that inherits, 0x9004 that of one whose inheritance is
  // off. In the entries the inherited mark is 0x10, so top's 0x03 shows up as 0x13 on sub.
  EXPECT_EQ(control(sub), "control\t0x8404");

  // /E /G: the inherited entries stay inherited (computed), the new one is sub's own, still inheriting.
  Outcome r = edit("\"" + sub + "\" /e /g daemon:W");
  EXPECT_EQ(r.output, "Changing (/G) for account: \"daemon\"\nGranting NTFS rights (W access for Current Folder, "
                      "Subfolders and Files) for \"" + computer() + "\\daemon\"\nCompleted successfully.\n");
  EXPECT_EQ(entries(sub), (std::vector<std::string>{ace("ALLOW", "0x03", "0x100116", "daemon"),
                                                    ace("ALLOW", "0x13", "0x1F01FF", "IZV_ADMIN"),
                                                    ace("ALLOW", "0x13", "0x120089", "IZV_USER")}));
  EXPECT_EQ(control(sub), "control\t0x8404");

  // /D: deny entries before allow entries.
  edit("\"" + sub + "\" /e /d IZV_USER:F");
  auto e = entries(sub);
  // Two entries of sub's own and two inherited ones. The size is asserted because the next lines
  // index into the list.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], ace("DENY", "0x03", "0x1F01FF", "IZV_USER"));
  EXPECT_EQ(e[1], ace("ALLOW", "0x03", "0x100116", "daemon"));

  // /P of an account with an explicit entry replaces it.
  r = edit("\"" + sub + "\" /e /p daemon:R");
  EXPECT_NE(r.output.find("Replacing rights for existing user \"" + computer() + "\\daemon\""), std::string::npos);
  e = entries(sub);
  // Counted rather than looked up by position: one entry with the new mask must exist and none
  // with the old mask 0x100116.
  EXPECT_EQ(std::count(e.begin(), e.end(), ace("ALLOW", "0x03", "0x120089", "daemon")), 1);
  EXPECT_EQ(std::count(e.begin(), e.end(), ace("ALLOW", "0x03", "0x100116", "daemon")), 0);

  // /R of an account that reaches sub by inheritance: inheritance goes off, the others are copied.
  r = edit("\"" + sub + "\" /e /r IZV_ADMIN");
  EXPECT_NE(r.output.find("  - One of the Revoked Users is listed under Inherited permissions.\n"
                          "     Copying Inherited Permissions and turning off inheritance.\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(control(sub), "control\t0x9004");
  // Of the two inherited entries only IZV_USER's is copied, with 0x13 turned into 0x03; IZV_ADMIN,
  // the revoked one, is left out. The earlier deny and daemon entries stay in front.
  EXPECT_EQ(entries(sub), (std::vector<std::string>{ace("DENY", "0x03", "0x1F01FF", "IZV_USER"),
                                                    ace("ALLOW", "0x03", "0x120089", "daemon"),
                                                    ace("ALLOW", "0x03", "0x120089", "IZV_USER")}));

  // /I ENABLE turns it on again (the explicit entries kept with /E).
  edit("\"" + sub + "\" /e /i enable");
  EXPECT_EQ(control(sub), "control\t0x8404");
  // The three explicit entries plus the two that top passes down again.
  EXPECT_EQ(entries(sub).size(), 5u);
  // /I REMOVE: off without copies; /I COPY: off with the inherited ones as explicit.
  edit("\"" + sub + "\" /e /i remove");
  EXPECT_EQ(control(sub), "control\t0x9004");
  // Five less the two inherited ones, which go without being copied.
  EXPECT_EQ(entries(sub).size(), 3u);
  // Without /e the three explicit entries go as well, so only the inherited pair is left for the
  // copy step that follows.
  edit("\"" + sub + "\" /i enable");
  EXPECT_EQ(entries(sub), (std::vector<std::string>{ace("ALLOW", "0x13", "0x1F01FF", "IZV_ADMIN"),
                                                    ace("ALLOW", "0x13", "0x120089", "IZV_USER")}));
  edit("\"" + sub + "\" /i copy");
  EXPECT_EQ(control(sub), "control\t0x9004");
  EXPECT_EQ(entries(sub), (std::vector<std::string>{ace("ALLOW", "0x03", "0x1F01FF", "IZV_ADMIN"),
                                                    ace("ALLOW", "0x03", "0x120089", "IZV_USER")}));

  // Without /E only the new entries remain.
  edit("\"" + sub + "\" /g IZV_USER:L");
  EXPECT_EQ(entries(sub), std::vector<std::string>{ace("ALLOW", "0x02", "0x1200A9", "IZV_USER")});
  EXPECT_EQ(control(sub), "control\t0x9004");
}

// The entries an item inherits are computed, never learnt by writing the
// item a descriptor that inherits first: a write that fails leaves the item
// as it was.
TEST_F(Editor, AFailedWriteLeavesTheItemAsItWas) {
  testsupport::WriteBytes(tree("p/f.txt"), "x");
  const std::string f = tree("p/f.txt");
  edit("\"" + tree("p") + "\" /g IZV_ADMIN:F");
  edit("\"" + f + "\" /e /g IZV_USER:R");
  auto before = show(f);
  // The control line, the owner line, the entry inherited from p and the file's own entry.
  ASSERT_EQ(before.size(), 4u);
  // Reads the file's flags first and changes one bit, so its other attributes survive. Opening for
  // reading is enough for both calls and still works on an immutable file, which is needed to
  // clear the flag again. Returns false when the open or either ioctl fails.
  auto immutable = [&](bool on) {
    int fd = ::open(f.c_str(), O_RDONLY);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
  };
  if (!immutable(true)) GTEST_SKIP() << "the file system or the user cannot make a file immutable";
  Outcome r = edit("\"" + f + "\" /e /r IZV_ADMIN");
  // Cleared before anything is checked; a file left immutable could not be removed when the tree
  // is renewed or the home is taken down.
  immutable(false);
  EXPECT_NE(r.output.find("Copying Inherited Permissions and turning off inheritance."), std::string::npos);
  // The editor has already logged the copying of inherited entries when the write is refused, so
  // the error must be the last line and not the only one.
  EXPECT_EQ(lines(r.output).back(), "Error: The user did not have the necessary access.") << r.output;
  EXPECT_EQ(r.output.find("Return Value"), std::string::npos);
  // Compares control and owner too, so a change that only switched inheritance off would also be
  // caught.
  EXPECT_EQ(show(f), before);
}

TEST_F(Editor, WalksWildcardsAndMissingTargets) {
  for (const char* f : {"d/a.log", "d/B.LOG", "d/c.txt", "d/s1/x.log", "d/s1/s2/y.log"})
    testsupport::WriteBytes(tree(f), "x");
  const std::string d = tree("d");
  // True for an inherited entry as well; ownEntries below tells the two kinds apart.
  auto granted = [&](const std::string& item) { return !entries(tree(item)).empty(); };
  // Counts entries that are not inherited by where tab and "0x1" first occur. In "ALLOW, 0x13,
  // ..." that is at index 5, not beyond 6, so the entry is skipped. In "ALLOW, 0x03, 0x120089" it
  // is at index 10, in front of the mask, so the entry counts.
  auto ownEntries = [&](const std::string& item) {
    int n = 0;
    for (const std::string& e : entries(tree(item)))
      if (e.find("\t0x1") == std::string::npos || e.find("\t0x1") > e.find("ALLOW\t") + 6) ++n;
    return n;
  };
  // /t alone sets the depth but selects nothing below d; /f adds files and /s adds folders. With
  // /f /t the walk passes through s1 and s2 to reach their files and gives the folders themselves
  // no entry.
  struct Case {
    std::string switches;
    std::vector<std::string> edited;  // the items given an entry of their own
  } cases[] = {
      {" /t /g IZV_USER:R", {"d"}},
      {" /f /g IZV_USER:R", {"d", "d/a.log", "d/B.LOG", "d/c.txt"}},
      {" /f /t /g IZV_USER:R", {"d", "d/a.log", "d/B.LOG", "d/c.txt", "d/s1/x.log", "d/s1/s2/y.log"}},
      {" /s /t /g IZV_USER:R", {"d", "d/s1", "d/s1/s2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    // A protected, empty start for every item.
    edit("\"" + d + "\" /t /f /s /i remove");
    edit("\"" + d + "\"" + c.switches);
    // Items outside the row's list are checked too, so an edit that reaches too far fails as well
    // as one that stops short.
    for (const char* item : {"d", "d/a.log", "d/B.LOG", "d/c.txt", "d/s1", "d/s1/x.log", "d/s1/s2", "d/s1/s2/y.log"}) {
      bool expected = std::find(c.edited.begin(), c.edited.end(), item) != c.edited.end();
      EXPECT_EQ(ownEntries(item) > 0, expected) << item;
    }
  }
  // A wildcard target edits the matching files of its folder, never the folder.
  edit("\"" + d + "\" /t /f /s /i remove");
  Outcome r = edit("\"" + tree("d/*.log") + "\" /f /g IZV_USER:R");
  // One line for the account, then two for each matching file. Matching ignores case, so both
  // a.log and B.LOG count, which makes five.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1 + 2 * 2) << r.output;
  EXPECT_TRUE(granted("d/a.log"));
  EXPECT_TRUE(granted("d/B.LOG"));
  EXPECT_FALSE(granted("d/c.txt"));
  EXPECT_FALSE(granted("d"));
  edit("\"" + d + "\" /t /f /s /i remove");
  // Without /f a wildcard selects no files, and that is not an error: only the account line
  // appears.
  EXPECT_EQ(edit("\"" + tree("d/*.log") + "\" /g IZV_USER:R").output, "Changing (/G) for account: \"IZV_USER\"\n");
  // The message names the folder without the pattern, unlike that of a plain missing target, which
  // quotes the whole path.
  EXPECT_EQ(edit("\"" + tree("none/*.log") + "\" /f /g IZV_USER:R").output,
            "Changing (/G) for account: \"IZV_USER\"\nError: Directory \"" + tree("none") + "\" not found.\n");
  r = edit("\"" + tree("none") + "\" /g IZV_USER:R");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "Changing (/G) for account: \"IZV_USER\"\nError: File/Directory \"" + tree("none") + "\" not found.\n");
}

// One local account can be written in several ways: with #machine#, with the computer's name after
// two backslashes, or in other letter case. A name that does not resolve is logged and passed
// over, so four names give three entries in the order of the switches.
TEST_F(Editor, AccountNamesOwnersAndUnresolvedAccounts) {
  testsupport::MakeFolder(tree("d"));
  const std::string d = "\"" + tree("d") + "\"";
  Outcome r = edit(d + " /g #machine#\\IZV_USER:R \\\\" + computer() + "\\izv_admin:F NOBODY_HERE:R Users:R");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("Can't find Account: \"" + computer() + "\\NOBODY_HERE\"\n"
                          "Could not find (/G) for account: \"NOBODY_HERE\"\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(entries(tree("d")), (std::vector<std::string>{ace("ALLOW", "0x03", "0x120089", "IZV_USER"),
                                                         ace("ALLOW", "0x03", "0x1F01FF", "IZV_ADMIN"),
                                                         ace("ALLOW", "0x03", "0x120089", "Users")}));
  // A SID names the account; the built-in names resolve from the table.
  edit(d + " /g SID#S-1-5-32-544:F SYSTEM:F Everyone:R");
  EXPECT_EQ(entries(tree("d")), (std::vector<std::string>{ace("ALLOW", "0x03", "0x1F01FF", "BUILTIN\\Administrators"),
                                                         ace("ALLOW", "0x03", "0x1F01FF", "NT AUTHORITY\\SYSTEM"),
                                                         ace("ALLOW", "0x03", "0x120089", "Everyone")}));
  // Nobody resolved: the caller is told to run CACLS.
  r = edit(d + " /e /g NOBODY_HERE:R OTHERDOMAIN\\Users:R");
  // Exit code 1 is kept for a run in which no account resolved; parser errors and missing targets
  // end with 0.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(lines(r.output).back(), "Error: No Groups or Names.");
  // /O: the owner changes once.
  r = edit(d + " /e /o IZV_ADMIN");
  EXPECT_NE(r.output.find("Changing Ownership to \"" + computer() + "\\IZV_ADMIN\""), std::string::npos);
  // Index 1 is the owner line, which follows the control line.
  EXPECT_EQ(show(tree("d"))[1], "owner\t" + sidOf("IZV_ADMIN") + "\t" + computer() + "\\IZV_ADMIN");
  r = edit(d + " /e /o IZV_ADMIN");
  EXPECT_NE(r.output.find("Ownership not going to be changed, owner is already set to \"" + computer() + "\\IZV_ADMIN\""),
            std::string::npos);
  // Still the three entries granted by SID and built-in name: neither the run without accounts nor
  // the owner changes touched the list.
  EXPECT_EQ(entries(tree("d")).size(), 3u);
}

// A share is a registry value whose name is the share's name and whose "Path=" item is its folder.
// The value is called Data while the target says data, so the name is found regardless of case.
TEST_F(Editor, SharesAndOtherMachines) {
  testsupport::WriteBytes(tree("share/dir/file.txt"), "x");
  zv::reg::setValue(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares", "Data",
                    zv::reg::Value::fromMultiString({"Path=" + tree("share"), "Type=0"}));
  std::string unc = "\\\\" + computer() + "\\data\\dir";
  Outcome r = edit("\"" + unc + "\" /t /f /g IZV_USER:R");
  EXPECT_EQ(r.exitCode, 0);
  // One line for the account and two each for dir and file.txt.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 5) << r.output;
  // Read through the local path, which proves that the share's path led to the real file.
  EXPECT_EQ(entries(tree("share/dir/file.txt")), std::vector<std::string>{ace("ALLOW", "0x01", "0x120089", "IZV_USER")});
  // The error repeats the share path as it was given, not the local folder behind it.
  EXPECT_EQ(edit("\"" + unc + "\\missing\" /g IZV_USER:R").output,
            "Changing (/G) for account: \"IZV_USER\"\nError: File/Directory \"" + unc + "\\missing\" not found.\n");
  EXPECT_EQ(edit("\"\\\\" + computer() + "\" /g IZV_USER:R").output,
            "Error, FileName looks like a UNC path without a ShareName.\nScript can not continue.\n");
  r = edit("\"\\\\ELSEWHERE\\data\\dir\" /g IZV_USER:R");
  // The text is compared to its end, including the blank before the last line feed.
  EXPECT_EQ(r.output, "Error -2147023174: connecting to server.\nError description: The RPC server is unavailable. \n");
  EXPECT_EQ(edit("\"" + tree("share") + "\" /server ELSEWHERE /g IZV_USER:R").exitCode, 0);
  EXPECT_EQ(edit("\"\\\\" + computer() + "\\noshare\\x\" /g IZV_USER:R").output,
            "Error -2147217406: getting Win32_Share \"noshare\".\nError description: Not found \n");
}

TEST_F(Editor, PosixEntriesFollowTheEditor) {
  std::string getfacl = testsupport::FindExecutable({"/usr/bin/getfacl", "/bin/getfacl"});
  // The check needs an outside program that a machine may lack, so its presence is settled before
  // any edit is made.
  ZV_REQUIRE_DEPENDENCY(!getfacl.empty(), "getfacl (Debian's acl)");
  testsupport::WriteBytes(tree("mail/box/1.eml"), "x");
  ::chmod(tree("mail").c_str(), 0700);
  auto facl = [&](const std::string& item) {
    auto r = testsupport::RunProgram({getfacl, "--omit-header", "--absolute-names", tree(item)},
                                     installation().path("run/facl.txt"), 30000);
    return r.output;
  };
  // Neither /f nor /s is given, so only mail is edited; the entries on box and 1.eml below come
  // from inheritance. Read becomes r-x on folders, which need x to be entered, and r-- on the
  // file.
  edit("\"" + tree("mail") + "\" /t /e /g daemon:R");
  EXPECT_NE(facl("mail").find("user:daemon:r-x"), std::string::npos) << facl("mail");
  EXPECT_NE(facl("mail/box").find("user:daemon:r-x"), std::string::npos);
  EXPECT_NE(facl("mail/box/1.eml").find("user:daemon:r--"), std::string::npos);
  // A deny entry is recorded only.
  edit("\"" + tree("mail") + "\" /e /d daemon:F");
  // The file still shows daemon's read right after the deny.
  EXPECT_NE(facl("mail/box/1.eml").find("user:daemon:r--"), std::string::npos);
  // The revoke reaches the inherited entry too: daemon has to vanish from the file, although only
  // mail is named.
  edit("\"" + tree("mail") + "\" /e /r daemon");
  EXPECT_EQ(facl("mail/box/1.eml").find("daemon"), std::string::npos) << facl("mail/box/1.eml");
}

// The editor's small routines in this process.
TEST(EditorRoutines, ScopeTextsPatternsAndArguments) {
  // The editor class is written with its full name below, because plain Editor is the fixture in
  // this namespace.
  zv::installer::permissions::LogSink none;
  zv::installer::permissions::Editor e(none);
  // The first four fields are the arguments, the last two the expected scope text and the flags
  // handed back. Flags 19 come back as 3, for instance, and the text depends on whether the item
  // is a file: "Inherited" there, the folder scope otherwise.
  struct Scope {
    int64_t flags, control, bit;
    bool file;
    const char* text;
    int64_t reduced;
  } scopes[] = {
      {0, 0, 0, true, "Implicit", 0},
      {0, 0, 0, false, "This Folder Only", 0},
      {19, 0, 0, true, "Inherited", 3},
      {19, 0, 0, false, "Current Folder, Subfolders and Files", 3},
      {16, 0, 0, false, "Current Folder Only", 0},
      {11, 0, 0, false, "Subfolders and Files only", 11},
      {8, 0, 0, false, "Inherited", 8},
      {8, 0x9004, 0x400, true, "Inherited", 8},
      {128, 0, 0, false, "Current Folder Only", 0},
      {64, 0, 0, true, "Implicit", 0},
      {5, 1024, 1024, true, "Inherited", 5},
      {5, 1024, 1024, false, "Inherited", 5},
      {3, 0x8404, 0x400, true, "Implicit", 3},
  };
  for (const auto& c : scopes) {
    SCOPED_TRACE(c.flags);
    // Starts at a value no row expects, so a call that never sets it fails.
    int64_t reduced = -1;
    EXPECT_EQ(e.StringAceFlag(c.flags, c.control, c.bit, c.file, reduced), c.text);
    EXPECT_EQ(reduced, c.reduced);
  }
  // Matching ignores case and ? needs exactly one character, so "ac" fails "a?c". A star is not
  // tried at later places: "aXbYb" does not match "a*b", although it begins with a and ends with
  // b.
  struct Match {
    const char* name;
    const char* pattern;
    bool matches;
  } matches[] = {{"a", "*", true},     {"abc", "a?c", true}, {"ac", "a?c", false}, {"aXbYb", "a*b", false},
                 {"ABC", "a*", true},  {"", "", true},       {"x", "", false},     {"file1", "file*", true}};
  for (const auto& m : matches) EXPECT_EQ(e.DoesThisOneMatch(m.name, m.pattern), m.matches) << m.name << " " << m.pattern;

  // Two blanks in a row give an empty argument. A quote that is never closed drops the text from
  // there on in the "open run" row, while one followed by a blank gives an empty argument. Quoted
  // pieces side by side join into one, as "x y" and "z" do.
  struct Split {
    std::string text;
    std::vector<std::string> arguments;
  } splits[] = {
      {"\"C:\\My Dir\" /t /e", {"C:\\My Dir", "/t", "/e"}},
      {"a  b", {"a", "", "b"}},
      {"a \"open run", {"a"}},
      {"a \" b", {"a", "", "b"}},
      {"\"x y\"\"z\" w", {"x yz", "w"}},
      {"", {}},
  };
  for (const auto& sp : splits) {
    // The same editor is used for every row, so a call has to replace the earlier list. The last
    // row shows it: an empty text leaves no arguments after a row that left two.
    e.SplitArguments(sp.text);
    EXPECT_EQ(e.ArgumentList, sp.arguments) << sp.text;
  }
  // Typographic quotes join arguments until one holds the opening quote again.
  e.SplitArguments("f /G \xE2\x80\x9CWeb Users\xE2\x80\x9D:R more \xE2\x80\x9Cx\xE2\x80\x9D");
  // Counting from 0, the opening quote is in argument 2 and the next one in argument 5. GetThisArg
  // joins 2 to 5 with blanks and leaves the index on the last argument it took.
  size_t at = 2;
  EXPECT_EQ(e.GetThisArg(at), "\xE2\x80\x9CWeb Users\xE2\x80\x9D:R more \xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(at, 5u);
  // The letters pass through both routines in turn; the masks match those the child runs stored
  // above, and an empty text gives no bits at all.
  for (const auto& [text, mask] : std::vector<std::pair<std::string, uint32_t>>{
           {"F", 0x1F01FF}, {"RX", 0x1200A9}, {"R2", 0x12008B}, {"", 0}, {"E", 0x100000}})
    EXPECT_EQ(e.SECBitMask(e.ConvertToOurCodes(text)), mask) << text;
}

// ---- the stand-in programs

TEST_F(Editor, CaclsStandIn) {
  testsupport::WriteBytes(tree("c/f.txt"), "x");
  const std::string c = tree("c");
  // R means mask 0x1200A9 for cacls, the editor's RX, not its R (0x120089). /T reports the folder
  // before the file in it.
  Outcome r = run({c, "/T", "/E", "/G", "IZV_USER:R", "Users:F"}, "", "cacls");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "processed dir: " + c + "\nprocessed file: " + c + "/f.txt\n");
  EXPECT_EQ(entries(c), (std::vector<std::string>{ace("ALLOW", "0x03", "0x1200A9", "IZV_USER"),
                                                  ace("ALLOW", "0x03", "0x1F01FF", "Users")}));
  run({c, "/E", "/P", "IZV_USER:C"}, "", "cacls");
  run({c, "/E", "/D", "IZV_ADMIN"}, "", "CACLS");
  // /P drops the old entry and adds the new one at the end, so IZV_USER now follows Users; C is
  // the mask the editor calls M. The deny entry goes to the front although it was added last. The
  // program answers to its name in capitals too.
  EXPECT_EQ(entries(c), (std::vector<std::string>{ace("DENY", "0x03", "0x1F01FF", "IZV_ADMIN"),
                                                  ace("ALLOW", "0x03", "0x1F01FF", "Users"),
                                                  ace("ALLOW", "0x03", "0x1301BF", "IZV_USER")}));
  run({c, "/E", "/R", "Users", "IZV_ADMIN"}, "", "cacls");
  EXPECT_EQ(entries(c), std::vector<std::string>{ace("ALLOW", "0x03", "0x1301BF", "IZV_USER")});
  // Without /E the question decides.
  EXPECT_EQ(run({c, "/G", "daemon:F"}, "n\n", "cacls").exitCode, 0);
  // Declining is no failure: the exit code is 0 and the single entry stays.
  EXPECT_EQ(entries(c).size(), 1u);
  EXPECT_EQ(run({c, "/G", "daemon:F"}, "y\n", "cacls").exitCode, 0);
  // After "y" the whole list is replaced, so IZV_USER's entry is gone, and inheritance is off.
  EXPECT_EQ(entries(c), std::vector<std::string>{ace("ALLOW", "0x03", "0x1F01FF", "daemon")});
  EXPECT_EQ(control(c), "control\t0x9004");
  // The listing puts flags 0x03 as (OI)(CI) and the full mask as F, with the path in front of the
  // first entry.
  EXPECT_EQ(lines(run({c}, "", "cacls").output)[0], c + " " + computer() + "\\daemon:(OI)(CI)F");
  // The failures are told apart by exit code: 2 for a missing path, 1 for an account that does not
  // resolve, 87 for arguments that make no valid command.
  EXPECT_EQ(run({tree("c/none")}, "", "cacls").exitCode, 2);
  EXPECT_EQ(run({c, "/E", "/G", "NOBODY_HERE:R"}, "", "cacls").exitCode, 1);
  EXPECT_EQ(run({c, "/E", "/G", "IZV_USER:Z"}, "", "cacls").exitCode, 87);
  EXPECT_EQ(run({c, "/R", "IZV_USER"}, "", "cacls").exitCode, 87);  // /R needs /E
}

TEST_F(Editor, NetSetAclAndSetPrivStandIns) {
  sys::addUser("NETTER", "pw", "", 0);
  EXPECT_EQ(run({"localgroup", "Power Users", "/add", "NETTER"}, "", "net").exitCode, 0);
  // Same command in capitals: it is understood, and fails only because NETTER is already a member.
  Outcome r = run({"LOCALGROUP", "Power Users", "/ADD", "NETTER"}, "", "net");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("System error 1378 has occurred."), std::string::npos);
  EXPECT_EQ(run({"localgroup", "No Such Group", "/add", "NETTER"}, "", "net").exitCode, 2);
  EXPECT_NE(run({"localgroup", "power users"}, "", "net").output.find("\nNETTER\n"), std::string::npos);
  // Read in this process, so it also shows that the child's change reached the shared account
  // database.
  EXPECT_EQ(sys::groupsOf(sidOf("NETTER")), std::vector<std::string>{"Power Users"});

  EXPECT_EQ(run({"NETTER", "SeServiceLogonRight"}, "", "zvsetpriv").exitCode, 0);
  // Started with other letter case and an .exe ending, the program still finds its role. Code 3 is
  // for an unknown right, 2 for an unknown account.
  EXPECT_EQ(run({"NETTER", "SeNoSuchRight"}, "", "ZVSetPriv.exe").exitCode, 3);
  EXPECT_EQ(run({"NOBODY_HERE", "SeServiceLogonRight"}, "", "zvsetpriv").exitCode, 2);
  // Exactly one right: the refused name was not stored.
  EXPECT_EQ(sys::rightsOf(sidOf("NETTER")), std::vector<std::string>{"SeServiceLogonRight"});

  const std::string key = "SOFTWARE\\Zelvane\\Zelvane";
  // The subkey exists before the grant so that inheritance can be seen on it: 0x02 on the key
  // becomes 0x12 on Services.
  zv::reg::createKey(Hive::LocalMachine, key + "\\Services");
  // The same key has two spellings here: setacl takes \\computer\MACHINE\key, acl show takes
  // REG:HKLM::key.
  std::string object = "\\\\" + computer() + "\\MACHINE\\" + key;
  r = run({object, "/registry", "/grant", "NETTER", "/read"}, "y\n", "setacl");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(entries("REG:HKLM::" + key), std::vector<std::string>{ace("ALLOW", "0x02", "0x20019", "NETTER")});
  EXPECT_EQ(entries("REG:HKLM::" + key + "\\Services"),
            std::vector<std::string>{ace("ALLOW", "0x12", "0x20019", "NETTER")});
  EXPECT_EQ(run({"\\\\ELSEWHERE\\MACHINE\\" + key, "/registry", "/grant", "NETTER", "/read"}, "", "setacl").exitCode, 2);
  EXPECT_EQ(run({object + "\\Nowhere", "/registry", "/grant", "NETTER", "/read"}, "", "setacl").exitCode, 2);
  // The remote path needs the remote registry service.
  zv::reg::setDword(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteRegistry", "Start", 4);
  EXPECT_EQ(run({object, "/registry", "/grant", "IZV_USER", "/read"}, "", "SETACL.EXE").exitCode, 1);
  // Removed again because the registry outlives the test; the setting would make later setacl runs
  // on such a path fail.
  zv::reg::deleteKey(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteRegistry");
  // Still only NETTER's entry, so the refused grant to IZV_USER wrote nothing.
  EXPECT_EQ(entries("REG:HKLM::" + key).size(), 1u);
}

TEST_F(Editor, AccountsListingAndLogon) {
  sys::addUser("LISTED", "right password", "listed here", 0);
  sys::addGroupMember("Users", "LISTED");
  sys::grantRight(sidOf("LISTED"), "SeBatchLogonRight");
  sys::grantRight(sidOf("LISTED"), "SeServiceLogonRight");
  auto listing = lines(run({"accounts"}).output);
  EXPECT_NE(std::find(listing.begin(), listing.end(),
                      "LISTED\tuser\t" + sidOf("LISTED") + "\tUsers\tSeBatchLogonRight,SeServiceLogonRight\tlisted here"),
            listing.end())
      << testing::PrintToString(listing);
  // Users may have other members from other tests, so the line is found by its start and searched
  // for LISTED instead of being compared whole.
  bool usersLine = false;
  for (const std::string& l : listing)
    if (l.rfind("Users\tgroup\tS-1-5-32-545\t", 0) == 0 && l.find("LISTED") != std::string::npos) usersLine = true;
  EXPECT_TRUE(usersLine);
  EXPECT_EQ(run({"logon", "LISTED"}, "right password\n").exitCode, 0);
  // A carriage return before the line feed is not part of the password, and the account is found
  // in any letter case. A wrong password and an unknown account both give 1; an unknown command
  // gives 2.
  EXPECT_EQ(run({"logon", "listed"}, "right password\r\n").exitCode, 0);
  EXPECT_EQ(run({"logon", "LISTED"}, "wrong\n").exitCode, 1);
  EXPECT_EQ(run({"logon", "NOBODY_HERE"}, "x\n").exitCode, 1);
  EXPECT_EQ(run({"bogus"}).exitCode, 2);
}

}  // namespace

namespace {

TEST(Metabase, ListGetSetCreateDelete) {
  const std::string root = "IIS://localhost/W3SVC/1/ROOT";
  // Nothing was created before this, so the three children are what a new metabase starts with.
  // The path is found in any letter case.
  EXPECT_EQ(run({"metabase", "list", "iis://LOCALHOST/w3svc"}).output,
            "AppPools\tIIsApplicationPools\nFilters\tIIsFilters\n1\tIIsWebServer\n");
  EXPECT_EQ(run({"metabase", "get", "IIS://localhost/w3svc/1", "ServerComment"}).output,
            "ServerComment\tDefault Web Site\n");
  EXPECT_EQ(run({"metabase", "create", root + "/App", "IIsWebVirtualDir"}).exitCode, 0);
  // The name differs only in case from the one just made, so it counts as already there.
  EXPECT_EQ(run({"metabase", "create", root + "/app", "IIsWebVirtualDir"}).exitCode, 1);
  // Typed as given: a number, a boolean, a list; a password is never shown.
  for (std::vector<std::string> set : {std::vector<std::string>{"AuthFlags", "5"},
                                       {"AccessRead", "true"},
                                       {"DefaultDoc", "a.asp"},
                                       {"ScriptMaps", ".asp,a.dll", ".aspx,b.dll"},
                                       {"anonymousUserPass", "Secret-Pa55"}}) {
    // Puts the command and path in front, so the row "AuthFlags", "5" runs as metabase set, path,
    // AuthFlags, 5.
    set.insert(set.begin(), {"metabase", "set", root + "/App"});
    EXPECT_EQ(run(set).exitCode, 0);
  }
  // Class and Name lead, followed by KeyType and then the properties in the order they were set.
  // The list takes one line per item, and "true" comes back as True.
  EXPECT_EQ(run({"metabase", "get", root + "/App"}).output,
            "Class\tIIsWebVirtualDir\nName\tApp\nKeyType\tIIsWebVirtualDir\nAuthFlags\t5\nAccessRead\tTrue\n"
            "DefaultDoc\ta.asp\nScriptMaps\t.asp,a.dll\nScriptMaps\t.aspx,b.dll\nanonymousUserPass\t(set)\n");
  // Hiding the password in the listing is not enough: its clear text must not be in the stored
  // file either.
  EXPECT_EQ(testsupport::ReadBytes(installation().path("system/metabase.json")).find("Secret-Pa55"),
            std::string::npos);
  // A property typed already keeps its type.
  EXPECT_EQ(run({"metabase", "set", root + "/App", "ScriptMaps", ".axd,c.dll"}).exitCode, 0);
  // Setting replaces the list as a whole; neither of the two earlier items is left.
  EXPECT_EQ(run({"metabase", "get", root + "/App", "ScriptMaps"}).output, "ScriptMaps\t.axd,c.dll\n");
  EXPECT_EQ(run({"metabase", "delete", root + "/App"}).exitCode, 0);
  Outcome missing = run({"metabase", "get", root + "/App"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("cannot find the path"), std::string::npos) << missing.output;
  EXPECT_EQ(run({"complus", "list"}).output, "");
}

// Covers the web programs the tool also acts as: script map registration, sealed identity
// passwords and library registration.
TEST(Metabase, FrameworkRegistrationAndIdentityKey) {
  // aspnet_regiis -s from the Framework folder it stands in.
  run({"metabase", "list", "IIS://localhost/w3svc"});
  std::string tool = installation().path("system/windows/Microsoft.NET/Framework/v2.0.50727/aspnet_regiis");
  ASSERT_TRUE(testsupport::Exists(tool));
  // Started by its own path instead of through run(), whose links all lie in the run folder: the
  // script map checked below carries the version folder the tool stands in.
  auto registered = testsupport::RunProgram({tool, "-s", "w3svc/1/ROOT"}, installation().path("run/regiis.txt"), 60000);
  EXPECT_EQ(registered.exitCode, 0) << registered.output;
  std::string maps = run({"metabase", "get", "IIS://localhost/w3svc/1/ROOT", "ScriptMaps"}).output;
  // The expected map is extension, library, a number and the allowed verbs, joined by commas. The
  // path keeps the installation's own slashes up to the windows folder and has backslashes after
  // it.
  EXPECT_NE(maps.find("ScriptMaps\t.aspx," + installation().path("system/windows") +
                      "\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll,1,GET,HEAD,POST,DEBUG\n"),
            std::string::npos)
      << maps;
  EXPECT_EQ(testsupport::RunProgram({tool, "-ga", "NoSuchAccount"}, installation().path("run/regiis.txt"), 60000).exitCode,
            2);
  // aspnet_setreg takes the password on its input and keeps it sealed.
  Outcome stored = run({"-k:SOFTWARE\\AspNetIdentity\\Test", "-u:Worker"}, "Identity-Pa55\n", "aspnet_setreg");
  EXPECT_EQ(stored.exitCode, 0) << stored.output;
  // The tool stores its values in a subkey ASPNET_SETREG below the key given with -k.
  auto password = zv::reg::getString(Hive::LocalMachine, "SOFTWARE\\AspNetIdentity\\Test\\ASPNET_SETREG", "password");
  // Asserted because the next check reads through the optional value.
  ASSERT_TRUE(password);
  EXPECT_EQ(password->find("Identity-Pa55"), std::string::npos);
  // A password given as an argument is refused with 87; it is accepted on the input only.
  EXPECT_EQ(run({"-k:SOFTWARE\\AspNetIdentity\\Test", "-u:Worker", "-p:Identity-Pa55"}, "", "aspnet_setreg").exitCode,
            87);
  // regsvr32 of a file that is no library fails.
  testsupport::WriteBytes(installation().path("run/NotALibrary.dll"), "x");
  EXPECT_NE(run({"/s", installation().path("run/NotALibrary.dll")}, "", "regsvr32").exitCode, 0);
}

}  // namespace
