// The pages of the list server sheets through the request protocol: the
// List Server node's Logging page and the General, Options and Messages
// pages of a list.
#include <gtest/gtest.h>

#include "admin/lists/list_operations.h"
#include "admin/lists/tests/ls_test_support.h"
#include "platform/paths.h"

namespace lstest {
namespace {

using Texts = std::vector<std::string>;

// open() must come first in a test, because it stores the sheet number that set() and apply() put
// into their requests.
class Logging : public ::testing::Test {
 protected:
  // The two directory values are removed after freshLs, so a test starts without them and can tell
  // a loaded path from one left by the setup.
  void SetUp() override {
    freshLs();
    removeValue(kLsKey, "Activity Log Directory");
    removeValue(kLsKey, "Debug Log File Directory");
  }
  // Uses EXPECT because an ASSERT can't be used in a function that returns a value. A failed open
  // is reported here, and the test goes on.
  Json open() {
    Json reply = console_(R"({"do":"verb","path":)" + lsPath() + R"(,"verb":"properties"})");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    sheet_ = std::to_string(sheetId(reply));
    return reply;
  }
  // The value passes through quoted() and may hold any characters, while the control name is
  // spliced in as it stands.
  Json set(const std::string& control, const std::string& value) {
    return console_(R"({"do":"set","sheet":)" + sheet_ + R"(,"page":"Logging","control":")" + control +
                    R"(","value":)" + quoted(value) + "}");
  }
  // Carries one "ok" for the restart notice. When no notice appears the answer goes unused, so
  // tests look at promptTexts to learn whether there was one.
  Json apply() { return console_(R"({"do":"apply","sheet":)" + sheet_ + R"(,"answers":["ok"]})"); }
  std::string value(const Json& reply, const std::string& control) {
    return text(sheetControl(sheetOf(reply), "Logging", control)->member("value"));
  }
  bool enabled(const Json& reply, const std::string& control) {
    return sheetControl(sheetOf(reply), "Logging", control)->member("enabled")->boolean;
  }
  // Each entry carries its registry type in front, so "sz:" is a string value that exists and is
  // empty, and "dword:0" is a number. The order is three switches, then two paths.
  Texts stored() {
    Texts out;
    for (const char* name : {"Denied Posting Notification Status", "Activity Log Enabled", "Debug Enabled",
                             "Activity Log Directory", "Debug Log File Directory"})
      out.push_back(svctest::stored(kLsKey, name));
    return out;
  }
  Console console_;
  std::string sheet_;
};

TEST_F(Logging, AnEmptyKeyLoadsUntickedAndItsApplyWritesZerosAndEmptyPaths) {
  Json reply = open();
  for (const char* box : {"chkNoNotifications", "chkActivityLog", "chkDebugLog"}) EXPECT_EQ(value(reply, box), "0") << box;
  EXPECT_EQ(value(reply, "txtActivityLogPath"), "");
  EXPECT_FALSE(enabled(reply, "txtActivityLogPath"));
  EXPECT_FALSE(enabled(reply, "cmdBrowseDebug"));
  // Applying what was loaded: nothing changed, nothing written, no notice.
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty());
  set("chkNoNotifications", "1");
  // The box ends where it began, yet the page now counts as changed. The next apply therefore
  // writes all five values, not just the one touched.
  reply = set("chkNoNotifications", "0");
  reply = apply();
  EXPECT_EQ(stored(), (Texts{"dword:0", "dword:0", "dword:0", "sz:", "sz:"}));
  EXPECT_EQ(promptTexts(reply),
            (Texts{"The changes you have made require a restart of the list service before they become active."}));
}

