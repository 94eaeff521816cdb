// The postoffice dialogs: "New Post Office" (its checks in order, what a
// created postoffice has and nothing more), the default message editor and
// Set Quota, through the requests and zelvane-admin script.
#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// The key whose "Default Mailbox Quota" value the tests set and delete.
constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// The postoffice's name goes into Account, not into Name. Only a result of 1 counts as found.
bool postofficeRecord(const std::string& name) {
  zv::console::BoundObject po("ZVAOPO.Postoffice", "");
  po.setText("Account", name);
  po.setText("Name", "");
  po.setNumber("Status", -1);
  return po.call("GetPostoffice") == 1;
}

// Takes a finished reply instead of sending a request, so it also reads replies that came from a
// script run.
std::vector<std::string> childNames(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& child : at(reply, "children").items) out.push_back(text(child.member("name")));
  return out;
}

// Each test starts with the single postoffice company and no default quota. Dialogs are answered
// in advance: the request carries a list of answers that are used in turn, a form object for a
// dialog and "ok" for a message box, and the reply lists what was shown under prompts.
class PostofficeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company");
    // Tests that need a default quota write it themselves, so the others can rely on there being
    // none.
    zv::reg::deleteValue(Hive::LocalMachine, kRootKey, "Default Mailbox Quota");
  }
  // "Post Office..." of the Post Offices node, answered with answers.
  Json addPostoffice(const std::string& answers) {
    // answers is the inside of the JSON list, without its brackets and without a trailing comma.
    // The node is expanded before its menu item is clicked.
    console_(R"({"do":"expand","path":)" + postoffices_ + "}");
    return console_(R"({"do":"click","item":"mnuPostOfficeAdd","path":)" + postoffices_ + R"(,"answers":[)" + answers +
                    "]}");
  }
  // Works on company only; a test for another postoffice has to send the two requests itself.
  Json task(const std::string& key, const std::string& answers) {
    const std::string company = machinePath({"Post Offices", "company"});
    console_(R"({"do":"select","path":)" + company + "}");
    return console_(R"({"do":"task","path":)" + company + R"(,"task":)" + quoted(key) + R"(,"answers":[)" + answers +
                    "]}");
  }
  // Builds one form answer. sets holds JSON members without the braces: "txtQuota":"50" with the
  // button cmdSet becomes {"set":{"txtQuota":"50"},"press":"cmdSet"}.
  static std::string form(const std::string& sets, const char* button = "cmdOK") {
    return R"({"set":{)" + sets + R"(},"press":")" + button + "\"}";
  }
  const std::string postoffices_ = machinePath({"Post Offices"});
  Console console_;
};

