// The SMTP sheet's pages and dialogs through the request protocol over this
// machine's registry (and a server taken for remote on loopback): the page
// life (nothing marked by loading, one restart notice per sheet, a refused
// check keeping earlier writes), each page's load against its stored values
// and its apply as the values written and where a check stops it, the
// dialogs' own writes, passwords that never leave the host, and a
// zelvane-admin script transcript read back with zvreg.
#include <algorithm>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/smtp/smtp_checks.h"
#include "admin/smtp/tests/smtp_test_support.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/api_session.h"
#include "platform/console-web/web_console.h"
#include "platform/console/tests/console_test_support.h"

namespace smtptest {
namespace {

// Tests compare this as a complete box text, mostly as the sole element of the list apply()
// returns, so a reworded notice, a second notice or an extra box beside it fails them. The script
// test also searches a whole transcript for it.
constexpr char kNotice[] =
    "The changes you have made require a restart of the SMTP service before they become active.";
const std::string kAuthKey = std::string(kSmtp) + "\\Providers\\Authentication";
// Unlike kAuthKey this path is spelled out in full and not built from kSmtp: the POP before SMTP
// values live outside the connector key, while the authentication source, user name and password
// live under it. The relay tests read both to see that a value landed in the right one.
constexpr char kLoginKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";

// The General page, which every sheet opens on, passes its checks; the
// relay page's values outside the connector key are missing.
void seedGeneral(const std::string& host = "") {
  // The values are removed instead of zeroed, so the Relay page meets missing values and has to
  // fall back on its own defaults. Tests that need other values set them after this has run.
  for (const char* name : {"Authentication Source", "SMTP Connector Username", "SMTP Connector Password"})
    removeValue(kAuthKey, name);
  for (const char* name : {"POP Before SMTP", "POP Before SMTP Time"}) removeValue(kLoginKey, name);
  // The names and the sender address satisfy the checks the General page runs at apply. Without
  // them a test of another page could be stopped by a General message it did not ask for.
  setText(kSmtp, "Local Domain Name", "example.com");
  setText(kSmtp, "Host Name", "mail.example.com");
  setText(kSmtp, "Bad Mail Notification Sender Address", "postmaster@example.com");
  treetest::Builder(host).addressMap("company", "[SMTP:postmaster@example.com]", "[SF:company/postmaster]");
}

// The texts of the message boxes of a reply.
std::vector<std::string> messageTexts(const Json& reply) {
  // Only boxes of kind "message" are kept, in the order they appeared; entry forms, text inputs
  // and viewers are skipped. An index into this list can thus differ from the index given to
  // prompt(), which is used with 1 where an entry form came first.
  std::vector<std::string> out;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "message") out.push_back(text(p.member("text")));
  return out;
}

// Fixture that drives one property sheet through JSON requests. open() obtains the sheet id,
// show() picks the page the control helpers address, and each request leaves its reply in last_,
// from which state(), items(), changed(), focus() and form() read. Those readers send nothing, so
// they describe the sheet as of the latest reply, not as it is now.
class Sheet : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seeds come after freshSmtp() because they are additions to the state it prepares. The
    // folders it returns are kept for comparison with the paths the Logging page shows.
    folders_ = freshSmtp();
    seedGeneral();
    // The Inbound page refuses an apply without an advertised size, the
    // Security page one without a number of errors.
    setDword(kSmtp, "Maximum Conversation Errors", 10);
    setText(std::string(kSmtp) + "\\Extensions\\DATA", "Data", "10485760");
  }

  // A test that wants the remote console assigns remote_ before open(), so that the sheet and the
  // requests that follow go to the same console. Resetting remote_ switches back to own_ for the
  // next sheet.
  Console& console() { return remote_ ? *remote_ : own_; }
  // Opens the SMTP sheet (again) and shows a page; the sheet's id.
  int open(const std::string& page, const std::string& server = "localhost") {
    // The id is stored before show() runs, because show() sends its request with id_. An earlier
    // sheet is not closed here; tests send "cancel" themselves before opening the next one.
    Json reply = console()(R"({"do":"verb","verb":"properties","path":)" + smtpPath({}, server) + "}");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    id_ = sheetId(reply);
    return show(page);
  }
  // page_ changes before the request goes out, since set(), press() and state() all work on it.
  // The reply counts as ok even when loading raised a box that still waits, as the failed load of
  // the IP Blocking page shows.
  int show(const std::string& page) {
    page_ = page;
    last_ = request("page", R"(,"page":")" + page + R"(")");
    EXPECT_TRUE(ok(last_)) << zv::writeJson(last_);
    return id_;
  }
  // The extra text is pasted in unescaped, so it must start with a comma and be valid JSON
  // members. For example, "page" with ,"page":"Inbound" on sheet 3 becomes
  // {"do":"page","sheet":3,"page":"Inbound"}.
  Json request(const std::string& what, const std::string& more = "") {
    last_ = console()(R"({"do":")" + what + R"(","sheet":)" + std::to_string(id_) + more + "}");
    return last_;
  }
  // The value goes through quoted(), so blanks, quotes and backslashes arrive as typed. The page
  // and control names are pasted as they stand and must not need escaping.
  Json set(const std::string& control, const std::string& value) {
    return request("set", R"(,"page":")" + page_ + R"(","control":")" + control + R"(","value":)" + quoted(value));
  }
  // For controls whose value is an array, such as a tick list given ["EHLO","VRFY"]. Through set()
  // the same text would arrive as one string. The array replaces the whole set of ticks, so
  // entries it leaves out become unticked.
  Json setJson(const std::string& control, const std::string& json) {
    return request("set", R"(,"page":")" + page_ + R"(","control":")" + control + R"(","value":)" + json);
  }
  // The answers are consumed in turn by the boxes and forms the press raises. When they run out,
  // the dialog that still waits comes back as the pending form; with the default empty list a
  // press therefore leaves its dialog open for onForm().
  Json press(const std::string& control, const std::string& answers = "[]") {
    return request("press", R"(,"page":")" + page_ + R"(","control":")" + control + R"(","answers":)" + answers);
  }
  // The message boxes of an apply (answered with OK, or as given).
  std::vector<std::string> apply(const std::string& answers = R"(["ok","ok","ok"])") {
    // Three "ok" answers are more than the pages tested here need, and surplus ones do no harm. An
    // empty result means the apply raised no message box, which tests use as the sign that it
    // passed without a restart notice.
    return boxes(request("apply", R"(,"answers":)" + answers));
  }
  static std::vector<std::string> boxes(const Json& reply) { return messageTexts(reply); }
  // A control of the shown page: its value, then " disabled" and " hidden".
  std::string state(const std::string& control) {
    const Json* c = sheetControl(sheetOf(last_), page_, control);
    if (!c) return "<none>";
    std::string out = text(c->member("value"));
    if (!c->member("enabled")->boolean) out += " disabled";
    if (!c->member("visible")->boolean) out += " hidden";
    return out;
  }
  // The control must exist on the shown page, as its items are read without the check that state()
  // makes. For a combo box or list this gives the lines offered, whereas state() gives the choice.
  std::vector<std::string> items(const std::string& control) {
    std::vector<std::string> out;
    for (const auto& item : sheetControl(sheetOf(last_), page_, control)->member("items")->items)
      out.push_back(item.text);
    return out;
  }
  // Pages are looked up by title in the last reply. The returned reference points into last_, so
  // it is void after the next request; the sheet object serves as the return value once a missing
  // page has been reported.
  const Json& page() {
    for (const auto& one : at(last_, "sheet.pages").items)
      if (text(one.member("title")) == page_) return one;
    ADD_FAILURE() << "no page " << page_;
    return at(last_, "sheet");
  }
  // The mark belongs to the shown page alone. Dialogs that write for themselves are recognised in
  // these tests by this staying false after they close.
  bool changed() { return page().member("changed")->boolean; }
  std::string focus() { return text(page().member("focus")); }
  // The pending form of the last reply.
  const Json& form() { return *last_.member("pending")->member("form"); }
  // The form id is taken from the previous reply while the request text is still being built,
  // before the assignment overwrites last_. Chains of calls work because each reply carries the
  // form again for as long as it stays open; after a button that closes it there is no id left to
  // read.
  Json onForm(const std::string& what, const std::string& control, const std::string& more = "") {
    last_ = console()(R"({"do":")" + what + R"(","form":)" + std::to_string(at(form(), "id").integer) +
                      R"(,"control":")" + control + R"(")" + more + "}");
    return last_;
  }
  std::vector<std::string> formItems(const std::string& control) {
    std::vector<std::string> out;
    for (const auto& item : formControl(form(), control)->member("items")->items) out.push_back(item.text);
    return out;
  }

  Folders folders_;
  Console own_;
  std::unique_ptr<Console> remote_;
  Json last_;
  int id_ = 0;
  std::string page_;
};

// ---- The page life.

TEST_F(Sheet, LoadingMarksNothingAndTheNoticeComesOncePerSheet) {
  // A port other than 25 is stored so that loading has to put a real value into the box. A page
  // that confused its own filling with typing would come out marked here.
  setDword(kSmtp, "Listen Port", 2525);
  open("General");
  EXPECT_FALSE(changed());
  for (const char* title : {"Inbound", "Delivery", "Security", "Logging", "Sender Policy Framework"}) {
    show(title);
    EXPECT_FALSE(changed()) << title;
  }
  // A page without restarts never shows it nor uses up the sheet's notice.
  show("Delivery");
  set("txtFirstRetry", "20");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "First Message Retry Interval"), "dword:20");
  // Two pages with restart edits: one notice, from the first in tab order.
  show("General");
  set("txtDNS", "192.0.2.53");
  show("Inbound");
  set("txtSMTPPort", "2526");
  // Both visited pages have an edit that needs a restart, yet the list holds one notice. Its icon
  // tells which page raised it: "warning" belongs to General, "information" to Inbound.
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "warning");
  EXPECT_EQ(stored(kSmtp, "Listen Port"), "dword:2526");
  set("txtSMTPPort", "2527");
  // The port is changed once more on the same sheet. The value would ask for a restart again, but
  // this sheet has already shown its notice, so the apply stays silent.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  request("cancel");
  // A new sheet has a notice of its own; the Inbound page's is an information box.
  open("Inbound");
  set("chkSSL", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "information");
  // An apply of a page without a change on it shows none.
  request("cancel");
  // Inbound is loaded and left untouched before the edit on Delivery. Had the visit alone counted
  // as a change, the apply would raise the Inbound notice.
  open("Delivery");
  show("Inbound");
  show("Delivery");
  set("chkNoNDR", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{});
}

TEST_F(Sheet, EveryPageHasAHelpTopicOfTheWebConsole) {
  open("General");
  size_t topics = 0;
  for (const auto& one : at(last_, "sheet.pages").items) {
    const std::string topic = text(one.member("help"));
    // A page without a help member reads as "<missing>" and is skipped. The fixed total at the end
    // makes up for that: a page that loses its topic lowers the count and fails the test.
    if (topic == "<missing>") continue;
    ASSERT_EQ(topic.rfind("zvhelp.chm::/", 0), 0u) << topic;
    // The 13 characters cut off are the prefix "zvhelp.chm::/" checked just above. What remains is
    // a path below the web console's help folder, where the topic file must exist.
    const std::string file = std::string(ZV_SOURCE_DIR) + "/platform/console-web/help/" + topic.substr(13);
    EXPECT_TRUE(testsupport::Exists(file)) << file;
    ++topics;
  }
  EXPECT_EQ(topics, 15u);
}

// ---- General.

