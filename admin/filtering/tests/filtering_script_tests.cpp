// zelvane-admin script over the filtering extension: a transcript that
// lists the server's filters, creates one, disables it from its menu,
// orders and deletes, read back through the store and the reload flag.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/tests/filtering_test_support.h"

namespace filteringtest {
namespace {

using treetest::at;
using treetest::text;
using zv::Json;
using V = std::vector<std::string>;

Json parsed(const std::string& line) {
  auto reply = zv::parseJson(line);
  EXPECT_TRUE(reply) << line;
  return reply ? *reply : Json();
}

TEST(FilteringScript, CreateDisableOrderAndDelete) {
  treetest::freshStore();
  clearReloadFlag();
  const std::string first = addFilter("First", 1);
  const std::string node = treetest::machinePath({"Filters"});
  consoletest::ScriptProgram program;
  Json reply = parsed(program.request(R"({"do":"select","path":)" + node + "}"));
  EXPECT_EQ(treetest::column(reply), V{"First"});
  reply = parsed(program.request(R"({"do":"click","path":)" + node +
                                 R"(,"item":"mnuFilterAdd","answers":[{"set":{"txtName":"Second"},"press":"cmdOK"}]})"));
  EXPECT_TRUE(treetest::ok(reply)) << zv::writeJson(reply);
  reply = parsed(program.request(R"({"do":"select","path":)" + node + "}"));
  EXPECT_EQ(treetest::column(reply), (V{"First", "Second"}));
  EXPECT_EQ(treetest::column(reply, 1), (V{"Enabled", "Enabled"}));
  const std::string second = text(&at(reply, "view.rows.1.key"));
  EXPECT_EQ(reloadFlag(), "");

  reply = parsed(program.request(R"({"do":"click","path":)" + node + R"(,"rows":[")" + second +
                                 R"("],"item":"mnuFilterDisable"})"));
  EXPECT_EQ(reloadFlag(), "1");
  clearReloadFlag();
  reply = parsed(program.request(R"({"do":"click","path":)" + node + R"(,"item":"mnuOrderFilters"})"));
  const std::string form = pendingForm(reply);
  ASSERT_FALSE(form.empty()) << zv::writeJson(reply);
  program.request(R"({"do":"set","form":)" + form + R"(,"control":"lvwFilters","value":")" + second.substr(7) + "\"}");
  reply = parsed(program.request(R"({"do":"press","form":)" + form + R"(,"control":"cmdUp"})"));
  EXPECT_EQ(rowsOf(reply, "", "lvwFilters").at(0), second.substr(7) + "|Second|Disabled");
  reply = parsed(program.request(R"({"do":"press","form":)" + form + R"(,"control":"cmdCancel"})"));
  EXPECT_EQ(listed(), (V{"Second:0", "First:1"}));
  EXPECT_EQ(reloadFlag(), "");

  reply = parsed(program.request(R"({"do":"verb","verb":"delete","path":)" + node + R"(,"rows":["FILTER-)" + first +
                                 R"("]})"));
  EXPECT_EQ(text(&at(reply, "pending.text")), "Are you sure you wish to delete the filter 'First'?");
  EXPECT_EQ(listed().size(), 2u);
  reply = parsed(program.request(R"({"do":"answer","answer":"yes"})"));
  EXPECT_EQ(listed(), V{"Second:0"});
  EXPECT_EQ(reloadFlag(), "1");
  EXPECT_EQ(program.finish(), 0);
}

}  // namespace
}  // namespace filteringtest
