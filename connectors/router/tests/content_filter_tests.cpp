// The transfer agent's side of the content filters, in one process: which
// filters the settings switch on and in which order, what the queue files
// tell after a run, and the outside X-ZVFilter header removed before one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connectors/router/content_filters.h"
#include "connectors/router/filtered_intake.h"
#include "platform/registry.h"
#include "testsupport/files.h"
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
  };
  const std::string file = Home().path("queues/marker.eml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(file, c.in);
    ASSERT_TRUE(zv::router::DropFilterMarkers(file));
    EXPECT_EQ(testsupport::ReadBytes(file), c.out);
  }
}

}  // namespace
