// The commands that run the console's operations: deleting mailboxes,
// postoffices and groups, enabling and disabling them and domains, and
// starting and stopping services installed with -install.
#include <unistd.h>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/dependencies.h"

namespace treetest {
namespace {

using zv::console::BoundObject;
using zv::reg::Hive;

// Drives one console through JSON requests over a store that is made fresh for each test. The node
// arguments are JSON text already, as machinePath returns them, and are pasted behind "path":
// without quoting. Results are read back by selecting or expanding again, so an expectation sees
// the console's next answer and not the reply of the operation itself.
class Operations : public ::testing::Test {
 protected:
  // gtest builds the fixture and its members before it calls SetUp, so console_ already exists
  // when the store is made fresh.
  void SetUp() override { freshStore(); }
  // Selects the node first and drops that reply; only the reply to the second request is returned.
  // rest is raw JSON that has to begin with a comma: "verb" with ,"verb":"delete" as rest is sent
  // as {"do":"verb","path":NODE,"verb":"delete"}.
  Json request(const std::string& what, const std::string& node, const std::string& rest) {
    console_(R"({"do":"select","path":)" + node + "}");
    return console_(R"({"do":")" + what + R"(","path":)" + node + rest + "}");
  }
  std::vector<std::string> rows(const std::string& node) {
    return column(console_(R"({"do":"select","path":)" + node + "}"));
  }
  // Expands the node again on each call and keeps the order of the reply, so comparing the result
  // with a list checks the order as well as the names.
  std::vector<std::string> children(const std::string& node) {
    std::vector<std::string> out;
    Json reply = console_(R"({"do":"expand","path":)" + node + "}");
    for (const auto& child : at(reply, "children").items) out.push_back(text(child.member("name")));
    return out;
  }
  // Reads the status through the mailbox object instead of the console, which makes it an
  // independent check of what a menu command stored. Postoffice and Mailbox name the record; the
  // other properties are given values before the call and read only after it succeeded.
  static int32_t mailboxStatus(const std::string& postoffice, const std::string& mailbox) {
    BoundObject box("ZVAOPO.Mailbox", "");
    box.setText("Postoffice", postoffice);
    box.setText("Mailbox", mailbox);
    box.setText("RedirectAddress", "");
    for (const char* n : {"Limit", "RedirectStatus", "Status", "Size"}) box.setNumber(n, -1);
    // A failed lookup gives -9, which differs from 0 (disabled), 1 (enabled) and the -1 put in
    // beforehand, so a missing mailbox cannot pass for a disabled one.
    return box.call("GetMailbox") == 1 ? box.number("Status") : -9;
  }
  Console console_;
};

TEST_F(Operations, AMailboxDeletedAfterItsQuestion) {
  Builder().postoffice("company").mailbox("company", "sales").mailbox("company", "keep");
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  // The mailbox's folder on disk, watched beside the list so that the deletion is proved in both
  // places.
  const std::string folder = store().mail + "/company/MAILROOT/sales";
  ASSERT_TRUE(testsupport::Exists(folder));
  // Answering "no" still records the question in the reply, so its wording can be checked while
  // both rows stay.
  Json reply = request("verb", mailboxes, R"(,"verb":"delete","rows":["sales"],"answers":["no"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete the mailbox? All messages "
                                                          "for this mailbox will be deleted."}));
  EXPECT_EQ(rows(mailboxes), (std::vector<std::string>{"sales", "keep"}));
  reply = request("verb", mailboxes, R"(,"verb":"delete","rows":["sales"],"answers":["yes"])");
  EXPECT_EQ(rows(mailboxes), (std::vector<std::string>{"keep"}));
  EXPECT_FALSE(testsupport::Exists(folder));
  // A row of the virtual list, by its position.
  Builder().mailbox("company", "third");
  // Two mailboxes are left at this point, keep and third, so a limit of 1 is exceeded. The value
  // is written before the second console is constructed.
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Administration", "Virtual List Limit", 1);
  Console fresh;
  fresh(R"({"do":"select","path":)" + mailboxes + "}");
  // The index counts from 1: with keep and third in the list, index 1 removes keep, and third is
  // what the last expectation finds.
  reply = fresh(R"({"do":"verb","verb":"delete","path":)" + mailboxes + R"(,"rows":[{"index":1}],"answers":["yes"]})");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(fresh(R"({"do":"select","path":)" + mailboxes + "}")), (std::vector<std::string>{"third"}));
}

