// Quota sizes: when a cache is fresh, what the Inbox and the whole-mailbox
// sizes count, the walk's limit, time-out and lock, and the postoffice total
// through ZVAIPO.
#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/registry_access.h"
#include "platform/registry.h"
#include "store/api/quota_size.h"
#include "store/files/postoffice_size.h"
#include "store/index/index_lock.h"
#include "store/tests/store_test_home.h"
#include "testsupport/dependencies.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using storetest::MailRoot;

std::string mailboxFolder(const char* mailbox = "mbx") { return MailRoot() + "/P/MAILROOT/" + mailbox; }

// The default size of 55 is a marker: no mailbox here adds up to 55 KB and no planted cache holds
// that number, so a record still at 55 afterwards was not sized. With the default sizeLimit of -1
// the walks run to their end.
MailboxSizing mailbox(const char* name = "mbx", int32_t size = 55, int32_t sizeLimit = -1, int32_t status = 1) {
  return MailboxSizing{"P", name, status, sizeLimit, size};
}

// P/mbx with 1500 + 600 bytes in the Inbox and 4096 bytes in Sent Items:
// 2 KB by the Inbox, 6 KB in all.
void freshMailbox() {
  // Sizes are whole kilobytes, rounded down: 2100 / 1024 gives 2 and 6196 / 1024 gives 6, so the
  // number tells which sizing made it.
  storetest::FreshPostoffice();
  storetest::WriteBytes(mailboxFolder() + "/Inbox/A.MAI", std::string(1500, 'a'));
  storetest::WriteBytes(mailboxFolder() + "/Inbox/B.MAI", std::string(600, 'b'));
  storetest::WriteBytes(mailboxFolder() + "/Sent Items/C.MAI", std::string(4096, 'c'));
}

enum class Kind { Inbox, Whole };

// The result codes of the two sizings differ: InboxSize returns 0 when it has done its work,
// WholeMailboxSize returns 1 for a completed walk. Callers of this helper therefore look at
// record.size.
int sizeBy(Kind kind, MailboxSizing& record) {
  return kind == Kind::Inbox ? InboxSize(MailRoot(), record) : WholeMailboxSize(MailRoot(), 3600, record);
}
std::string cacheOf(Kind kind) {
  return kind == Kind::Inbox ? mailboxFolder() + "/Inbox/_DIRSIZE.TMP" : mailboxFolder() + "/_DIRSIZE.TMP";
}

// Ages are whole seconds, so a boundary case is set up at the start of a
// second (past the coarse clock time() reads) and must be over before the
// next tick. A try that a busy machine stretches past the tick is made
// again; the verdict is that of a try within one second.
void StartOfNextSecond() {
  timeval now;
  ::gettimeofday(&now, nullptr);
  ::usleep(static_cast<useconds_t>(1000000 - now.tv_usec + 50000));
}

// The step may run several times, so it must set up everything it changes. Checks belong after the
// call: one inside the step would also count the tries that crossed into the next second.
template <typename Step>
void WithinOneSecond(Step step) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    StartOfNextSecond();
    timeval before, after;
    ::gettimeofday(&before, nullptr);
    if (before.tv_usec < 20000) continue;  // the coarse clock may not have ticked yet
    step();
    ::gettimeofday(&after, nullptr);
    if (after.tv_sec == before.tv_sec) return;
  }
  ADD_FAILURE() << "no try stayed within one second";
}

TEST(SizeCache, IsUsedOnlyFromOneTo1200SecondsAfterItsLastWrite) {
  // The window is closed at both ends: 1 and 1200 count as fresh, 0 and 1201 do not. A write time
  // in the future is not fresh either.
  const struct {
    long secondsAgo;
    bool used;
  } ages[] = {{5, true}, {1, true}, {1200, true}, {1201, false}, {0, false}, {-100, false}};
  for (Kind kind : {Kind::Inbox, Kind::Whole}) {
    const int32_t computed = kind == Kind::Inbox ? 2 : 6;
    for (const auto& age : ages) {
      freshMailbox();
      storetest::WriteBytes(cacheOf(kind), "77");
      MailboxSizing record = mailbox();
      auto step = [&] {
        storetest::SetAgeSeconds(cacheOf(kind), age.secondsAgo);
        record = mailbox();
        sizeBy(kind, record);
      };
      // At 5 and -100 a tick during the step does not change the outcome, so these cases skip the
      // wait for a new second.
      const bool boundary = age.secondsAgo == 0 || age.secondsAgo == 1 || age.secondsAgo >= 1200;
      if (boundary) {
        // Each try starts from the cache as written, not as the last try left it.
        WithinOneSecond([&] {
          storetest::WriteBytes(cacheOf(kind), "77");
          step();
        });
      } else {
        step();
      }
      EXPECT_EQ(record.size, age.used ? 77 : computed) << static_cast<int>(kind) << " " << age.secondsAgo;
      // A used cache stays as written, while an unusable one is overwritten with the computed
      // number.
      EXPECT_EQ(storetest::ReadBytes(cacheOf(kind)), age.used ? "77" : std::to_string(computed));
    }
  }
}

