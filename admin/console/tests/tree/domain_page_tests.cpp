// The General tab of a domain: the new-domain sheet, the checks in their
// order, creation with its aliases, the smart hosts and their two modes,
// the catch-all in its two-step removal, and renames.
#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "platform/automation/variant.h"

namespace treetest {
namespace {

using zv::console::BoundObject;
using zv::automation::Variant;
using Texts = std::vector<std::string>;

// The -9 defaults lie outside the 0 and 1 that the tests expect and the -1 that lookups send, so a
// record that was not found cannot pass a status check by chance.
struct DomainState {
  bool found = false;
  std::string account, hosts;
  int status = -9, redirection = -9;
};

// Looks a domain up by name alone. The account goes in empty and the numbers as -1, so the search
// is not tied to one postoffice, and the account read back tells which postoffice owns the domain.
DomainState domainRecord(const std::string& name) {
  BoundObject domain("ZVAOSM.Domain", "");
  domain.setText("AccountName", "");
  domain.setText("DomainName", name);
  domain.setText("DomainRedirectionHosts", "");
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setNumber("Status", -1);
  DomainState state;
  // Any result but 1 counts as not found. The state then goes back with its defaults, so a test
  // that skips the found flag sees -9 and empty strings.
  if (domain.call("GetDomain") != 1) return state;
  state.found = true;
  state.account = domain.text("AccountName");
  state.hosts = domain.text("DomainRedirectionHosts");
  state.status = domain.number("Status");
  state.redirection = domain.number("DomainRedirectionStatus");
  return state;
}

// Puts a domain into a redirection mode without going through the page. Mode 1 is a smart host, 2
// one that must be authenticated, and 0 none, matching what the page shows and saves in the tests.
// ASSERT needs a void function and on failure leaves only this helper, so the calling test would
// run on.
void setRedirection(const std::string& postoffice, const std::string& name, int mode, const std::string& hosts) {
  BoundObject domain("ZVAOSM.Domain", "");
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", name);
  domain.setText("DomainRedirectionHosts", "");
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setNumber("Status", -1);
  // The record is fetched before it is edited: EditDomain takes only the new values, so the object
  // must already stand on the domain to change.
  ASSERT_EQ(domain.call("GetDomain"), 1);
  ASSERT_EQ(domain.call("EditDomain", {Variant::text(name), Variant::longValue(1), Variant::longValue(mode),
                                       Variant::text(hosts), Variant::text(postoffice)}),
            1);
}

// The destinations mapped from a source, in the store's order.
Texts destinationsOf(const std::string& source) {
  Texts out;
  BoundObject map("ZVAOAM.AddressMap", "");
  // The same fields carry the filter in and the found record out. They are filled again before
  // each step, or the destination just read would still stand in them when the next record is
  // asked for.
  auto filter = [&] {
    map.setText("Account", "");
    map.setText("DestinationAddress", "");
    map.setText("Scope", "");
    map.setText("SourceAddress", source);
    map.setNumber("Status", -1);
  };
  filter();
  for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
    // The source is read back from the record, not copied from the argument, so the result shows
    // the spelling that is stored.
    out.push_back(map.text("SourceAddress") + " " + map.text("DestinationAddress"));
    filter();
  }
  return out;
}

// Every map of the postoffice as "source destination".
Texts mapsOf(const std::string& postoffice) {
  Texts out;
  BoundObject map("ZVAOAM.AddressMap", "");
  // Here the account is the filter and the source stays empty, the reverse of destinationsOf. As
  // there, the fields are reset before every find.
  auto filter = [&] {
    map.setText("Account", postoffice);
    map.setText("DestinationAddress", "");
    map.setText("Scope", "");
    map.setText("SourceAddress", "");
    map.setNumber("Status", -1);
  };
  filter();
  for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
    out.push_back(map.text("SourceAddress") + " " + map.text("DestinationAddress"));
    filter();
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Builds a fragment to be pasted after another member of an open JSON object, hence the leading
// comma. The list is raw JSON: answers("\"yes\"") gives ,"answers":["yes"]. Answers are used up in
// the order in which the prompts appear.
std::string answers(const std::string& list) { return R"(,"answers":[)" + list + "]"; }

// Each test gets its own fixture object, and with it a new console and a fresh store, so no test
// sees the domains or maps of another.
class DomainPage : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company").mailbox("company", "sales").mailbox("company", "Admin").postoffice("other");
  }
  // Selects the Domains node, opens the properties of one row and shows the General tab. The reply
  // of that show is handed out through the pointer, since the return value is the driver for the
  // sheet. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  SheetDriver open(const std::string& domain, Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + domains_ + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + domains_ + R"(,"rows":[)" + quoted(domain) +
                           "]" + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show("General");
    if (reply) *reply = shown;
    return sheet;
  }
  // Differs from open in its way in: the menu item of the Domains node needs no row. A sheet from
  // here has no stored domain behind it until its first successful apply.
  SheetDriver openNew(Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + domains_ + "}");
    Json opened = console_(R"({"do":"click","item":"mnuDomainAdd","path":)" + domains_ + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show("General");
    if (reply) *reply = shown;
    return sheet;
  }
  // The button opens a dialog, so its answer must travel with the press: the text is set and OK
  // pressed in one step. The reply is the sheet's after the dialog has closed.
  static Json addHost(SheetDriver& sheet, const std::string& host) {
    return sheet.press("General", "cmdAdd", answers(R"({"set":{"txtIP":)" + quoted(host) + R"(},"press":"cmdOK"})"));
  }
  // Already JSON text, which is why the commands paste it in without quoting, while a domain name
  // goes through quoted.
  const std::string domains_ = machinePath({"Post Offices", "company", "Domains"});
  Console console_;
};

