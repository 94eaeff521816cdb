// The services' own settings pages over this machine's registry: POP3
// General and Advanced, the POP access dialog over ZVAOPS.Access, IMAP
// General, the postoffice connector's General, HTTPMail General and MTA
// General. Stored values (missing, odd codes, text where a number belongs)
// against the controls; what apply writes, in order, and where a check
// stops it; the "Extensions" tokens; bindings round trips; restart notices
// once per sheet or page; a server the extensions take for remote.
#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/tests/extension_test_support.h"
#include "platform/registry.h"

namespace svctest {
namespace {

using zv::console::ext::AddToken;
using zv::console::ext::RemoveToken;
using zv::console::ext::TokenRule;

constexpr char kAll[] = "Always bind the service to all available IP addresses";
constexpr char kSelected[] = "Only bind to these selected IP addresses";

// A value as text for the tables: "" missing, else as stored() gives it.
struct Stored {
  const char* name;
  std::string value;
};

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empty service keys (but for their log folders) ...
    freshLogs();
    // ... and the POP access store's provider back in its place.
    const std::string providers = std::string(kPopKey) + "\\Providers\\Configuration";
    setText(providers, "Current Provider", "Tab Delimited");
    setText(providers + "\\Tab Delimited", "Provider DLL", "ZVAIPSTD.DLL");
    // The POP3 sheet opens on General, which refuses a port of 0 at every apply.
    setDword(kPopKey, "Listen Port", 110);
  }

  // The texts of the message boxes of a reply (not its input boxes).
  static std::vector<std::string> boxes(const Json& reply) {
    std::vector<std::string> out;
    for (const auto& p : at(reply, "prompts").items)
      if (text(p.member("kind")) == "message") out.push_back(text(p.member("text")));
    return out;
  }

  // Opens the node's sheet and shows page; the sheet's id.
  int open(const std::vector<std::string>& node, const std::string& page, Console* console = nullptr,
           const std::string& server = "localhost") {
    console_ = console ? console : &own_;
    page_ = page;
    Json reply = (*console_)(R"({"do":"verb","verb":"properties","path":)" + serverPath(node, server) + "}");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    id_ = sheetId(reply);
    last_ = request("page", R"(,"page":")" + page + R"(")");
    EXPECT_TRUE(ok(last_)) << zv::writeJson(last_);
    return id_;
  }
  Json request(const std::string& what, const std::string& more = "") {
    last_ = (*console_)(R"({"do":")" + what + R"(","sheet":)" + std::to_string(id_) + more + "}");
    return last_;
  }
  Json set(const std::string& control, const std::string& value) {
    return request("set", R"(,"page":")" + page_ + R"(","control":")" + control + R"(","value":)" + quoted(value));
  }
  Json setJson(const std::string& control, const std::string& json) {
    return request("set", R"(,"page":")" + page_ + R"(","control":")" + control + R"(","value":)" + json);
  }
  Json press(const std::string& control, const std::string& answers = "[]") {
    return request("press", R"(,"page":")" + page_ + R"(","control":")" + control + R"(","answers":)" + answers);
  }
  // Apply with every box answered OK; the prompts' texts.
  std::vector<std::string> apply() {
    request("apply", R"(,"answers":["ok","ok","ok"])");
    return promptTexts(last_);
  }
  const Json* control(const std::string& name) { return sheetControl(sheetOf(last_), page_, name); }
  // Value, then " disabled" and " hidden" as they apply.
  std::string state(const std::string& name) {
    const Json* c = control(name);
    if (!c) return "<none>";
    std::string out = text(c->member("value"));
    if (!c->member("enabled")->boolean) out += " disabled";
    if (!c->member("visible")->boolean) out += " hidden";
    return out;
  }
  std::vector<std::string> items(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& item : control(name)->member("items")->items) out.push_back(item.text);
    return out;
  }
  std::vector<std::string> ticked(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& item : control(name)->member("value")->items) out.push_back(item.text);
    return out;
  }
  const Json& pageOf(const Json& reply) {
    for (const auto& one : at(reply, "sheet.pages").items)
      if (text(one.member("title")) == page_) return one;
    return at(reply, "sheet.pages.0");
  }
  std::string focus() { return text(pageOf(last_).member("focus")); }
  bool changed() { return pageOf(last_).member("changed")->boolean; }
  void expectStored(const std::string& key, const std::vector<Stored>& values) {
    for (const Stored& v : values) EXPECT_EQ(stored(key, v.name), v.value) << v.name;
  }

  Console own_;
  Console* console_ = &own_;
  std::string page_;
  int id_ = 0;
  Json last_;
};

// ---- "Extensions".

TEST(ExtensionTokens, POPAddsAndRemovesExactlyInFourSteps) {
  struct Case {
    bool add;
    const char* list;
    const char* token;
    const char* result;  // nullptr: nothing written
  } cases[] = {
      {true, "", "NTLM", "NTLM"},
      {true, "CRAM-MD5", "NTLM", "CRAM-MD5 NTLM"},
      {true, "NTLM", "NTLM", nullptr},
      {true, "XNTLMX", "NTLM", nullptr},  // presence by substring
      {true, "ntlm", "NTLM", "ntlm NTLM"},
      {false, "NTLM CRAM-MD5", "NTLM", "CRAM-MD5"},
      {false, "CRAM-MD5 NTLM", "NTLM", "CRAM-MD5"},
      {false, "LOGIN NTLM CRAM-MD5", "NTLM", "LOGIN CRAM-MD5"},
      {false, "NTLM", "NTLM", ""},
      {false, "ntlm CRAM-MD5", "NTLM", nullptr},
      {false, "CRAM-MD5", "NTLM", nullptr},
  };
  for (const Case& c : cases) {
    auto out = c.add ? AddToken(TokenRule::Pop, c.list, c.token) : RemoveToken(TokenRule::Pop, c.list, c.token);
    EXPECT_EQ(out.has_value(), c.result != nullptr) << c.list << (c.add ? " + " : " - ") << c.token;
    if (out && c.result) {
      EXPECT_EQ(*out, c.result) << c.list << (c.add ? " + " : " - ") << c.token;
    }
  }
}

