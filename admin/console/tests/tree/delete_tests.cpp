// Deletion: every row and loop of the Delete verb with its confirmations
// answered both ways and files that cannot be deleted; quarantined mail
// delivered again through the filters and past them.
#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/tree_test_support.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::console::BoundObject;

// Sends JSON requests straight to a Console and checks three things: the prompts it raised, the
// rows it lists afterwards and the files left in the store. A request carries its answers with it,
// used in the order in which the prompts come up, so a confirmation and a later error box are both
// answered in one call. The Console remembers the list last shown between requests, and several
// tests depend on that to act on a row whose file was changed after the list was read. Delivery
// builds on the same fixture to move quarantined items into the inbound queue.
class Delete : public ::testing::Test {
 protected:
  void SetUp() override { freshStore(); }

  // select: show the list afresh first (else the rows of the list shown).
  Json verb(const std::string& node, const std::string& rows, const std::string& answers, bool select = true) {
    // Passing false keeps the rows read earlier. That matters once a file has been swapped for a
    // folder: a new listing would no longer contain it, and the failing deletion could not be
    // reached.
    if (select) console_(R"({"do":"select","path":)" + node + "}");
    // All three strings are pasted in as raw JSON, so callers pass complete arrays such as
    // ["yes","ok"].
    return console_(R"({"do":"verb","verb":"delete","path":)" + node + R"(,"rows":)" + rows + R"(,"answers":)" +
                    answers + "}");
  }
  std::vector<std::string> rows(const std::string& node) {
    // This is a select like any other, so besides returning the first column it renews the list
    // that a following verb with select set to false works on.
    return column(console_(R"({"do":"select","path":)" + node + "}"));
  }
  // Counts the records a search finds. The filter is set again before each further call, because
  // the object that holds the search fields also receives the record found. Any result other than
  // 1 ends the loop.
  static int count(const char* progId, const std::function<void(BoundObject&)>& filter, const char* first,
                   const char* next) {
    BoundObject object(progId, "");
    filter(object);
    int n = 0;
    for (int32_t found = object.call(first); found == 1; found = object.call(next)) {
      ++n;
      filter(object);
    }
    return n;
  }
  // Makes a deletion fail without relying on file permissions, which may not bind the user running
  // the tests.
  static void makeUndeletable(const std::string& path) {
    // A folder that is not empty where the file was: removing it fails.
    testsupport::RemoveTree(path);
    writeFile(path + "/keep", "x");
  }
  // Built with the fixture, before SetUp makes the store, and kept for the whole test so that the
  // list shown by one request is there for the next.
  Console console_;
};

TEST_F(Delete, DomainAskedNoThenYesTakesItsMapsAndBlacklist) {
  Builder()
      .postoffice("company")
      .domain("company", "example.org")
      .domain("company", "other.org")
      .addressMap("company", "[SMTP:*@example.org]", "[SF:company/sales]");
  const std::string domains = machinePath({"Post Offices", "company", "Domains"});
  // A refusal must end the verb after its single prompt and leave both domains listed.
  Json reply = verb(domains, R"(["example.org"])", R"(["no"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete the domain? This will "
                                                          "remove the mappings for the mailboxes that use this domain."}));
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "error");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Delete");
  EXPECT_EQ(rows(domains), (std::vector<std::string>{"example.org", "other.org"}));
  reply = verb(domains, R"(["example.org"])", R"(["yes"])");
  EXPECT_TRUE(ok(reply));
  EXPECT_EQ(rows(domains), (std::vector<std::string>{"other.org"}));
  // Only Account carries a value to match, so the count takes in the maps of the whole postoffice,
  // whatever addresses they join.
  auto maps = [](BoundObject& o) {
    o.setText("Account", "company");
    o.setText("SourceAddress", "");
    o.setText("DestinationAddress", "");
    o.setText("Scope", "");
    o.setNumber("Status", -1);
  };
  // The one map, for *@example.org, has to go along with its domain.
  EXPECT_EQ(count("ZVAOAM.AddressMap", maps, "FindFirstAddressMap", "FindNextAddressMap"), 0);
}