TEST_F(DomainPage, TheNewDomainSheetStartsEmpty) {
  Json reply;
  openNew(&reply);
  EXPECT_EQ(valueOf(reply, "General", "txtDomainName"), "");
  EXPECT_EQ(valueOf(reply, "General", "cboAbuse"), "(None)");
  // The postmaster list opens on its own prompt entry instead of "(None)", because a domain that
  // is not a smart host cannot be saved without a postmaster.
  EXPECT_EQ(valueOf(reply, "General", "cboPostmaster"), "Please select postmaster");
  EXPECT_EQ(valueOf(reply, "General", "cboCatchAll"), "(None)");
  EXPECT_EQ(itemsOf(reply, "General", "cboAbuse"), (Texts{"(None)", "Admin", "sales"}));
  EXPECT_EQ(itemsOf(reply, "General", "cboPostmaster"), (Texts{"Please select postmaster", "Admin", "sales"}));
  // These controls depend on chkRedirected, which starts off. The move buttons and the label in
  // the next loop do not follow it and stay enabled.
  for (const char* name : {"lstDomains", "cmdAdd", "cmdRemove", "chkMustBeAuthenticated"})
    EXPECT_FALSE(enabledOf(reply, "General", name)) << name;
  for (const char* name : {"cmdMoveUp", "cmdMoveDown", "lblRedirectList"})
    EXPECT_TRUE(enabledOf(reply, "General", name)) << name;
  EXPECT_EQ(valueOf(reply, "General", "chkDisabled"), "0");
  EXPECT_EQ(valueOf(reply, "General", "chkRedirected"), "0");
  // Filling the controls must not count as an edit, or closing an untouched sheet would save it.
  EXPECT_EQ(changedPages(reply), Texts{});
}

