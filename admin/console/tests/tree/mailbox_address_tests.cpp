// The Addresses and Redirection tabs: maps added and removed at once, the
// reply-to address and friendly name on apply, the redirection modes and
// the joined length of the targets.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"

namespace treetest {
namespace {

// Opens the property sheet of one mailbox, sales, on a fresh store. It has no domain at first:
// tests that add addresses through the dialog must create one before that.
class MailboxAddresses : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    // The 300 and the 1 come back as limit and status in ModesAndTargets, which checks that saving
    // a redirection leaves these two fields of the same record alone.
    Builder().postoffice("company").mailbox("company", "sales", 300, 1);
    addLogin("company", "sales@company", "pw");
  }
  // The page name defaults to Addresses; the redirection tests pass their own. As the reply comes
  // first, a caller that wants another page but no reply has to pass nullptr.
  SheetDriver open(Json* reply = nullptr, const std::string& page = "Addresses") {
    console_(R"({"do":"select","path":)" + mailboxes_ + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":["sales"])" +
                           std::string(kOkAnswers) + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show(page);
    if (reply) *reply = shown;
    return sheet;
  }
  // An "Add Email..." answered with the forms and boxes given.
  static std::string addAnswers(const std::string& answers) { return R"(,"answers":[)" + answers + "]"; }
  const std::string mailboxes_ = machinePath({"Post Offices", "company", "Mailboxes"});
  Console console_;
};

// Adding writes to the store at once and does not wait for apply, so the test cancels the sheet
// afterwards and looks for the map in the store. The later part checks that an address is refused
// when it is in use in any postoffice, including this one.
TEST_F(MailboxAddresses, AddedAtOnceAndCheckedEverywhere) {
  // Without a domain there is nothing to add to.
  SheetDriver sheet = open();
  Json reply = sheet.press("Addresses", "cmdAddMapping");
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You need to add a domain before adding mailbox mappings"});
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Warning");
  sheet.cancel();

  Builder()
      .domain("company", "example.org")
      .domain("company", "example.net")
      .postoffice("other")
      .addressMap("other", "[SMTP:taken@example.org]", "[SF:other/someone]");
  sheet = open();
  // The dialog: its domains, the name's checks, then the address.
  reply = sheet.press("Addresses", "cmdAddMapping",
                      addAnswers(R"({"press":"cmdOK"},"ok",{"set":{"txtEmail":"in(fo"},"press":"cmdOK"},"ok",)"
                                 R"({"set":{"txtEmail":"in fo","lstHosts":"example.net"},"press":"cmdOK"})"));
  // Five answers meet five prompts: form, box, form, box, form. The forms have no text of their
  // own, hence the empty strings between the two messages. An empty name and "in(fo" are refused
  // and the form returns; "in fo" passes because its blank is dropped, giving info.
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"", "You need to enter an email name to add a mapping.", "",
                                                          "You need to enter a valid email address.", ""}));
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Add Email");
  // The first domain is preselected and the name is still empty, so the full address starts out as
  // the domain part alone.
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtFullEmail"), "@example.org");
  EXPECT_EQ(itemsOf(at(reply, "prompts.0"), "", "lstHosts"), (std::vector<std::string>{"example.org", "example.net"}));
  // The list of mappings shows the stored source with its brackets, while the reply list offers
  // the bare address.
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"), std::vector<std::string>{"[SMTP:info@example.net]"});
  EXPECT_EQ(itemsOf(reply, "Addresses", "cboDefault"), std::vector<std::string>{"info@example.net"});
  // The page does not count as changed, because the map has already been stored and nothing is
  // left for apply.
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  // In the store already, and it stays when the sheet is cancelled.
  sheet.cancel();
  EXPECT_EQ(mappedSources("[SF:company/sales]"), std::vector<std::string>{"[SMTP:info@example.net]"});

  // An address mapped anywhere is refused: another postoffice, this mailbox.
  sheet = open();
  for (const auto& [name, owner, target] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"taken", "other", "[SF:other/someone]"}, {"info", "company", "[SF:company/sales]"}}) {
    // The domain has to complete the name to an address that is already mapped: taken exists at
    // example.org and info at example.net. With the other domain the address would be free and
    // would be added.
    const std::string domain = name == "taken" ? "example.org" : "example.net";
    reply = sheet.press("Addresses", "cmdAddMapping",
                        addAnswers(R"({"set":{"txtEmail":")" + name + R"(","lstHosts":")" + domain +
                                   R"("},"press":"cmdOK"},"ok")"));
    // The refusal names the postoffice that holds the address and the target it leads to. It has
    // to be the last prompt in the reply, after the form.
    EXPECT_EQ(promptTexts(reply).back(), "The email address you wish to add is already being used in postoffice " +
                                             owner + " (mapped to: " + target + ").");
    EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "warning");
  }
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"), std::vector<std::string>{"[SMTP:info@example.net]"});
  // Cancel in the dialog adds nothing.
  reply = sheet.press("Addresses", "cmdAddMapping", addAnswers(R"({"set":{"txtEmail":"x"},"press":"cmdCancel"})"));
  EXPECT_EQ(mappedSources("[SF:company/sales]"), std::vector<std::string>{"[SMTP:info@example.net]"});
}

