// The Agents tab's dialogs and the Mailbox Presets tab with its value
// editor: option names, the percent list, the days check, the kinds and
// tables of the editor, and presets that reach a new mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

// Reads straight from the store instead of from a page, so a test can compare what a dialog shows
// with what is kept. In this file scope 1 with "company" is the postoffice, and scope 2 with
// "company/" is the template for new mailboxes.
std::optional<std::string> storedOption(int scope, const std::string& query, const std::string& name) {
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", scope);
  option.setText("Query", query);
  option.setText("ValueName", name);
  option.setText("Value", "");
  if (option.call("GetOption") == 0) return std::nullopt;
  return option.text("Value");
}

// Used to put odd values in place before a sheet opens, including ones the dialogs would not
// offer, such as a quota of "12". A zero from SetOption is reported with the option's name.
void storeOption(int scope, const std::string& query, const std::string& name, const std::string& value) {
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", scope);
  option.setText("Query", query);
  option.setText("ValueName", name);
  option.setText("Value", value);
  EXPECT_NE(option.call("SetOption"), 0) << name;
}

// Builds one scripted answer to a dialog. The sets are raw JSON members that the caller has
// already quoted: "txtDays":"30" becomes {"set":{"txtDays":"30"},"press":"cmdOK"}.
std::string form(const std::string& sets, const char* button = "cmdOK") {
  return R"({"set":{)" + sets + R"(},"press":")" + button + "\"}";
}

// The cells of the rows of a list view or tree in a form or page reply.
std::vector<std::vector<std::string>> rowsOf(const Json& reply, const std::string& page, const std::string& name) {
  // Flattens a tree depth first, each parent directly before its children, so the result keeps the
  // order on screen but not the depth. A missing control or one without rows gives an empty list,
  // and the comparison in the test then fails in the ordinary way.
  std::vector<std::vector<std::string>> out;
  const Json* control = findControl(reply, page, name);
  const Json* rows = control ? control->member("rows") : nullptr;
  if (!rows) return out;
  // The lambda calls itself for child rows, which is why it is held in a named std::function and
  // captures by reference.
  std::function<void(const Json&)> add = [&](const Json& list) {
    for (const auto& row : list.items) {
      std::vector<std::string> cells;
      for (const auto& cell : row.member("cells")->items) cells.push_back(text(&cell));
      out.push_back(cells);
      if (const Json* children = row.member("children")) add(*children);
    }
  };
  add(*rows);
  return out;
}

// Only a postoffice is built here, since these tests work on its sheet; the one test that needs a
// mailbox adds it through the console.
class PresetsAndAgents : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company");
  }
  // Opens the postoffice's sheet at the given tab and leaves it open. The optional reply holds the
  // tab as first shown, before any dialog has been used.
  SheetDriver sheet(const std::string& page, Json* reply = nullptr) {
    console_(R"({"do":"expand","path":)" + machinePath({"Post Offices"}) + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" +
                           machinePath({"Post Offices", "company"}) + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver driver(console_, text(&at(opened, "sheet.id")));
    Json shown = driver.show(page);
    if (reply) *reply = shown;
    return driver;
  }
  // Acts as a double click on one row of a control in the sheet. The answers are the inside of a
  // JSON array, consumed in order by the prompts that follow; an empty string means that no prompt
  // is expected.
  Json activate(const SheetDriver& s, const std::string& page, const std::string& control, const std::string& row,
                const std::string& answers) {
    return console_(R"({"do":"activate","sheet":)" + s.id() + R"(,"page":)" + quoted(page) + R"(,"control":)" +
                    quoted(control) + R"(,"rows":[)" + quoted(row) + R"(],"answers":[)" + answers + "]}");
  }
  Console console_;
};