// Each row is meant to get past the checks before its own and fail at the next, so the table fixes
// the order as well as the texts. The first row lacks both hosts and a name, and the answer about
// the IP address shows that the host check runs first.
TEST_F(DomainPage, EachCheckInOrderWritesNothing) {
  struct Case {
    // A vector of pairs, not a map, so the controls are set in the order written.
    std::vector<std::pair<std::string, std::string>> set;  // control, value
    bool smartHost;
    std::string message, title;
  };
  // The name of 64 letters is one over the 63 that DNS allows in a label. "(None)" as postmaster
  // is refused like the untouched prompt entry, although it is a valid answer for abuse and
  // catch-all. "nobody" has the form of a mailbox name but names no mailbox.
  const std::vector<Case> cases = {
      {{}, true, "If redirecting a domain, you need to enter an IP address to redirect to.", "Error"},
      {{}, false, "You must enter a domain name.", "Error"},
      {{{"txtDomainName", "-example.org"}}, false, "That is not a valid domain name.", "Error"},
      {{{"txtDomainName", "exa_mple.org"}}, false, "That is not a valid domain name.", "Error"},
      {{{"txtDomainName", std::string(64, 'a') + ".org"}}, false, "That is not a valid domain name.", "Error"},
      {{{"txtDomainName", "example.org"}}, false, "You must select or enter a postmaster address for a domain.",
       "Error"},
      {{{"txtDomainName", "example.org"}, {"cboPostmaster", "(None)"}}, false,
       "You must select or enter a postmaster address for a domain.", "Error"},
      {{{"txtDomainName", "example.org"}, {"cboPostmaster", "sales"}, {"cboAbuse", "nobody"}}, false,
       "You must enter a valid SMTP address or local mailbox name for the abuse address", "Warning"},
      {{{"txtDomainName", "example.org"}, {"cboPostmaster", "a@@b"}}, false,
       "You must enter a valid SMTP address or local mailbox name for the postmaster address", "Warning"},
      {{{"txtDomainName", "example.org"}, {"cboPostmaster", "sales"}, {"cboCatchAll", "sales\tx"}}, false,
       "You must enter a valid SMTP address or local mailbox name for the catchall address", "Warning"},
  };
  for (const Case& c : cases) {
    SheetDriver sheet = openNew();
    // Something changed, so the page is applied.
    sheet.set("General", "chkRedirected", c.smartHost ? "\"1\"" : "\"0\"");
    // In the second row this tick is the only control that leaves its starting value:
    // chkRedirected is set to the "0" it already had and the row sets nothing else.
    sheet.set("General", "chkDisabled", "\"1\"");
    for (const auto& [control, value] : c.set) sheet.setText("General", control, value);
    Json reply = sheet.apply();
    EXPECT_EQ(promptsOf(reply), Texts{c.message}) << c.message;
    EXPECT_EQ(text(&at(reply, "prompts.0.title")), c.title) << c.message;
    EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "warning") << c.message;
    // A refused page stays marked as changed, so the user can correct the entry and apply again on
    // the same sheet.
    EXPECT_EQ(changedPages(reply), Texts{"General"}) << c.message;
    sheet.cancel();
  }
  // The only well-formed name in the table is example.org, so one lookup covers the records. The
  // maps are checked too, because abuse, postmaster and catch-all are stored there and not in the
  // domain record.
  EXPECT_FALSE(domainRecord("example.org").found);
  EXPECT_EQ(mapsOf("company"), Texts{});
}

TEST_F(DomainPage, CreatedWithAndWithoutAliases) {
  // Takes the address that the alias for the mailbox sales would get, before the domain exists,
  // and gives it to the other postoffice.
  Builder().addressMap("other", "[SMTP:sales@example.org]", "[SF:other/sales]");
  SheetDriver sheet = openNew();
  sheet.setText("General", "txtDomainName", "example.org");
  sheet.setText("General", "cboPostmaster", "Admin");
  sheet.setText("General", "cboAbuse", "abuse@example.net");
  Json reply = sheet.apply(answers(R"("yes")"));
  EXPECT_EQ(promptsOf(reply),
            Texts{"Do you wish to add an alias email for this domain for each mailbox in the postoffice?"});
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Add emails?");
  DomainState state = domainRecord("example.org");
  EXPECT_TRUE(state.found);
  EXPECT_EQ(state.account, "company");
  // A status of 1 means enabled; ticking chkDisabled further down stores 0.
  EXPECT_EQ(state.status, 1);
  EXPECT_EQ(state.redirection, 0);
  // The alias already mapped by another postoffice stays that one's.
  EXPECT_EQ(mapsOf("company"), (Texts{"[SMTP:Admin@example.org] [SF:company/Admin]",
                                      "[SMTP:abuse@example.org] [SMTP:abuse@example.net]",
                                      "[SMTP:postmaster@example.org] [SF:company/Admin]"}));
  // A second apply edits the domain it made, under the same sheet.
  sheet.set("General", "chkDisabled", "\"1\"");
  // Choosing "(None)" for an address that is stored removes its map, so the abuse line is missing
  // from the second list.
  sheet.setText("General", "cboAbuse", "(None)");
  reply = sheet.apply();
  // The alias question belongs to creating a domain. If the sheet still took itself for a new one
  // here, it would ask again or refuse its own name as already allocated.
  EXPECT_EQ(promptsOf(reply), Texts{});
  EXPECT_EQ(domainRecord("example.org").status, 0);
  EXPECT_EQ(mapsOf("company"), (Texts{"[SMTP:Admin@example.org] [SF:company/Admin]",
                                      "[SMTP:postmaster@example.org] [SF:company/Admin]"}));
  sheet.cancel();

  // No aliases; a smart host needs no postmaster.
  sheet = openNew();
  // No postmaster is chosen in this part, which the table above shows to be refused for a domain
  // without redirection.
  sheet.setText("General", "txtDomainName", "example.net");
  sheet.set("General", "chkRedirected", "\"1\"");
  addHost(sheet, "mx1.example.net");
  reply = sheet.ok(answers(R"("no")"));
  EXPECT_EQ(domainRecord("example.net").redirection, 1);
  // With the answer "no", the mailbox sales gets no address under the new domain, whereas "yes"
  // would have tried one for every mailbox.
  EXPECT_EQ(destinationsOf("[SMTP:sales@example.net]"), Texts{});
  // The same name again is refused naming its postoffice.
  sheet = openNew();
  // The name is stored as example.net, so the refusal shows that the lookup ignores letter case. A
  // postmaster is chosen below so that its own check cannot be the one that answers.
  sheet.setText("General", "txtDomainName", "EXAMPLE.net");
  sheet.setText("General", "cboPostmaster", "sales");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{"The domain you are trying to add is already allocated to the postoffice company. "
                                    "Please use another domain name."});
}