// The 2 stored here is neither of the values the box writes. It loads as unticked, and the first
// apply turns it into 0.
TEST_F(Logging, StoredValuesLoadAndTheNoticeComesOncePerSheet) {
  setDword(kLsKey, "Denied Posting Notification Status", 2);
  setDword(kLsKey, "Debug Enabled", 1);
  setText(kLsKey, "Debug Log File Directory", "/var/log/ls");
  Json reply = open();
  EXPECT_EQ(value(reply, "chkNoNotifications"), "0");
  EXPECT_EQ(value(reply, "chkDebugLog"), "1");
  EXPECT_TRUE(enabled(reply, "txtDebugLogPath"));
  EXPECT_EQ(value(reply, "txtDebugLogPath"), "/var/log/ls");
  set("chkActivityLog", "1");
  set("txtActivityLogPath", "/var/log/activity");
  reply = apply();
  EXPECT_EQ(promptTexts(reply).size(), 1u);
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  // The first entry went from 2 to 0 although its box was not touched: an apply writes the state
  // shown for the whole page. The debug values come back unchanged.
  EXPECT_EQ(stored(), (Texts{"dword:0", "dword:1", "dword:1", "sz:/var/log/activity", "sz:/var/log/ls"}));
  set("chkNoNotifications", "1");
  // The same sheet is applied a second time. The value is written as before, but the restart
  // notice is not repeated.
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty());
  EXPECT_EQ(svctest::stored(kLsKey, "Denied Posting Notification Status"), "dword:1");
}

TEST_F(Logging, ARemoteServerHasNoBrowseButtons) {
  auto console = loopbackConsole();
  Json reply = (*console)(R"({"do":"verb","path":)" + lsPath({}, kRemote) + R"(,"verb":"properties"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The buttons are still on the page and hidden, so the lookup succeeds and the visible flag is
  // what counts.
  for (const char* button : {"cmdBrowseActivity", "cmdBrowseDebug"})
    EXPECT_FALSE(sheetControl(sheetOf(reply), "Logging", button)->member("visible")->boolean) << button;
}

}  // namespace
}  // namespace lstest

