// The General tab of the mailbox sheets: creating a mailbox, its checks in
// order, the password marker and the random password, quota, the two
// disable flags, the usage bar, and what a new mailbox gets besides.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// The settings key below LocalMachine. Values such as "Default Mailbox Quota" sit directly in it,
// while the password policy switch is in a subkey whose path is appended to this one.
constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// Each test drives a real sheet through JSON requests and then compares two things: what the reply
// shows on the page, and what the store holds afterwards. gtest builds a new fixture for each
// test, so no sheet or console session carries over.
class MailboxGeneral : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company");
    // Tests below set these two values and the policy value after them. Deleting them here gives
    // each test the defaults, whichever test ran before it; a policy left on, for instance, would
    // refuse the short password "pw" used in several tests.
    for (const char* name : {"Default Mailbox Quota", "Create Emails for All Domains"})
      zv::reg::deleteValue(Hive::LocalMachine, kRootKey, name);
    zv::reg::deleteValue(Hive::LocalMachine, std::string(kRootKey) + "\\Providers\\Authentication",
                         "Auth Policy Status");
  }
  // JSON text, not a plain path: it is spliced unquoted after "path": in the requests. As a member
  // initializer it is built with the fixture, before SetUp runs.
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  // The new-mailbox sheet of company.
  SheetDriver newMailbox(Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + mailboxes + "}");
    // kOkAnswers follows the path with no separator, so it has to bring its own leading comma. The
    // same holds for the answer strings passed to press and apply below.
    Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes + kOkAnswers + "}");
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so do not
    // compile in a function that returns a SheetDriver. A failed opening is reported with the
    // whole reply and the test runs on.
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    if (reply) *reply = opened;
    return SheetDriver(console_, text(&at(opened, "sheet.id")));
  }
  // Opens the sheet of an existing mailbox by way of its row in the list, so the mailbox must be
  // in the store before the call. Prompts raised while opening are found in the reply handed out
  // through the pointer.
  SheetDriver mailbox(const std::string& name, Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + mailboxes + "}");
    Json opened =
        console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":[)" + quoted(name) + "]" + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    if (reply) *reply = opened;
    return SheetDriver(console_, text(&at(opened, "sheet.id")));
  }
  Console console_;
};

// Each step repairs just the field the previous message complained about, and the other values
// stay in the sheet. The message that comes next therefore shows which check runs next.
TEST_F(MailboxGeneral, TheChecksInTheirOrder) {
  SheetDriver sheet = newMailbox();
  struct Step {
    const char* control;
    const char* value;
    const char* message;
    const char* icon;
  };
  const Step steps[] = {
      {"txtMailbox", "", "You need to enter a mailbox name", "warning"},
      {"txtMailbox", ".sales", "Not a valid mailbox name", "warning"},
      {"txtMailbox", "sa/les", "Not a valid mailbox name", "warning"},
      {"txtMailbox", "sales", "You must enter a password for this mailbox.", ""},
      {"txtPassword", "pw", "You must enter a number for mailbox size (in bytes).", "warning"},
      {"txtMaxSize", "0", "The mailbox quota must be greater than zero.", "warning"},
  };
  // The box works the other way round from its name: "1" means a limit applies and the number
  // counts, "0" means no limit. It is ticked here so that the size checks are reached at all.
  sheet.set("General", "chkUnlimited", "\"1\"");
  // Emptied before the first step, so name, password and size are all wrong at the start. The name
  // message coming first then proves the order, and the size message appears only once "pw" is in
  // place.
  sheet.setText("General", "txtMaxSize", "");
  for (const Step& step : steps) {
    sheet.setText("General", step.control, step.value);
    Json reply = sheet.apply();
    // ASSERT, since the lines after it index the first prompt. Exactly one prompt also shows that
    // a refused check ends the run instead of listing the later faults as well.
    ASSERT_EQ(promptTexts(reply).size(), 1u) << step.message << zv::writeJson(reply);
    EXPECT_EQ(promptTexts(reply)[0], step.message);
    EXPECT_EQ(text(&at(reply, "prompts.0.icon")), step.icon) << step.message;
    EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Error");
    EXPECT_EQ(text(&at(reply, "open")), "true");
    // A refused apply leaves the page marked as changed, so the input is still there to be
    // corrected and applied again.
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{"General"});
    EXPECT_FALSE(mailboxRecord("company", "sales").found);
  }
  // A space cannot be typed into the name or the password.
  Json reply = sheet.setText("General", "txtMailbox", "sa les");
  EXPECT_EQ(valueOf(reply, "General", "txtMailbox"), "sales");
  // The logon name is derived from the mailbox name while typing, as name@postoffice, and uses the
  // name with its space already dropped.
  EXPECT_EQ(valueOf(reply, "General", "txtPopLogon"), "sales@company");
  sheet.setText("General", "txtMaxSize", "250");
  reply = sheet.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true") << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{});
  // One ok makes three things: the mailbox record, the login under the derived logon name, and the
  // Inbox folder on disk. They are checked separately because each lives in a different place.
  MailboxState made = mailboxRecord("company", "sales");
  EXPECT_TRUE(made.found);
  EXPECT_EQ(made.limit, 250);
  EXPECT_EQ(made.status, 1);
  LoginState login = loginRecord("sales@company");
  EXPECT_EQ(login.password, "pw");
  EXPECT_EQ(login.rights, "USER");
  EXPECT_EQ(login.status, 1);
  EXPECT_TRUE(testsupport::Exists(store().mail + "/company/MAILROOT/sales/Inbox"));
  // The list shows the new mailbox.
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + mailboxes + "}")), std::vector<std::string>{"sales"});
}