TEST_F(Sheet, GeneralChecksInOrderAndWritesAllFourWithTheMechanisms) {
  struct Case {
    const char* control;
    const char* value;
    const char* message;
    const char* focus;
  };
  const Case cases[] = {
      {"txtLocalDomainName", "  ", "You need to enter a local domain name.", "txtLocalDomainName"},
      {"txtLocalDomainName", "mailhost", "You need to enter a valid domain name for the Local Domain Name.",
       "txtLocalDomainName"},
      {"txtLocalDomainName", "-example.com", "You need to enter a valid domain name for the Local Domain Name.",
       "txtLocalDomainName"},
      {"txtHostname", "", "You need to enter a default mail domain name.", "txtHostname"},
      {"txtHostname", "mail.example.com.", "The host name needs to be a valid domain name.", "txtHostname"},
      {"txtDNS", "192.0.2.1,192.0.2.2",
       "Invalid DNS server address. If you have multiple addresses, separate them with a space.", "txtDNS"},
      {"txtBadMailAddress", " ",
       "You need to enter the sender email address of notification messages (usually postmaster@ example.com )",
       "txtBadMailAddress"},
      {"txtBadMailAddress", " postmaster@example.com", "The notification sender email address is not valid.",
       "txtBadMailAddress"},
      {"txtBadMailAddress", "nobody@example.com",
       "The notification email address must be a valid address that has been configured for one of the local "
       "domains hosted within this Zelvane server.",
       "txtBadMailAddress"},
  };
  // The SASL mechanisms are one blank-separated text. "LOGIN NTLM" must load as the NTLM box
  // ticked and the CRAM box clear, which is checked for every case.
  setText(std::string(kSmtp) + "\\Extensions\\AUTH", "Code", "LOGIN NTLM");
  for (const Case& c : cases) {
    open("General");
    EXPECT_EQ(state("chkNTLM"), "1");
    EXPECT_EQ(state("chkCRAM"), "0");
    set("txtLocalDomainName", " example.com ");
    set(c.control, c.value);
    // A refused page stays marked, has the focus on the box at fault and leaves the stored domain
    // name as seeded. The sheet is cancelled after each case so the next one starts from the
    // registry again.
    EXPECT_EQ(apply(), std::vector<std::string>{c.message}) << c.value;
    EXPECT_EQ(text(prompt(last_, 0).member("title")), "Error");
    EXPECT_EQ(focus(), c.focus) << c.value;
    EXPECT_TRUE(changed());
    EXPECT_EQ(stored(kSmtp, "Local Domain Name"), "sz:example.com") << c.value;
    request("cancel");
  }
  // Passing: the names trimmed, the DNS list and the address as typed.
  open("General");
  set("txtLocalDomainName", "  example.com  ");
  set("txtHostname", " mx.example.com");
  set("txtDNS", "192.0.2.1  192.0.2.2 ");
  set("chkNTLM", "0");
  set("chkCRAM", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(stored(kSmtp, "Local Domain Name"), "sz:example.com");
  EXPECT_EQ(stored(kSmtp, "Host Name"), "sz:mx.example.com");
  // The double blank and the trailing blank survive, so the DNS check accepts runs of blanks as
  // separators but the text is stored without tidying. A comma in the same place is what the
  // refused case above uses.
  EXPECT_EQ(stored(kSmtp, "Local DNS Server List"), "sz:192.0.2.1  192.0.2.2 ");
  EXPECT_EQ(stored(kSmtp, "Bad Mail Notification Sender Address"), "sz:postmaster@example.com");
  // LOGIN has no box among those set here and stays in front. NTLM was unticked and leaves the
  // list, CRAM-MD5 was ticked and joins it, giving "LOGIN CRAM-MD5"; the separate CRAM-MD5 switch
  // must agree with the list.
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\AUTH", "Code"), "sz:LOGIN CRAM-MD5");
  EXPECT_EQ(stored(kSmtp, "CRAM-MD5 Authentication Enabled"), "dword:1");
  set("chkCRAM", "0");
  apply();
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\AUTH", "Code"), "sz:LOGIN");
  EXPECT_EQ(stored(kSmtp, "CRAM-MD5 Authentication Enabled"), "dword:0");
}

// ---- Delivery.

TEST_F(Sheet, DeliveryCarriesTheDelayModeInOneValue) {
  struct Case {
    int stored;  // -1: missing
    const char* option;
    const char* oneRetry;
    const char* delayBox;
  };
  // One number carries two controls: 0 sends delay notices, 1 never does, and 2 sends them with
  // the one-retry box ticked. A missing value behaves as 0. An unknown number such as 5 selects
  // neither option, leaves the delay box enabled and must come through an apply unharmed.
  const Case cases[] = {
      {0, "Send delay notifications after", "0", "30"},
      {1, "Never send delivery delay notifications", "0 disabled", "30 disabled"},
      {2, "Send delay notifications after", "1", "30"},
      {5, "", "0", "30"},
      {-1, "Send delay notifications after", "0", "30"},
  };
  for (const Case& c : cases) {
    if (c.stored < 0) removeValue(kSmtp, "No Delay Notification Generation");
    else setDword(kSmtp, "No Delay Notification Generation", c.stored);
    setDword(kSmtp, "Delay Notification Time", 30);
    removeValue(kSmtp, "First Message Retry Interval");
    removeValue(kSmtp, "No NDR Generation");
    open("Delivery");
    // For the stored 5 the option group reads as empty text, since neither button is chosen. This
    // is what later keeps the apply from replacing the 5.
    EXPECT_EQ(state("optDelay"), c.option) << c.stored;
    EXPECT_EQ(state("chkOneRetry"), c.oneRetry) << c.stored;
    EXPECT_EQ(state("txtDelayTime"), c.delayBox) << c.stored;
    EXPECT_EQ(state("txtFirstRetry"), "15");
    // Unchanged but applied: the same code again; neither option writes neither value.
    setDword(kSmtp, "Delay Notification Time", 99);
    set("chkNoNDR", "1");
    // The NDR box is ticked only to give the page a change to apply. The registry's delay time was
    // moved to 99 after loading, so a rewrite from the box, which still holds 30, can be told from
    // a value left alone.
    EXPECT_EQ(apply(), std::vector<std::string>{});
    EXPECT_EQ(stored(kSmtp, "No Delay Notification Generation"),
              c.stored == 5 ? "dword:5" : c.stored == -1 ? "dword:0" : "dword:" + std::to_string(c.stored));
    // Modes 0 and 2 and the missing one write the 30 from the box over the 99. Mode 1 and the
    // unknown 5 skip the time, so the 99 remains.
    EXPECT_EQ(stored(kSmtp, "Delay Notification Time"), c.stored == 1 || c.stored == 5 ? "dword:99" : "dword:30");
    request("cancel");
  }
  // A retry box that is no number stops everything; an emptied lifetime
  // fails in its conversion after the four intervals.
  setDword(kSmtp, "Outbound Failed Message Lifetime", 3);
  open("Delivery");
  set("txtSecondRetry", "");
  set("txtFirstRetry", "7");
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter a valid retry value."});
  EXPECT_EQ(focus(), "txtSecondRetry");
  // The 15 comes from the applies in the loop, which stored the default shown for a missing value.
  // The 7 typed in the first box is not written, because the four retry boxes are checked before
  // the first write.
  EXPECT_EQ(stored(kSmtp, "First Message Retry Interval"), "dword:15");
  set("txtSecondRetry", "0");
  set("txtFailedMessageLifetime", "");
  const auto shown = apply();
  ASSERT_EQ(shown.size(), 1u);
  // Only the beginning is compared, because the rest of the text comes from the failed conversion.
  // The same is done for the conversion errors of the other pages.
  EXPECT_EQ(shown[0].rfind("Error saving delivery options:", 0), 0u) << shown[0];
  // The refused apply has still stored the new intervals, 7 and 0 among them, while the lifetime
  // keeps its old 3. Writes made before a conversion error are not rolled back.
  EXPECT_EQ(stored(kSmtp, "First Message Retry Interval"), "dword:7");
  EXPECT_EQ(stored(kSmtp, "Second Message Retry Interval"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Outbound Failed Message Lifetime"), "dword:3");
  // Letters cannot be typed into a number box.
  set("txtThirdRetry", "4x5");
  EXPECT_EQ(state("txtThirdRetry"), "45");
}

// ---- Smart Host.

TEST_F(Sheet, SmartHostEncodesThePortAndKeepsTheStoredPassword) {
  struct Case {
    const char* stored;
    const char* host;
    const char* port;
    const char* typedPort;  // null: unchanged
    const char* written;
  };
  // Loading splits at the colons and drops a third part, so "relay.example.net:2525:9" shows port
  // 2525. Saving omits the port only when its text is exactly "25": "025" is kept as typed, and an
  // empty port box leaves a bare colon at the end.
  const Case cases[] = {
      {"relay.example.net:2525", "relay.example.net", "2525", nullptr, "relay.example.net:2525"},
      {"relay.example.net", "relay.example.net", "25", nullptr, "relay.example.net"},
      {"relay.example.net:25", "relay.example.net", "25", nullptr, "relay.example.net"},
      {"relay.example.net:2525:9", "relay.example.net", "2525", "25", "relay.example.net"},
      {"relay.example.net", "relay.example.net", "25", "", "relay.example.net:"},
      {"relay.example.net", "relay.example.net", "25", "025", "relay.example.net:025"},
  };
  setDword(kSmtp, "Outbound Authentication Status", 1);
  setText(kSmtp, "Outbound Username", "relayuser");
  setText(kSmtp, "Outbound Password", "s3cret-pw");
  for (const Case& c : cases) {
    setDword(kSmtp, "Forward All Outbound Enabled", 1);
    setText(kSmtp, "Forward All Outbound Host", c.stored);
    open("Smart Host");
    // Ticking the enabled box while loading marks the page.
    EXPECT_TRUE(changed());
    EXPECT_EQ(state("txtHost"), c.host);
    EXPECT_EQ(state("txtPort"), c.port);
    EXPECT_EQ(state("txtAccountName"), "relayuser");
    // The box holds a marker instead of the password, and the complete reply is searched to show
    // that the password went out nowhere else. Applying with the marker untouched means keep, so
    // the stored password is the same afterwards.
    EXPECT_EQ(state("txtPassword"), zv::console::Control::kPasswordMarker);
    EXPECT_EQ(zv::writeJson(last_).find("s3cret-pw"), std::string::npos);
    if (c.typedPort) set("txtPort", c.typedPort);
    EXPECT_EQ(apply(), std::vector<std::string>{}) << c.stored;
    EXPECT_EQ(stored(kSmtp, "Forward All Outbound Host"), std::string("sz:") + c.written);
    EXPECT_EQ(stored(kSmtp, "Outbound Password"), "sz:s3cret-pw");
    request("cancel");
  }
  // Off: everything greyed; an empty account still stops the apply after
  // the switch and the host.
  open("Smart Host");
  set("chkEnabled", "0");
  EXPECT_EQ(state("txtHost"), "relay.example.net disabled");
  EXPECT_EQ(state("chkSMTPAuth"), "1 disabled");
  EXPECT_EQ(state("txtAccountName"), "relayuser disabled");
  // The user name is emptied behind the open sheet. The sheet opened after the cancel loads it,
  // which gives the apply below an account check that fails.
  setText(kSmtp, "Outbound Username", "");
  request("cancel");
  setText(kSmtp, "Forward All Outbound Host", "old.example.net");
  setDword(kSmtp, "Forward All Outbound Enabled", 0);
  setDword(kSmtp, "Outbound Authentication Status", 1);
  removeValue(kSmtp, "SmartHost Processing Mode");
  open("Smart Host");
  // With forwarding stored as off, loading ticks nothing and leaves the page unmarked. Ticking and
  // unticking then marks it without altering the value, so that the apply reaches this page.
  EXPECT_FALSE(changed());
  set("chkEnabled", "1");
  set("chkEnabled", "0");
  // The account is checked although forwarding is off, because authentication itself is stored as
  // on. The processing mode comes after that check and therefore stays missing, which stored()
  // reports as "" and not as "sz:".
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter an account name."});
  EXPECT_EQ(focus(), "txtAccountName");
  EXPECT_EQ(stored(kSmtp, "Forward All Outbound Enabled"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Forward All Outbound Host"), "sz:old.example.net");
  EXPECT_EQ(stored(kSmtp, "SmartHost Processing Mode"), "");
  request("cancel");
  // Enabled with no host: a plain box, nothing written.
  open("Smart Host");
  set("chkEnabled", "1");
  set("txtHost", " ");
  EXPECT_EQ(apply(), std::vector<std::string>{"You must enter a server to forward email to."});
  // An empty icon is the mark of a plain box. The blank host counts as no host, and here the check
  // comes before the first write, so the switch stays 0.
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "");
  EXPECT_EQ(stored(kSmtp, "Forward All Outbound Enabled"), "dword:0");
}

// ---- Advanced SMTP and the domain literals.

TEST_F(Sheet, AdvancedWritesAllTenCommandsAndOnlyTheyAskForARestart) {
  const std::string commands = std::string(kSmtp) + "\\commands";
  setDword(commands, "EXPN", 1);
  // A 2 is stored on purpose: only 1 counts as ticked, so VRFY must load clear. The first apply
  // then turns the 2 into 0.
  setDword(commands, "VRFY", 2);
  setText(kSmtp, "Alternate CatchAll Header", "X-Original-To");
  open("Advanced SMTP");
  EXPECT_EQ(items("lstSMTPCommands"), (std::vector<std::string>{"AUTH", "EHLO", "EXPN", "HELP", "RSET", "SAML", "SEND",
                                                                "SOML", "TURN", "VRFY"}));
  EXPECT_EQ(state("lstSMTPCommands"), R"(["EXPN"])");
  EXPECT_EQ(state("txtHeader"), "X-Original-To disabled");
  // The catch-all settings alone: written, no notice; the header kept when unticked.
  set("chkCatchallHeader", "1");
  set("txtHeader", "");
  // The header box can be emptied and saved while its switch is on. That the value then reads
  // "sz:" shows it was written as empty text and not removed.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "Alternate CatchAll Header"), "sz:");
  EXPECT_EQ(stored(kSmtp, "Alternate CatchAll Header Enabled"), "dword:1");
  // The command list was not edited, yet all ten values are written: the missing ones and the odd
  // 2 of VRFY become 0, and EXPN keeps its 1.
  for (const char* command : {"AUTH", "EHLO", "EXPN", "HELP", "RSET", "SAML", "SEND", "SOML", "TURN", "VRFY"})
    EXPECT_EQ(stored(commands, command), std::string("dword:") + (std::string(command) == "EXPN" ? "1" : "0"))
        << command;
  setJson("lstSMTPCommands", R"(["EHLO","VRFY"])");
  // The new tick list differs from the loaded one, and that is what asks for the restart. EXPN is
  // missing from the array and is therefore switched off.
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(stored(commands, "EXPN"), "dword:0");
  EXPECT_EQ(stored(commands, "VRFY"), "dword:1");
}

TEST_F(Sheet, DomainLiteralsLoadUpToAnEmptyFieldAndWriteAtOK) {
  setText(kSmtp, "Local IP Addresses", "10.0.0.1;;10.0.0.2");
  open("Security");
  press("cmdExtraDomain");
  EXPECT_EQ(text(form().member("title")), "Domain Literal Addresses");
  EXPECT_EQ(formItems("lstAddresses"), std::vector<std::string>{"10.0.0.1"});
  // Patterns pass the IP address dialog, a bad address keeps it open.
  onForm("press", "cmdAddIP", R"(,"answers":[{"set":{"txtIP":" 192.168.*.* "},"press":"cmdOK"}])");
  onForm("press", "cmdAddIP",
         R"(,"answers":[{"set":{"txtIP":"300.1.1.1"},"press":"cmdOK"},"ok",{"set":{"txtIP":"192.168.1"},"press":"cmdOK"},"ok",{"press":"cmdCancel"}])");
  EXPECT_EQ(boxes(last_), (std::vector<std::string>{"You must enter a valid IP address.", "You must enter a valid IP address."}));
  bool asked = false;
  // The entry dialog has closed by now, but the reply keeps a record of the forms it showed, from
  // which the label can still be read. The label matters because the wildcard sentence belongs to
  // one of the dialog's two modes.
  for (const auto& p : at(last_, "prompts").items)
    if (text(p.member("kind")) == "form" && text(&at(p, "form.title")) == "Add IP address") {
      asked = true;
      EXPECT_EQ(text(formControl(at(p, "form"), "lblInfo")->member("label")),
                "Enter the IP address below. Wildcards can be used for IP address, for example 192.168.*.*");
    }
  EXPECT_TRUE(asked);
  EXPECT_EQ(formItems("lstAddresses"), (std::vector<std::string>{"10.0.0.1", "192.168.*.*"}));
  // Cancel writes nothing ...
  onForm("press", "cmdClose");
  EXPECT_EQ(stored(kSmtp, "Local IP Addresses"), "sz:10.0.0.1;;10.0.0.2");
  // The dialog writes for itself, so even a change made in it does not mark the Security page.
  EXPECT_FALSE(changed());
  // ... OK writes at once, whatever the sheet does afterwards.
  press("cmdExtraDomain");
  onForm("set", "lstAddresses", R"(,"value":"10.0.0.1")");
  onForm("press", "cmdRemoveIP");
  onForm("press", "cmdOK");
  request("cancel");
  EXPECT_EQ(stored(kSmtp, "Local IP Addresses"), "sz:");
}

// ---- Logging and the W3C dialog.

TEST_F(Sheet, LoggingDebugModesAndTheW3CDialog) {
  struct Case {
    int stored;
    const char* debug;
    const char* include;
    const char* written;  // after apply unchanged but for the activity switch
  };
  // Debug is one number: 0 is off, 1 a debug log, and 5 debug output included in the activity log,
  // which greys the plain debug box. Another number, such as 2, loads as off and is written back
  // as 0.
  const Case cases[] = {{0, "0", "0", "0"}, {1, "1", "0", "1"}, {5, "1 disabled", "1", "5"}, {2, "0", "0", "0"}};
  setDword(kSmtp, "Activity Log Enabled", 1);
  for (const Case& c : cases) {
    setDword(kSmtp, "Debug Enabled", c.stored);
    open("Logging");
    EXPECT_EQ(state("chkDebugLog"), c.debug) << c.stored;
    EXPECT_EQ(state("chkIncludeDebug"), c.include) << c.stored;
    set("chkActivityLog", "0");
    set("chkActivityLog", "1");
    apply();
    EXPECT_EQ(stored(kSmtp, "Debug Enabled"), std::string("dword:") + c.written) << c.stored;
    request("cancel");
  }
  // With the activity log off the include box keeps its tick, disabled, and still writes 5.
  setDword(kSmtp, "Debug Enabled", 5);
  open("Logging");
  set("chkActivityLog", "0");
  // The include box is greyed with its tick kept, and saving looks at the tick and not at whether
  // the box is enabled. That is how the 5 survives while the activity switch goes to 0.
  EXPECT_EQ(state("chkIncludeDebug"), "1 disabled");
  EXPECT_EQ(state("txtActivityLogPath"), folders_.activity + " disabled");
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(stored(kSmtp, "Debug Enabled"), "dword:5");
  EXPECT_EQ(stored(kSmtp, "Activity Log Enabled"), "dword:0");
  request("cancel");
  // W3C logging alone: no notice. The dialog shows Daily for an odd period
  // and writes its 16 values at OK, not at Cancel.
  const std::string fields = std::string(kSmtp) + "\\Logging\\W3C";
  // The frequency 7 matches none of the periods, so the dialog falls back to Daily and shows the
  // file name that goes with it. The 2 under "date" is a number that is neither on nor off.
  setDword(kSmtp, "W3C Logging Rollover Frequency", 7);
  setDword(fields, "c-ip", 1);
  setDword(fields, "date", 2);
  open("Logging");
  EXPECT_EQ(state("cmdSMTPLogging"), " disabled");
  set("chkEnableSMTPLogging", "1");
  press("cmdSMTPLogging");
  EXPECT_EQ(text(form().member("title")), "SMTP Logging");
  EXPECT_EQ(text(formControl(form(), "optPeriod")->member("value")), "Daily");
  EXPECT_EQ(text(formControl(form(), "lblLogName")->member("label")), "exyymmdd.log");
  // Only the field stored as 1 is ticked; "date" with its 2 is not. Its value stays 2 after the
  // Cancel, so the dialog does not tidy the registry merely by opening.
  EXPECT_EQ(text(formControl(form(), "lstProperties")->member("value")), R"J(["Client IP Address (c-ip)"])J");
  EXPECT_EQ(formItems("lstProperties")[7], "URI Strem (cs-uri-stem)");
  onForm("set", "lstProperties", R"J(,"value":["Date (date)","User Agent (cs(User-Agent))"])J");
  onForm("press", "cmdCancel");
  EXPECT_EQ(stored(fields, "date"), "dword:2");
  // The ticks set before the Cancel are forgotten and the dialog starts from the registry again.
  // This time the tick array names only the date, so c-ip goes from 1 to 0 and agent is written as
  // 0.
  press("cmdSMTPLogging", R"J([{"set":{"optPeriod":"Weekly","txtLogDir":"/var/w3c","lstProperties":["Date (date)"]},"press":"cmdOK"}])J");
  EXPECT_EQ(stored(kSmtp, "W3C Logging Rollover Frequency"), "dword:2");
  EXPECT_EQ(stored(kSmtp, "W3C Logging Directory"), "sz:/var/w3c");
  EXPECT_EQ(stored(fields, "date"), "dword:1");
  EXPECT_EQ(stored(fields, "c-ip"), "dword:0");
  EXPECT_EQ(stored(fields, "agent"), "dword:0");
  // The dialog's values are already stored at this point. This apply only saves the W3C switch,
  // which does not ask for a restart.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "W3C Logging Enabled"), "dword:1");
}

// ---- SPF.

TEST_F(Sheet, SPFPrefixRuleAndThePassThroughFlags) {
  // The two flags are carried along by the page without a visible control of their own. A stored 1
  // comes back as 1, while the 5 of the backup MX flag is written as 0.
  setDword(kSmtp, "SPF Use Trusted Forwarders", 1);
  setDword(kSmtp, "SPF Allow Backup MX", 5);
  setDword(kSmtp, "SPF Local Policy Status", 1);
  setText(kSmtp, "SPF Best Guess Policy", "a mx");
  open("Sender Policy Framework");
  // Checking off: the whitelist box keeps its tick, both disabled.
  EXPECT_EQ(state("chkLocalPolicy"), "1 disabled");
  EXPECT_EQ(state("txtLocalPolicy"), " disabled");
  // Hidden but still loaded: the control holds the stored flag so that the apply can write it
  // back. Leaving it out of the load would clear the flag for whoever saves the page.
  EXPECT_EQ(state("chkUseForwards"), "1 hidden");
  set("chkEnable", "1");
  EXPECT_EQ(state("txtLocalPolicy"), "");
  // An empty whitelist policy stops everything.
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter a local policy."});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning");
  EXPECT_EQ(focus(), "txtLocalPolicy");
  // The empty policy is found before the first write, so even the switch ticked on this page is
  // still missing from the registry.
  EXPECT_EQ(stored(kSmtp, "SPF Enabled"), "");
  struct Case {
    const char* typed;
    const char* written;
  };
  // One leading "v=spf1 " with its blank is taken off, whatever its case. "v=spf1" without a blank
  // does not match and stays, and of two prefixes only the first goes. "v=spf1 " passes the check
  // for an empty policy because that looks at the text as typed, and then stores an empty text.
  const Case cases[] = {{"V=SPF1 include:example.org", "include:example.org"},
                        {"v=spf1", "v=spf1"},
                        {"v=spf1 ", ""},
                        {"v=spf1 v=spf1 a", "v=spf1 a"}};
  for (const Case& c : cases) {
    set("txtLocalPolicy", c.typed);
    EXPECT_EQ(apply(), std::vector<std::string>{}) << c.typed;
    EXPECT_EQ(stored(kSmtp, "SPF Local Policy"), std::string("sz:") + c.written) << c.typed;
    // The box shows the shortened text after the apply, so box and registry agree and the next
    // apply does not start from the prefix again.
    EXPECT_EQ(state("txtLocalPolicy"), c.written);
  }
  EXPECT_EQ(stored(kSmtp, "SPF Enabled"), "dword:1");
  EXPECT_EQ(stored(kSmtp, "SPF Use Trusted Forwarders"), "dword:1");
  EXPECT_EQ(stored(kSmtp, "SPF Allow Backup MX"), "dword:0");
  // Cleared boxes: status 0, the texts left as stored.
  set("chkLocalPolicy", "0");
  set("txtNonePolicy", "ptr");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  // Clearing a box stores status 0 but leaves its policy text alone. The "ptr" typed for the other
  // policy is dropped for the same reason: its box is not ticked, so "a mx" remains.
  EXPECT_EQ(stored(kSmtp, "SPF Local Policy Status"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "SPF Local Policy"), "sz:v=spf1 a");
  EXPECT_EQ(stored(kSmtp, "SPF Best Guess Policy"), "sz:a mx");
}

// ---- The access control dialog.

// The access rules of one right and mode, as a script reads them.
std::vector<std::string> rules(const char* right, int mode) {
  std::vector<std::string> out;
  zv::console::BoundObject access("ZVAOSM.Access", "", false);
  // A hit fills the object with the row it found, which the loop reads from the same properties
  // that hold the search. The criteria must therefore be set again before the next call; otherwise
  // the found account and mask would narrow the search.
  auto filter = [&] {
    access.setText("Account", "");
    access.setText("AddressMask", "");
    access.setNumber("Mode", mode);
    access.setNumber("Status", -1);
    access.setText("Right", right);
  };
  filter();
  for (int32_t found = access.call("FindFirstAccess"); found == 1; found = access.call("FindNextAccess")) {
    out.push_back(access.text("AddressMask") + "/" + access.text("Account") + "/" + access.text("Status"));
    filter();
  }
  return out;
}

TEST_F(Sheet, AccessControlKeepsOneListPerDefaultAndStoresEveryChange) {
  open("Inbound");
  press("cmdSMTPAccessControl");
  EXPECT_EQ(text(form().member("title")), "Access Control");
  // No default stored: denied, and stored so.
  EXPECT_EQ(text(formControl(form(), "optAccess")->member("value")), "Denied access");
  // Opening the dialog is enough to write the missing default. Right and mode then decide which
  // rows are listed, with mode 0 going with access denied by default.
  EXPECT_EQ(stored(kSmtp, "Default Access Authorization"), "dword:0");
  // The first answer goes to the text box that asks for the mask. The second closes the failure
  // message if there is one and goes unused otherwise.
  auto add = [this](const std::string& mask) {
    return onForm("press", "cmdAdd", R"(,"answers":[{"text":)" + quoted(mask) + R"(},"ok"])");
  };
  add(" 192.168.* ");
  add("10.0.0.1");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{});
  // The mask is listed with its surrounding blanks, unlike an address typed into the Add IP
  // dialog, which is trimmed.
  EXPECT_EQ(formItems("lstAddress"), (std::vector<std::string>{" 192.168.* ", "10.0.0.1"}));
  // A mask with a control character would break the table: refused.
  for (const char* mask : {"10.1.1.1\t2", "10.1.1.1\r\n10.2.2.2"}) {
    add(mask);
    EXPECT_EQ(boxes(last_), std::vector<std::string>{"Failed to add SMTP access address."});
  }
  for (const auto& p : at(last_, "prompts").items)
    if (text(p.member("kind")) == "message") {
      EXPECT_EQ(text(p.member("icon")), "warning");
      EXPECT_EQ(text(p.member("title")), "Error");
    }
  // The rows are already in the table although the dialog is still open, and the refused masks
  // left none. Rows added here belong to the SYSTEM account with status 1.
  EXPECT_EQ(rules("CONNECT", 0), (std::vector<std::string>{" 192.168.* /SYSTEM/1", "10.0.0.1/SYSTEM/1"}));
  // The other default has a list of its own; nothing moves.
  onForm("set", "optAccess", R"(,"value":"Granted access")");
  // Changing the option stores the new default at once and reloads the list for the other mode.
  // The rows of the first mode are not moved or deleted, as switching back shows.
  EXPECT_EQ(stored(kSmtp, "Default Access Authorization"), "dword:1");
  EXPECT_EQ(formItems("lstAddress"), std::vector<std::string>{});
  add("172.16.*");
  onForm("set", "optAccess", R"(,"value":"Denied access")");
  EXPECT_EQ(formItems("lstAddress"), (std::vector<std::string>{" 192.168.* ", "10.0.0.1"}));
  // Remove: nothing without a row, else the row at once.
  onForm("press", "cmdDelete");
  onForm("set", "lstAddress", R"(,"value":"10.0.0.1")");
  onForm("press", "cmdDelete");
  // The first press of the remove button came without a selection after the list was reloaded, and
  // it took nothing away. The second removed exactly the chosen row, and the row of the other mode
  // is still there.
  EXPECT_EQ(rules("CONNECT", 0), std::vector<std::string>{" 192.168.* /SYSTEM/1"});
  EXPECT_EQ(rules("CONNECT", 1), std::vector<std::string>{"172.16.*/SYSTEM/1"});
  onForm("press", "cmdCancel");
  EXPECT_FALSE(changed());
  // The relay list from the Relay page: its own captions, right and default.
  setDword(kSmtp, "Allow SMTP Relay", 1);
  setDword(kSmtp, "Allow Relay For Privileged IP Ranges", 1);
  setDword(kSmtp, "Default Relay Access Authorization", 1);
  request("cancel");
  open("Relay");
  press("cmdIPs");
  EXPECT_EQ(formItems("optAccess"), (std::vector<std::string>{"Granted relay rights", "Denied relay rights"}));
  EXPECT_EQ(text(formControl(form(), "optAccess")->member("value")), "Granted relay rights");
  EXPECT_EQ(formItems("lstAddress"), std::vector<std::string>{});
  add("192.0.2.*");
  onForm("press", "cmdCancel");
  // Both dialogs share one table and are kept apart by the right. The new RELAY row must not show
  // up among the CONNECT rows of the same mode.
  EXPECT_EQ(rules("RELAY", 1), std::vector<std::string>{"192.0.2.*/SYSTEM/1"});
  EXPECT_EQ(rules("CONNECT", 1), std::vector<std::string>{"172.16.*/SYSTEM/1"});
  // A later connection dialog has the connection captions again.
  show("Inbound");
  press("cmdSMTPAccessControl");
  // The dialog was last used with the relay captions. Opening it from Inbound must set its own
  // captions again and not inherit those.
  EXPECT_EQ(formItems("optAccess"), (std::vector<std::string>{"Granted access", "Denied access"}));
}

// ---- Relay and its dialogs.

TEST_F(Sheet, RelayQuestionsFollowTheArmedFlag) {
  // Compared in full, including the line breaks and the blanks before and after them. Editing the
  // layout of the question in the page means editing it here too.
  const char* local =
      "You have chosen to open your mail server for relay by allowing emails to be relayed for people who \r\n"
      "set their sender address to one that exists on the server. This will cause your server to be abused by "
      "spamming \r\nif it is connected to the Internet. Are you sure you wish to do this?";
  setDword(kSmtp, "Allow SMTP Relay", 1);
  setDword(kSmtp, "Allow Relay For Local Sender Addresses", 1);
  open("Relay");
  // Armed at load: the first apply asks; No writes nothing and arms again.
  set("chkRelayForAuthenticated", "1");
  EXPECT_EQ(state("cmdAuthenticationMethod"), "");
  // Relay for local sender addresses was on at load, which arms the question. A No is checked for
  // three effects: the page stays marked, the new setting is not stored, and the next apply asks
  // again.
  EXPECT_EQ(apply(R"(["no"])"), std::vector<std::string>{local});
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "error");
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning!");
  EXPECT_TRUE(changed());
  EXPECT_EQ(stored(kSmtp, "Allow Relay For Authenticated Senders"), "");
  EXPECT_EQ(apply(R"(["yes","ok"])"), (std::vector<std::string>{local, kNotice}));
  EXPECT_EQ(stored(kSmtp, "Allow Relay For Authenticated Senders"), "dword:1");
  // Ticking relay for authenticated senders switches a second value, outside the Relay page's own
  // settings, along with it. The account source and the POP switch were missing and are now
  // written as 0.
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\nsauth", "Status"), "dword:1");
  EXPECT_EQ(stored(kAuthKey, "Authentication Source"), "dword:0");
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP"), "dword:0");
  // Disarmed after a Yes: no question at the next apply.
  set("chkRelayForAuthenticated", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  // Ticking privileged ranges arms again; with relay granted by default
  // only that question is asked.
  setDword(kSmtp, "Default Relay Access Authorization", 1);
  set("chkRelayforIP", "1");
  // The local sender setting is still on, but with relay granted by default the broader question
  // replaces the one about local senders. The answer list has a single Yes, so a second question
  // would remain unanswered.
  const auto asked = apply(R"(["yes"])");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("You have chosen to open your mail server for relay by granting all computers", 0), 0u);
  EXPECT_EQ(stored(kSmtp, "Allow Relay For Privileged IP Ranges"), "dword:1");
  // Unticking relay asks; Cancel puts the tick back.
  EXPECT_TRUE(boxes(set("chkAllowRelay", "0")).empty());
  // Unticking relay asks at once and not at apply. The question is a form with buttons of its own,
  // so it does not count as a message box and comes back as pending.
  EXPECT_EQ(text(&at(last_, "pending.form.title")), "Warning!");
  request("answer", "");
  // An answer names neither sheet nor page; it goes to the dialog that is waiting. The page is
  // then shown again to read the controls as the answer left them.
  last_ = console()(R"({"do":"answer","answer":{"press":"cmdCancel"}})");
  show("Relay");
  EXPECT_EQ(state("chkAllowRelay"), "1");
  EXPECT_EQ(state("chkRelayforIP"), "1");
  set("chkAllowRelay", "0");
  last_ = console()(R"({"do":"answer","answer":{"press":"cmdTurnOff"}})");
  show("Relay");
  EXPECT_EQ(state("chkAllowRelay"), "0");
  // Turning relay off greys the privileged ranges box but keeps its tick. The apply writes the
  // tick as it stands, so the range setting stays 1 in the registry beside a relay switch of 0.
  EXPECT_EQ(state("chkRelayforIP"), "1 disabled");
  EXPECT_EQ(state("cmdIPs"), " disabled");
  // Still disarmed by the Yes: no question.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "Allow SMTP Relay"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Allow Relay For Privileged IP Ranges"), "dword:1");
}

TEST_F(Sheet, RelayHoldsTheAuthenticationMethodAndChecksTheMinutes) {
  setDword(kSmtp, "Allow SMTP Relay", 1);
  setDword(kSmtp, "Allow Relay For Authenticated Senders", 1);
  // Source 1 means the fixed user name and password stored beside it, 2 means Windows accounts,
  // and 0 is what a missing value is written as.
  setDword(kAuthKey, "Authentication Source", 1);
  setText(kAuthKey, "SMTP Connector Username", "connector");
  setText(kAuthKey, "SMTP Connector Password", "pa55-word");
  setDword(kLoginKey, "POP Before SMTP Time", 15);
  setDword(kLoginKey, "POP Before SMTP", 0);
  open("Relay");
  EXPECT_EQ(state("txtTime"), "15 disabled");
  // The dialog opens on the held fixed account; the password never shows.
  press("cmdAuthenticationMethod");
  EXPECT_EQ(text(formControl(form(), "optMethod")->member("value")),
            "Authenticate against the following username/password");
  EXPECT_EQ(text(formControl(form(), "txtUsername")->member("value")), "connector");
  EXPECT_EQ(text(formControl(form(), "txtPassword")->member("value")), zv::console::Control::kPasswordMarker);
  EXPECT_EQ(zv::writeJson(last_).find("pa55-word"), std::string::npos);
  // Cancel changes nothing; OK with the same choice marks the page.
  onForm("press", "cmdCancel");
  EXPECT_FALSE(changed());
  press("cmdAuthenticationMethod", R"([{"press":"cmdOK"}])");
  EXPECT_TRUE(boxes(last_).empty());
  EXPECT_FALSE(last_.member("pending"));
  // OK marks the page even though the choice is the same as before. The dialog hands its values to
  // the page and does not write them; the registry changes at the page's apply.
  EXPECT_TRUE(changed());
  // Checks in order: a mismatch (case counts) empties both boxes; blanks are no name or password.
  press("cmdAuthenticationMethod");
  onForm("set", "txtPassword", R"(,"value":"Secret")");
  onForm("set", "txtConfirmPassword", R"(,"value":"secret")");
  onForm("set", "txtUsername", R"(,"value":"  ")");
  onForm("press", "cmdOK", R"(,"answers":["ok"])");
  // The user name is blank at this moment as well, so a single message about the passwords proves
  // that the match is checked first. "Secret" and "secret" do not match.
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"Your passwords need to match."});
  EXPECT_EQ(text(formControl(form(), "txtConfirmPassword")->member("value")), "");
  onForm("set", "txtPassword", R"(,"value":"  ")");
  onForm("set", "txtConfirmPassword", R"(,"value":"  ")");
  onForm("press", "cmdOK", R"(,"answers":["ok"])");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"You need to enter a username."});
  onForm("set", "txtUsername", R"(,"value":"relay")");
  onForm("press", "cmdOK", R"(,"answers":["ok"])");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"You need to enter a password."});
  // Windows accounts: the code comes back, the account stays as held.
  onForm("set", "optMethod", R"(,"value":"Windows authentication against local machine")");
  EXPECT_EQ(text(formControl(form(), "txtUsername")->member("enabled")), "false");
  onForm("press", "cmdOK");
  EXPECT_TRUE(changed());
  // POP before SMTP with 0 minutes: the relay and account values are written first.
  set("chkPOPBeforeSMTP", "1");
  set("txtTime", "0");
  // The page writes in two steps, the relay and account values first and the POP values after the
  // minutes are checked. The source is therefore already 2 here, while the POP switch and its 15
  // minutes are unchanged.
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter a number greater than zero."});
  EXPECT_EQ(focus(), "txtTime");
  EXPECT_EQ(stored(kAuthKey, "Authentication Source"), "dword:2");
  // Choosing Windows accounts changes only the source. The fixed name and password stay stored, so
  // going back to them needs no retyping.
  EXPECT_EQ(stored(kAuthKey, "SMTP Connector Username"), "sz:connector");
  EXPECT_EQ(stored(kAuthKey, "SMTP Connector Password"), "sz:pa55-word");
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP"), "dword:0");
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP Time"), "dword:15");
  set("txtTime", "");
  // An empty box and a zero are separate cases with separate messages: the first is no number at
  // all, the second a number that is too small.
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter a valid number of minutes for POP before SMTP."});
  set("txtTime", "30");
  // The refused applies before this showed no notice and did not use it up. It appears with the
  // first apply that gets through.
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP"), "dword:1");
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP Time"), "dword:30");
  // A fixed account typed in the dialog is held and written at apply.
  press("cmdAuthenticationMethod",
        R"([{"set":{"optMethod":"Authenticate against the following username/password","txtUsername":"relay2","txtPassword":"n3w","txtConfirmPassword":"n3w"},"press":"cmdOK"}])");
  set("chkPOPBeforeSMTP", "0");
  apply();
  EXPECT_EQ(stored(kAuthKey, "Authentication Source"), "dword:1");
  EXPECT_EQ(stored(kAuthKey, "SMTP Connector Username"), "sz:relay2");
  EXPECT_EQ(stored(kAuthKey, "SMTP Connector Password"), "sz:n3w");
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP"), "dword:0");
  // With POP before SMTP switched off the minutes are not written again and keep the 30 from the
  // apply before.
  EXPECT_EQ(stored(kLoginKey, "POP Before SMTP Time"), "dword:30");
}