TEST_F(PresetsAndAgents, QuotaNotificationSettings) {
  // The same sheet stays open for the whole test. Each press of the button opens the dialog anew,
  // and what it shows comes from the options stored at that moment.
  SheetDriver agents = sheet("Agents");
  // Nothing stored: off, "5" chosen and greyed, ten steps of five.
  Json reply = agents.press("Agents", "cmdQuotaAgent", R"(,"answers":[{"press":"cmdCancel"}])");
  // The prompt in the reply records the form as it opened, before the scripted answer was carried
  // out, so it shows the initial state even when the answer changes it.
  const Json& shown = at(reply, "prompts.0");
  EXPECT_EQ(text(&at(shown, "form.name")), "frmPostofficeQuotaNotification");
  EXPECT_EQ(valueOf(shown, "", "optQuotaNotifications"), "Do not send quota notifications for this postoffice");
  EXPECT_EQ(valueOf(shown, "", "lstNotifyPercent"), "5");
  EXPECT_FALSE(enabledOf(shown, "", "lstNotifyPercent"));
  EXPECT_EQ(itemsOf(shown, "", "lstNotifyPercent"),
            (std::vector<std::string>{"5", "10", "15", "20", "25", "30", "35", "40", "45", "50"}));
  // Cancelling leaves no trace: the "5" on display was only a default.
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota-Status"), std::nullopt);

  // " 1" is off; "12" keeps "5", which is written back when switched on.
  storeOption(1, "company", "Mailbox-Quota-Status", " 1");
  storeOption(1, "company", "Mailbox-Quota", "12");
  reply = agents.press("Agents", "cmdQuotaAgent",
                       ",\"answers\":[" + form(R"("optQuotaNotifications":"Send notification when usage is within")") + "]");
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "optQuotaNotifications"),
            "Do not send quota notifications for this postoffice");
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota-Status"), "1");
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota"), "5");
  // On with 35, then off: only the status changes.
  agents.press("Agents", "cmdQuotaAgent", ",\"answers\":[" + form(R"("lstNotifyPercent":"35")") + "]");
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota"), "35");
  reply = agents.press("Agents", "cmdQuotaAgent",
                       ",\"answers\":[" +
                           form(R"("optQuotaNotifications":"Do not send quota notifications for this postoffice")") + "]");
  // Shows 35 and an editable list although this very answer switches notifications off, because
  // the prompt was recorded before the answer.
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "lstNotifyPercent"), "35");
  EXPECT_TRUE(enabledOf(at(reply, "prompts.0"), "", "lstNotifyPercent"));
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota-Status"), "0");
  // Switching off leaves the percent stored, ready for the next time it is switched on.
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota"), "35");
  // Written by the dialog at once: cancelling the sheet keeps it.
  agents.cancel();
  EXPECT_EQ(storedOption(1, "company", "Mailbox-Quota-Status"), "0");
}

