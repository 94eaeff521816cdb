// The transfer agent's side of the content filters, in one process: which
// filters the settings switch on and in which order, what the queue files
// tell after a run, the outside X-ZVFilter header removed before one, and
// the items a zvdeliver that ended left behind; the router's filter step
// over retrieved items.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>

#include <string>
#include <vector>

#include "connectors/router/content_filters.h"
#include "connectors/queue/command_files.h"
#include "connectors/router/filtered_intake.h"
#include "connectors/router/local_handoff.h"
#include "connectors/router/message_intake.h"
#include "connectors/router/router_settings.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/processes.h"
#include "testsupport/queue_items.h"
#include "testsupport/temp_home.h"

namespace {

using zv::reg::Hive;
using zv::router::FilterPlan;
using zv::router::FilterVerdict;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kFilters = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
constexpr const char* kMtaFilter = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";

testsupport::TempHome& Home() {
  static testsupport::TempHome home("router-filter-tests", {"registry", "run", "logs", "queues", "quarantine"},
                                    "ROUTER_FILTER_TESTS_KEEP");
  return home;
}

class ContentFilterPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    zv::reg::deleteKey(Hive::LocalMachine, kFilters);
  }
  void preset(const std::string& name, uint32_t type, uint32_t status) {
    const std::string key = std::string(kFilters) + "\\" + name;
    zv::reg::setDword(Hive::LocalMachine, key, "Type", type);
    zv::reg::setDword(Hive::LocalMachine, key, "Status", status);
  }
};

TEST_F(ContentFilterPlan, TheSwitchesAndThePresetsInProcessingOrder) {
  // Nothing set: nothing runs, and zvdeliver takes the road without filters.
  EXPECT_TRUE(zv::router::ReadFilterPlan().empty());

  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 1);
  FilterPlan plan = zv::router::ReadFilterPlan();
  EXPECT_TRUE(plan.systemFilters);
  EXPECT_TRUE(plan.antivirusFilters.empty());

  // Presets count only while the antivirus plug-in is switched on, only
  // with Type 1 and Status 1, in Processing Order, the unlisted after them.
  preset("Second", 1, 1);
  preset("First", 1, 1);
  preset("Off", 1, 0);
  preset("NotAPreset", 2, 1);
  preset("Later", 1, 1);
  preset("MTAFILTER", 1, 1);
  zv::reg::setString(Hive::LocalMachine, kFilters, "Processing Order", "MTAFILTER, first,Second,Off,First");
  EXPECT_TRUE(zv::router::ReadFilterPlan().antivirusFilters.empty());
  zv::reg::setDword(Hive::LocalMachine, kMtaFilter, "Antivirus Status", 2);
  plan = zv::router::ReadFilterPlan();
  EXPECT_EQ(plan.antivirusFilters, (std::vector<std::string>{"first", "Second", "Later"}));

  // The system filters off, a preset on: the preset still runs.
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 0);
  plan = zv::router::ReadFilterPlan();
  EXPECT_FALSE(plan.systemFilters);
  EXPECT_FALSE(plan.empty());
}

class QueuedItem : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    zv::reg::setString(Hive::LocalMachine, kRoot, "Quarantine Directory", Home().path("quarantine"));
    inbound = Home().path("queues/SMTP/Inbound");
  }
  void queue(const std::string& item, bool command, bool message) {
    if (command) testsupport::WriteBytes(inbound + "/" + item, "Recipients=[SMTP:a@b.test]\r\n");
    if (message) testsupport::WriteBytes(inbound + "/Messages/" + item, "Subject: x\r\n\r\nbody\r\n");
  }
  FilterVerdict verdict(const std::string& item) {
    return zv::router::VerdictOfItem(Home().path("queues"), "SMTP", item);
  }
  std::string inbound;
};

