// The tabs of a postoffice's sheet and the mailbox tabs that share their
// options: what each reads of nothing stored, of "1", "0" and other values,
// and what it writes at which level.
#include <gtest/gtest.h>

#include <optional>

#include "admin/console/bound_object.h"
#include "admin/console/scoped_option.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// An option of any level; nullopt when none is stored.
std::optional<std::string> storedOption(int scope, const std::string& query, const std::string& name) {
  // The call answers zero when nothing is stored, and that becomes nullopt, so a missing option
  // stays apart from one stored as empty text. The tests rely on the difference: an emptied limit
  // must come back as "", while a level that was not written must come back as nullopt.
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", scope);
  option.setText("Query", query);
  option.setText("ValueName", name);
  option.setText("Value", "");
  if (option.call("GetOption") == 0) return std::nullopt;
  return option.text("Value");
}

// Plants a value, or replaces the one already there, with the same four properties that
// storedOption reads back. The query goes with the scope: "AUTH" or "GLOBAL" with 0, a postoffice
// name with 1, "postoffice/mailbox" with 2. A failed write is reported under the option's name but
// does not stop the test.
void storeOption(int scope, const std::string& query, const std::string& name, const std::string& value) {
  zv::console::BoundObject option = zv::console::boundOption("");
  option.setNumber("Scope", scope);
  option.setText("Query", query);
  option.setText("ValueName", name);
  option.setText("Value", value);
  EXPECT_NE(option.call("SetOption"), 0) << name;
}

// The switch and the number of one restriction. The same two names serve the postoffice (scope 1)
// and the mailbox (scope 2), so only scope and query tell the levels apart in the checks below.
constexpr const char* kEnabled = "SMTP-Inbound-Message-UsageRestrictionEnabled";
constexpr const char* kLimit = "SMTP-Inbound-Message-UsageRestriction";