// All cases run in one dialog that is never closed between them, so each case also proves that the
// dialog stayed open after the message before it.
TEST_F(PostofficeDialogs, TheNewPostofficeChecksInTheirOrder) {
  struct Case {
    const char* name;
    const char* password;
    const char* confirm;
    const char* message;
    const char* focus;
  };
  // Each row breaks one rule and is otherwise valid. "System" is refused although the message
  // spells it in capitals, so case does not matter there, while "pw" against "Pw" shows that it
  // does for passwords. Three spaces equal three spaces, so that row gets past the match and is
  // refused as blank.
  const Case cases[] = {
      {"", "pw", "pw", "You need to enter a postoffice name.", "txtPostOffice"},
      {".sales", "pw", "pw", "Not a valid post office name.", "txtPostOffice"},
      {"sales.", "pw", "pw", "Not a valid post office name.", "txtPostOffice"},
      {"sa/les", "pw", "pw", "Not a valid post office name.", "txtPostOffice"},
      {"System", "pw", "pw", "'SYSTEM' is an invalid post office name. Please select another", "txtPostOffice"},
      {"sales", "pw", "Pw", "Your passwords need to match.", "txtPassword"},
      {"sales", "   ", "   ", "You need to enter a password.", "txtPassword"},
      {"company", "pw", "pw", "That postoffice has already been created. Please use another name.", "txtPostOffice"},
  };
  std::string answers;
  for (const Case& c : cases) {
    // Every case adds two answers, the filled form and the "ok" for its message, and ends in a
    // comma.
    answers += form("\"txtPostOffice\":" + quoted(c.name) + ",\"txtPassword\":" + quoted(c.password) +
                    ",\"txtConfirmPassword\":" + quoted(c.confirm)) +
               ",\"ok\",";
  }
  // The last answer closes the dialog and ends the list without a comma, which JSON requires.
  answers += R"({"press":"cmdCancel"})";
  Json reply = addPostoffice(answers);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const auto& prompts = at(reply, "prompts").items;
  // Eight cases give 2 * 8 + 1 = 17 prompts: a form and a message for each, then the form that is
  // cancelled. This has to be an ASSERT, because the loop below indexes up to 16.
  ASSERT_EQ(prompts.size(), 2 * std::size(cases) + 1) << zv::writeJson(reply);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // For case i the message is at 2i + 1 and the form shown after it at 2i + 2; for the first
    // case these are 1 and 2.
    const Json& message = prompts[2 * i + 1];
    EXPECT_EQ(text(message.member("text")), cases[i].message) << i;
    EXPECT_EQ(text(message.member("title")), "Error");
    EXPECT_EQ(text(message.member("icon")), "warning");
    // The form as it is shown again: the focus moved, the passwords emptied
    // after a mismatch.
    const Json& next = prompts[2 * i + 2];
    EXPECT_EQ(text(&at(next, "form.focus")), cases[i].focus) << cases[i].message;
    if (std::string(cases[i].message) == "Your passwords need to match.") {
      EXPECT_EQ(valueOf(next, "", "txtPassword"), "");
      EXPECT_EQ(valueOf(next, "", "txtConfirmPassword"), "");
    }
  }
  // Nothing was made; the list has only company.
  EXPECT_FALSE(postofficeRecord("sales"));
  EXPECT_FALSE(testsupport::Exists(store().config + "/POSTOFFICES/sales"));
  EXPECT_EQ(childNames(console_(R"({"do":"expand","path":)" + postoffices_ + "}")),
            std::vector<std::string>{"company"});
}

TEST_F(PostofficeDialogs, ACreatedPostofficeHasItsFoldersTemplatesAndPostmaster) {
  // The two templates get settings that can be recognised later: RDNS=0 in the new postoffice's
  // own file and POP=0 in the postmaster's options.
  testsupport::WriteBytes(store().config + "/POSTOFFICES/POSTOFFICE.SYS", "[General]\r\nRDNS=0\r\n");
  testsupport::WriteBytes(store().config + "/POSTOFFICES/MAILBOX.SYS", "[General]\r\nPOP=0\r\n");
  struct Case {
    const char* typed;
    const char* name;
    int defaultQuota;  // -1: no value
    int limit;
  };
  // A missing default and a default of 0 both give the limit -1, unlimited; 2048 is taken over as
  // it is. The first name also shows that a space inside it is dropped: "sa les" becomes "sales".
  for (const Case& c : {Case{"sa les", "sales", -1, -1}, Case{"north", "north", 0, -1}, Case{"south", "south", 2048, 2048}}) {
    // The value outlives one round of the loop, so a case without a default has to delete it.
    if (c.defaultQuota >= 0) zv::reg::setDword(Hive::LocalMachine, kRootKey, "Default Mailbox Quota", c.defaultQuota);
    else zv::reg::deleteValue(Hive::LocalMachine, kRootKey, "Default Mailbox Quota");
    // The password has spaces at both ends and in the middle, and the login is later expected to
    // hold them all, although the name loses its space.
    Json reply = addPostoffice(form("\"txtPostOffice\":" + quoted(c.typed) +
                                    R"(,"txtPassword":" p w ","txtConfirmPassword":" p w ")"));
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    // A form's prompt has an empty text, so a list of one "" means that the dialog was shown once
    // and no message box followed.
    EXPECT_EQ(promptTexts(reply), std::vector<std::string>{""}) << zv::writeJson(reply);
    EXPECT_EQ(reply.member("pending"), nullptr);
    EXPECT_TRUE(postofficeRecord(c.name)) << c.name;
    const std::string config = store().config + "/POSTOFFICES/" + c.name;
    const std::string mail = store().mail + "/" + c.name;
    // These folders must exist as soon as the dialog closes, including the Inbox of the
    // postmaster.
    for (const std::string& folder : {config + "/GROUPS", mail + "/MAILROOT", mail + "/PUBROOT",
                                      mail + "/MAILROOT/postmaster/Inbox"})
      EXPECT_TRUE(testsupport::Exists(folder)) << folder;
    // The new postoffice's file has to equal the template byte for byte, line ends included.
    EXPECT_EQ(testsupport::ReadBytes(config + "/POSTOFFICE.SYS"), "[General]\r\nRDNS=0\r\n");
    // The postmaster's options are the postoffice's mailbox template.
    EXPECT_EQ(mailboxOption(c.name, "postmaster", "POP"), "0");
    MailboxState postmaster = mailboxRecord(c.name, "postmaster");
    EXPECT_TRUE(postmaster.found);
    EXPECT_EQ(postmaster.limit, c.limit) << c.name;
    EXPECT_EQ(postmaster.status, 1);
    // The login's name is the mailbox, an at sign and the postoffice, and its rights are "ADMIN".
    LoginState login = loginRecord(std::string("postmaster@") + c.name);
    EXPECT_EQ(login.password, " p w ");
    EXPECT_EQ(login.rights, "ADMIN");
    // No address, domain or other mailbox comes with it.
    EXPECT_EQ(mappedSources(std::string("[SF:") + c.name + "/postmaster]"), std::vector<std::string>{});
    Json domains = console_(R"({"do":"select","path":)" + machinePath({"Post Offices", c.name, "Domains"}) + "}");
    EXPECT_EQ(column(domains), std::vector<std::string>{});
    Json mailboxes = console_(R"({"do":"select","path":)" + machinePath({"Post Offices", c.name, "Mailboxes"}) + "}");
    EXPECT_EQ(column(mailboxes), std::vector<std::string>{"postmaster"});
  }
  // The nodes came with the dialog's name, trimmed.
  EXPECT_EQ(childNames(console_(R"({"do":"expand","path":)" + postoffices_ + "}")),
            (std::vector<std::string>{"company", "sales", "north", "south"}));
}

