// The shared routines of the filtering extension: the text routines as
// tables, the registry readers and writers on this machine's registry, and
// the filter operations on stored filters of the three scopes.
#include <gtest/gtest.h>

#include <set>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/tree_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/tests/filtering_test_support.h"
#include "platform/console/controls.h"
#include "platform/registry.h"

namespace filteringtest {
namespace {

using namespace zv::filtering;
using zv::reg::Hive;

TEST(FilterTexts, GetKeyValue) {
  struct Case {
    const char* text;
    const char* part;
    bool found;
    const char* value;
  } cases[] = {
      {"CRITERIA-CRT0A1B-RULE-12", "RULE", true, "12"},
      {"CRITERIA-CRT0A1B-RULE-12", "CRITERIA", true, "CRT0A1B"},
      {"CRITERIA-CRT0A1B-RULE-12", "TASK", false, "kept"},
      {"CRITERIA-ACT77-TASK-TSK9", "CRITERIA", true, "ACT77"},
      {"CRITERIA-ACT77-TASK-TSK9", "TASK", true, "TSK9"},
      {"CRITERIA-CRT1-RULE-", "RULE", true, ""},
      {"criteria-CRT1-RULE-3", "CRITERIA", false, "kept"},
      {"", "RULE", false, "kept"},
  };
  for (const Case& c : cases) {
    std::string value = "kept";
    EXPECT_EQ(GetKeyValue(c.text, c.part, value), c.found) << c.text << " " << c.part;
    EXPECT_EQ(value, c.value) << c.text << " " << c.part;
  }
}

TEST(FilterTexts, StripSMTPAddressAndXMLElementValue) {
  const std::pair<const char*, const char*> addresses[] = {
      {"[SMTP:anna@example.com]", "anna@example.com"},
      {"anna@example.com", "anna@example.com"},
      {"[SMTP", ""},
      {"[SF:company/anna]", "[SF:company/anna]"},
      {"x[SMTP:abc]", ":abc"},
      {"[SMTP:a]]", "a]"},
  };
  for (const auto& [in, out] : addresses) EXPECT_EQ(StripSMTPAddress(in), out) << in;

  struct Xml {
    const char* xml;
    const char* tag;
    const char* value;
  } xmls[] = {
      {"<A><FOLDER>Junk</FOLDER></A>", "<FOLDER>", "Junk"},
      {"<FOLDER></FOLDER>", "<FOLDER>", ""},
      {"<OTHER>x</OTHER>", "<FOLDER>", ""},
      {"<FOLDER>open", "<FOLDER>", ""},
      {"<folder>x</folder>", "<FOLDER>", ""},
      {"<T>1</T><T>2</T>", "<T>", "1"},
  };
  for (const Xml& x : xmls) EXPECT_EQ(GetXMLElementValue(x.xml, x.tag), x.value) << x.xml;
}

TEST(FilterTexts, SelectListItemTakesTheFirstEqualEntryAndKeepsTheSelectionOtherwise) {
  zv::console::Form form("frmTest", "", {{.name = "lstItems", .kind = zv::console::ControlKind::List}});
  zv::console::Control& list = form.control("lstItems");
  for (const char* entry : {"alpha", "beta", "Gamma", "beta"}) list.addItem(entry);
  SelectListItem(list, "beta");
  EXPECT_EQ(list.listIndex(), 1);
  SelectListItem(list, "gamma");
  EXPECT_EQ(list.listIndex(), 1);
  SelectListItem(list, "Gamma");
  EXPECT_EQ(list.listIndex(), 2);
}

TEST(FilterTexts, GUIDStringsAreThirtyTwoUpperCaseDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string g = CreateGUIDString();
    ASSERT_EQ(g.size(), 32u) << g;
    for (char c : g) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(PadZeros(8, 5), "000");
  EXPECT_EQ(PadZeros(4, 4), "");
}

class FilterRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    treetest::freshStore();
    zv::reg::deleteKey(Hive::LocalMachine, kMTAFiltersKey);
  }
};

TEST_F(FilterRegistry, ReadAndWriteLocalValues) {
  const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\FilterTest";
  WriteLocalValue(key, "Text", "some text", 1);
  WriteLocalValue(key, "All", "-1", 4);
  WriteLocalValue(key, "Empty", "", 1);
  EXPECT_EQ(ReadLocalValue(key, "Text"), "some text");
  EXPECT_EQ(ReadLocalValue(key, "All"), "-1");
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "All"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadLocalValue(key, "Empty"), "");
  EXPECT_EQ(ReadLocalValue(key, "Missing"), "");
  EXPECT_EQ(ReadLocalValue(key + "\\None", "Text"), "");
  EXPECT_EQ(GetConfigurationDirectory("remotebox"), treetest::store().config);
  EXPECT_EQ(GetConfigurationDirectory(""), treetest::store().config);
  zv::reg::deleteKey(Hive::LocalMachine, key);
}

