// Failures of the connector's own, with zvpoc running as a real process: a
// provider that is missing, a table that cannot be read, a notice that
// cannot be queued, a disk that is full. Each keeps the item in the queue
// with an error event that names the cause, never deletes, bounces or sends
// it to bad mail, and the item is delivered once the cause is gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "connectors/postoffice/tests/flow/flow_support.h"
#include "testsupport/events.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConnectorSource = "ZVPOCS";

// Nothing of the item went anywhere but its own queue.
void expectOnlyQueued(const std::string& item) {
  EXPECT_TRUE(Exists(OutgoingPath(item)));
  EXPECT_TRUE(Exists(OutgoingPath("Messages/") + item));
  EXPECT_TRUE(MessageNames(InboxPath("alice")).empty());
  EXPECT_TRUE(MessageNames(InboundPath()).empty()) << "a notice was queued";
  EXPECT_TRUE(MessageNames(HomePath("queues/BadMail")).empty()) << "the item went to bad mail";
}

// The item was tried and given back for a later try.
// Kept at least once: with a retry a second, a slow look may first see a
// later try's count.
bool waitUntilKept(const std::string& item) {
  return WaitFor(
      [&] {
        if (!Exists(OutgoingPath(item)) || CommandValue(OutgoingPath(item), "Status") != "Unsent") return false;
        const std::string retries = CommandValue(OutgoingPath(item), "Retries");
        return !retries.empty() && retries.find_first_not_of("0123456789") == std::string::npos &&
               std::stoll(retries) >= 1;
      },
      30000);
}

std::string eventsSince(size_t before) { return testing::PrintToString(testsupport::EventTextsSince(before)); }

class Kept : public Flow {
 protected:
  void SetUp() override {
    Flow::SetUp();
    SetDword(kSFKey, "Deferred Retry Interval", 1);
  }
};

// Without a provider it needs the connector does not run: it says why and
// leaves the queue as it was.
TEST_F(Kept, WithoutAProviderTheConnectorDoesNotStartAndTheItemWaits) {
  const struct {
    const char* name;
    std::function<void()> breakIt;
    std::string named;  // in the event
  } cases[] = {
      {"the postoffice front is missing", [] { fs::remove(HomePath("app/ZVAIPO.so")); }, "ZVAIPO"},
      // The link goes first: writing through it would change the build's own library.
      {"the SMTP front is no library",
       [] {
         fs::remove(HomePath("app/ZVAISM.so"));
         testsupport::WriteBytes(HomePath("app/ZVAISM.so"), "not a library");
       },
       "ZVAISM"},
      {"the postoffice backend is missing", [] { fs::remove(HomePath("app/ZVAIPOTD.so")); }, "ZVAIPOTD"},
      {"the address map backend is not named",
       [] { SetString(std::string(kRootKey) + "\\Providers\\Address Map\\Tab Delimited", "Provider DLL", ""); },
       "Address Map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetConfiguration();
    c.breakIt();
    const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("wait"));
    const size_t before = testsupport::EventCount();
    const testsupport::ProgramResult run =
        testsupport::RunProgram({std::string(ZV_APP_DIR) + "/zvpoc", "-debug"}, HomePath("logs/poc.out"), 60000);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(testsupport::EventSince(before, kConnectorSource, {c.named})) << eventsSince(before);
    expectOnlyQueued(item);
    EXPECT_EQ(CommandValue(OutgoingPath(item), "Status"), "Unsent");
  }
  // Mended, the same queue is delivered.
  ResetConfiguration();
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("now"));
  startConnector();
  EXPECT_TRUE(WaitForFile(InboxPath("alice") + "/" + item, 30000));
}