TEST_F(PostofficeDialogs, ACreationThatFailsLeavesTheDialogOpenWithoutANode) {
  // A copy of the template left from before: the postoffice's settings
  // cannot be made, so neither is its postmaster.
  testsupport::WriteBytes(store().config + "/POSTOFFICES/POSTOFFICE.SYS", "[General]\r\n");
  // The file already in place is what makes the creation fail. Its content differs from the
  // template, so the last expectation can tell whether it was overwritten.
  testsupport::WriteBytes(store().config + "/POSTOFFICES/west/POSTOFFICE.SYS", "[General]\r\nold=1\r\n");
  // Three answers for three prompts: the filled form, the "ok" for the error message and the
  // cancel of the form that comes back.
  Json reply = addPostoffice(form(R"("txtPostOffice":"west","txtPassword":"pw","txtConfirmPassword":"pw")") +
                             R"(,"ok",{"press":"cmdCancel"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::vector<std::string> texts = promptTexts(reply);
  ASSERT_EQ(texts.size(), 3u) << zv::writeJson(reply);
  // Only the beginning is compared, as the text behind "Error: " is not fixed by this test.
  EXPECT_EQ(texts[1].rfind("Error creating postoffice. Error: ", 0), 0u) << texts[1];
  // The third prompt is the same form again, which shows that the failure did not close the
  // dialog.
  EXPECT_EQ(text(&at(reply, "prompts.2.form.name")), "frmNewPostOffice");
  EXPECT_EQ(childNames(console_(R"({"do":"expand","path":)" + postoffices_ + "}")),
            std::vector<std::string>{"company"});
  // Neither the postmaster's mailbox nor its login may be left behind by the failed attempt.
  EXPECT_FALSE(mailboxRecord("west", "postmaster").found);
  EXPECT_FALSE(loginRecord("postmaster@west").found);
  EXPECT_EQ(testsupport::ReadBytes(store().config + "/POSTOFFICES/west/POSTOFFICE.SYS"), "[General]\r\nold=1\r\n");
}

TEST_F(PostofficeDialogs, TheDefaultMessageIsTheFileNewMailboxesGet) {
  const std::string folder = store().config + "/POSTOFFICES/company";
  // Absent: an empty box; Cancel makes no file.
  Json reply = task("EditDefaultMAI", R"({"press":"cmdCancel"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.form.name")), "frmDefaultMessage");
  // One entry of prompts carries its form directly, so it is passed to valueOf in place of a whole
  // reply, with an empty page name.
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtMessage"), "");
  EXPECT_FALSE(testsupport::Exists(folder + "/DEFAULT.MAI"));
  // OK makes it, even empty.
  reply = task("EditDefaultMAI", form(R"("txtMessage":"")", "cmdSave"));
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{""});
  EXPECT_EQ(testsupport::ReadBytes(folder + "/DEFAULT.MAI"), "");
  // A file of zero bytes opens empty without a message; what is typed is
  // the file, byte for byte.
  const std::string message = "From: postmaster@company\r\nSubject: Welcome\r\n\r\nHello and welcome.";
  reply = task("EditDefaultMAI", form("\"txtMessage\":" + quoted(message), "cmdSave"));
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{""});
  EXPECT_EQ(testsupport::ReadBytes(folder + "/DEFAULT.MAI"), message);
  // Found in another case and written there: one file, the one the front copies.
  testsupport::RemoveTree(folder + "/DEFAULT.MAI");
  // The upper-case file is removed first, so that the lower-case one is the only candidate. File
  // names differ by case here, and a save under the other name would leave two files.
  testsupport::WriteBytes(folder + "/default.mai", "old text");
  reply = task("EditDefaultMAI", form("\"txtMessage\":" + quoted(message), "cmdSave"));
  // The prompt shows the form as it opened, before the answer filled it, so the old text is still
  // visible here.
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtMessage"), "old text");
  EXPECT_EQ(testsupport::ReadBytes(folder + "/default.mai"), message);
  EXPECT_FALSE(testsupport::Exists(folder + "/DEFAULT.MAI"));
  // Cancel after an edit leaves the file as it was.
  task("EditDefaultMAI", form(R"("txtMessage":"changed")", "cmdCancel"));
  EXPECT_EQ(testsupport::ReadBytes(folder + "/default.mai"), message);
  // A mailbox made afterwards finds it in its Inbox.
  Builder().mailbox("company", "newbie");
  const std::string welcome = testsupport::ReadBytes(store().mail + "/company/MAILROOT/newbie/Inbox/DEFAULT.MAI");
  // Looks for the message's last line only. The mailbox's copy is named DEFAULT.MAI even though
  // the postoffice's file is default.mai.
  EXPECT_NE(welcome.find("Hello and welcome."), std::string::npos) << welcome;
}

