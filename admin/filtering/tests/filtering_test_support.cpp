#include "admin/filtering/tests/filtering_test_support.h"

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "platform/registry.h"

namespace filteringtest {

using treetest::text;
using zv::console::BoundObject;
using zv::reg::Hive;

namespace {

int counter = 0;

void query(BoundObject& filter, const std::string& postoffice, const std::string& mailbox) {
  for (const char* name : {"FilterEntryID", "CriteriaID", "ActionID", "Description", "Note"}) filter.setText(name, "");
  filter.setNumber("Status", -1);
  filter.setText("Postoffice", postoffice);
  filter.setText("Mailbox", mailbox);
}

void criteriaQuery(BoundObject& criteria, const std::string& criteriaID, const std::string& postoffice,
                   const std::string& mailbox) {
  for (const char* name : {"RuleID", "CriteriaType", "Description", "Values"}) criteria.setText(name, "");
  criteria.setText("CriteriaID", criteriaID);
  criteria.setNumber("Status", -1);
  criteria.setNumber("Frequency", -1);
  criteria.setText("Postoffice", postoffice);
  criteria.setText("Mailbox", mailbox);
}

}  // namespace

std::string addFilter(const std::string& description, int status, const std::string& postoffice,
                      const std::string& mailbox) {
  const std::string n = std::to_string(++counter);
  BoundObject filter(zv::filtering::kFilterClass, "");
  query(filter, postoffice, mailbox);
  filter.setText("FilterEntryID", "FLT" + n);
  filter.setText("CriteriaID", "CRT" + n);
  filter.setText("Description", description);
  filter.setNumber("Status", status);
  filter.setNumber("Order", 0);
  EXPECT_EQ(filter.call("AddFilter"), 1) << description;
  return "FLT" + n;
}

std::string crtOf(const std::string& filterEntryID) { return "CRT" + filterEntryID.substr(3); }

std::vector<std::string> listed(const std::string& postoffice, const std::string& mailbox) {
  std::vector<std::string> out;
  for (const auto& f : zv::filtering::ListFilters(postoffice, mailbox, ""))
    out.push_back(f.description + ":" + std::to_string(f.status));
  return out;
}

std::vector<std::string> listedIds(const std::string& postoffice, const std::string& mailbox) {
  std::vector<std::string> out;
  for (const auto& f : zv::filtering::ListFilters(postoffice, mailbox, "")) out.push_back(f.filterEntryID);
  return out;
}

void addCriteria(const std::string& criteriaID, const std::string& postoffice, const std::string& mailbox,
                 int count) {
  BoundObject criteria(zv::filtering::kCriteriaClass, "");
  for (int i = 1; i <= count; ++i) {
    criteriaQuery(criteria, criteriaID, postoffice, mailbox);
    criteria.setText("RuleID", std::to_string(i));
    criteria.setText("Description", "rule " + std::to_string(i));
    criteria.setNumber("Status", 0);
    criteria.setNumber("Frequency", 1);
    EXPECT_EQ(criteria.call("AddCriteria"), 1);
  }
}

std::vector<Criterion> criteriaOf(const std::string& criteriaID, const std::string& postoffice,
                                  const std::string& mailbox) {
  std::vector<Criterion> out;
  BoundObject criteria(zv::filtering::kCriteriaClass, "");
  criteriaQuery(criteria, criteriaID, postoffice, mailbox);
  for (int32_t found = criteria.call("FindFirstCriteria"); found == 1; found = criteria.call("FindNextCriteria")) {
    out.push_back({criteria.text("RuleID"), criteria.text("Description"), criteria.text("Values"),
                   criteria.text("CriteriaType"), criteria.number("Status"), criteria.number("Frequency")});
    criteriaQuery(criteria, criteriaID, postoffice, mailbox);
  }
  return out;
}

std::string reloadFlag() {
  auto value = zv::reg::getDword(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Reload");
  return value ? std::to_string(*value) : "";
}

void clearReloadFlag() { zv::reg::deleteValue(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Reload"); }

std::vector<std::string> rowsOf(const zv::Json& reply, const std::string& page, const std::string& control) {
  std::vector<std::string> out;
  const zv::Json* list = treetest::findControl(reply, page, control);
  if (!list || !list->member("rows")) return out;
  for (const auto& row : list->member("rows")->items) {
    std::string line = text(row.member("key"));
    for (const auto& cell : row.member("cells")->items) line += "|" + text(&cell);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> messages(const zv::Json& reply) {
  std::vector<std::string> out;
  auto add = [&](const zv::Json& p) {
    if (text(p.member("kind")) == "message")
      out.push_back(text(p.member("text")) + "|" + text(p.member("icon")) + "|" + text(p.member("title")));
  };
  for (const auto& p : treetest::at(reply, "prompts").items) add(p);
  if (const zv::Json* pending = reply.member("pending")) add(*pending);
  return out;
}

std::string pendingForm(const zv::Json& reply) {
  const zv::Json* pending = reply.member("pending");
  const zv::Json* form = pending ? pending->member("form") : nullptr;
  return form && form->member("id") ? text(form->member("id")) : "";
}

}  // namespace filteringtest