// ---- Security.

TEST_F(Sheet, SecurityLimitsAtTheirBounds) {
  removeValue(kSmtp, "Maximum Conversation Errors");
  setDword(kSmtp, "Scramble Welcome Enabled", 1);
  setText(kSmtp, "Welcome Message", "hello");
  open("Security");
  // A missing number of errors loads as 0, which lies outside the accepted 1 to 300. That is why
  // the fixture seeds a 10 and this test takes it away again.
  EXPECT_EQ(state("txtAttempts"), "0");
  EXPECT_EQ(state("txtMaxRecipients"), "300 disabled");
  EXPECT_EQ(state("chkAlternateWelcome"), "0");
  EXPECT_EQ(state("txtWelcome"), "hello disabled");
  // Nothing stored: the first five values are written, then the errors stop it.
  set("chkHideIP", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{"The maximum number of errors must be between 1 and 300."});
  EXPECT_EQ(focus(), "txtAttempts");
  EXPECT_EQ(stored(kSmtp, "Hide Header Addresses"), "dword:1");
  // The welcome switch was stored as 1, which loads as unticked, and an unticked box is written as
  // 0. The ticked state has the value 2, as the end of this test shows.
  EXPECT_EQ(stored(kSmtp, "Scramble Welcome Enabled"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Welcome Message"), "sz:hello");
  // Still missing, because the catch-all setting is saved after the check that failed. Values
  // saved before that check, such as the hidden address one, are kept.
  EXPECT_EQ(stored(kSmtp, "Disable catchalls"), "");
  struct Case {
    const char* attempts;
    const char* recipients;  // null: the limit off
    const char* message;     // "" passes
  };
  // The rows try both limits at 300 and just beyond, and the lower bound with 0 recipients. They
  // share one sheet, so a refused value stays in its box until a later row types over it.
  const Case cases[] = {
      {"300", nullptr, ""},
      {"301", nullptr, "The maximum number of errors must be between 1 and 300."},
      {"1", "300", ""},
      {"1", "301", "The maximum number of recipients must be between 1 and 300."},
      {"1", "0", "The maximum number of recipients must be between 1 and 300."},
      {"1", "", "You need to enter a valid number for maximum recipients."},
  };
  for (const Case& c : cases) {
    set("chkRestrictRecipients", c.recipients ? "1" : "0");
    set("txtAttempts", c.attempts);
    if (c.recipients) set("txtMaxRecipients", c.recipients);
    const auto shown = apply();
    // A passing row may or may not come with the notice, since the sheet shows it once and later
    // passing rows are silent. Both outcomes count as passed.
    if (*c.message) EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.attempts;
    else EXPECT_TRUE(shown.empty() || shown == std::vector<std::string>{kNotice}) << c.attempts;
    if (!*c.message) {
      EXPECT_EQ(stored(kSmtp, "Maximum Conversation Errors"), std::string("dword:") + c.attempts);
      EXPECT_EQ(stored(kSmtp, "Enforce Inbound Recipient Limits"), c.recipients ? "dword:1" : "dword:0");
    }
  }
  // The 300 was stored by the one passing row with the recipient limit on. The later rows with
  // 301, 0 and an empty box were refused before they could replace it.
  EXPECT_EQ(stored(kSmtp, "Maximum Inbound Recipients"), "dword:300");
  // An empty number of errors is a conversion error after the first writes.
  set("chkAlternateWelcome", "1");
  set("txtWelcome", "");
  set("txtAttempts", "");
  const auto shown = apply();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Could not save security settings: ", 0), 0u) << shown[0];
  // The alternate welcome and its empty text are saved ahead of the number of errors, so they are
  // in the registry although the apply ended in an error.
  EXPECT_EQ(stored(kSmtp, "Scramble Welcome Enabled"), "dword:2");
  EXPECT_EQ(stored(kSmtp, "Welcome Message"), "sz:");
}

// ---- Inbound.

TEST_F(Sheet, InboundSizeTextPortsAndBindings) {
  const std::string data = std::string(kSmtp) + "\\Extensions\\DATA";
  setText(data, "Data", "-1");
  setText(kSmtp, "Inbound Server Bindings", "(All)");
  setDword(kSmtp, "Alternate Port Enabled", 0);
  setDword(kSmtp, "Alternate Port", 2626);
  open("Inbound");
  // A stored -1 is shown as 0, and the apply then saves "0". The size is a text value and reads
  // back with the sz: prefix, unlike the numbers of this page.
  EXPECT_EQ(state("txtMaxMessageSize"), "0");
  EXPECT_EQ(state("txtSMTPPort"), "25");
  EXPECT_EQ(state("txtMaxReceiveThreads"), "32");
  EXPECT_EQ(state("txtAlternatePort"), "2626 disabled");
  EXPECT_EQ(state("optButBind"), "Always bind the service to all available IP addresses");
  const std::vector<std::string> listed = items("lstSMTPIP");
  // The addresses come from the machine running the test, so their number varies. Only the
  // loopback address in first place is relied on.
  ASSERT_GE(listed.size(), 1u);
  EXPECT_EQ(listed[0], "127.0.0.1");
  // While the service binds to all addresses the list is greyed. It keeps its ticks, so choosing
  // the other option below starts with every line selected.
  EXPECT_EQ(sheetControl(sheetOf(last_), "Inbound", "lstSMTPIP")->member("enabled")->boolean, false);
  // The other option leaves every line ticked; apply stores them all, "0" as text.
  set("optButBind", "Only bind to these selected IP addresses");
  // The expected binding text is built from the addresses found at run time, joined with
  // semicolons: two addresses a and b give "a;b".
  std::string all;
  for (const std::string& address : listed) all += (all.empty() ? "" : ";") + address;
  set("txtMaxReceiveThreads", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(stored(data, "Data"), "sz:0");
  EXPECT_EQ(stored(kSmtp, "Inbound Server Bindings"), "sz:" + all);
  EXPECT_EQ(stored(kSmtp, "Maximum Recv Threads"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Alternate Port Enabled"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Alternate Port SSL Enabled"), "dword:0");
  request("cancel");
  // Ticked up to the first empty field; an unknown address drops out.
  setText(kSmtp, "Inbound Server Bindings", "127.0.0.1;192.0.2.250;;" + listed.back());
  open("Inbound");
  EXPECT_EQ(state("optButBind"), "Only bind to these selected IP addresses");
  EXPECT_EQ(state("lstSMTPIP"), R"(["127.0.0.1"])");
  set("txtSMTPPort", "70000");
  set("chkAlternateListen", "1");
  set("txtAlternatePort", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter a valid alternate port number."});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning!");
  // The listen port is saved before the alternate port is checked, so the 70000 is stored although
  // the apply is refused. The alternate port keeps its 2626.
  EXPECT_EQ(stored(kSmtp, "Listen Port"), "dword:70000");
  EXPECT_EQ(stored(kSmtp, "Alternate Port"), "dword:2626");
  struct Case {
    const char* control;
    const char* value;
    const char* message;
  };
  const Case refused[] = {
      {"txtMaxMessageSize", "", "You need to enter the maximum message size in bytes."},
      {"txtSMTPPort", "", "You need to enter a port number."},
      {"txtSMTPPort", "0", "You need to enter a valid port number."},
  };
  // The alternate port is still the refused 0 from above. That each row gets its own message shows
  // that the size and the listen port are checked before the alternate port.
  for (const Case& c : refused) {
    set("txtMaxMessageSize", "100");
    set("txtSMTPPort", "2525");
    set(c.control, c.value);
    // The number of threads is changed behind the page, whose box holds another value. If it is
    // still 9 after the refusal, the apply had not come as far as writing it.
    setDword(kSmtp, "Maximum Recv Threads", 9);
    EXPECT_EQ(apply(), std::vector<std::string>{c.message}) << c.value;
    EXPECT_EQ(focus(), c.control);
    EXPECT_EQ(stored(kSmtp, "Maximum Recv Threads"), "dword:9") << c.value;
  }
  // The access control button leaves the page as it is.
  request("cancel");
  open("Inbound");
  press("cmdSMTPAccessControl", R"([{"press":"cmdCancel"}])");
  EXPECT_FALSE(changed());
}

// ---- Outbound.

TEST_F(Sheet, OutboundZeroChecksAndTheDefaultAddress) {
  setDword(kSmtp, "Force Outbound Interface", 0);
  setText(kSmtp, "Outbound Interface", "192.0.2.77");
  open("Outbound");
  EXPECT_EQ(state("txtSMTPMaxSendThreads"), "32");
  EXPECT_EQ(state("txtSMTPTimeout"), "2000");
  EXPECT_EQ(state("txtQueueTime"), "3");
  EXPECT_EQ(state("txtOutboundMessageSize"), "10000 disabled");
  // An interface address is stored but not forced, so the page shows "(Default)". Applying that
  // choice leaves the stored address alone, as the check after the first passing apply shows.
  EXPECT_EQ(state("cboIP"), "(Default)");
  const std::vector<std::string> listed = items("cboIP");
  struct Case {
    const char* control;
    const char* value;
    const char* message;
  };
  const Case refused[] = {
      {"txtSMTPMaxSendThreads", "", "You need to enter the number of send threads for SMTP."},
      {"txtSMTPMaxSendThreads", "0", "You need to have at least one send thread for SMTP."},
      {"txtQueueTime", "", "You need to enter the poll interval."},
      {"txtQueueTime", "0", "You need to have at least one second between poll intervals."},
  };
  // Both boxes get valid values before one is spoilt, so a bad value left by the row before cannot
  // cause the message. The send threads stay missing, which means the checks come ahead of the
  // first write.
  for (const Case& c : refused) {
    set("txtSMTPMaxSendThreads", "10");
    set("txtQueueTime", "5");
    set(c.control, c.value);
    EXPECT_EQ(apply(), std::vector<std::string>{c.message}) << c.control << c.value;
    EXPECT_EQ(focus(), c.control);
    EXPECT_EQ(stored(kSmtp, "Maximum Send Threads"), "");
  }
  // With the limit off a size of 0 passes; a timeout of 0 is stored.
  request("cancel");
  setDword(kSmtp, "Maximum Outbound Message Size", 0);
  open("Outbound");
  set("txtSMTPTimeout", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "Command Timeout"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Maximum Outbound Message Size"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Limit Outbound Message Size"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Force Outbound Interface"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Outbound Interface"), "sz:192.0.2.77");
  set("chkLimitOutboundMessageSize", "1");
  set("txtOutboundMessageSize", "0");
  // A size of 0 was stored without complaint while the limit was off. The same 0 is refused once
  // the limit is ticked, so the check depends on the box.
  EXPECT_EQ(apply(), std::vector<std::string>{"You need to enter a valid maximum message size."});
  set("txtOutboundMessageSize", "20000");
  // The first line is the default entry and real addresses follow it. A machine that offers none
  // skips this choice and the two checks that depend on it.
  if (listed.size() > 1) set("cboIP", listed[1]);
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(stored(kSmtp, "Limit Outbound Message Size"), "dword:1");
  EXPECT_EQ(stored(kSmtp, "Maximum Outbound Message Size"), "dword:20000");
  if (listed.size() > 1) {
    EXPECT_EQ(stored(kSmtp, "Force Outbound Interface"), "dword:1");
    EXPECT_EQ(stored(kSmtp, "Outbound Interface"), "sz:" + listed[1]);
  }
  request("cancel");
  // A forced address this machine does not have: nothing chosen, and kept.
  setDword(kSmtp, "Force Outbound Interface", 1);
  setText(kSmtp, "Outbound Interface", "192.0.2.77");
  open("Outbound");
  // The box stays blank instead of falling back to the default. Applying with nothing chosen must
  // not touch the two interface values, or a change of the poll time would silently drop a forced
  // address.
  EXPECT_EQ(state("cboIP"), "");
  set("txtQueueTime", "6");
  apply();
  EXPECT_EQ(stored(kSmtp, "Force Outbound Interface"), "dword:1");
  EXPECT_EQ(stored(kSmtp, "Outbound Interface"), "sz:192.0.2.77");
}

// ---- A server taken for remote, and zelvane-admin script.

TEST_F(Sheet, ARemoteServerGetsEveryValueThroughItsObjectsAndNoLocalControls) {
  // The console is replaced before the sheet is opened, because the pages decide while loading
  // which controls a remote server gets. The registry behind it is this machine's, so stored() can
  // still check the writes.
  remote_ = loopbackConsole();
  setText(std::string(kSmtp) + "\\Extensions\\AUTH", "Code", "LOGIN");
  setText(kSmtp, "Inbound Server Bindings", "(All)");
  setText(kSmtp, "Outbound Password", "remote-secret");
  open("General", kRemote);
  set("chkNTLM", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  // The SASL list belongs to the administered server, beside the CRAM-MD5 switch.
  EXPECT_EQ(stored(std::string(kSmtp) + "\\Extensions\\AUTH", "Code"), "sz:LOGIN NTLM");
  // The CRAM box was not touched, yet its switch is written with the mechanism list, so that the
  // two cannot disagree.
  EXPECT_EQ(stored(kSmtp, "CRAM-MD5 Authentication Enabled"), "dword:0");
  show("Logging");
  EXPECT_EQ(state("cmdBrowseActivity"), " disabled hidden");
  EXPECT_EQ(state("cmdBrowseDebug"), " disabled hidden");
  show("Inbound");
  EXPECT_EQ(state("optButBind"), "Always bind the service to all available IP addresses hidden");
  set("txtSMTPPort", "2525");
  apply();
  EXPECT_EQ(stored(kSmtp, "Listen Port"), "dword:2525");
  // The binding controls are hidden for a remote server because the list would show this machine's
  // addresses. The apply for the new port leaves the stored bindings as they were.
  EXPECT_EQ(stored(kSmtp, "Inbound Server Bindings"), "sz:(All)");
  show("Smart Host");
  EXPECT_EQ(state("txtPassword"), std::string(zv::console::Control::kPasswordMarker) + " disabled");
  EXPECT_EQ(zv::writeJson(last_).find("remote-secret"), std::string::npos);
}

// Option buttons named as the forms name them, beside their groups: a page's
// and a dialog's, over zelvane-admin script; their reads give 1 or 0.
TEST(Script, OptionButtonsAreChosenByTheirOwnNames) {
  freshSmtp();
  seedGeneral();
  setDword(kSmtp, "No Delay Notification Generation", 0);
  setDword(kSmtp, "Allow SMTP Relay", 1);
  setDword(kSmtp, "Allow Relay For Authenticated Senders", 1);
  consoletest::ScriptProgram script;
  // A reply that cannot be parsed or is refused is reported with its request, and an empty object
  // is returned so that the test can go on without a null pointer.
  auto request = [&](const std::string& line) {
    auto reply = zv::parseJson(script.request(line));
    EXPECT_TRUE(reply && ok(*reply)) << line << (reply ? zv::writeJson(*reply) : "");
    return reply ? *reply : Json{};
  };
  const std::string id = std::to_string(sheetId(request(R"({"do":"verb","verb":"properties","path":)" + smtpPath() + "}")));
  request(R"({"do":"page","sheet":)" + id + R"(,"page":"Delivery"})");
  Json reply = request(R"({"do":"set","sheet":)" + id + R"(,"page":"Delivery","control":"optNoDelay","value":"1"})");
  std::string read;
  // The reply is searched control by control because the option buttons are listed beside their
  // group under their own names. Choosing one must switch the other to 0 in the same reply.
  for (const auto& page : at(reply, "sheet.pages").items)
    for (const auto& c : page.member("controls")->items)
      if (text(c.member("name")) == "optNoDelay" || text(c.member("name")) == "optSendDelay")
        read += text(c.member("name")) + "=" + text(c.member("value")) + " ";
  EXPECT_EQ(read, "optNoDelay=1 optSendDelay=0 ");
  request(R"({"do":"page","sheet":)" + id + R"(,"page":"Relay"})");
  reply = request(R"({"do":"press","sheet":)" + id + R"(,"page":"Relay","control":"cmdAuthenticationMethod"})");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  // The button is chosen by its own name with the value 1. The next script test makes the same
  // choice through the group and the text of the option, and both must store source 2.
  request(R"({"do":"answer","answer":{"set":{"optAgainstWindows":"1"},"press":"cmdOK"}})");
  reply = request(R"({"do":"ok","sheet":)" + id + R"(,"answers":["ok"]})");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  // The script is ended before the registry is read with zvreg, so the values seen are those it
  // left behind. zvregGet returns the bare value, without the type prefix that stored() adds.
  EXPECT_EQ(script.finish(), 0);
  EXPECT_EQ(zvregGet(kSmtp, "No Delay Notification Generation"), "1");
  EXPECT_EQ(zvregGet(kAuthKey, "Authentication Source"), "2");
}

// The same names in the web console's requests.
TEST(WebRequests, AnOptionButtonIsChosenByItsOwnName) {
  freshSmtp();
  seedGeneral();
  setDword(kSmtp, "No Delay Notification Generation", 1);
  zv::consoleweb::WebConsoleOptions options;
  // The web console is given a factory and makes its request handlers itself, so none is shared
  // with the test.
  options.newHandler = [] { return std::make_unique<zv::consoleweb::HostRequestHandler>(); };
  zv::consoleweb::WebConsole web(std::move(options));
  std::string error;
  ASSERT_TRUE(web.start(error)) << error;
  const std::string address = web.address();
  // The address carries the session token as a parameter. The 6 is the length of "token=", so the
  // text after it is passed to the API session, which is refused without it.
  webtest::ApiSession api(web.port(), address.substr(address.find("token=") + 6));
  ASSERT_TRUE(api.ready());
  auto post = [&](const std::string& body) {
    // A body that is not valid JSON becomes an empty object. It then fails the ok check with its
    // own text in the message instead of stopping the test program.
    Json reply = api(zv::parseJson(body).value_or(Json::object()));
    EXPECT_TRUE(ok(reply)) << body << zv::writeJson(reply);
    return reply;
  };
  const std::string id = std::to_string(sheetId(post(R"({"do":"verb","verb":"properties","path":)" + smtpPath() + "}")));
  // The Delivery page is set without being shown first. The stored mode was 1, under which the
  // delay box is greyed, so the option has to be chosen before the time is typed.
  post(R"({"do":"set","sheet":)" + id + R"(,"page":"Delivery","control":"optSendDelay","value":"1"})");
  post(R"({"do":"set","sheet":)" + id + R"(,"page":"Delivery","control":"txtDelayTime","value":"45"})");
  Json reply = post(R"({"do":"ok","sheet":)" + id + R"(,"answers":["ok"]})");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(stored(kSmtp, "No Delay Notification Generation"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Delay Notification Time"), "dword:45");
  web.stop();
}

TEST(Script, ASheetOverZelvaneAdminScriptReadBackWithZvreg) {
  freshSmtp();
  seedGeneral();
  setText(std::string(kSmtp) + "\\Extensions\\DATA", "Data", "0");
  setDword(kSmtp, "Maximum Conversation Errors", 10);
  // The password is stored so that the transcript can be searched for it at the end. The Windows
  // choice made below must also leave it in the registry unchanged.
  setText(kAuthKey, "SMTP Connector Password", "script-secret");
  setDword(kSmtp, "Allow SMTP Relay", 1);
  setDword(kSmtp, "Allow Relay For Authenticated Senders", 1);
  consoletest::ScriptProgram script;
  auto request = [&](const std::string& line) {
    auto reply = zv::parseJson(script.request(line));
    EXPECT_TRUE(reply && ok(*reply)) << line;
    return reply ? *reply : Json{};
  };
  const Json sheet = request(R"({"do":"verb","verb":"properties","path":)" + smtpPath() + "}");
  const std::string id = std::to_string(sheetId(sheet));
  request(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtDNS","value":"192.0.2.53"})");
  request(R"({"do":"page","sheet":)" + id + R"(,"page":"Relay"})");
  Json reply = request(R"({"do":"press","sheet":)" + id + R"(,"page":"Relay","control":"cmdAuthenticationMethod"})");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  reply = request(R"({"do":"answer","answer":{"set":{"optMethod":"Windows authentication against local machine"},"press":"cmdOK"}})");
  reply = request(R"({"do":"ok","sheet":)" + id + R"(,"answers":["ok"]})");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(script.finish(), 0);
  // The search runs over the complete output after the script has ended, so a password in a late
  // reply would be found too.
  EXPECT_EQ(script.output().find("script-secret"), std::string::npos);
  EXPECT_NE(script.output().find(kNotice), std::string::npos);
  EXPECT_EQ(zvregGet(kSmtp, "Local DNS Server List"), "192.0.2.53");
  EXPECT_EQ(zvregGet(kAuthKey, "Authentication Source"), "2");
  EXPECT_EQ(zvregGet(kAuthKey, "SMTP Connector Password"), "script-secret");
}

// ---- IP Blocking, its spam report dialogs, and Greylisting.

TEST_F(Sheet, IPBlockingShowsMinutesAsHoursAndRoundsThemBack) {
  struct Case {
    int stored;        // -1: missing
    const char* shown;
    const char* typed;  // null: unchanged
    const char* written;
  };
  // Minutes are shown as hours and rounded to whole hours when saved: 90 shows 1.5 and is written
  // as 2 hours, 120 minutes. The 0.5 rounds down to 0, and 0 stands for the default of 5 hours,
  // hence 300. At the top, 546 hours are 32760 minutes.
  const Case cases[] = {
      {-1, "5", nullptr, "dword:300"}, {90, "1.5", nullptr, "dword:120"}, {30, "0.5", nullptr, "dword:300"},
      {0, "5", "0", "dword:300"},      {300, "5", "546", "dword:32760"},
  };
  for (const Case& c : cases) {
    if (c.stored < 0) removeValue(kSmtp, "Reported IPAddress Expiration Time");
    else setDword(kSmtp, "Reported IPAddress Expiration Time", c.stored);
    removeValue(kSmtp, "Reported IPAddress Threshold");
    setDword(kSmtp, "Block Reported IPAddresses", 0);
    open("IP Blocking");
    EXPECT_EQ(state("txtExpiry"), std::string(c.shown) + " disabled") << c.stored;
    EXPECT_EQ(state("txtNumReports"), "5 disabled");
    set("chkBlockedIPStatus", "1");
    EXPECT_EQ(state("txtExpiry"), c.shown);
    if (c.typed) set("txtExpiry", c.typed);
    // The blocking switch changed, yet no notice is shown: the settings of this page do not ask
    // for a restart.
    EXPECT_EQ(apply(), std::vector<std::string>{}) << c.stored;
    EXPECT_EQ(stored(kSmtp, "Reported IPAddress Expiration Time"), c.written) << c.stored;
    EXPECT_EQ(stored(kSmtp, "Reported IPAddress Threshold"), "dword:5");
    EXPECT_EQ(stored(kSmtp, "Block Reported IPAddresses"), "dword:1");
    request("cancel");
  }
  // 547 hours overflow after the first two values; an empty box after the first.
  open("IP Blocking");
  set("txtNumReports", "7");
  set("txtExpiry", "547");
  // 547 hours would be 32820 minutes, beyond the 32767 a signed 16-bit number holds. The values
  // are saved in the order switch, reports, expiry, so the 7 is stored and the old expiry of 32760
  // stays.
  auto shown = apply();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Error saving IP Blocking options:", 0), 0u) << shown[0];
  EXPECT_EQ(stored(kSmtp, "Reported IPAddress Threshold"), "dword:7");
  EXPECT_EQ(stored(kSmtp, "Reported IPAddress Expiration Time"), "dword:32760");
  set("txtNumReports", "");
  set("chkBlockedIPStatus", "0");
  EXPECT_EQ(apply().size(), 1u);
  // The empty reports box fails in its conversion after the switch has been saved. The switch is
  // therefore 0 while the number of reports keeps its 7.
  EXPECT_EQ(stored(kSmtp, "Block Reported IPAddresses"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Reported IPAddress Threshold"), "dword:7");
  request("cancel");
  // A value the check box cannot take fails the load; edits then mark nothing.
  setDword(kSmtp, "Block Reported IPAddresses", 3);
  open("IP Blocking");
  // The error box is still waiting when the page reply arrives, so it is read as pending and has
  // to be answered before the page can be used.
  EXPECT_EQ(pendingText(last_).rfind("Error loading IP blocking options:", 0), 0u) << zv::writeJson(last_);
  console()(R"({"do":"answer","answer":"ok"})");
  set("txtExpiry", "9");
  EXPECT_FALSE(changed());
}

// The postoffice provider's key, which the fresh service keys lack.
void postofficeProvider() {
  // The current provider's name is at the same time the name of the subkey that holds its
  // settings. The two must match for the provider to be found.
  const std::string providers = std::string(kConnectorKey) + "\\Providers\\Configuration";
  setText(providers, "Current Provider", "Tab Delimited");
  setText(providers + "\\Tab Delimited", "Provider DLL", "ZVAIPOTD.DLL");
}

TEST_F(Sheet, SpamReportsRemoveAndShowTheBlockFilesOfOneAddress) {
  postofficeProvider();
  treetest::Builder().postoffice("company").postoffice("other").postoffice("third");
  const std::string config = treetest::store().config;
  const std::string system = config + "/Connections/Spam";
  // A block is a file named after the address with .tab added. It lies either in the system folder
  // or in the same folder below a postoffice, which this helper builds.
  auto po = [&](const std::string& name) { return config + "/Postoffices/" + name + "/Connections/Spam"; };
  for (const std::string& folder : {system, po("company"), po("other"), po("third")}) testsupport::MakeFolder(folder);
  writeFile(system + "/10.1.1.1.tab", "system");
  writeFile(po("company") + "/10.1.1.1.tab", "company");
  writeFile(po("third") + "/10.1.1.1.tab", "third");
  writeFile(po("other") + "/010.1.1.1.tab", "other");
  open("IP Blocking");
  // No block at all: only the message.
  press("cmdIPRemove", R"([{"set":{"txtIP":"10.9.9.9"},"press":"cmdOK"},"ok"])");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"No blocks for the entered IP address are in effect."});
  // Index 1, because the entry form is the first prompt of this reply and the message box the
  // second.
  EXPECT_EQ(text(prompt(last_, 1).member("title")), "IP Blocks");
  // Wildcards are refused by the entry dialog in this mode.
  press("cmdViewReports", R"([{"set":{"txtIP":"10.1.*.*"},"press":"cmdOK"},"ok",{"press":"cmdCancel"}])");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"You must enter a valid IP address."});
  // View: the system block and the postoffices that hold one, in the viewer.
  press("cmdViewReports", R"([{"set":{"txtIP":" 10.1.1.1 "},"press":"cmdOK"}])");
  EXPECT_EQ(text(form().member("title")), "View IP block details");
  EXPECT_EQ(formItems("lstPostoffices"), (std::vector<std::string>{"company", "third"}));
  onForm("press", "cmdView");
  bool viewed = false;
  for (const auto& p : at(last_, "prompts").items)
    if (text(p.member("kind")) == "view") viewed = true;
  EXPECT_TRUE(viewed) << zv::writeJson(last_);
  onForm("press", "cmdCancel");
  // Leading zeros name other files; postoffice blocks only: no system box.
  press("cmdIPRemove", R"([{"set":{"txtIP":"010.1.1.1"},"press":"cmdOK"}])");
  EXPECT_EQ(text(formControl(form(), "lblCaption")->member("label")),
            "The IP address you have selected for removal is not blocked at the system level:");
  EXPECT_EQ(text(formControl(form(), "chkSystem")->member("value")), "0");
  EXPECT_EQ(formItems("lstPostoffices"), std::vector<std::string>{"other"});
  // OK with no postoffice ticked is allowed and deletes nothing, so the file must still exist. It
  // is this form's ticks that decide, not the search result.
  onForm("press", "cmdSelectNone");
  onForm("press", "cmdOK");
  EXPECT_TRUE(testsupport::Exists(po("other") + "/010.1.1.1.tab"));
  // Remove: the ticked postoffices and the system file.
  press("cmdIPRemove", R"([{"set":{"txtIP":"10.1.1.1"},"press":"cmdOK"}])");
  EXPECT_EQ(text(formControl(form(), "chkSystem")->member("value")), "1");
  onForm("set", "lstPostoffices", R"(,"value":["third"])");
  onForm("press", "cmdOK");
  // The system box was ticked on opening because that file exists. Unticking "company" keeps its
  // file, while the system file and the one of "third" are gone at once, without an apply of the
  // sheet.
  EXPECT_FALSE(testsupport::Exists(system + "/10.1.1.1.tab"));
  EXPECT_FALSE(testsupport::Exists(po("third") + "/10.1.1.1.tab"));
  EXPECT_TRUE(testsupport::Exists(po("company") + "/10.1.1.1.tab"));
  EXPECT_FALSE(changed());
  request("cancel");
  // A remote sheet has no block tools: the files are this machine's.
  remote_ = loopbackConsole();
  open("IP Blocking", kRemote);
  EXPECT_EQ(state("cmdIPRemove"), " disabled");
  EXPECT_EQ(state("cmdViewReports"), " disabled");
}

TEST_F(Sheet, GreylistingDefaultsAndItsSixteenBitLimit) {
  open("Greylisting");
  EXPECT_EQ(state("chkGreylist"), "0");
  EXPECT_EQ(state("txtExpiry"), "60 disabled");
  set("chkGreylist", "1");
  EXPECT_EQ(state("lblExpiry"), "");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "Greylist IPAddresses"), "dword:1");
  EXPECT_EQ(stored(kSmtp, "Greylist Entry Expiration Time"), "dword:60");
  // The smallest and the largest value that can be saved. Unlike on the IP Blocking page, 0 is
  // stored as 0 and not replaced by the default.
  const std::pair<const char*, const char*> cases[] = {{"0", "dword:60"}, {"32767", "dword:32767"}};
  for (const auto& [typed, written] : cases) {
    set("txtExpiry", typed);
    EXPECT_EQ(apply(), std::vector<std::string>{});
    EXPECT_EQ(stored(kSmtp, "Greylist Entry Expiration Time"), written);
  }
  set("txtExpiry", "32768");
  set("chkGreylist", "0");
  const auto shown = apply();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Error saving greylisting options:", 0), 0u) << shown[0];
  // The switch is saved before the expiry is converted, so it is 0 although the apply reported an
  // error. The expiry keeps the 32767 from the last good apply.
  EXPECT_EQ(stored(kSmtp, "Greylist IPAddresses"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Greylist Entry Expiration Time"), "dword:32767");
  request("cancel");
  // A stored 2 shows ticked but writes 0.
  setDword(kSmtp, "Greylist IPAddresses", 2);
  open("Greylisting");
  EXPECT_EQ(state("txtExpiry"), "32767");
  set("txtExpiry", "45");
  apply();
  EXPECT_EQ(stored(kSmtp, "Greylist IPAddresses"), "dword:0");
  EXPECT_EQ(stored(kSmtp, "Greylist Entry Expiration Time"), "dword:45");
}

// ---- Whitelist and Blocked Addresses.

TEST_F(Sheet, WhitelistRewritesItsKeyWholeAndLeavesAnotherServersAlone) {
  const std::string key = std::string(kSmtp) + "\\White List";
  // Reads the registry itself and not the page, as name=value pairs. They are sorted because the
  // order in which the registry lists its values need not be that of the page.
  auto entries = [&] {
    std::vector<std::string> out;
    for (const auto& value : zv::reg::values(zv::reg::Hive::LocalMachine, key))
      out.push_back(value.name + "=" + stored(key, value.name));
    std::sort(out.begin(), out.end());
    return out;
  };
  open("Whitelist");
  EXPECT_EQ(state("chkEnabled"), "0");
  for (const char* name : {"lstAddresses", "cmdAdd", "cmdRemove"}) EXPECT_EQ(state(name), " disabled") << name;
  EXPECT_TRUE(items("lstAddresses").empty());
  request("cancel");
  // An entry of another tool is listed; the dialog shows its wildcard prompt.
  setDword(key, "172.16.0.9", 5);
  open("Whitelist");
  EXPECT_EQ(items("lstAddresses"), std::vector<std::string>{"172.16.0.9"});
  set("chkEnabled", "1");
  EXPECT_TRUE(changed());
  EXPECT_EQ(state("cmdAdd"), "");
  press("cmdAdd");
  EXPECT_EQ(text(formControl(form(), "lblInfo")->member("label")),
            "Enter the IP address below. Wildcards can be used for IP address, for example 192.168.*.*");
  onForm("set", "txtIP", R"(,"value":" 192.168.*.* ")");
  onForm("press", "cmdOK");
  for (int i = 0; i < 2; ++i) press("cmdAdd", R"([{"set":{"txtIP":"10.0.0.1"},"press":"cmdOK"}])");
  press("cmdAdd", R"([{"press":"cmdCancel"}])");
  // The list accepts the same address twice. The duplicate disappears when the page is saved, as
  // addresses are value names and a key holds each name once.
  EXPECT_EQ(items("lstAddresses"), (std::vector<std::string>{"172.16.0.9", "192.168.*.*", "10.0.0.1", "10.0.0.1"}));
  // No keeps the entry; Yes removes it from the list only.
  set("lstAddresses", "172.16.0.9");
  press("cmdRemove", R"(["no"])");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"Are you sure you wish to remove the selected IP address?"});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Remove IP address");
  EXPECT_EQ(items("lstAddresses").size(), 4u);
  press("cmdRemove", R"(["yes"])");
  // Gone from the list but still in the registry with its value 5: whitelist removals wait for the
  // apply, unlike those on the Blocked Addresses page.
  EXPECT_EQ(stored(key, "172.16.0.9"), "dword:5");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "IP White Listing Status"), "dword:1");
  // The key is emptied and filled from the list, so the foreign entry is gone and the entries kept
  // are written with the value 0.
  EXPECT_EQ(entries(), (std::vector<std::string>{"10.0.0.1=dword:0", "192.168.*.*=dword:0"}));
  // Switched off, the entries are rewritten unchanged.
  set("chkEnabled", "0");
  EXPECT_EQ(state("lstAddresses"), " disabled");
  apply();
  EXPECT_EQ(stored(kSmtp, "IP White Listing Status"), "dword:0");
  EXPECT_EQ(entries(), (std::vector<std::string>{"10.0.0.1=dword:0", "192.168.*.*=dword:0"}));
  request("cancel");
  // Stored once: the next sheet lists it once; removing all empties the key.
  setDword(kSmtp, "IP White Listing Status", 1);
  open("Whitelist");
  EXPECT_EQ(items("lstAddresses").size(), 2u);
  for (int i = 0; i < 2; ++i) {
    set("lstAddresses", items("lstAddresses")[0]);
    press("cmdRemove", R"(["yes"])");
  }
  apply();
  EXPECT_TRUE(entries().empty());
  // Removing the last entry empties the key but does not delete it.
  EXPECT_TRUE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, key));
  request("cancel");
  // Another server: only the switch, and this machine's key is not touched.
  setDword(key, "10.1.1.1", 0);
  remote_ = loopbackConsole();
  open("Whitelist", kRemote);
  // The entry list belongs to this machine's registry, so for another server it is hidden and a
  // label takes its place. The local entry must survive the remote apply untouched.
  for (const char* name : {"lstAddresses", "cmdAdd", "cmdRemove"})
    EXPECT_NE(state(name).find("hidden"), std::string::npos) << name;
  EXPECT_EQ(state("lblRemote"), "");
  set("chkEnabled", "0");
  apply();
  EXPECT_EQ(stored(kSmtp, "IP White Listing Status"), "dword:0");
  EXPECT_EQ(entries(), std::vector<std::string>{"10.1.1.1=dword:0"});
  // A name of another tool with quotes and backslashes goes too.
  request("cancel");
  remote_.reset();
  // The quotes and the backslash have to pass unharmed through the request, the list selection and
  // the deletion by value name. Escaping that failed at one of these steps would leave the entry
  // behind.
  const std::string odd = R"(a "b"\c)";
  setDword(key, odd, 1);
  open("Whitelist");
  set("chkEnabled", "1");
  ASSERT_TRUE(ok(set("lstAddresses", odd))) << zv::writeJson(last_).substr(0, 300);
  press("cmdRemove", R"(["yes"])");
  EXPECT_EQ(items("lstAddresses"), std::vector<std::string>{"10.1.1.1"});
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(entries(), std::vector<std::string>{"10.1.1.1=dword:0"});
}