// Three maps lead to sales and a fourth leads elsewhere and must survive. The sources b and a are
// stored in reverse order, so that the mapping list, which keeps the stored order, can be told
// from the sorted reply list.
TEST_F(MailboxAddresses, RemovedAtOnceWithTheReplyListKept) {
  Builder()
      .addressMap("company", "[SMTP:b@example.org]", "[SF:company/sales]")
      .addressMap("company", "[SMTP:a@example.org]", "[SF:company/sales]")
      .addressMap("company", "[SF:company/alias]", "[SF:company/sales]")
      .addressMap("company", "[SMTP:keep@example.org]", "[SF:company/other]");
  Json reply;
  SheetDriver sheet = open(&reply);
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"),
            (std::vector<std::string>{"[SMTP:b@example.org]", "[SMTP:a@example.org]", "[SF:company/alias]"}));
  // Sorted, with the empty entry of the source that is no SMTP address.
  EXPECT_EQ(itemsOf(reply, "Addresses", "cboDefault"), (std::vector<std::string>{"", "a@example.org", "b@example.org"}));
  EXPECT_FALSE(enabledOf(reply, "Addresses", "cmdRemove"));
  // Setting the text of a list selects that entry, and the selection is what enables the Remove
  // button. After the removal nothing is selected, so the button is disabled again.
  reply = sheet.setText("Addresses", "lstMappings", "[SMTP:b@example.org]");
  EXPECT_TRUE(enabledOf(reply, "Addresses", "cmdRemove"));
  reply = sheet.press("Addresses", "cmdRemove");
  EXPECT_FALSE(enabledOf(reply, "Addresses", "cmdRemove"));
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"),
            (std::vector<std::string>{"[SMTP:a@example.org]", "[SF:company/alias]"}));
  // The removed address stays in the reply list of the open sheet; just the list of mappings loses
  // it.
  EXPECT_EQ(itemsOf(reply, "Addresses", "cboDefault"), (std::vector<std::string>{"", "a@example.org", "b@example.org"}));
  sheet.cancel();
  // Cancelling does not bring the map back, as the removal went to the store when the button was
  // pressed.
  EXPECT_EQ(mappedSources("[SF:company/sales]"), (std::vector<std::string>{"[SMTP:a@example.org]", "[SF:company/alias]"}));
  EXPECT_EQ(mappedSources("[SF:company/other]"), std::vector<std::string>{"[SMTP:keep@example.org]"});
  // No map may be left under this target once the removal is done.
  EXPECT_EQ(mappedSources("[SF:___~company/toremove]"), std::vector<std::string>{});
}