TEST_F(MailboxGeneral, ThePasswordPolicy) {
  // The policy is read from this value; 1 turns it on. It is set before the sheet is opened.
  zv::reg::setDword(Hive::LocalMachine, std::string(kRootKey) + "\\Providers\\Authentication", "Auth Policy Status", 1);
  SheetDriver sheet = newMailbox();
  sheet.setText("General", "txtMailbox", "sales");
  const std::string policy =
      "The password you have entered does not meet the policy requirements. Passwords must:\r\n"
      "-be longer than 6 characters\r\n-not contain the text 'password'\r\n-not contain the post office name";
  // Each password breaks one rule only. "abc123" has exactly 6 characters, and the rule wants more
  // than 6. The other two are long enough, with 11 and 10 characters, but contain "password" and
  // "company" in mixed or upper case, so both comparisons must ignore case.
  for (const char* refused : {"abc123", "myPassWord1", "xCOMPANYx9"}) {
    sheet.setText("General", "txtPassword", refused);
    Json reply = sheet.apply();
    EXPECT_EQ(promptTexts(reply), std::vector<std::string>{policy}) << refused;
    EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "error");
  }
  // Seven characters, one more than the refused "abc123", which pins the length limit from both
  // sides.
  sheet.setText("General", "txtPassword", "abc1234");
  Json reply = sheet.apply();
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{});
  EXPECT_EQ(loginRecord("sales@company").password, "abc1234");
}

TEST_F(MailboxGeneral, AnExistingNameAndARefusedLoginCreateNothing) {
  Builder().mailbox("company", "sales").domain("company", "example.org");
  // With this setting and a domain in place a successful creation would write an address. Without
  // them the check for no mapped addresses further down would pass for the wrong reason.
  zv::reg::setString(Hive::LocalMachine, kRootKey, "Create Emails for All Domains", "1");
  SheetDriver sheet = newMailbox();
  sheet.setText("General", "txtMailbox", "sales");
  sheet.setText("General", "txtPassword", "secret1");
  Json reply = sheet.apply();
  EXPECT_EQ(promptTexts(reply),
            std::vector<std::string>{"That mailbox name already exists for this Post Office. Please choose another."});
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Error");
  // Builder makes the mailbox record without a login, so a login found here could only come from
  // the refused creation.
  EXPECT_FALSE(loginRecord("sales@company").found);

  // A login the store takes for one it has already: the creation stops
  // before any address or option is written.
  addLogin("company", "other@company", "secret1");
  sheet.setText("General", "txtMailbox", "other");
  reply = sheet.apply();
  ASSERT_EQ(promptTexts(reply).size(), 1u) << zv::writeJson(reply);
  // rfind with position 0 tests for a prefix. Only the start of the message is fixed; what follows
  // it is left open.
  EXPECT_EQ(promptTexts(reply)[0].rfind("Error creating mailbox:", 0), 0u) << promptTexts(reply)[0];
  EXPECT_EQ(text(&at(reply, "open")), "true");
  EXPECT_EQ(mappedSources("[SF:company/other]"), std::vector<std::string>{});
  // An option that was never written reads as an empty string.
  EXPECT_EQ(mailboxOption("company", "other", "ReplyAddress"), "");
  // The later pages still see a new mailbox.
  reply = sheet.show("Addresses");
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"), std::vector<std::string>{});
}