TEST(SizeCache, AgesAreZeroForMissingAndFutureCaches) {
  freshMailbox();
  EXPECT_EQ(InboxSizeCacheAge(MailRoot(), "P", "mbx"), 0);
  storetest::WriteBytes(cacheOf(Kind::Inbox), "1");
  storetest::SetAgeSeconds(cacheOf(Kind::Inbox), 30);
  int64_t age = InboxSizeCacheAge(MailRoot(), "P", "mbx");
  EXPECT_TRUE(age >= 29 && age <= 32) << age;  // time() may lag the clock by a tick
  storetest::WriteBytes(cacheOf(Kind::Whole), "1");
  // A write time 60 seconds ahead gives 0 and not -60, the same answer as for no cache at all.
  storetest::SetAgeSeconds(cacheOf(Kind::Whole), -60);
  EXPECT_EQ(MailboxSizeCacheAge(MailRoot(), "P", "mbx"), 0);
  EXPECT_EQ(MailboxSizeCacheAge(MailRoot(), "P", "../P"), 0);
}

TEST(SizeCache, AFreshCacheWithoutANumberIsWorkedOutAgain) {
  // The text is read as a leading number: "12\r\nrest" gives 12 and "+3" gives 3. Without digits
  // the Inbox is counted again, giving 2. A "-1" is a number too and comes back unchanged.
  const struct {
    const char* text;
    int32_t size;
  } cases[] = {{"abc", 2}, {"", 2}, {"-1", -1}, {"12\r\nrest", 12}, {"+3", 3}};
  for (const auto& c : cases) {
    freshMailbox();
    storetest::WriteBytes(cacheOf(Kind::Inbox), c.text);
    storetest::SetAgeSeconds(cacheOf(Kind::Inbox), 10);
    MailboxSizing record = mailbox();
    InboxSize(MailRoot(), record);
    EXPECT_EQ(record.size, c.size) << c.text;
  }
}

TEST(SizeCache, ALinkInItsPlaceIsNotReadButReplacedByTheWorkedOutSize) {
  for (Kind kind : {Kind::Inbox, Kind::Whole}) {
    freshMailbox();
    const std::string elsewhere = MailRoot() + "/elsewhere-size";
    storetest::WriteBytes(elsewhere, "77");
    // At ten seconds old the target would pass as a fresh cache, so a sizing that followed the
    // link would report 77.
    storetest::SetAgeSeconds(elsewhere, 10);
    ASSERT_EQ(::symlink(elsewhere.c_str(), cacheOf(kind).c_str()), 0);
    MailboxSizing record = mailbox();
    sizeBy(kind, record);
    EXPECT_EQ(record.size, kind == Kind::Inbox ? 2 : 6) << static_cast<int>(kind);
    EXPECT_FALSE(fs::is_symlink(cacheOf(kind)));
    // The target still holding 77 shows that the new size took the link's place and was not
    // written through it.
    EXPECT_EQ(storetest::ReadBytes(elsewhere), "77");
    fs::remove(elsewhere);
  }
}