TEST_F(PresetsAndAgents, CleanUpFoldersAndTheDaysCheck) {
  // A days value that is not a number, to see what the list, the folder's dialog and its check
  // each make of it.
  storeOption(1, "company", "Agent-Purge-Sent-Value", "abc");
  SheetDriver agents = sheet("Agents");
  // With no answer supplied the dialog stays open and the reply describes it as pending. The later
  // requests address it by its form id, so the test cannot go on without it and asserts here.
  Json reply = agents.press("Agents", "cmdMailboxAgentSettings", R"(,"answers":[])");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  const std::string list = text(&at(reply, "pending.form.id"));
  using Rows = std::vector<std::vector<std::string>>;
  // Sent's "abc" appears as "0" in the days column, the same as the folders with nothing stored.
  // The stored text shows up only in the folder's own dialog.
  EXPECT_EQ(rowsOf(reply, "", "lvActions"),
            (Rows{{"Postmaster Inbox", "Disabled", "0", "No", "Clean up messages from Postmaster mailbox"},
                  {"Mailbox Inboxes", "Disabled", "0", "No", "Clean up messages from mailbox Inboxes"},
                  {"Mailbox Deleted Items", "Disabled", "0", "No", "Clean up messages from mailbox deleted items folder"},
                  {"Mailbox Sent Items", "Disabled", "0", "No", "Clean up messages from mailbox sent items folder"},
                  {"Mailbox Junk Items", "Disabled", "0", "No", "Clean up messages from mailbox Junk E-mail folder"}}));

  // The Sent folder by a double click: "abc" shown, refused while enabled,
  // then an emptied box refused too, then 30 days with unread messages.
  reply = console_(R"({"do":"activate","form":)" + list + R"(,"control":"lvActions","rows":["Sent"],"answers":[)" +
                   form(R"("chkEnabled":"1")") + ",\"ok\"," + form(R"("txtDays":"")") + ",\"ok\"," +
                   form(R"("txtDays":"30","chkDeleteUnread":"1")") + "]}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The list's own prompt first (the request acts on it), then the folder's.
  EXPECT_EQ(text(&at(reply, "prompts.0.form.name")), "frmPostofficeMailboxCleanUp");
  EXPECT_EQ(text(&at(reply, "prompts.1.form.name")), "frmFolderClean");
  EXPECT_EQ(valueOf(at(reply, "prompts.1"), "", "txtDays"), "abc");
  EXPECT_FALSE(enabledOf(at(reply, "prompts.1"), "", "txtDays"));
  // Dialogs contribute an empty text and message boxes their message. The six entries are the
  // list, then dialog, warning, dialog, warning, dialog.
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"", "", "You must enter a valid amount of days.", "",
                                                          "You must enter a valid amount of days.", ""}));
  EXPECT_EQ(text(&at(reply, "prompts.2.title")), "Warning");
  EXPECT_EQ(text(&at(reply, "prompts.2.icon")), "warning");
  // After a refusal the dialog comes back with the cursor in the days box, where the correction is
  // needed.
  EXPECT_EQ(text(&at(reply, "prompts.3.form.focus")), "txtDays");
  // The list shows what was written and keeps the row selected.
  Rows rows = rowsOf(reply, "", "lvActions");
  // Asserted and not just expected, because the next check reads rows[3], the fourth folder in the
  // list.
  ASSERT_EQ(rows.size(), 5u) << zv::writeJson(reply);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"Mailbox Sent Items", "Enabled", "30", "Yes",
                                               "Clean up messages from mailbox sent items folder"}));
  const Json* lv = findControl(reply, "", "lvActions");
  ASSERT_TRUE(lv);
  std::vector<std::string> selected;
  // A row carries the "selected" member only when it is selected, so its presence is enough. The
  // whole list of keys is compared, which also rules out a second selected row.
  for (const auto& row : lv->member("rows")->items)
    if (row.member("selected")) selected.push_back(text(row.member("key")));
  EXPECT_EQ(selected, std::vector<std::string>{"Sent"}) << zv::writeJson(*lv);
  EXPECT_EQ(storedOption(1, "company", "Agent-Purge-Sent-Enabled"), "1");
  EXPECT_EQ(storedOption(1, "company", "Agent-Purge-Sent-Value"), "30");
  // One option under both spellings of its name.
  EXPECT_EQ(storedOption(1, "company", "Agent-Purge-Sent-DeleteUnRead"), "1");
  const std::string file = testsupport::ReadBytes(store().config + "/POSTOFFICES/company/POSTOFFICE.SYS");
  // The file is read directly because a lookup through storedOption succeeds with either spelling
  // and could not show which one was written. Finding only "DeleteUnread" proves there is a single
  // entry.
  EXPECT_NE(file.find("Agent-Purge-Sent-DeleteUnread=1"), std::string::npos) << file;
  EXPECT_EQ(file.find("DeleteUnRead"), std::string::npos) << file;

  // Disabled, an empty days text is stored as it is (Properties.. of the selected row).
  reply = console_(R"({"do":"press","form":)" + list + R"(,"control":"cmdProperties","answers":[)" +
                   form(R"("txtDays":"","chkEnabled":"0")") + "]}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(storedOption(1, "company", "Agent-Purge-Sent-Enabled"), "0");
  EXPECT_EQ(storedOption(1, "company", "Agent-Purge-Sent-Value"), "");
  EXPECT_EQ(rowsOf(reply, "", "lvActions")[3][2], "0");
  // Closes the list dialog that has been pending since the first press.
  console_(R"({"do":"press","form":)" + list + R"(,"control":"cmdCancel"})");
}

// ---- Presets ---------------------------------------------------------------

constexpr const char* kPage = "Mailbox Presets";

TEST_F(PresetsAndAgents, NothingStoredShowsEnabledAndBarePrefixes) {
  Json reply;
  SheetDriver presets = sheet(kPage, &reply);
  using Rows = std::vector<std::vector<std::string>>;
  // The tree in flattened form: "General" and "Webmail" are groups, each followed by its entries.
  // With nothing stored the yes/no entries read "Enabled", while the others show their prefix with
  // no value after it. "Message format -" has no space at its end, unlike its neighbours, and the
  // comparison is exact.
  EXPECT_EQ(rowsOf(reply, kPage, "treePresets"),
            (Rows{{"General"},
                  {"SMTP Access - Enabled"},
                  {"POP Access - Enabled"},
                  {"HTTPMail Access - Enabled"},
                  {"Webmail Access - Enabled"},
                  {"IMAP Access - Enabled"},
                  {"SMTP Inbound message restriction enabled - Enabled"},
                  {"SMTP Inbound message restriction - "},
                  {"Webmail"},
                  {"Characterset - "},
                  {"Timezone - "},
                  {"Message format -"},
                  {"Messages per page - "},
                  {"Use deleted items folder - Enabled"},
                  {"Clear deleted items on logoff - Enabled"},
                  {"Open in new window - Enabled"}}));
  // A group opens no editor.
  reply = activate(presets, kPage, "treePresets", "general", "");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{});
  // Confirmed unchanged, an entry marks the page; the sheet then writes all.
  reply = activate(presets, kPage, "treePresets", "SMTP", R"({"press":"cmdOK"})");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{kPage});
  reply = presets.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true");
  // Written to the postoffice's template, never a file named ".SYS".
  const std::string folder = store().config + "/POSTOFFICES/company";
  EXPECT_FALSE(testsupport::Exists(folder + "/MAILBOXES/.SYS"));
  // The displayed defaults become real values: each yes/no preset is stored as "1", and the rest
  // below are stored as empty text, which is not the same as missing.
  for (const char* name : {"SMTP", "POP", "HTTPMail", "WebMail", "IMAP", "SMTP-Inbound-Message-UsageRestrictionEnabled",
                           "WebMail-UseDeletedItemsFolder", "WebMail-ClearDeletedOnLogOff", "WebMail-AllowNewWindows"})
    EXPECT_EQ(storedOption(2, "company/", name), "1") << name;
  for (const char* name : {"SMTP-Inbound-Message-UsageRestriction", "CharSet", "TimeZone", "MsgFormat",
                           "WebMail-MessagesPerPage"})
    EXPECT_EQ(storedOption(2, "company/", name), "") << name;
  // The template is the file MAILBOX.SYS in the postoffice's own folder, beside MAILBOXES and not
  // inside it. Its lines end in CR LF.
  EXPECT_NE(testsupport::ReadBytes(folder + "/MAILBOX.SYS").find("SMTP=1\r\n"), std::string::npos);
}

