// The "Logging" page in its four variants and the W3C logging dialog, over
// this machine's registry: stored values against the controls, what apply
// writes and where a folder check stops it, the connector's restart notice
// once per sheet, and the dialog's 16 values at OK (nothing at Cancel).
#include <gtest/gtest.h>

#include "admin/services/tests/extension_test_support.h"
#include "testsupport/files.h"

namespace svctest {
namespace {

// Fixture that drives a property sheet by its id. Every sheet reply ends up in last_, and state
// reads the controls from there, so an assertion shows the sheet as of the last sheet request. A
// registry change made by the test does not alter last_. Values a page is meant to load have to be
// stored before openLogging.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override { logs_ = freshLogs(); }

  // Opens the node's sheet on its Logging page; its id.
  int openLogging(const std::vector<std::string>& node, const std::string& server = "localhost") {
    // Two requests are needed: the verb opens the sheet on its General page, and the page request
    // then switches to Logging. EXPECT is used instead of ASSERT because GoogleTest allows ASSERT
    // only in functions returning void.
    Json reply = console_(R"({"do":"verb","verb":"properties","path":)" + serverPath(node, server) + "}");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    const int id = sheetId(reply);
    last_ = console_(R"({"do":"page","sheet":)" + std::to_string(id) + R"(,"page":"Logging"})");
    EXPECT_TRUE(ok(last_)) << zv::writeJson(last_);
    return id;
  }
  // Goes through last_ on every call, which is what keeps state up to date after set, press, apply
  // and ok. The text in more has to start with a comma.
  Json sheetRequest(int id, const std::string& what, const std::string& more = "") {
    last_ = console_(R"({"do":")" + what + R"(","sheet":)" + std::to_string(id) + more + "}");
    return last_;
  }
  Json set(int id, const std::string& control, const std::string& value, const std::string& more = "") {
    // The value is always sent as a JSON string, so a check box is set with "1" or "0" and never
    // with true or false.
    return sheetRequest(id, "set", R"(,"page":"Logging","control":")" + control + R"(","value":)" + quoted(value) + more);
  }
  Json press(int id, const std::string& control, const std::string& answers) {
    // Unlike the value in set, answers is inserted as it stands and must be a JSON array, one
    // element per prompt or form.
    return sheetRequest(id, "press", R"(,"page":"Logging","control":")" + control + R"(","answers":)" + answers);
  }
  // value, then "enabled"/"disabled" and "hidden" of a control of the last sheet.
  std::string state(const std::string& control) {
    const Json* c = sheetControl(sheetOf(last_), "Logging", control);
    if (!c) return "<none>";
    std::string out = text(c->member("value"));
    if (!c->member("enabled")->boolean) out += " disabled";
    if (!c->member("visible")->boolean) out += " hidden";
    return out;
  }
  Logs logs_;
  Console console_;
  // Written by openLogging and sheetRequest; requests sent straight through console_ leave it as
  // it was.
  Json last_;
};

TEST_F(Pages, POPLoadsOnlyAStored1AsCheckedAndWritesEverythingInOrder) {
  // The sheet's General page, shown first, refuses a port of 0.
  setDword(kPopKey, "Listen Port", 110);
  // A 2 is not zero but also not 1, so the box must load as cleared.
  setDword(kPopKey, "Activity Log Enabled", 2);
  setDword(kPopKey, "Debug Enabled", 1);
  // A number stored as text is no number to the page.
  setText(kPopKey, "W3C Logging Enabled", "1");
  // The folder does not exist. It is still loaded into the box, since this page does not check its
  // folders.
  setText(kPopKey, "Debug Log File Directory", "/nowhere/debug");
  const int id = openLogging({"Services", "POP"});
  // The stored value is the text "1", not a DWORD, so the box stays cleared and the type list and
  // button below it stay disabled.
  EXPECT_EQ(state("chkEnablePOPLogging"), "0");
  EXPECT_EQ(state("cboPOPLoggingType"), "W3C Extended Log File Format disabled");
  EXPECT_EQ(state("cmdPOPLogging"), " disabled");
  EXPECT_EQ(state("chkActivityLog"), "0");
  // The path is shown although the box before it is cleared; only editing is blocked.
  EXPECT_EQ(state("txtActivityLogPath"), logs_.pop + " disabled");
  EXPECT_EQ(state("cmdBrowseActivity"), " disabled");
  EXPECT_EQ(state("chkDebugLog"), "1");
  EXPECT_EQ(state("txtDebugLogPath"), "/nowhere/debug");
  EXPECT_EQ(text(sheetControl(sheetOf(last_), "Logging", "fraLogging")->member("label")), "Logging Options");
  // Loading marks nothing; a change does, and enables what follows the box.
  EXPECT_FALSE(at(last_, "sheet.pages.2.changed").boolean);
  set(id, "chkEnablePOPLogging", "1");
  EXPECT_EQ(state("cmdPOPLogging"), "");
  // Page 2 is Logging, counted from 0 after General and Advanced.
  EXPECT_TRUE(at(last_, "sheet.pages.2.changed").boolean);
  // No check of any folder, and an empty one is written as an empty text.
  EXPECT_FALSE(ok(set(id, "txtActivityLogPath", "")));
  set(id, "txtDebugLogPath", "");
  Json reply = sheetRequest(id, "ok");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  // The earlier text value is replaced by a DWORD.
  EXPECT_EQ(stored(kPopKey, "W3C Logging Enabled"), "dword:1");
  // The stored 2 was loaded as a cleared box and is now written back as 0, although nobody touched
  // that box.
  EXPECT_EQ(stored(kPopKey, "Activity Log Enabled"), "dword:0");
  EXPECT_EQ(stored(kPopKey, "Debug Enabled"), "dword:1");
  // Setting the path was refused while its box was disabled, so the folder loaded at the start is
  // what gets written.
  EXPECT_EQ(stored(kPopKey, "Activity Log Directory"), "sz:" + logs_.pop);
  // "sz:" stands for a text value that exists and is empty; a value that does not exist reads as
  // "".
  EXPECT_EQ(stored(kPopKey, "Debug Log File Directory"), "sz:");
  EXPECT_EQ(zvregGet(kPopKey, "Debug Log File Directory"), "");
}

// Apply goes through the values one after another and stops at the first folder that fails,
// without taking back what it has written. The sequence seen here is the W3C switch, the activity
// folder, the activity switch, then the debug folder.
TEST_F(Pages, IMAPStopsAtTheFirstMissingFolderWithWhatCameBeforeWritten) {
  // Both switches are on, because only the folder of a checked box is looked at.
  setDword(kImapKey, "Activity Log Enabled", 1);
  setDword(kImapKey, "Debug Enabled", 1);
  const int id = openLogging({"Services", "IMAP"});
  EXPECT_EQ(text(sheetControl(sheetOf(last_), "Logging", "fraLogging")->member("label")), "Advanced Logging");
  set(id, "chkEnableLogging", "1");
  set(id, "txtActivityLogPath", logs_.imap + "/missing");
  Json reply = sheetRequest(id, "apply", R"(,"answers":["ok"])");
  EXPECT_FALSE(at(reply, "applied").boolean);
  // The failed apply keeps the sheet open with the page still marked as changed, so the user can
  // correct the path and try again.
  EXPECT_TRUE(at(reply, "open").boolean);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"The activity log directory is not valid. Please change."}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(text(&at(reply, "sheet.pages.1.focus")), "txtActivityLogPath");
  EXPECT_TRUE(at(reply, "sheet.pages.1.changed").boolean);
  EXPECT_EQ(stored(kImapKey, "W3C Logging Enabled"), "dword:1");
  // The failing path was not written: the registry still has the folder from before.
  EXPECT_EQ(stored(kImapKey, "Activity Log Directory"), "sz:" + logs_.imap);
  // Now the debug folder: the activity switch is written, the rest not.
  set(id, "txtActivityLogPath", logs_.imap);
  set(id, "txtDebugLogPath", "/nowhere");
  // A marker planted behind the page's back. If it reads 1 after the next apply, the switch was
  // written before the debug folder stopped the rest; a 7 would mean it never got that far.
  setDword(kImapKey, "Activity Log Enabled", 7);
  reply = sheetRequest(id, "apply", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"The debug log directory is not valid. Please change."}));
  EXPECT_EQ(stored(kImapKey, "Activity Log Enabled"), "dword:1");
  EXPECT_EQ(stored(kImapKey, "Debug Log File Directory"), "sz:" + logs_.imap);
  // A cleared box's folder is not looked at, and is written as typed.
  set(id, "chkDebugLog", "0");
  reply = sheetRequest(id, "ok");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(stored(kImapKey, "Debug Enabled"), "dword:0");
  // The same path "/nowhere" that stopped the apply above is now stored, because the debug box is
  // cleared.
  EXPECT_EQ(stored(kImapKey, "Debug Log File Directory"), "sz:/nowhere");
}