// The host list is kept as one string. Reading splits at semicolons if there are any and otherwise
// at commas, and saving joins with commas. So "a,b;c,d" loads as two entries, and the saved
// "a,b,e,e" loads as four.
TEST_F(DomainPage, SmartHostsJoinedSplitAndOrdered) {
  // The postmaster shown on the page comes from this map, not from the domain record:
  // "[SF:company/sales]" appears as "sales". Without it the OK below would stop at the postmaster
  // check if redirection were off.
  Builder().domain("company", "example.org").addressMap("company", "[SMTP:postmaster@example.org]",
                                                        "[SF:company/sales]");
  setRedirection("company", "example.org", 2, "a,b;c,d");
  Json reply;
  SheetDriver sheet = open("example.org", &reply);
  // A semicolon splits at semicolons only.
  EXPECT_EQ(itemsOf(reply, "General", "lstDomains"), (Texts{"a,b", "c,d"}));
  EXPECT_EQ(valueOf(reply, "General", "chkRedirected"), "1");
  EXPECT_EQ(valueOf(reply, "General", "chkMustBeAuthenticated"), "1");
  // Remove needs a selected entry, and a freshly loaded list has none.
  EXPECT_FALSE(enabledOf(reply, "General", "cmdRemove"));
  EXPECT_EQ(valueOf(reply, "General", "cboPostmaster"), "sales");
  addHost(sheet, "e");
  addHost(sheet, "e");  // duplicates are taken
  sheet.press("General", "cmdAdd", answers(R"({"press":"cmdOK"})"));  // an empty host is not
  // A tab would split the stored record.
  reply = sheet.press("General", "cmdAdd", answers(R"({"set":{"txtIP":"f\tg"},"press":"cmdOK"},"ok",{"press":"cmdCancel"})"));
  // Here the dialog itself counts as a prompt with an empty text. Entry 0 is the dialog, 1 the
  // refusal closed by "ok", and 2 the dialog again, which Cancel ends.
  EXPECT_EQ(promptTexts(reply)[1], "The host name cannot hold a tab or a line break.");
  // Moving is no change; Down without a selection does nothing.
  reply = sheet.press("General", "cmdMoveDown");
  EXPECT_EQ(itemsOf(reply, "General", "lstDomains"), (Texts{"a,b", "c,d", "e", "e"}));
  // Setting the text of a list box selects the entry with that text.
  sheet.setText("General", "lstDomains", "c,d");
  reply = sheet.press("General", "cmdMoveUp");
  EXPECT_EQ(itemsOf(reply, "General", "lstDomains"), (Texts{"c,d", "a,b", "e", "e"}));
  // The entry is already at the top, so this press does nothing. Down then brings it back to
  // second place without a new selection, which shows that the selection moves with the entry.
  sheet.press("General", "cmdMoveUp");
  reply = sheet.press("General", "cmdMoveDown");
  EXPECT_EQ(itemsOf(reply, "General", "lstDomains"), (Texts{"a,b", "c,d", "e", "e"}));
  EXPECT_TRUE(enabledOf(reply, "General", "cmdRemove"));
  reply = sheet.press("General", "cmdRemove");
  EXPECT_EQ(itemsOf(reply, "General", "lstDomains"), (Texts{"a,b", "e", "e"}));
  // Removing an entry also clears the selection, so a second press cannot take a neighbour.
  EXPECT_FALSE(enabledOf(reply, "General", "cmdRemove"));
  sheet.set("General", "chkMustBeAuthenticated", "\"0\"");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), Texts{});
  DomainState state = domainRecord("example.org");
  // The list is joined with commas even though the record was loaded with a semicolon: the entries
  // "a,b", "e" and "e" become "a,b,e,e".
  EXPECT_EQ(state.hosts, "a,b,e,e");
  // Redirection is still on but the authentication tick is gone, so the mode drops from 2 to 1.
  EXPECT_EQ(state.redirection, 1);
  // Read back, every comma splits.
  sheet = open("example.org", &reply);
  EXPECT_EQ(itemsOf(reply, "General", "lstDomains"), (Texts{"a", "b", "e", "e"}));
  // Off greys the list and keeps the authenticated tick.
  sheet.set("General", "chkMustBeAuthenticated", "\"1\"");
  reply = sheet.set("General", "chkRedirected", "\"0\"");
  EXPECT_FALSE(enabledOf(reply, "General", "lstDomains"));
  EXPECT_EQ(valueOf(reply, "General", "chkMustBeAuthenticated"), "1");
  sheet.ok();
  state = domainRecord("example.org");
  // The authentication box is still ticked here, yet 0 is stored: the tick counts only while
  // redirection is on. The hosts stay in the record, ready to be switched on again.
  EXPECT_EQ(state.redirection, 0);
  EXPECT_EQ(state.hosts, "a,b,e,e");
}