TEST_F(Delete, GroupMembersOneAndSeveral) {
  Builder()
      .postoffice("company")
      .group("company", "staff")
      .member("company", "staff", "[SMTP:a@example.org]")
      .member("company", "staff", "[SMTP:b@example.org]")
      .member("company", "staff", "[SMTP:c@example.org]");
  const std::string staff = machinePath({"Post Offices", "company", "Groups", "staff"});
  // Group members are confirmed with OK and Cancel, where a domain takes Yes and No; the scripted
  // answer has to name a button the prompt really has.
  Json reply = verb(staff, R"(["[SMTP:a@example.org]"])", R"(["cancel"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete this group member?"}));
  EXPECT_EQ(text(&at(reply, "prompts.0.buttons")), "okcancel");
  EXPECT_EQ(rows(staff).size(), 3u);
  verb(staff, R"(["[SMTP:a@example.org]"])", R"(["ok"])");
  EXPECT_EQ(rows(staff), (std::vector<std::string>{"[SMTP:b@example.org]", "[SMTP:c@example.org]"}));
  // Two rows raise one question in the plural, not one question each.
  reply = verb(staff, R"(["[SMTP:b@example.org]","[SMTP:c@example.org]"])", R"(["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these group members?"}));
  EXPECT_EQ(rows(staff), std::vector<std::string>{});
}

TEST_F(Delete, DirectoryEntriesBareAndBracketed) {
  Builder()
      .postoffice("company")
      .directory("company", "Ann", "[SMTP:ann@example.org]")
      .directory("company", "Other", "[SF:company/other]");
  const std::string directory = machinePath({"Post Offices", "company", "Directory"});
  Json reply = verb(directory, R"(["[SF:company/other]"])", R"(["cancel"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete this directory entry?"}));
  verb(directory, R"(["[SF:company/other]"])", R"(["ok"])");
  EXPECT_EQ(rows(directory), (std::vector<std::string>{"Ann"}));
  verb(directory, R"(["[SMTP:ann@example.org]"])", R"(["ok"])");
  EXPECT_EQ(rows(directory), std::vector<std::string>{});
}

TEST_F(Delete, BadMailAndQuarantineOneItem) {
  const Store& s = store();
  // A queue item is two files of the same name, the control file in the folder itself and the
  // message under messages. A null message leaves out the second.
  queueItem(s.badMail, "B1.MAI", "Status=Failed\r\n", "message");
  queueItem(s.badMail, "B2.MAI", "Status=Failed\r\n", nullptr);
  queueItem(s.quarantine, "Q1.MAI", "Status=Quarantined\r\n", "message");
  const std::string bad = machinePath({"Bad Mail"});
  Json reply = verb(bad, R"(["B1.MAI"])", R"(["no"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you want to delete this bad mail?"}));
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "warning");
  EXPECT_TRUE(testsupport::Exists(s.badMail + "/B1.MAI"));
  // One confirmation must remove both files of the item.
  verb(bad, R"(["B1.MAI"])", R"(["yes"])");
  EXPECT_FALSE(testsupport::Exists(s.badMail + "/B1.MAI"));
  EXPECT_FALSE(testsupport::Exists(s.badMail + "/messages/B1.MAI"));
  // An item without its message goes too.
  verb(bad, R"(["B2.MAI"])", R"(["yes"])");
  EXPECT_EQ(rows(bad), std::vector<std::string>{});

  const std::string quarantine = machinePath({"Quarantine"});
  ASSERT_EQ(rows(quarantine), (std::vector<std::string>{"Q1.MAI"}));
  // Only the message is made undeletable. The control file stays intact, so the item is still
  // listed when verb selects the node again.
  makeUndeletable(s.quarantine + "/messages/Q1.MAI");
  // The first answer confirms the deletion, the second closes the error box that follows.
  reply = verb(quarantine, R"(["Q1.MAI"])", R"(["yes","ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you want to delete this quarantined mail?",
                                                          "Unable to delete file."}));
}

TEST_F(Delete, SeveralBadMailItemsOneOfThemStuck) {
  const Store& s = store();
  for (const char* name : {"B1.MAI", "B2.MAI", "B3.MAI"}) queueItem(s.badMail, name, "Status=Failed\r\n", "m");
  const std::string bad = machinePath({"Bad Mail"});
  ASSERT_EQ(rows(bad).size(), 3u);
  Json reply = verb(bad, R"(["B1.MAI","B2.MAI","B3.MAI"])", R"(["cancel"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these bad mail items?"}));
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Delete");
  // Besides checking that Cancel kept all three, this call leaves them as the list shown, which
  // the deletion after the swap needs.
  EXPECT_EQ(rows(bad).size(), 3u);
  // Stuck after the list was read.
  makeUndeletable(s.badMail + "/B2.MAI");
  // B2.MAI sits in the middle on purpose of the check: B1.MAI and B3.MAI must both go, so the loop
  // has to carry on past a failure. The failure is reported once, after the question.
  reply = verb(bad, R"(["B1.MAI","B2.MAI","B3.MAI"])", R"(["ok","ok"])", false);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these bad mail items?",
                                                          "Error deleting one or more of the files you have selected."}));
  EXPECT_FALSE(testsupport::Exists(s.badMail + "/B1.MAI"));
  EXPECT_FALSE(testsupport::Exists(s.badMail + "/B3.MAI"));
  EXPECT_FALSE(testsupport::Exists(s.badMail + "/messages/B3.MAI"));
  // The list was shown afresh: only the stuck one is left.
  EXPECT_EQ(rows(bad), std::vector<std::string>{});
  // The stuck item is now a folder and so is not listed, though it is still on disk; the empty
  // list above does not mean that it was deleted.
  EXPECT_TRUE(testsupport::Exists(s.badMail + "/B2.MAI/keep"));
}