TEST_F(QueuedItem, WhatTheFiltersLeftTellsTheVerdict) {
  queue("A.MAI", true, true);
  EXPECT_EQ(verdict("A.MAI"), FilterVerdict::Passed);
  EXPECT_TRUE(testsupport::Exists(inbound + "/A.MAI"));

  // The antivirus plug-in's delete leaves the command file: it goes too.
  queue("B.MAI", true, false);
  EXPECT_EQ(verdict("B.MAI"), FilterVerdict::Deleted);
  EXPECT_FALSE(testsupport::Exists(inbound + "/B.MAI"));
  // A DELETE whose message file could not go leaves nothing behind either.
  queue("C.MAI", false, true);
  EXPECT_EQ(verdict("C.MAI"), FilterVerdict::Deleted);
  EXPECT_FALSE(testsupport::Exists(inbound + "/Messages/C.MAI"));

  // Moved by the antivirus plug-in, or copied by COPY_TO_QUARANTINE.
  testsupport::WriteBytes(Home().path("quarantine/Inbound/Messages/D.MAI"), "x");
  EXPECT_EQ(verdict("D.MAI"), FilterVerdict::Quarantined);
  testsupport::WriteBytes(Home().path("quarantine/Messages/E.MAI"), "x");
  queue("E.MAI", false, false);
  EXPECT_EQ(verdict("E.MAI"), FilterVerdict::Quarantined);
}

TEST(FilterMarkers, AnOutsideHeaderIsRemovedAndNothingElse) {
  Home();
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"none", "Subject: a\r\n\r\nX-ZVFilter: 1 in the body stays\r\n",
       "Subject: a\r\n\r\nX-ZVFilter: 1 in the body stays\r\n"},
      {"one", "X-ZVFilter: 1\r\nSubject: a\r\n\r\nbody\r\n", "Subject: a\r\n\r\nbody\r\n"},
      {"any case, continued", "Subject: a\r\nx-zvfilter: 1\r\n\tmore\r\nTo: b\r\n\r\nbody\r\n",
       "Subject: a\r\nTo: b\r\n\r\nbody\r\n"},
      {"a longer name stays", "X-ZVFilterish: 1\r\n\r\nb\r\n", "X-ZVFilterish: 1\r\n\r\nb\r\n"},
      {"no body", "X-ZVFilter: 1\r\nSubject: a\r\n", "Subject: a\r\n"},
      {"bare line ends", "X-ZVFilter: 1\nSubject: a\n\nbody\n", "Subject: a\r\n\r\nbody\r\n"},
      // The header reaches past the first piece read, the marker into the next.
      {"across pieces", "Subject: " + std::string(70000, 's') + "\r\nX-ZVFilter: 1\r\n\tmore\r\n\r\nbody\r\n",
       "Subject: " + std::string(70000, 's') + "\r\n\r\nbody\r\n"},
  };
  const std::string input = Home().path("queues/marker.in"), file = Home().path("queues/marker.eml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(input, c.in);
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint64_t bytes = 0;
    const bool received =
        zv::router::ReceiveMessage(fd, file, bytes, zv::router::ReceiveSync::Nothing, zv::router::IsFilterMarkerLine);
    ::close(fd);
    ASSERT_TRUE(received);
    EXPECT_EQ(testsupport::ReadBytes(file), c.out);
    EXPECT_EQ(bytes, c.out.size());
  }
}

// A writer killed while it received a message under a name (the plain
// road) leaves a temporary that the queue's sweep of dead writers removes,
// and never the message's own name.
TEST(MessageIntake, AWriterKilledWhileReceivingLeavesOnlyWhatTheSweepRemoves) {
  const std::string folder = Home().path("queues/receiving");
  ASSERT_TRUE(zv::path::createDirectories(folder));
  const std::string target = folder + "/0123456789ABCDEF0123456789ABCDEF.MAI";
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(feed[1]);
    uint64_t bytes = 0;
    zv::router::ReceiveMessage(feed[0], target, bytes);
    ::_exit(0);
  }
  ::close(feed[0]);
  const std::string part = "Subject: half\r\n\r\n" + std::string(100000, 'x');
  ASSERT_EQ(::write(feed[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
  // Every name of the folder, hidden ones included, with its size.
  auto names = [&] {
    std::vector<std::pair<std::string, uintmax_t>> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      found.emplace_back(entry.path().filename().string(), entry.file_size());
    return found;
  };
  std::vector<std::pair<std::string, uintmax_t>> left;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        left = names();
        return left.size() == 1 && left[0].second > 0;
      },
      30000));
  ::kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ::close(feed[1]);
  EXPECT_EQ(zv::path::sweepDeadTemporaries(folder), 1u) << left[0].first;
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(testsupport::Exists(target));
}

}  // namespace