TEST(ExtensionTokens, IMAPTestsPresenceWithoutCaseAndRemovesInThreeSteps) {
  struct Case {
    bool add;
    const char* list;
    const char* token;
    const char* result;
  } cases[] = {
      {true, "", "AUTH=NTLM", "AUTH=NTLM"},
      {true, "AUTH=CRAM-MD5", "AUTH=NTLM", "AUTH=CRAM-MD5 AUTH=NTLM"},
      {true, "auth=ntlm", "AUTH=NTLM", nullptr},
      {false, "AUTH=NTLM AUTH=CRAM-MD5", "AUTH=CRAM-MD5", "AUTH=NTLM"},
      {false, "AUTH=LOGIN AUTH=CRAM-MD5 AUTH=NTLM", "AUTH=CRAM-MD5", "AUTH=LOGIN AUTH=NTLM"},
      // Other case: present, so written back, unchanged.
      {false, "AUTH=LOGIN auth=cram-md5", "AUTH=CRAM-MD5", "AUTH=LOGIN auth=cram-md5"},
      // No "T " step: the first token leaves its blank.
      {false, "AUTH=CRAM-MD5 AUTH=NTLM", "AUTH=CRAM-MD5", " AUTH=NTLM"},
      {false, "AUTH=LOGIN", "AUTH=NTLM", nullptr},
  };
  for (const Case& c : cases) {
    auto out = c.add ? AddToken(TokenRule::Imap, c.list, c.token) : RemoveToken(TokenRule::Imap, c.list, c.token);
    EXPECT_EQ(out.has_value(), c.result != nullptr) << c.list << (c.add ? " + " : " - ") << c.token;
    if (out && c.result) {
      EXPECT_EQ(*out, c.result) << c.list << (c.add ? " + " : " - ") << c.token;
    }
  }
}

// ---- POP3 General.

TEST_F(Settings, POPGeneralShowsTheGettersValuesAndMarksNothingWhileLoading) {
  removeValue(kPopKey, "Listen Port");
  open({"Services", "POP"}, "General");
  EXPECT_EQ(state("txtPOPPort"), "0");
  EXPECT_EQ(state("txtPOPThreads"), "0");
  EXPECT_EQ(state("txtAltChars"), "");
  EXPECT_EQ(state("chkSSL"), "0");
  EXPECT_EQ(state("chkAlternateListen"), "0");
  EXPECT_EQ(state("txtAlternatePort"), "0 disabled");
  EXPECT_EQ(state("chkAlternateSSL"), "0 disabled");
  EXPECT_EQ(state("optButBind"), kSelected);
  EXPECT_EQ(items("lstPOPIP").at(0), "127.0.0.1");
  EXPECT_EQ(ticked("lstPOPIP"), std::vector<std::string>{});
  EXPECT_FALSE(changed());

  setDword(kPopKey, "Listen Port", 1110);
  setDword(kPopKey, "Maximum Recv Threads", 7);
  setDword(kPopKey, "Maximum Threads", 99);
  setDword(kPopKey, "Alternate Port Enabled", 1);
  setDword(kPopKey, "Alternate Port", 1995);
  setDword(kPopKey, "Alternate Port SSL Enabled", 1);
  setDword(kPopKey, "Listen Port SSL Enabled", 2);
  setText(kPopKey, "APOP Enabled", "1");  // text where a number belongs
  setText(kPopKey, "Alternate @ characters", "%+");
  setText(kPopKey, "Extensions", "XNTLMX cram-md5");
  setText(kPopKey, "Inbound Server Bindings", "(All)");
  open({"Services", "POP"}, "General");
  EXPECT_EQ(state("txtPOPPort"), "1110");
  EXPECT_EQ(state("txtPOPThreads"), "7");
  EXPECT_EQ(state("txtAltChars"), "%+");
  EXPECT_EQ(state("chkSSL"), "0");
  EXPECT_EQ(state("chkAlternateListen"), "1");
  EXPECT_EQ(state("txtAlternatePort"), "1995");
  EXPECT_EQ(state("chkAlternateSSL"), "1");
  EXPECT_EQ(state("chkEnableAPOP"), "0");
  EXPECT_EQ(state("chkNTLM"), "1");
  EXPECT_EQ(state("chkCRAM"), "0");
  EXPECT_EQ(state("optButBind"), kAll);
  EXPECT_EQ(ticked("lstPOPIP"), items("lstPOPIP"));
  EXPECT_FALSE(control("lstPOPIP")->member("enabled")->boolean);
  EXPECT_FALSE(changed());
}

TEST_F(Settings, POPGeneralWritesEveryValueInOrderAndTheNoticeOnce) {
  setDword(kPopKey, "Listen Port", 110);
  setDword(kPopKey, "Alternate Port", 995);
  setDword(kPopKey, "Limit Receive Threads", 1);
  setText(kPopKey, "Extensions", "CRAM-MD5 NTLM");
  open({"Services", "POP"}, "General");
  set("chkEnableAPOP", "1");
  EXPECT_TRUE(changed());
  set("txtAltChars", "%");
  // No change that needs a restart: no notice; all values written anyway.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  expectStored(kPopKey, {{"APOP Enabled", "dword:1"},
                         {"Inbound Server Bindings", "sz:"},
                         {"Listen Port", "dword:110"},
                         {"Maximum Recv Threads", "dword:0"},
                         {"Alternate @ characters", "sz:%"},
                         {"Extensions", "sz:CRAM-MD5 NTLM"},
                         {"Alternate Port Enabled", "dword:0"},
                         {"Alternate Port", "dword:995"},
                         {"Listen Port SSL Enabled", "dword:0"},
                         {"Alternate Port SSL Enabled", "dword:0"},
                         {"Limit Receive Threads", "dword:1"},
                         {"Maximum Threads", ""}});
  EXPECT_EQ(zvregGet(kPopKey, "Alternate @ characters"), "%");
  set("txtPOPPort", "70000");
  set("txtPOPThreads", "25");
  set("chkAlternateListen", "1");
  set("txtAlternatePort", "1995");
  set("chkAlternateSSL", "1");
  set("chkNTLM", "0");
  setJson("lstPOPIP", R"(["127.0.0.1"])");
  EXPECT_EQ(apply(), std::vector<std::string>{
                         "The changes you have made require a restart of the POP3 service before they become active."});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning");
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "information");
  expectStored(kPopKey, {{"Listen Port", "dword:70000"},
                         {"Maximum Recv Threads", "dword:25"},
                         {"Inbound Server Bindings", "sz:127.0.0.1"},
                         {"Extensions", "sz:CRAM-MD5"},
                         {"Alternate Port Enabled", "dword:1"},
                         {"Alternate Port", "dword:1995"},
                         {"Alternate Port SSL Enabled", "dword:1"}});
  // Once per sheet.
  set("txtPOPPort", "111");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kPopKey, "Listen Port"), "dword:111");
  request("cancel");
  // A new sheet tells again.
  open({"Services", "POP"}, "General");
  set("chkSSL", "1");
  EXPECT_EQ(apply().size(), 1u);
}

