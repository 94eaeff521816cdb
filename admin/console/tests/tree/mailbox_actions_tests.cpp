// The Messages and Actions tabs: the newest 200 inbox files, the viewer and
// the column order; the auto-responder files byte for byte, the delivery
// event options, the postmaster's page, and the new-mailbox sheet.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// Drives the console through JSON requests against a fresh store with two mailboxes in one
// postoffice. The members, console_ included, are built before SetUp fills that store, so nothing
// in them may depend on its contents at construction.
class MailboxActions : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company").mailbox("company", "sales").mailbox("company", "postmaster");
    addLogin("company", "sales@company", "pw");
    addLogin("company", "postmaster@company", "pw");
    // This sender is the fallback for a mailbox without a reply address. It turns up in the
    // expected From and Reply-To lines of two tests below, so changing it here changes the bytes
    // they compare.
    zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP",
                       "Bad Mail Notification Sender Address", "mailer@example.org");
  }
  // Selects the Mailboxes node, asks for the properties of one row, and builds the driver from the
  // sheet id in the answer. The optional reply receives the state of the page shown, not the
  // answer to the verb. A failed open is reported with EXPECT, since ASSERT cannot be used in a
  // function that returns a value, so the helper carries on after it.
  SheetDriver open(const std::string& mailbox, const std::string& page, Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + mailboxes_ + "}");
    // The request is pasted together as text: mailboxes_ is already JSON and goes in as it stands,
    // while the mailbox name must pass through quoted(). kOkAnswers follows the closing bracket
    // directly, so it has to bring its own leading comma.
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":[)" +
                           quoted(mailbox) + "]" + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show(page);
    if (reply) *reply = shown;
    return sheet;
  }
  // Gives the row keys in the order shown. A control that is not on the page also yields an empty
  // list, so an empty result alone does not prove that the list was there.
  static std::vector<std::string> rowKeys(const Json& reply, const std::string& page, const std::string& control) {
    std::vector<std::string> out;
    if (const Json* c = findControl(reply, page, control))
      for (const auto& row : c->member("rows")->items) out.push_back(text(row.member("key")));
    return out;
  }
  // The column is a zero-based index into the cells of a row: 1 is the size, as the viewer test
  // shows by clicking "Size" and reading index 1.
  static std::vector<std::string> rowCells(const Json& reply, size_t column) {
    std::vector<std::string> out;
    if (const Json* c = findControl(reply, "Messages", "lstMessages"))
      for (const auto& row : c->member("rows")->items) out.push_back(text(&row.member("cells")->items.at(column)));
    return out;
  }
  // Holds just the part below the mail root, because store().mail is read when file() is called,
  // after SetUp. Both serve the sales mailbox alone; tests on another mailbox spell out its path.
  const std::string folder_ = "/company/MAILROOT/sales";
  std::string file(const std::string& name) const { return store().mail + folder_ + "/" + name; }
  const std::string mailboxes_ = machinePath({"Post Offices", "company", "Mailboxes"});
  Console console_;
};