// What a zvdeliver that ended while the filters ran left in the filtered
// queue: removed once its process is gone, since the transfer agent still
// holds the message; kept while its owner lives or when it is not filtering.
TEST_F(QueuedItem, ItemsLeftWhileFilteringGoOnceTheirOwnerIsGone) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  auto item = [&](const std::string& name, const std::string& status, const std::string& owner) {
    testsupport::WriteBytes(inbound + "/" + name, "Recipients=[SF:Main/alice]\r\nSender=[SMTP:a@remote.test]\r\nStatus=" +
                                                      status + "\r\n" + (owner.empty() ? "" : "Owner=" + owner + "\r\n"));
    testsupport::WriteBytes(inbound + "/Messages/" + name, "Subject: left\r\n\r\nbody\r\n");
  };
  item("LIVE.MAI", "Filtering", std::to_string(getpid()));
  item("DEAD.MAI", "Filtering", std::to_string(ended));
  // The message a hand-off had moved for an outgoing item never queued.
  const std::string placed = Home().path("queues/SF/Outgoing/Messages/") + zv::router::HandOffName("SMTP", "DEAD.MAI", "SF", 0);
  const std::string livePlaced = Home().path("queues/SF/Outgoing/Messages/") + zv::router::HandOffName("SMTP", "LIVE.MAI", "SF", 0);
  testsupport::WriteBytes(placed, "Subject: left\r\n\r\nbody\r\n");
  testsupport::WriteBytes(livePlaced, "Subject: left\r\n\r\nbody\r\n");
  item("WAITS.MAI", "UnDelivered", std::to_string(ended));
  item("NOOWNER.MAI", "Filtering", "");
  item("OLD.MAI", "Filtering", "");
  const time_t twoHoursAgo = time(nullptr) - 7200;
  const struct timeval times[2] = {{twoHoursAgo, 0}, {twoHoursAgo, 0}};
  ASSERT_EQ(utimes((inbound + "/OLD.MAI").c_str(), times), 0);

  EXPECT_EQ(zv::router::RemoveLeftItems(Home().path("queues")), 2);
  for (const char* kept : {"LIVE.MAI", "WAITS.MAI", "NOOWNER.MAI"}) {
    EXPECT_TRUE(testsupport::Exists(inbound + "/" + kept)) << kept;
    EXPECT_TRUE(testsupport::Exists(inbound + "/Messages/" + kept)) << kept;
  }
  for (const char* removed : {"DEAD.MAI", "OLD.MAI"}) {
    EXPECT_FALSE(testsupport::Exists(inbound + "/" + removed)) << removed;
    EXPECT_FALSE(testsupport::Exists(inbound + "/Messages/" + removed)) << removed;
  }
  EXPECT_FALSE(testsupport::Exists(placed));
  EXPECT_TRUE(testsupport::Exists(livePlaced));
  testsupport::RemoveTree(Home().path("queues/SF"));
  const std::string events = testsupport::ReadBytes(Home().path("logs/events.log"));
  EXPECT_NE(events.find("The item DEAD.MAI from [SMTP:a@remote.test] to [SF:Main/alice] that zvdeliver (process " +
                        std::to_string(ended) + ") left while filtering was removed"),
            std::string::npos)
      << events;
  EXPECT_EQ(zv::router::RemoveLeftItems(Home().path("queues")), 0);
}

// A command file a zvdeliver that ended had taken out of the queue for its
// hand-off: removed once that process is gone, with the item's message and
// the message it had placed for an outgoing item that was never queued.
TEST_F(QueuedItem, ACommandFileTakenOutByAnEndedHandOffGoesWithItsMessages) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string outgoing = Home().path("queues/SF/Outgoing");
  auto taken = [&](const std::string& item, pid_t owner, bool queued) {
    testsupport::WriteBytes(inbound + "/" + item + "." + std::to_string(owner) + ".handoff",
                            "Recipients=[SF:Main/alice]\r\n");
    testsupport::WriteBytes(inbound + "/Messages/" + item, "Subject: taken\r\n\r\nbody\r\n");
    const std::string name = zv::router::HandOffName("SMTP", item, "SF", 0);
    testsupport::WriteBytes(outgoing + "/Messages/" + name, "Subject: taken\r\n\r\nbody\r\n");
    if (queued) testsupport::WriteBytes(outgoing + "/" + name, "Recipients=[SF:Main/alice]\r\nStatus=Unsent\r\n");
    return name;
  };
  const std::string live = taken("HANDING.MAI", getpid(), false);
  const std::string gone = taken("GONE.MAI", ended, false);
  const std::string queued = taken("QUEUED.MAI", ended, true);

  EXPECT_EQ(zv::router::RemoveLeftItems(Home().path("queues")), 2);
  EXPECT_TRUE(testsupport::Exists(inbound + "/HANDING.MAI." + std::to_string(getpid()) + ".handoff"));
  EXPECT_TRUE(testsupport::Exists(inbound + "/Messages/HANDING.MAI"));
  EXPECT_TRUE(testsupport::Exists(outgoing + "/Messages/" + live));
  for (const char* item : {"GONE.MAI", "QUEUED.MAI"}) {
    EXPECT_FALSE(testsupport::Exists(inbound + "/" + item + "." + std::to_string(ended) + ".handoff")) << item;
    EXPECT_FALSE(testsupport::Exists(inbound + "/Messages/" + item)) << item;
  }
  EXPECT_FALSE(testsupport::Exists(outgoing + "/Messages/" + gone));
  // An outgoing item that was queued keeps its message.
  EXPECT_TRUE(testsupport::Exists(outgoing + "/" + queued));
  EXPECT_TRUE(testsupport::Exists(outgoing + "/Messages/" + queued));
  const std::string events = testsupport::ReadBytes(Home().path("logs/events.log"));
  EXPECT_NE(events.find("The item GONE.MAI that zvdeliver (process " + std::to_string(ended) +
                        ") was handing on when it ended was removed"),
            std::string::npos)
      << events;
  testsupport::RemoveTree(inbound + "/HANDING.MAI." + std::to_string(getpid()) + ".handoff");
  testsupport::RemoveTree(inbound + "/Messages/HANDING.MAI");
  testsupport::RemoveTree(outgoing);
}