// The counterpart to IMAP: here a bad folder leaves the registry wholly as it was, since the
// checks come before the first write.
TEST_F(Pages, HTTPMailChecksBothFoldersBeforeWritingAnything) {
  setDword(kHttpMailKey, "Activity Log Enabled", 1);
  setDword(kHttpMailKey, "Debug Enabled", 1);
  const int id = openLogging({"Services", "HTTPMail"});
  set(id, "chkEnableHTTPMailLogging", "1");
  set(id, "txtDebugLogPath", "/nowhere");
  set(id, "txtActivityLogPath", logs_.httpMail);
  Json reply = sheetRequest(id, "apply", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"You must enter a valid directory for the Debug log path."}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "ZVAdminHTTPMail");
  EXPECT_EQ(text(prompt(reply, 0).member("icon")), "");
  // The box is checked on the page, but the value still does not exist after the refused apply.
  EXPECT_EQ(stored(kHttpMailKey, "W3C Logging Enabled"), "");
  EXPECT_EQ(stored(kHttpMailKey, "Debug Log File Directory"), "sz:" + logs_.httpMail);
  set(id, "txtActivityLogPath", "");
  // The debug path is still "/nowhere", so both folders are wrong now. Only the activity message
  // comes, which shows that this folder is checked first and that one failure ends the checking.
  reply = sheetRequest(id, "apply", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"You must enter a valid directory for the Activity log path."}));
  set(id, "txtActivityLogPath", logs_.httpMail);
  set(id, "txtDebugLogPath", logs_.httpMail + "/");
  reply = sheetRequest(id, "ok");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(stored(kHttpMailKey, "W3C Logging Enabled"), "dword:1");
  // The trailing slash passes the check and is stored as typed, not trimmed.
  EXPECT_EQ(stored(kHttpMailKey, "Debug Log File Directory"), "sz:" + logs_.httpMail + "/");
}

