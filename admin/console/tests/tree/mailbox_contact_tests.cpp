// The Contact Details tab: the mailbox's card in the VCF sink and its record
// in the postoffice's global directory.
#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "platform/paths.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::console::BoundObject;

// Filled by position in directoryOf, so the order of the fields is part of the contract: the first
// four are strings, and swapping two would still compile. The -9 differs from the 0 that a
// published mailbox has, so a type that was not filled in would show.
struct DirectoryRow {
  std::string displayName, mailAddress, locator, entryId;
  int entryType = -9;
};

// Reads the records of a postoffice through the directory object itself and not through the
// contact page, so the tests see what was really stored. The loop runs for as long as the find
// calls return 1.
std::vector<DirectoryRow> directoryOf(const std::string& postoffice) {
  std::vector<DirectoryRow> out;
  BoundObject entry("ZVAODP.Directory", "");
  // Leaves the postoffice as the one restriction: the other texts are cleared, and type -1 also
  // lets records of type 0 through, as the publishing test shows.
  auto filter = [&] {
    entry.setText("Account", postoffice);
    for (const char* n : {"DirectoryEntryID", "DirectoryLocatorID", "DisplayName", "MailAddress"}) entry.setText(n, "");
    entry.setNumber("EntryType", -1);
  };
  filter();
  for (int32_t found = entry.call("FindFirstDirectory"); found == 1; found = entry.call("FindNextDirectory")) {
    out.push_back({entry.text("DisplayName"), entry.text("MailAddress"), entry.text("DirectoryLocatorID"),
                   entry.text("DirectoryEntryID"), entry.number("EntryType")});
    // The same properties carry the filter and the record found. They have to be reset before the
    // next find, or the search would go on with the values of the last record.
    filter();
  }
  return out;
}

// Opens the Contact Details page of one mailbox and compares it with two places: the card file and
// the directory of the postoffice.
class MailboxContact : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company").mailbox("company", "sales");
    addLogin("company", "sales@company", "pw");
  }
  SheetDriver open(Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + mailboxes_ + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":["sales"])" +
                           std::string(kOkAnswers) + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show("Contact Details");
    if (reply) *reply = shown;
    return sheet;
  }
  std::string card() const { return testsupport::ReadBytes(store().mail + "/company/VCFROOT/sales.VCF"); }
  const std::string mailboxes_ = machinePath({"Post Offices", "company", "Mailboxes"});
  // The locator a published record must have. It names the postoffice, the mailbox and the sink,
  // and ends with the entry id, "[sales]", which the test also checks on its own.
  const std::string locator_ = "VCF://company/sales/$VCFROOT/[sales]";
  Console console_;
};