// The notice depends on reaching the limit, not on rows being left out: 199 files show none, 200
// files show it although all of them fit, and 250 files give 200 rows, M1000 to M1199.
TEST_F(MailboxActions, TheNewestTwoHundredMessages) {
  struct Case {
    int files;
    bool notice;
  };
  for (const Case& c : {Case{5, false}, Case{199, false}, Case{200, true}, Case{250, true}}) {
    // The rounds share one inbox path, so each needs a folder without the files of the round
    // before; the row count is compared exactly.
    testsupport::FreshFolder(store().mail + folder_ + "/Inbox");
    for (int i = 0; i < c.files; ++i) {
      // Every third in lower case; message 0 is the newest.
      const std::string name = "M" + std::to_string(1000 + i) + (i % 3 == 0 ? ".mai" : ".MAI");
      // Message i has i + 1 bytes, so the newest one is 1 byte long, which the check on the size
      // column relies on. The ages 100 + i all differ, which leaves no ties in the order.
      writeFile(file("Inbox/" + name), std::string(static_cast<size_t>(i + 1), 'x'));
      ASSERT_TRUE(testsupport::SetAge(file("Inbox/" + name), 100 + i));
    }
    // Neither file may count as a message. In the round with 199 files, counting both would make
    // 201, cut the list to 200 rows and switch the notice on.
    writeFile(file("Inbox/_index.xml"), "<BASEELEMENT/>");
    writeFile(file("Inbox/notes.txt"), "not a message");
    Json reply;
    SheetDriver sheet = open("sales", "Messages", &reply);
    std::vector<std::string> keys = rowKeys(reply, "Messages", "lstMessages");
    // This has to stop the test on a mismatch, because front() and back() below must not be called
    // on an empty vector.
    ASSERT_EQ(keys.size(), static_cast<size_t>(std::min(c.files, 200))) << c.files;
    EXPECT_EQ(keys.front(), "M1000.mai");
    // The expected suffix follows the index of the last row. With 250 files that is 199, and 199 %
    // 3 is 1, so M1199.MAI; with 199 files it is 198, which divides by three, so M1198.mai.
    EXPECT_EQ(keys.back(), "M" + std::to_string(1000 + keys.size() - 1) + ((keys.size() - 1) % 3 == 0 ? ".mai" : ".MAI"));
    EXPECT_EQ(visibleOf(reply, "Messages", "lblInfo"), c.notice) << c.files;
    EXPECT_EQ(rowCells(reply, 1).front(), "1");
    EXPECT_EQ(rowCells(reply, 2).front().size(), 19u);
    sheet.cancel();
  }
}

TEST_F(MailboxActions, ViewerColumnsAndAMissingInbox) {
  // The whole mailbox folder goes, not just the Inbox, so showing the page has to make both levels
  // again and still list nothing.
  testsupport::RemoveTree(store().mail + folder_);
  Json reply;
  SheetDriver sheet = open("sales", "Messages", &reply);
  EXPECT_EQ(rowKeys(reply, "Messages", "lstMessages"), std::vector<std::string>{});
  EXPECT_TRUE(testsupport::Exists(file("Inbox")));
  sheet.cancel();
  // The ages set below are 10, 20 and 30, so A.MAI is the newest and the list opens as A, B, C.
  // The sizes 9, 10 and 100 are picked because their order as numbers differs from their order as
  // text.
  const std::vector<std::pair<std::string, size_t>> messages = {{"A.MAI", 9}, {"B.MAI", 10}, {"C.MAI", 100}};
  for (size_t i = 0; i < messages.size(); ++i) {
    writeFile(file("Inbox/" + messages[i].first), std::string(messages[i].second, 'm'));
    testsupport::SetAge(file("Inbox/" + messages[i].first), static_cast<time_t>(10 * (i + 1)));
  }
  sheet = open("sales", "Messages", &reply);
  EXPECT_EQ(rowKeys(reply, "Messages", "lstMessages"), (std::vector<std::string>{"A.MAI", "B.MAI", "C.MAI"}));
  // Sizes sort as text: "10" < "100" < "9", then the other way round.
  reply = sheet.press("Messages", "lstMessages", R"(,"column":"Size")");
  EXPECT_EQ(rowCells(reply, 1), (std::vector<std::string>{"10", "100", "9"}));
  reply = sheet.press("Messages", "lstMessages", R"(,"column":"Size")");
  EXPECT_EQ(rowCells(reply, 1), (std::vector<std::string>{"9", "100", "10"}));
  // A column can also be given by number, and this number is not the cell index used by rowCells.
  // Sorting by size would give B, C, A or A, C, B, while the result here is A, B, C.
  reply = sheet.press("Messages", "lstMessages", R"(,"column":1)");
  EXPECT_EQ(rowKeys(reply, "Messages", "lstMessages"), (std::vector<std::string>{"A.MAI", "B.MAI", "C.MAI"}));
  // A double click shows the message read-only.
  reply = console_(R"({"do":"activate","sheet":)" + sheet.id() + R"(,"page":"Messages","control":"lstMessages","rows":["B.MAI"]})");
  // The viewer arrives as a prompt of kind "view" whose text is the content of the file, here the
  // ten letters written to B.MAI.
  ASSERT_EQ(promptTexts(reply).size(), 1u) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.kind")), "view");
  EXPECT_EQ(text(&at(reply, "prompts.0.text")), std::string(10, 'm'));
  // The forward dialog is not in this tree yet: nothing is read again.
  reply = sheet.press("Messages", "cmdForward", R"(,"answers":["cancel"])");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Forward Email");
  EXPECT_EQ(rowKeys(reply, "Messages", "lstMessages").size(), 3u);
}