TEST(InboxSize, CountsTheInboxMessageFilesOnly) {
  freshMailbox();
  // Each added entry tests one rule: the extension also matches in lower case, names starting with
  // an underscore and other extensions are left out, and a subfolder is not entered even when
  // named like a message. Counting _HIDDEN.MAI would turn 3100 bytes (3 KB) into 8100 (7 KB).
  storetest::WriteBytes(mailboxFolder() + "/Inbox/c.mai", std::string(1000, 'c'));
  storetest::WriteBytes(mailboxFolder() + "/Inbox/_HIDDEN.MAI", std::string(5000, 'h'));
  storetest::WriteBytes(mailboxFolder() + "/Inbox/note.TXT", std::string(9000, 'n'));
  storetest::WriteBytes(mailboxFolder() + "/Inbox/Sub.MAI/D.MAI", std::string(7000, 'd'));
  MailboxSizing record = mailbox();
  EXPECT_EQ(InboxSize(MailRoot(), record), 0);
  EXPECT_EQ(record.size, (1500 + 600 + 1000) / 1024);
  // The folder should now hold seven entries: A.MAI, B.MAI, c.mai, _HIDDEN.MAI, note.TXT, Sub.MAI
  // and the cache. A leftover from writing the cache would be an eighth.
  EXPECT_EQ(storetest::ReadBytes(cacheOf(Kind::Inbox)), "3");
  // Written whole: nothing else beside the cache.
  EXPECT_EQ(std::distance(fs::directory_iterator(mailboxFolder() + "/Inbox"), {}), 7);

  storetest::FreshPostoffice({"MAILROOT/empty/INBOX"});
  MailboxSizing empty = mailbox("empty");
  InboxSize(MailRoot(), empty);
  EXPECT_EQ(empty.size, 0);
  EXPECT_EQ(storetest::ReadBytes(mailboxFolder("empty") + "/INBOX/_DIRSIZE.TMP"), "0");

  MailboxSizing missing = mailbox("missing");
  EXPECT_EQ(InboxSize(MailRoot(), missing), 0);
  EXPECT_EQ(missing.size, 0);
  EXPECT_FALSE(storetest::Exists(mailboxFolder("missing")));
}

TEST(UpdateMailboxSize, TheModesChooseTheSizingAndDisabledMailboxesMayBeSkipped) {
  // Modes 0 and 2 count the Inbox, 1 and 3 walk the whole mailbox, and the other values tried, 4
  // and 99, leave the 55 alone. With status 0 nothing is sized while disabledMode is 0; with 1 or
  // 7 the mode applies as usual, so {1, 7, 0} walks and gives 6.
  const struct {
    uint32_t mode;
    uint32_t disabledMode;
    int32_t status;
    int result;
    int32_t size;
  } cases[] = {
      {0, 0, 1, 0, 2},  {2, 0, 1, 0, 2},   {1, 0, 1, 1, 6},   {3, 0, 1, 1, 6},  {4, 0, 1, 0, 55},
      {99, 0, 1, 0, 55}, {0, 0, 0, 0, 55}, {1, 0, 0, 0, 55}, {0, 1, 0, 0, 2}, {1, 7, 0, 1, 6},
  };
  for (const auto& c : cases) {
    freshMailbox();
    QuotaSettings settings;
    settings.enumerationMode = c.mode;
    settings.disabledMailboxMode = c.disabledMode;
    MailboxSizing record = mailbox("mbx", 55, -1, c.status);
    EXPECT_EQ(UpdateMailboxSize(MailRoot(), settings, record), c.result) << c.mode << "/" << c.disabledMode;
    EXPECT_EQ(record.size, c.size) << c.mode << "/" << c.disabledMode << "/" << c.status;
  }
}

TEST(WholeMailboxSize, WalksEveryFolderButHiddenNamesAndLinks) {
  freshMailbox();
  // The index file, _Hidden and the link would add 3000, 9000 and 50000 bytes. Without them 8244
  // bytes remain, which is 8 KB; the index file alone would raise that to 10.
  storetest::WriteBytes(mailboxFolder() + "/_index.xml", std::string(3000, 'x'));
  storetest::WriteBytes(mailboxFolder() + "/_Hidden/E.MAI", std::string(9000, 'e'));
  storetest::WriteBytes(mailboxFolder() + "/Sent Items/Deep/F.MAI", std::string(2048, 'f'));
  std::string outside = storetest::FreshFolder("outside");
  storetest::WriteBytes(outside + "/big", std::string(50000, 'o'));
  fs::create_directory_symlink(outside, mailboxFolder() + "/Linked");
  MailboxSizing record = mailbox();
  EXPECT_EQ(WholeMailboxSize(MailRoot(), 3600, record), 1);
  EXPECT_EQ(record.size, (1500 + 600 + 4096 + 2048) / 1024);
  EXPECT_EQ(storetest::ReadBytes(cacheOf(Kind::Whole)), "8");
  EXPECT_FALSE(storetest::Exists(mailboxFolder() + "/_index.blk"));
}