TEST_F(Operations, APostofficeDeletedAndTheNodesMadeAgain) {
  Builder().postoffice("company").mailbox("company", "sales").postoffice("other");
  const std::string postoffices = machinePath({"Post Offices"});
  const std::string company = machinePath({"Post Offices", "company"});
  // The postoffice is addressed by its own node, so no rows are sent, unlike a mailbox, which is a
  // row of the Mailboxes list.
  Json reply = request("verb", company, R"(,"verb":"delete","answers":["no"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete the Postoffice 'company'? "
                                                          "This will remove all mail for it!"}));
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "error");
  EXPECT_EQ(children(postoffices), (std::vector<std::string>{"company", "other"}));
  reply = request("verb", company, R"(,"verb":"delete","answers":["yes"])");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(children(postoffices), (std::vector<std::string>{"other"}));
  // The postoffice's mail folder has to go too, not just its node.
  EXPECT_FALSE(testsupport::Exists(store().mail + "/company"));
}

TEST_F(Operations, AGroupNodeGoesWithItsGroup) {
  Builder().postoffice("company").group("company", "staff").group("company", "keep");
  const std::string groups = machinePath({"Post Offices", "company", "Groups"});
  Json reply = request("verb", machinePath({"Post Offices", "company", "Groups", "staff"}),
                       R"(,"verb":"delete","answers":["yes"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete the Group 'staff'?"}));
  EXPECT_EQ(children(groups), (std::vector<std::string>{"keep"}));
  // A second console has no tree from before the deletion, so its single child shows that the
  // group left the store and not only the first console's nodes.
  Console fresh;
  EXPECT_EQ(at(fresh(R"({"do":"expand","path":)" + groups + "}"), "children").items.size(), 1u);
}

TEST_F(Operations, EnableAndDisableFromTheMenus) {
  Builder()
      .postoffice("company")
      .mailbox("company", "sales")
      .domain("company", "example.org")
      .group("company", "staff");
  const std::string postoffices = machinePath({"Post Offices"});
  // The reply is dropped; the effect is read from the parent's list, where column 1 holds the
  // state of postoffices, domains and groups. For mailboxes it is column 3.
  request("click", machinePath({"Post Offices", "company"}), R"(,"item":"mnuPostOfficeDisable")");
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + postoffices + "}"), 1), (std::vector<std::string>{"Disabled"}));
  request("click", machinePath({"Post Offices", "company"}), R"(,"item":"mnuPostOfficeEnable")");
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + postoffices + "}"), 1), (std::vector<std::string>{"Enabled"}));

  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  // Mailbox and domain commands go to the list node with the row named, while postoffice and group
  // commands go to the item's own node.
  Json reply = request("click", mailboxes, R"(,"item":"mnuMailboxDisable","rows":["sales"])");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  // Checks the stored value as well as the list's text: 0 goes with "Disabled", and 1 is expected
  // after enabling.
  EXPECT_EQ(mailboxStatus("company", "sales"), 0);
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + mailboxes + "}"), 3), (std::vector<std::string>{"Disabled"}));
  request("click", mailboxes, R"(,"item":"mnuMailboxEnable","rows":["sales"])");
  EXPECT_EQ(mailboxStatus("company", "sales"), 1);

  const std::string domains = machinePath({"Post Offices", "company", "Domains"});
  request("click", domains, R"(,"item":"mnuDomainDisable","rows":["example.org"])");
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + domains + "}"), 1), (std::vector<std::string>{"Disabled"}));

  const std::string groups = machinePath({"Post Offices", "company", "Groups"});
  request("click", machinePath({"Post Offices", "company", "Groups", "staff"}), R"(,"item":"mnuGroupDisable")");
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + groups + "}"), 1), (std::vector<std::string>{"Disabled"}));
}