// Two files carry the same bytes. AUTORESPOND.CF_ keeps the text whether the responder is on or
// off, and AUTORESPOND.CFG is there while it is on. The test switches it on, off and on again,
// reopening the sheet in between so that the values shown come from the disk.
TEST_F(MailboxActions, TheAutoresponderFiles) {
  Builder().option("company", "sales", "ReplyAddress", "sales@example.org").option("company", "sales", "DisplayName",
                                                                                  "Sales Team");
  Json reply;
  SheetDriver sheet = open("sales", "Actions", &reply);
  // A missing stored reply is made empty when the page opens.
  EXPECT_EQ(testsupport::ReadBytes(file("AUTORESPOND.CF_")), "");
  // Existence is checked on its own, so that the empty read above is known to come from an empty
  // file.
  EXPECT_TRUE(testsupport::Exists(file("AUTORESPOND.CF_")));
  EXPECT_EQ(valueOf(reply, "Actions", "chkAutoRespond"), "0");
  EXPECT_FALSE(enabledOf(reply, "Actions", "txtSubject"));
  sheet.set("Actions", "chkAutoRespond", "\"1\"");
  sheet.setText("Actions", "txtSubject", "  Away  ");
  sheet.setText("Actions", "txtMessage", "I am away.\r\nBack soon.");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  // The subject loses its outer blanks. With a display name, From has the name in quotes and the
  // address in angle brackets; without one, as in the later case, the address stands bare while
  // Reply-To keeps its brackets. An empty line parts header and message, and no line break is
  // added after the message.
  const std::string expected =
      "From: \"Sales Team\" <sales@example.org>\r\nSubject: Away\r\nReply-To: <sales@example.org>\r\n\r\n"
      "I am away.\r\nBack soon.";
  EXPECT_EQ(testsupport::ReadBytes(file("AUTORESPOND.CF_")), expected);
  EXPECT_EQ(testsupport::ReadBytes(file("AUTORESPOND.CFG")), expected);
  // Off: the live copy goes, the text stays and shows again.
  sheet.set("Actions", "chkAutoRespond", "\"0\"");
  sheet.ok();
  EXPECT_FALSE(testsupport::Exists(file("AUTORESPOND.CFG")));
  EXPECT_EQ(testsupport::ReadBytes(file("AUTORESPOND.CF_")), expected);
  sheet = open("sales", "Actions", &reply);
  EXPECT_EQ(valueOf(reply, "Actions", "txtSubject"), "Away");
  EXPECT_EQ(valueOf(reply, "Actions", "txtMessage"), "I am away.\r\nBack soon.");
  // A blank subject, no display name and no reply address: the default
  // subject and the bad mail sender's address.
  Builder().option("company", "sales", "ReplyAddress", "").option("company", "sales", "DisplayName", "");
  sheet.set("Actions", "chkAutoRespond", "\"1\"");
  sheet.setText("Actions", "txtSubject", "   ");
  sheet.ok();
  const std::string plain =
      "From: mailer@example.org\r\nSubject: [AUTORESPONSE] - Automatic Mailbox Response\r\n"
      "Reply-To: <mailer@example.org>\r\n\r\nI am away.\r\nBack soon.";
  EXPECT_EQ(testsupport::ReadBytes(file("AUTORESPOND.CFG")), plain);
  sheet = open("sales", "Actions", &reply);
  // The default subject was written into the file, so on reopening it comes back as an ordinary
  // subject and not as a blank box.
  EXPECT_EQ(valueOf(reply, "Actions", "txtSubject"), "[AUTORESPONSE] - Automatic Mailbox Response");
  EXPECT_EQ(valueOf(reply, "Actions", "chkAutoRespond"), "1");
  sheet.cancel();

  // Texts without an empty line are all message; a "Subject: " at the very
  // start or after the empty line is no subject.
  for (const auto& [bytes, subject, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Just a text\r\nSubject: no", "", "Just a text\r\nSubject: no"},
           {"Subject: first\r\n\r\nbody", "", "body"},
           {"From: x\r\n\r\nSubject: late\r\nbody", "", "Subject: late\r\nbody"}}) {
    // In the text that the page writes, From is the first line, so its Subject line has a line
    // break in front. The second case lacks that break and is therefore read as having no subject.
    writeFile(file("AUTORESPOND.CF_"), bytes);
    open("sales", "Actions", &reply);
    EXPECT_EQ(valueOf(reply, "Actions", "txtSubject"), subject) << bytes;
    EXPECT_EQ(valueOf(reply, "Actions", "txtMessage"), message) << bytes;
  }
  // A subject holding a bare line break would split the header: refused,
  // nothing written.
  writeFile(file("AUTORESPOND.CF_"), "From: x\r\nSubject: hi\nBcc: victim@example.net\r\n\r\nbody");
  sheet = open("sales", "Actions", &reply);
  // Only the message is edited. That marks the page as changed, so apply() tries to save with the
  // subject loaded from the file, whose bare "\n" was not typed into a box.
  sheet.setText("Actions", "txtMessage", "changed");
  reply = sheet.apply();
  ASSERT_EQ(promptsOf(reply).size(), 1u);
  // rfind with position 0 is a test for a prefix: just the start of the error text is fixed here,
  // and the detail after it may vary.
  EXPECT_EQ(promptsOf(reply)[0].rfind("Error saving events:", 0), 0u);
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{"Actions"});
  EXPECT_EQ(testsupport::ReadBytes(file("AUTORESPOND.CF_")), "From: x\r\nSubject: hi\nBcc: victim@example.net\r\n\r\nbody");
}