namespace lstest {
namespace {

// The General page of a new list (the Lists node's sheet) and of a list.
class General : public ::testing::Test {
 protected:
  // Two domains, so that tests can tell the preselected one, b.example.org, from one chosen
  // through cboDomain.
  void SetUp() override {
    freshLs();
    treetest::Builder().postoffice("company").domain("company", "example.org").domain("company", "b.example.org");
  }
  // Replaces sheet_, so later set() and apply() calls go to this sheet and no longer to one opened
  // before it in the same test.
  Json openNew() {
    Json reply = console_(R"({"do":"click","path":)" + listsPath("company") + R"(,"item":"mnuListAdd"})");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    sheet_ = std::to_string(sheetId(reply));
    return reply;
  }
  Json openList(const std::string& list) {
    Json reply = console_(R"({"do":"verb","path":)" + listsPath("company", {list}) + R"(,"verb":"properties"})");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    sheet_ = std::to_string(sheetId(reply));
    return reply;
  }
  // The page defaults to General. The fixtures derived from this one name their own page as the
  // third argument.
  Json set(const std::string& control, const std::string& value, const std::string& page = "General") {
    return console_(R"({"do":"set","sheet":)" + sheet_ + R"(,"page":")" + page + R"(","control":")" + control +
                    R"(","value":)" + quoted(value) + "}");
  }
  // Offers two answers so that an apply with up to two message boxes can run through. Unused ones
  // do no harm, and the tests check the prompts themselves.
  Json apply() { return console_(R"({"do":"apply","sheet":)" + sheet_ + R"(,"answers":["ok","ok"]})"); }
  std::string value(const Json& reply, const std::string& control) {
    return text(sheetControl(sheetOf(reply), "General", control)->member("value"));
  }
  // Field values of a stored list ("" for each when it is missing).
  Texts record(const std::string& list) {
    // When GetList doesn't return 1 the result has no entries at all, which the empty() checks
    // rely on. Index it only for a list that exists: 0 to 3 are the texts, 4 to 8 the numbers.
    BoundObject object("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(object, "company", list);
    if (object.call("GetList") != 1) return {};
    Texts out;
    for (const char* name : {"ListName", "ModeratorAddress", "ListAddress", "Description"}) out.push_back(object.text(name));
    for (const char* name : {"ListStatus", "ListType", "HelpMessageFileStatus", "FromAddressMode", "PostingMode"})
      out.push_back(std::to_string(object.number(name)));
    return out;
  }
  // Looks a map up by its source address and returns account and destination with a space between
  // them, such as "company [LS:company/team]", or an empty string when no map is found.
  std::string mapped(const std::string& source) {
    BoundObject map("ZVAOAM.AddressMap", "");
    map.setText("Account", "");
    map.setText("SourceAddress", source);
    map.setText("DestinationAddress", "");
    map.setText("Scope", "");
    map.setNumber("Status", -1);
    return map.call("GetAddressMap") != 0 ? map.text("Account") + " " + map.text("DestinationAddress") : "";
  }
  Console console_;
  std::string sheet_;
};

// Walks one new-list sheet through its refusals, then lets it succeed, then tries the same address
// again and finally the longest name.
TEST_F(General, ValidationInOrderThenANewListWithItsMap) {
  Json reply = openNew();
  EXPECT_EQ(text(sheetControl(sheetOf(reply), "General", "cboDomain")->member("value")), "b.example.org");
  // One character more than the 127 that the end of this test stores. It must stay alive as long
  // as steps, which holds a pointer to its characters.
  const std::string longName(128, 'a');
  // The sheet keeps its values from step to step, so a row lists just the changes. The first row
  // leaves both name and owner empty and gets the name message, which shows that the name is
  // checked first. The third row repairs the owner and spoils the name.
  const std::pair<std::vector<std::pair<const char*, const char*>>, const char*> steps[] = {
      {{{"txtDescription", "x"}}, "You need to enter a list name."},
      {{{"txtName", "team"}, {"txtModerator", "@example.org"}}, "Your list owner email address needs to be a valid email."},
      {{{"txtModerator", "owner@example.org"}, {"txtName", "te&am"}}, "Not a valid list name"},
      {{{"txtName", longName.c_str()}}, "Not a valid list name"},
      {{{"txtName", "team"}, {"txtDescription", "one\ttwo"}}, "The description cannot hold tabs or line breaks."},
  };
  for (const auto& [values, refusal] : steps) {
    for (const auto& [control, text] : values) set(control, text);
    reply = apply();
    // One message for each apply: checking stops at the first refusal, and the record check below
    // shows that nothing was stored.
    EXPECT_EQ(promptTexts(reply), (Texts{refusal}));
    EXPECT_EQ(text(prompt(reply, 0).member("title")), "Error");
    EXPECT_TRUE(record("team").empty());
  }
  // A space given to the name box is dropped as it is typed.
  EXPECT_EQ(value(set("txtName", "te am"), "txtName"), "team");
  set("txtDescription", "The team");
  set("cboDomain", "example.org");
  // The reply to the last change already shows the address, put together from the name "team" and
  // the chosen domain "example.org".
  reply = set("chkListHelp", "1");
  EXPECT_EQ(value(reply, "txtAddress"), "team@example.org");
  reply = apply();
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_TRUE(promptTexts(reply).empty()) << zv::writeJson(reply);
  // The owner was typed bare and is stored in the [SMTP:...] form. The numbers follow the order in
  // record(): the third, 1, is the help switch just ticked. PostingMode is 0 here, and this
  // sheet's Options page was not opened.
  EXPECT_EQ(record("team"), (Texts{"team", "[SMTP:owner@example.org]", "[SMTP:team@example.org]", "The team", "1",
                                   "0", "1", "0", "0"}));
  EXPECT_EQ(mapped("[SMTP:team@example.org]"), "company [LS:company/team]");
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + listsPath("company") + "}")), (Texts{"team"}));
  // The same address again is refused.
  openNew();
  set("txtName", "team");
  set("txtModerator", "owner@example.org");
  set("cboDomain", "example.org");
  reply = apply();
  EXPECT_EQ(promptTexts(reply), (Texts{"The email address team@example.org is already being used in postoffice "
                                       "company (mapped to: [LS:company/team]) and cannot be added as a list name."}));
  // A name at the record's limit is taken whole.
  const std::string longest(127, 'a');
  openNew();
  set("txtName", longest);
  set("txtModerator", "owner@example.org");
  // No domain is chosen this time, so the address takes the preselected b.example.org, as the map
  // lookup below expects.
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(record(longest)[0], longest);
  EXPECT_EQ(mapped("[SMTP:" + longest + "@b.example.org]"), "company [LS:company/" + longest + "]");
}