// A command file a writer was writing under its staging name when it ended:
// removed once that process is gone, with the message of an item that has
// no command file; kept while its writer lives.
TEST_F(QueuedItem, AStagingCommandFileGoesOnceItsWriterIsGone) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  auto staged = [&](const std::string& item, pid_t writer, bool named) {
    const std::string staging = inbound + "/" + item + "." + std::to_string(writer) + ".staging";
    testsupport::WriteBytes(staging, "Recipients=[SF:Main/alice]\r\n");
    testsupport::WriteBytes(inbound + "/Messages/" + item, "Subject: staged\r\n\r\nbody\r\n");
    if (named) testsupport::WriteBytes(inbound + "/" + item, "Recipients=[SF:Main/alice]\r\nStatus=UnDelivered\r\n");
    return staging;
  };
  const std::string live = staged("WRITING.MAI", getpid(), false);
  const std::string dead = staged("STAGED.MAI", ended, false);
  const std::string beside = staged("NAMED.MAI", ended, true);

  EXPECT_EQ(zv::router::RemoveLeftItems(Home().path("queues")), 2);
  EXPECT_TRUE(testsupport::Exists(live));
  EXPECT_TRUE(testsupport::Exists(inbound + "/Messages/WRITING.MAI"));
  EXPECT_FALSE(testsupport::Exists(dead));
  EXPECT_FALSE(testsupport::Exists(inbound + "/Messages/STAGED.MAI"));
  // An item of that name is whole: only the staging file goes.
  EXPECT_FALSE(testsupport::Exists(beside));
  EXPECT_TRUE(testsupport::Exists(inbound + "/NAMED.MAI"));
  EXPECT_TRUE(testsupport::Exists(inbound + "/Messages/NAMED.MAI"));
  const std::string events = testsupport::ReadBytes(Home().path("logs/events.log"));
  EXPECT_NE(events.find("The command file STAGED.MAI." + std::to_string(ended) + ".staging that process " +
                        std::to_string(ended) + " was writing when it ended was removed"),
            std::string::npos)
      << events;
  for (const std::string& path : {live, inbound + "/Messages/WRITING.MAI", inbound + "/NAMED.MAI",
                                  inbound + "/Messages/NAMED.MAI"})
    testsupport::RemoveTree(path);
}