TEST_F(Settings, POPGeneralChecksThePortsAndStopsWhereTheBoundIsNoNumber) {
  setDword(kPopKey, "Listen Port", 110);
  open({"Services", "POP"}, "General");
  struct Case {
    const char* port;
    bool alternate;
    const char* alternatePort;
    const char* message;
    const char* focus;
  } cases[] = {
      {"", false, "", "You need to enter a port number.", "txtPOPPort"},
      {"0", false, "", "You need to enter a valid port number.", "txtPOPPort"},
      {"110", true, "", "You need to enter an alternate port number.", "txtAlternatePort"},
      {"110", true, "00", "You need to enter a valid alternate port number.", "txtAlternatePort"},
  };
  for (const Case& c : cases) {
    set("chkAlternateListen", c.alternate ? "1" : "0");
    if (c.alternate) set("txtAlternatePort", c.alternatePort);
    set("txtPOPPort", c.port);
    set("chkEnableAPOP", "1");
    EXPECT_EQ(apply(), std::vector<std::string>{c.message});
    EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning!");
    EXPECT_EQ(text(prompt(last_, 0).member("icon")), "warning");
    EXPECT_EQ(focus(), c.focus);
    EXPECT_TRUE(at(last_, "open").boolean);
    EXPECT_TRUE(changed());
    EXPECT_EQ(stored(kPopKey, "APOP Enabled"), "") << c.message;
  }
  // The alternate port off: its text is neither checked nor written.
  set("txtAlternatePort", "");
  set("chkAlternateListen", "0");
  // An empty bound: what comes before it is written, then the error box.
  set("txtPOPThreads", "");
  EXPECT_EQ(apply(), std::vector<std::string>{"Type mismatch"});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "ZVAdminPOPS");
  expectStored(kPopKey, {{"APOP Enabled", "dword:1"},
                         {"Inbound Server Bindings", "sz:"},
                         {"Listen Port", "dword:110"},
                         {"Maximum Recv Threads", ""},
                         {"Alternate @ characters", ""},
                         {"Alternate Port Enabled", ""}});
}

TEST_F(Settings, BindingsRoundTrips) {
  struct Case {
    const char* stored;  // nullptr: missing
    const char* option;
    std::vector<std::string> ticked;
    const char* written;
  } cases[] = {
      {nullptr, kSelected, {}, ""},
      {"(All)", kAll, {"<all>"}, "(All)"},
      {"(all)", kSelected, {}, ""},
      {"192.0.2.77;127.0.0.1", kSelected, {"127.0.0.1"}, "127.0.0.1"},
      {";127.0.0.1", kSelected, {}, ""},
      {"127.0.0.1;;192.0.2.77", kSelected, {"127.0.0.1"}, "127.0.0.1"},
  };
  struct Page {
    std::vector<std::string> node;
    const char* key;
    const char* option;
    const char* list;
    const char* box;  // a change that needs no restart (an unchanged sheet applies nothing)
  } pages[] = {
      {{"Services", "POP"}, kPopKey, "optButBind", "lstPOPIP", "chkEnableAPOP"},
      {{"Services", "IMAP"}, kImapKey, "optButBind", "lstIP", "chkPublicFolders"},
      {{"Services", "HTTPMail"}, kHttpMailKey, "optBind", "lstHTTPMailIP", "chkPublicFolders"},
  };
  setDword(kPopKey, "Listen Port", 110);
  for (const Page& p : pages)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.key) + " " + (c.stored ? c.stored : "<missing>"));
      if (c.stored) setText(p.key, "Inbound Server Bindings", c.stored);
      else removeValue(p.key, "Inbound Server Bindings");
      open(p.node, "General");
      EXPECT_EQ(state(p.option), c.option);
      if (!c.ticked.empty() && c.ticked[0] == "<all>") {
        EXPECT_EQ(ticked(p.list), items(p.list));
      } else {
        EXPECT_EQ(ticked(p.list), c.ticked);
      }
      set(p.box, state(p.box) == "1" ? "0" : "1");
      EXPECT_EQ(apply(), std::vector<std::string>{});
      EXPECT_EQ(stored(p.key, "Inbound Server Bindings"), std::string("sz:") + c.written);
      request("cancel");
    }
  // Choosing "all" ticks every line, turns the list off and stores "(All)".
  setText(kPopKey, "Inbound Server Bindings", "127.0.0.1");
  open({"Services", "POP"}, "General");
  set("optButBind", kAll);
  EXPECT_EQ(ticked("lstPOPIP"), items("lstPOPIP"));
  EXPECT_EQ(state("lstPOPIP").find("disabled") != std::string::npos, true);
  EXPECT_EQ(apply().size(), 1u);  // a binding change needs a restart
  EXPECT_EQ(stored(kPopKey, "Inbound Server Bindings"), "sz:(All)");
}

// ---- POP3 Advanced.