TEST(WholeMailboxSize, TheLimitInKilobytesStopsTheWalkOnceThatManyBytesAreCounted) {
  freshMailbox();
  fs::remove_all(mailboxFolder() + "/Sent Items");
  // 2100 bytes: below a limit of 3 KB, so the walk completes.
  MailboxSizing below = mailbox("mbx", 55, 3);
  EXPECT_EQ(WholeMailboxSize(MailRoot(), 3600, below), 1);
  EXPECT_EQ(below.size, 2);

  // Above 2 KB the walk stops; the mailbox is known to be full.
  fs::remove(cacheOf(Kind::Whole));
  // Each pair of the three files already passes 2048 bytes, the smallest being 1500 + 600 = 2100,
  // so the count at the stop can depend on the order of the files. Hence the check for at least 2
  // and not for one exact size.
  storetest::WriteBytes(mailboxFolder() + "/Inbox/C.MAI", std::string(1500, 'c'));
  MailboxSizing full = mailbox("mbx", 55, 2);
  EXPECT_EQ(WholeMailboxSize(MailRoot(), 3600, full), 0);
  EXPECT_GE(full.size, 2);
  EXPECT_EQ(storetest::ReadBytes(cacheOf(Kind::Whole)), std::to_string(full.size));
}

TEST(WholeMailboxSize, AHeldIndexLockLeavesTheSizeAsItWas) {
  freshMailbox();
  // The time-outs hold for later calls too. They are short so that the refused walks give up soon,
  // and are reset below once the lock is released.
  SetIndexLockTimeouts(200, 200);
  IndexLockHandle holder;
  std::string lock = mailboxFolder() + "/_index.blk";
  ASSERT_EQ(AcquireIndexLock(lock, 1, &holder), 1);
  MailboxSizing record = mailbox();
  // A walk stopped by the limit returns 0 as well; here the untouched 55 and the absent cache mark
  // the difference.
  EXPECT_EQ(WholeMailboxSize(MailRoot(), 3600, record), 0);
  EXPECT_EQ(record.size, 55);
  EXPECT_FALSE(storetest::Exists(cacheOf(Kind::Whole)));
  int64_t total = 0;
  EXPECT_EQ(SumDirectorySizeLocked(mailboxFolder(), GetUnixTime(), 0, 0, total), 0);
  // A refused attempt must not delete the lock file, which still belongs to the holder.
  EXPECT_TRUE(storetest::Exists(lock));
  EXPECT_EQ(ReleaseIndexLock(lock, 1, &holder), 1);
  ResetIndexLockTimeouts();

  // The sum is added to what total already holds, so exactly 6196 here shows that the refused call
  // counted nothing.
  EXPECT_EQ(SumDirectorySizeLocked(mailboxFolder(), GetUnixTime(), 0, 0, total), 1);
  EXPECT_EQ(total, 1500 + 600 + 4096);
  EXPECT_FALSE(storetest::Exists(lock));
}