// The router's filter step over retrieved items with the real plug-in: a
// change of the switches applies to the next item (the plug-ins are loaded
// again), and an item retried after a deferral is not filtered again.
TEST(RouterFilterStep, FollowsTheSwitchesAndFiltersAnItemOnce) {
  Home();
  zv::reg::deleteKey(Hive::LocalMachine, kFilters);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", Home().path("config"));
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     Home().path("queues"));
  zv::reg::setDword(Hive::LocalMachine, kMtaFilter, "Activity Log Enabled", 0);
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Activity Log Enabled", 0);
  // One system filter: a subject holding "junk" is deleted.
  std::string criteria;
  for (int id = 0; id < 23; ++id) criteria += id == 0 ? "1\tR\tjunk\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
  testsupport::WriteBytes(Home().path("config/FILTERS/FILTER.TAB"), "FLT1\t1\tC1\t\tJunk rule\r\n");
  testsupport::WriteBytes(Home().path("config/FILTERS/CRITERIA/C1.TAB"), criteria);
  testsupport::WriteBytes(Home().path("config/FILTERS/ACTIONS/C1.TAB"), "1\tT1\t\tDELETE\t\r\n");
  zv::router::LoadRouterSettings();

  const std::string inbound = Home().path("queues/POP/Inbound");
  // Whether the step let the item through, and whether its files are still there.
  auto step = [&](const std::string& name, int32_t retries) {
    testsupport::WriteBytes(inbound + "/" + name, "Recipients=[SF:Main/alice]\r\nSender=[SMTP:far@remote.test]\r\n"
                                                  "Retries=" + std::to_string(retries) + "\r\nStatus=Routing\r\n");
    testsupport::WriteBytes(inbound + "/Messages/" + name, "From: <far@remote.test>\r\nSubject: junk offer\r\n\r\nx\r\n");
    MessageContext record{};
    zv::queue::SetFieldText(record.ConnectorName, "POP");
    zv::queue::SetFieldText(record.MessageID, name);
    zv::queue::SetFieldText(record.Recipients, "[SF:Main/alice]");
    record.Retries = retries;
    const bool routed = zv::router::FilterClaimedItem(record);
    const bool kept = testsupport::Exists(inbound + "/Messages/" + name);
    return std::make_pair(routed, kept);
  };

  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 1);
  EXPECT_EQ(step("J1.MAI", 0), std::make_pair(false, false));
  EXPECT_EQ(step("J2.MAI", 1), std::make_pair(true, true));
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 0);
  EXPECT_EQ(step("J3.MAI", 0), std::make_pair(true, true));
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 1);
  EXPECT_EQ(step("J4.MAI", 0), std::make_pair(false, false));
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 0);
}

// zvdeliver whose filter plug-in crashes: it ends by the signal before it
// answers (the transfer agent keeps the message), leaves its item in the
// status Filtering with its process as the owner, and the router's look
// for left items removes it; nothing was queued for the mailbox.
TEST(CrashedDelivery, TheItemLeftByACrashedFilterRunIsRemoved) {
  Home();
  const std::string app = Home().path("app");
  testsupport::LinkLibraries(app, {ZV_APP_DIR, ZV_ROUTER_CRASHING_FILTER});
  zv::reg::deleteKey(Hive::LocalMachine, kFilters);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", app);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", Home().path("config"));
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     Home().path("queues"));
  ASSERT_TRUE(testsupport::SelectProvider(std::string(kRoot) + "\\Providers\\Address Map", "ZVAIAMTD.DLL"));
  testsupport::WriteBytes(Home().path("config/ADDRESS-MAP.TAB"), "");
  testsupport::WriteBytes(Home().path("crash.eml"), "From: <far@remote.test>\r\nSubject: crash\r\n\r\nbody\r\n");
  const std::string inbound = Home().path("queues/SMTP/Inbound");
  testsupport::FreshFolder(inbound);
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 1);

  const testsupport::ProgramResult run = testsupport::RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" -f far@remote.test '[SF:Main/alice]' < \"$1\"", ZV_APP_DIR "/zvdeliver",
       Home().path("crash.eml")},
      Home().path("crash.out"), 60000);
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 0);
  EXPECT_EQ(run.exitCode, 128 + SIGABRT) << run.output;
  const std::vector<std::string> left = testsupport::MessageFileNames(inbound + "/Messages");
  ASSERT_EQ(left.size(), 1u);
  const std::string command = testsupport::ReadBytes(inbound + "/" + left[0]);
  EXPECT_NE(command.find("Status=Filtering\r\n"), std::string::npos) << command;
  EXPECT_NE(command.find("Owner="), std::string::npos) << command;
  EXPECT_TRUE(testsupport::MessageFileNames(Home().path("queues/SF/Outgoing/Messages")).empty());

  EXPECT_EQ(zv::router::RemoveLeftItems(Home().path("queues")), 1);
  EXPECT_TRUE(testsupport::MessageFileNames(inbound + "/Messages").empty());
  EXPECT_FALSE(testsupport::Exists(inbound + "/" + left[0]));
}