TEST_F(DomainPage, ARecordTheStoreRefusesWritesNoMap) {
  Builder().domain("company", "example.org").addressMap("company", "[SMTP:postmaster@example.org]",
                                                        "[SF:company/sales]");
  SheetDriver sheet = open("example.org");
  sheet.set("General", "chkRedirected", "\"1\"");
  // Five hosts of 500 characters and four commas make 2504 characters, more than the store takes
  // for the record. The failure comes from the store and not from one of the page's own checks.
  for (int i = 0; i < 5; ++i) addHost(sheet, std::string(500, 'h'));
  // This change would rewrite the postmaster map. It must not be written when the record fails, so
  // the record has to be saved before any map.
  sheet.setText("General", "cboPostmaster", "Admin");
  Json reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{"Failed to save domain"});
  EXPECT_EQ(changedPages(reply), Texts{"General"});
  EXPECT_EQ(domainRecord("example.org").redirection, 0);
  EXPECT_EQ(destinationsOf("[SMTP:postmaster@example.org]"), Texts{"[SMTP:postmaster@example.org] [SF:company/sales]"});
}

TEST_F(DomainPage, CatchAllSetChangedRemovedAndNeverSet) {
  Builder().domain("company", "example.org").addressMap("company", "[SMTP:postmaster@example.org]",
                                                        "[SF:company/sales]");
  // A bystander in the same domain: if removing the catch-all took more than the "*" source, this
  // address would vanish with it.
  Builder().addressMap("company", "[SMTP:keep@example.org]", "[SF:company/sales]");
  // Never set: "(None)" writes nothing.
  SheetDriver sheet = open("example.org");
  sheet.ok();
  EXPECT_EQ(destinationsOf("[SMTP:*@example.org]"), Texts{});
  sheet = open("example.org");
  sheet.setText("General", "cboCatchAll", "sales");
  sheet.apply();
  EXPECT_EQ(destinationsOf("[SMTP:*@example.org]"), Texts{"[SMTP:*@example.org] [SF:company/sales]"});
  // Changed on the same sheet: the stored target followed the first apply.
  sheet.setText("General", "cboCatchAll", "all@example.net");
  sheet.ok();
  // One entry only: the new target replaces the old map and is not added beside it.
  EXPECT_EQ(destinationsOf("[SMTP:*@example.org]"), Texts{"[SMTP:*@example.org] [SMTP:all@example.net]"});
  Json reply;
  sheet = open("example.org", &reply);
  EXPECT_EQ(valueOf(reply, "General", "cboCatchAll"), "all@example.net");
  // Removed in two steps: the domain's other addresses stay.
  sheet.setText("General", "cboCatchAll", "(None)");
  sheet.ok();
  EXPECT_EQ(mapsOf("company"), (Texts{"[SMTP:keep@example.org] [SF:company/sales]",
                                      "[SMTP:postmaster@example.org] [SF:company/sales]"}));
}

