// The editor tests' helpers.
#include "admin/filtering/editors/tests/editor_test_support.h"

#include "admin/console/bound_object.h"
#include "admin/filtering/filter_routines.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace editortest {

using zv::automation::Variant;
using zv::console::BoundObject;
using zv::reg::Hive;

namespace {

// Both names are written even when they are empty. A default Scope therefore addresses an item
// that belongs to no postoffice and no mailbox, which is how the server's own filters are stored.
void scoped(BoundObject& object, const Scope& scope) {
  object.setText("Postoffice", scope.postoffice);
  object.setText("Mailbox", scope.mailbox);
}

}  // namespace

// The result is checked with ASSERT_EQ, which ends only this helper when it fails. The calling
// test goes on, with the failure recorded against the RuleID.
void addCriterion(const std::string& criteriaID, const std::string& ruleID, const std::string& values, int32_t status,
                  const std::string& description, const Scope& scope) {
  BoundObject criteria("ZVAOMF.Criteria", scope.host);
  criteria.setText("CriteriaID", criteriaID);
  criteria.setText("RuleID", ruleID);
  criteria.setText("Values", values);
  criteria.setNumber("Status", status);
  criteria.setText("CriteriaType", "");
  criteria.setText("Description", description);
  criteria.setNumber("Frequency", 1);
  scoped(criteria, scope);
  ASSERT_EQ(criteria.call("AddCriteria"), 1) << ruleID;
}

// The object that carries the query also receives the answer. When found is false the other
// members hold whatever the object was left with, so look at found first.
Criterion storedCriterion(const std::string& criteriaID, const std::string& ruleID, const Scope& scope) {
  BoundObject criteria("ZVAOMF.Criteria", scope.host);
  criteria.setText("CriteriaID", criteriaID);
  criteria.setText("RuleID", ruleID);
  criteria.setNumber("Status", -1);
  scoped(criteria, scope);
  Criterion c;
  c.found = criteria.call("GetCriteria") == 1;
  c.values = criteria.text("Values");
  c.status = criteria.number("Status");
  c.type = criteria.text("CriteriaType");
  c.description = criteria.text("Description");
  c.frequency = criteria.number("Frequency");
  return c;
}

void addTask(const std::string& actionID, const std::string& taskID, const std::string& type,
             const std::string& values, const std::string& description, int32_t status, const Scope& scope) {
  BoundObject task("ZVAOMF.Task", scope.host);
  task.setText("ActionID", actionID);
  task.setText("TaskID", taskID);
  task.setText("TaskType", type);
  task.setText("Values", values);
  task.setText("Description", description);
  task.setNumber("Status", status);
  scoped(task, scope);
  ASSERT_EQ(task.call("AddTask"), 1) << type;
}

std::vector<Task> storedTasks(const std::string& actionID, const Scope& scope) {
  BoundObject task("ZVAOMF.Task", scope.host);
  // A found task is read from the same object that holds the query. The query is therefore set
  // again before FindNextTask, or the TaskID, type and texts of the task just read would be part
  // of the next search.
  auto query = [&] {
    task.setText("ActionID", actionID);
    task.setText("TaskID", "");
    task.setText("TaskType", "");
    task.setText("Values", "");
    task.setText("Description", "");
    task.setNumber("Status", -1);
    scoped(task, scope);
  };
  std::vector<Task> tasks;
  query();
  // Any result other than 1 ends the loop, so a failing call looks the same as the end of the set.
  for (int32_t found = task.call("FindFirstTask"); found == 1; found = task.call("FindNextTask")) {
    tasks.push_back({task.text("TaskID"), task.text("TaskType"), task.text("Values"), task.text("Description"),
                     task.number("Status")});
    query();
  }
  return tasks;
}

int64_t reloadValue() {
  // The stored DWORD is widened to 64 bits, so -1 for a missing value cannot be confused with a
  // stored 0xFFFFFFFF.
  auto value = zv::reg::getDword(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Reload");
  return value ? static_cast<int64_t>(*value) : -1;
}

void clearReload() { zv::reg::deleteValue(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Reload"); }

// A member that is missing and one that is not a string, such as a number, both read as empty
// text.
std::string text(const Json& json, const char* name) {
  const Json* member = json.member(name);
  return member && member->kind == Json::Kind::String ? member->text : std::string();
}

// The pointer leads into prompt, so prompt must outlive it. A message prompt has no form and gives
// null.
const Json* formControl(const Json& prompt, const std::string& control) {
  const Json* form = prompt.member("form");
  const Json* controls = form ? form->member("controls") : nullptr;
  if (!controls) return nullptr;
  for (const Json& c : controls->items)
    if (text(c, "name") == control) return &c;
  return nullptr;
}

std::string value(const Json& prompt, const std::string& control) {
  const Json* c = formControl(prompt, control);
  EXPECT_NE(c, nullptr) << control;
  if (!c) return {};
  // A label control shows its text in "label"; the other kinds are read from "value".
  if (text(*c, "kind") == "label") return text(*c, "label");
  const Json* v = c->member("value");
  return v && v->kind == Json::Kind::String ? v->text : std::string();
}

// A control without an "enabled" member counts as disabled.
bool enabled(const Json& prompt, const std::string& control) {
  const Json* c = formControl(prompt, control);
  EXPECT_NE(c, nullptr) << control;
  const Json* on = c ? c->member("enabled") : nullptr;
  return on && on->boolean;
}

// An absent control gives an empty list and records no failure, unlike value and enabled.
std::vector<std::string> items(const Json& prompt, const std::string& control) {
  std::vector<std::string> out;
  const Json* c = formControl(prompt, control);
  const Json* list = c ? c->member("items") : nullptr;
  if (list)
    for (const Json& item : list->items) out.push_back(item.text);
  return out;
}

std::vector<std::string> summary(const std::vector<Json>& prompts) {
  std::vector<std::string> out;
  for (const Json& p : prompts) {
    const std::string kind = text(p, "kind");
    if (kind == "form") {
      const Json* form = p.member("form");
      out.push_back("form:" + (form ? text(*form, "name") : std::string()));
    } else {
      out.push_back(kind + ":" + text(p, "text"));
    }
  }
  return out;
}

// The text of set is pasted in unescaped, so the caller writes valid JSON members. With
// "chkStatus":"1" and the default press the result is {"set":{"chkStatus":"1"},"press":"cmdOK"};
// an empty press leaves that member out.
Json answer(const std::string& set, const std::string& press) {
  std::string json = "{\"set\":{" + set + "}";
  if (!press.empty()) json += ",\"press\":\"" + press + "\"";
  json += "}";
  std::string why;
  auto parsed = zv::parseJson(json, &why);
  EXPECT_TRUE(parsed.has_value()) << json << ": " << why;
  return parsed ? *parsed : Json::null();
}

Json word(const std::string& w) { return Json::fromText(w); }

// The store comes first because both folder paths are built from its config path. The console was
// constructed with ui, so ui can be given the console only now that both exist.
void EditorTest::SetUp() {
  store = &treetest::freshStore();
  ui.attach(&console);
  clearReload();
  patterns = store->config + "/filters/patterns";
  templates = store->config + "/filters/templates";
}

}  // namespace editortest