TEST_F(Sheet, AddIPTakesAddressesAndPatternsByItsMode) {
  struct Case {
    const char* typed;
    const char* pattern;  // wildcard mode: the entry added, or null when refused
    bool plain;           // plain mode accepts it
  };
  // An address needs exactly four parts from 0 to 255; surrounding blanks go, leading zeros stay.
  // In wildcard mode a part may be a star, but only as the whole part, so 192.168.*.* passes and
  // 192.168.1*.1 does not. Plain mode takes no stars at all.
  const Case cases[] = {
      {" 10.0.0.1 ", "10.0.0.1", true}, {"010.000.1.1", "010.000.1.1", true}, {"10.0.0", nullptr, false},
      {"10.0.0.1.5", nullptr, false},   {"10..0.1", nullptr, false},         {"10.0.0.256", nullptr, false},
      {"192.168.*.*", "192.168.*.*", false}, {"*.*.*.*", "*.*.*.*", false}, {"192.168.1*.1", nullptr, false},
      {"", nullptr, false},             {"ten.0.0.1", nullptr, false},
  };
  const std::string refused = "You must enter a valid IP address.";
  // A refused entry needs three answers: the form, its message box, and a Cancel for the form that
  // stays open. For an accepted one the second answer closes the message that no block was found,
  // or goes unused when the page shows none.
  auto entry = [](const char* typed, bool accepted) {
    return R"([{"set":{"txtIP":)" + quoted(typed) + R"(},"press":"cmdOK"},"ok")" +
           (accepted ? std::string() : R"(,{"press":"cmdCancel"})") + "]";
  };
  open("Whitelist");
  set("chkEnabled", "1");
  for (const Case& c : cases) {
    // The accepted entries pile up on the same page, so each case is judged by how much the list
    // grew and not by its total length.
    const size_t before = items("lstAddresses").size();
    press("cmdAdd", entry(c.typed, c.pattern != nullptr));
    show("Whitelist");
    if (c.pattern) {
      ASSERT_EQ(items("lstAddresses").size(), before + 1) << c.typed;
      EXPECT_EQ(items("lstAddresses").back(), c.pattern);
    } else {
      EXPECT_EQ(items("lstAddresses").size(), before) << c.typed;
    }
  }
  // Plain mode, through "Remove IP...": an accepted address finds no block.
  postofficeProvider();
  show("IP Blocking");
  for (const Case& c : cases) {
    press("cmdIPRemove", entry(c.typed, c.plain));
    EXPECT_EQ(boxes(last_), std::vector<std::string>{c.plain ? "No blocks for the entered IP address are in effect."
                                                              : refused})
        << c.typed;
  }
}

