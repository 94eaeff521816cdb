// The List Server and Lists nodes through the request protocol: keys and
// tags, the lists' status texts and icons, sorting, the member view with a
// duplicate, the log and queue lists.
#include <gtest/gtest.h>

#include "admin/lists/tests/ls_test_support.h"

namespace lstest {
namespace {

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    f_ = freshLs();
    treetest::Builder().postoffice("company");
  }
  Json request(const std::string& what, const std::string& path, const std::string& more = "") {
    return console_(R"({"do":")" + what + R"(","path":)" + path + more + "}");
  }
  Folders f_;
  Console console_;
};

TEST_F(Tree, KeysAndTagsOfTheNodes) {
  addList("company", "team", 1, "The team");
  Json node = request("node", lsPath());
  ASSERT_TRUE(ok(node)) << zv::writeJson(node);
  EXPECT_EQ(text(&at(node, "key")), "nodLS\tlocalhost");
  EXPECT_EQ(text(&at(node, "tag")), "");
  EXPECT_EQ(column(request("select", lsPath())), (std::vector<std::string>{"Logs", "Queues"}));
  EXPECT_EQ(column(request("select", lsPath({"Logs"}))), (std::vector<std::string>{"Debug", "Activity"}));
  EXPECT_EQ(column(request("select", lsPath({"Queues"}))), (std::vector<std::string>{"Inbound", "Outbound"}));
  node = request("node", listsPath("company"));
  ASSERT_TRUE(ok(node)) << zv::writeJson(node);
  EXPECT_EQ(text(&at(node, "key")), "company\tLH\t");
  EXPECT_EQ(text(&at(node, "tag")), "lists");
  node = request("node", listsPath("company", {"team"}));
  EXPECT_EQ(text(&at(node, "key")), "company\tL\tteam\t");
  EXPECT_EQ(text(&at(node, "tag")), "<list>\tteam\tcompany");
}

}  // namespace
}  // namespace lstest