TEST_F(MailboxGeneral, ANewMailboxGetsItsDomainAddressesAndReplyAddress) {
  Builder()
      .domain("company", "example.org")
      .domain("company", "example.net")
      .addressMap("company", "[SMTP:sales@example.net]", "[SF:company/someone]");
  zv::reg::setString(Hive::LocalMachine, kRootKey, "Create Emails for All Domains", "1");
  // Stored as a string, and shown as the proposed limit with the limit box ticked. The number is
  // never typed in this test, so the 2048 stored later comes from here.
  zv::reg::setString(Hive::LocalMachine, kRootKey, "Default Mailbox Quota", "2048");
  Json opened;
  SheetDriver sheet = newMailbox(&opened);
  EXPECT_EQ(valueOf(opened, "General", "chkUnlimited"), "1");
  EXPECT_EQ(valueOf(opened, "General", "txtMaxSize"), "2048");
  // The logon name before a mailbox name exists: the name part is empty and the postoffice part is
  // already there.
  EXPECT_EQ(valueOf(opened, "General", "txtPopLogon"), "@company");
  sheet.setText("General", "txtMailbox", "sales");
  sheet.setText("General", "txtPassword", "secret1");
  Json reply = sheet.apply();
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{}) << zv::writeJson(reply);
  // The address already mapped elsewhere is left to its owner.
  EXPECT_EQ(mappedSources("[SF:company/sales]"), std::vector<std::string>{"[SMTP:sales@example.org]"});
  // The reply address is the address that was really mapped, in plain form, without the [SMTP:...]
  // wrapping used in the address map.
  EXPECT_EQ(mailboxOption("company", "sales", "ReplyAddress"), "sales@example.org");
  EXPECT_EQ(mailboxRecord("company", "sales").limit, 2048);
  // The Addresses page, shown for the first time, works on the new mailbox.
  reply = sheet.show("Addresses");
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"), std::vector<std::string>{"[SMTP:sales@example.org]"});
  // A second apply saves the same mailbox.
  sheet.set("General", "chkUnlimited", "\"0\"");
  // The sheet was opened for a new mailbox, yet this apply must not create again: a second
  // creation would be refused because the name now exists. The empty prompt list shows that it
  // saved.
  reply = sheet.apply();
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{});
  // -1 is how the store records no limit. The tick box decides, and the 2048 still in the text box
  // is ignored.
  EXPECT_EQ(mailboxRecord("company", "sales").limit, -1);
  // The number stays in the box, greyed.
  EXPECT_EQ(valueOf(reply, "General", "txtMaxSize"), "2048");
  EXPECT_FALSE(enabledOf(reply, "General", "txtMaxSize"));
}

TEST_F(MailboxGeneral, ThePasswordMarker) {
  Builder().mailbox("company", "sales");
  addLogin("company", "sales@company", "stored-secret");
  Json opened;
  SheetDriver sheet = mailbox("sales", &opened);
  EXPECT_EQ(valueOf(opened, "General", "txtPassword"), "<password set>");
  // The whole reply is searched, not just the password field, so the stored password may not turn
  // up anywhere in what is sent to the client.
  EXPECT_EQ(zv::writeJson(opened).find("stored-secret"), std::string::npos);
  // Unchanged: another field changes, the stored password stays.
  sheet.setText("General", "cboType", "ADMIN");
  Json reply = sheet.apply();
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{});
  EXPECT_EQ(loginRecord("sales@company").password, "stored-secret");
  EXPECT_EQ(loginRecord("sales@company").rights, "ADMIN");
  // Sending the marker back changes nothing either.
  sheet.setText("General", "txtPassword", "<password set>");
  // A real change next to the marker, so that the apply has something to save. The login is
  // written with status 0, while the marker text must not be taken for a new password.
  sheet.set("General", "chkDisabled", "\"1\"");
  sheet.apply();
  EXPECT_EQ(loginRecord("sales@company").password, "stored-secret");
  EXPECT_EQ(loginRecord("sales@company").status, 0);
  // Typed: replaces it.
  sheet.setText("General", "txtPassword", "new-secret");
  reply = sheet.apply();
  EXPECT_EQ(loginRecord("sales@company").password, "new-secret");
  // The reply to the apply must not echo the typed password either.
  EXPECT_EQ(zv::writeJson(reply).find("new-secret"), std::string::npos);
  // Cleared: refused.
  sheet.setText("General", "txtPassword", "");
  reply = sheet.apply();
  // An empty field does not count as unchanged; only the marker does. The earlier password
  // therefore stays in the store after the refusal.
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"You must enter a password for this mailbox."});
  EXPECT_EQ(loginRecord("sales@company").password, "new-secret");
}