TEST_F(Sheet, BlockedAddressesAreMapsOfTheSystemAddedAndRemovedAtOnce) {
  using zv::console::ext::GetAddressMapping;
  // Addresses can only be blocked in a local domain, so example.com is given to a postoffice
  // first. example.net is left out and serves for the refusal.
  treetest::Builder().domain("company", "example.com");
  {
    // A status-2 map made elsewhere, with another target.
    zv::console::BoundObject map("ZVAOAM.AddressMap", "");
    map.setText("Account", "company");
    map.setText("SourceAddress", "[SMTP:old@example.com]");
    map.setText("DestinationAddress", "[SF:company/junk]");
    map.setText("Scope", "");
    // The status 2 is what makes a map a blocked address here. Its target is an ordinary folder,
    // and the page lists the map all the same.
    map.setNumber("Status", 2);
    ASSERT_EQ(map.call("AddAddressMap"), 1);
  }
  open("Blocked Addresses");
  EXPECT_EQ(items("lstBlocked"), std::vector<std::string>{"old@example.com"});
  auto add = [&](const std::string& address, const std::string& more = "") {
    return boxes(press("cmdAdd", R"([{"set":{"txtAddress":)" + quoted(address) + R"(},"press":"cmdOK"},"ok")" + more +
                                     "]"));
  };
  const std::string used = "The email address you wish to add is already being used in postoffice ";
  const std::string tail = "). If you wish to block this address please remove the address from the postoffice first.";
  const std::pair<const char*, std::string> refused[] = {
      {"nobody", "Not a valid email address."},
      {"a%b@example.com", "Not a valid email address."},
      {"a!b@example.com", "You need to enter a valid email address."},
      {"a|b@example.com", "You need to enter a valid email address."},
      {"spam@example.net", "You can only add blocked addresses for local domains."},
      {"postmaster@example.com", used + "company (mapped to: [SF:company/postmaster]" + tail},
  };
  for (const auto& [address, message] : refused) {
    // The entry dialog itself refuses text that is no address and stays open, so these cases need
    // a Cancel as well. The other refusals come after the dialog has closed with OK.
    const bool dialog = message == "Not a valid email address.";
    EXPECT_EQ(add(address, dialog ? R"(,{"press":"cmdCancel"})" : ""), std::vector<std::string>{message}) << address;
  }
  press("cmdAdd", R"([{"press":"cmdCancel"}])");
  EXPECT_EQ(items("lstBlocked"), std::vector<std::string>{"old@example.com"});
  // Added at once, as entered; the second time it is the system's own map.
  press("cmdAdd");
  EXPECT_EQ(text(form().member("title")), "Block address");
  EXPECT_EQ(text(formControl(form(), "lblDescription")->member("label")), "Enter an email-address to block:");
  onForm("set", "txtAddress", R"(,"value":"Spam@Example.com")");
  onForm("press", "cmdOK");
  show("Blocked Addresses");
  EXPECT_EQ(items("lstBlocked"), (std::vector<std::string>{"old@example.com", "Spam@Example.com"}));
  std::string postoffice, destination;
  ASSERT_TRUE(GetAddressMapping("Spam@Example.com", "", postoffice, destination));
  // The page adds its own maps for SYSTEM with a fixed target. When the address is added a second
  // time it is found as already in use, and the message names that same owner and target.
  EXPECT_EQ(postoffice + " " + destination, "SYSTEM [SF:SYSTEM/BLOCKED]");
  EXPECT_EQ(add("Spam@Example.com"), std::vector<std::string>{used + "SYSTEM (mapped to: [SF:SYSTEM/BLOCKED]" + tail});
  // No keeps the map; Yes removes it, whatever its target.
  set("lstBlocked", "old@example.com");
  press("cmdRemove", R"(["no"])");
  EXPECT_EQ(boxes(last_),
            std::vector<std::string>{"Are you sure you wish to remove the address selected in the list above?"});
  EXPECT_TRUE(GetAddressMapping("old@example.com", "", postoffice, destination));
  press("cmdRemove", R"(["yes"])");
  EXPECT_FALSE(GetAddressMapping("old@example.com", "", postoffice, destination));
  EXPECT_EQ(items("lstBlocked"), std::vector<std::string>{"Spam@Example.com"});
  // Adding and removing went straight to the address maps, so there is nothing left for an apply
  // and the page stays unmarked.
  EXPECT_FALSE(changed());
  // Cancel undoes nothing.
  request("cancel");
  open("Blocked Addresses");
  EXPECT_EQ(items("lstBlocked"), std::vector<std::string>{"Spam@Example.com"});
}