// The notice depends on a change having been made, not on a difference in values, and it is given
// only once for each sheet, whether by apply or by OK.
TEST_F(Pages, TheConnectorsRestartNoticeComesOncePerSheetAfterAnyChange) {
  const int id = openLogging({"Connectors", "Postoffice"});
  // No W3C block on the connector's page.
  EXPECT_EQ(state("chkEnableLogging"), "<none>");
  EXPECT_EQ(state("cmdLogging"), "<none>");
  // Checked and cleared again: still a change.
  set(id, "chkActivityLog", "1");
  set(id, "chkActivityLog", "0");
  // The box is back at its first state, yet this apply has to write the value and give the notice.
  Json reply = sheetRequest(id, "apply", R"(,"answers":["ok"])");
  EXPECT_TRUE(at(reply, "applied").boolean);
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{"The changes you have made require a restart of the postoffice connector service "
                                      "before they become active."}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(stored(kConnectorKey, "Activity Log Enabled"), "dword:0");
  set(id, "chkDebugLog", "1");
  // A second change on the same sheet is written, but the notice was already given, so the request
  // brings no answer and expects no prompt.
  reply = sheetRequest(id, "ok");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  EXPECT_EQ(stored(kConnectorKey, "Debug Enabled"), "dword:1");
  // A new sheet: OK without a change writes nothing and tells nothing.
  removeValue(kConnectorKey, "Debug Enabled");
  // Since the value was removed beforehand, any write by this sheet would make it appear again.
  const int again = openLogging({"Connectors", "Postoffice"});
  reply = sheetRequest(again, "ok");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  // An empty result means that the value does not exist, so OK wrote nothing.
  EXPECT_EQ(stored(kConnectorKey, "Debug Enabled"), "");
}