TEST_F(DomainPage, TheCatchAllQuestionOfASmartHost) {
  Builder().domain("company", "example.org").addressMap("company", "[SMTP:postmaster@example.org]",
                                                        "[SF:company/sales]");
  Builder().addressMap("company", "[SMTP:*@example.org]", "[SF:company/sales]");
  Json reply;
  SheetDriver sheet = open("example.org", &reply);
  EXPECT_EQ(valueOf(reply, "General", "cboCatchAll"), "sales");
  // Ticking the box asks at once, not at apply. "no" takes the tick back, so the list stays
  // disabled and the catch-all is kept.
  reply = sheet.set("General", "chkRedirected", "\"1\"", answers(R"("no")"));
  EXPECT_EQ(promptsOf(reply), Texts{"In order to act as a Smart Host, the catch-all address has to be removed. Do "
                                    "you want to do this?"});
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "warning");
  EXPECT_EQ(valueOf(reply, "General", "chkRedirected"), "0");
  EXPECT_FALSE(enabledOf(reply, "General", "lstDomains"));
  reply = sheet.set("General", "chkRedirected", "\"1\"", answers(R"("yes")"));
  // "yes" empties the box and does not put "(None)" in it. The save below must treat empty text as
  // no catch-all and remove the stored map.
  EXPECT_EQ(valueOf(reply, "General", "cboCatchAll"), "");
  EXPECT_TRUE(enabledOf(reply, "General", "lstDomains"));
  addHost(sheet, "relay.example.net");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), Texts{});
  EXPECT_EQ(destinationsOf("[SMTP:*@example.org]"), Texts{});
  EXPECT_EQ(domainRecord("example.org").hosts, "relay.example.net");
}

TEST_F(DomainPage, RenamesWithAndWithoutTheAddresses) {
  // The name taken.org belongs to the other postoffice, for the clash. The two addresses of
  // example.org show which maps a rename moves and which it leaves.
  Builder()
      .domain("company", "example.org")
      .domain("other", "taken.org")
      .addressMap("company", "[SMTP:postmaster@example.org]", "[SF:company/sales]")
      .addressMap("company", "[SMTP:info@EXAMPLE.org]", "[SF:company/sales]");
  SheetDriver sheet = open("example.org");
  sheet.setText("General", "txtDomainName", "taken.org");
  // No answer is supplied and only one prompt is expected, so the clash has to be found before the
  // question about the addresses is asked.
  Json reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{"The domain you are trying to rename to is already allocated to the postoffice "
                                    "other. Please use another domain name."});
  // No: the old maps stay, abuse and postmaster are written for the new name.
  sheet.setText("General", "txtDomainName", "example.com");
  reply = sheet.apply(answers(R"("no")"));
  EXPECT_EQ(promptsOf(reply), Texts{"You are about to rename the domain. Do you wish to also change the old domain "
                                    "email addresses to the new domain name?"});
  EXPECT_FALSE(domainRecord("example.org").found);
  EXPECT_EQ(domainRecord("example.com").account, "company");
  EXPECT_EQ(mapsOf("company"), (Texts{"[SMTP:info@EXAMPLE.org] [SF:company/sales]",
                                      "[SMTP:postmaster@example.com] [SF:company/sales]",
                                      "[SMTP:postmaster@example.org] [SF:company/sales]"}));
  // A second rename on the same sheet starts from the new name; Yes moves them.
  sheet.setText("General", "txtDomainName", "example.net");
  // The old name is now example.com, so only its postmaster address moves. The example.org
  // addresses were left behind by the first rename and no longer belong to the name being changed.
  reply = sheet.apply(answers(R"("yes")"));
  EXPECT_EQ(domainRecord("example.net").account, "company");
  EXPECT_EQ(mapsOf("company"), (Texts{"[SMTP:info@EXAMPLE.org] [SF:company/sales]",
                                      "[SMTP:postmaster@example.net] [SF:company/sales]",
                                      "[SMTP:postmaster@example.org] [SF:company/sales]"}));
  // Only the letter case: the domain found is this one.
  sheet.setText("General", "txtDomainName", "Example.NET");
  reply = sheet.ok(answers(R"("yes")"));
  EXPECT_EQ(promptsOf(reply), Texts{"You are about to rename the domain. Do you wish to also change the old domain "
                                    "email addresses to the new domain name?"});
  // The lookup by lower case finds the record stored as "Example.NET". For the same reason the
  // clash check finds the sheet's own domain and has to let it pass.
  DomainState state = domainRecord("example.net");
  EXPECT_TRUE(state.found);
  EXPECT_EQ(state.account, "company");
  sheet = open("Example.NET", &reply);
  EXPECT_EQ(valueOf(reply, "General", "txtDomainName"), "Example.NET");
  // The postmaster is still found under the new spelling, so the page can go on reading its
  // addresses after a change of case.
  EXPECT_EQ(valueOf(reply, "General", "cboPostmaster"), "sales");
}