TEST_F(PostofficeDialogs, SetQuotaGivesEveryMailboxTheLimitAndKeepsTheRest) {
  // ann has a limit, a redirection and status 1, while bob is unlimited with status 0, so a change
  // to anything but the limit would show. carl belongs to another postoffice and must keep 77.
  Builder()
      .mailbox("company", "ann", 10, 1, "[SMTP:ann@example.net]", 1)
      .mailbox("company", "bob", -1, 0)
      .postoffice("other")
      .mailbox("other", "carl", 77)
      .postoffice("empty");
  // Opened on "Unlimited" without a default quota.
  Json reply = task("Set Quota", R"({"press":"cmdCancel"})");
  // opened refers into reply, so everything read from it has to come before reply is assigned
  // again.
  const Json& opened = at(reply, "prompts.0");
  EXPECT_EQ(text(&at(opened, "form.name")), "frmSetQuota");
  EXPECT_EQ(labelOf(opened, "", "lblInfo"), "This will reset the quotas for all mailboxes for the postoffice company.");
  EXPECT_EQ(valueOf(opened, "", "optQuota"), "Unlimited");
  EXPECT_FALSE(enabledOf(opened, "", "txtQuota"));
  EXPECT_EQ(valueOf(opened, "", "txtQuota"), "0");

  // The quota's checks, then the new limit.
  reply = task("Set Quota", form(R"("optQuota":"Quota","txtQuota":"")", "cmdSet") + ",\"ok\"," +
                                form(R"("txtQuota":"0")", "cmdSet") + ",\"ok\"," +
                                form(R"("txtQuota":"x1y2")", "cmdSet"));
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The texts alternate, "" for each showing of the form and the message after the first two. No
  // message follows the third form, which closed the dialog.
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{"", "You must enter a valid quota amount.", "",
                                      "You must enter a valid quota amount greater than zero.", ""}));
  EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Warning");
  EXPECT_EQ(text(&at(reply, "prompts.2.form.focus")), "txtQuota");
  // Letters never reach the box.
  MailboxState ann = mailboxRecord("company", "ann");
  // "x1y2" without its letters is 12, which replaces ann's limit of 10 and bob's of -1.
  EXPECT_EQ(ann.limit, 12);
  EXPECT_EQ(ann.redirectAddress, "[SMTP:ann@example.net]");
  EXPECT_EQ(ann.redirectStatus, 1);
  EXPECT_EQ(ann.status, 1);
  EXPECT_EQ(mailboxRecord("company", "bob").limit, 12);
  EXPECT_EQ(mailboxRecord("company", "bob").status, 0);
  EXPECT_EQ(mailboxRecord("other", "carl").limit, 77);
  // At most 8 digits fit.
  reply = task("Set Quota", form(R"("optQuota":"Quota","txtQuota":"123456789")", "cmdSet"));
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{""});
  // Nine digits were typed and the first eight kept, so 123456789 is stored as 12345678.
  EXPECT_EQ(mailboxRecord("company", "bob").limit, 12345678);

  // Back to unlimited, through the menu, with a default quota that opens on it.
  zv::reg::setDword(Hive::LocalMachine, kRootKey, "Default Mailbox Quota", 300);
  const std::string company = machinePath({"Post Offices", "company"});
  reply = console_(R"({"do":"click","item":"mnuSetQuotas","path":)" + company + R"(,"answers":[)" +
                   form(R"("optQuota":"Unlimited")", "cmdSet") + "]}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The opened form shows "Quota", although the answer in the same request then switches to
  // "Unlimited".
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "optQuota"), "Quota");
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtQuota"), "300");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{""});
  // Unlimited is stored as -1, and the default of 300 does not take its place.
  EXPECT_EQ(mailboxRecord("company", "ann").limit, -1);
  EXPECT_EQ(mailboxRecord("company", "bob").limit, -1);
  EXPECT_EQ(mailboxRecord("company", "ann").redirectAddress, "[SMTP:ann@example.net]");

  // No mailboxes: the dialog just closes.
  const std::string empty = machinePath({"Post Offices", "empty"});
  // The requests are written out because task() is bound to company. Only the amount is set, as
  // the default quota from above is still there and opens the dialog on "Quota".
  console_(R"({"do":"select","path":)" + empty + "}");
  reply = console_(R"({"do":"task","path":)" + empty + R"(,"task":"Set Quota","answers":[)" +
                   form(R"("txtQuota":"50")", "cmdSet") + "]}");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{""});
  EXPECT_EQ(reply.member("pending"), nullptr);
}