// The stored owner has a form that the page can't save again, so the rename is refused once before
// it goes through.
TEST_F(General, ARenameMovesTheMapAndTheMembers) {
  addList("company", "team");
  {
    // GetList has to run before EditList, because ListEditValues builds the new values from the
    // loaded object plus the fields named here.
    BoundObject list("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(list, "company", "team");
    list.call("GetList");
    list.call("EditList", zv::console::ext::ListEditValues(
                              list, {{"ModeratorAddress", zv::automation::Variant::text("[SF:company/boss]")},
                                     {"ListAddress", zv::automation::Variant::text("[SMTP:team@example.org]")}}));
  }
  // The sheet takes the address it shows from this map. Without one the address box stays empty,
  // as the next test shows.
  treetest::Builder().addressMap("company", "[SMTP:team@example.org]", "[LS:company/team]");
  addMember("company", "team", "[SMTP:a@example.org]");
  Json reply = openList("team");
  // "[SF:company/boss]" is shown as plain "boss", which is not an email address. That is why the
  // first apply below is refused although the owner was not edited.
  EXPECT_EQ(value(reply, "txtModerator"), "boss");
  EXPECT_EQ(value(reply, "txtAddress"), "team@example.org");
  EXPECT_EQ(text(sheetControl(sheetOf(reply), "General", "cboDomain")->member("value")), "example.org");
  set("txtName", "crew");
  reply = apply();
  EXPECT_EQ(promptTexts(reply), (Texts{"Your list owner email address needs to be a valid email."}));
  set("txtModerator", "boss@example.org");
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty()) << zv::writeJson(reply);
  EXPECT_TRUE(record("team").empty());
  EXPECT_EQ(record("crew")[2], "[SMTP:crew@example.org]");
  // The map has moved, not been copied: the old address leads nowhere and the new one leads to the
  // new name. The same holds for the members.
  EXPECT_EQ(mapped("[SMTP:team@example.org]"), "");
  EXPECT_EQ(mapped("[SMTP:crew@example.org]"), "company [LS:company/crew]");
  EXPECT_EQ(members("company", "crew"), (Texts{"[SMTP:a@example.org]"}));
  EXPECT_TRUE(members("company", "team").empty());
}

// A list whose address map is gone keeps its address when its sheet is
// applied.
TEST_F(General, AListWithoutAnAddressMapKeepsItsAddress) {
  addList("company", "team");
  {
    BoundObject list("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(list, "company", "team");
    list.call("GetList");
    list.call("EditList", zv::console::ext::ListEditValues(
                              list, {{"ModeratorAddress", zv::automation::Variant::text("[SMTP:boss@example.org]")},
                                     {"ListAddress", zv::automation::Variant::text("[SMTP:team@example.org]")}}));
  }
  // The test depends on there being no map, so it stops here if the setup made one.
  ASSERT_EQ(mapped("[SMTP:team@example.org]"), "");
  Json reply = openList("team");
  // The box is empty while the record still holds an address. An apply that wrote the box back
  // would erase it, so the check after the apply reads the record.
  EXPECT_EQ(value(reply, "txtAddress"), "");
  set("txtDescription", "The team");
  reply = apply();
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(record("team")[2], "[SMTP:team@example.org]");
  EXPECT_EQ(record("team")[3], "The team");
}

}  // namespace
}  // namespace lstest