TEST_F(MailboxActions, TheDeliveryEventRules) {
  // Both mailboxes share the delivery event controls, although the postmaster's page has no
  // auto-responder, so the same rules are run on each.
  for (const char* mailbox : {"sales", "postmaster"}) {
    SCOPED_TRACE(mailbox);
    Json reply;
    SheetDriver sheet = open(mailbox, "Actions", &reply);
    EXPECT_EQ(valueOf(reply, "Actions", "chkPickup"), "0");
    EXPECT_FALSE(enabledOf(reply, "Actions", "txtProgram"));
    reply = sheet.set("Actions", "chkPickup", "\"1\"");
    EXPECT_TRUE(enabledOf(reply, "Actions", "txtProgram"));
    EXPECT_TRUE(enabledOf(reply, "Actions", "cmdBrowse"));
    // Blanks alone count as no program, although blanks around a real program are kept further
    // down: the trimming serves the check and not the stored value.
    sheet.setText("Actions", "txtProgram", "   ");
    reply = sheet.apply();
    EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You must enter a delivery event."});
    EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Error");
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{"Actions"});
    // The option is still unset, not "0", which shows that the refused apply wrote no status at
    // all.
    EXPECT_EQ(mailboxOption("company", mailbox, "MailBox-DropEventStatus"), "");
    // Stored as typed, blanks and all.
    sheet.setText("Actions", "txtProgram", " /usr/bin/logger -t mail ");
    reply = sheet.apply();
    EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
    EXPECT_EQ(mailboxOption("company", mailbox, "MailBox-DropEventStatus"), "1");
    EXPECT_EQ(mailboxOption("company", mailbox, "MailBox-DropEvent"), " /usr/bin/logger -t mail ");
    // Off keeps the program, which shows again.
    sheet.set("Actions", "chkPickup", "\"0\"");
    sheet.ok();
    EXPECT_EQ(mailboxOption("company", mailbox, "MailBox-DropEventStatus"), "0");
    sheet = open(mailbox, "Actions", &reply);
    EXPECT_EQ(valueOf(reply, "Actions", "txtProgram"), " /usr/bin/logger -t mail ");
    // The file chooser's path replaces the program.
    sheet.set("Actions", "chkPickup", "\"1\"");
    reply = sheet.press("Actions", "cmdBrowse", R"(,"answers":[{"text":"/opt/hooks/on-mail"}])");
    EXPECT_EQ(valueOf(reply, "Actions", "txtProgram"), "/opt/hooks/on-mail");
    sheet.ok();
    EXPECT_EQ(mailboxOption("company", mailbox, "MailBox-DropEvent"), "/opt/hooks/on-mail");
  }
  // A stored status other than "1" reads as off and is written "0".
  Builder().option("company", "sales", "MailBox-DropEventStatus", "yes");
  Json reply;
  SheetDriver sheet = open("sales", "Actions", &reply);
  EXPECT_EQ(valueOf(reply, "Actions", "chkPickup"), "0");
  sheet.setText("Actions", "txtSubject", "x");
  sheet.set("Actions", "chkAutoRespond", "\"1\"");
  sheet.ok();
  EXPECT_EQ(mailboxOption("company", "sales", "MailBox-DropEventStatus"), "0");
  // The postmaster's page writes no auto-responder.
  EXPECT_FALSE(testsupport::Exists(store().mail + "/company/MAILROOT/postmaster/AUTORESPOND.CF_"));
  open("postmaster", "Actions", &reply);
  EXPECT_EQ(labelOf(reply, "Actions", "Label2"), "Autoresponders cannot be configured for the Postmaster mailbox. ");
  EXPECT_EQ(findControl(reply, "Actions", "chkAutoRespond"), nullptr);
}