TEST(SumDirectorySize, StopsOnTimeOutAndLimitAndTellsAMissingFolder) {
  freshMailbox();
  const std::string folder = mailboxFolder();
  const int64_t now = GetUnixTime();
  // Result 1 is a completed sum, 0 a missing or unnamed folder, and -1 an early stop, which sets
  // total to the limit whatever was counted: the timed-out case gives 777. The limit is in bytes
  // here; 0 and -1 mean no limit, and a timeout of 0 means no time-out, even with a start of 0.
  const struct {
    const char* what;
    std::string directory;
    int64_t start, timeout, limit;
    int result;
    int64_t total;
  } cases[] = {
      {"complete", folder, now, 3600, -1, 1, 6196},
      {"timed out", folder, now - 100, 10, 777, -1, 777},
      {"no time-out with 0", folder, 0, 0, 0, 1, 6196},
      {"limit reached", folder, now, 0, 1500, -1, 1500},
      {"empty folder", storetest::FreshFolder("empty"), now, 0, 0, 1, 0},
      {"missing folder", folder + "/missing", now, 0, 0, 0, 0},
      {"no name", "", now, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int64_t total = 0;
    EXPECT_EQ(SumDirectorySize(c.directory, c.start, c.timeout, c.limit, total), c.result) << c.what;
    EXPECT_EQ(total, c.total) << c.what;
  }
  int64_t total = 100;
  EXPECT_EQ(SumDirectorySizeUnlimited(folder, total), 1);
  EXPECT_EQ(total, 100 + 6196);
}

TEST(PostofficeSize, WithoutZVAIPOItSaysSoAndGivesZero) {
  storetest::SetRootText("Application Directory", storetest::EmptyAppDirectory());
  testing::internal::CaptureStdout();
  EXPECT_EQ(PostofficeSize(MailRoot(), QuotaSettings{}, "P"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to Load Postoffice Configuration Provider\n");
}

class PostofficeSizeThroughZVAIPO : public ::testing::Test {
 protected:
  void SetUp() override {
    ZV_REQUIRE_BUILT(access(ZV_APP_DIR "/ZVAIPO.so", R_OK) == 0 && access(ZV_APP_DIR "/ZVAIPOTD.so", R_OK) == 0,
                     "ZVAIPO or ZVAIPOTD");
    using zv::reg::Hive;
    // The provider is found in two steps: "Current Provider" names the subkey TAB, whose "Provider
    // DLL" names the library.
    const std::string area = ZV_ROOT_KEY "\\Connectors\\SF\\Providers\\Configuration";
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "TAB"));
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, area + "\\TAB", "Provider DLL", "ZVAIPOTD.DLL"));
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY "\\CONNECTORS\\SF", "Mail Root Directory",
                                   MailRoot()));
    storetest::SetRootText("Application Directory", ZV_APP_DIR);
    // Kept loaded to the end: the libraries keep some state for the life
    // of the process.
    front_ = dlopen(ZV_APP_DIR "/ZVAIPO.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(front_, nullptr) << dlerror();
  }
  // Later tests must not find ZVAIPO, so the empty directory is put back. The other registry
  // values and the loaded library stay.
  void TearDown() override { storetest::SetRootText("Application Directory", storetest::EmptyAppDirectory()); }
  // The cast checks nothing, so Record must have the layout that the named function expects. A
  // missing symbol gives -100, apart from the 1 the tests ask for.
  template <class Record>
  int call(const char* name, Record* record) {
    auto function = reinterpret_cast<int (*)(Record*)>(dlsym(front_, name));
    return function ? function(record) : -100;
  }
  void* front_ = nullptr;
};

TEST_F(PostofficeSizeThroughZVAIPO, AddsUpTheWholeMailboxSizes) {
  // ZVAIPO's postoffice record.
  struct {
    // The record goes to the library as raw memory, so field order and sizes have to match: 128 +
    // 4 + 128 = 260 bytes, without padding.
    char Name[128];
    int32_t Status;
    char Account[128];
  } postoffice{};
  strcpy(postoffice.Name, "Q");
  strcpy(postoffice.Account, "Q");
  ASSERT_EQ(call("PostofficeAdd", &postoffice), 1);
  // Without this entry the postoffice has no mailbox to list: the total is 0 and nothing is
  // printed.
  fs::remove(storetest::ConfigDirectory() + "/POSTOFFICES/Q/DEFAULT.MAI");
  testing::internal::CaptureStdout();
  EXPECT_EQ(PostofficeSize(MailRoot(), QuotaSettings{}, "Q"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const struct {
    const char* name;
    // By the Inbox alone alice would have 2 KB and bob, who gets no Inbox file, 0. The expected 3
    // and 5 need the Archive folder too.
    size_t inbox, elsewhere;
  } mailboxes[] = {{"alice", 2048, 1024}, {"bob", 0, 5120}};
  for (const auto& m : mailboxes) {
    ListedMailboxRecord record{};
    strcpy(record.Postoffice, "Q");
    strcpy(record.Mailbox, m.name);
    record.Status = 1;
    record.SizeLimit = record.Size = record.RedirectStatus = -1;
    ASSERT_EQ(call("MailboxAdd", &record), 1);
    std::string folder = MailRoot() + "/Q/MAILROOT/" + m.name;
    if (m.inbox) storetest::WriteBytes(folder + "/Inbox/1.MAI", std::string(m.inbox, 'i'));
    storetest::WriteBytes(folder + "/Archive/2.MAI", std::string(m.elsewhere, 'e'));
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(PostofficeSize(MailRoot(), QuotaSettings{}, "Q"), 3 + 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "alice : 3\nbob : 5\n");

  // The export gives the same, from the store's own mail root.
  void* store = dlopen(ZV_APP_DIR "/ZVAISP.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(store, nullptr) << dlerror();
  auto getPostofficeSize = reinterpret_cast<long (*)(const char*)>(dlsym(store, "GetPostofficeSize"));
  ASSERT_NE(getPostofficeSize, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(getPostofficeSize("Q"), 8);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace zv::store