namespace lstest {
namespace {

using zv::automation::Variant;

// Builds on General for the sheet, set() and apply(), and adds direct access to the stored fields,
// so that a test can compare what is stored with what is shown.
class Options : public General {
 protected:
  // Fields not named keep their values. The ASSERT leaves this helper and not the calling test,
  // which goes on with the failure recorded.
  void store(const std::vector<std::pair<std::string, Variant>>& fields, const std::string& name = "team") {
    BoundObject list("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(list, "company", name);
    ASSERT_EQ(list.call("GetList"), 1);
    list.call("EditList", zv::console::ext::ListEditValues(list, fields));
  }
  // Tests index this result: 0 subscription, 1 posting, 2 reply mode, 3 prefix status, 4 prefix, 5
  // password, 6 description. It is empty when the list doesn't exist.
  Texts codes(const std::string& name = "team") {
    BoundObject list("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(list, "company", name);
    if (list.call("GetList") != 1) return {};
    Texts out;
    for (const char* field : {"SubScriptionMode", "PostingMode", "ReplyToMode", "SubjectPrefixStatus"})
      out.push_back(std::to_string(list.number(field)));
    out.push_back(list.text("SubjectPrefix"));
    out.push_back(list.text("Password"));
    out.push_back(list.text("Description"));
    return out;
  }
  std::string shown(const Json& reply, const std::string& control) {
    return text(sheetControl(sheetOf(reply), "Options", control)->member("value"));
  }
  // Call it after openNew() or openList(), since it asks for the page of the sheet they recorded.
  Json page() { return console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Options"})"); }
};

TEST_F(Options, StoredCodesAgainstTheEntries) {
  addList("company", "team", 1, "kept");
  // An owner the General page, applied first, takes.
  store({{"ModeratorAddress", Variant::text("[SMTP:owner@example.org]")}});
  struct Case {
    int32_t subscription, posting;
    std::string subscriptionShown, postingShown, subscriptionStored;
  };
  // The last row is the odd one: subscription code 2 has no entry of its own, is shown as "Anyone
  // can subscribe to this list via e-mail" and is stored as 0 by the next apply.
  const Case cases[] = {
      {0, 0, "Anyone can subscribe to this list via e-mail", "Only subscribers can post to this list", "0"},
      {1, 1, "E-mail subscriptions are not permitted for this list", "Anyone can post to this list", "1"},
      {3, 2, "E-mail subscriptions need to be confirmed", "Posting to this list requires a password", "3"},
      {2, 2, "Anyone can subscribe to this list via e-mail", "Posting to this list requires a password", "0"},
  };
  for (const Case& c : cases) {
    store({{"SubScriptionMode", Variant::longValue(c.subscription)}, {"PostingMode", Variant::longValue(c.posting)}});
    openList("team");
    Json reply = page();
    EXPECT_EQ(shown(reply, "cboSubscriptionMode"), c.subscriptionShown) << c.subscription;
    EXPECT_EQ(shown(reply, "optPostAccess"), c.postingShown) << c.posting;
    EXPECT_EQ(sheetControl(sheetOf(reply), "Options", "txtPassword")->member("enabled")->boolean, c.posting == 2);
    // An apply after a change elsewhere writes what is shown.
    set("optReplyMode", "Subscribers reply to the moderator's address", "Options");
    apply();
    // The third entry, 2, is the reply mode just chosen. "kept" shows that applying the page
    // leaves the description alone.
    EXPECT_EQ(codes(), (Texts{c.subscriptionStored, std::to_string(c.posting), "2", "0", "", "", "kept"}))
        << c.subscription;
    // Closes the sheet and sets the reply mode back to 0, so that choosing the moderator entry is
    // a real change in the next round too.
    console_(R"({"do":"cancel","sheet":)" + sheet_ + "}");
    store({{"ReplyToMode", Variant::longValue(0)}});
  }
  // A code outside the range does not load.
  store({{"PostingMode", Variant::longValue(7)}});
  openList("team");
  // Sent by hand instead of through page(), because loading code 7 brings up an error box that
  // needs an "ok".
  Json reply = console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Options","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), (Texts{"Error loading list properties: Invalid property value"}));
}

TEST_F(Options, ThePasswordKeptReplacedAndClearedAndAPrefixWithATab) {
  addList("company", "team");
  store({{"PostingMode", Variant::longValue(2)}, {"Password", Variant::text("secret")},
         {"ModeratorAddress", Variant::text("[SMTP:owner@example.org]")}});
  treetest::Builder().addressMap("company", "[SMTP:team@example.org]", "[LS:company/team]");
  openList("team");
  Json reply = page();
  // The page shows a fixed text in place of the password, so the stored value doesn't appear in
  // the reply.
  EXPECT_EQ(shown(reply, "txtPassword"), "<password set>");
  set("optReplyMode", "Subscribers reply to the poster's address", "Options");
  set("txtPassword", "<password set>", "Options");
  // The reply mode was changed so that this apply has something to write. The fixed text sent back
  // as the password must then count as unchanged, leaving "secret" stored.
  apply();
  EXPECT_EQ(codes()[5], "secret");
  set("txtPassword", "other", "Options");
  apply();
  EXPECT_EQ(codes()[5], "other");
  set("txtPassword", "", "Options");
  apply();
  EXPECT_EQ(codes()[5], "");
  set("optSubjectPrefix", "Subject should have the following prefix:", "Options");
  set("txtSubjectPrefix", "[a\tb]", "Options");
  reply = apply();
  EXPECT_EQ(promptTexts(reply), (Texts{"The subject prefix cannot hold tabs or line breaks."}));
  // The refused apply wrote nothing of the page, so the prefix status is still 0 although the
  // option was already chosen.
  EXPECT_EQ(codes()[3], "0");
  set("txtSubjectPrefix", "[team]", "Options");
  // The sheet kept the chosen option through the refusal. Replacing the text is enough for status
  // and prefix to be stored together.
  apply();
  EXPECT_EQ(codes()[3], "2");
  EXPECT_EQ(codes()[4], "[team]");
}

// The list "other" has posting mode 2, different from what a new sheet shows, so that reading from
// or writing to the wrong list would be noticed.
TEST_F(Options, ANewListsOptionsAreStoredOnItAndARenameCarriesThem) {
  addList("company", "other");
  store({{"PostingMode", Variant::longValue(2)}}, "other");
  openNew();
  Json reply = page();
  // Nothing looked up before the list exists: the fresh controls.
  EXPECT_EQ(shown(reply, "optPostAccess"), "Anyone can post to this list");
  EXPECT_TRUE(promptTexts(reply).empty());
  set("txtName", "team");
  set("txtModerator", "owner@example.org");
  set("optPostAccess", "Only subscribers can post to this list", "Options");
  set("optReplyMode", "Subscribers reply to the poster's address", "Options");
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty()) << zv::writeJson(reply);
  // Posting 0 is the subscribers entry and reply mode 1 the poster's address. The options could be
  // stored only once the list itself had been created in the same apply.
  EXPECT_EQ(codes(), (Texts{"0", "0", "1", "0", "", "", ""}));
  // Renamed and changed in one apply: the options go to the new name.
  set("txtName", "crew");
  set("cboSubscriptionMode", "E-mail subscriptions need to be confirmed", "Options");
  // The General page renames the list before the options are written, so they must go to "crew".
  // Under the old name there is no list left to take them.
  apply();
  EXPECT_TRUE(codes("team").empty());
  EXPECT_EQ(codes("crew")[0], "3");
  EXPECT_EQ(codes("other")[1], "2");
}

}  // namespace
}  // namespace lstest