TEST_F(Pages, BrowsePicksAFolderOfThisMachine) {
  testsupport::MakeFolder(logs_.pop + "/picked");
  // The Browse button follows the activity box and is disabled while that is cleared, so the
  // switch must be on before the sheet opens.
  setDword(kPopKey, "Activity Log Enabled", 1);
  const int id = openLogging({"Services", "POP"});
  // The answer for a form is an object, not a word like "ok": it first fills txtPath in the
  // directory dialog and then presses its OK button, all within this one request.
  Json reply = press(id, "cmdBrowseActivity", R"([{"set":{"txtPath":")" + logs_.pop + R"(/picked"},"press":"cmdOK"}])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Select Directory");
  EXPECT_EQ(state("txtActivityLogPath"), logs_.pop + "/picked");
  // Cancel leaves the box as it was.
  press(id, "cmdBrowseActivity", R"(["cancel"])");
  EXPECT_EQ(state("txtActivityLogPath"), logs_.pop + "/picked");
}

// Adds the dialog to the sheet handling of Pages. The dialog can be left open and answered step by
// step through answer, or be completed within the press request by giving its answers there.
class W3CDialog : public Pages {
 protected:
  // Opens the dialog of the page's W3C block; the reply with the form pending.
  Json openDialog(const std::vector<std::string>& node, const char* enable, const char* properties) {
    const int id = openLogging(node);
    set(id, enable, "1");
    // Kept so that a test can cancel the sheet or press the button again once the dialog is
    // closed. Opening another dialog replaces it.
    id_ = id;
    // No answers are sent along, which is why the form stays pending in the reply.
    return sheetRequest(id, "press", R"(,"page":"Logging","control":")" + std::string(properties) + R"(")");
  }
  // Returns a reference into the reply, so it is valid only as long as that reply lives and is not
  // assigned anew. It also requires a pending form, which the tests check first or take for
  // granted after openDialog.
  static const Json& form(const Json& reply) { return *reply.member("pending")->member("form"); }
  static std::string value(const Json& form, const std::string& control) {
    const Json* c = formControl(form, control);
    return c ? text(c->member("value")) : "<none>";
  }
  static std::string caption(const Json& form, const std::string& control) {
    const Json* c = formControl(form, control);
    return c ? text(c->member("label")) : "<none>";
  }
  static std::vector<std::string> entries(const Json& form) {
    std::vector<std::string> out;
    for (const auto& item : formControl(form, "lstProperties")->member("items")->items) out.push_back(item.text);
    return out;
  }
  // The value of the list control is an array holding the ticked entries alone, while its items
  // member holds all of them.
  static std::vector<std::string> ticked(const Json& form) {
    std::vector<std::string> out;
    for (const auto& item : formControl(form, "lstProperties")->member("value")->items) out.push_back(item.text);
    return out;
  }
  // Sent past sheetRequest, so last_ and with it state keep showing the sheet from before the
  // answer.
  Json answer(const std::string& answer) { return console_(R"({"do":"answer","answer":)" + answer + "}"); }
  int id_ = 0;
};