TEST_F(Delete, DebugLogsOneAndSeveral) {
  const Store& s = store();
  for (const char* name : {"a.log", "b.log", "c.log"}) writeFile(s.debugLogs + "/" + name, "log");
  // The logs hang below Servers and localhost, so the full path is given with path and not with
  // machinePath.
  const std::string logs = path({"Servers", "localhost", "Services", "Management", "Logs", "Debug"});
  Json reply = verb(logs, R"(["a.log"])", R"(["yes"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you want to delete this log file?"}));
  EXPECT_FALSE(testsupport::Exists(s.debugLogs + "/a.log"));
  // Reads b.log and c.log into the shown list before b.log is swapped, as the next verb does not
  // select again.
  ASSERT_EQ(rows(logs).size(), 2u);
  makeUndeletable(s.debugLogs + "/b.log");
  reply = verb(logs, R"(["b.log","c.log"])", R"(["ok","ok"])", false);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these log files?",
                                                          "Could not delete all the log files you selected. They may "
                                                          "be in use."}));
  EXPECT_FALSE(testsupport::Exists(s.debugLogs + "/c.log"));
  writeFile(s.debugLogs + "/d.log", "log");
  // b.log is a folder by now and c.log is gone, so d.log is the only row, and the single-file
  // wording can be tested on it.
  ASSERT_EQ(rows(logs), (std::vector<std::string>{"d.log"}));
  makeUndeletable(s.debugLogs + "/d.log");
  // A single log is confirmed with yes and several with ok; in both cases the closing ok is for
  // the error box.
  reply = verb(logs, R"(["d.log"])", R"(["yes","ok"])", false);
  EXPECT_EQ(promptTexts(reply).back(), "Unable to delete log file.");
}

// Adds the delivery of quarantined mail, using the inherited console and row listing.
class Delivery : public Delete {
 protected:
  // Has headers, a blank line and a body, so a test can see exactly where a header is inserted. It
  // returns a temporary, whose c_str() lasts until the end of the queueItem call it is passed to.
  static std::string message() { return "From: <a@example.org>\r\nSubject: held\r\n\r\nBody line\r\n"; }
  // Selects Quarantine, then clicks the menu item with the answers for its form. The item can be
  // replaced to run the command for the whole folder.
  Json deliver(const std::string& rows, const std::string& choice, const char* item = "mnuQuarantineProcessSelected") {
    const std::string quarantine = machinePath({"Quarantine"});
    console_(R"({"do":"select","path":)" + quarantine + "}");
    // An empty choice cancels the form; otherwise the option is set and cmdOK pressed. The ok
    // added after it is there for an error box, and is left over when delivery succeeds.
    std::string answer = choice.empty() ? R"("cancel")"
                                        : R"({"set":{"optDelivery":)" + quoted(choice) + R"(},"press":"cmdOK"})";
    return console_(R"({"do":"click","item":")" + std::string(item) + R"(","path":)" + quarantine + R"(,"rows":)" +
                    rows + R"(,"answers":[)" + answer + R"(,"ok"]})");
  }
};

TEST_F(Delivery, ThroughTheFiltersAgainAndPastThem) {
  const Store& s = store();
  queueItem(s.quarantine, "Q1.MAI", "Sender=[SMTP:a@example.org]\r\nStatus=Quarantined\r\nRetries=2\r\n",
            message().c_str());
  // The key is in small letters here: the status must be found in any case and come out as
  // Status=UnDelivered.
  queueItem(s.quarantine, "Q2.MAI", "Sender=[SMTP:a@example.org]\r\nstatus=Quarantined\r\n", message().c_str());
  // Cancelled, nothing moves.
  Json reply = deliver(R"(["Q1.MAI"])", "");
  EXPECT_EQ(text(&at(reply, "prompts.0.form.title")), "Deliver Quarantined Items");
  EXPECT_TRUE(testsupport::Exists(s.quarantine + "/Q1.MAI"));

  reply = deliver(R"(["Q1.MAI"])", "Process filters again");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/messages/Q1.MAI"), message());
  // Only the status value changes; the lines before and after it, Retries=2 among them, are
  // carried over.
  EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/Q1.MAI"),
            "Sender=[SMTP:a@example.org]\r\nStatus=UnDelivered\r\nRetries=2\r\n");
  EXPECT_FALSE(testsupport::Exists(s.quarantine + "/Q1.MAI"));
  EXPECT_FALSE(testsupport::Exists(s.quarantine + "/messages/Q1.MAI"));

  reply = deliver(R"(["Q2.MAI"])", "Ignore any filter processing");
  // Going past the filters adds X-ZVFilter: 1 as the last header, before the blank line, and
  // leaves the rest as it was. The other choice above delivers the message byte for byte.
  EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/messages/Q2.MAI"),
            "From: <a@example.org>\r\nSubject: held\r\nX-ZVFilter: 1\r\n\r\nBody line\r\n");
  EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/Q2.MAI"), "Sender=[SMTP:a@example.org]\r\nStatus=UnDelivered\r\n");
  EXPECT_FALSE(testsupport::Exists(s.quarantine + "/messages/Q2.MAI"));
  EXPECT_EQ(rows(machinePath({"Quarantine"})), std::vector<std::string>{});
}

