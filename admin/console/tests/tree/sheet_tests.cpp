// The page table: which pages each sheet gets, under which tab titles, and
// the page context its pages share.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"

namespace treetest {
namespace {

// Drives property sheets through JSON requests. A test fills the emptied store with Builder, asks
// console_ for a sheet with one of the helpers and compares the page titles in the reply. gtest
// makes a new fixture object for every test, so selections and open sheets do not carry over.
// console_ is constructed before SetUp empties the store, so data has to be added in the test
// body, ahead of the request that reads it.
class Sheets : public ::testing::Test {
 protected:
  void SetUp() override { freshStore(); }
  // The tab titles of a sheet reply.
  static std::vector<std::string> titles(const Json& reply) {
    // Keeps the order of the reply, so the comparisons below check the order of the tabs as well
    // as their names.
    std::vector<std::string> out;
    for (const auto& page : at(reply, "sheet.pages").items) out.push_back(text(page.member("title")));
    return out;
  }
  // Selects the node first, then asks for the properties of one of its rows. The node is already
  // JSON text from path() or machinePath() and is pasted in as it is; the row is a plain name and
  // needs quoted(). No comma is written before kOkAnswers, so its fields must bring their own.
  Json rowSheet(const std::string& node, const std::string& row) {
    console_(R"({"do":"select","path":)" + node + "}");
    return console_(R"({"do":"verb","verb":"properties","path":)" + node + R"(,"rows":[)" + quoted(row) + "]" + kOkAnswers + "}");
  }
  // Sends no "rows", which makes the request about the node itself and not an entry in its list.
  Json nodeSheet(const std::string& node) {
    console_(R"({"do":"select","path":)" + node + "}");
    return console_(R"({"do":"verb","verb":"properties","path":)" + node + kOkAnswers + "}");
  }
  Console console_;
};

// The last page comes from the POP retrieval extension.
const std::vector<std::string> kLocalMailboxTabs = {"General",      "Addresses",         "Redirection",
                                                    "Actions",      "Messages",          "Service Selection",
                                                    "Restrictions", "Contact Details",   "Filters",
                                                    "POP Retrieval"};

TEST_F(Sheets, MailboxSheetsOfThisMachine) {
  Builder().postoffice("company").mailbox("company", "sales").mailbox("company", "PostMaster");
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  Json sheet = rowSheet(mailboxes, "sales");
  // Stops the test here on a failed request, since the later lines need the sheet's id.
  ASSERT_TRUE(ok(sheet)) << zv::writeJson(sheet);
  EXPECT_EQ(titles(sheet), kLocalMailboxTabs);
  EXPECT_EQ(text(&at(sheet, "sheet.title")), "sales");
  // The postmaster in any case gets its own Actions page.
  Json postmaster = rowSheet(mailboxes, "PostMaster");
  EXPECT_EQ(titles(postmaster), kLocalMailboxTabs);
  // Both sheets belong to the same console_, so each driver is given its own sheet id to tell them
  // apart.
  SheetDriver sheets[] = {{console_, text(&at(sheet, "sheet.id"))}, {console_, text(&at(postmaster, "sheet.id"))}};
  // The two sheets have the same tab titles, so the titles cannot show which Actions page was
  // used. Label2 tells them apart: it is absent for "sales" and present for the postmaster.
  EXPECT_EQ(findControl(sheets[0].show("Actions"), "Actions", "Label2"), nullptr);
  EXPECT_NE(findControl(sheets[1].show("Actions"), "Actions", "Label2"), nullptr);
}

TEST_F(Sheets, NewMailboxDomainAndPostofficeSheets) {
  Builder().postoffice("company").domain("company", "example.org");
  // The Mailboxes node's menu and the taskpad open the new-mailbox sheet.
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  console_(R"({"do":"select","path":)" + mailboxes + "}");
  Json sheet = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes + "}");
  ASSERT_TRUE(ok(sheet)) << zv::writeJson(sheet);
  // Six pages against the ten of an existing mailbox: Autoresponder stands where Actions would be,
  // and Service Selection, Contact Details, Filters and POP Retrieval are left out.
  EXPECT_EQ(titles(sheet), (std::vector<std::string>{"General", "Addresses", "Redirection", "Autoresponder",
                                                     "Messages", "Restrictions"}));
  EXPECT_EQ(text(&at(sheet, "sheet.title")), "Mailbox");

  EXPECT_EQ(titles(rowSheet(machinePath({"Post Offices", "company", "Domains"}), "example.org")),
            (std::vector<std::string>{"General", "Blacklist"}));
  const std::string domains = machinePath({"Post Offices", "company", "Domains"});
  console_(R"({"do":"select","path":)" + domains + "}");
  EXPECT_EQ(titles(console_(R"({"do":"click","item":"mnuDomainAdd","path":)" + domains + "}")),
            (std::vector<std::string>{"General", "Blacklist"}));
  EXPECT_EQ(titles(nodeSheet(machinePath({"Post Offices", "company"}))),
            (std::vector<std::string>{"General", "Agents", "Restrictions", "Service Selection", "Feature Selection",
                                      "Message Store", "Mailbox Presets", "Filters"}));
  // An empty list gives the path of the machine node itself, one level below the root.
  EXPECT_EQ(titles(nodeSheet(machinePath({}))), (std::vector<std::string>{"General", "Administration", "Security", "Cluster"}));
}


TEST_F(Sheets, GroupAndServerSheets) {
  Builder().postoffice("company").group("company", "staff");
  // A group is a node of the tree, so it is named in the path; mailboxes and domains are rows of
  // their container's list and go through rowSheet.
  EXPECT_EQ(tabTitles(nodeSheet(machinePath({"Post Offices", "company", "Groups", "staff"}))),
            std::vector<std::string>{"General"});
  const std::string groups = machinePath({"Post Offices", "company", "Groups"});
  console_(R"({"do":"select","path":)" + groups + "}");
  Json reply = console_(R"({"do":"click","item":"mnuGroupAdd","path":)" + groups + "}");
  EXPECT_EQ(tabTitles(reply), std::vector<std::string>{"General"});
  EXPECT_EQ(text(&at(reply, "sheet.title")), "Group");
  // Built with path() and not machinePath(), because Servers hangs directly below the root, beside
  // the machine node.
  reply = nodeSheet(path({"Servers", "localhost"}));
  EXPECT_EQ(tabTitles(reply), (std::vector<std::string>{"General", "Policies", "SSL"})) << zv::writeJson(reply);
  EXPECT_EQ(tabTitles(nodeSheet(path({"Servers", "localhost", "Services", "Management"}))),
            std::vector<std::string>{"Agents"});
}

}  // namespace
}  // namespace treetest