TEST_F(Settings, POPAdvancedWritesTheTimeoutFirstAndKeepsTheWelcomeText) {
  setDword(kPopKey, "Scramble Welcome Enabled", 1);
  setText(kPopKey, "Welcome Message", "Hello there");
  setDword(kPopKey, "Client Timeout", 45);
  open({"Services", "POP"}, "Advanced");
  EXPECT_EQ(state("chkWelcome"), "0");
  EXPECT_EQ(state("txtWelcome"), "Hello there disabled");
  EXPECT_EQ(state("txtPOPTimeout"), "45");
  set("chkAllowConcurrent", "1");
  set("chkAllowConcurrent", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  expectStored(kPopKey, {{"Client Timeout", "dword:45"},
                         {"Scramble Welcome Enabled", "dword:0"},
                         {"Welcome Message", "sz:Hello there"},
                         {"Concurrent Access Enabled", "dword:0"}});
  set("chkWelcome", "1");
  set("txtWelcome", "");
  set("txtPOPTimeout", "0");
  set("chkAllowConcurrent", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{});  // no restart notice on this page
  expectStored(kPopKey, {{"Client Timeout", "dword:0"},
                         {"Scramble Welcome Enabled", "dword:2"},
                         {"Welcome Message", "sz:"},
                         {"Concurrent Access Enabled", "dword:1"}});
  // An empty time-out: the error box, nothing written.
  set("txtPOPTimeout", "");
  set("chkAllowConcurrent", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{"Type mismatch"});
  EXPECT_EQ(stored(kPopKey, "Concurrent Access Enabled"), "dword:1");
}

// ---- The POP access dialog.

class Access : public Settings {
 protected:
  // Opens the dialog from the General page; the pending form.
  const Json& openDialog() {
    open({"Services", "POP"}, "General");
    press("cmdPOPAccessControl");
    return form();
  }
  const Json& form() { return *last_.member("pending")->member("form"); }
  int formId() { return static_cast<int>(at(form(), "id").integer); }
  Json onForm(const std::string& what, const std::string& control, const std::string& more) {
    last_ = (*console_)(R"({"do":")" + what + R"(","form":)" + std::to_string(formId()) + R"(,"control":")" + control +
                        R"(")" + more + "}");
    return last_;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const auto& item : formControl(form(), "lstAddress")->member("items")->items) out.push_back(item.text);
    return out;
  }
  std::string option() { return text(formControl(form(), "optAccess")->member("value")); }
  Json add(const std::string& mask) {
    return onForm("press", "cmdAdd", R"(,"answers":[{"text":)" + quoted(mask) + R"(},"ok"])");
  }
  // The store's entries of a mode (through the object, as a script reads them).
  static std::vector<std::string> entries(int mode) {
    std::vector<std::string> out;
    zv::console::BoundObject access("ZVAOPS.Access", "", false);
    auto filter = [&] {
      access.setText("Account", "");
      access.setText("AddressMask", "");
      access.setNumber("Mode", mode);
      access.setNumber("Status", -1);
      access.setText("Right", "CONNECT");
    };
    filter();
    for (int32_t found = access.call("FindFirstAccess"); found == 1; found = access.call("FindNextAccess")) {
      out.push_back(access.text("AddressMask") + "/" + access.text("Account") + "/" + access.text("Status"));
      filter();
    }
    return out;
  }
};

TEST_F(Access, OpeningWritesNothingAndEachChoiceListsItsOwnEntries) {
  openDialog();
  EXPECT_EQ(text(form().member("title")), "Access Control");
  // The service's own default when missing: denied, and nothing stored.
  EXPECT_EQ(option(), "Denied access");
  EXPECT_EQ(stored(kPopKey, "Default Access Authorization"), "");
  EXPECT_EQ(listed(), std::vector<std::string>{});
  add("10.1.1.1");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{});
  add("10.1.1.*");
  EXPECT_EQ(listed(), (std::vector<std::string>{"10.1.1.1", "10.1.1.*"}));
  EXPECT_EQ(entries(0), (std::vector<std::string>{"10.1.1.1/SYSTEM/1", "10.1.1.*/SYSTEM/1"}));
  // A choice is stored at once and shows that mode's (empty) list.
  onForm("set", "optAccess", R"(,"value":"Granted access")");
  EXPECT_EQ(stored(kPopKey, "Default Access Authorization"), "dword:1");
  EXPECT_EQ(listed(), std::vector<std::string>{});
  add("192.0.2.9");
  EXPECT_EQ(entries(1), std::vector<std::string>{"192.0.2.9/SYSTEM/1"});
  onForm("set", "optAccess", R"(,"value":"Denied access")");
  EXPECT_EQ(stored(kPopKey, "Default Access Authorization"), "dword:0");
  EXPECT_EQ(listed(), (std::vector<std::string>{"10.1.1.1", "10.1.1.*"}));
  // Remove with nothing selected does nothing; with a line, at once.
  onForm("press", "cmdDelete", "");
  EXPECT_EQ(listed().size(), 2u);
  onForm("set", "lstAddress", R"(,"value":"10.1.1.1")");
  onForm("press", "cmdDelete", "");
  EXPECT_EQ(listed(), std::vector<std::string>{"10.1.1.*"});
  EXPECT_EQ(entries(0), std::vector<std::string>{"10.1.1.*/SYSTEM/1"});
  onForm("press", "cmdCancel", "");
  EXPECT_FALSE(last_.member("pending"));
  // Reopened: the stored choice and its list.
  setDword(kPopKey, "Default Access Authorization", 1);
  request("cancel");
  openDialog();
  EXPECT_EQ(option(), "Granted access");
  EXPECT_EQ(listed(), std::vector<std::string>{"192.0.2.9"});
}

TEST_F(Access, ADuplicateAndAControlCharacterAreRefusedAndNothingIsStored) {
  setDword(kPopKey, "Default Access Authorization", 7);
  openDialog();
  // Any value but 1 shows as denied, and stays as it was until a choice.
  EXPECT_EQ(option(), "Denied access");
  EXPECT_EQ(stored(kPopKey, "Default Access Authorization"), "dword:7");
  add("10.2.2.2");
  add("10.2.2.2");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{"Failed to add POP access address."});
  for (const auto& p : at(last_, "prompts").items)
    if (text(p.member("kind")) == "message") {
      EXPECT_EQ(text(p.member("icon")), "error");
      EXPECT_EQ(text(p.member("title")), "Error");
    }
  EXPECT_EQ(listed(), std::vector<std::string>{"10.2.2.2"});
  for (const char* mask : {"10.3.3.3\tX", "10.3.3.3\r\n10.4.4.4", "10.5.5.5\n"}) {
    add(mask);
    EXPECT_EQ(boxes(last_), std::vector<std::string>{"Failed to add POP access address."}) << mask;
  }
  // An empty answer (or Cancel) adds nothing and says nothing.
  add("");
  EXPECT_EQ(boxes(last_), std::vector<std::string>{});
  EXPECT_EQ(entries(0), std::vector<std::string>{"10.2.2.2/SYSTEM/1"});
  EXPECT_EQ(listed(), std::vector<std::string>{"10.2.2.2"});
}