TEST_F(PresetsAndAgents, TheValueEditorByKind) {
  // These values stay in the template for the whole loop, because each round ends by cancelling
  // its sheet. Every case therefore starts from the same state and the order of the cases does not
  // matter.
  storeOption(2, "company/", "SMTP", "0");
  storeOption(2, "company/", "TimeZone", "W. Europe Standard Time");
  storeOption(2, "company/", "CharSet", "ISO-8859-6");
  storeOption(2, "company/", "MsgFormat", "HTML");
  storeOption(2, "company/", "WebMail-MessagesPerPage", "25");
  struct Case {
    const char* row;
    const char* control;  // the one visible value control
    const char* opened;   // its value when shown
    std::string answer;   // the form answer
    const char* entry;    // the entry's text afterwards
    bool changed;
  };
  // The editor offers readable names while the entry shows the stored one: the Amsterdam zone
  // stands for "W. Europe Standard Time". A stored "HTML" opens with no format chosen, and OK
  // without a choice keeps it. An emptied number is ignored and leaves 25, but "many" is taken as
  // typed.
  const Case cases[] = {
      {"SMTP", "cboEnabled", "Disabled", R"({"press":"cmdOK"})", "SMTP Access - Disabled", true},
      {"SMTP", "cboEnabled", "Disabled", form(R"("cboEnabled":"Enabled")"), "SMTP Access - Enabled", true},
      {"TimeZone", "cboTimeZone", "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", R"({"press":"cmdOK"})",
       "Timezone - W. Europe Standard Time", true},
      {"TimeZone", "cboTimeZone", "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
       form(R"("cboTimeZone":"(GMT-02:00) Mid-Atlantic")"), "Timezone - Mid-Atlantic Standard Time", true},
      {"CharSet", "cboCharacterset", "ISO 8859-6 (arabic)", form(R"("cboCharacterset":"UTF-8")"),
       "Characterset - UTF-8", true},
      {"MsgFormat", "cboFormat", "", R"({"press":"cmdOK"})", "Message format -HTML", false},
      {"MsgFormat", "cboFormat", "", form(R"("cboFormat":"Plain text")"), "Message format -Plain text", true},
      {"WebMail-MessagesPerPage", "txtNumber", "25", form(R"("txtNumber":"")"), "Messages per page - 25", false},
      {"WebMail-MessagesPerPage", "txtNumber", "25", form(R"("txtNumber":"many")"), "Messages per page - many", true},
      {"POP", "cboEnabled", "Enabled", R"({"press":"cmdCancel"})", "POP Access - Enabled", false},
  };
  const char* valueControls[] = {"cboEnabled", "txtNumber", "cboTimeZone", "cboCharacterset", "cboFormat"};
  for (const Case& c : cases) {
    Json reply;
    SheetDriver presets = sheet(kPage, &reply);
    reply = activate(presets, kPage, "treePresets", c.row, c.answer);
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    const Json& editor = at(reply, "prompts.0");
    EXPECT_EQ(text(&at(editor, "form.title")), "Option");
    // All five value controls are part of the one editor form; the kind of the entry decides which
    // is visible, and the other four must be hidden.
    for (const char* name : valueControls)
      EXPECT_EQ(visibleOf(editor, "", name), std::string(name) == c.control) << c.row << " " << name;
    EXPECT_EQ(valueOf(editor, "", c.control), c.opened) << c.row;
    bool found = false;
    // Looks for the entry's new text in the tree of the same reply, so the page has to refresh the
    // tree as soon as the editor closes, before anything is stored.
    for (const auto& cells : rowsOf(reply, kPage, "treePresets"))
      if (cells.front() == c.entry) found = true;
    EXPECT_TRUE(found) << c.entry << zv::writeJson(reply);
    EXPECT_EQ(changedPages(reply).size(), c.changed ? 1u : 0u) << c.entry;
    presets.cancel();
  }
  // The tables: every entry once, also on a second opening.
  Json reply;
  SheetDriver presets = sheet(kPage, &reply);
  // The lists must not grow when the editor is opened again: appending to an already filled table
  // would give 148 time zones instead of 74 on the second pass.
  for (int i = 0; i < 2; ++i) {
    reply = activate(presets, kPage, "treePresets", "TimeZone", R"({"press":"cmdCancel"})");
    EXPECT_EQ(itemsOf(at(reply, "prompts.0"), "", "cboTimeZone").size(), 74u);
    reply = activate(presets, kPage, "treePresets", "CharSet", R"({"press":"cmdCancel"})");
    std::vector<std::string> sets = itemsOf(at(reply, "prompts.0"), "", "cboCharacterset");
    EXPECT_EQ(sets.size(), 57u);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), "ISO 8859-3 (Latin-3)"), 1);
  }
  presets.cancel();
}