TEST_F(MailboxGeneral, TheRandomPasswordDialog) {
  Builder().mailbox("company", "sales");
  addLogin("company", "sales@company", "stored-secret");
  SheetDriver sheet = mailbox("sales");
  // Cancel, then the close box: nothing changes.
  Json reply = sheet.press("General", "cmdSetRandomPassword", R"(,"answers":[{"press":"cmdCancel"}])");
  ASSERT_EQ(text(&at(reply, "prompts.0.kind")), "form") << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Random Password");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  // An empty answer list leaves the dialog open, and the reply carries it as pending. That allows
  // the proposal to be read before the dialog is answered in a request of its own.
  reply = sheet.press("General", "cmdSetRandomPassword", R"(,"answers":[])");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  const std::string first = valueOf(reply, "", "txtPassword");
  reply = console_(R"({"do":"answer","answer":"cancel"})");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  // Applying after both ways of leaving the dialog proves that no proposal was kept behind an
  // unchanged page.
  sheet.apply();
  EXPECT_EQ(loginRecord("sales@company").password, "stored-secret");
  // OK: the proposal, shown in the dialog, becomes the password; the copy
  // button puts it on the clipboard.
  reply = sheet.press("General", "cmdSetRandomPassword", R"(,"answers":[])");
  const std::string proposed = valueOf(reply, "", "txtPassword");
  ASSERT_EQ(proposed.size(), 8u);
  for (char c : proposed) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << proposed;
  // Each opening makes a fresh proposal; the one from the cancelled dialog is not offered again.
  EXPECT_NE(proposed, first);
  // Copying does not close the dialog: the OK that follows still answers the same one.
  reply = console_(R"({"do":"press","form":)" + text(&at(reply, "pending.form.id")) + R"(,"control":"cmdCopy"})");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::string clipboard;
  // The clipboard is not part of the reply, so it is read from the console object itself inside
  // the session.
  console_.session().host().inspect([&](zv::console::Console& c) { clipboard = c.ui().GetClipboardText(); });
  EXPECT_EQ(clipboard, proposed);
  reply = console_(R"({"do":"answer","answer":{"press":"cmdOK"}})");
  // The page goes back to the marker even though a new password is waiting. Only the changed mark
  // on General tells that there is something to apply, and the store gets it with the apply below.
  EXPECT_EQ(valueOf(reply, "General", "txtPassword"), "<password set>");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{"General"});
  sheet.apply();
  EXPECT_EQ(loginRecord("sales@company").password, proposed);
}

TEST_F(MailboxGeneral, QuotaAndTheTwoDisableFlags) {
  // The two special limits: -1 is no limit, 0 is a limit of zero. They must open differently, the
  // first as "Unlimited" and greyed, the second as a ticked box with the number 0.
  Builder().mailbox("company", "open", -1).mailbox("company", "zero", 0);
  addLogin("company", "open@company", "pw-open");
  addLogin("company", "zero@company", "pw-zero");
  Json opened;
  SheetDriver sheet = mailbox("open", &opened);
  EXPECT_EQ(valueOf(opened, "General", "chkUnlimited"), "0");
  EXPECT_EQ(valueOf(opened, "General", "txtMaxSize"), "Unlimited");
  EXPECT_FALSE(enabledOf(opened, "General", "txtMaxSize"));
  // Ticking replaces the word "Unlimited" by a number that can be edited, and unticking brings the
  // word back, as the box held no number of its own.
  Json reply = sheet.set("General", "chkUnlimited", "\"1\"");
  EXPECT_EQ(valueOf(reply, "General", "txtMaxSize"), "0");
  EXPECT_TRUE(enabledOf(reply, "General", "txtMaxSize"));
  reply = sheet.set("General", "chkUnlimited", "\"0\"");
  EXPECT_EQ(valueOf(reply, "General", "txtMaxSize"), "Unlimited");
  // Disabling the mailbox stops its login; the login may be allowed again alone.
  reply = sheet.set("General", "chkDisabledMailbox", "\"1\"");
  // The mailbox flag sets the login flag once, at the click. It does not hold it there, so the
  // next line can clear it and both values are stored as they stand: mailbox 0, login 1.
  EXPECT_EQ(valueOf(reply, "General", "chkDisabled"), "1");
  sheet.set("General", "chkDisabled", "\"0\"");
  sheet.apply();
  EXPECT_EQ(mailboxRecord("company", "open").status, 0);
  EXPECT_EQ(loginRecord("open@company").status, 1);
  EXPECT_EQ(mailboxRecord("company", "open").limit, -1);
  reply = sheet.set("General", "chkDisabledMailbox", "\"0\"");
  // The login flag was already cleared by hand, and enabling the mailbox again leaves it so.
  EXPECT_EQ(valueOf(reply, "General", "chkDisabled"), "0");

  SheetDriver zero = mailbox("zero", &opened);
  EXPECT_EQ(valueOf(opened, "General", "chkUnlimited"), "1");
  EXPECT_EQ(valueOf(opened, "General", "txtMaxSize"), "0");
  // Unticked with a number left in the box stores no limit.
  zero.setText("General", "txtMaxSize", "700");
  zero.set("General", "chkUnlimited", "\"0\"");
  zero.apply();
  EXPECT_EQ(mailboxRecord("company", "zero").limit, -1);
}