// zvdeliver through the plug-in with no filter set, over a queue root of
// its own for each run, with a shim preloaded.
class FilteredDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    zv::reg::deleteKey(Hive::LocalMachine, kFilters);
    const std::string config = testsupport::FreshFolder(Home().path("step-config"));
    testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", "");
    testsupport::WriteBytes(config + "/ADDRESS-MAP.TAB", "");
    zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
    zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", config);
    ASSERT_TRUE(testsupport::SelectProvider(std::string(kRoot) + "\\Providers\\Address Map", "ZVAIAMTD.DLL"));
    zv::reg::setDword(Hive::LocalMachine, kMtaFilter, "Activity Log Enabled", 0);
    zv::reg::setDword(Hive::LocalMachine, kFilters, "Activity Log Enabled", 0);
    zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 1);
    testsupport::WriteBytes(Home().path("step.eml"), message);
  }
  void TearDown() override {
    zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", 0);
    zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", Home().path("config"));
    zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                       Home().path("queues"));
  }
  // A fresh queue root for the next run.
  std::string freshRoot() {
    const std::string root = testsupport::FreshFolder(Home().path("step-queues"));
    zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory", root);
    return root;
  }
  // zvdeliver for [SF:Main/alice] with the shim and the variables given
  // ("NAME=value"); a sanitizer build lets the shim come first.
  testsupport::ProgramResult deliver(const std::string& shim, const std::vector<std::string>& variables) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {"/bin/sh", "-c", "m=$1; shift; exec env \"$@\" < \"$m\"", "sh",
                                     Home().path("step.eml"), "LD_PRELOAD=" + shim,
                                     "ASAN_OPTIONS=" + std::string(asan ? std::string(asan) + ":" : "") +
                                         "verify_asan_link_order=0"};
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.insert(argv.end(), {ZV_APP_DIR "/zvdeliver", "-f", "far@remote.test", "[SF:Main/alice]"});
    return testsupport::RunProgram(argv, Home().path("step.out"), 60000);
  }
  // The outgoing item's name when the queue holds the message whole once
  // and nothing else; "" when it holds nothing (a failure when it holds
  // anything else).
  std::string queuedOnce(const std::string& root) {
    const std::string outgoing = root + "/SF/Outgoing";
    const std::vector<std::string> queued = testsupport::MessageFileNames(outgoing + "/Messages");
    if (queued.empty()) {
      for (const std::string& entry : testsupport::ListBelow(outgoing)) EXPECT_EQ(entry, "Messages");
      return {};
    }
    EXPECT_EQ(queued.size(), 1u);
    const std::string name = queued[0];
    EXPECT_EQ(testsupport::ListBelow(outgoing), (std::vector<std::string>{name, "Messages", "Messages/" + name}));
    EXPECT_EQ(testsupport::ReadBytes(outgoing + "/Messages/" + name), message);
    EXPECT_EQ(testsupport::CommandFileValue(outgoing + "/" + name, "Status"), "Unsent");
    return name;
  }
  const std::string message = "From: <far@remote.test>\r\nSubject: step\r\n\r\nThe body.\r\n";
};

// Killed after each step that changes a queue file in turn (a file made,
// named, renamed, removed, cut or flushed), until a run gets through: after
// the router's look for left items, nothing is left in the filtered queue,
// and the message is either with the transfer agent alone (killed, it
// tries again) or queued whole once for the mailbox. It is queued only from
// the step that renames the command file into the outgoing queue on: the
// transfer agent, never told, then delivers it again, as after any crash
// between queueing and answering.
TEST_F(FilteredDelivery, AKillAtAnyStepLeavesTheMessageWithTheTransferAgentOrQueuedWhole) {
  const std::string steps = Home().path("steps.log");
  int queuedFrom = 0;  // the first step after which the message was queued
  int step = 1;
  for (;; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    const std::string root = freshRoot();
    testsupport::RemoveTree(steps);
    const testsupport::ProgramResult run =
        deliver(ZV_TEST_BIN_DIR "/crash_shim.so",
                {"ZV_CRASH_UNDER=" + root, "ZV_CRASH_AT=" + std::to_string(step), "ZV_CRASH_LOG=" + steps});
    const bool finished = run.exitCode == 0;
    if (!finished) {
      ASSERT_EQ(run.exitCode, 128 + SIGKILL) << run.output;
      zv::router::RemoveLeftItems(root);
    }
    EXPECT_EQ(testsupport::ListBelow(root + "/SMTP/Inbound"), (std::vector<std::string>{"Messages"}));
    if (queuedOnce(root).empty()) {
      EXPECT_FALSE(finished);
      EXPECT_EQ(queuedFrom, 0) << "queued after an earlier step";
    } else if (queuedFrom == 0) {
      queuedFrom = step;
    }
    if (finished || step > 100) break;
  }
  ASSERT_LE(step, 100) << "the run never got through";
  // The step that queues it, in the log of the run that got through.
  const std::string log = testsupport::ReadBytes(steps);
  const std::string into = " renameat2 " + Home().path("step-queues") + "/SF/Outgoing/";
  int handOff = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t space = line.find(' ');
    if (line.compare(space, into.size(), into) == 0 && line.find("/Messages/", space + into.size()) == std::string::npos)
      handOff = std::atoi(line.c_str());
    at = end == std::string::npos ? log.size() : end + 1;
  }
  EXPECT_GT(handOff, 0) << log;
  EXPECT_EQ(queuedFrom, handOff) << log;
}