class PostofficePages : public ::testing::Test {
 protected:
  // Each test begins with a new store, because the checks for nullopt hold only if no earlier test
  // has left an option behind.
  void SetUp() override {
    freshStore();
    Builder().postoffice("company").mailbox("company", "sales");
    // Mailbox pages open only with a login.
    addLogin("company", "sales@company", "pw");
  }
  // Opens the property sheet of "company" and brings one tab to the front. The parent node is
  // expanded before the verb is sent to its child, and the sheet id in the reply ties the driver
  // to the opened sheet. When given, reply receives the state of the tab as first shown, before
  // any edit. The sheet stays open, so the caller ends it with ok() or cancel().
  SheetDriver postoffice(const std::string& page, Json* reply = nullptr) {
    const std::string po = machinePath({"Post Offices", "company"});
    console_(R"({"do":"expand","path":)" + machinePath({"Post Offices"}) + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + po + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show(page);
    if (reply) *reply = shown;
    return sheet;
  }
  // Unlike a postoffice, a mailbox is a row of the list and not a node of the tree. The Mailboxes
  // node is therefore selected first, and the verb goes to that node with the mailbox named in
  // "rows".
  SheetDriver mailbox(const std::string& page, Json* reply = nullptr) {
    const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
    console_(R"({"do":"select","path":)" + mailboxes + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":["sales"])" +
                           kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show(page);
    if (reply) *reply = shown;
    return sheet;
  }
  Console console_;
};

// The titles are compared as a whole vector, so an added, missing or moved tab fails the test, not
// just a renamed one.
TEST_F(PostofficePages, TheSheetHasItsTabsWithPresetsLast) {
  Json reply;
  SheetDriver sheet = postoffice("General", &reply);
  EXPECT_EQ(tabTitles(reply), (std::vector<std::string>{"General", "Agents", "Restrictions", "Service Selection",
                                                        "Feature Selection", "Message Store", "Mailbox Presets",
                                                        "Filters"}));
  // Goes through the controls of all pages in the reply, not only the shown one, since a
  // placeholder label could sit on a tab that was not brought to the front.
  for (const auto& page : at(reply, "sheet.pages").items)
    for (const auto& control : page.member("controls")->items)
      EXPECT_NE(text(control.member("name")), "lblNotAvailable") << text(page.member("title"));
  sheet.cancel();
}

TEST_F(PostofficePages, PostofficeRestrictionsReadAndWriteTheirPair) {
  struct Case {
    const char* enabled;  // nullptr: nothing stored
    const char* limit;
    const char* checked;
    const char* shown;
  };
  // The order counts: the options stay stored from one round to the next, so the case with nothing
  // stored has to run first. Only "1" ticks the box; "2" leaves it clear. A missing or empty limit
  // shows 100, while "abc" is shown as it is stored.
  for (const Case& c : {Case{nullptr, nullptr, "0", "100"}, Case{"1", "250", "1", "250"}, Case{"0", "", "0", "100"},
                        Case{"2", "abc", "0", "abc"}}) {
    if (c.enabled) storeOption(1, "company", kEnabled, c.enabled);
    if (c.limit) storeOption(1, "company", kLimit, c.limit);
    Json reply;
    SheetDriver sheet = postoffice("Restrictions", &reply);
    EXPECT_EQ(valueOf(reply, "Restrictions", "chkSMTPLimitEnabled"), c.checked) << c.shown;
    EXPECT_EQ(valueOf(reply, "Restrictions", "txtSMTPLimit"), c.shown);
    // The limit box can be edited only while the switch is ticked.
    EXPECT_EQ(enabledOf(reply, "Restrictions", "txtSMTPLimit"), std::string(c.checked) == "1");
    // Showing the default 100 for a missing limit must not count as an edit, or merely opening the
    // tab would lead to a write.
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
    sheet.cancel();
  }
  // Letters never reach the limit; an emptied limit is stored empty.
  SheetDriver sheet = postoffice("Restrictions");
  // The loop ended with "2" and "abc" stored, so the box is clear and the limit greyed. The tick
  // comes first to make the limit editable.
  sheet.set("Restrictions", "chkSMTPLimitEnabled", "\"1\"");
  Json reply = sheet.setText("Restrictions", "txtSMTPLimit", "4x2");
  EXPECT_EQ(valueOf(reply, "Restrictions", "txtSMTPLimit"), "42");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{"Restrictions"});
  // Apply writes and leaves the sheet open, which lets the next edit go to the same driver.
  sheet.apply();
  EXPECT_EQ(storedOption(1, "company", kEnabled), "1");
  EXPECT_EQ(storedOption(1, "company", kLimit), "42");
  sheet.setText("Restrictions", "txtSMTPLimit", "");
  sheet.ok();
  // The empty text is really stored, not removed: storedOption gives "" and not nullopt. The
  // default of 100 appears only on display when the tab is opened again.
  EXPECT_EQ(storedOption(1, "company", kLimit), "");
  postoffice("Restrictions", &reply).cancel();
  EXPECT_EQ(valueOf(reply, "Restrictions", "txtSMTPLimit"), "100");
  // Writes of the postoffice's tab stay at scope 1; the mailbox has received no copy.
  EXPECT_EQ(storedOption(2, "company/sales", kEnabled), std::nullopt);
}

TEST_F(PostofficePages, APostofficeLimitOverridesTheMailboxPage) {
  // The mailbox has a restriction of its own throughout, switched on with a limit of 7. This shows
  // whether the page displays its values or the postoffice's override.
  storeOption(2, "company/sales", kEnabled, "1");
  storeOption(2, "company/sales", kLimit, "7");
  struct Case {
    const char* postoffice;
    bool overridden;
  };
  // Only a postoffice switch of exactly "1" overrides. "0", empty and "2" all leave the mailbox
  // page in charge of its own pair.
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"2", false}}) {
    storeOption(1, "company", kEnabled, c.postoffice);
    Json reply;
    SheetDriver sheet = mailbox("Restrictions", &reply);
    EXPECT_EQ(visibleOf(reply, "Restrictions", "lblWarning"), c.overridden) << c.postoffice;
    EXPECT_EQ(enabledOf(reply, "Restrictions", "chkSMTPLimitEnabled"), !c.overridden);
    // While overridden the page shows "0" and "0", although "1" and "7" are stored for the
    // mailbox. These displayed zeros must not find their way into the store, which the checks
    // after ok() confirm.
    EXPECT_EQ(valueOf(reply, "Restrictions", "chkSMTPLimitEnabled"), c.overridden ? "0" : "1");
    EXPECT_EQ(valueOf(reply, "Restrictions", "txtSMTPLimit"), c.overridden ? "0" : "7");
    if (c.overridden) {
      EXPECT_FALSE(enabledOf(reply, "Restrictions", "txtSMTPLimit"));
      EXPECT_FALSE(enabledOf(reply, "Restrictions", "lblMessagesPerHour"));
    }
    // A change on another tab applies the sheet.
    sheet.show("General");
    // Two presses bring the box back to where it was but still count as a change, so ok() has
    // something to apply while the mailbox's settings remain the same.
    sheet.press("General", "chkDisabled");
    sheet.press("General", "chkDisabled");
    reply = sheet.ok();
    EXPECT_EQ(text(&at(reply, "applied")), "true") << zv::writeJson(reply);
    // Overridden or not, the mailbox's values stand (written back unchanged).
    EXPECT_EQ(storedOption(2, "company/sales", kEnabled), "1");
    EXPECT_EQ(storedOption(2, "company/sales", kLimit), "7");
  }
  // The mailbox's own values written at its level.
  Json reply;
  // The last round left "2" at the postoffice, so the page is not overridden here and can be
  // edited.
  SheetDriver sheet = mailbox("Restrictions", &reply);
  sheet.setText("Restrictions", "txtSMTPLimit", "15");
  // The limit was typed while the switch was still on. Clearing the switch afterwards does not
  // discard it: "0" and "15" are both stored.
  sheet.set("Restrictions", "chkSMTPLimitEnabled", "\"0\"");
  sheet.ok();
  EXPECT_EQ(storedOption(2, "company/sales", kEnabled), "0");
  EXPECT_EQ(storedOption(2, "company/sales", kLimit), "15");
  // The postoffice has had only its switch stored in this test, so a limit at scope 1 could come
  // only from the mailbox page writing to the wrong level.
  EXPECT_EQ(storedOption(1, "company", kLimit), std::nullopt);
}

