// zvlsc over a temporary installation with the tab-delimited list backend:
// the shapes of queue items, a missing backend and the service layer.
#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/list/tests/classification_cases.h"
#include "connectors/list/tests/list_flow_support.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/events.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace {

using namespace lstest;
namespace fs = std::filesystem;
using zv::reg::Hive;

std::optional<uint32_t> counter(const std::string& name, const std::string& key = kLSKey) {
  return zv::reg::getDword(Hive::LocalMachine, key, name);
}

std::string listAddress(const std::string& list) { return std::string("[LS:") + kPostoffice + "/" + list + "]"; }

TEST(ListConnector, HandlesEachShapeOfQueueItem) {
  ResetInstallation();
  for (const char* name : {"alpha", "beta"}) {
    ListRecord list = NewList(name);
    list.PostingMode = 1;
    ASSERT_TRUE(AddList(list));
    ASSERT_TRUE(AddMember(name, std::string("[SMTP:reader-") + name + "@remote.test]"));
  }
  SetDword(std::string(kRootKey), "Update Statistics", 0);
  const std::string sender = "[SMTP:poster@remote.test]";
  const std::string both = DropItem(listAddress("alpha") + ";" + listAddress("beta"), sender, Posting("Both"));
  const std::string noSlash = DropItem(std::string("[LS:") + kPostoffice + "-alpha]", sender, Posting("No slash"));
  const std::string noBracket = DropItem(std::string("[LS:") + kPostoffice + "/alpha", sender, Posting("No bracket"));
  const std::string claimed = DropItem(listAddress("alpha"), sender, Posting("Left claimed"), 0, "Delivering");
  const std::string unknown = DropItem(listAddress("nosuch"), sender, Posting("Unknown"));
  Connector connector;
  ASSERT_TRUE(connector.start());
  ASSERT_TRUE(WaitForItemsGone({both, noSlash, noBracket, claimed, unknown}));
  // After the start-up reset an item in another status is left alone, whatever its
  // NextSendTime; the sweep passes it before the item dropped after it.
  const std::string held = DropItem(listAddress("alpha"), sender, Posting("Held"), 0, "Held");
  const std::string after = DropItem(listAddress("beta"), sender, Posting("After"));
  ASSERT_TRUE(WaitForItemsGone({after}));
  EXPECT_EQ(connector.stop(), 0);

  // Two lists: two duplicates, each published; the item and both duplicates are gone.
  EXPECT_EQ(InboundItemsTo("[SMTP:reader-beta@remote.test]").size(), 2u);  // "Both" and "After"
  EXPECT_EQ(InboundItemsTo("[SMTP:reader-alpha@remote.test]").size(), 2u);  // "Both" and "Left claimed"
  EXPECT_EQ(ItemNames(OutgoingPath()), std::vector<std::string>{held});
  EXPECT_EQ(CommandValue(OutgoingPath(held), "Status"), "Held");
  std::vector<std::string> outcomes;
  for (const auto& fields : ActivityLines())
    if (fields.size() == 7) outcomes.push_back(fields[2] + " " + fields[4]);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "PUBLISH alpha"), 2);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "PUBLISH beta"), 2);
  EXPECT_EQ(OutcomeOf(noSlash), "");
  EXPECT_EQ(OutcomeOf(noBracket), "BADMAIL");
  EXPECT_EQ(OutcomeOf(claimed), "PUBLISH");
  EXPECT_EQ(ItemNames(OutgoingPath("Messages")), std::vector<std::string>{held});
  // An item that names no list, or a list that does not exist, is kept for the administrator.
  for (const std::string& kept : {noBracket, unknown}) {
    EXPECT_TRUE(fs::exists(BadMailPath(kept))) << kept;
    EXPECT_TRUE(fs::exists(BadMailPath("Messages/" + kept))) << kept;
  }
  EXPECT_FALSE(fs::exists(BadMailPath(noSlash)));
  EXPECT_NE(testsupport::ReadBytes(LogFile("LS-Debug-")).find("Could not find a list with the address (" +
                                                               listAddress("nosuch") + ")"),
            std::string::npos);
  // Update Statistics 0 writes no counter.
  for (const char* name : {"Inbound Delivery Count", "Outbound Delivery Count", "Outbound Delivery Attempts",
                           "Outbound Queue Length", "Outbound Queue Last Poll"})
    EXPECT_FALSE(counter(name).has_value()) << name;
}