// An outgoing queue folder that cannot be flushed during the hand-off: the
// message moved there goes back, and the item is kept whole in the
// filtered queue for the router to try again, with nothing queued when the
// message's folder failed, queued once when the command file's did (the
// router's next try finds it there). Either way zvdeliver has taken it.
TEST_F(FilteredDelivery, AnOutgoingFolderThatCannotBeFlushedLeavesTheItemWholeForTheRouter) {
  const struct {
    const char* folder;
    bool queued;
  } cases[] = {{"SF/Outgoing/Messages", false}, {"SF/Outgoing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string root = freshRoot();
    testsupport::FreshFolder(root + "/" + c.folder);
    const testsupport::ProgramResult run =
        deliver(ZV_TEST_BIN_DIR "/full_disk_shim.so", {"ZV_FAILING_FLUSH_FOLDER=" + root + "/" + c.folder});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(zv::router::RemoveLeftItems(root), 0);
    const std::string inbound = root + "/SMTP/Inbound";
    const std::vector<std::string> kept = testsupport::MessageFileNames(inbound + "/Messages");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::ListBelow(inbound), (std::vector<std::string>{kept[0], "Messages", "Messages/" + kept[0]}));
    EXPECT_EQ(testsupport::ReadBytes(inbound + "/Messages/" + kept[0]), message);
    EXPECT_EQ(testsupport::CommandFileValue(inbound + "/" + kept[0], "Status"), "UnDelivered");
    EXPECT_EQ(!queuedOnce(root).empty(), c.queued);
  }
}