// The Blacklist tab: "banned status" of every entry of the domain.
Texts blacklistOf(const std::string& postoffice, const std::string& domain) {
  // Not sorted, unlike mapsOf: the tests also check that the entries are stored in the order of
  // the list on the page.
  Texts out;
  BoundObject list("ZVAOSM.Blacklist", "");
  // An empty banned name and a status of -1 leave those fields open, so postoffice and target
  // domain alone choose the entries. They are reset before each find, because the found entry is
  // read from the same fields.
  auto filter = [&] {
    list.setText("Account", postoffice);
    list.setText("BannedDomainName", "");
    list.setNumber("Status", -1);
    list.setText("TargetDomainName", domain);
  };
  filter();
  for (int32_t found = list.call("FindFirstBlacklist"); found == 1; found = list.call("FindNextBlacklist")) {
    out.push_back(list.text("BannedDomainName") + " " + std::to_string(list.number("Status")));
    filter();
  }
  return out;
}

// Writes an entry past the page, which lets a test choose the status. A failed ASSERT leaves only
// this helper, so the fixture's SetUp would carry on.
void addBlacklist(const std::string& postoffice, const std::string& domain, const std::string& banned, int status) {
  BoundObject list("ZVAOSM.Blacklist", "");
  list.setText("Account", postoffice);
  list.setText("BannedDomainName", banned);
  list.setNumber("Status", status);
  list.setText("TargetDomainName", domain);
  ASSERT_EQ(list.call("AddBlacklist"), 1);
}

// Stores its entries with status 0, while the page writes 1, so the status alone tells whether an
// entry was rewritten. The entry of example.net is there to show that saving one domain leaves the
// other's list alone.
class DomainBlacklist : public DomainPage {
 protected:
  void SetUp() override {
    // The base creates the store and the postoffice, so it must run before any domain is added.
    DomainPage::SetUp();
    Builder().domain("company", "example.org").domain("company", "example.net");
    Builder().addressMap("company", "[SMTP:postmaster@example.org]", "[SF:company/sales]");
    addBlacklist("company", "example.org", "spam.example", 0);
    addBlacklist("company", "example.net", "other.example", 0);
  }
  static Json addBanned(SheetDriver& sheet, const std::string& name) {
    return sheet.press("Blacklist", "cmdAdd", answers(R"({"set":{"txtIP":)" + quoted(name) + R"(},"press":"cmdOK"})"));
  }
};