// Without its backend the connector does not run: it says why, and the
// items wait in the queue as they were.
TEST(ListConnector, WithoutItsBackendTheConnectorDoesNotStartAndItemsWait) {
  ResetInstallation();
  SetString(std::string(kRootKey) + "\\" + kProviderArea + "\\Tab Delimited", "Provider DLL", "ZVMISSING.DLL");
  const std::string item = DropItem(listAddress("alpha"), "[SMTP:poster@remote.test]", Posting("Waits"));
  const size_t before = testsupport::EventCount();
  const auto run = testsupport::RunProgram({std::string(ZV_APP_DIR) + "/zvlsc", "-debug"}, HomePath("logs/run.out"),
                                           60000);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Unable to Load List Server Configuration Provider"), std::string::npos);
  EXPECT_TRUE(testsupport::EventSince(before, "ZVLCS", {"ZVMISSING"}))
      << testing::PrintToString(testsupport::EventTextsSince(before));
  EXPECT_EQ(CommandValue(OutgoingPath(item), "Status"), "Unsent");
  EXPECT_TRUE(fs::exists(OutgoingPath("Messages/" + item)));
  EXPECT_TRUE(ItemNames(BadMailPath()).empty());
}

// A list table that cannot be read (a folder in its place, which nobody
// reads as a file, root included) is no unknown list: the item waits, never
// going to bad mail, and is published once the table can be read.
TEST(ListConnector, AListTableThatCannotBeReadKeepsTheItemUntilItCanBe) {
  ResetInstallation();
  SetDword(kLSKey, "Deferred Retry Interval", 1);
  ListRecord list = NewList("alpha");
  list.PostingMode = 1;
  ASSERT_TRUE(AddList(list));
  ASSERT_TRUE(AddMember("alpha", "[SMTP:reader@remote.test]"));
  const std::string table = HomePath("config/POSTOFFICES/") + kPostoffice + "/LIST.TAB";
  const std::string text = testsupport::ReadBytes(table);
  ASSERT_FALSE(text.empty());
  fs::remove(table);
  fs::create_directories(table);
  const size_t before = testsupport::EventCount();
  const std::string item = DropItem(listAddress("alpha"), "[SMTP:poster@remote.test]", Posting("Waits"));
  Connector connector;
  ASSERT_TRUE(connector.start());
  ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::EventSince(before, "ZVLCS", {item, "LIST.TAB"}); },
                                   30000))
      << testing::PrintToString(testsupport::EventTextsSince(before));
  EXPECT_TRUE(fs::exists(OutgoingPath(item)));
  EXPECT_TRUE(fs::exists(OutgoingPath("Messages/" + item)));
  EXPECT_TRUE(ItemNames(BadMailPath()).empty());
  EXPECT_TRUE(InboundItemsTo("[SMTP:poster@remote.test]").empty()) << "the poster was told something";

  fs::remove(table);
  testsupport::WriteBytes(table, text);
  EXPECT_TRUE(WaitForItemsGone({item}));
  EXPECT_EQ(connector.stop(), 0);
  EXPECT_EQ(InboundItemsTo("[SMTP:reader@remote.test]").size(), 1u);
  EXPECT_TRUE(ItemNames(BadMailPath()).empty());
}

TEST(ListConnector, InstallsAndRemovesItsService) {
  ResetInstallation();
  zv::service::remove("ZVLCS");
  const std::string program = std::string(ZV_APP_DIR) + "/zvlsc";
  const auto installed = testsupport::RunProgram({program, "-install"}, HomePath("logs/install.out"), 15000);
  EXPECT_EQ(installed.exitCode, 0);
  EXPECT_EQ(installed.output, "Zelvane List Connector installed.\n");
  const auto removed = testsupport::RunProgram({program, "-remove"}, HomePath("logs/remove.out"), 15000);
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_NE(removed.output.find("Zelvane List Connector removed.\n"), std::string::npos);
}

}  // namespace