// The restrictions are filled in before the mailbox has a name. Until then the query would be
// "company/" with nothing after the slash, which is the address of the template. The values must
// wait for the name and end up under "company/newbie".
TEST_F(PostofficePages, ANewMailboxsRestrictionsGoToItNotToTheTemplate) {
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  console_(R"({"do":"select","path":)" + mailboxes + "}");
  Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes + kOkAnswers + "}");
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  sheet.show("Restrictions");
  sheet.set("Restrictions", "chkSMTPLimitEnabled", "\"1\"");
  sheet.setText("Restrictions", "txtSMTPLimit", "15");
  // The name is given only after the restrictions are set, so the page cannot have fixed its
  // target when it was first shown.
  sheet.setText("General", "txtMailbox", "newbie");
  sheet.setText("General", "txtPassword", "pw");
  Json reply = sheet.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true") << zv::writeJson(reply);
  EXPECT_EQ(storedOption(2, "company/newbie", kLimit), "15");
  EXPECT_EQ(storedOption(2, "company/newbie", kEnabled), "1");
  EXPECT_EQ(storedOption(2, "company/", kLimit), std::nullopt);
}

// The services' registration, restored after each test.
class ServicePages : public PostofficePages {
 protected:
  // The present registry values are saved before install() changes them. In the reverse order
  // TearDown would put the test's own values back.
  void SetUp() override {
    PostofficePages::SetUp();
    for (const char* service : {"ZVSMTPCS", "ZVPOPS", "ZVHTTPS", "ZVIMAPS", "ZVMAPIS"}) {
      const std::string key = std::string(kServices) + service;
      saved_.push_back({key, "DisplayName", readText(key, "DisplayName")});
    }
    saved_.push_back({kWebmail, "WebRoot", readText(kWebmail, "WebRoot")});
    install("ZVSMTPCS", true);
    install("ZVPOPS", true);
    // HTTPMail is the one service left out, giving the pages a "Not Installed" case next to the
    // installed ones.
    install("ZVHTTPS", false);
    install("ZVIMAPS", true);
    install("ZVMAPIS", true);
    // Webmail has no service entry in the list above; its presence is given by a web root instead.
    zv::reg::setString(Hive::LocalMachine, kWebmail, "WebRoot", "/srv/webmail");
  }
  void TearDown() override {
    // readText turns a missing value into "", so an empty saved text means there was nothing to
    // restore and the value set by the test is deleted.
    for (const Saved& s : saved_) {
      if (!s.value.empty()) zv::reg::setString(Hive::LocalMachine, s.key, s.name, s.value);
      else zv::reg::deleteValue(Hive::LocalMachine, s.key, s.name);
    }
  }
  static std::string readText(const std::string& key, const char* name) {
    return zv::reg::getString(Hive::LocalMachine, key, name).value_or("");
  }
  // The presence of DisplayName is what marks a service as installed here; the rest of its key is
  // left alone.
  static void install(const char* service, bool on) {
    const std::string key = std::string(kServices) + service;
    if (on) zv::reg::setString(Hive::LocalMachine, key, "DisplayName", std::string("Zelvane ") + service);
    else zv::reg::deleteValue(Hive::LocalMachine, key, "DisplayName");
  }
  static constexpr const char* kServices = "SYSTEM\\CurrentControlSet\\Services\\";
  static constexpr const char* kWebmail = "SOFTWARE\\Zelvane\\Zelvane\\Services\\Webmail";
  struct Saved {
    std::string key, name;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST_F(ServicePages, PostofficeServicesNothingStoredNotInstalledAndHiddenMapi) {
  // Only POP has a stored option. The other services show what the page makes of a missing one:
  // enabled if the service is installed.
  storeOption(1, "company", "POP", "0");
  Json reply;
  SheetDriver sheet = postoffice("Service Selection", &reply);
  const char* page = "Service Selection";
  EXPECT_EQ(valueOf(reply, page, "lstSMTPStatus"), "Enabled");
  EXPECT_EQ(valueOf(reply, page, "lstPOPStatus"), "Disabled");
  EXPECT_EQ(valueOf(reply, page, "lstHTTPMailStatus"), "Not Installed");
  EXPECT_FALSE(enabledOf(reply, page, "lstHTTPMailStatus"));
  // The third choice exists only in the list of a service that is not installed. SMTP's list
  // offers just the two real states, so "Not Installed" cannot be picked for it.
  EXPECT_EQ(itemsOf(reply, page, "lstHTTPMailStatus"),
            (std::vector<std::string>{"Enabled", "Disabled", "Not Installed"}));
  EXPECT_EQ(itemsOf(reply, page, "lstSMTPStatus"), (std::vector<std::string>{"Enabled", "Disabled"}));
  EXPECT_EQ(valueOf(reply, page, "lstWebMailStatus"), "Enabled");
  // On the postoffice page the MAPI list exists but is hidden. The mailbox page does not have the
  // control at all, so that test looks for a null pointer instead.
  EXPECT_FALSE(visibleOf(reply, page, "lstMAPIStatus"));
  // One changed list is enough to have the whole page written, including SMTP and WebMail, which
  // had nothing stored before.
  sheet.set(page, "lstIMAPStatus", "\"Disabled\"");
  reply = sheet.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true");
  // Every installed service is written, the hidden MAPI one included; the
  // one not installed is not.
  EXPECT_EQ(storedOption(1, "company", "SMTP"), "1");
  EXPECT_EQ(storedOption(1, "company", "POP"), "0");
  EXPECT_EQ(storedOption(1, "company", "HTTPMail"), std::nullopt);
  EXPECT_EQ(storedOption(1, "company", "WebMail"), "1");
  EXPECT_EQ(storedOption(1, "company", "IMAP"), "0");
  EXPECT_EQ(storedOption(1, "company", "MAPI"), "1");
}

TEST_F(ServicePages, APostofficeDenialOnTheMailboxPage) {
  // SMTP is denied by the postoffice although the mailbox itself has "1", and WebMail is denied
  // with nothing stored for the mailbox. The two denials are shown alike but differ in whether the
  // list can be edited.
  storeOption(1, "company", "SMTP", "0");
  storeOption(1, "company", "WebMail", "0");
  storeOption(1, "company", "POP", "");  // neither "0" nor "1": no denial
  storeOption(2, "company/sales", "SMTP", "1");
  storeOption(2, "company/sales", "POP", "0");
  Json reply;
  SheetDriver sheet = mailbox("Service Selection", &reply);
  const char* page = "Service Selection";
  EXPECT_EQ(valueOf(reply, page, "lstSMTPStatus"), "Access Denied");
  EXPECT_FALSE(enabledOf(reply, page, "lstSMTPStatus"));
  // The postoffice's empty POP value denies nothing, so the mailbox's own "0" decides and the list
  // reads "Disabled", not "Access Denied".
  EXPECT_EQ(valueOf(reply, page, "lstPOPStatus"), "Disabled");
  EXPECT_TRUE(enabledOf(reply, page, "lstPOPStatus"));
  EXPECT_EQ(valueOf(reply, page, "lstHTTPMailStatus"), "Not Installed");
  // WebMail's denial stays editable for the mailbox.
  EXPECT_EQ(valueOf(reply, page, "lstWebMailStatus"), "Access Denied");
  EXPECT_TRUE(enabledOf(reply, page, "lstWebMailStatus"));
  EXPECT_EQ(valueOf(reply, page, "lstIMAPStatus"), "Enabled");
  EXPECT_EQ(findControl(reply, page, "lstMAPIStatus"), nullptr);
  // Changed and changed back: the page is applied as it stands.
  sheet.set(page, "lstIMAPStatus", "\"Disabled\"");
  sheet.set(page, "lstIMAPStatus", "\"Enabled\"");
  reply = sheet.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true");
  EXPECT_EQ(storedOption(2, "company/sales", "SMTP"), "1");  // untouched
  // "Access Denied" is a display state and has no stored form. WebMail's list is editable, yet
  // leaving it at that text writes nothing, whereas IMAP's unchanged "Enabled" is written as "1".
  EXPECT_EQ(storedOption(2, "company/sales", "WebMail"), std::nullopt);
  EXPECT_EQ(storedOption(2, "company/sales", "HTTPMail"), std::nullopt);
  EXPECT_EQ(storedOption(2, "company/sales", "IMAP"), "1");
  sheet = mailbox("Service Selection");
  // Choosing a real state for the denied WebMail does write it, at the mailbox's level.
  sheet.set(page, "lstWebMailStatus", "\"Disabled\"");
  sheet.ok();
  EXPECT_EQ(storedOption(2, "company/sales", "WebMail"), "0");
}

TEST_F(PostofficePages, FeatureSelectionReadsEachRule) {
  // The three stored values, then what the boxes show and what is stored after OK. The positions
  // in both arrays follow boxes and names below, so the three lists must keep the same order.
  struct Case {
    const char* rdns;
    const char* av;
    const char* junk;
    const char* shown[3];
    const char* written[3];
  };
  // The row without stored values has to come first, since every row leaves its results in the
  // store. A missing value means on for RDNS and Antivirus but off for the junk option. Once a
  // value is stored only "1" is on: "1", "yes", "2" show as 1, 0, 0.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {"1", "1", "0"}, {"1", "1", "0"}},
      {"0", "0", "1", {"0", "0", "1"}, {"0", "0", "1"}},
      {"2", "", "", {"0", "0", "0"}, {"0", "0", "0"}},
      {"1", "yes", "2", {"1", "0", "0"}, {"1", "0", "0"}},
  };
  const char* boxes[] = {"chkRDNS", "chkAV", "chkJunk"};
  const char* names[] = {"RDNS", "Antivirus", "Delivery-DeliverToStatus"};
  for (const Case& c : cases) {
    const char* stored[] = {c.rdns, c.av, c.junk};
    for (int i = 0; i < 3; ++i)
      if (stored[i]) storeOption(1, "company", names[i], stored[i]);
    Json reply;
    SheetDriver sheet = postoffice("Feature Selection", &reply);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(valueOf(reply, "Feature Selection", boxes[i]), c.shown[i]) << names[i] << " " << (stored[i] ? stored[i] : "-");
    // Values such as "2" or "yes" show as an unticked box without marking the page; they turn into
    // "0" only when the page is written.
    EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
    // Toggled and back: every box is written as it stands.
    sheet.press("Feature Selection", "chkJunk");
    sheet.press("Feature Selection", "chkJunk");
    sheet.ok();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(storedOption(1, "company", names[i]), c.written[i]) << names[i];
  }
}

TEST_F(PostofficePages, TheGeneralPageFollowsTheServerSwitch) {
  const char* page = "General";
  const char* dependent[] = {"chkUPNEnabled", "optDomainMap", "chkAutoCreate", "txtWindowsDomainName",
                             "chkWindowsAuthenticationEnabled"};
  // Stored as on beforehand, so that the locked page can be seen to show "0" without changing the
  // stored "1".
  storeOption(1, "company", "UPNEnabled", "1");
  // Off ("0", empty or missing): locked with the warning, nothing written.
  for (const char* server : std::initializer_list<const char*>{"0", "", nullptr}) {
    if (server) storeOption(0, "AUTH", "WindowsAuthenticationEnabled", server);
    Json reply;
    SheetDriver sheet = postoffice(page, &reply);
    EXPECT_TRUE(visibleOf(reply, page, "lblWarning")) << (server ? server : "missing");
    for (const char* name : dependent) EXPECT_FALSE(enabledOf(reply, page, name)) << name;
    EXPECT_EQ(valueOf(reply, page, "chkUPNEnabled"), "0");
    // Applied with another tab's change: the locked page writes nothing.
    sheet.show("Feature Selection");
    sheet.press("Feature Selection", "chkJunk");
    sheet.ok();
    // The locked page shows values for options that are not stored. A nullopt here proves that
    // these displayed defaults were not saved along with the other tab.
    EXPECT_EQ(storedOption(1, "company", "MappedDomainEnabled"), std::nullopt);
    EXPECT_EQ(storedOption(1, "company", "UPNEnabled"), "1");
    if (!server) break;
  }
  // " 1 " counts as on; the postoffice's switch off greys the rest but the
  // domain box follows the mapping.
  storeOption(0, "AUTH", "WindowsAuthenticationEnabled", " 1 ");
  // Three switches are told apart here: the server's, which unlocks the page, the postoffice's
  // own, which is off, and the domain mapping, where " 1" with a leading space still counts as on.
  storeOption(1, "company", "WindowsAuthenticationEnabled", "0");
  storeOption(1, "company", "MappedDomainEnabled", " 1");
  storeOption(1, "company", "MappedDomain", " CORP ");
  Json reply;
  SheetDriver sheet = postoffice(page, &reply);
  EXPECT_FALSE(visibleOf(reply, page, "lblWarning"));
  EXPECT_TRUE(enabledOf(reply, page, "chkWindowsAuthenticationEnabled"));
  EXPECT_EQ(valueOf(reply, page, "chkWindowsAuthenticationEnabled"), "0");
  EXPECT_FALSE(enabledOf(reply, page, "chkUPNEnabled"));
  EXPECT_FALSE(enabledOf(reply, page, "optDomainMap"));
  EXPECT_EQ(valueOf(reply, page, "optDomainMap"), "Map this Post Office to the following Domain:");
  EXPECT_TRUE(enabledOf(reply, page, "txtWindowsDomainName"));
  // The domain name keeps its spaces, unlike the switches, whose surrounding spaces are ignored
  // when they are read.
  EXPECT_EQ(valueOf(reply, page, "txtWindowsDomainName"), " CORP ");
  EXPECT_EQ(changedPages(reply), std::vector<std::string>{});
  // Switched on with the postoffice name as domain: the box greys, keeps its
  // text and writes it back.
  sheet.set(page, "chkWindowsAuthenticationEnabled", "\"1\"");
  // The mapping can be changed only after the postoffice's switch is on, because optDomainMap is
  // greyed until then. The reply therefore shows the state after both changes.
  reply = sheet.set(page, "optDomainMap", quoted("Use Post Office Name as Windows Domain Name"));
  EXPECT_FALSE(enabledOf(reply, page, "txtWindowsDomainName"));
  EXPECT_TRUE(enabledOf(reply, page, "chkUPNEnabled"));
  sheet.set(page, "chkAutoCreate", "\"1\"");
  reply = sheet.ok();
  EXPECT_EQ(text(&at(reply, "applied")), "true");
  EXPECT_EQ(storedOption(1, "company", "WindowsAuthenticationEnabled"), "1");
  // Using the postoffice name is stored as a mapping of "0", and the domain text is kept beside
  // it, so it is still there if the mapping is chosen again.
  EXPECT_EQ(storedOption(1, "company", "MappedDomainEnabled"), "0");
  EXPECT_EQ(storedOption(1, "company", "MappedDomain"), " CORP ");
  EXPECT_EQ(storedOption(1, "company", "UPNEnabled"), "1");
  EXPECT_EQ(storedOption(1, "company", "WindowsAccountAutoCreation"), "1");
  // The server's switch is only read by this page: its text still has both spaces and was not
  // rewritten as "1".
  EXPECT_EQ(storedOption(0, "AUTH", "WindowsAuthenticationEnabled"), " 1 ");
}

TEST_F(PostofficePages, MessageStoreSwitchesPublicFolders) {
  // Neither an empty value nor a word such as "yes" ticks the box; the page wants "1".
  for (const char* stored : {"", "yes"}) {
    storeOption(1, "company", "Public Folders", stored);
    Json reply;
    postoffice("Message Store", &reply).cancel();
    EXPECT_EQ(valueOf(reply, "Message Store", "chkPublicFolders"), "0") << stored;
    EXPECT_FALSE(visibleOf(reply, "Message Store", "frCustomPaths"));
  }
  SheetDriver sheet = postoffice("Message Store");
  sheet.set("Message Store", "chkPublicFolders", "\"1\"");
  Json reply = sheet.ok();
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{}) << zv::writeJson(reply);
  EXPECT_EQ(storedOption(1, "company", "Public Folders"), "1");
  // Switching public folders on also creates their root below the postoffice's mail directory,
  // beyond storing the option.
  const std::string root = store().mail + "/company/PUBROOT";
  EXPECT_TRUE(testsupport::Exists(root));
  // A message file inside the root serves as the marker: it has to survive both the second apply
  // and the switching off.
  testsupport::WriteBytes(root + "/Shared/kept.MAI", "m");
  // Applied again: the root is added again; off removes nothing.
  sheet = postoffice("Message Store", &reply);
  EXPECT_EQ(valueOf(reply, "Message Store", "chkPublicFolders"), "1");
  // Pressed twice, the box is on as before but the page counts as changed, so apply() runs the
  // switching-on again over a root that already exists.
  sheet.press("Message Store", "chkPublicFolders");
  sheet.press("Message Store", "chkPublicFolders");
  sheet.apply();
  sheet.set("Message Store", "chkPublicFolders", "\"0\"");
  sheet.ok();
  EXPECT_EQ(storedOption(1, "company", "Public Folders"), "0");
  EXPECT_TRUE(testsupport::Exists(root + "/Shared/kept.MAI"));
  // The custom paths frame is hidden, and applying the page leaves no mail root option behind for
  // it.
  EXPECT_EQ(storedOption(1, "company", "MailRoot"), std::nullopt);
}

}  // namespace
}  // namespace treetest

namespace treetest {
namespace {

// The level the postoffice tabs and agent dialogs write for an empty
// postoffice (the server's own use of them): scope 0, "GLOBAL".
TEST(PostofficeOptionLevels, AnEmptyPostofficeIsTheServerWideLevel) {
  freshStore();
  // The option is written through ScopedOption and read back through storedOption with an explicit
  // scope and query. This shows where the empty postoffice name really leads, which reading
  // through the same object could not.
  zv::console::ScopedOption server = zv::console::ScopedOption::postoffice("", "");
  EXPECT_EQ(server.set("Agent-Purge-Inbox-Value", "14"), 1);
  EXPECT_EQ(storedOption(0, "GLOBAL", "Agent-Purge-Inbox-Value"), "14");
  EXPECT_TRUE(testsupport::Exists(store().config + "/GLOBAL.SYS"));
  // Starts as true so that the false checked below must have been set by get(). The empty text
  // alone would not tell a missing option from an empty one.
  bool found = true;
  EXPECT_EQ(server.get("Agent-Purge-Sent-Value", &found), "");
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace treetest