TEST_F(FilterRegistry, ReloadRequestMakesTheKeyAndLeavesADwordOne) {
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kMTAFilterKey));
  RequestFilterReload("");
  EXPECT_EQ(zv::reg::getValue(Hive::LocalMachine, kMTAFilterKey, "Reload")->type, zv::reg::REG_DWORD);
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kMTAFilterKey, "Reload"), 1u);
  zv::reg::setDword(Hive::LocalMachine, kMTAFilterKey, "Reload", 0);
  SetAdministeredHost("LocalHost");
  RequestFilterReload();
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kMTAFilterKey, "Reload"), 1u);
  SetAdministeredHost("");
}

TEST_F(FilterRegistry, MTAFilterStatus) {
  struct Case {
    int enabled, status;  // -1: missing
    int32_t expected;
  } cases[] = {{-1, 1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 1, 1}, {1, 0, 0}, {3, 5, 5}};
  for (const Case& c : cases) {
    zv::reg::deleteKey(Hive::LocalMachine, kMTAFiltersKey);
    if (c.enabled >= 0) zv::reg::setDword(Hive::LocalMachine, kMTAFiltersKey, "Enabled", c.enabled);
    if (c.status >= 0) zv::reg::setDword(Hive::LocalMachine, kMTAFilterStatusKey, "Status", c.status);
    EXPECT_EQ(GetMTAFilterStatus(""), c.expected) << c.enabled << "/" << c.status;
    EXPECT_EQ(GetMTAFilterStatus("LOCALHOST"), c.expected) << c.enabled << "/" << c.status;
  }
  // A text where a DWORD belongs counts as missing.
  zv::reg::setString(Hive::LocalMachine, kMTAFiltersKey, "Enabled", "1");
  EXPECT_EQ(GetMTAFilterStatus(""), 0);
}

class FilterOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    treetest::freshStore();
    treetest::Builder().postoffice("company").mailbox("company", "anna");
  }
};

TEST_F(FilterOperations, StatusChangesKeepThePositionInEveryScope) {
  for (const auto& [po, mbx] : {std::pair{"", ""}, {"company", ""}, {"company", "anna"}}) {
    for (const char* name : {"one", "two", "three", "four"}) addFilter(name, 1, po, mbx);
    const std::string third = ListFilters(po, mbx, "").at(2).filterEntryID;
    SetFilterStatus(third, 0, po, mbx, "");
    EXPECT_EQ(listed(po, mbx), (std::vector<std::string>{"one:1", "two:1", "three:0", "four:1"})) << po << mbx;
    SetFilterStatus(third, 1, po, mbx, "");
    EXPECT_EQ(listed(po, mbx), (std::vector<std::string>{"one:1", "two:1", "three:1", "four:1"})) << po << mbx;
    // Another scope's id changes nothing here, and an odd id nothing at all.
    SetFilterStatus("FLTNONE", 0, po, mbx, "");
    SetFilterStatus("../FILTER", 0, po, mbx, "");
    RemoveFilter("../FILTER", po, mbx, "");
    EXPECT_EQ(listed(po, mbx).size(), 4u);
  }
  EXPECT_EQ(listed("", "").size(), 4u);
}

TEST_F(FilterOperations, RemoveTakesTheFilterWithItsCriteria) {
  const std::string kept = addFilter("kept", 1, "company", "");
  const std::string gone = addFilter("gone", 0, "company", "");
  addCriteria(crtOf(gone), "company", "", 3);
  addCriteria(crtOf(kept), "company", "", 2);
  RemoveFilter(gone, "company", "", "");
  EXPECT_EQ(listed("company", ""), std::vector<std::string>{"kept:1"});
  EXPECT_TRUE(criteriaOf(crtOf(gone), "company", "").empty());
  EXPECT_EQ(criteriaOf(crtOf(kept), "company", "").size(), 2u);
}

TEST_F(FilterOperations, MovesStayInsideTheListAndNeverStoreARemovedFilter) {
  for (const char* name : {"A", "B", "C"}) addFilter(name, 1, "company", "anna");
  std::vector<FilterEntry> filters = ListFilters("company", "anna", "");
  SetFilterStatus(filters[1].filterEntryID, 0, "company", "anna", "");
  EXPECT_TRUE(MoveFilter(filters[1].filterEntryID, 3, 3, "company", "anna", ""));
  EXPECT_EQ(listed("company", "anna"), (std::vector<std::string>{"A:1", "C:1", "B:0"}));
  EXPECT_TRUE(MoveFilter(filters[1].filterEntryID, 1, 3, "company", "anna", ""));
  EXPECT_EQ(listed("company", "anna"), (std::vector<std::string>{"B:0", "A:1", "C:1"}));
  EXPECT_FALSE(MoveFilter(filters[0].filterEntryID, 0, 3, "company", "anna", ""));
  EXPECT_FALSE(MoveFilter(filters[0].filterEntryID, 4, 3, "company", "anna", ""));
  RemoveFilter(filters[2].filterEntryID, "company", "anna", "");
  EXPECT_FALSE(MoveFilter(filters[2].filterEntryID, 1, 2, "company", "anna", ""));
  EXPECT_EQ(listed("company", "anna"), (std::vector<std::string>{"B:0", "A:1"}));
}

}  // namespace
}  // namespace filteringtest