TEST_F(MailboxGeneral, TheUsageBar) {
  // Limits count in KB, while the files below are written in bytes. Each mailbox gets one file, so
  // its size is the whole usage.
  Builder().mailbox("company", "half", 1024).mailbox("company", "full", 1024).mailbox("company", "free", -1);
  for (const char* name : {"half", "full", "free"}) addLogin("company", std::string(name) + "@company", "pw");
  writeFile(store().mail + "/company/MAILROOT/half/Inbox/A.MAI", std::string(512 * 1024, 'x'));
  writeFile(store().mail + "/company/MAILROOT/full/Inbox/A.MAI", std::string(1024 * 1024 + 1536, 'x'));
  writeFile(store().mail + "/company/MAILROOT/free/Inbox/A.MAI", std::string(2560, 'x'));
  Json reply;
  mailbox("half", &reply);
  EXPECT_EQ(labelOf(reply, "General", "lblSize"), "524288 bytes");
  EXPECT_TRUE(visibleOf(reply, "General", "imgProgress"));
  // 524288 bytes are 512 KB, half of the limit of 1024. 140 is thus the bar value for half full.
  EXPECT_EQ(valueOf(reply, "General", "imgProgress"), "140");
  EXPECT_FALSE(visibleOf(reply, "General", "imgProgressRed"));
  mailbox("full", &reply);
  EXPECT_TRUE(visibleOf(reply, "General", "imgProgressRed"));
  // 1024 * 1024 + 1536 bytes are 1025.5 KB, just over the limit of 1024. The red bar then takes
  // the place of the normal one; the two are never shown together here.
  EXPECT_EQ(valueOf(reply, "General", "imgProgressRed"), "279");
  EXPECT_FALSE(visibleOf(reply, "General", "imgProgress"));
  SheetDriver free = mailbox("free", &reply);
  EXPECT_EQ(labelOf(reply, "General", "lblSize"), "2560 bytes");
  // Without a limit there is nothing to measure against, so neither bar is shown, though the size
  // label still is.
  EXPECT_FALSE(visibleOf(reply, "General", "imgProgress"));
  EXPECT_FALSE(visibleOf(reply, "General", "imgProgressRed"));
  // A limit stored draws the bar from the size measured at opening (2 KB).
  free.set("General", "chkUnlimited", "\"1\"");
  free.setText("General", "txtMaxSize", "4");
  reply = free.apply();
  // 2560 bytes are 2.5 KB but count as 2. Of a limit of 4 that is half, giving the same 140 as the
  // first mailbox; the unrounded 2.5 would give a longer bar.
  EXPECT_EQ(valueOf(reply, "General", "imgProgress"), "140");
  EXPECT_TRUE(visibleOf(reply, "General", "cmdDeleteMessages"));
}

