// The mailbox sheet's "POP Retrieval" page and its dialog over a zvsetup
// installation: the entries of that mailbox only (never a password), every
// entry a row of its own, the buttons, sorting, the dialog's checks in
// order, trimming and the switches as stored, the password marker kept and
// replaced, an edit that moves server, port and user, delete with Yes and
// No, and Cancel or the close box writing nothing. The accounts are read
// back through ZVAOPC.POPRetreiver.
#include <gtest/gtest.h>

#include <fstream>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "admin/services/tests/extension_test_support.h"

namespace svctest {
namespace {

using treetest::SheetDriver;
using zv::console::BoundObject;

struct Account {
  std::string postoffice{}, mailbox{}, server{};
  int port = 110;
  std::string user{}, password{};
  int status = 1, apop = 0, leave = 0, onlyNew = 0, checkEvery = 0, lastUsed = 0;
  bool operator==(const Account&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Account& a) {
  return out << a.postoffice << "/" << a.mailbox << " " << a.server << ":" << a.port << " " << a.user << " pw=" << a.password
             << " status=" << a.status << " apop=" << a.apop << " leave=" << a.leave << " new=" << a.onlyNew
             << " every=" << a.checkEvery << " last=" << a.lastUsed;
}

void put(BoundObject& object, const Account& a) {
  object.setText("LocalPostoffice", a.postoffice);
  object.setText("LocalMailbox", a.mailbox);
  object.setText("Mailserver", a.server);
  object.setNumber("Port", a.port);
  object.setText("Username", a.user);
  object.setText("Password", a.password);
  object.setNumber("Status", a.status);
  object.setNumber("APOP", a.apop);
  object.setNumber("LeaveOnServer", a.leave);
  object.setNumber("DownloadNewOnly", a.onlyNew);
  object.setNumber("CheckEvery", a.checkEvery);
  object.setNumber("LastUsed", a.lastUsed);
}

void seed(const Account& a) {
  BoundObject object("ZVAOPC.POPRetreiver", "");
  put(object, a);
  ASSERT_EQ(object.call("AddPOPRetreiver"), 1) << a;
}

// Every entry of the store, in its order.
std::vector<Account> accounts() {
  BoundObject object("ZVAOPC.POPRetreiver", "");
  const Account any{.port = -1, .status = -1, .apop = -1, .leave = -1, .onlyNew = -1, .checkEvery = -1, .lastUsed = -1};
  std::vector<Account> out;
  put(object, any);
  for (int32_t found = object.call("FindFirstPOPRetreiver"); found == 1; found = object.call("FindNextPOPRetreiver")) {
    out.push_back({object.text("LocalPostoffice"), object.text("LocalMailbox"), object.text("Mailserver"),
                   object.number("Port"), object.text("Username"), object.text("Password"), object.number("Status"),
                   object.number("APOP"), object.number("LeaveOnServer"), object.number("DownloadNewOnly"),
                   object.number("CheckEvery"), object.number("LastUsed")});
    put(object, any);
  }
  return out;
}

std::vector<std::vector<std::string>> rowsOf(const Json& reply) {
  std::vector<std::vector<std::string>> out;
  const Json* list = treetest::findControl(reply, "POP Retrieval", "lvwItems");
  if (!list || !list->member("rows")) return out;
  for (const auto& row : list->member("rows")->items) {
    std::vector<std::string> cells;
    for (const auto& cell : row.member("cells")->items) cells.push_back(text(&cell));
    out.push_back(cells);
  }
  return out;
}

// The message prompts of a reply, with their icon, title and the focus the
// form showed next.
std::vector<std::string> messages(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "message")
      out.push_back(text(p.member("text")) + "|" + text(p.member("icon")) + "|" + text(p.member("title")));
  return out;
}

std::vector<const Json*> forms(const Json& reply) {
  std::vector<const Json*> out;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "form") out.push_back(p.member("form"));
  return out;
}

std::string formAnswer(const std::string& setJson, const std::string& button = "cmdOK") {
  return R"({"set":)" + setJson + R"(,"press":")" + button + R"("})";
}

class MailboxRetrieval : public ::testing::Test {
 protected:
  void SetUp() override {
    treetest::freshStore();
    // Other fixtures empty the connectors' keys: the postoffice and the
    // retrieval accounts' providers back in their place.
    for (const auto& [area, dll] : {std::pair{"Connectors\\SF", "ZVAIPOTD.DLL"}, std::pair{"Connectors\\POP", "ZVAIPCTD.DLL"}}) {
      const std::string providers = std::string(kRoot) + "\\" + area + "\\Providers\\Configuration";
      setText(providers, "Current Provider", "Tab Delimited");
      setText(providers + "\\Tab Delimited", "Provider DLL", dll);
    }
    treetest::Builder().postoffice("company").postoffice("other");
    for (const char* name : {"anna", "bert", "carl"}) treetest::Builder().mailbox("company", name);
    treetest::Builder().mailbox("other", "anna");
  }
  // The sheet of a mailbox of company with its POP Retrieval page shown.
  SheetDriver open(const std::string& mailbox, Json* shown = nullptr) {
    console_(R"({"do":"select","path":)" + mailboxes_ + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":[)" +
                           quoted(mailbox) + "]" + treetest::kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json page = sheet.show("POP Retrieval");
    EXPECT_TRUE(ok(page)) << zv::writeJson(page);
    if (shown) *shown = page;
    return sheet;
  }
  Json press(SheetDriver& sheet, const std::string& button, const std::string& answers) {
    return sheet.press("POP Retrieval", button, R"(,"answers":)" + answers);
  }
  const std::string mailboxes_ = treetest::machinePath({"Post Offices", "company", "Mailboxes"});
  Console console_;
};

TEST_F(MailboxRetrieval, TheMailboxsOwnEntriesWithStatusTextsAndNoPassword) {
  seed({"company", "anna", "pop.a.example", 110, "first", "Secret-A1", 1});
  seed({"company", "anna", "pop.b.example", 995, "second", "Secret-B2", 0});
  seed({"company", "anna", "pop.c.example", 110, "third", "Secret-C3", 2});
  seed({"company", "bert", "pop.a.example", 110, "bert.remote", "Secret-D4", 1});
  seed({"other", "anna", "pop.a.example", 110, "elsewhere", "Secret-E5", 1});
  Json reply;
  SheetDriver sheet = open("anna", &reply);
  EXPECT_EQ(treetest::tabTitles(reply).back(), "POP Retrieval");
  const Json* list = treetest::findControl(reply, "POP Retrieval", "lvwItems");
  ASSERT_NE(list, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(rowsOf(reply), (std::vector<std::vector<std::string>>{{"pop.a.example", "first", "Enabled", "110"},
                                                                  {"pop.b.example", "second", "Disabled", "995"},
                                                                  {"pop.c.example", "third", "Enabled", "110"}}));
  EXPECT_EQ(text(list->member("rows")->items.at(0).member("key")), "company-pop.a.example-110-first");
  EXPECT_TRUE(treetest::enabledOf(reply, "POP Retrieval", "cmdEdit"));
  EXPECT_TRUE(treetest::enabledOf(reply, "POP Retrieval", "cmdDelete"));
  EXPECT_EQ(zv::writeJson(reply).find("Secret-"), std::string::npos);

  // The Port header twice: by its text ascending, then descending.
  auto servers = [](const Json& r) {
    std::vector<std::string> out;
    for (const auto& row : rowsOf(r)) out.push_back(row[0]);
    return out;
  };
  const std::string portClick =
      R"({"do":"press","sheet":)" + sheet.id() + R"(,"page":"POP Retrieval","control":"lvwItems","column":"Port"})";
  reply = console_(portClick);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(servers(reply), (std::vector<std::string>{"pop.a.example", "pop.c.example", "pop.b.example"}));
  reply = console_(portClick);
  EXPECT_EQ(servers(reply), (std::vector<std::string>{"pop.b.example", "pop.a.example", "pop.c.example"}));
  sheet.cancel();

  // A mailbox without entries: Edit and Delete disabled.
  open("carl", &reply);
  EXPECT_TRUE(rowsOf(reply).empty());
  EXPECT_FALSE(treetest::enabledOf(reply, "POP Retrieval", "cmdEdit"));
  EXPECT_FALSE(treetest::enabledOf(reply, "POP Retrieval", "cmdDelete"));
  EXPECT_TRUE(treetest::enabledOf(reply, "POP Retrieval", "cmdAdd"));
}

TEST_F(MailboxRetrieval, TwoEntriesOfOneAccountGetARowEach) {
  // A table that holds one remote account twice (written by hand or by an
  // older console): both are listed.
  const std::string line = "1\tcompany\tanna\t0\t110\tpop.example.com\tsame\t\t0\t0\t0\t0\tH1";
  {
    std::ofstream table(treetest::store().config + "/POPRETREIVER.TAB", std::ios::binary);
    table << line << "\r\n" << line << "\r\n";
  }
  Json reply;
  open("anna", &reply);
  const Json* list = treetest::findControl(reply, "POP Retrieval", "lvwItems");
  ASSERT_NE(list, nullptr) << zv::writeJson(reply);
  ASSERT_EQ(list->member("rows")->items.size(), 2u) << zv::writeJson(*list);
  EXPECT_NE(text(list->member("rows")->items.at(0).member("key")), text(list->member("rows")->items.at(1).member("key")));
}

TEST_F(MailboxRetrieval, TheDialogsChecksInOrderThenTheValuesTrimmedAndStored) {
  SheetDriver sheet = open("anna");
  struct Step {
    std::string set;
    const char* message;
    const char* focus;
  };
  const std::string name67 = std::string(63, 'a') + ".com";
  const std::string name68 = std::string(64, 'a') + ".com";
  const Step steps[] = {
      {R"({"txtMailserver":"   "})", "You must enter a mail server.", "txtMailserver"},
      {R"({"txtMailserver":"pop_1.example.com"})", "You must enter a domain name or IP address for the mail server.",
       "txtMailserver"},
      {R"({"txtMailserver":"-pop.example.com"})", "You must enter a domain name or IP address for the mail server.",
       "txtMailserver"},
      {R"({"txtMailserver":"pop.example.com."})", "You must enter a domain name or IP address for the mail server.",
       "txtMailserver"},
      {R"({"txtMailserver":")" + name68 + R"("})", "You must enter a domain name or IP address for the mail server.",
       "txtMailserver"},
      {R"({"txtMailserver":")" + name67 + R"(","txtPort":""})", "You must enter a port.", "txtPort"},
      {R"({"txtMailserver":"192.168.10.20","txtPort":"99999999999"})", "The port must be a number.", "txtPort"},
      {R"({"txtPort":"2147483648"})", "The port must be a number.", "txtPort"},
      {R"({"txtPort":"2147483647"})", "You must enter a username.", "txtUsername"},
      {R"({"txtUsername":"u"})", "You must enter a password.", "txtPassword"},
      {R"({"txtUsername":"u\tv","txtPassword":"p"})", "The username must not contain a tab or a line break.",
       "txtUsername"},
      {R"({"txtUsername":"u","txtPassword":"p\tq"})", "The password must not contain a tab or a line break.",
       "txtPassword"},
  };
  std::string answers = "[";
  for (const Step& step : steps) answers += formAnswer(step.set) + R"(,"ok",)";
  answers += R"("cancel"])";
  Json reply = press(sheet, "cmdAdd", answers);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::vector<std::string> expected;
  for (const Step& step : steps) expected.push_back(std::string(step.message) + "|warning|Error");
  EXPECT_EQ(messages(reply), expected);
  // The form as shown again after each refusal: the focus on the box named.
  std::vector<const Json*> shown = forms(reply);
  ASSERT_GE(shown.size(), std::size(steps) + 1) << zv::writeJson(reply);
  const Json* first = shown.front();
  EXPECT_EQ(text(first->member("title")), "POP Retrieval");
  EXPECT_EQ(text(formControl(*first, "txtPort")->member("value")), "110");
  EXPECT_EQ(text(formControl(*first, "chkEnabled")->member("value")), "1");
  EXPECT_EQ(text(formControl(*first, "chkOnlynew")->member("value")), "0");
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(text(shown[shown.size() - std::size(steps) + i]->member("focus")), steps[i].focus) << steps[i].message;
  EXPECT_TRUE(accounts().empty());

  // Letters typed into the port are dropped; blanks trimmed; the switches.
  reply = press(sheet, "cmdAdd",
                "[" +
                    formAnswer(R"({"txtMailserver":"  pop.example.com  ","txtPort":"2a1b10","txtUsername":"  bob  ",)"
                               R"("txtPassword":"  pw  ","chkAPOP":"1","chkOnlynew":"1","chkEnabled":"0"})") +
                    "]");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(accounts(), (std::vector<Account>{{"company", "anna", "pop.example.com", 2110, "bob", "pw", 0, 1, 1, 1, 0, 0}}));
  EXPECT_EQ(rowsOf(reply), (std::vector<std::vector<std::string>>{{"pop.example.com", "bob", "Disabled", "2110"}}));
  // Blanks only: the checks pass and the user name is stored empty.
  reply = press(sheet, "cmdAdd",
                "[" + formAnswer(R"({"txtMailserver":"10.0.0.1","txtUsername":"   ","txtPassword":"pw"})") + "]");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  ASSERT_EQ(accounts().size(), 2u);
  EXPECT_EQ(accounts()[1].user, "");
  EXPECT_EQ(accounts()[1].status, 1);
  EXPECT_EQ(accounts()[1].onlyNew, 0);
  // The page is never marked changed: the sheet's Cancel undoes nothing.
  EXPECT_TRUE(treetest::changedPages(reply).empty());
  sheet.cancel();
  EXPECT_EQ(accounts().size(), 2u);
}

TEST_F(MailboxRetrieval, EditKeepsOrReplacesThePasswordAndMovesTheAccount) {
  seed({"company", "anna", "pop.example.com", 110, "anna.remote", "Stored-Pw1", 1, 0, 1, 1, 10, 5});
  SheetDriver sheet = open("anna");
  // The marker stands for the stored password; OK keeps it.
  Json reply = press(sheet, "cmdEdit",
                     "[" + formAnswer(R"({"txtMailserver":"mail.example.org","txtPort":"995","chkOnlynew":"0"})") + "]");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  ASSERT_FALSE(forms(reply).empty()) << zv::writeJson(reply);
  const Json& shown = *forms(reply).front();
  EXPECT_EQ(text(formControl(shown, "txtMailserver")->member("value")), "pop.example.com");
  EXPECT_EQ(text(formControl(shown, "txtPort")->member("value")), "110");
  EXPECT_EQ(text(formControl(shown, "txtUsername")->member("value")), "anna.remote");
  EXPECT_EQ(text(formControl(shown, "txtPassword")->member("value")), zv::console::Control::kPasswordMarker);
  EXPECT_EQ(text(formControl(shown, "chkOnlynew")->member("value")), "1");
  EXPECT_EQ(text(formControl(shown, "chkEnabled")->member("value")), "1");
  EXPECT_EQ(text(formControl(shown, "chkAPOP")->member("value")), "0");
  EXPECT_EQ(zv::writeJson(reply).find("Stored-Pw1"), std::string::npos);
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(accounts(),
            (std::vector<Account>{{"company", "anna", "mail.example.org", 995, "anna.remote", "Stored-Pw1", 1, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(rowsOf(reply), (std::vector<std::vector<std::string>>{{"mail.example.org", "anna.remote", "Enabled", "995"}}));

  // A typed password replaces it; the user name moves too.
  reply = press(sheet, "cmdEdit",
                "[" + formAnswer(R"({"txtUsername":"anna2","txtPassword":"Typed-Pw2","chkEnabled":"0","chkAPOP":"1"})") +
                    "]");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(accounts(),
            (std::vector<Account>{{"company", "anna", "mail.example.org", 995, "anna2", "Typed-Pw2", 0, 1, 0, 0, 0, 0}}));

  // Cancel, and the close box, write nothing.
  for (const std::string& answer :
       {formAnswer(R"({"txtMailserver":"x.example.com","txtPassword":"other"})", "cmdCancel"), std::string(R"("cancel")")}) {
    reply = press(sheet, "cmdEdit", "[" + answer + "]");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    EXPECT_EQ(accounts().at(0).server, "mail.example.org") << answer;
    EXPECT_EQ(accounts().at(0).password, "Typed-Pw2") << answer;
  }
  reply = press(sheet, "cmdAdd", "[" + formAnswer(R"({"txtMailserver":"y.example.com","txtUsername":"y",)"
                                                  R"("txtPassword":"y"})", "cmdCancel") + "]");
  EXPECT_EQ(accounts().size(), 1u);
}

TEST_F(MailboxRetrieval, DeleteAsksAndRemovesOnlyOnYes) {
  seed({"company", "anna", "pop.example.com", 110, "one", "pw1", 1});
  seed({"company", "anna", "pop.example.com", 995, "two", "pw2", 1});
  seed({"company", "bert", "pop.example.com", 110, "bert", "pw3", 1});
  SheetDriver sheet = open("anna");
  sheet.set("POP Retrieval", "lvwItems", quoted("company-pop.example.com-995-two"));
  Json reply = press(sheet, "cmdDelete", R"(["no"])");
  ASSERT_EQ(at(reply, "prompts").items.size(), 1u) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.text")), "Are you sure you wish to delete the selected POP retrieval item?");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Delete?");
  EXPECT_EQ(text(&at(reply, "prompts.0.buttons")), "yesno");
  EXPECT_EQ(accounts().size(), 3u);
  reply = press(sheet, "cmdDelete", R"(["yes"])");
  EXPECT_EQ(rowsOf(reply), (std::vector<std::vector<std::string>>{{"pop.example.com", "one", "Enabled", "110"}}));
  ASSERT_EQ(accounts().size(), 2u);
  EXPECT_EQ(accounts()[0].user, "one");
  EXPECT_EQ(accounts()[1].user, "bert");
  reply = press(sheet, "cmdDelete", R"(["yes"])");
  EXPECT_TRUE(rowsOf(reply).empty());
  EXPECT_FALSE(treetest::enabledOf(reply, "POP Retrieval", "cmdEdit"));
  EXPECT_FALSE(treetest::enabledOf(reply, "POP Retrieval", "cmdDelete"));
  EXPECT_EQ(accounts().size(), 1u);
}

}  // namespace
}  // namespace svctest