// Unlike the maps, these two values wait for apply. They are treated differently: the reply
// address is stored exactly as typed, outer blanks included, while the friendly name is trimmed,
// and one made of blanks clears the option.
TEST_F(MailboxAddresses, ReplyAddressAndFriendlyNameOnApply) {
  Builder().option("company", "sales", "ReplyAddress", "old@example.org").option("company", "sales", "DisplayName", "Old");
  Json reply;
  SheetDriver sheet = open(&reply);
  EXPECT_EQ(valueOf(reply, "Addresses", "cboDefault"), "old@example.org");
  EXPECT_EQ(valueOf(reply, "Addresses", "txtFriendlyName"), "Old");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  sheet.setText("Addresses", "cboDefault", " sales@example.org ");
  sheet.setText("Addresses", "txtFriendlyName", "  Sales Team  ");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_EQ(mailboxOption("company", "sales", "ReplyAddress"), " sales@example.org ");
  EXPECT_EQ(mailboxOption("company", "sales", "DisplayName"), "Sales Team");
  sheet.setText("Addresses", "txtFriendlyName", "   ");
  sheet.apply();
  EXPECT_EQ(mailboxOption("company", "sales", "DisplayName"), "");
  // A line break would start another header line: the boxes take none (and
  // the option store refuses one stored otherwise).
  sheet.setText("Addresses", "txtFriendlyName", "Sales\r\nBcc: victim@example.net");
  sheet.setText("Addresses", "cboDefault", "sales@example.org\nBcc: victim@example.net");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  // The line break characters are dropped and nothing is put in their place, so the two pieces run
  // together as "SalesBcc:" and the value stays on one line.
  EXPECT_EQ(mailboxOption("company", "sales", "DisplayName"), "SalesBcc: victim@example.net");
  EXPECT_EQ(mailboxOption("company", "sales", "ReplyAddress"), "sales@example.orgBcc: victim@example.net");
}

// Takes SetUp, open() and addAnswers() from the address tests, so both groups work on the same
// mailbox.
class MailboxRedirection : public MailboxAddresses {
 protected:
  // Adds one target through the address dialog.
  Json add(SheetDriver& sheet, const std::string& address) {
    return sheet.press("Redirection", "cmdAdd",
                       addAnswers(R"({"set":{"txtAddress":)" + quoted(address) + R"(},"press":"cmdOK"})"));
  }
};

// The stored status has three values: 0 for off, 1 for redirecting alone and 2 for redirecting
// with a copy kept. The test goes through them on one sheet and checks that the list of targets
// outlives the switch to off.
TEST_F(MailboxRedirection, ModesAndTargets) {
  Json reply;
  SheetDriver sheet = open(&reply, "Redirection");
  EXPECT_EQ(valueOf(reply, "Redirection", "chkRedirect"), "0");
  for (const char* name : {"chkKeepCopy", "cmdAdd", "cmdRemove", "lstRedirections"})
    EXPECT_FALSE(enabledOf(reply, "Redirection", name)) << name;
  reply = sheet.set("Redirection", "chkRedirect", "\"1\"");
  EXPECT_TRUE(enabledOf(reply, "Redirection", "cmdAdd"));
  // On with nothing to redirect to is refused.
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You need to enter an email to redirect to."});
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Warning!");
  // The refused apply must leave the record as it was; the status is still 0 although the box is
  // ticked.
  EXPECT_EQ(mailboxRecord("company", "sales").redirectStatus, 0);
  add(sheet, "one@example.org");
  add(sheet, "two@example.net");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  MailboxState state = mailboxRecord("company", "sales");
  EXPECT_EQ(state.redirectStatus, 1);
  // The targets share one text field: each is wrapped as "[SMTP:...]" and they are joined by
  // semicolons in the order of adding.
  EXPECT_EQ(state.redirectAddress, "[SMTP:one@example.org];[SMTP:two@example.net]");
  EXPECT_EQ(state.limit, 300);
  EXPECT_EQ(state.status, 1);
  sheet.set("Redirection", "chkKeepCopy", "\"1\"");
  sheet.apply();
  EXPECT_EQ(mailboxRecord("company", "sales").redirectStatus, 2);
  // Off keeps the targets, which show again.
  sheet.set("Redirection", "chkRedirect", "\"0\"");
  sheet.ok();
  state = mailboxRecord("company", "sales");
  // Off outranks the copy box, which is still ticked from the step before: the status becomes 0
  // and not 2.
  EXPECT_EQ(state.redirectStatus, 0);
  EXPECT_EQ(state.redirectAddress, "[SMTP:one@example.org];[SMTP:two@example.net]");
  sheet = open(&reply, "Redirection");
  // Reading takes the wrapping off again, so the list shows bare addresses. It is filled even
  // while the redirection is off, but disabled.
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections"),
            (std::vector<std::string>{"one@example.org", "two@example.net"}));
  EXPECT_FALSE(enabledOf(reply, "Redirection", "lstRedirections"));
  // Removal asks; No keeps the entry, Yes removes it and greys the button.
  sheet.set("Redirection", "chkRedirect", "\"1\"");
  reply = sheet.setText("Redirection", "lstRedirections", "one@example.org");
  EXPECT_TRUE(enabledOf(reply, "Redirection", "cmdRemove"));
  reply = sheet.press("Redirection", "cmdRemove", R"(,"answers":["no"])");
  EXPECT_EQ(promptTexts(reply),
            std::vector<std::string>{"Are you sure you wish to remove the selected email address from the list?"});
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Remove address");
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections").size(), 2u);
  reply = sheet.press("Redirection", "cmdRemove", R"(,"answers":["yes"])");
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections"), std::vector<std::string>{"two@example.net"});
  EXPECT_FALSE(enabledOf(reply, "Redirection", "cmdRemove"));
  sheet.press("Redirection", "cmdRemove");  // nothing selected: nothing asked
  sheet.setText("Redirection", "lstRedirections", "two@example.net");
  sheet.press("Redirection", "cmdRemove", R"(,"answers":["yes"])");
  // Off with an empty list stores no targets.
  sheet.set("Redirection", "chkRedirect", "\"0\"");
  sheet.apply();
  EXPECT_EQ(mailboxRecord("company", "sales").redirectAddress, "");
}

