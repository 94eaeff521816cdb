// ZVAIMF: the default attachment list, and the built front loaded as the
// filter automation classes load it (dlopen, RTLD_LOCAL), each case in a
// child process of its own: without a backend, and on the remote path.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "providers/interfaces/filters/default_attachments.h"
#include "providers/interfaces/filters/filter_records.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace {

using fronttest::exportOf;
using fronttest::runInChild;

constexpr char kFilterArea[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Filter";

CriteriaRecord criteria(const char* rule, const char* values) {
  CriteriaRecord record{};
  strcpy(record.CriteriaID, "C1");
  snprintf(record.RuleID, sizeof record.RuleID, "%s", rule);
  snprintf(record.Values, sizeof record.Values, "%s", values);
  record.Status = 1;
  record.Frequency = 1;
  return record;
}

TEST(DefaultAttachments, TheListHasThirtyThreePatterns) {
  std::string list = zv::filters::kDefaultBlockedAttachments;
  EXPECT_EQ(list.size(), 194u);
  EXPECT_EQ(std::count(list.begin(), list.end(), ','), 32);
  EXPECT_EQ(list.find(' '), std::string::npos);
}

TEST(DefaultAttachments, OnlyAnAttachmentRuleWithoutPatternsGetsTheList) {
  struct Case {
    const char* rule;
    const char* values;
    int number;
    bool filled;
  } cases[] = {
      {"9", "", 9, true},         {"09", "", 9, true},     {"9x", "", 9, true},
      {"9", "*.zip", 9, false},   {"19", "", 19, false},   {"x9", "", 0, false},
      {"", "", 0, false},         {"99999999999", "", INT32_MAX, false},
  };
  for (const auto& c : cases) {
    CriteriaRecord record = criteria(c.rule, c.values);
    EXPECT_EQ(zv::filters::RuleNumber(record), c.number) << c.rule;
    EXPECT_EQ(zv::filters::FillDefaultAttachmentList(record), c.filled) << c.rule;
    EXPECT_STREQ(record.Values, c.filled ? zv::filters::kDefaultBlockedAttachments : c.values) << c.rule;
  }
  // A rule id that fills its whole field is read no further.
  CriteriaRecord full = criteria("", "");
  memset(full.RuleID, '9', sizeof full.RuleID);
  EXPECT_FALSE(zv::filters::FillDefaultAttachmentList(full));
}

void* openFilterFront() {
  void* front = dlopen(ZV_APP_DIR "/ZVAIMF.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(front, nullptr) << dlerror();
  return front;
}

template <class Record>
void expectFamilyFails(void* front, const std::string& entity, Record sample) {
  for (const char* operation : {"Add", "Remove", "Get", "FindFirst", "FindNext"}) {
    Record record = sample, before = sample;
    auto call = reinterpret_cast<int (*)(Record*)>(exportOf(front, (entity + operation).c_str()));
    EXPECT_EQ(call(&record), 0) << entity << operation;
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0) << entity << operation;
  }
  Record match = sample, values = sample;
  auto edit = reinterpret_cast<int (*)(Record*, Record*)>(exportOf(front, (entity + "Edit").c_str()));
  EXPECT_EQ(edit(&match, &values), 0) << entity << "Edit";
}

struct LoadCase {
  const char* title;
  bool providerNamed;
  const char* text;
};

TEST(FilterFront, WithoutABackendEveryExportFailsAndTheFrontSaysWhyUnderItsOwnSource) {
  const LoadCase cases[] = {
      {"no provider named", false, "Unable to Load Provider DLL because registy branch does not exist"},
      {"library missing", true, "Unable to Load Provider DLL"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.title);
    auto outcome = runInChild([&c] {
      if (c.providerNamed)
        fronttest::configureArea(kFilterArea, "Missing", "nosuchbackend.DLL");
      else
        fronttest::configureArea(kFilterArea, std::nullopt);
      void* front = openFilterFront();
      ASSERT_NE(front, nullptr);
      std::vector<zv::eventlog::Event> events = zv::eventlog::readEvents();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].source, "ZV-PR-FILTER-I");
      EXPECT_EQ(events[0].type, 4);
      EXPECT_EQ(events[0].eventId, 0x40000001u);
      ASSERT_EQ(events[0].strings.size(), 2u);
      EXPECT_TRUE(events[0].strings[0].starts_with("ZV-PR-FILTER-I error: ")) << events[0].strings[0];
      EXPECT_EQ(events[0].strings[1], c.text);

      expectFamilyFails(front, "Filter", FilterRecord{});
      expectFamilyFails(front, "Criteria", criteria("9", ""));  // no default list without a backend
      expectFamilyFails(front, "Action", ActionRecord{});
      expectFamilyFails(front, "Task", TaskRecord{});
      EXPECT_EQ(dlsym(front, "SetLoggingFunction"), nullptr);
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "");
  }
}