// ---- DNS Blacklisting, its selection dialog and its editor.

const std::string kBlacklists = std::string(kSmtp) + "\\Reverse DNS Blacklist";

// One blacklist service as it is stored under its own subkey. The name is what the lists show and
// need not be unique. A status of 1 puts the service in the IP list, a surbl of 1 in the link
// list; other values, such as 2, put it in neither.
struct Service {
  const char* key;
  const char* name;
  int type, recordType, custom, status, surbl;
  const char* zone;
};

void addServices(std::initializer_list<Service> services) {
  for (const Service& s : services) {
    const std::string key = kBlacklists + "\\" + s.key;
    setText(key, "Name", s.name);
    setText(key, "Description", std::string("About ") + s.name);
    setText(key, "Name Server", s.zone);
    setText(key, "Response", "Listed: %IP%");
    setDword(key, "Type", s.type);
    setDword(key, "Record Type", s.recordType);
    setDword(key, "Custom", s.custom);
    setDword(key, "Status", s.status);
    setDword(key, "SURBL Status", s.surbl);
  }
}

// The service keys in the registry's order, "," joined.
std::string processingOrder() {
  // The expected order is taken from the registry's own listing of the subkeys, so the tests do
  // not depend on the order in which services were added.
  std::string order;
  for (const std::string& key : zv::reg::subkeys(zv::reg::Hive::LocalMachine, kBlacklists))
    order += (order.empty() ? "" : ",") + key;
  return order;
}