TEST_F(MailboxRedirection, TheAddressDialogAndTheJoinedLength) {
  SheetDriver sheet = open(nullptr, "Redirection");
  sheet.set("Redirection", "chkRedirect", "\"1\"");
  // The form comes back after the refusal, so a third answer is needed to close it. Prompt 0 is
  // the form and prompt 1 the message, which is why the checks below look at index 1.
  Json reply = sheet.press("Redirection", "cmdAdd", addAnswers(R"({"press":"cmdOK"},"ok","cancel")"));
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Add Redirection Address");
  EXPECT_EQ(labelOf(at(reply, "prompts.0"), "", "lblDescription"), "Enter e-mail address for redirection:");
  EXPECT_EQ(promptTexts(reply)[1], "You need to enter an address.");
  // One case for each way to fail: no name before the sign, no domain after it, two signs, a dot
  // at the end, and a percent sign in the name.
  for (const char* bad : {"@example.org", "me@", "a@b@example.org", "me@example.org.", "m%e@example.org"}) {
    reply = sheet.press("Redirection", "cmdAdd",
                        addAnswers(R"({"set":{"txtAddress":)" + quoted(bad) + R"(},"press":"cmdOK"},"ok","cancel")"));
    EXPECT_EQ(promptTexts(reply)[1], "Not a valid email address.") << bad;
    EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "warning");
  }
  // The space is not typed; the close box adds nothing, also after an add.
  reply = add(sheet, "sp ace@example.org");
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections"), std::vector<std::string>{"space@example.org"});
  reply = sheet.press("Redirection", "cmdAdd", addAnswers(R"("cancel")"));
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections"), std::vector<std::string>{"space@example.org"});

  // "[SMTP:" + a + "];[SMTP:" + b + "]": 511 characters are stored, 512 refused.
  sheet.setText("Redirection", "lstRedirections", "space@example.org");
  sheet.press("Redirection", "cmdRemove", R"(,"answers":["yes"])");
  const std::string first = std::string(200, 'a') + "@example.org";
  add(sheet, first);
  // The wrapping of two targets takes 6 + 8 + 1 = 15 characters and "@example.org" takes 12. The
  // first address is 200 + 12 = 212 long, so this one gets 511 - 15 - 212 - 12 = 272 letters and
  // is 284 long, and 15 + 212 + 284 makes 511.
  add(sheet, std::string(511 - 15 - first.size() - 12, 'b') + "@example.org");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_EQ(mailboxRecord("company", "sales").redirectAddress.size(), 511u);
  sheet.setText("Redirection", "lstRedirections", first);
  sheet.press("Redirection", "cmdRemove", R"(,"answers":["yes"])");
  // The first address comes back one letter longer, which makes 512. It now stands after the other
  // one, but the order does not affect the length.
  add(sheet, "a" + first);
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply),
            std::vector<std::string>{"You have reach the maximum number of redirections for a mailbox. If you need "
                                     "more, you can use a group instead."});
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{"Redirection"});
  // The refused list was not stored: the record still has the 511 characters of the apply before.
  EXPECT_EQ(mailboxRecord("company", "sales").redirectAddress.size(), 511u);
}

}  // namespace
}  // namespace treetest