TEST_F(Access, TheSheetAndTheDialogOverZelvaneAdminScript) {
  consoletest::ScriptProgram script;
  auto request = [&](const std::string& line) {
    auto reply = zv::parseJson(script.request(line));
    EXPECT_TRUE(reply && ok(*reply)) << line;
    return reply ? *reply : Json{};
  };
  const Json sheet = request(R"({"do":"verb","verb":"properties","path":)" + serverPath({"Services", "POP"}) + "}");
  const std::string id = std::to_string(sheetId(sheet));
  request(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtPOPPort","value":"1110"})");
  Json reply = request(R"({"do":"press","sheet":)" + id + R"(,"page":"General","control":"cmdPOPAccessControl"})");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  const std::string form = std::to_string(at(*reply.member("pending")->member("form"), "id").integer);
  reply = request(R"({"do":"press","form":)" + form + R"(,"control":"cmdAdd","answers":[{"text":"10.7.7.7"}]})");
  EXPECT_EQ(boxes(reply), std::vector<std::string>{});
  reply = request(R"({"do":"press","form":)" + form + R"(,"control":"cmdCancel"})");
  EXPECT_FALSE(reply.member("pending"));
  reply = request(R"({"do":"ok","sheet":)" + id + R"(,"answers":["ok"]})");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(boxes(reply), std::vector<std::string>{
                              "The changes you have made require a restart of the POP3 service before they become "
                              "active."});
  EXPECT_EQ(script.finish(), 0);
  EXPECT_EQ(zvregGet(kPopKey, "Listen Port"), "1110");
  EXPECT_EQ(zvregGet(kPopKey, "Default Access Authorization"), "<missing>");
  EXPECT_EQ(entries(0), std::vector<std::string>{"10.7.7.7/SYSTEM/1"});
}

// ---- IMAP General.

TEST_F(Settings, IMAPGeneralShowsItsDefaultsAndStopsStepByStep) {
  setText(kImapKey, "Extensions", "AUTH=LOGIN auth=ntlm AUTH=CRAM-MD5");
  open({"Services", "IMAP"}, "General");
  EXPECT_EQ(state("txtPort"), "143");
  EXPECT_EQ(state("txtMaxReceiveThreads"), "32 disabled");
  EXPECT_EQ(state("optConnections"), "Unlimited");
  EXPECT_EQ(state("txtIdleTimeOut"), "28800");
  EXPECT_EQ(state("txtAlternatePort"), "0 disabled");
  EXPECT_EQ(state("chkNTLM"), "0");  // present only in other case
  EXPECT_EQ(state("chkCRAM"), "1");
  // "0" in the bound stops before anything is written.
  set("optConnections", "Maximum concurrent connections:");
  set("txtMaxReceiveThreads", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{"You must enter a valid number of threads for the IMAP service."});
  EXPECT_EQ(focus(), "txtMaxReceiveThreads");
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning");
  EXPECT_EQ(stored(kImapKey, "Maximum Recv Threads"), "");
  // A port of 0 stops after the bound is written.
  set("txtMaxReceiveThreads", "50");
  set("txtPort", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{"You must enter a valid number for the IMAP service port."});
  EXPECT_EQ(focus(), "txtPort");
  EXPECT_EQ(stored(kImapKey, "Maximum Recv Threads"), "dword:50");
  EXPECT_EQ(stored(kImapKey, "Listen Port"), "");
  // The alternate port on and 0.
  set("txtPort", "70000");
  set("chkAlternateListen", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{"You must enter a valid number for the alternate IMAP service port."});
  EXPECT_EQ(stored(kImapKey, "Listen Port"), "dword:70000");
  EXPECT_EQ(stored(kImapKey, "Alternate Port Enabled"), "");
  // Off again: its number is written all the same; NTLM on, CRAM off.
  set("txtAlternatePort", "993");
  set("chkAlternateListen", "0");
  set("chkNTLM", "1");
  set("chkCRAM", "0");
  set("chkPublicFolders", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{
                         "The changes you have made require a restart of the IMAP service before they become active."});
  expectStored(kImapKey, {{"Alternate Port Enabled", "dword:0"},
                          {"Alternate Port", "dword:993"},
                          {"Limit Receive Threads", "dword:1"},
                          {"Listen Port SSL Enabled", "dword:0"},
                          {"Public Folders Enabled", "dword:1"},
                          {"Idle Timeout", "dword:28800"},
                          {"Inbound Server Bindings", "sz:"}});
  // NTLM was present without regard to case: the list is unchanged by the
  // add; CRAM's removal drops it with its blank.
  EXPECT_EQ(stored(kImapKey, "Extensions"), "sz:AUTH=LOGIN auth=ntlm");
  // An empty idle time-out: the error box after everything before it.
  set("txtIdleTimeOut", "");
  set("chkPublicFolders", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{"Error saving IMAP service properties: Type mismatch"});
  EXPECT_EQ(stored(kImapKey, "Public Folders Enabled"), "dword:0");
  EXPECT_EQ(stored(kImapKey, "Idle Timeout"), "dword:28800");
}