TEST_F(PostofficeDialogs, APostofficeMadeThroughZelvaneAdminScript) {
  // The script holds one request on each line. The menu click carries no answers here, so the
  // dialog stays pending until the third line answers it.
  auto run = consoletest::runScript(
      R"({"do":"expand","path":)" + postoffices_ + "}\n" +
      R"({"do":"click","item":"mnuPostOfficeAdd","path":)" + postoffices_ + "}\n" +
      R"({"do":"answer","answer":{"set":{"txtPostOffice":"scripted","txtPassword":"Pw-123","txtConfirmPassword":"Pw-123"},"press":"cmdOK"}})" +
      "\n" + R"({"do":"expand","path":)" + postoffices_ + "}\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Four requests must give four replies. The ASSERT guards the indexing below, up to replies[3].
  ASSERT_EQ(run.replies.size(), 4u) << run.output;
  auto last = zv::parseJson(run.replies[3]);
  ASSERT_TRUE(last);
  EXPECT_EQ(childNames(*last), (std::vector<std::string>{"company", "scripted"}));
  // Read from this process, so the postoffice made by the script is in the store that the tests
  // use.
  EXPECT_EQ(loginRecord("postmaster@scripted").rights, "ADMIN");
  // The password never shows in the transcript.
  EXPECT_EQ(run.replies[1].find("Pw-123"), std::string::npos);
  EXPECT_EQ(run.replies[2].find("Pw-123"), std::string::npos);
}

}  // namespace
}  // namespace treetest