// A table that cannot be read (a folder in its place, which nobody reads
// as a file, root included) is no "not found": no bounce, no bad mail.
TEST_F(Kept, ATableThatCannotBeReadKeepsTheItemUntilItCanBe) {
  const std::string table = HomePath("config/POSTOFFICES/example.test/MAILBOX.TAB");
  const std::string text = ReadBytes(table);
  fs::remove(table);
  fs::create_directories(table);
  startConnector();
  const size_t before = testsupport::EventCount();
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("table"));
  ASSERT_TRUE(waitUntilKept(item)) << ReadBytes(LogFile("POC-Debug-"));
  expectOnlyQueued(item);
  EXPECT_GT(std::stoll(CommandValue(OutgoingPath(item), "NextSendTime")), 0);
  EXPECT_TRUE(testsupport::EventSince(before, kConnectorSource, {item, "MAILBOX.TAB"})) << eventsSince(before);

  fs::remove(table);
  testsupport::WriteBytes(table, text);
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(Exists(InboxPath("alice") + "/" + item));
  EXPECT_TRUE(MessageNames(InboundPath()).empty());
}

// A failure notice that cannot be queued keeps the recipient it answers.
TEST_F(Kept, AFailureNoticeThatCannotBeQueuedKeepsTheItem) {
  startConnector();
  // SF/Inbound/Messages as a file: nothing can be written below it.
  fs::remove_all(InboundPath("Messages"));
  testsupport::WriteBytes(InboundPath("Messages"), "");
  const size_t before = testsupport::EventCount();
  const std::string item =
      DropItem("[SF:example.test/alice];[SF:example.test/nobody]", "[SMTP:sender@remote.test]", SimpleMessage("nb"));
  ASSERT_TRUE(waitUntilKept(item)) << ReadBytes(LogFile("POC-Debug-"));
  // Alice has hers; only the recipient whose notice failed waits.
  EXPECT_TRUE(Exists(InboxPath("alice") + "/" + item));
  EXPECT_EQ(CommandValue(OutgoingPath(item), "Recipients"), "[SF:example.test/nobody]");
  EXPECT_TRUE(Exists(OutgoingPath("Messages/") + item));
  EXPECT_TRUE(MessageNames(HomePath("queues/BadMail")).empty());
  EXPECT_TRUE(testsupport::EventSince(before, kConnectorSource, {item, "failure notice"})) << eventsSince(before);

  fs::remove(InboundPath("Messages"));
  ASSERT_TRUE(WaitForEmptyQueue());
  const std::vector<std::string> notices = InboundItemsFor("[SMTP:sender@remote.test]");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Contains(ReadBytes(InboundPath("Messages/") + notices[0]), "example.test/nobody"));
  EXPECT_EQ(MessageNames(InboxPath("alice")).size(), 1u);
}

// A full disk (writes below the mail root fail with ENOSPC) is temporary:
// every item waits and is delivered once there is space again.
TEST_F(Kept, AFullDiskKeepsEveryItemAndDeliversThemOnceThereIsSpace) {
  const std::string flag = HomePath("full-disk");
  testsupport::WriteBytes(flag, "");
  setenv("LD_PRELOAD", ZV_TEST_BIN_DIR "/full_disk_shim.so", 1);
  setenv("ZV_FULL_DISK_FLAG", flag.c_str(), 1);
  setenv("ZV_FULL_DISK_UNDER", HomePath("data/POSTOFFICES").c_str(), 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan ? asan : "";
  setenv("ASAN_OPTIONS", (asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  const bool started = connector_.start();
  started_ = started;
  unsetenv("LD_PRELOAD");
  unsetenv("ZV_FULL_DISK_FLAG");
  unsetenv("ZV_FULL_DISK_UNDER");
  if (asan)
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(started);

  const size_t before = testsupport::EventCount();
  std::vector<std::string> items;
  for (int n = 0; n < 5; ++n)
    items.push_back(
        DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("full " + std::to_string(n))));
  for (const std::string& item : items) ASSERT_TRUE(waitUntilKept(item)) << ReadBytes(LogFile("POC-Debug-"));
  for (const std::string& item : items) expectOnlyQueued(item);
  EXPECT_TRUE(testsupport::EventSince(before, kConnectorSource, {"alice", "space"})) << eventsSince(before);

  fs::remove(flag);
  ASSERT_TRUE(WaitForEmptyQueue());
  for (const std::string& item : items) EXPECT_TRUE(Exists(InboxPath("alice") + "/" + item)) << item;
  EXPECT_TRUE(MessageNames(HomePath("queues/BadMail")).empty());
}

}  // namespace
}  // namespace flowtest