// Selects a host whose address is the fake host on loopback.
void selectHost(void* front, int port) {
  const std::string key = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\testhost";
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, key, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
  auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
  ASSERT_EQ(setCurrentHost("testhost"), 1);
}

template <class Record>
Record parameterOf(const std::string& request, int number) {
  Record record{};
  std::vector<char> payload(kRemoteAdminBufferSize);
  EXPECT_EQ(RemoteAdmin_ParseParameter(request.c_str(), number, payload), static_cast<int>(sizeof record));
  EXPECT_EQ(RemoteAdmin_Deserialize(payload.data(), &record, sizeof record), 1);
  return record;
}

TEST(FilterFront, RemoteCallsSendTheRecordsAsTheCallerGaveThem) {
  auto outcome = runInChild([] {
    fronttest::configureArea(kFilterArea, std::nullopt);
    void* front = openFilterFront();
    ASSERT_NE(front, nullptr);
    // The host answers 1, and an add with the record as its own front left it.
    CriteriaRecord onHost = criteria("9", "*.exe");
    admin_test::FakeAdminHost host([&](const std::string& request, int) {
      if (admin_test::methodOf(request) != "EXEC") return admin_test::FakeAdminHost::standardAnswer(request);
      std::vector<char> reply(kRemoteAdminBufferSize);
      int32_t result = 1;
      RemoteAdmin_BuildExecRequest(reply, "reply");
      RemoteAdmin_AddParameter(reply, 0, &result, sizeof result);
      if (request.find("<FUNCTION>CriteriaAdd</FUNCTION>") != std::string::npos)
        RemoteAdmin_AddParameter(reply, 1, &onHost, sizeof onHost);
      return admin_test::HostAction::reply(reply.data());
    });
    selectHost(front, host.port());

    // Sent as given: the host's own front fills the default list in.
    CriteriaRecord rule = criteria("9", "");
    EXPECT_EQ(reinterpret_cast<int (*)(CriteriaRecord*)>(exportOf(front, "CriteriaAdd"))(&rule), 1);
    ActionRecord match{}, values{};
    strcpy(match.ActionEntryID, "match");
    strcpy(values.ActionEntryID, "values");
    values.Status = 5;
    ActionRecord matchBefore = match, valuesBefore = values;
    auto actionEdit = reinterpret_cast<int (*)(ActionRecord*, ActionRecord*)>(exportOf(front, "ActionEdit"));
    EXPECT_EQ(actionEdit(&match, &values), 1);
    EXPECT_EQ(memcmp(&match, &matchBefore, sizeof match), 0);  // an edit copies nothing back
    EXPECT_EQ(memcmp(&values, &valuesBefore, sizeof values), 0);

    std::vector<std::string> execs;
    for (const std::string& request : host.requests())
      if (admin_test::methodOf(request) == "EXEC") execs.push_back(request);
    ASSERT_EQ(execs.size(), 2u);
    EXPECT_NE(execs[0].find("<FUNCTION>CriteriaAdd</FUNCTION>"), std::string::npos);
    CriteriaRecord sentRule = parameterOf<CriteriaRecord>(execs[0], 1);
    EXPECT_STREQ(sentRule.RuleID, "9");
    EXPECT_STREQ(sentRule.Values, "");
    EXPECT_NE(execs[1].find("<FUNCTION>ActionEdit</FUNCTION>"), std::string::npos);
    EXPECT_STREQ(parameterOf<ActionRecord>(execs[1], 1).ActionEntryID, "match");
    ActionRecord sentValues = parameterOf<ActionRecord>(execs[1], 2);
    EXPECT_STREQ(sentValues.ActionEntryID, "values");
    EXPECT_EQ(sentValues.Status, 5);
    // The reply's record replaces the caller's on an add.
    EXPECT_STREQ(rule.Values, "*.exe");
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