TEST_F(DomainBlacklist, ReplacedWholeOnlyWhenChanged) {
  SheetDriver sheet = open("example.org");
  Json reply = sheet.show("Blacklist");
  EXPECT_EQ(itemsOf(reply, "Blacklist", "lstDomains"), Texts{"spam.example"});
  EXPECT_FALSE(enabledOf(reply, "Blacklist", "cmdRemove"));
  // Unchanged: nothing is written (the stored status stays 0).
  sheet.ok();
  EXPECT_EQ(blacklistOf("company", "example.org"), Texts{"spam.example 0"});

  sheet = open("example.org");
  sheet.show("Blacklist");
  reply = addBanned(sheet, "junk.example");
  EXPECT_EQ(changedPages(reply), Texts{"Blacklist"});
  addBanned(sheet, "junk.example");
  reply = sheet.apply();
  // The store refuses the second record of the same domain, named once.
  EXPECT_EQ(promptsOf(reply), Texts{"Could not add domain: junk.example"});
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "warning");
  // Both entries now have status 1, the old one included: a changed list is written again as a
  // whole. One refused entry does not stop the others from being stored.
  EXPECT_EQ(blacklistOf("company", "example.org"), (Texts{"spam.example 1", "junk.example 1"}));
  // Add and remove again still rewrites; removing the last leaves none.
  addBanned(sheet, "x.example");
  sheet.setText("Blacklist", "lstDomains", "x.example");
  reply = sheet.press("Blacklist", "cmdRemove");
  EXPECT_FALSE(enabledOf(reply, "Blacklist", "cmdRemove"));
  // The list on the page still holds the duplicate that the store refused, so junk.example has to
  // be selected and removed twice.
  for (const char* name : {"spam.example", "junk.example", "junk.example"}) {
    sheet.setText("Blacklist", "lstDomains", name);
    sheet.press("Blacklist", "cmdRemove");
  }
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), Texts{});
  EXPECT_EQ(blacklistOf("company", "example.org"), Texts{});
  EXPECT_EQ(blacklistOf("company", "example.net"), Texts{"other.example 0"});
}

TEST_F(DomainBlacklist, TheDialogRefusesInvalidNames) {
  SheetDriver sheet = open("example.org");
  sheet.show("Blacklist");
  // One name for each rule: a label of 64 characters, an empty first label, a hyphen at the end,
  // and then a space, an underscore, an at sign and a tab.
  for (const std::string& name : {std::string(64, 'a') + ".com", std::string(".example"), std::string("example-"),
                                  std::string("a b.example"), std::string("a_b.example"), std::string("a@b.example"),
                                  std::string("a\tb.example")}) {
    Json reply = sheet.press("Blacklist", "cmdAdd",
                             answers(R"({"set":{"txtIP":)" + quoted(name) + R"(},"press":"cmdOK"},"ok",{"press":"cmdCancel"})"));
    // The dialog opens, the refusal follows and the dialog comes back, so a mistyped name can be
    // corrected; Cancel then ends it.
    EXPECT_EQ(promptTexts(reply), (Texts{"", "This is not a valid domain name. Please change.", ""})) << name;
    EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Error");
  }
  // An empty name closes the dialog and adds nothing.
  Json reply = sheet.press("Blacklist", "cmdAdd", answers(R"({"press":"cmdOK"})"));
  EXPECT_EQ(itemsOf(reply, "Blacklist", "lstDomains"), Texts{"spam.example"});
  EXPECT_EQ(changedPages(reply), Texts{});
}

TEST_F(DomainBlacklist, TheNewDomainSheet) {
  // Refused by General: the empty name reaches no entry of the postoffice.
  SheetDriver sheet = openNew();
  Json reply = sheet.show("Blacklist");
  EXPECT_EQ(itemsOf(reply, "Blacklist", "lstDomains"), Texts{});
  addBanned(sheet, "junk.example");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{"You must enter a domain name."});
  // In a search an empty field leaves the choice open, so a rewrite under an empty domain name
  // could touch the whole postoffice. The status of 0 on both entries shows that they were neither
  // removed nor written again.
  EXPECT_EQ(blacklistOf("company", "example.org"), Texts{"spam.example 0"});
  EXPECT_EQ(blacklistOf("company", "example.net"), Texts{"other.example 0"});
  // Made by General in the same apply: the list is written for it.
  sheet.setText("General", "txtDomainName", "example.com");
  sheet.setText("General", "cboPostmaster", "sales");
  // One OK saves both tabs. General has to come first, since the entries are stored under the name
  // it creates; the answer "no" is for its alias question.
  reply = sheet.ok(answers(R"("no")"));
  EXPECT_EQ(blacklistOf("company", "example.com"), Texts{"junk.example 1"});
  EXPECT_EQ(blacklistOf("company", "example.org"), Texts{"spam.example 0"});
}

}  // namespace
}  // namespace treetest