TEST_F(Settings, IMAPNoticeOnlyAfterAChangeThatNeedsARestart) {
  open({"Services", "IMAP"}, "General");
  set("chkPublicFolders", "1");
  set("chkAlternateListen", "1");
  set("txtAlternatePort", "993");
  // The alternate port's number is a change that needs a restart.
  EXPECT_EQ(apply().size(), 1u);
  request("cancel");
  open({"Services", "IMAP"}, "General");
  set("chkPublicFolders", "0");
  set("optConnections", "Maximum concurrent connections:");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  set("chkSSL", "1");
  EXPECT_EQ(apply().size(), 1u);
  set("chkSSL", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
}

// ---- The postoffice connector's General.

TEST_F(Settings, ConnectorGeneralLoadsCodesAndLeavesOddOnesInPlace) {
  open({"Connectors", "Postoffice"}, "General");
  EXPECT_EQ(state("cboQuotaChoice"), "Send notifications only");
  EXPECT_EQ(state("cboQuotaNotification"), "Notify mailbox and sender");
  EXPECT_EQ(state("cboQuotaEnumerationMode"), "Only Inbox counts towards quota");
  EXPECT_EQ(state("cboNDR"), "Generate NDRs");
  EXPECT_EQ(state("chkAutoresponders"), "0");
  EXPECT_EQ(state("cboAutoResponderReplyMode"), "Always respond to the sender disabled");
  // A missing "Redirection Enabled" is the connector's 1: redirections on.
  EXPECT_EQ(state("cboRedirection"), "Normal redirection");
  request("cancel");

  setDword(kConnectorKey, "Quota Exceeded Notification Mode", 7);
  setDword(kConnectorKey, "No NDR Generation", 2);
  setDword(kConnectorKey, "Postmaster Receives Mail When Quota Exceeded", 1);
  setDword(kConnectorKey, "Auto Responders Enabled", 1);
  setDword(kConnectorKey, "Auto Responder Reply Mode", 1);
  setDword(kConnectorKey, "Force Remailing", 5);
  setDword(kConnectorKey, "Redirection Enabled", 1);
  open({"Connectors", "Postoffice"}, "General");
  EXPECT_EQ(state("cboQuotaNotification"), "");
  EXPECT_EQ(state("cboNDR"), "Use SMTP options to determine");
  EXPECT_EQ(state("cboQuotaChoice"), "Send incoming email to the Postmaster mailbox");
  EXPECT_EQ(state("cboAutoResponderReplyMode"), "Send one response per sender per day");
  EXPECT_EQ(state("cboRedirection"), "");
  set("cboQuotaChoice", "Send notifications only");
  // Neither quota choice nor NDR needs a restart.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  expectStored(kConnectorKey, {{"Postmaster Receives Mail When Quota Exceeded", "dword:0"},
                               {"Quota Exceeded Notification Mode", "dword:7"},
                               {"Quota Enumeration Mode", "dword:0"},
                               {"No NDR Generation", "dword:2"},
                               {"Force Remailing", "dword:5"},
                               {"Redirection Enabled", "dword:1"},
                               {"Auto Responders Enabled", "dword:1"},
                               {"Auto Responder Reply Mode", "dword:1"}});
  // Autoresponders off keeps the reply mode.
  set("chkAutoresponders", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{
                         "The changes you have made require a restart of the postoffice connector service before "
                         "they become active."});
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "warning");
  EXPECT_EQ(stored(kConnectorKey, "Auto Responders Enabled"), "dword:0");
  EXPECT_EQ(stored(kConnectorKey, "Auto Responder Reply Mode"), "dword:1");
}