// For comparing lists whose order follows the registry. Duplicates are kept, so two services with
// the same name still count as two lines.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Sheet, DNSBlacklistingWithoutServicesKeepsItsModesAndMakesTheKey) {
  struct Case {
    int rdns, uriMode;  // -1: missing
    const char* rdnsShown;
    const char* uriShown;
    const char* uriWritten;
  };
  // For the IP action only 1 means mark as spam; 0, 2 and a missing value show the refusal and are
  // written as 0. For links both 1 and 3 show as mark as spam, and saving turns them into 3.
  const Case cases[] = {
      {-1, -1, "Don't accept the email", "Don't accept the email", "dword:0"},
      {2, 1, "Don't accept the email", "Mark the email as spam", "dword:3"},
      {1, 2, "Mark the email as spam", "Replace the link", "dword:2"},
      {0, 3, "Don't accept the email", "Mark the email as spam", "dword:3"},
  };
  for (const Case& c : cases) {
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kBlacklists);
    for (const auto& [name, value] : {std::pair{"RDNS Handling Mode", c.rdns}, {"URI SBL Mode", c.uriMode}})
      if (value < 0) removeValue(kSmtp, name);
      else setDword(kSmtp, name, value);
    // The sheet opens on General first, so that the boxes raised by the first visit to the
    // blacklist page can be answered one at a time: one for the IP list and one for the link list.
    open("General");
    show("DNS Blacklisting");
    // Once per list.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(pendingText(last_), "Not configured for any blacklists.") << i;
      last_ = console()(R"({"do":"answer","answer":"ok"})");
    }
    show("DNS Blacklisting");
    EXPECT_EQ(state("cboRBLAction"), c.rdnsShown) << c.rdns;
    EXPECT_EQ(state("cboXBLAction"), c.uriShown) << c.uriMode;
    EXPECT_TRUE(items("lstDNSBlacklist").empty());
    EXPECT_EQ(state("cmdRemoveRBL"), " disabled");
    EXPECT_FALSE(changed());
    // Clearing a switch leaves its frame usable.
    set("chkEnableRBL", "1");
    set("chkEnableRBL", "0");
    EXPECT_EQ(state("cboRBLAction"), c.rdnsShown);
    EXPECT_EQ(state("cmdAddRBL"), "");
    EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
    EXPECT_EQ(stored(kBlacklists, "Enabled"), "dword:0");
    // The key was deleted before the sheet opened, so the apply has to create it. With no services
    // the processing order is empty text and not a missing value.
    EXPECT_EQ(stored(kBlacklists, "Processing Order"), "sz:");
    EXPECT_EQ(stored(kSmtp, "RDNS Handling Mode"), c.rdns == 1 ? "dword:1" : "dword:0");
    EXPECT_EQ(stored(kSmtp, "URI SBL Mode"), c.uriWritten) << c.uriMode;
    request("cancel");
  }
}

