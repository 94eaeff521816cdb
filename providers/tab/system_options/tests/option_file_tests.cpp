// The option files: where each scope's file lies, its exact bytes, how a
// name is matched, the limits, names that must not become paths, and
// concurrent writers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "providers/tab/system_options/option_file.h"
#include "providers/tab/system_options/tests/sotd_test_home.h"
#include "testsupport/files.h"

namespace {

using namespace sotdtest;

// Drives the backend's two operations through get and set, which turn std::string arguments into
// the C-style calls and a result of 0 into nullopt. A test either writes with set and compares the
// file's exact bytes, or plants bytes with WriteBytes and reads them through get. The fixture
// empties the configuration folder before each test, so tests can reuse set names such as AUTH.
// Forked children stand in for other processes, and the last test goes through the built library's
// exports instead.
std::optional<std::string> get(int scope, const std::string& query, const std::string& name) {
  char value[1024];
  memset(value, 'x', sizeof value);  // must be emptied whatever happens
  // The array converts to a span of 1024 characters, so the longest value, 1023 characters, fits
  // with its ending zero.
  int found = zv::sotd::GetOption(scope, query.c_str(), name.c_str(), value);
  EXPECT_LT(strlen(value), sizeof value);
  if (!found) {
    EXPECT_STREQ(value, "") << name;
    return std::nullopt;
  }
  return std::string(value);
}

int set(int scope, const std::string& query, const std::string& name, const std::string& value) {
  return zv::sotd::SetOption(scope, query.c_str(), name.c_str(), value.c_str());
}

class OptionFiles : public ::testing::Test {
 protected:
  void SetUp() override { ClearConfiguration(); }
};

TEST_F(OptionFiles, EachScopeWritesItsOwnFileWithExactBytes) {
  // Must come first: a write makes MAILBOXES but refuses when the postoffice's own folder is
  // missing.
  MakeFolder(ConfigFile("POSTOFFICES/Sales"));
  struct Case {
    int scope;
    const char* query;
    const char* file;
  } cases[] = {
      {0, "AUTH", "AUTH.SYS"},
      {7, "SMTP", "SMTP.SYS"},  // any other scope is the system's
      {-1, "LIST", "LIST.SYS"},
      {1, "Sales", "POSTOFFICES/Sales/POSTOFFICE.SYS"},
      {2, "Sales/bob", "POSTOFFICES/Sales/MAILBOXES/bob.SYS"},
      {2, "Sales/ann/ignored", "POSTOFFICES/Sales/MAILBOXES/ann.SYS"},
  };
  for (const auto& c : cases) {
    // Nothing has been written for this query yet, so the read meets a missing file, and for
    // Sales/bob a missing MAILBOXES folder too.
    EXPECT_EQ(get(c.scope, c.query, "Enabled"), std::nullopt) << c.query;
    ASSERT_EQ(set(c.scope, c.query, "Enabled", "1"), 1) << c.query;
    EXPECT_EQ(ReadBytes(ConfigFile(c.file)), "[General]\r\nEnabled=1\r\n") << c.file;
    // Only the "=" right after the name separates; the later ones belong to the value.
    ASSERT_EQ(set(c.scope, c.query, "Owner", "a=b=c"), 1);
    ASSERT_EQ(set(c.scope, c.query, "enabled", "0"), 1);  // same option, other case
    // The replaced line keeps its place above Owner but takes the spelling of the latest write, so
    // Enabled=1 becomes enabled=0.
    EXPECT_EQ(ReadBytes(ConfigFile(c.file)), "[General]\r\nenabled=0\r\nOwner=a=b=c\r\n") << c.file;
    EXPECT_EQ(get(c.scope, c.query, "ENABLED"), "0");
    EXPECT_EQ(get(c.scope, c.query, "Owner"), "a=b=c");
  }
}

TEST_F(OptionFiles, NewFilesAndTheMailboxesFolderAreOwnerOnlyUnderAWideUmask) {
  MakeFolder(ConfigFile("POSTOFFICES/Sales"));
  // With this mask the usual creation modes 0666 and 0777 would give 0644 and 0755, so 0600 and
  // 0700 below show that the write asks for narrower modes itself.
  testsupport::ScopedUmask umask(022);
  ASSERT_EQ(set(0, "AUTH", "Enabled", "1"), 1);
  ASSERT_EQ(set(2, "Sales/bob", "Enabled", "1"), 1);
  EXPECT_EQ(testsupport::ModeOf(ConfigFile("AUTH.SYS")), 0600);
  EXPECT_EQ(testsupport::ModeOf(ConfigFile("POSTOFFICES/Sales/MAILBOXES")), 0700);
  EXPECT_EQ(testsupport::NotOwnerOnly(ConfigFile("POSTOFFICES/Sales/MAILBOXES")), std::vector<std::string>{});
}

TEST_F(OptionFiles, AValueThatDoesNotFitTheCallersBufferIsRefused) {
  ASSERT_EQ(set(0, "AUTH", "Name", "twelve chars"), 1);
  char value[16];
  memset(value, '#', sizeof value);
  // The value has 12 characters and needs a 13th byte for the ending zero, so this is the smallest
  // span that works.
  EXPECT_EQ(zv::sotd::GetOption(0, "AUTH", "Name", std::span<char>(value, 13)), 1);
  EXPECT_STREQ(value, "twelve chars");
  memset(value, '#', sizeof value);
  // One byte less is refused outright; the value is not cut to 11 characters.
  EXPECT_EQ(zv::sotd::GetOption(0, "AUTH", "Name", std::span<char>(value, 12)), 0);
  EXPECT_STREQ(value, "");
  // Emptying sets just the first byte. The untouched second byte shows that no part of the value
  // was copied before the refusal.
  EXPECT_EQ(value[1], '#');
}

TEST_F(OptionFiles, ANameMatchesOnlyAsAWholeNameAtTheStartOfALine) {
  WriteBytes(ConfigFile("POLICY.SYS"),
             "[General]\r\nMaxQuota=100\r\nMinQuota = 1\r\n  Quota=5\r\nQuotaWarning=80\r\nNote=Quota=7\r\n");
  struct Case {
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"Quota", "5"},   {"quota", "5"},          {"MaxQuota", "100"}, {"MinQuota", " 1"},
      {"Max", {}},      {"QuotaWarning", "80"},  {"Note", "Quota=7"}, {"General", {}},
      {"[General]", {}},
  };
  // An empty optional means the name must not be found: "Max" begins the MaxQuota line, but no "="
  // follows it there. Blanks before the name and before "=" are skipped, while a blank after "="
  // is part of the value, hence " 1" for MinQuota.
  for (const auto& c : cases) EXPECT_EQ(get(0, "POLICY", c.name), c.value) << c.name;
}