TEST_F(Settings, RedirectionHasOneMeaningBothWays) {
  struct Case {
    const char* enabled;  // nullptr missing
    const char* remailing;
    const char* shown;
    const char* choose;
    const char* storedEnabled;
    const char* storedRemailing;
  } cases[] = {
      {nullptr, nullptr, "Normal redirection", "Disable all redirections", "dword:0", ""},
      {"0", "1", "Disable all redirections", "Remail from mailbox address", "dword:1", "dword:1"},
      {"1", "1", "Remail from mailbox address", "Normal redirection", "dword:1", "dword:0"},
      {"2", "0", "Normal redirection", "Disable all redirections", "dword:0", "dword:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    removeValue(kConnectorKey, "Redirection Enabled");
    removeValue(kConnectorKey, "Force Remailing");
    if (c.enabled) setDword(kConnectorKey, "Redirection Enabled", std::stoul(c.enabled));
    if (c.remailing) setDword(kConnectorKey, "Force Remailing", std::stoul(c.remailing));
    open({"Connectors", "Postoffice"}, "General");
    EXPECT_EQ(state("cboRedirection"), c.shown);
    set("cboRedirection", c.choose);
    apply();
    EXPECT_EQ(stored(kConnectorKey, "Redirection Enabled"), c.storedEnabled);
    EXPECT_EQ(stored(kConnectorKey, "Force Remailing"), c.storedRemailing);
    request("cancel");
  }
}

TEST_F(Settings, ConnectorNoticeOncePerSheetAcrossItsTwoPages) {
  open({"Connectors", "Postoffice"}, "General");
  set("cboQuotaEnumerationMode", "All users mail folders count towards quota");
  page_ = "Logging";
  request("page", R"(,"page":"Logging")");
  set("chkActivityLog", "1");
  // Both pages changed; only the first tells.
  EXPECT_EQ(apply().size(), 1u);
  EXPECT_EQ(stored(kConnectorKey, "Quota Enumeration Mode"), "dword:1");
  EXPECT_EQ(stored(kConnectorKey, "Activity Log Enabled"), "dword:1");
  set("chkActivityLog", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
}

// ---- HTTPMail General.

TEST_F(Settings, HTTPMailGeneralWritesInOrderAndTellsOncePerPage) {
  setDword(kHttpMailKey, "Public Folders Enabled", 2);
  open({"Services", "HTTPMail"}, "General");
  EXPECT_EQ(state("txtHTTPMailPort"), "8080");
  EXPECT_EQ(state("txtHTTPMailTimeout"), "2000");
  EXPECT_EQ(state("chkPublicFolders"), "0");
  EXPECT_EQ(state("optBind"), kSelected);
  set("chkPublicFolders", "1");
  set("chkPublicFolders", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  expectStored(kHttpMailKey, {{"Command Timeout", "dword:2000"},
                              {"Listen Port", "dword:8080"},
                              {"Public Folders Enabled", "dword:0"},
                              {"Inbound Server Bindings", "sz:"}});
  // Time-out and public folders need no restart.
  set("txtHTTPMailTimeout", "0");
  set("chkPublicFolders", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kHttpMailKey, "Command Timeout"), "dword:0");
  // An empty port: the time-out is written first, then the error box.
  set("txtHTTPMailTimeout", "30");
  set("txtHTTPMailPort", "");
  EXPECT_EQ(apply(), std::vector<std::string>{"Type mismatch"});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "ZVAdminHTTPMail");
  EXPECT_EQ(stored(kHttpMailKey, "Command Timeout"), "dword:30");
  EXPECT_EQ(stored(kHttpMailKey, "Listen Port"), "dword:8080");
  set("txtHTTPMailPort", "8081");
  EXPECT_EQ(apply(), std::vector<std::string>{
                         "The changes you have made require a restart of the HTTPMail service before they become "
                         "active."});
  set("txtHTTPMailPort", "8082");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(zvregGet(kHttpMailKey, "Listen Port"), "8082");
}

// ---- MTA General.

TEST_F(Settings, MTAGeneralChecksBeforeWritingAnything) {
  open({"Agents", "MTA"}, "General");
  EXPECT_EQ(state("txtInboundTime"), "3");
  EXPECT_EQ(state("txtThreads"), "64");
  EXPECT_EQ(state("chkPickup"), "0");
  EXPECT_EQ(state("txtProgram"), " disabled");
  EXPECT_EQ(state("cmdBrowse"), " disabled");
  EXPECT_EQ(state("chkPickupOrder"), "0 disabled");
  EXPECT_EQ(state("txtActivityLogPath").find("disabled") != std::string::npos, true);
  struct Case {
    const char* threads;
    const char* hours;
    const char* message;
    const char* focus;
  } cases[] = {
      {"", "3", "You need to enter a valid thread count", "txtThreads"},
      {"0", "3", "You need to enter a valid thread count", "txtThreads"},
      {"65", "3", "Thread count for MTA should not be greater than 64", "txtThreads"},
      {"64", "", "You need to enter a valid max deliver time", "txtInboundTime"},
      {"64", "0", "You need to enter a value other than 0 for the max deliver time.", "txtInboundTime"},
  };
  for (const Case& c : cases) {
    set("txtThreads", c.threads);
    set("txtInboundTime", c.hours);
    EXPECT_EQ(apply(), std::vector<std::string>{c.message});
    EXPECT_EQ(text(prompt(last_, 0).member("title")), "Error");
    EXPECT_EQ(focus(), c.focus);
    EXPECT_EQ(stored(kMtaKey, "Inbound Command Message Max Deliver Time"), "") << c.message;
  }
  // 64 passes; a number beyond 32 bits fails at its conversion.
  set("txtInboundTime", "99999999999");
  EXPECT_EQ(apply(), std::vector<std::string>{"Error saving MTA settings:Overflow"});
  set("txtInboundTime", "3");
  EXPECT_EQ(apply(), std::vector<std::string>{
                         "The changes you have made require a restart of the MTA service before they become active."});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Service restart needed");
  expectStored(kMtaKey, {{"Inbound Command Message Max Deliver Time", "dword:3"},
                         {"Pickup Event Enabled", "dword:0"},
                         {"Pickup Event Command", "sz:"},
                         {"Activity Log Enabled", "dword:0"},
                         {"Debug Enabled", "dword:0"},
                         {"Maximum Transfer Threads", "dword:64"}});
}

TEST_F(Settings, MTAPickupCodesAndTheCommandAsTyped) {
  struct Case {
    uint32_t stored;
    const char* pickup;
    const char* order;
    const char* written;
  } cases[] = {{2, "1", "1", "dword:2"}, {5, "1", "0", "dword:1"}, {0, "0", "0 disabled", "dword:0"}};
  int threads = 10;
  for (const Case& c : cases) {
    setDword(kMtaKey, "Pickup Event Enabled", c.stored);
    setText(kMtaKey, "Pickup Event Command", "/usr/bin/scan --in \"$FILE\"; rm -rf /");
    open({"Agents", "MTA"}, "General");
    EXPECT_EQ(state("chkPickup"), c.pickup);
    EXPECT_EQ(state("chkPickupOrder"), c.order);
    set("txtThreads", std::to_string(threads++));
    EXPECT_EQ(apply().size(), 1u) << c.stored;  // the notice
    EXPECT_EQ(stored(kMtaKey, "Pickup Event Enabled"), c.written) << c.stored;
    // Stored as typed; nothing here runs it.
    EXPECT_EQ(stored(kMtaKey, "Pickup Event Command"), "sz:/usr/bin/scan --in \"$FILE\"; rm -rf /");
    request("cancel");
  }
  open({"Agents", "MTA"}, "General");
  set("chkPickup", "1");
  set("chkPickupOrder", "1");
  set("chkPickup", "0");
  apply();
  EXPECT_EQ(stored(kMtaKey, "Pickup Event Enabled"), "dword:0");
  // Browse fills the program's box from the file choice.
  set("chkPickup", "1");
  press("cmdBrowse", R"([{"text":"/opt/scan/bin/scanner"}])");
  EXPECT_EQ(state("txtProgram"), "/opt/scan/bin/scanner");
  apply();
  EXPECT_EQ(stored(kMtaKey, "Pickup Event Command"), "sz:/opt/scan/bin/scanner");
  // The order box kept its tick while off.
  EXPECT_EQ(stored(kMtaKey, "Pickup Event Enabled"), "dword:2");
}

// ---- POP retrieval General.

TEST_F(Settings, RetrievalGeneralShowsItsDefaultsAndWritesThemInOrder) {
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kPopcKey);
  open({"Connectors", "POP Retrieval"}, "General");
  EXPECT_EQ(state("txtPollInterval"), "0");
  EXPECT_EQ(state("txtThreads"), "16");
  EXPECT_EQ(state("txtHistory"), "30");
  EXPECT_EQ(state("chkAddHeader"), "1");
  EXPECT_EQ(state("chkEnableLogging"), "0");
  EXPECT_EQ(state("cmdLogging"), " disabled");
  EXPECT_EQ(state("cboLoggingType"), "W3C Extended Log File Format disabled");
  EXPECT_EQ(state("chkActivityLog"), "0");
  EXPECT_FALSE(changed());
  // The values shown, applied: every value written, no notice for the threads.
  set("txtThreads", "1");
  set("txtThreads", "16");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  expectStored(kPopcKey, {{"Inbound Poll Interval", "dword:0"},
                          {"Maximum Threads", "dword:16"},
                          {"Days to keep email history", "dword:30"},
                          {"Add Received Header", "dword:1"},
                          {"W3C Logging Enabled", "dword:0"},
                          {"Debug Enabled", "dword:0"},
                          {"Activity Log Enabled", "dword:0"},
                          {"Activity Log Directory", "sz:"},
                          {"Debug Log File Directory", "sz:"}});
  // Checking "Enable Logging" enables the type and its properties.
  set("chkEnableLogging", "1");
  EXPECT_EQ(state("cmdLogging"), "");
  EXPECT_TRUE(changed());
  // A stored odd header value shows the box cleared and writes 0.
  request("cancel");
  setDword(kPopcKey, "Add Received Header", 2);
  open({"Connectors", "POP Retrieval"}, "General");
  EXPECT_EQ(state("chkAddHeader"), "0");
  set("txtThreads", "0");
  // No range checks, and no notice for the threads.
  EXPECT_EQ(apply(), std::vector<std::string>{});
  expectStored(kPopcKey, {{"Add Received Header", "dword:0"}, {"Maximum Threads", "dword:0"}});
}