namespace lstest {
namespace {

class Messages : public Options {
 protected:
  // Three switches, then three file names, both in the order subscribe, unsubscribe, removal.
  // Entry n and entry n + 3 belong together.
  Texts notices() {
    BoundObject list("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(list, "company", "team");
    list.call("GetList");
    Texts out;
    for (const char* status : {"SubscribeMessageFileStatus", "UnsubscribeMessageFileStatus", "RemovalMessageFileStatus"})
      out.push_back(std::to_string(list.number(status)));
    for (const char* file : {"SubscribeMessageFile", "UnsubscribeMessageFile", "RemovalMessageFile"})
      out.push_back(list.text(file));
    return out;
  }
  const Json* messages(const Json& reply, const std::string& control) {
    return sheetControl(sheetOf(reply), "Messages", control);
  }
};

TEST_F(Messages, ListingStoredPairsDefaultAndABaseNameReselected) {
  addList("company", "team");
  // One name is stored without its ending and one with it. Both must find their file in the
  // folder, "welcome" as "welcome.TXT" and "bye.txt" as itself.
  store({{"ModeratorAddress", Variant::text("[SMTP:owner@example.org]")},
         {"SubscribeMessageFileStatus", Variant::longValue(1)}, {"SubscribeMessageFile", Variant::text("welcome")},
         {"RemovalMessageFileStatus", Variant::longValue(1)}, {"RemovalMessageFile", Variant::text("bye.txt")}});
  treetest::Builder().addressMap("company", "[SMTP:team@example.org]", "[LS:company/team]");
  const std::string annotations = zv::path::resolve(treetest::store().config + "/POSTOFFICES/company/annotations");
  // The endings differ in case on purpose, and the .htm file is there to be left out of the
  // listing.
  for (const char* name : {"welcome.TXT", "bye.txt", "notes.Txt", "other.htm", "team-HEADER.TXT"})
    writeFile(annotations + "/" + name, "text");
  openList("team");
  Json reply = console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Messages"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  Texts entries;
  for (const auto& item : messages(reply, "cboSubscription")->member("items")->items) entries.push_back(text(&item));
  EXPECT_EQ(entries, (Texts{"(default)", "bye.txt", "notes.Txt", "team-HEADER.TXT", "welcome.TXT"}));
  EXPECT_EQ(text(messages(reply, "cboSubscription")->member("value")), "welcome.TXT");
  EXPECT_EQ(text(messages(reply, "cboUnsubscription")->member("value")), "(default)");
  // The unsubscribe switch was not stored as on, so its box stays at "(default)" and can't be
  // used.
  EXPECT_FALSE(messages(reply, "cboUnsubscription")->member("enabled")->boolean);
  EXPECT_EQ(text(messages(reply, "cboUnsubscribeError")->member("value")), "bye.txt");
  // The unsubscription notice on with a file, the error one on with "(default)", the first one off.
  set("chkCustomUnsub", "1", "Messages");
  set("cboUnsubscription", "notes.Txt", "Messages");
  set("cboUnsubscribeError", "(default)", "Messages");
  set("chkCustomSub", "0", "Messages");
  reply = apply();
  EXPECT_TRUE(promptTexts(reply).empty()) << zv::writeJson(reply);
  // "notes.Txt" is stored without its ending. The error notice was left on, but "(default)" stores
  // it as 0 with no name. Switching the subscription notice off also clears "welcome".
  EXPECT_EQ(notices(), (Texts{"0", "1", "0", "", "notes", ""}));
}

}  // namespace
}  // namespace lstest

namespace lstest {
namespace {

class Annotations : public Options {
 protected:
  // The base setup has to run first, since it creates the postoffice that the list belongs to. The
  // header starts switched on with the name "old", the footer at -1 with no name, so that both
  // must visibly change.
  void SetUp() override {
    Options::SetUp();
    addList("company", "team");
    store({{"ModeratorAddress", Variant::text("[SMTP:owner@example.org]")},
           {"HeaderAnnotationStatus", Variant::longValue(1)}, {"HeaderAnnotation", Variant::text("old")},
           {"FooterAnnotationStatus", Variant::longValue(-1)}});
    treetest::Builder().addressMap("company", "[SMTP:team@example.org]", "[LS:company/team]");
    folder_ = zv::path::resolve(treetest::store().config + "/POSTOFFICES/company/annotations");
  }
  // Switch and name of the header, then the same for the footer. Reads the stored record, not the
  // sheet.
  Texts annotations() {
    BoundObject list("ZVAOLS.List", "");
    zv::console::ext::SetListQuery(list, "company", "team");
    list.call("GetList");
    return {std::to_string(list.number("HeaderAnnotationStatus")), list.text("HeaderAnnotation"),
            std::to_string(list.number("FooterAnnotationStatus")), list.text("FooterAnnotation")};
  }
  const Json* on(const Json& reply, const std::string& page, const std::string& control) {
    return sheetControl(sheetOf(reply), page, control);
  }
  std::string folder_;
};

TEST_F(Annotations, SwitchesPreviewsAndBothNamesWrittenByEitherPage) {
  writeFile(folder_ + "/team-HEADER.TXT", "Hello [ZV_LIST]\r\n");
  // An empty file next to one with text: the HTML preview must come up empty without an error
  // message.
  writeFile(folder_ + "/team-HEADER.HTM", "");
  openList("team");
  Json header = console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Header"})");
  ASSERT_TRUE(ok(header)) << zv::writeJson(header);
  EXPECT_TRUE(promptTexts(header).empty());
  EXPECT_EQ(text(on(header, "Header", "chkHeader")->member("value")), "1");
  EXPECT_TRUE(on(header, "Header", "cmdText")->member("enabled")->boolean);
  EXPECT_EQ(text(on(header, "Header", "txtText")->member("value")), "Hello [ZV_LIST]\r\n");
  EXPECT_EQ(text(on(header, "Header", "txtHTML")->member("value")), "");
  Json footer = console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Footer"})");
  // The stored -1 loads as unticked, and the edit buttons follow the switch.
  EXPECT_EQ(text(on(footer, "Footer", "chkFooter")->member("value")), "0");
  EXPECT_FALSE(on(footer, "Footer", "cmdHTML")->member("enabled")->boolean);
  // Only the footer changed: both names written, the header's switch kept.
  set("chkFooter", "1", "Footer");
  apply();
  // "old" became "team-HEADER", the list name with a fixed ending, although only the footer page
  // was changed. The header's own switch stayed 1.
  EXPECT_EQ(annotations(), (Texts{"1", "team-HEADER", "1", "team-FOOTER"}));
  set("chkHeader", "0", "Header");
  apply();
  // Switching the header off clears the switch and keeps the name.
  EXPECT_EQ(annotations(), (Texts{"0", "team-HEADER", "1", "team-FOOTER"}));
}

TEST_F(Annotations, TheEditorSavesTheFileWholeInsideTheFolder) {
  openList("team");
  console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Header"})");
  // The file doesn't exist yet. Pressing the button opens the editor as a form, and the answer
  // fills it in and saves in one go.
  Json reply = console_(R"({"do":"press","sheet":)" + sheet_ +
                        R"(,"page":"Header","control":"cmdHTML","answers":[{"set":{"txtEdit":"<b>[ZV_LIST]</b>"},"press":"cmdSave"}]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.form.title")), "team-HEADER.HTM");
  // Compares the bytes exactly, so an added line end or a changed character would fail.
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/team-HEADER.HTM"), "<b>[ZV_LIST]</b>");
  // Cancel leaves the file as it was.
  console_(R"({"do":"press","sheet":)" + sheet_ +
           R"(,"page":"Header","control":"cmdHTML","answers":[{"set":{"txtEdit":"other"},"press":"cmdCancel"}]})");
  EXPECT_EQ(testsupport::ReadBytes(folder_ + "/team-HEADER.HTM"), "<b>[ZV_LIST]</b>");
  // A new list's sheet: nothing to edit before the list exists.
  Json fresh = openNew();
  // sheet_ now belongs to the new list, so this asks for its Header page and no longer for that of
  // "team".
  fresh = console_(R"({"do":"page","sheet":)" + sheet_ + R"(,"page":"Header"})");
  EXPECT_FALSE(on(fresh, "Header", "cmdText")->member("enabled")->boolean);
  EXPECT_EQ(text(on(fresh, "Header", "txtText")->member("value")), "");
}

}  // namespace
}  // namespace lstest