TEST_F(W3CDialog, OpensOnTheStoredPeriodAndFieldsAndWritesAllSixteenAtOK) {
  // The fields are stored in this subkey, one value each, whereas period and folder belong to the
  // service's own key.
  const std::string w3c = std::string(kPopKey) + "\\Logging\\W3C";
  setDword(kPopKey, "W3C Logging Rollover Frequency", 0);
  setDword(w3c, "date", 1);
  setDword(w3c, "c-ip", 1);
  setDword(w3c, "agent", 2);
  setText(w3c, "time", "1");
  setText(kPopKey, "W3C Logging Directory", "/var/log/w3c");
  Json reply = openDialog({"Services", "POP"}, "chkEnablePOPLogging", "cmdPOPLogging");
  // Must stop the test on failure, because form dereferences the pending member.
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  const Json& f = form(reply);
  EXPECT_EQ(text(f.member("title")), "POP Logging");
  EXPECT_EQ(value(f, "tabLogging"), "General Properties");
  // Both panels are always part of the form; the chosen tab decides which one is visible.
  EXPECT_TRUE(formControl(f, "picPanel0")->member("visible")->boolean);
  EXPECT_FALSE(formControl(f, "picPanel1")->member("visible")->boolean);
  EXPECT_EQ(value(f, "optPeriod"), "Hourly");
  // The log name shown follows the period: 0 is Hourly, whose pattern includes the hour.
  EXPECT_EQ(caption(f, "lblLogName"), "exyymmddhh.log");
  EXPECT_EQ(value(f, "txtLogDir"), "/var/log/w3c");
  // These 14 fields together with the period and the folder make up the 16 values.
  EXPECT_EQ(entries(f).size(), 14u);
  EXPECT_EQ(entries(f)[7], "URI Strem (cs-uri-stem)");
  EXPECT_EQ(entries(f)[13], "User Agent (cs(User-Agent))");
  // Only a stored DWORD 1 ticks an entry here (not 2, not the text "1").
  EXPECT_EQ(ticked(f), (std::vector<std::string>{"Date (date)", "Client IP Address (c-ip)"}));
  // The tabs and the options as a user clicks them.
  reply = answer(R"({"set":{"tabLogging":"Extended Properties"}})");
  EXPECT_TRUE(formControl(form(reply), "picPanel1")->member("visible")->boolean);
  reply = answer(R"({"set":{"optPeriod":"Weekly"}})");
  EXPECT_EQ(caption(form(reply), "lblLogName"), "exyymmww.log");
  // The list given replaces all ticks, so Date and Client IP Address are cleared by not being
  // named. The J in the raw string's delimiter is needed because the text contains a closing
  // parenthesis followed by a quote, which would end a plain raw string.
  reply = answer(R"J({"set":{"optPeriod":"Monthly","txtLogDir":"","lstProperties":["Time (time)","Server Port (s-port)"]},)J"
                 R"J("press":"cmdOK"})J");
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  EXPECT_EQ(stored(kPopKey, "W3C Logging Rollover Frequency"), "dword:3");
  EXPECT_EQ(stored(kPopKey, "W3C Logging Directory"), "sz:");
  EXPECT_EQ(stored(w3c, "time"), "dword:1");
  EXPECT_EQ(stored(w3c, "s-port"), "dword:1");
  // All fields without a tick are written as 0, not removed or skipped: date and c-ip fall from 1,
  // agent from 2, and the others are created.
  for (const char* field : {"date", "c-ip", "account", "s-ip", "cs-method", "cs-uri-stem", "cs-uri-query",
                            "s-computername", "sc-bytes", "cs-bytes", "time-taken", "agent"})
    EXPECT_EQ(stored(w3c, field), "dword:0") << field;
  // Written at OK, whatever the sheet does now; the page itself is unchanged by it.
  const std::string w3cEnabled = stored(kPopKey, "W3C Logging Enabled");
  // Cancelling the sheet must not take back what the dialog wrote, while the W3C switch changed on
  // the page stays unwritten.
  sheetRequest(id_, "cancel");
  EXPECT_EQ(stored(kPopKey, "W3C Logging Rollover Frequency"), "dword:3");
  EXPECT_EQ(stored(kPopKey, "W3C Logging Enabled"), w3cEnabled);
}