TEST_F(PresetsAndAgents, CharacterSetsAndTimeZonesNotInTheTables) {
  struct Case {
    const char* row;
    const char* stored;
    const char* control;
    const char* opened;
    const char* written;  // after OK without a change and the sheet's OK
  };
  // Letter case counts: "utf-8" does not find UTF-8 and opens as ASCII, just like an empty value.
  // The incomplete "ISO-8859" opens as ISO 8859-9. A match such as "mac" is written back as it
  // was, while for the others OK replaces the stored text with the entry that was displayed.
  const Case cases[] = {
      {"CharSet", "utf-8", "cboCharacterset", "ASCII", "US-ASCII"},
      {"CharSet", "mac", "cboCharacterset", "Mac OS Roman", "mac"},
      {"CharSet", "ISO-8859", "cboCharacterset", "ISO 8859-9 (Latin-5)", "ISO-8859-9"},
      {"CharSet", "", "cboCharacterset", "ASCII", "US-ASCII"},
      {"TimeZone", "Nowhere Time", "cboTimeZone", "(GMT-12:00) Eniwetok, Kwajalein", "Dateline Standard Time"},
  };
  for (const Case& c : cases) {
    // Stored before the sheet is opened, since the sheet is to start from this value. The previous
    // case has already closed its own sheet with OK.
    storeOption(2, "company/", c.row, c.stored);
    SheetDriver presets = sheet(kPage);
    Json reply = activate(presets, kPage, "treePresets", c.row, R"({"press":"cmdOK"})");
    EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", c.control), c.opened) << c.stored;
    presets.ok();
    EXPECT_EQ(storedOption(2, "company/", c.row), c.written) << c.stored;
  }
}

TEST_F(PresetsAndAgents, PresetsReachANewMailbox) {
  SheetDriver presets = sheet(kPage);
  activate(presets, kPage, "treePresets", "POP", form(R"("cboEnabled":"Disabled")"));
  activate(presets, kPage, "treePresets", "CharSet", form(R"("cboCharacterset":"UTF-8")"));
  // The presets have to be in the template before the mailbox is created, because the new mailbox
  // takes its options from there.
  presets.ok();
  EXPECT_EQ(storedOption(2, "company/", "POP"), "0");
  // A mailbox made through its sheet copies the template.
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  console_(R"({"do":"select","path":)" + mailboxes + "}");
  Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes + kOkAnswers + "}");
  // From here on the name means this driver and hides the fixture's sheet() method, so the
  // postoffice's sheet cannot be opened by that name further down.
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  sheet.setText("General", "txtMailbox", "newbie");
  sheet.setText("General", "txtPassword", "pw");
  Json reply = sheet.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true") << zv::writeJson(reply);
  EXPECT_EQ(mailboxOption("company", "newbie", "POP"), "0");
  EXPECT_EQ(mailboxOption("company", "newbie", "CharSet"), "UTF-8");
  // SMTP was not edited, but the presets are written as a whole, so the template held "1" for it
  // and the new mailbox received that as well.
  EXPECT_EQ(mailboxOption("company", "newbie", "SMTP"), "1");
}

}  // namespace
}  // namespace treetest
