// The filter, criteria and task classes over the stand-in filter front,
// which records the bytes it receives and changes what it hands back
// (texts upper-cased, integers raised by 1000, 2000 in an edit's new
// record), and the attachment criterion on the real front.
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/probe_calls.h"
#include "automation/tests/script_host.h"
#include "automation/tests/tab_backends.h"
#include "testsupport/files.h"
#include "providers/interfaces/filters/default_attachments.h"
#include "providers/interfaces/filters/filter_records.h"

namespace automationtest {
namespace {

using zv::automation::Json;

// The fixture pairs a script host with the log in which the probe front records its calls, so a
// test can check both what was sent and what the object's properties hold afterwards. Tests create
// objects with object(), call a method, take the recorded calls and then read the properties back.
// Each test starts with a new log and host, and object ids belong to that host. Taking the calls
// also uses them up, so a count covers what happened since the previous take. The last test does
// without the fixture and runs on TabBackends.
class FilterProbe : public ::testing::Test {
 protected:
  // The directory is set before the host starts, so the classes bind the probe front from their
  // first call.
  void SetUp() override {
    useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
    fresh();
  }
  // The log must exist before the host, which learns its path from the environment at start.
  void fresh() {
    log_ = freshProbeLog();
    host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
  }
  ScriptHost& host() { return *host_; }
  // Take the calls after each step that is to be counted; calls left in the log would add to the
  // next count.
  std::vector<ProbeCall> calls() { return takeProbeCalls(log_); }
  // The values are raw JSON, so a text brings its own quotes ("\"f1\"") and a number does not
  // ("1"). The replies to the puts are not checked here; a misspelt property shows up only in
  // later expectations.
  int64_t object(const std::string& progId, const std::vector<std::pair<std::string, std::string>>& values) {
    int64_t id = host().create(progId);
    EXPECT_GT(id, 0);
    for (const auto& [name, json] : values) host().put(id, name, json);
    return id;
  }
  std::string text(int64_t id, const char* name) { return resultText(host().get(id, name)); }
  int64_t number(int64_t id, const char* name) { return resultNumber(host().get(id, name)); }