TEST_F(Sheet, DNSBlacklistingSelectsByNameAndRewritesBothFlagsOfEveryService) {
  // The twins share a name but have opposite flags, so each starts in one list. The last service
  // has 2 in both flags and an unknown record type; it belongs to no list and shows an empty type.
  addServices({{"zen", "Spamhaus ZEN", 0, 15, 0, 1, 0, "zen.example.org"},
               {"surbl", "URL list", 1, 1, 0, 0, 1, "multi.example.org"},
               {"twin1", "Twin", 0, 2, 1, 0, 1, ""},
               {"twin2", "Twin", 0, 12, 1, 1, 0, ""},
               {"odd", "Odd", 0, 99, 1, 2, 2, ""}});
  open("DNS Blacklisting");
  EXPECT_EQ(sorted(items("lstDNSBlacklist")), (std::vector<std::string>{"Spamhaus ZEN", "Twin"}));
  EXPECT_EQ(sorted(items("lstSURBLBlacklist")), (std::vector<std::string>{"Twin", "URL list"}));
  EXPECT_EQ(state("cmdRemoveRBL"), "");
  // The selection dialog: every service, the highlighted one's details.
  press("cmdAddRBL");
  EXPECT_EQ(text(form().member("title")), "Select blacklist");
  EXPECT_EQ(sorted(formItems("lstRBLs")), (std::vector<std::string>{"Odd", "Spamhaus ZEN", "Twin", "Twin", "URL list"}));
  // Labels carry their text as "label" and boxes as "value"; the name's prefix "lbl" tells which
  // of them to read.
  auto detail = [&](const char* name) {
    return text(formControl(form(), name)->member(std::string(name).rfind("lbl", 0) == 0 ? "label" : "value"));
  };
  struct Shown {
    const char* line;
    const char* path;
    const char* label;
    const char* zone;
    const char* type;
  };
  // Type 1 is a host lookup with a zone, type 0 a zone lookup with a name server, and the label
  // beside the address changes with it. Record type 1 shows as A and 15 as MX, while the unknown
  // 99 leaves the box empty.
  const Shown shown[] = {{"URL list", "Host Lookup", "Zone:", "multi.example.org", "Address (A)"},
                         {"Spamhaus ZEN", "Zone Lookup", "Name server:", "zen.example.org", "Mail Exchanger (MX)"},
                         {"Odd", "Zone Lookup", "Name server:", "", ""}};
  for (const Shown& one : shown) {
    onForm("set", "lstRBLs", R"(,"value":")" + std::string(one.line) + R"(")");
    EXPECT_EQ(detail("txtPath"), one.path) << one.line;
    EXPECT_EQ(detail("lblPathLabel"), one.label) << one.line;
    EXPECT_EQ(detail("txtDNS"), one.zone) << one.line;
    EXPECT_EQ(detail("txtType"), one.type) << one.line;
    EXPECT_EQ(detail("txtResponse"), "Listed: %IP%");
    EXPECT_EQ(detail("lblInfo"), std::string("About ") + one.line);
  }
  onForm("press", "cmdOK");
  show("DNS Blacklisting");
  EXPECT_EQ(sorted(items("lstDNSBlacklist")), (std::vector<std::string>{"Odd", "Spamhaus ZEN", "Twin"}));
  EXPECT_TRUE(changed());
  // Removing leaves the button enabled and the list without a selection.
  set("lstSURBLBlacklist", "URL list");
  press("cmdRemoveSURBL");
  EXPECT_EQ(items("lstSURBLBlacklist"), std::vector<std::string>{"Twin"});
  EXPECT_EQ(state("lstSURBLBlacklist"), "");
  EXPECT_EQ(state("cmdRemoveSURBL"), "");
  // Lists only: no restart notice. Twins share their flags.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  // The flags are set by name: "Twin" stands in both lists, so both services of that name get 1
  // and 1. The removed link service gets 0 and 0, and the odd one, added to the IP list, ends with
  // 1 and 0 in place of its 2s.
  const std::pair<const char*, const char*> flags[] = {
      {"zen", "dword:1 dword:0"}, {"surbl", "dword:0 dword:0"}, {"twin1", "dword:1 dword:1"},
      {"twin2", "dword:1 dword:1"}, {"odd", "dword:1 dword:0"}};
  for (const auto& [key, both] : flags)
    EXPECT_EQ(stored(kBlacklists + "\\" + key, "Status") + " " + stored(kBlacklists + "\\" + key, "SURBL Status"), both)
        << key;
  EXPECT_EQ(stored(kBlacklists, "Processing Order"), "sz:" + processingOrder());
  // A service that is in neither list any more still has its place in the processing order, which
  // names all the services and not just the active ones.
  EXPECT_NE(processingOrder().find("surbl"), std::string::npos);
  // An action asks for the restart once per sheet.
  set("cboXBLAction", "Replace the link");
  EXPECT_EQ(apply(), std::vector<std::string>{kNotice});
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "information");
  EXPECT_EQ(stored(kSmtp, "URI SBL Mode"), "dword:2");
  set("cboRBLAction", "Mark the email as spam");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kSmtp, "RDNS Handling Mode"), "dword:1");
  request("cancel");
  // Cancelled: nothing marked; a name already listed: marked, not added.
  open("DNS Blacklisting");
  press("cmdAddRBL", R"([{"press":"cmdClose"}])");
  EXPECT_FALSE(changed());
  // Both twins are listed, one line each.
  EXPECT_EQ(items("lstDNSBlacklist").size(), 4u);
  press("cmdAddRBL", R"([{"set":{"lstRBLs":"Odd"},"press":"cmdOK"}])");
  EXPECT_EQ(items("lstDNSBlacklist").size(), 4u);
  EXPECT_TRUE(changed());
}

TEST_F(Sheet, BlacklistEditorCreatesAtOnceAndWritesDetailsOnlyAtSaveOrRemoval) {
  addServices({{"zen", "Spamhaus ZEN", 1, 1, 0, 1, 0, "zen.example.org"}});
  const std::string zen = kBlacklists + "\\zen";
  open("DNS Blacklisting");
  press("cmdConfigure");
  EXPECT_EQ(text(form().member("title")), "Blacklists");
  EXPECT_EQ(formItems("lstRBLs"), std::vector<std::string>{"Spamhaus ZEN"});
  // Only custom services can be removed, and this one has Custom 0. The button becomes usable when
  // the newly added service is selected.
  EXPECT_FALSE(formControl(form(), "cmdRemoveBlacklist")->member("enabled")->boolean);
  EXPECT_EQ(text(formControl(form(), "txtDNS")->member("value")), "zen.example.org");
  EXPECT_EQ(text(formControl(form(), "lblPathLabel")->member("label")), "Zone:");
  // Created at once, keyed by the name's first 10 characters.
  onForm("press", "cmdAddBlacklist", R"(,"answers":[{"text":"Local blocklist"}])");
  EXPECT_EQ(text(prompt(last_, 1).member("kind")), "input");
  EXPECT_EQ(text(prompt(last_, 1).member("text")), "Please enter the name you wish to call this new blacklist service");
  // The key is the first 10 characters of "Local blocklist", the blank included. The full name is
  // kept in the Name value.
  const std::string local = kBlacklists + "\\Local bloc";
  for (const auto& [name, value] : {std::pair{"Name", "sz:Local blocklist"}, {"Status", "dword:0"},
                                    {"Name Server", "sz:"}, {"Type", "dword:0"}, {"Record Type", "dword:1"},
                                    {"Custom", "dword:1"}, {"Response", "sz:"}})
    EXPECT_EQ(stored(local, name), value) << name;
  EXPECT_EQ(formItems("lstRBLs").back(), "Local blocklist");
  EXPECT_TRUE(formControl(form(), "cmdRemoveBlacklist")->member("enabled")->boolean);
  // A key that is no plain subkey name is refused; a taken one gets a number.
  const char* refusal = "The name of a blacklist service cannot hold \\, / or control characters, nor be . or ..";
  for (const char* name : {"a\\b", "x/y", "..", "tab\there"}) {
    onForm("press", "cmdAddBlacklist", R"(,"answers":[{"text":)" + quoted(name) + R"(},"ok"])");
    EXPECT_EQ(boxes(last_), std::vector<std::string>{refusal}) << name;
  }
  onForm("press", "cmdAddBlacklist", R"(,"answers":[{"text":"LOCAL BLOCKS"}])");
  EXPECT_EQ(stored(local, "Name"), "sz:Local blocklist");
  // Cut to 10 characters this would be "LOCAL BLOC", which differs from the existing key only in
  // case. Registry key names ignore case, so it counts as taken and a 2 is added instead of
  // overwriting the first service.
  EXPECT_EQ(stored(kBlacklists + "\\LOCAL BLOC2", "Name"), "sz:LOCAL BLOCKS");
  onForm("press", "cmdAddBlacklist", R"(,"answers":[{"text":"Mine"}])");
  EXPECT_EQ(formItems("lstRBLs").size(), 4u);
  onForm("set", "txtDNS", R"(,"value":"mine.example.org")");
  onForm("set", "cboType", R"x(,"value":"Mail Exchanger (MX)")x");
  onForm("set", "lstRBLs", R"(,"value":"Spamhaus ZEN")");
  onForm("set", "txtDNS", R"(,"value":"changed.example.org")");
  // Choosing another line keeps what was typed for the previous one in the dialog, but nothing of
  // it is in the registry yet.
  EXPECT_EQ(stored(zen, "Name Server"), "sz:zen.example.org");
  // A removal writes the table first, then the key goes.
  onForm("set", "lstRBLs", R"(,"value":"Local blocklist")");
  onForm("press", "cmdRemoveBlacklist", R"(,"answers":["yes"])");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"Are you sure you wish to delete the custom service Local blocklist?"});
  EXPECT_FALSE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, local));
  // Removing one service stored the edits of the others, so the address typed for a different line
  // is now in place. The link type of that service stays 1.
  EXPECT_EQ(stored(zen, "Name Server"), "sz:changed.example.org");
  EXPECT_EQ(stored(zen, "Type"), "dword:1");
  EXPECT_EQ(stored(kBlacklists + "\\Mine", "Name Server"), "sz:mine.example.org");
  EXPECT_EQ(stored(kBlacklists + "\\Mine", "Record Type"), "dword:15");
  EXPECT_EQ(stored(kBlacklists, "Processing Order"), "sz:" + processingOrder());
  EXPECT_EQ(sorted(formItems("lstRBLs")), (std::vector<std::string>{"LOCAL BLOCKS", "Mine", "Spamhaus ZEN"}));
  // Close drops unsaved details.
  onForm("set", "lstRBLs", R"(,"value":"Spamhaus ZEN")");
  onForm("set", "txtDNS", R"(,"value":"lost.example.org")");
  onForm("press", "cmdClose");
  EXPECT_EQ(stored(zen, "Name Server"), "sz:changed.example.org");
  // Save keeps a stored Type 1 unless the lookup type is chosen.
  press("cmdConfigure", R"([{"set":{"lstRBLs":"Spamhaus ZEN","txtResponse":"Blocked"},"press":"cmdSave"}])");
  // The response is saved without touching the lookup type. Choosing the IP lookup explicitly, as
  // the next press does, is what turns the 1 into 0.
  EXPECT_EQ(stored(zen, "Type"), "dword:1");
  EXPECT_EQ(stored(zen, "Response"), "sz:Blocked");
  press("cmdConfigure", R"([{"set":{"lstRBLs":"Spamhaus ZEN","cboPath":"DNSBL (IP) blacklist lookup"},"press":"cmdSave"}])");
  EXPECT_EQ(stored(zen, "Type"), "dword:0");
  // The editor leaves the list flags alone; they are set by the page when it is applied.
  EXPECT_EQ(stored(zen, "Status"), "dword:1");
  EXPECT_FALSE(changed());
}

TEST(Script, BlacklistsAndTheWhitelistOverZelvaneAdminScriptReadBackWithZvreg) {
  freshSmtp();
  seedGeneral();
  // Removing the whole key gives the blacklist page the state without services, on which the
  // messages expected below depend.
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kBlacklists);
  consoletest::ScriptProgram script;
  auto request = [&](const std::string& line) {
    auto reply = zv::parseJson(script.request(line));
    EXPECT_TRUE(reply && ok(*reply)) << line;
    return reply ? *reply : Json{};
  };
  const std::string id =
      std::to_string(sheetId(request(R"({"do":"verb","verb":"properties","path":)" + smtpPath() + "}")));
  auto on = [&](const std::string& what, const std::string& more) {
    return request(R"({"do":")" + what + R"(","sheet":)" + id + more + "}");
  };
  on("page", R"(,"page":"Whitelist")");
  on("set", R"(,"page":"Whitelist","control":"chkEnabled","value":"1")");
  on("press", R"(,"page":"Whitelist","control":"cmdAdd","answers":[{"set":{"txtIP":"192.0.2.*"},"press":"cmdOK"}])");
  // Both lists say the services are missing; the editor creates one.
  Json reply = on("page", R"(,"page":"DNS Blacklisting","answers":["ok","ok"])");
  EXPECT_EQ(messageTexts(reply), (std::vector<std::string>{"Not configured for any blacklists.",
                                                    "Not configured for any blacklists."}));
  // The answers follow the dialogs in turn: the first "ok" closes the editor's message about
  // missing services, then the add button is pressed, the name is typed into the input box, and
  // the last one fills in the new service and saves.
  reply = on("press", R"(,"page":"DNS Blacklisting","control":"cmdConfigure","answers":["ok",)"
                      R"({"press":"cmdAddBlacklist"},{"text":"Scripted list"},)"
                      R"({"set":{"txtDNS":"dnsbl.example.org"},"press":"cmdSave"}])");
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  on("set", R"(,"page":"DNS Blacklisting","control":"chkEnableRBL","value":"1")");
  // OK is pressed without choosing a line. The new service is the only one and is already
  // highlighted, so it goes to the IP list and its status becomes 1 at the final OK.
  on("press", R"(,"page":"DNS Blacklisting","control":"cmdAddRBL","answers":[{"press":"cmdOK"}])");
  reply = on("ok", R"(,"answers":["ok"])");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(script.finish(), 0);
  EXPECT_EQ(zvregGet(kSmtp, "IP White Listing Status"), "1");
  EXPECT_EQ(zvregGet(std::string(kSmtp) + "\\White List", "192.0.2.*"), "0");
  // "Scripted list" cut to its first 10 characters gives the key. The processing order read at the
  // end must hold this key and not the full name.
  const std::string service = kBlacklists + "\\Scripted l";
  EXPECT_EQ(zvregGet(service, "Name"), "Scripted list");
  EXPECT_EQ(zvregGet(service, "Name Server"), "dnsbl.example.org");
  EXPECT_EQ(zvregGet(service, "Status"), "1");
  EXPECT_EQ(zvregGet(kBlacklists, "Enabled"), "1");
  EXPECT_EQ(zvregGet(kBlacklists, "Processing Order"), "Scripted l");
}

}  // namespace
}  // namespace smtptest
