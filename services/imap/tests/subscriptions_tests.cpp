// The subscription list under concurrent writers and a block file left by
// a writer that is still at work.
#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/subscriptions.h"
#include "services/imap/tests/imap_test_support.h"

using namespace zv::imap;

namespace imaptest {
namespace {

namespace fs = std::filesystem;

// Runs the subscription calls against real folders on disk and checks both their results and the
// exact bytes of Subscription.TAB and the files beside it. The tests take their folder paths from
// this helper, which deletes what an earlier run left and creates nothing. A first SubscriptionAdd
// therefore starts without a folder, and a test that wants a prepared list creates the folder
// itself.
std::string freshListFolder(const std::string& name) {
  const std::string folder = HomePath("subscriptions/" + name);
  fs::remove_all(folder);
  return folder;
}

TEST(SubscriptionList, ConcurrentWritersLoseNoName) {
  const std::string folder = freshListFolder("concurrent");
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i)
    writers.emplace_back([&folder, i] {
      // The number is captured by value because the loop goes on changing i while the thread
      // starts; folder can be a reference since the writers are joined before it goes.
      EXPECT_EQ(SubscriptionAdd(folder, "Folder" + std::to_string(i)), SubscriptionResult::Changed);
    });
  for (std::thread& writer : writers) writer.join();
  std::vector<std::string> names = SubscribedFolders(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Folder0", "Folder1", "Folder2", "Folder3"}));
  EXPECT_FALSE(fs::exists(folder + "/Subscription.BLK"));
  EXPECT_FALSE(fs::exists(folder + "/Subscription.TMP"));
}

TEST(SubscriptionList, AWriterWaitsForTheBlockFile) {
  const std::string folder = freshListFolder("blocked");
  ASSERT_EQ(SubscriptionAdd(folder, "INBOX"), SubscriptionResult::Changed);
  const std::string block = folder + "/Subscription.BLK";
  testsupport::WriteBytes(block, kSubscriptionBlockText);
  // A deferred call would first run inside get(), after the block file is gone, and would never
  // meet it; std::launch::async rules that out.
  auto adding = std::async(std::launch::async, [&folder] { return SubscriptionAdd(folder, "Sent"); });
  // While the block file stands the list stays as it was.
  EXPECT_EQ(ReadFile(folder + "/Subscription.TAB"), "INBOX\t");
  fs::remove(block);
  EXPECT_EQ(adding.get(), SubscriptionResult::Changed);
  // A line end stands between two names and none after the last; the BAK file holds the list as it
  // was before this add.
  EXPECT_EQ(ReadFile(folder + "/Subscription.TAB"), "INBOX\t\nSent\t");
  EXPECT_EQ(ReadFile(folder + "/Subscription.BAK"), "INBOX\t");
}

TEST(SubscriptionList, ForeignLinesAndSecondFieldsAreKept) {
  const std::string folder = freshListFolder("foreign");
  fs::create_directories(folder);
  testsupport::WriteBytes(folder + "/Subscription.TAB", "Drafts\tx\r\n\nSent\t\n");
  EXPECT_EQ(SubscriptionAdd(folder, "sent"), SubscriptionResult::Unchanged);
  EXPECT_EQ(ReadFile(folder + "/Subscription.TAB"), "Drafts\tx\r\n\nSent\t\n") << "nothing rewritten";
  EXPECT_EQ(SubscribedFolders(folder), (std::vector<std::string>{"Drafts", "Sent"}));
  EXPECT_EQ(SubscriptionRemove(folder, "SENT"), SubscriptionResult::Changed);
  // Removing writes the list anew: the second field x stays, the empty line and the CR LF go.
  EXPECT_EQ(ReadFile(folder + "/Subscription.TAB"), "Drafts\tx");
  EXPECT_EQ(SubscriptionRemove(folder, "Sent"), SubscriptionResult::Unchanged);
  EXPECT_EQ(SubscriptionRemove(freshListFolder("missing"), "Sent"), SubscriptionResult::Unchanged);
  EXPECT_FALSE(fs::exists(HomePath("subscriptions/missing"))) << "removing creates nothing";
  // Neither ".." nor a name with a slash is accepted as a path component; the answer is an empty
  // path.
  EXPECT_EQ(SubscriptionDirectory(HomePath("config"), "..", "alice"), "");
  EXPECT_EQ(SubscriptionDirectory(HomePath("config"), "example.test", "a/b"), "");
}

}  // namespace
}  // namespace imaptest