TEST_F(W3CDialog, AnOddPeriodLeavesDailyAndCancelWritesNothing) {
  // The periods used in these tests are 0 for Hourly, 1 for Daily and 3 for Monthly; 9 matches no
  // option.
  setDword(kPopKey, "W3C Logging Rollover Frequency", 9);
  Json reply = openDialog({"Services", "POP"}, "chkEnablePOPLogging", "cmdPOPLogging");
  EXPECT_EQ(value(form(reply), "optPeriod"), "Daily");
  EXPECT_EQ(caption(form(reply), "lblLogName"), "exdmmyy.log");
  EXPECT_EQ(ticked(form(reply)), (std::vector<std::string>{}));
  // Every kind of control is changed before Cancel, so a write of any of them would be noticed
  // below.
  reply = answer(R"J({"set":{"optPeriod":"Hourly","txtLogDir":"/x","lstProperties":["Date (date)"]},"press":"cmdCancel"})J");
  EXPECT_FALSE(reply.member("pending"));
  // The odd 9 survives, as showing Daily in its place does not store anything.
  EXPECT_EQ(stored(kPopKey, "W3C Logging Rollover Frequency"), "dword:9");
  EXPECT_EQ(stored(kPopKey, "W3C Logging Directory"), "sz:" + logs_.pop);
  EXPECT_EQ(stored(std::string(kPopKey) + "\\Logging\\W3C", "date"), "");
  // OK without a change writes Daily and every field 0.
  press(id_, "cmdPOPLogging", R"([{"press":"cmdOK"}])");
  // The dialog was opened and confirmed within one request. Its fallback Daily thereby becomes the
  // stored value, replacing the 9.
  EXPECT_EQ(stored(kPopKey, "W3C Logging Rollover Frequency"), "dword:1");
  EXPECT_EQ(stored(std::string(kPopKey) + "\\Logging\\W3C", "agent"), "dword:0");
}

TEST_F(W3CDialog, IMAPReadsItsFieldsAsTextAndHTTPMailSpellsTheStem) {
  const std::string imapFields = std::string(kImapKey) + "\\Logging\\W3C";
  // Comparing as text lets both the text "1" and the DWORD 1 tick an entry here, whereas the POP
  // dialog accepts only the DWORD.
  setText(imapFields, "date", "1");
  setDword(imapFields, "time", 1);
  // 4294967295 reads as the text -1.
  setDword(imapFields, "c-ip", 4294967295u);
  Json reply = openDialog({"Services", "IMAP"}, "chkEnableLogging", "cmdLogging");
  EXPECT_EQ(text(form(reply).member("title")), "IMAP Logging");
  // The field c-ip is missing from the ticks, since "-1" is not "1".
  EXPECT_EQ(ticked(form(reply)), (std::vector<std::string>{"Date (date)", "Time (time)"}));
  answer(R"({"press":"cmdOK"})");
  // Rewritten as a DWORD.
  EXPECT_EQ(stored(imapFields, "date"), "dword:1");
  // An unticked field is overwritten with 0 whatever it held before, here 4294967295.
  EXPECT_EQ(stored(imapFields, "c-ip"), "dword:0");
  // Opens a second sheet on the same console while the IMAP sheet has not been closed.
  reply = openDialog({"Services", "HTTPMail"}, "chkEnableHTTPMailLogging", "cmdHTTPMailLogging");
  EXPECT_EQ(text(form(reply).member("title")), "HTTPMAIL Logging");
  EXPECT_EQ(entries(form(reply))[7], "URI Stem (cs-uri-stem)");
  answer(R"J({"set":{"lstProperties":["URI Stem (cs-uri-stem)"]},"press":"cmdOK"})J");
  EXPECT_EQ(stored(std::string(kHttpMailKey) + "\\Logging\\W3C", "cs-uri-stem"), "dword:1");
  // Reads the same value once more through zvregGet, which gives the DWORD as plain text without
  // the type prefix that stored adds.
  EXPECT_EQ(zvregGet(std::string(kHttpMailKey) + "\\Logging\\W3C", "cs-uri-stem"), "1");
}

}  // namespace
}  // namespace svctest