// The framework's sample service, installed with -install and listed below
// the suite's Services key.
class Services : public Operations {
 protected:
  // ZV_TEST_BIN_DIR has to be a string literal, because the compiler joins it to the file name
  // here.
  static constexpr char kSample[] = ZV_TEST_BIN_DIR "/svc-sample";
  static constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\SvcSample";
  static constexpr char kSuiteEntry[] = "SOFTWARE\\Zelvane\\Zelvane\\Services\\Sample";

  // The base SetUp comes first, since it makes the store fresh and the installation and the list
  // entry are added on top of it.
  void SetUp() override {
    Operations::SetUp();
    // Set before the sample is run, so that this process and the programs that inherit its
    // environment use the same setting.
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    ZV_REQUIRE_BUILT(access(kSample, X_OK) == 0, std::string("the framework's sample service ") + kSample);
    auto installed = testsupport::RunProgram({kSample, "-install"}, home() + "/install.out", 15000);
    // A fatal failure here makes gtest skip the test body but still call TearDown, which therefore
    // has to cope with a service that was not installed.
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSuiteEntry, "ServiceName", "SvcSample"));
  }
  // Stops a service that a test left running, then removes the two keys. The stop comes while the
  // registration still exists, and status is looked at only when query succeeded.
  void TearDown() override {
    zv::service::Status status;
    if (zv::service::query("SvcSample", status) && status.currentState != zv::service::SERVICE_STOPPED)
      zv::service::stop("SvcSample", 10000);
    zv::reg::deleteKey(Hive::LocalMachine, kServiceKey);
    zv::reg::deleteKey(Hive::LocalMachine, kSuiteEntry);
  }
  // The sample's row: its state and the menu's Start and Stop.
  std::vector<std::string> sampleRow() {
    // Returns the state cell, the row's tag and the Start and Stop menu entries in menu order, for
    // example "Stopped", "stopped", "mnuStartService", "mnuStopService:inactive".
    Json reply = console_(R"({"do":"select","path":)" + list_ + "}");
    for (const auto& row : at(reply, "view.rows").items)
      if (text(row.member("key")) == "SvcSample") {
        std::vector<std::string> out = {text(&row.member("cells")->items[1]), text(row.member("tag"))};
        // rfind with position 0 tests for a prefix, needed because an entry that cannot be used
        // carries ":inactive" behind its name.
        for (const auto& item : menuStates(console_(R"({"do":"menu","path":)" + list_ + R"(,"rows":["SvcSample"]})")))
          if (item.rfind("mnuStartService", 0) == 0 || item.rfind("mnuStopService", 0) == 0) out.push_back(item);
        return out;
      }
    // Without a row for the service the result is empty, which matches none of the expected lists.
    return {};
  }
  const std::string list_ = path({"Servers", "localhost", "System", "Services"});
};

TEST_F(Services, StartedAndStoppedFromTheirMenu) {
  EXPECT_EQ(sampleRow(), (std::vector<std::string>{"Stopped", "stopped", "mnuStartService", "mnuStopService:inactive"}));
  // The Service Control dialog follows the service until it runs, then closes.
  Json reply = console_(R"({"do":"click","item":"mnuStartService","path":)" + list_ + R"(,"rows":["SvcSample"]})");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  // No pending prompt means the dialog ended within the request, so the service can be expected to
  // run by the next line.
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  EXPECT_EQ(sampleRow(), (std::vector<std::string>{"Running", "running", "mnuStartService:inactive", "mnuStopService"}));
  reply = console_(R"({"do":"click","item":"mnuStopService","path":)" + list_ + R"(,"rows":["SvcSample"]})");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The same four values as at the start: the menu entries have changed places twice.
  EXPECT_EQ(sampleRow(), (std::vector<std::string>{"Stopped", "stopped", "mnuStartService", "mnuStopService:inactive"}));
}

}  // namespace
}  // namespace treetest