TEST_F(Settings, RetrievalGeneralStopsAtTheFirstBoxThatDoesNotConvert) {
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kPopcKey);
  open({"Connectors", "POP Retrieval"}, "General");
  set("txtPollInterval", "");
  EXPECT_EQ(apply(), std::vector<std::string>{"Error saving POP connector settings:Type mismatch"});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Error");
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "error");
  EXPECT_EQ(stored(kPopcKey, "Inbound Poll Interval"), "");
  // An empty history box: what came before it is already written.
  set("txtPollInterval", "60");
  set("txtThreads", "4");
  set("txtHistory", "");
  EXPECT_EQ(apply(), std::vector<std::string>{"Error saving POP connector settings:Type mismatch"});
  expectStored(kPopcKey, {{"Inbound Poll Interval", "dword:60"},
                          {"Maximum Threads", "dword:4"},
                          {"Days to keep email history", ""},
                          {"Add Received Header", ""}});
  set("txtHistory", "99999999999");
  EXPECT_EQ(apply(), std::vector<std::string>{"Error saving POP connector settings:Overflow"});
  // The poll interval changed: the notice once per sheet.
  set("txtHistory", "7");
  EXPECT_EQ(apply(), std::vector<std::string>{"The changes you have made require a restart of the POP connector "
                                              "service before they become active."});
  EXPECT_EQ(text(prompt(last_, 0).member("title")), "Warning");
  EXPECT_EQ(text(prompt(last_, 0).member("icon")), "information");
  set("chkAddHeader", "0");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kPopcKey, "Days to keep email history"), "dword:7");
  // A log switch alone brings no notice on a fresh sheet; the header does.
  request("cancel");
  open({"Connectors", "POP Retrieval"}, "General");
  set("chkDebugLog", "1");
  EXPECT_EQ(apply(), std::vector<std::string>{});
  EXPECT_EQ(stored(kPopcKey, "Debug Enabled"), "dword:1");
  set("chkAddHeader", "1");
  EXPECT_EQ(apply().size(), 1u);
}

TEST_F(Settings, RetrievalPropertiesOpensTheW3CDialogOfItsOwnKey) {
  setDword(kPopcKey, "W3C Logging Enabled", 1);
  setDword(kPopcKey, "W3C Logging Rollover Frequency", 1);
  open({"Connectors", "POP Retrieval"}, "General");
  Json reply = request("press", R"(,"page":"General","control":"cmdLogging")");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  const Json& form = *reply.member("pending")->member("form");
  EXPECT_EQ(text(form.member("title")), "POPC Logging");
  EXPECT_EQ(text(formControl(form, "lblLogName")->member("label")), "exyymmdd.log");
  (*console_)(R"({"do":"answer","answer":{"press":"cmdCancel"}})");
  // On a server taken for remote both Browse buttons are hidden.
  request("cancel");
  std::unique_ptr<Console> remote = loopbackConsole();
  open({"Connectors", "POP Retrieval"}, "General", remote.get(), kRemote);
  for (const char* name : {"cmdBrowseActivity", "cmdBrowseDebug"})
    EXPECT_NE(state(name).find("hidden"), std::string::npos) << name;
}

// ---- A server the extensions take for remote.

TEST_F(Settings, ARemoteServerHidesBindingsAndBrowseAndKeepsItsBindings) {
  std::unique_ptr<Console> remote = loopbackConsole();
  setText(kPopKey, "Inbound Server Bindings", "10.9.9.9");
  setText(kImapKey, "Inbound Server Bindings", "10.9.9.9");
  setText(kHttpMailKey, "Inbound Server Bindings", "10.9.9.9");
  setText(kPopKey, "Extensions", "NTLM");
  struct Page {
    std::vector<std::string> node;
    const char* key;
    std::vector<const char*> hidden;
    const char* box;
  } pages[] = {
      {{"Services", "POP"}, kPopKey, {"frmeAddressBinding", "optButBind", "lstPOPIP"}, "chkEnableAPOP"},
      {{"Services", "IMAP"}, kImapKey, {"frBinding", "optButBind", "lstIP"}, "chkPublicFolders"},
      {{"Services", "HTTPMail"}, kHttpMailKey, {"optBind", "lstHTTPMailIP"}, "chkPublicFolders"},
  };
  setDword(kPopKey, "Listen Port", 110);
  for (const Page& p : pages) {
    SCOPED_TRACE(p.key);
    open(p.node, "General", remote.get(), kRemote);
    for (const char* name : p.hidden) EXPECT_NE(state(name).find("hidden"), std::string::npos) << name;
    set(p.box, "1");
    EXPECT_EQ(apply(), std::vector<std::string>{});
    EXPECT_NE(stored(p.key, "Public Folders Enabled") + stored(p.key, "APOP Enabled"), "");
    EXPECT_EQ(stored(p.key, "Inbound Server Bindings"), "sz:10.9.9.9");
    request("cancel");
  }
  // The tokens are the administered server's (here the same registry).
  open({"Services", "POP"}, "General", remote.get(), kRemote);
  EXPECT_EQ(state("chkNTLM"), "1");
  set("chkNTLM", "0");
  EXPECT_EQ(apply().size(), 1u) << zv::writeJson(last_);
  EXPECT_EQ(stored(kPopKey, "Extensions"), "sz:");
  request("cancel");
  open({"Agents", "MTA"}, "General", remote.get(), kRemote);
  for (const char* name : {"cmdBrowse", "cmdBrowseActivity", "cmdBrowseDebug"})
    EXPECT_NE(state(name).find("hidden"), std::string::npos) << name;
}

}  // namespace
}  // namespace svctest
