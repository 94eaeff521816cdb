// The editor tests' installation and helpers: zvsetup's default
// configuration in a temporary home (the console tree tests'), a fresh
// store for each test, criteria and actions seeded and read back through
// ZVAOMF on this machine, the filter reload value, files of the pattern and
// template folders, and a scripted Ui whose prompts the tests read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console/console_model.h"
#include "platform/console/prompt_ui.h"
#include "platform/console/snapin_catalog.h"
#include "platform/json_text.h"

namespace editortest {

using zv::Json;

struct Criterion {
  std::string values;
  int32_t status = 0;
  std::string type;
  std::string description;
  int32_t frequency = 0;
  bool found = false;
};

struct Task {
  std::string taskID;
  std::string type;
  std::string values;
  std::string description;
  int32_t status = 0;
};

struct Scope {
  std::string postoffice;
  std::string mailbox;
  std::string host;  // "" this machine
};

void addCriterion(const std::string& criteriaID, const std::string& ruleID, const std::string& values, int32_t status,
                  const std::string& description = "A criterion", const Scope& scope = {});
Criterion storedCriterion(const std::string& criteriaID, const std::string& ruleID, const Scope& scope = {});

void addTask(const std::string& actionID, const std::string& taskID, const std::string& type,
             const std::string& values, const std::string& description, int32_t status, const Scope& scope = {});
// The actions of the set, in stored order.
std::vector<Task> storedTasks(const std::string& actionID, const Scope& scope = {});

// "Reload" of the filter plug-in's key: -1 when missing.
int64_t reloadValue();
void clearReload();

// A prompt's text members, a form prompt's control and its value.
std::string text(const Json& json, const char* name);
const Json* formControl(const Json& prompt, const std::string& control);
std::string value(const Json& prompt, const std::string& control);
bool enabled(const Json& prompt, const std::string& control);
std::vector<std::string> items(const Json& prompt, const std::string& control);
// "kind:text" of a message, "form:name" of a form.
std::vector<std::string> summary(const std::vector<Json>& prompts);

// A form answer: set (a JSON object's members, as text) then press.
Json answer(const std::string& set, const std::string& press = "cmdOK");
Json word(const std::string& w);

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::vector<Json> prompts() { return ui.takePrompts(); }
  void answers(std::vector<Json> list) { ui.answers(std::move(list)); }

  const treetest::Store* store = nullptr;
  std::string patterns;   // the server-wide pattern folder
  std::string templates;  // the templates folder
  zv::console::ScriptedUi ui;
  zv::console::RegisteredSnapIns snapIns;
  zv::console::Console console{ui, snapIns};
};

}  // namespace editortest