TEST_F(OptionFiles, LinesEndingInLFAloneReadAndAreRewrittenWithCRLF) {
  // The last line has no line end at all and must still count as a line.
  WriteBytes(ConfigFile("AUTH.SYS"), "[General]\nFirst=1\nSecond=2");
  EXPECT_EQ(get(0, "AUTH", "First"), "1");
  EXPECT_EQ(get(0, "AUTH", "Second"), "2");
  ASSERT_EQ(set(0, "AUTH", "Third", "3"), 1);
  // The whole text is written anew, so the old lines get CR LF as well, not just the added one.
  EXPECT_EQ(ReadBytes(ConfigFile("AUTH.SYS")), "[General]\r\nFirst=1\r\nSecond=2\r\nThird=3\r\n");
}

TEST_F(OptionFiles, WritingKeepsEverythingElseInTheFile) {
  WriteBytes(ConfigFile("MIXED.SYS"),
             "; kept\r\n[Other]\r\nA=other\r\n[general]\r\nA=1\r\n\r\nB=2\r\n\r\n[Last]\r\nC=3\r\n");
  // Writing looks for the option inside [general] only, so the earlier A=other under [Other] stays
  // as it is.
  ASSERT_EQ(set(0, "MIXED", "A", "10"), 1);
  ASSERT_EQ(set(0, "MIXED", "D", "4"), 1);  // after the section's last option
  EXPECT_EQ(ReadBytes(ConfigFile("MIXED.SYS")),
            "; kept\r\n[Other]\r\nA=other\r\n[general]\r\nA=10\r\n\r\nB=2\r\nD=4\r\n\r\n[Last]\r\nC=3\r\n");
  // Reading looks at every section: the first line of the name counts.
  EXPECT_EQ(get(0, "MIXED", "A"), "other");
  EXPECT_EQ(get(0, "MIXED", "C"), "3");

  // Without a final line end, the added section would run on from A=1; the write has to close that
  // line first.
  WriteBytes(ConfigFile("NOSECTION.SYS"), "[Other]\r\nA=1");
  ASSERT_EQ(set(0, "NOSECTION", "B", "2"), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("NOSECTION.SYS")), "[Other]\r\nA=1\r\n[General]\r\nB=2\r\n");
}