// Goes through four states: saved but unpublished, published, changed while published, and
// withdrawn. Each step closes the sheet with ok() and opens it again, so the values shown have
// made the trip through the store.
TEST_F(MailboxContact, TheCardUnpublishedThenPublishedAndWithdrawn) {
  Json reply;
  SheetDriver sheet = open(&reply);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(valueOf(reply, "Contact Details", "chkPublish"), "0");
  EXPECT_EQ(valueOf(reply, "Contact Details", "txtGivenName"), "");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  // The same list fills the boxes and later checks them after reopening, so a box added here is
  // tested in both directions.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"txtGivenName", "Ann"},         {"txtMiddleName", "B."},      {"txtSurname", "Smith"},
      {"txtNickName", "annie"},        {"txtPhoneW", "+1 555 0100"}, {"txtPhoneM", "+1 555 0101"},
      {"txtPhoneH", "+1 555 0102"},    {"txtCompany", "Example Ltd"}, {"txtDepartment", "Sales"},
      {"txtMailAddress", "ann@example.org"}, {"txtDisplayName", "Ann Smith"}};
  for (const auto& [box, value] : values) sheet.setText("Contact Details", box, value);
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_EQ(text(&at(reply, "applied")), "true");
  // The card as vCard lines; no directory record yet.
  const std::string written = card();
  // The card orders its parts differently from the page: N has the surname before the given and
  // middle names, and ORG joins company and department. Each line is searched for on its own, with
  // its line ending, so their order in the file is left open.
  for (const char* line : {"N:Smith;Ann;B.\r\n", "FN:Ann Smith\r\n", "NICKNAME:annie\r\n", "ORG:Example Ltd;Sales\r\n",
                           "EMAIL;PREF;INTERNET:ann@example.org\r\n", "TEL;WORK;VOICE:+1 555 0100\r\n",
                           "TEL;CELL;VOICE:+1 555 0101\r\n", "TEL;HOME;VOICE:+1 555 0102\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << written;
  EXPECT_EQ(directoryOf("company").size(), 0u);

  // Shown again as stored; publishing alone is a change.
  sheet = open(&reply);
  for (const auto& [box, value] : values) EXPECT_EQ(valueOf(reply, "Contact Details", box), value) << box;
  sheet.set("Contact Details", "chkPublish", "\"1\"");
  sheet.ok();
  std::vector<DirectoryRow> rows = directoryOf("company");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].displayName, "Ann Smith");
  // The record has the address wrapped as "[SMTP:...]", while the EMAIL line of the card has it
  // bare.
  EXPECT_EQ(rows[0].mailAddress, "[SMTP:ann@example.org]");
  EXPECT_EQ(rows[0].locator, locator_);
  EXPECT_EQ(rows[0].entryId, "[sales]");
  EXPECT_EQ(rows[0].entryType, 0);
  // The Directory node lists it.
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Directory"}) + "}")),
            std::vector<std::string>{"Ann Smith"});

  // Published: the card comes from the record's entry; a change reaches both.
  sheet = open(&reply);
  EXPECT_EQ(valueOf(reply, "Contact Details", "chkPublish"), "1");
  EXPECT_EQ(valueOf(reply, "Contact Details", "txtSurname"), "Smith");
  sheet.setText("Contact Details", "txtDisplayName", "Ann B. Smith");
  sheet.ok();
  rows = directoryOf("company");
  // Still one record: a change to a published contact updates it and does not add a second one
  // beside it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].displayName, "Ann B. Smith");
  EXPECT_NE(card().find("FN:Ann B. Smith\r\n"), std::string::npos);

  // Withdrawn: the record goes, the card stays.
  sheet = open(&reply);
  // Clearing the box removes the directory record alone. The card remains, so the details entered
  // are still there for the mailbox.
  sheet.set("Contact Details", "chkPublish", "\"0\"");
  sheet.ok();
  EXPECT_EQ(directoryOf("company").size(), 0u);
  EXPECT_NE(card().find("N:Smith;Ann;B.\r\n"), std::string::npos);
}

TEST_F(MailboxContact, NoChangeAndTheRequiredFields) {
  Json reply;
  SheetDriver sheet = open(&reply);
  sheet.setText("Contact Details", "txtGivenName", "Ann");
  // Without a display name and an e-mail address nothing is written.
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You need to supply a Display Name and E-Mail address in order "
                                                       "to create a directory entry."});
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "information");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Error");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{"Contact Details"});
  // The refusal comes before any write, so the given name typed above has not produced a card
  // either.
  EXPECT_FALSE(testsupport::Exists(store().mail + "/company/VCFROOT/sales.VCF"));
  sheet.setText("Contact Details", "txtDisplayName", "Ann");
  sheet.setText("Contact Details", "txtMailAddress", "ann@example.org");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  ASSERT_TRUE(testsupport::Exists(store().mail + "/company/VCFROOT/sales.VCF"));

  // Blanks around a value, and nothing else, are no change: nothing is written.
  const std::string file = store().mail + "/company/VCFROOT/sales.VCF";
  // The card is dated 1000 seconds back so that a rewrite would show in its time stamp. Comparing
  // the bytes alone would miss one with the same content. The check below allows 900, which leaves
  // 100 seconds for a slow run.
  ASSERT_TRUE(testsupport::SetAge(file, 1000));
  const std::string before = card();
  sheet = open(&reply);
  EXPECT_EQ(valueOf(reply, "Contact Details", "txtGivenName"), "Ann");
  // Values are compared without their outer blanks: "  Ann  " equals the stored "Ann", and a
  // surname of three blanks equals the empty one.
  sheet.setText("Contact Details", "txtGivenName", "  Ann  ");
  sheet.setText("Contact Details", "txtSurname", "   ");
  reply = sheet.ok();
  // The sheet still reports success, since having nothing to write is not a failure.
  EXPECT_EQ(text(&at(reply, "applied")), "true");
  zv::path::DirEntry entry;
  ASSERT_TRUE(zv::path::stat(file, entry));
  EXPECT_LT(entry.modified, time(nullptr) - 900);
  EXPECT_EQ(card(), before);
  EXPECT_EQ(directoryOf("company").size(), 0u);
  // A display name of blanks with another change passes and is written so.
  sheet = open(&reply);
  // Two blanks get past the check that refused an empty name above. They also reach the card
  // untrimmed, which is why the expected FN line has both of them after the colon.
  sheet.setText("Contact Details", "txtDisplayName", "  ");
  sheet.setText("Contact Details", "txtCompany", "Example");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_NE(card().find("FN:  \r\n"), std::string::npos) << card();
}

}  // namespace
}  // namespace treetest