// zvdeliver's hand-off of a filtered message to one mailbox takes over the
// item's own command file: the outgoing item's command file is the file the
// filters saw. A hand-off that fails halfway (the outgoing queue on another
// file system, so the file cannot be renamed there) still queues the
// message whole, the usual way. One whose command file cannot be written
// (a file size limit below it) leaves the item whole in the filtered queue
// for the router to try again; when not even that can be written, the
// message is not taken (the transfer agent tries again) and nothing is left
// in either queue.
TEST(FilteredHandOff, TheCommandFileIsTakenOverOrTheMessageQueuedWholeOrNotAtAll) {
  Home();
  const std::string app = Home().path("handoff-app");
  testsupport::LinkLibraries(app, {ZV_APP_DIR, ZV_ROUTER_HANDOFF_FILTER});
  zv::reg::deleteKey(Hive::LocalMachine, kFilters);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", app);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", Home().path("config"));
  const std::string message = "From: <far@remote.test>\r\nSubject: hand-off\r\n\r\nThe body.\r\n";
  testsupport::WriteBytes(Home().path("handoff.eml"), message);
  // What the item's write-back for a later try adds to the command file the
  // filters saw: "Retries=1", "NextSendTime=" and ten digits, each with CR
  // LF, and "UnDelivered" for "Filtering". The hand-off's command file is
  // larger by more (its MessageID alone is 48 bytes).
  const std::string keptFits = std::to_string(11 + 25 + 2);
  const struct {
    const char* name;
    bool otherFileSystem;
    std::string sizeLimit;  // bytes above the filtered command file, "" for none
    bool taken, queued, sameFile;
  } cases[] = {
      {"one file system", false, "", true, true, true},
      {"the outgoing queue on another file system", true, "", true, true, false},
      {"no hand-off can be written", false, keptFits, true, false, false},
      {"nothing can be written", false, "0", false, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = testsupport::FreshFolder(Home().path("handoff-queues-" + std::to_string(++n)));
    std::string elsewhere;
    if (c.otherFileSystem) {
      char pattern[] = "/dev/shm/router-handoff-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      elsewhere = pattern;
      struct stat here {}, there {};
      ASSERT_EQ(stat(root.c_str(), &here), 0);
      ASSERT_EQ(stat(elsewhere.c_str(), &there), 0);
      ASSERT_NE(here.st_dev, there.st_dev) << "/dev/shm is no file system of its own here";
      ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/SF").c_str()), 0);
    }
    zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory", root);
    const std::string record = Home().path("handoff-inode");
    testsupport::RemoveTree(record);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("ROUTER_TEST_INBOUND", (root + "/SMTP/Inbound").c_str(), 1);
      setenv("ROUTER_TEST_RECORD", record.c_str(), 1);
      if (!c.sizeLimit.empty()) setenv("ROUTER_TEST_LIMIT", c.sizeLimit.c_str(), 1);
      zv::queue::SetQueueWriteRetry(1, 0);
      zv::router::LoadRouterSettings();
      const int fd = open(Home().path("handoff.eml").c_str(), O_RDONLY);
      MessageContext source{};
      zv::queue::SetFieldText(source.Sender, "[SMTP:far@remote.test]");
      zv::queue::SetFieldText(source.Priority, "Normal");
      source.TimeAcquired = static_cast<int32_t>(time(nullptr));
      FilterPlan plan;
      plan.systemFilters = true;
      std::string failure;
      const bool taken = zv::router::DeliverThroughFilters(plan, fd, {"[SF:Main/alice]"}, source, failure);
      _exit(taken ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.taken ? 0 : 1);
    ASSERT_FALSE(testsupport::ReadBytes(record).empty()) << "the filter did not run";

    const std::string inbound = root + "/SMTP/Inbound";
    const std::vector<std::string> kept = testsupport::MessageFileNames(inbound + "/Messages");
    if (c.taken && !c.queued) {
      // Kept whole for the router: the message and its command file, nothing else.
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(testsupport::ListBelow(inbound),
                (std::vector<std::string>{kept[0], "Messages", "Messages/" + kept[0]}));
      EXPECT_EQ(testsupport::ReadBytes(inbound + "/Messages/" + kept[0]), message);
      const std::string command = inbound + "/" + kept[0];
      EXPECT_EQ(testsupport::CommandFileValue(command, "Recipients"), "[SF:Main/alice]");
      EXPECT_EQ(testsupport::CommandFileValue(command, "Sender"), "[SMTP:far@remote.test]");
      EXPECT_EQ(testsupport::CommandFileValue(command, "Status"), "UnDelivered");
      EXPECT_EQ(testsupport::CommandFileValue(command, "Retries"), "1");
    } else {
      // Nothing is left in the filtered queue, taken out or put back.
      EXPECT_EQ(testsupport::ListBelow(inbound), (std::vector<std::string>{"Messages"}));
    }
    const std::string outgoing = root + "/SF/Outgoing";
    const std::vector<std::string> queued = testsupport::MessageFileNames(outgoing + "/Messages");
    if (!c.queued) {
      EXPECT_TRUE(queued.empty());
      for (const std::string& entry : testsupport::ListBelow(outgoing)) EXPECT_EQ(entry, "Messages");
    } else {
      ASSERT_EQ(queued.size(), 1u);
      const std::string name = queued[0];
      EXPECT_EQ(testsupport::ListBelow(outgoing), (std::vector<std::string>{name, "Messages", "Messages/" + name}));
      EXPECT_EQ(testsupport::ReadBytes(outgoing + "/Messages/" + name), message);
      const std::string command = outgoing + "/" + name;
      EXPECT_EQ(testsupport::CommandFileValue(command, "Recipients"), "[SF:Main/alice]");
      EXPECT_EQ(testsupport::CommandFileValue(command, "Sender"), "[SMTP:far@remote.test]");
      EXPECT_EQ(testsupport::CommandFileValue(command, "MessageID"), name);
      EXPECT_EQ(testsupport::CommandFileValue(command, "Status"), "Unsent");
      EXPECT_EQ(testsupport::CommandFileValue(command, "Owner"), "");
      struct stat info {};
      ASSERT_EQ(stat(command.c_str(), &info), 0);
      EXPECT_EQ(std::to_string(info.st_ino) == testsupport::ReadBytes(record), c.sameFile);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    if (!elsewhere.empty()) testsupport::RemoveTree(elsewhere);
  }
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     Home().path("queues"));
}