TEST_F(OptionFiles, MailboxFolderIsMadeButNeverThePostofficeFolder) {
  EXPECT_EQ(set(1, "Nowhere", "A", "1"), 0);
  EXPECT_EQ(set(2, "Nowhere/bob", "A", "1"), 0);
  // The refused writes must leave nothing behind, not even an empty POSTOFFICES folder.
  EXPECT_TRUE(ConfigListing().empty());

  MakeFolder(ConfigFile("POSTOFFICES/Sales"));
  ASSERT_EQ(set(2, "sales/Bob", "A", "1"), 1);  // the folder's case is kept
  // Sales already exists and keeps its spelling; Bob.SYS is new and takes the spelling of the
  // query.
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Sales/MAILBOXES/Bob.SYS")), "[General]\r\nA=1\r\n");
  EXPECT_EQ(get(2, "SALES/BOB", "A"), "1");  // found without regard to case
}

// A folder last changed long ago, so that a miss below it may be kept.
void backdate(const std::string& folder) {
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  // Both times move back ten seconds from their present values.
  times[0].tv_sec -= 10;
  times[1].tv_sec -= 10;
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// Reads below a postoffice without its mailbox option folder, the miss kept,
// still find the folder once it is made: by another process, in another
// case, or by a write of this one.
TEST_F(OptionFiles, AMissingMailboxFolderIsFoundOnceItIsMade) {
  const std::string postoffice = ConfigFile("POSTOFFICES/Sales");
  MakeFolder(postoffice);
  // Has to follow MakeFolder, because making the folder gives it a fresh modification time.
  backdate(postoffice);
  EXPECT_EQ(get(2, "Sales/bob", "DisplayName"), std::nullopt);
  // Asked twice on purpose: the first read can leave a kept miss, and the second runs with it in
  // place.
  EXPECT_EQ(get(2, "Sales/bob", "DisplayName"), std::nullopt);
  // The child has its own copy of memory, so nothing it does can update what this process has
  // kept; the parent can learn of the folder only from the disk.
  const pid_t child = fork();
  if (child == 0) {
    WriteBytes(postoffice + "/mailboxes/bob.SYS", "[General]\r\nDisplayName=Bob\r\n");
    // A plain exit would run static destructors in the child, including that of the temporary home
    // the parent still uses.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(get(2, "Sales/bob", "DisplayName"), "Bob");

  // The second half starts over with a new folder, now made by this process. The write for bob
  // creates MAILBOXES after ann's miss, and ann must then be written and found there.
  ClearConfiguration();
  MakeFolder(postoffice);
  backdate(postoffice);
  EXPECT_EQ(get(2, "Sales/ann", "DisplayName"), std::nullopt);
  ASSERT_EQ(set(2, "Sales/bob", "DisplayName", "Robert"), 1);
  ASSERT_EQ(set(2, "Sales/ann", "DisplayName", "Ann"), 1);
  EXPECT_EQ(get(2, "Sales/ann", "DisplayName"), "Ann");
  EXPECT_EQ(get(2, "Sales/bob", "DisplayName"), "Robert");
}

TEST_F(OptionFiles, TheEmptyMailboxNameIsThePostofficesTemplate) {
  MakeFolder(ConfigFile("POSTOFFICES/Sales"));
  // Planted in lower case so that the write below has to reuse this file; a second MAILBOX.SYS
  // beside it would show up in the listing.
  WriteBytes(ConfigFile("POSTOFFICES/Sales/mailbox.sys"), "[General]\r\nPOP=0\r\n");
  EXPECT_EQ(get(2, "SALES/", "pop"), "0");  // the existing file, in its case
  ASSERT_EQ(set(2, "Sales/", "SMTP", "1"), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Sales/mailbox.sys")), "[General]\r\nPOP=0\r\nSMTP=1\r\n");
  // Neither a MAILBOXES folder nor a file named ".SYS" is made.
  EXPECT_EQ(ConfigListing(), (std::vector<std::string>{"POSTOFFICES", "POSTOFFICES/Sales", "POSTOFFICES/Sales/mailbox.sys"}));
  EXPECT_EQ(set(2, "Nowhere/", "SMTP", "1"), 0);
}

TEST_F(OptionFiles, NamesThatWouldLeaveTheirFolderAreRefused) {
  // MAILBOXES exists beforehand, so the refusals under Sales come from the names and not from a
  // missing folder.
  MakeFolder(ConfigFile("POSTOFFICES/Sales/MAILBOXES"));
  // Lies one level above config/, exactly where "../OUTSIDE" would lead if it were joined to the
  // path; a read that got there would return "secret".
  WriteBytes(HomeDirectory() + "/OUTSIDE.SYS", "[General]\r\nA=secret\r\n");
  struct Case {
    int scope;
    const char* query;
  } cases[] = {
      {0, ""},         {0, "../OUTSIDE"},   {0, "sub/AUTH"},       {0, "sub\\AUTH"},  {0, ".."},
      {0, "A\tB"},     {1, ""},             {1, ".."},             {1, "../../x"},    {2, "Sales"},
      {2, "/"},        {2, "/bob"},         {2, "Sales/.."},       {2, "../x/bob"},   {2, "Sales/b\\ob"},
  };
  for (const auto& c : cases) {
    // Writing comes before reading, so a file wrongly made by the write would be found by the
    // read.
    EXPECT_EQ(set(c.scope, c.query, "A", "1"), 0) << c.query;
    EXPECT_EQ(get(c.scope, c.query, "A"), std::nullopt) << c.query;
  }
  EXPECT_EQ(ConfigListing(), (std::vector<std::string>{"POSTOFFICES", "POSTOFFICES/Sales",
                                                       "POSTOFFICES/Sales/MAILBOXES"}));
}

TEST_F(OptionFiles, OptionNamesAndValuesThatCannotStandOnOneLineAreRefused) {
  ASSERT_EQ(set(0, "AUTH", "Kept", "1"), 1);
  const std::string before = ReadBytes(ConfigFile("AUTH.SYS"));
  struct Case {
    std::string name;
    std::string value;
  } cases[] = {
      {"", "1"},          {"A=B", "1"},         {"A\r\nB", "1"},       {"[General]", "1"},
      {" A", "1"},        {"A ", "1"},          {std::string(399, 'n'), "1"},
      {"A", "1\r\nB=2"},  {"A", "1\nB=2"},      {"A", std::string(1024, 'v')},
  };
  // A value such as "1\r\nB=2" would add a second option line, and the name "[General]" would read
  // as a section head. The lengths 399 and 1024 are each one over the limit. The message gives the
  // value's size to stay short.
  for (const auto& c : cases) EXPECT_EQ(set(0, "AUTH", c.name, c.value), 0) << c.name << " " << c.value.size();
  EXPECT_EQ(ReadBytes(ConfigFile("AUTH.SYS")), before);

  // The limits themselves are fine.
  ASSERT_EQ(set(0, "AUTH", std::string(398, 'n'), std::string(1023, 'v')), 1);
  EXPECT_EQ(get(0, "AUTH", std::string(398, 'n')), std::string(1023, 'v'));
  ASSERT_EQ(set(0, "AUTH", "Empty", ""), 1);
  // An empty value is stored and found, which differs from a missing option: the result is "" and
  // not nullopt.
  EXPECT_EQ(get(0, "AUTH", "Empty"), "");
}

TEST_F(OptionFiles, ReadingLimits) {
  std::string text = "[General]\r\n";
  text += "Long=" + std::string(30000, 'L') + "\r\n";  // 25,000 characters or more: empty
  text += "Wide=" + std::string(2000, 'w') + "\r\n";   // cut to 1023
  for (int i = 4; i < 1000; ++i) text += "Filler" + std::to_string(i) + "=x\r\n";
  text += "Line1000=yes\r\nLine1001=no\r\n";  // lines 1000 and 1001
  WriteBytes(ConfigFile("BIG.SYS"), text);
  // The overlong line is not cut as Wide is; it counts as empty, so its name is not found either.
  EXPECT_EQ(get(0, "BIG", "Long"), std::nullopt);
  EXPECT_EQ(get(0, "BIG", "Wide"), std::string(1023, 'w'));
  EXPECT_EQ(get(0, "BIG", "Line1000"), "yes");
  EXPECT_EQ(get(0, "BIG", "Line1001"), std::nullopt);

  // A path longer than 1023 characters names no file.
  EXPECT_EQ(set(0, std::string(1100, 's'), "A", "1"), 0);
  EXPECT_EQ(get(0, std::string(1100, 's'), "A"), std::nullopt);
}

TEST_F(OptionFiles, ConcurrentWritersKeepEachOthersOptions) {
  constexpr int kThreads = 6;
  constexpr int kChildren = 2;
  constexpr int kEach = 15;
  auto writeSome = [](const std::string& who) {
    for (int i = 0; i < kEach; ++i)
      if (set(0, "SHARED", who + "_" + std::to_string(i), std::to_string(i)) != 1) return false;
    return true;
  };
  std::vector<pid_t> children;
  // The children are forked before any thread of this test starts: a fork copies only the calling
  // thread, and a lock held by another would stay locked in the child.
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    // Failed checks in a child do not reach the parent's test result, so success travels back as
    // exit code 0.
    if (pid == 0) _exit(writeSome("child" + std::to_string(c)) ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  bool ok[kThreads] = {};
  // t is copied because the loop goes on changing it; ok is shared, but each thread writes only
  // its own element, read after the joins.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { ok[t] = writeSome("thread" + std::to_string(t)); });
  for (auto& thread : threads) thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (bool done : ok) EXPECT_TRUE(done);
  // All 8 writers have finished, so the file must hold 8 x 15 = 120 options; an update lost
  // between two writers shows as a missing name.
  for (int i = 0; i < kEach; ++i) {
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(get(0, "SHARED", "thread" + std::to_string(t) + "_" + std::to_string(i)), std::to_string(i));
    for (int c = 0; c < kChildren; ++c)
      EXPECT_EQ(get(0, "SHARED", "child" + std::to_string(c) + "_" + std::to_string(i)), std::to_string(i));
  }
}

TEST_F(OptionFiles, LibraryExportsTheTwoOperations) {
  void* library = dlopen(ZV_APP_DIR "/ZVAISOTD.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Call = int (*)(int, char*, char*, char*);
  auto getOption = reinterpret_cast<Call>(dlsym(library, "GetOption"));
  auto setOption = reinterpret_cast<Call>(dlsym(library, "SetOption"));
  ASSERT_TRUE(getOption && setOption);
  EXPECT_EQ(dlsym(library, "SetLoggingFunction"), nullptr);

  // The exports take bare pointers and assume 1024 writable bytes behind value, so a shorter array
  // here would be wrong.
  char query[1024] = "AUTH", name[1024] = "WindowsAuthenticationEnabled", value[1024] = "1";
  EXPECT_EQ(setOption(0, query, name, value), 1);
  // Overwrites the "1" left from the write, so the value checked next must come from the file.
  strcpy(value, "junk");
  EXPECT_EQ(getOption(0, query, name, value), 1);
  EXPECT_STREQ(value, "1");
  EXPECT_EQ(ReadBytes(ConfigFile("AUTH.SYS")), "[General]\r\nWindowsAuthenticationEnabled=1\r\n");
  strcpy(name, "Missing");
  EXPECT_EQ(getOption(0, query, name, value), 0);
  EXPECT_STREQ(value, "");
  // Left loaded: the library keeps process-wide state until exit.
}

}  // namespace