  std::string log_;
  std::unique_ptr<ScriptHost> host_;
};

// Script methods put the verb first (GetFilter), exports put it last (FilterGet). Edit is kept
// apart because it takes arguments and sends two records.
const char* const kRecordVerbs[] = {"Get", "FindFirst", "FindNext", "Add", "Remove"};

// A field of width 128 takes 127 characters, as the last byte is needed for the terminating zero.
// Each text property is tried at width - 1 and at width.
TEST_F(FilterProbe, EachTextIsRefusedAtItsFieldWidthForEveryMethod) {
  struct Case {
    const char* progId;
    const char* entity;
    const char* property;
    size_t width;
    const char* edit;  // the edit's arguments
  };
  // The edit arguments are short throughout, so a refused edit can only be due to the long
  // property that goes into the match record.
  const Case cases[] = {
      {"ZVAOMF.Filter", "Filter", "FilterEntryID", 128, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "CriteriaID", 128, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "ActionID", 128, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "Description", 128, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "Note", 1024, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "Postoffice", 128, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "Mailbox", 128, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "Filter", "Logic", 1024, "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Criteria", "Criteria", "CriteriaID", 128, "[\"9\",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "Criteria", "RuleID", 128, "[\"9\",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "Criteria", "Values", 2048, "[\"9\",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "Criteria", "CriteriaType", 128, "[\"9\",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "Criteria", "Description", 128, "[\"9\",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "Criteria", "Postoffice", 128, "[\"9\",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Task", "Task", "ActionID", 128, "[\"t\",1,\"x\",\"y\",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "Task", "TaskID", 128, "[\"t\",1,\"x\",\"y\",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "Task", "Values", 128, "[\"t\",1,\"x\",\"y\",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "Task", "TaskType", 128, "[\"t\",1,\"x\",\"y\",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "Task", "Description", 1024, "[\"t\",1,\"x\",\"y\",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "Task", "Mailbox", 128, "[\"t\",1,\"x\",\"y\",\"d\",\"v\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.progId) + " " + c.property);
    // One object serves for all the verbs: a copy back may upper-case the text but leaves its
    // length at width - 1.
    int64_t fits = object(c.progId, {{c.property, jsonText(std::string(c.width - 1, 'w'))}});
    int64_t over = object(c.progId, {{c.property, jsonText(std::string(c.width, 'w'))}});
    for (const char* verb : kRecordVerbs) {
      SCOPED_TRACE(verb);
      EXPECT_EQ(resultNumber(host().call(fits, std::string(verb) + c.entity)), 1);
      EXPECT_EQ(resultNumber(host().call(over, std::string(verb) + c.entity)), 0);
      // Two calls were made but one is recorded. The count proves that the refusal came before the
      // front was called, which the result 0 alone would not show.
      auto seen = calls();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].exportName, std::string(c.entity) + verb);
    }
    EXPECT_EQ(resultNumber(host().call(over, std::string("Edit") + c.entity, c.edit)), 0);
    EXPECT_EQ(resultNumber(host().call(fits, std::string("Edit") + c.entity, c.edit)), 1);
    EXPECT_EQ(calls().size(), 1u);
    // A refusal leaves the long text in the property, neither cut nor cleared.
    EXPECT_EQ(text(over, c.property), std::string(c.width, 'w'));
    // Host selection knows no widths.
    EXPECT_EQ(resultNumber(host().call(over, "SetHost")), 1);
    EXPECT_EQ(calls().size(), 1u);
  }
}

// The counterpart of the test above: the properties are left unset and one edit argument at a time
// is too long.
TEST_F(FilterProbe, EditArgumentsAreRefusedAtTheirFieldWidth) {
  struct Case {
    const char* progId;
    const char* method;
    std::string args;
  };
  auto w = [](size_t n) { return jsonText(std::string(n, 'w')); };
  // The third argument of EditCriteria and EditTask has no case, as it does not reach the new
  // record; CriteriaAndTaskKeepTheirSetAndScope checks that.
  const Case cases[] = {
      {"ZVAOMF.Filter", "EditFilter", "[" + w(128) + ",1,\"d\",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "EditFilter", "[\"f\",1," + w(128) + ",\"a\",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "EditFilter", "[\"f\",1,\"d\"," + w(128) + ",\"n\",\"c\",0]"},
      {"ZVAOMF.Filter", "EditFilter", "[\"f\",1,\"d\",\"a\"," + w(1024) + ",\"c\",0]"},
      {"ZVAOMF.Filter", "EditFilter", "[\"f\",1,\"d\",\"a\",\"n\"," + w(128) + ",0]"},
      {"ZVAOMF.Filter", "EditFilter", "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0," + w(1024) + "]"},
      {"ZVAOMF.Criteria", "EditCriteria", "[" + w(128) + ",1,\"x\",\"t\",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "EditCriteria", "[\"9\",1,\"x\"," + w(128) + ",\"d\",\"v\",0]"},
      {"ZVAOMF.Criteria", "EditCriteria", "[\"9\",1,\"x\",\"t\"," + w(128) + ",\"v\",0]"},
      {"ZVAOMF.Criteria", "EditCriteria", "[\"9\",1,\"x\",\"t\",\"d\"," + w(2048) + ",0]"},
      {"ZVAOMF.Task", "EditTask", "[" + w(128) + ",1,\"x\",\"y\",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "EditTask", "[\"t\",1,\"x\"," + w(128) + ",\"d\",\"v\"]"},
      {"ZVAOMF.Task", "EditTask", "[\"t\",1,\"x\",\"y\"," + w(1024) + ",\"v\"]"},
      {"ZVAOMF.Task", "EditTask", "[\"t\",1,\"x\",\"y\",\"d\"," + w(128) + "]"},
  };
  for (const Case& c : cases) {
    // The arguments hold up to 2048 filler characters, so the trace shows just the first 40.
    SCOPED_TRACE(std::string(c.method) + " " + c.args.substr(0, 40));
    int64_t id = object(c.progId, {});
    EXPECT_EQ(resultNumber(host().call(id, c.method, c.args)), 0);
    EXPECT_TRUE(calls().empty());
  }
  // The widest that fits is sent: a Logic of 1023 characters.
  int64_t id = object("ZVAOMF.Filter", {});
  EXPECT_EQ(resultNumber(host().call(id, "EditFilter", "[\"f\",1,\"d\",\"a\",\"n\",\"c\",0," + w(1023) + "]")), 1);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(FilterProbe, FilterSendsTrimmedScopeAndOrderByMethodAndCopiesPartOfTheRecordBack) {
  struct Case {
    const char* verb;
    int32_t order;
    bool copiesBack;
  };
  // The object's Order is 5 in each case, but it is sent as it stands only by Add. Get and the two
  // finds send 0, Remove sends -1. Remove is also the one verb here that copies nothing back.
  for (const Case& c : {Case{"Get", 0, true}, Case{"FindFirst", 0, true}, Case{"FindNext", 0, true},
                        Case{"Add", 5, true}, Case{"Remove", -1, false}}) {
    SCOPED_TRACE(c.verb);
    // A new object for each verb, because a copy back changes the properties the next case would
    // start from.
    int64_t id = object("ZVAOMF.Filter", {{"FilterEntryID", "\"f1\""}, {"CriteriaID", "\"c1\""},
                                          {"ActionID", "\"a1\""}, {"Status", "1"}, {"Description", "\"d\""},
                                          {"Note", "\"n\""}, {"Postoffice", "\"  Sales \""}, {"Mailbox", "\" anna\""},
                                          {"Order", "5"}, {"Logic", "\" 1 AND 2 \""}, {"ScoreMode", "2"},
                                          {"Score", "70"}});
    EXPECT_EQ(resultNumber(host().call(id, std::string(c.verb) + "Filter")), 1);
    auto seen = calls();
    ASSERT_EQ(seen.size(), 1u);
    auto r = recordOf<FilterRecord>(seen[0].records[0]);
    EXPECT_EQ(sentText(r.FilterEntryID), "f1");
    // Blanks are trimmed in the record alone; the property is expected to keep them, as checked
    // below.
    EXPECT_EQ(sentText(r.Postoffice), "Sales");
    EXPECT_EQ(sentText(r.Mailbox), "anna");
    EXPECT_EQ(sentText(r.Logic), "1 AND 2");
    EXPECT_EQ(r.Order, c.order);
    EXPECT_EQ(r.ScoreMode, 2);
    EXPECT_EQ(r.Score, 70);
    // The probe front upper-cases the texts in the record, so "F1" proves a copy back and "f1"
    // proves there was none. For Status the mark is 1 + 1000 = 1001.
    EXPECT_EQ(text(id, "FilterEntryID"), c.copiesBack ? "F1" : "f1");
    EXPECT_EQ(text(id, "CriteriaID"), c.copiesBack ? "C1" : "c1");
    EXPECT_EQ(text(id, "ActionID"), c.copiesBack ? "A1" : "a1");
    EXPECT_EQ(text(id, "Description"), c.copiesBack ? "D" : "d");
    EXPECT_EQ(text(id, "Note"), c.copiesBack ? "N" : "n");
    EXPECT_EQ(number(id, "Status"), c.copiesBack ? 1001 : 1);
    // These keep what the caller put there.
    EXPECT_EQ(text(id, "Postoffice"), "  Sales ");
    EXPECT_EQ(text(id, "Mailbox"), " anna");
    EXPECT_EQ(text(id, "Logic"), " 1 AND 2 ");
    // A copied Score would read 1070 and a copied ScoreMode 1002, so the unchanged numbers show
    // that these fields are left out of the copy back.
    EXPECT_EQ(number(id, "Order"), 5);
    EXPECT_EQ(number(id, "ScoreMode"), 2);
    EXPECT_EQ(number(id, "Score"), 70);
  }
}

TEST_F(FilterProbe, EditFilterBuildsTheNewRecordFromItsArguments) {
  // The last three arguments, Logic, ScoreMode and Score, are optional; the first round leaves
  // them out.
  for (bool optionals : {false, true}) {
    SCOPED_TRACE(optionals);
    int64_t id = object("ZVAOMF.Filter", {{"FilterEntryID", "\"f1\""}, {"Status", "1"}, {"Postoffice", "\" Sales \""},
                                          {"Order", "4"}, {"Logic", "\" L \""}, {"ScoreMode", "3"}, {"Score", "9"}});
    std::string args = "[\"f2\",0,\"new d\",\"a2\",\"new n\",\"c2\",3";
    args += optionals ? ",\"  1 OR 2 \",1,50]" : "]";
    Json reply = host().call(id, "EditFilter", args);
    EXPECT_EQ(resultNumber(reply), 1);
    auto seen = calls();
    ASSERT_EQ(seen.size(), 1u);
    // The first record selects the stored filter and is built from the properties; the second
    // carries the new values.
    ASSERT_EQ(seen[0].records.size(), 2u);
    auto match = recordOf<FilterRecord>(seen[0].records[0]);
    auto values = recordOf<FilterRecord>(seen[0].records[1]);
    EXPECT_EQ(sentText(match.FilterEntryID), "f1");
    EXPECT_EQ(sentText(match.Postoffice), "Sales");
    EXPECT_EQ(sentText(match.Logic), "L");
    // The match record does not carry the property's Order of 4; an edit sends -1 there.
    EXPECT_EQ(match.Order, -1);
    EXPECT_EQ(match.ScoreMode, 3);
    EXPECT_EQ(match.Score, 9);
    EXPECT_EQ(sentText(values.FilterEntryID), "f2");
    EXPECT_EQ(values.Status, 0);
    EXPECT_EQ(sentText(values.Description), "new d");
    EXPECT_EQ(sentText(values.ActionID), "a2");
    EXPECT_EQ(sentText(values.Note), "new n");
    EXPECT_EQ(sentText(values.CriteriaID), "c2");
    EXPECT_EQ(values.Order, 3);
    // The scope is not among the arguments, and the new record leaves it empty instead of taking
    // over " Sales " from the properties.
    EXPECT_EQ(sentText(values.Postoffice), "");
    EXPECT_EQ(sentText(values.Mailbox), "");
    // Arguments left out get fixed values: an empty Logic, ScoreMode 0 and Score 100. The object's
    // own " L ", 3 and 9 must not slip in.
    EXPECT_EQ(sentText(values.Logic), optionals ? "1 OR 2" : "");
    EXPECT_EQ(values.ScoreMode, optionals ? 1 : 0);
    EXPECT_EQ(values.Score, optionals ? 50 : 100);
    // Nothing is copied back.
    EXPECT_EQ(text(id, "FilterEntryID"), "f1");
    EXPECT_EQ(number(id, "Status"), 1);
    if (optionals) {
      const Json* byref = reply.member("byref");
      ASSERT_NE(byref, nullptr);
      // Items 8 and 9, counted from 0, are ScoreMode and Score. The front raises the integers of
      // the new record by 2000, so 2001 or 2050 here would mean that its changes leaked into the
      // caller's arguments.
      EXPECT_EQ(byref->items[8].integer, 1);
      EXPECT_EQ(byref->items[9].integer, 50);
    }
  }
}

TEST_F(FilterProbe, CriteriaAndTaskKeepTheirSetAndScope) {
  // 2047 characters are the most that the 2048 wide Values field takes.
  int64_t criteria = object("ZVAOMF.Criteria", {{"CriteriaID", "\"set1\""}, {"RuleID", "\"4\""},
                                                {"Values", jsonText(std::string(2047, 'v'))}, {"Postoffice", "\" Sales \""},
                                                {"Mailbox", "\"anna \""}, {"Frequency", "2"}});
  EXPECT_EQ(resultNumber(host().call(criteria, "FindNextCriteria")), 1);
  auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  auto sent = recordOf<CriteriaRecord>(seen[0].records[0]);
  EXPECT_EQ(sentText(sent.Values), std::string(2047, 'v'));
  EXPECT_EQ(sentText(sent.Postoffice), "Sales");
  EXPECT_EQ(sentText(sent.Mailbox), "anna");
  // The set's id is not copied back, or it would read "SET1"; Values and Frequency below are, as
  // upper case and 2 + 1000 show.
  EXPECT_EQ(text(criteria, "CriteriaID"), "set1");
  EXPECT_EQ(text(criteria, "Postoffice"), " Sales ");
  EXPECT_EQ(text(criteria, "Values"), std::string(2047, 'V'));
  EXPECT_EQ(number(criteria, "Frequency"), 1002);

  // The locator argument does not move the entry to another set.
  EXPECT_EQ(resultNumber(host().call(criteria, "EditCriteria", "[\"5\",1,\"set2\",\"T\",\"d\",\"w\",3]")), 1);
  seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  auto values = recordOf<CriteriaRecord>(seen[0].records[1]);
  // The new record takes its CriteriaID from the property, not from the third argument "set2".
  EXPECT_EQ(sentText(values.CriteriaID), "set1");
  EXPECT_EQ(sentText(values.RuleID), "5");
  EXPECT_EQ(sentText(values.Values), "w");
  EXPECT_EQ(values.Frequency, 3);
  EXPECT_EQ(sentText(values.Postoffice), "");
  // 1002 is what the earlier FindNextCriteria copied back, so this check depends on the order of
  // the two calls.
  EXPECT_EQ(recordOf<CriteriaRecord>(seen[0].records[0]).Frequency, 1002);

  int64_t task = object("ZVAOMF.Task", {{"ActionID", "\"f1\""}, {"TaskID", "\"t1\""},
                                        {"Description", jsonText(std::string(1023, 'd'))},
                                        {"Postoffice", "\"Sales \""}, {"Mailbox", "\" anna\""}});
  // Get and Add trim the scope, while Remove sends it with its blanks. The same object can be used
  // throughout because the scope properties are not copied back.
  for (auto [verb, postoffice, mailbox] :
       {std::tuple{"Get", "Sales", "anna"}, {"Remove", "Sales ", " anna"}, {"Add", "Sales", "anna"}}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(resultNumber(host().call(task, std::string(verb) + "Task")), 1);
    seen = calls();
    ASSERT_EQ(seen.size(), 1u);
    auto r = recordOf<TaskRecord>(seen[0].records[0]);
    EXPECT_EQ(sentText(r.Postoffice), postoffice);
    EXPECT_EQ(sentText(r.Mailbox), mailbox);
    // The full 1023 characters must arrive with each verb, so a Description cut on the way or in a
    // copy back would show.
    EXPECT_EQ(sentText(r.Description).size(), 1023u);
  }
  EXPECT_EQ(text(task, "ActionID"), "f1");
  // TaskID is copied back and so upper-cased, whereas ActionID, which ties the task to its set,
  // keeps the caller's spelling.
  EXPECT_EQ(text(task, "TaskID"), "T1");
  EXPECT_EQ(text(task, "Postoffice"), "Sales ");
  EXPECT_EQ(resultNumber(host().call(task, "EditTask", "[\"t2\",0,\"other\",\"y\",\"d\",\"v\"]")), 1);
  seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  // As with criteria, the third argument "other" is passed over and the task stays under "f1".
  EXPECT_EQ(sentText(recordOf<TaskRecord>(seen[0].records[1]).ActionID), "f1");
  EXPECT_EQ(sentText(recordOf<TaskRecord>(seen[0].records[1]).TaskID), "t2");
}

// Values is never set before the add. The default must turn up twice: in the object that added the
// entry and in what a second object finds.
TEST(FilterTab, AnAttachmentCriterionAddedWithoutValuesTakesTheDefaultPatterns) {
  TabBackends setup;
  ScriptHost& host = setup.host();
  int64_t id = host.create("ZVAOMF.Criteria");
  host.put(id, "CriteriaID", jsonText("block"));
  host.put(id, "RuleID", jsonText("9"));
  host.put(id, "Status", "1");
  ASSERT_EQ(resultNumber(host.call(id, "AddCriteria")), 1);
  EXPECT_EQ(resultText(host.get(id, "Values")), zv::filters::kDefaultBlockedAttachments);
  // A separate object starts without the first one's properties, so what it shows must come from
  // the stored entry.
  int64_t reader = host.create("ZVAOMF.Criteria");
  host.put(reader, "CriteriaID", jsonText("block"));
  // The entry was added with Status 1 and is still expected to be found, so -1 does not narrow the
  // search by status.
  host.put(reader, "Status", "-1");
  ASSERT_EQ(resultNumber(host.call(reader, "FindFirstCriteria")), 1);
  EXPECT_EQ(resultText(host.get(reader, "RuleID")), "9");
  EXPECT_EQ(resultText(host.get(reader, "Values")), zv::filters::kDefaultBlockedAttachments);
}

}  // namespace
}  // namespace automationtest