TEST_F(MailboxGeneral, AMissingFolderIsMadeAgainAndALeftOverInboxAsksFirst) {
  Builder().mailbox("company", "sales");
  addLogin("company", "sales@company", "pw");
  // Removes the folder behind the console's back while record and login stay, so opening the sheet
  // has to notice it.
  testsupport::RemoveTree(store().mail + "/company/MAILROOT/sales");
  ASSERT_FALSE(testsupport::Exists(store().mail + "/company/MAILROOT/sales"));
  Json reply;
  mailbox("sales", &reply);

  // The prompt comes from opening the sheet, before anything is applied, and the folder is there
  // again as soon as the sheet is open.
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"Mailbox folder does not exist! It will now be created."});
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "warning");
  EXPECT_TRUE(testsupport::Exists(store().mail + "/company/MAILROOT/sales/Inbox"));
  EXPECT_EQ(labelOf(reply, "General", "lblSize"), "0 bytes");

  // Messages left by a former mailbox of the name: cancelling the question
  // keeps the page open and creates nothing.
  writeFile(store().mail + "/company/MAILROOT/former/inbox/OLD.MAI", "old message");
  SheetDriver sheet = newMailbox();
  sheet.setText("General", "txtMailbox", "former");
  sheet.setText("General", "txtPassword", "pw1");
  // The cancel is given explicitly, since the question has to be declined here. The file must
  // outlive it, as checked last.
  reply = sheet.apply(R"(,"answers":[{"press":"cmdCancel"}])");
  ASSERT_EQ(text(&at(reply, "prompts.0.kind")), "form") << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Recover messages");
  EXPECT_EQ(text(&at(reply, "open")), "true");
  EXPECT_FALSE(mailboxRecord("company", "former").found);
  EXPECT_TRUE(testsupport::Exists(store().mail + "/company/MAILROOT/former/inbox/OLD.MAI"));
}


// The pages after General on the new-mailbox sheet, shown before the
// mailbox exists, write for the mailbox General makes and for no other (an
// empty name would match every mailbox of the postoffice).
TEST_F(MailboxGeneral, TheOtherPagesOfANewMailboxSheetWriteOnlyForIt) {
  // The mailbox that a write with an empty name would hit. Its limit, redirect address and
  // redirect status all differ from what a new mailbox gets, so damage to any of them would show.
  Builder().mailbox("company", "keep", 100, 1, "[SMTP:keep@example.net]", 1).domain("company", "example.org");
  addLogin("company", "keep@company", "pw");
  SheetDriver sheet = newMailbox();
  // Read with an empty name, the page could pick up the redirection of "keep". An empty list and
  // an unticked box show that it does not.
  Json reply = sheet.show("Redirection");
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections"), std::vector<std::string>{});
  EXPECT_EQ(valueOf(reply, "Redirection", "chkRedirect"), "0");
  reply = sheet.show("Addresses");
  reply = sheet.press("Addresses", "cmdAddMapping");
  EXPECT_EQ(promptsOf(reply),
            std::vector<std::string>{"The mailbox is made when the sheet is applied: add its addresses then."});
  // Typed before the mailbox has a name. The value has to wait in the sheet until General has made
  // the mailbox, and is then stored as the DisplayName of "fresh".
  sheet.setText("Addresses", "txtFriendlyName", "Fresh One");
  // Refused on General: nothing anywhere.
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"You need to enter a mailbox name"});
  // General refused, so the later page must not have been saved. An entry under the empty name
  // would be the trace of it.
  EXPECT_EQ(mailboxOption("company", "", "DisplayName"), "");
  MailboxState keep = mailboxRecord("company", "keep");
  EXPECT_TRUE(keep.found);
  EXPECT_EQ(keep.redirectAddress, "[SMTP:keep@example.net]");
  sheet.setText("General", "txtMailbox", "fresh");
  sheet.setText("General", "txtPassword", "pw1");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  keep = mailboxRecord("company", "keep");
  EXPECT_TRUE(keep.found);
  EXPECT_EQ(keep.redirectStatus, 1);
  EXPECT_EQ(keep.redirectAddress, "[SMTP:keep@example.net]");
  EXPECT_EQ(keep.limit, 100);
  // The redirection page was shown but never changed, and the new mailbox gets none, while "keep"
  // still has its own.
  EXPECT_EQ(mailboxRecord("company", "fresh").redirectStatus, 0);
  EXPECT_EQ(mailboxOption("company", "fresh", "DisplayName"), "Fresh One");
  EXPECT_EQ(mailboxOption("company", "", "DisplayName"), "");
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + mailboxes + "}")),
            (std::vector<std::string>{"keep", "fresh"}));
}

}  // namespace
}  // namespace treetest