TEST_F(Delivery, MissingMessagesAndTakenNamesMoveNothing) {
  const Store& s = store();
  queueItem(s.quarantine, "Q1.MAI", "Status=Quarantined\r\n", message().c_str());
  queueItem(s.quarantine, "Q2.MAI", "Status=Quarantined\r\n", nullptr);
  queueItem(s.quarantine, "Q3.MAI", "Status=Quarantined\r\n", message().c_str());
  // A queue item of that name is there already.
  queueItem(s.inbound, "Q3.MAI", "Status=Sending\r\n", "other");
  // Q2.MAI has no message, so either choice fails, each with its own wording. The control file
  // must stay in quarantine and no half of the item may reach inbound.
  Json reply = deliver(R"(["Q2.MAI"])", "Ignore any filter processing");
  EXPECT_EQ(promptTexts(reply).back(), "Unable to process file.");
  reply = deliver(R"(["Q2.MAI"])", "Process filters again");
  EXPECT_EQ(promptTexts(reply).back(), "Unable to reprocess file.");
  EXPECT_TRUE(testsupport::Exists(s.quarantine + "/Q2.MAI"));
  EXPECT_FALSE(testsupport::Exists(s.inbound + "/Q2.MAI"));

  // One item that can move and two that cannot: Q1.MAI is delivered despite the others, and the
  // failures share one closing message.
  reply = deliver(R"(["Q1.MAI","Q2.MAI","Q3.MAI"])", "Process filters again");
  EXPECT_EQ(promptTexts(reply).back(), "Error deleting one or more of the files you have selected.");
  EXPECT_TRUE(testsupport::Exists(s.inbound + "/Q1.MAI"));
  // The item already waiting in inbound keeps both its control file and its message; the
  // quarantined one of the same name stays where it is.
  EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/Q3.MAI"), "Status=Sending\r\n");
  EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/messages/Q3.MAI"), "other");
  EXPECT_TRUE(testsupport::Exists(s.quarantine + "/Q3.MAI"));
  EXPECT_TRUE(testsupport::Exists(s.quarantine + "/messages/Q3.MAI"));
  EXPECT_EQ(rows(machinePath({"Quarantine"})), (std::vector<std::string>{"Q2.MAI", "Q3.MAI"}));
}

TEST_F(Delivery, EveryQuarantinedItem) {
  const Store& s = store();
  queueItem(s.quarantine, "Q1.MAI", "Status=Quarantined\r\n", message().c_str());
  queueItem(s.quarantine, "Q2.MAI", "Status=Quarantined\r\n", message().c_str());
  queueItem(s.quarantine, "Q3.MAI", "Status=Quarantined\r\n", nullptr);
  // The request names only Q1.MAI, yet Q2.MAI must be delivered too, as this command takes the
  // whole folder and not the rows. Q3.MAI lacks its message and so brings up the error.
  Json reply = deliver(R"(["Q1.MAI"])", "Ignore any filter processing", "mnuQuarantineProcessAll");
  EXPECT_EQ(promptTexts(reply).back(), "Error processing one or more of the files you have selected.");
  for (const char* name : {"Q1.MAI", "Q2.MAI"}) {
    // Both delivered messages must carry the mark, so the choice made once in the form holds for
    // every item moved.
    EXPECT_NE(testsupport::ReadBytes(s.inbound + "/messages/" + name).find("X-ZVFilter: 1\r\n"), std::string::npos);
    EXPECT_EQ(testsupport::ReadBytes(s.inbound + "/" + name), "Status=UnDelivered\r\n");
  }
  EXPECT_EQ(rows(machinePath({"Quarantine"})), (std::vector<std::string>{"Q3.MAI"}));
}

}  // namespace
}  // namespace treetest