// The order of saving matters here. General has to create the mailbox first, since the
// Autoresponder page takes the folder and the option owner from the name entered there. That page
// has the control names of the Actions page under another page name.
TEST_F(MailboxActions, TheNewMailboxSheetWritesForTheMailboxGeneralMade) {
  console_(R"({"do":"select","path":)" + mailboxes_ + "}");
  Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes_ + kOkAnswers + "}");
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  Json reply = sheet.show("Messages");
  EXPECT_EQ(rowKeys(reply, "Messages", "lstMessages"), std::vector<std::string>{});
  // With the name still empty, a path built from it would collapse to MAILROOT/Inbox. Showing the
  // Messages page must not create that folder in the postoffice itself.
  EXPECT_FALSE(testsupport::Exists(store().mail + "/company/MAILROOT/Inbox"));
  sheet.show("Autoresponder");
  sheet.set("Autoresponder", "chkAutoRespond", "\"1\"");
  sheet.setText("Autoresponder", "txtSubject", "Welcome");
  sheet.setText("Autoresponder", "txtMessage", "Hello");
  sheet.set("Autoresponder", "chkPickup", "\"1\"");
  sheet.setText("Autoresponder", "txtProgram", "/opt/hooks/new");
  // Refused on General: the autoresponder has nothing to write for.
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You need to enter a mailbox name"});
  sheet.setText("General", "txtMailbox", "fresh");
  sheet.setText("General", "txtPassword", "pw1");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_TRUE(mailboxRecord("company", "fresh").found);
  // A new mailbox has neither a display name nor a reply address, so the bad mail sender from
  // SetUp stands in both lines.
  const std::string reply1 =
      "From: mailer@example.org\r\nSubject: Welcome\r\nReply-To: <mailer@example.org>\r\n\r\nHello";
  EXPECT_EQ(testsupport::ReadBytes(store().mail + "/company/MAILROOT/fresh/AUTORESPOND.CFG"), reply1);
  EXPECT_EQ(mailboxOption("company", "fresh", "MailBox-DropEvent"), "/opt/hooks/new");
}

}  // namespace
}  // namespace treetest
