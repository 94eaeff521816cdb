// modMain over the real automation classes and tab-delimited providers of
// the test installation, with a scripted Ui for the prompts: every
// lifecycle step's effect on records, logins, maps, folders and option
// files, the questions and messages, names that are no path component, and
// the same operations for a remote host (zvradms on loopback over an
// installation of its own), where nothing of this machine is touched.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/mod_main.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/user_transfer.h"
#include "automation/tests/remote_admin.h"
#include "common/remote_admin.h"
#include "common/settings/reader.h"
#include "common/settings/tables/root.h"
#include "platform/console/prompt_ui.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace consoletest {
namespace {

using zv::Json;
using zv::console::BoundObject;
using zv::console::ModMain;
using zv::reg::Hive;

// Read from home() on every call rather than stored, so the paths follow the installation that is
// in use at that moment. The postoffice tables, option files and group files lie under config(),
// the MAILROOT and PUBROOT folders under mail().
std::string config() { return home() + "/config"; }
std::string mail() { return home() + "/mail"; }
bool exists(const std::string& path) { return zv::path::exists(path); }

// ---- the stores, read through the objects --------------------------------

struct Login {
  // These defaults are what a missing login reads as. A status of -1 is none of the stored values,
  // so a test that compares status with 0 or 1 also fails when there is no record.
  bool found = false;
  int32_t status = -1;
  std::string password, rights, account;
};

// GetLogin takes its search values from the object's properties and puts the record found into the
// same properties. The empty texts and the -1 leave those fields open, so the user name alone
// decides.
Login loginOf(const std::string& userName, const std::string& host = "") {
  BoundObject login("ZVAOAU.Login", host);
  login.setText("UserName", userName);
  login.setText("Account", "");
  login.setText("Password", "");
  login.setText("Rights", "");
  login.setText("Description", "");
  login.setNumber("Status", -1);
  Login out;
  out.found = login.call("GetLogin") == 1;
  // Leaving here keeps the defaults, so the search values still held by the object are not
  // mistaken for a record.
  if (!out.found) return out;
  out.status = login.number("Status");
  out.password = login.text("Password");
  out.rights = login.text("Rights");
  out.account = login.text("Account");
  return out;
}

using Map = std::pair<std::string, std::string>;  // source, destination

// Collects the address maps of one account as pairs that can be compared as a whole. Duplicates
// are kept, so an address that was added twice shows up as an extra entry.
std::vector<Map> mapsOf(const std::string& account, const std::string& host = "") {
  BoundObject map("ZVAOAM.AddressMap", host);
  std::vector<Map> out;
  // The properties carry the filter into a find call and the record out of it. After a hit they
  // hold that record's addresses, so the filter has to be set again before FindNextAddressMap, or
  // the next search would ask for the address just found.
  auto filter = [&] {
    for (const char* p : {"Account", "SourceAddress", "DestinationAddress", "Scope"}) map.setText(p, "");
    map.setText("Account", account);
    // With -1 the status does not narrow the search: entries with status 1 and blocked ones with
    // status 2 are both returned.
    map.setNumber("Status", -1);
  };
  filter();
  for (int32_t r = map.call("FindFirstAddressMap"); r == 1; r = map.call("FindNextAddressMap")) {
    out.emplace_back(map.text("SourceAddress"), map.text("DestinationAddress"));
    filter();
  }
  // Sorted by bytes, so the expected lists do not depend on the order of lines in the table. Upper
  // case comes before lower case in this order, which matters where a test picks entries by index.
  std::sort(out.begin(), out.end());
  return out;
}

// Writes a map straight through the provider object instead of ModMain. That allows what a test
// needs to plant: an account without a postoffice, an address that is not SMTP, or a status of 2.
// A failed assertion leaves this helper only, and the calling test goes on.
void addMap(const std::string& account, const std::string& source, const std::string& destination,
            int32_t status = 1) {
  BoundObject map("ZVAOAM.AddressMap", "");
  map.setText("Account", account);
  map.setText("SourceAddress", source);
  map.setText("DestinationAddress", destination);
  map.setText("Scope", "");
  map.setNumber("Status", status);
  ASSERT_EQ(map.call("AddAddressMap"), 1) << source;
}

// -1 when there is no such mailbox.
int32_t mailboxStatus(const std::string& postoffice, const std::string& mailbox, const std::string& host = "") {
  // The numbers are set to -1 as open search values. The return value of GetMailbox, not the
  // Status property, decides whether a mailbox was found, since the property would hold the -1 in
  // either case.
  BoundObject box("ZVAOPO.Mailbox", host);
  box.setText("Postoffice", postoffice);
  box.setText("Mailbox", mailbox);
  box.setText("RedirectAddress", "");
  for (const char* p : {"RedirectStatus", "Status", "Limit", "Size"}) box.setNumber(p, -1);
  return box.call("GetMailbox") == 0 ? -1 : box.number("Status");
}

// Gives -1 for a postoffice that does not exist, 0 for a disabled one and 1 for an enabled one. An
// empty host means this machine.
int32_t postofficeStatus(const std::string& name, const std::string& host = "") {
  BoundObject po("ZVAOPO.Postoffice", host);
  po.setText("Account", "");
  po.setText("Name", name);
  po.setNumber("Status", -1);
  return po.call("GetPostoffice") == 0 ? -1 : po.number("Status");
}

// name -> status of the postoffice's domains.
std::vector<std::pair<std::string, int32_t>> domainsOf(const std::string& postoffice) {
  // Works with a filter that is set again after each hit, as mapsOf does, but returns the domains
  // in the order the provider finds them. The status test relies on that order being the one in
  // which it created them.
  BoundObject domain("ZVAOSM.Domain", "");
  std::vector<std::pair<std::string, int32_t>> out;
  auto filter = [&] {
    domain.setText("AccountName", postoffice);
    domain.setText("DomainName", "");
    domain.setText("DomainRedirectionHosts", "");
    domain.setNumber("DomainRedirectionStatus", -1);
    domain.setNumber("Status", -1);
  };
  filter();
  for (int32_t r = domain.call("FindFirstDomain"); r == 1; r = domain.call("FindNextDomain")) {
    out.emplace_back(domain.text("DomainName"), domain.number("Status"));
    filter();
  }
  return out;
}

// Makes the group record through the provider object. The recipient address has the form that maps
// use as a destination, so a group team in Switch gets [SF:Switch/team]. The group file has the
// group's own name.
void addGroup(const std::string& postoffice, const std::string& group) {
  BoundObject record("ZVAOPO.Group", "");
  record.setText("RecipientAddress", "[SF:" + postoffice + "/" + group + "]");
  record.setText("Postoffice", postoffice);
  record.setText("GroupName", group);
  record.setText("GroupFile", group);
  record.setNumber("GroupStatus", 1);
  ASSERT_EQ(record.call("AddGroup"), 1) << group;
}

// Postoffice and group name are the search key; the address, the file and the status are left
// open. The result is -1 when there is no such group, so a deleted group differs from a disabled
// one with 0.
int32_t groupStatus(const std::string& postoffice, const std::string& group) {
  BoundObject record("ZVAOPO.Group", "");
  record.setText("RecipientAddress", "");
  record.setText("Postoffice", postoffice);
  record.setText("GroupName", group);
  record.setText("GroupFile", "");
  record.setNumber("GroupStatus", -1);
  return record.call("GetGroup") == 0 ? -1 : record.number("GroupStatus");
}

// The group's name goes into the Mailbox property here, not into a GroupName as in the group
// record. The addresses come back sorted, so tests can compare them without regard to the order of
// adding.
std::vector<std::string> membersOf(const std::string& postoffice, const std::string& group) {
  BoundObject member("ZVAOPO.GroupMember", "");
  std::vector<std::string> out;
  auto filter = [&] {
    member.setText("Address", "");
    member.setText("Mailbox", group);
    member.setText("Postoffice", postoffice);
  };
  filter();
  for (int32_t r = member.call("FindFirstGroupMember"); r == 1; r = member.call("FindNextGroupMember")) {
    out.push_back(member.text("Address"));
    filter();
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- the prompts -----------------------------------------------------------

struct Prompt {
  std::string text, title, icon, buttons, answer;
};

// A member that is missing and one that is not a string both come out as an empty text. An
// expected empty title or icon therefore covers a prompt that was given none.
std::string field(const Json& prompt, const char* name) {
  const Json* value = prompt.member(name);
  return value && value->kind == Json::Kind::String ? value->text : std::string();
}

// Takes the recorded prompts out of the Ui, so a call returns only those shown since the last one.
// Questions and messages share this list in the order they appeared, which is why the tests count
// both.
std::vector<Prompt> take(zv::console::ScriptedUi& ui) {
  std::vector<Prompt> out;
  for (const Json& p : ui.takePrompts())
    out.push_back({field(p, "text"), field(p, "title"), field(p, "icon"), field(p, "buttons"), field(p, "answer")});
  return out;
}

// Gives each test a ModMain for this machine and a Ui whose answers are set beforehand. The tests
// keep apart by using postoffice names of their own; what they put in the server-wide places they
// remove again at their end.
class Operations : public ::testing::Test {
 protected:
  // The host is set back before each test as well, because a test for a remote host that stops at
  // a failed assertion does not reach its own reset.
  void SetUp() override {
    useInstallation();
    RemoteAdmin_SetCurrentHost("");
  }
  std::vector<Prompt> prompts() { return take(ui); }
  // A postoffice of the test's own made the console's way, without prompts.
  void postoffice(const std::string& name) {
    // A failed assertion returns from this helper only, not from the test that called it.
    ASSERT_TRUE(main.CreatePostoffice(name, "")) << name;
    // This takes the prompts too, so a test has to read its own earlier prompts before it calls
    // the helper. Any still waiting would be counted here and then be gone.
    ASSERT_EQ(prompts().size(), 0u);
  }
  void mailbox(const std::string& po, const std::string& name) {
    // The password is built from the name, so alice gets pw-alice-123 and a test can tell whose
    // password it has read back.
    ASSERT_TRUE(main.CreateMailbox(po, name, "pw-" + name + "-123", -1, "USER")) << name;
    ASSERT_EQ(prompts().size(), 0u);
  }

  // ModMain keeps working with this Ui, so the Ui has to be declared first: members are built in
  // the order of their declaration and destroyed in reverse.
  zv::console::ScriptedUi ui;
  ModMain main{ui, ""};
};

// Follows one mailbox through creation, addressing, disabling, enabling, a refused deletion and a
// confirmed one. After each step it reads the record, the login, the maps and the folders
// separately, since one of them could change without the others.
TEST_F(Operations, APostofficeAndItsMailboxLiveAndGo) {
  postoffice("Life");
  EXPECT_EQ(postofficeStatus("Life"), 1);
  // The name is found whatever its case, but only as a whole: Lifeless, which starts with the same
  // letters, must not match.
  EXPECT_TRUE(main.PostofficeExists("LIFE"));
  EXPECT_FALSE(main.PostofficeExists("Lifeless"));
  for (const char* folder : {"config/POSTOFFICES/Life/GROUPS", "mail/Life/MAILROOT", "mail/Life/PUBROOT"})
    EXPECT_TRUE(exists(home() + "/" + folder)) << folder;
  // Without server-wide templates nothing is copied and nothing said.
  EXPECT_FALSE(exists(config() + "/POSTOFFICES/Life/POSTOFFICE.SYS"));
  EXPECT_FALSE(exists(config() + "/POSTOFFICES/Life/MAILBOX.SYS"));

  mailbox("Life", "alice");
  EXPECT_EQ(mailboxStatus("Life", "alice"), 1);
  // The login's user name is the mailbox and the postoffice joined by an at sign, so the same
  // mailbox name can exist in two postoffices with separate logins.
  Login login = loginOf("alice@Life");
  ASSERT_TRUE(login.found);
  EXPECT_EQ(login.status, 1);
  EXPECT_EQ(login.rights, "USER");
  EXPECT_EQ(login.account, "Life");
  EXPECT_EQ(login.password, "pw-alice-123");
  EXPECT_TRUE(exists(mail() + "/Life/MAILROOT/alice/Inbox"));
  EXPECT_FALSE(exists(config() + "/POSTOFFICES/Life/MAILBOXES/alice.SYS"));
  EXPECT_TRUE(mapsOf("Life").empty());  // the callers add the addresses
  EXPECT_TRUE(main.MailboxExists("Life", "alice"));
  EXPECT_FALSE(main.MailboxExists("Life", "bob"));
  EXPECT_EQ(main.GetMailboxCount("Life", ""), 1);
  EXPECT_EQ(main.GetMailboxPassword("alice", "Life", ""), "pw-alice-123");

  // An address per domain not mapped yet.
  main.AddAddressMapping("SF", "alice@life.example", "Life", "alice");
  main.CreateDomain("life.example", "Life");
  main.CreateDomain("other.example", "Life");
  main.AddMailboxDomainAddresses("Life", "alice");
  EXPECT_EQ(mapsOf("Life"), (std::vector<Map>{{"[SMTP:alice@life.example]", "[SF:Life/alice]"},
                                              {"[SMTP:alice@other.example]", "[SF:Life/alice]"}}));
  EXPECT_EQ(main.GetMailboxSMTPAddress("alice", "Life").value_or("(none)"), "alice@life.example");
  EXPECT_FALSE(main.GetMailboxSMTPAddress("nobody", "Life").has_value());

  // Disabling has to reach both the mailbox record and the login. The password and the rights are
  // compared afterwards, because an update that wrote the whole login from blank values would lose
  // them.
  main.DisableMailbox("Life", "alice");
  EXPECT_EQ(mailboxStatus("Life", "alice"), 0);
  EXPECT_EQ(loginOf("alice@Life").status, 0);
  EXPECT_EQ(loginOf("alice@Life").password, "pw-alice-123");
  main.EnableMailbox("Life", "alice");
  EXPECT_EQ(mailboxStatus("Life", "alice"), 1);
  EXPECT_EQ(loginOf("alice@Life").status, 1);
  EXPECT_EQ(loginOf("alice@Life").rights, "USER");

  // No: nothing changes.
  ui.answer(Json::fromText("no"));
  // The answer has to be queued before the call, since DeleteMailbox asks while it runs. A refusal
  // returns false, the same value as a failed deletion.
  EXPECT_FALSE(main.DeleteMailbox("Life", "alice"));
  std::vector<Prompt> asked = prompts();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, zv::console::kDeleteMailboxQuestion);
  EXPECT_EQ(asked[0].title, "Delete");
  EXPECT_EQ(asked[0].icon, "error");
  EXPECT_EQ(asked[0].buttons, "yesno");
  EXPECT_EQ(mailboxStatus("Life", "alice"), 1);
  EXPECT_TRUE(exists(mail() + "/Life/MAILROOT/alice/Inbox"));

  // Yes: folder, record, maps and login go; the other postoffice's stay.
  postoffice("Neighbour");
  // The same mailbox name in a second postoffice shows whether the deletion looks at the
  // postoffice too. One that went by the name alone would take this login, map or folder as well.
  mailbox("Neighbour", "alice");
  main.AddAddressMapping("SF", "alice@neighbour.example", "Neighbour", "alice");
  ui.answer(Json::fromText("yes"));
  EXPECT_TRUE(main.DeleteMailbox("Life", "alice"));
  // The one prompt is the question itself, so no error message followed it.
  EXPECT_EQ(prompts().size(), 1u);
  EXPECT_FALSE(exists(mail() + "/Life/MAILROOT/alice"));
  EXPECT_EQ(mailboxStatus("Life", "alice"), -1);
  EXPECT_TRUE(mapsOf("Life").empty());
  EXPECT_FALSE(loginOf("alice@Life").found);
  EXPECT_TRUE(loginOf("alice@Neighbour").found);
  EXPECT_EQ(mapsOf("Neighbour").size(), 1u);
  EXPECT_TRUE(exists(mail() + "/Neighbour/MAILROOT/alice"));
}

// Option templates of the server are handed down in two steps: to the postoffice's folder when it
// is created, and to MAILBOXES under the mailbox's name when a mailbox is created. A target that
// is already there is never replaced, and the two creations answer that case differently.
TEST_F(Operations, TemplatesAreCopiedWithoutOverwriting) {
  testsupport::WriteBytes(config() + "/POSTOFFICES/POSTOFFICE.SYS", "PostofficeOption=1\r\n");
  testsupport::WriteBytes(config() + "/POSTOFFICES/MAILBOX.SYS", "MailboxOption=1\r\n");
  postoffice("Templated");
  EXPECT_EQ(testsupport::ReadBytes(config() + "/POSTOFFICES/Templated/POSTOFFICE.SYS"), "PostofficeOption=1\r\n");
  EXPECT_EQ(testsupport::ReadBytes(config() + "/POSTOFFICES/Templated/MAILBOX.SYS"), "MailboxOption=1\r\n");
  mailbox("Templated", "carol");
  EXPECT_EQ(testsupport::ReadBytes(config() + "/POSTOFFICES/Templated/MAILBOXES/carol.SYS"), "MailboxOption=1\r\n");

  // A mailbox option file already there: the message comes after record,
  // login and folders were made, and the file stays as it was.
  testsupport::WriteBytes(config() + "/POSTOFFICES/Templated/MAILBOXES/dave.sys", "kept");
  // The planted file ends in .sys, the console's own in .SYS. Both have to count as the same file
  // even where the file system tells them apart. The call still returns true here, so true does
  // not mean that no message was shown.
  EXPECT_TRUE(main.CreateMailbox("Templated", "dave", "pw-dave-123", 100, "USER"));
  std::vector<Prompt> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error creating mailbox:The file exists.");
  EXPECT_EQ(shown[0].title, "Error");
  EXPECT_EQ(shown[0].icon, "error");
  EXPECT_EQ(mailboxStatus("Templated", "dave"), 1);
  EXPECT_TRUE(loginOf("dave@Templated").found);
  EXPECT_TRUE(exists(mail() + "/Templated/MAILROOT/dave/Inbox"));
  EXPECT_EQ(testsupport::ReadBytes(config() + "/POSTOFFICES/Templated/MAILBOXES/dave.sys"), "kept");
  // A copy that was refused must not leave its temporary file beside the kept one.
  EXPECT_FALSE(exists(config() + "/POSTOFFICES/Templated/MAILBOXES/dave.SYS.tmp"));

  // A postoffice option file already there ends the creation: MAILBOX.SYS
  // is not copied.
  testsupport::WriteBytes(config() + "/POSTOFFICES/Early/postoffice.sys", "kept");
  // Here the clash makes the call return false, yet the postoffice record has been written by then
  // and stays, as the status of 1 below shows. False does not mean that nothing was made.
  EXPECT_FALSE(main.CreatePostoffice("Early", ""));
  shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error creating postoffice. Error: The file exists.");
  EXPECT_EQ(postofficeStatus("Early"), 1);
  EXPECT_FALSE(exists(config() + "/POSTOFFICES/Early/MAILBOX.SYS"));
  // The templates are server-wide and would be copied into the postoffices of other tests, among
  // them the one that expects no option files.
  testsupport::RemoveTree(config() + "/POSTOFFICES/POSTOFFICE.SYS");
  testsupport::RemoveTree(config() + "/POSTOFFICES/MAILBOX.SYS");
}

TEST_F(Operations, ALeftOverMailFolderIsWarnedAboutAndReusedInItsOwnCase) {
  // The folder is planted in lower case, with a mail in it, before the postoffice exists. Creating
  // the postoffice has to find it under the name MAILROOT without regard to case and leave the
  // mail alone.
  testsupport::WriteBytes(mail() + "/Left/mailroot/old/inbox/1.MAI", "old mail");
  postoffice("Other");  // no warning for a new one
  ASSERT_TRUE(main.CreatePostoffice("Left", ""));
  std::vector<Prompt> shown = prompts();
  // The warning does not stop the creation: the call above returned true.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, zv::console::kPostofficeFolderExistsWarning);
  EXPECT_EQ(shown[0].icon, "warning");
  EXPECT_EQ(testsupport::ReadBytes(mail() + "/Left/mailroot/old/inbox/1.MAI"), "old mail");
  // The existing mailroot is the one used: no second folder beside it.
  EXPECT_FALSE(exists(mail() + "/Left/MAILROOT") && !exists(mail() + "/Left/mailroot"));
  std::vector<std::string> below = testsupport::ListBelow(mail() + "/Left");
  // Only an entry whose whole path is mailroot in some case is counted, so the folders beneath it
  // do not add to the number. Two would mean that a MAILROOT had been made next to the old one.
  EXPECT_EQ(std::count_if(below.begin(), below.end(),
                          [](const std::string& p) { return zv::path::equalNoCase(p, "MAILROOT"); }),
            1);
  EXPECT_TRUE(exists(mail() + "/Left/PUBROOT"));

  // A mailbox whose folders are there in other cases gets no second Inbox.
  testsupport::MakeFolder(mail() + "/Left/mailroot/erin/INBOX");
  mailbox("Left", "erin");
  below = testsupport::ListBelow(mail() + "/Left/mailroot/erin");
  // The exact list proves both points: the existing INBOX kept its case, and no Inbox was added
  // beside it.
  EXPECT_EQ(below, std::vector<std::string>{"INBOX"});
}

// The provider refuses a record that is already there, and its own text becomes the end of the
// message. The creation must stop at that point, before it makes a login.
TEST_F(Operations, ARefusedRecordIsReportedAndNothingFurtherIsMade) {
  postoffice("Twice");
  EXPECT_FALSE(main.CreatePostoffice("Twice", ""));
  std::vector<Prompt> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error creating postoffice. Error: The postoffice Twice was not added.");

  mailbox("Twice", "frank");
  // The login of the first creation is removed so that one found after the refused second creation
  // could only have come from that creation.
  main.RemoveLogins("Twice", "frank@Twice");
  EXPECT_FALSE(main.CreateMailbox("Twice", "frank", "new-password-1", -1, "USER"));
  shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error creating mailbox:The mailbox frank was not added.");
  EXPECT_FALSE(loginOf("frank@Twice").found);  // no login for the refused mailbox

}

// Names become parts of folder paths, so one that could lead out of its folder, or name the folder
// itself, has to be turned down first. Each operation gets the bad name once as the mailbox or
// group and, where it takes both, as the postoffice too.
TEST_F(Operations, NamesThatAreNoPathComponentAreRefusedBeforeAnythingIsTouched) {
  postoffice("Guarded");
  mailbox("Guarded", "henry");
  // These lists hold names only, not contents. They show that nothing was added or removed; the
  // records of the good mailbox are checked separately at the end.
  const std::vector<std::string> mailBefore = testsupport::ListBelow(mail());
  const std::vector<std::string> configBefore = testsupport::ListBelow(config());
  // Covers the parent and the current folder, the empty name, both kinds of separator, a path back
  // to an existing postoffice, and a control character.
  const std::vector<std::string> bad = {"..", ".", "", "a/b", "..\\..", "../Guarded", std::string("a\x01")};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(main.CreatePostoffice(name, ""));
    EXPECT_FALSE(main.CreateMailbox("Guarded", name, "password-123", -1, "USER"));
    EXPECT_FALSE(main.CreateMailbox(name, "henry2", "password-123", -1, "USER"));
    // DeleteMailbox asks its question before it looks at the name, so each of the two deletions
    // needs an answer even though it is going to be refused.
    ui.answer(Json::fromText("yes"));
    EXPECT_FALSE(main.DeleteMailbox("Guarded", name));
    ui.answer(Json::fromText("yes"));
    EXPECT_FALSE(main.DeleteMailbox(name, "henry"));
    EXPECT_FALSE(main.DeletePostoffice(name, ""));
    EXPECT_FALSE(main.DeleteGroup(name, "Guarded"));
    std::vector<Prompt> shown = prompts();
    // The nine are three creation errors, a question and an error for each of the two mailbox
    // deletions, one postoffice error and one group message. The questions are entries 3 and 5,
    // which is why the checks below pass over them.
    ASSERT_EQ(shown.size(), 9u);
    // Searching backwards from position 0 finds the text only at the very start, so this tests a
    // prefix. The rest of the message is left open.
    EXPECT_EQ(shown[0].text.rfind("Error creating postoffice. Error: The name", 0), 0u) << shown[0].text;
    EXPECT_EQ(shown[1].text.rfind("Error creating mailbox:The name", 0), 0u) << shown[1].text;
    EXPECT_EQ(shown[2].text.rfind("Error creating mailbox:The name", 0), 0u);
    EXPECT_EQ(shown[4].text.rfind("Error deleting mailbox. Error:The name", 0), 0u) << shown[4].text;
    EXPECT_EQ(shown[6].text.rfind("Error deleting mailbox. Error:The name", 0), 0u);
    EXPECT_EQ(shown[7].text.rfind("Error deleting postoffice. Error:The name", 0), 0u);
    EXPECT_EQ(shown[8].text, zv::console::kGroupNotDeleted);
  }
  EXPECT_EQ(testsupport::ListBelow(mail()), mailBefore);
  EXPECT_EQ(testsupport::ListBelow(config()), configBefore);
  EXPECT_EQ(mailboxStatus("Guarded", "henry"), 1);
  EXPECT_TRUE(loginOf("henry@Guarded").found);
  EXPECT_EQ(postofficeStatus("Guarded"), 1);
}

// The mail folder is deleted first and the record, maps and login after it. If the folder cannot
// go, the mailbox must stay complete, or mail would be left behind with no mailbox to reach it.
TEST_F(Operations, AMailboxFolderThatCannotBeDeletedKeepsTheMailbox) {
  postoffice("Busy");
  mailbox("Busy", "ivan");
  main.AddAddressMapping("SF", "ivan@busy.example", "Busy", "ivan");
  // A folder the deletion refuses (a link in its place), whoever runs the test.
  const std::string elsewhere = testsupport::FreshFolder(home() + "/elsewhere");
  testsupport::WriteBytes(elsewhere + "/keep.MAI", "kept");
  const std::string folder = mail() + "/Busy/MAILROOT/ivan";
  // The real folder has to go first, so that the link can take its name.
  testsupport::RemoveTree(folder);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);

  ui.answer(Json::fromText("yes"));
  EXPECT_FALSE(main.DeleteMailbox("Busy", "ivan"));
  std::vector<Prompt> shown = prompts();
  // The first prompt is the question, the second the message about the folder.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text,
            "The ivan mailbox is in use and cannot be deleted. Disable the \r\nmailbox to make sure it can't be "
            "used. You will also need to wait until the current user disconnects.");
  EXPECT_EQ(shown[1].title, "");
  EXPECT_EQ(shown[1].icon, "");
  EXPECT_EQ(mailboxStatus("Busy", "ivan"), 1);
  EXPECT_TRUE(loginOf("ivan@Busy").found);
  EXPECT_EQ(mapsOf("Busy").size(), 1u);
  // The deletion must not follow the link either: the file it leads to is still there with its
  // content.
  EXPECT_EQ(testsupport::ReadBytes(elsewhere + "/keep.MAI"), "kept");
  // Removes the link alone, not what it points to, and so leaves a mailbox that has no folder at
  // all.
  unlink(folder.c_str());

  // Without a folder the rest goes without a word.
  ui.answer(Json::fromText("yes"));
  EXPECT_TRUE(main.DeleteMailbox("Busy", "ivan"));
  EXPECT_EQ(prompts().size(), 1u);
  EXPECT_EQ(mailboxStatus("Busy", "ivan"), -1);
  EXPECT_FALSE(loginOf("ivan@Busy").found);
  EXPECT_TRUE(mapsOf("Busy").empty());
}

// GetMailboxPassword is more than a read: when the login is missing it says so and creates one.
// DisableMailbox does not repair anything and changes just the record.
TEST_F(Operations, AMissingLoginIsRepairedWithARandomPassword) {
  postoffice("Repair");
  mailbox("Repair", "jane");
  main.RemoveLogins("Repair", "jane@Repair");
  ASSERT_FALSE(loginOf("jane@Repair").found);

  // Disabling a mailbox without a login changes the record only.
  main.DisableMailbox("Repair", "jane");
  EXPECT_EQ(mailboxStatus("Repair", "jane"), 0);
  EXPECT_FALSE(loginOf("jane@Repair").found);

  // The call that repairs still returns an empty password. The new one is only returned by the
  // next call, which finds the login and therefore shows no message.
  EXPECT_EQ(main.GetMailboxPassword("jane", "Repair", ""), "");
  std::vector<Prompt> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Failed to get password entry from authentication configuration store.  An entry will be created for "
            "you with a random password to fix this error. You should enter a new password when possible.");
  EXPECT_EQ(shown[0].icon, "error");
  Login repaired = loginOf("jane@Repair");
  ASSERT_TRUE(repaired.found);
  EXPECT_EQ(repaired.status, 1);
  // The repaired login has no rights, unlike the one made with the mailbox, which had USER.
  EXPECT_EQ(repaired.rights, "");
  EXPECT_EQ(repaired.account, "Repair");
  EXPECT_EQ(repaired.password.size(), 8u);
  EXPECT_EQ(main.GetMailboxPassword("jane", "Repair", ""), repaired.password);
  EXPECT_EQ(prompts().size(), 0u);
  // The login is named with the postoffice, not a mail domain.
  EXPECT_FALSE(loginOf("jane@repair.example").found);
}

// Two postoffices with a mailbox of the same name stand side by side, and one is deleted.
// Everything that belongs to the other, and a blocked sender in the deleted domain, has to
// survive.
TEST_F(Operations, DeletingAPostofficeTakesItsMapsLoginsAndDomainsAndLeavesTheBlockedOnes) {
  postoffice("Gone");
  mailbox("Gone", "kim");
  mailbox("Gone", "lee");
  postoffice("Stays");
  mailbox("Stays", "kim");
  main.AddAddressMapping("SF", "kim@gone.example", "Gone", "kim");
  main.AddAddressMapping("SF", "lee@gone.example", "Gone", "lee");
  main.AddAddressMapping("SF", "kim@stays.example", "Stays", "kim");
  // A blocked sender is a map of the account SYSTEM with status 2. Its address lies in the domain
  // about to be deleted, so a clean-up that went by the domain instead of the account would take
  // it too.
  addMap("SYSTEM", "[SMTP:spam@gone.example]", "[SF:SYSTEM/BLOCKED]", 2);
  main.CreateDomain("gone.example", "Gone");
  main.CreateDomain("stays.example", "Stays");
  // A mail in the Inbox makes sure that a folder tree with files in it is deleted, not just empty
  // folders.
  testsupport::WriteBytes(mail() + "/Gone/MAILROOT/kim/Inbox/1.MAI", "mail");

  ASSERT_TRUE(main.DeletePostoffice("Gone", ""));
  // DeletePostoffice asks nothing itself, unlike DeleteMailbox.
  EXPECT_EQ(prompts().size(), 0u);
  EXPECT_EQ(postofficeStatus("Gone"), -1);
  EXPECT_TRUE(mapsOf("Gone").empty());
  EXPECT_FALSE(loginOf("kim@Gone").found);
  EXPECT_FALSE(loginOf("lee@Gone").found);
  EXPECT_TRUE(domainsOf("Gone").empty());
  EXPECT_FALSE(exists(mail() + "/Gone"));
  EXPECT_FALSE(exists(config() + "/POSTOFFICES/Gone"));
  EXPECT_EQ(mapsOf("SYSTEM"), (std::vector<Map>{{"[SMTP:spam@gone.example]", "[SF:SYSTEM/BLOCKED]"}}));
  EXPECT_EQ(mapsOf("Stays").size(), 1u);
  EXPECT_TRUE(loginOf("kim@Stays").found);
  EXPECT_EQ(domainsOf("Stays").size(), 1u);
  EXPECT_TRUE(exists(mail() + "/Stays/MAILROOT/kim"));

  // The blocked entry counts as mapped and is removed by its own call.
  std::string account = "unchanged", destination = "unchanged";
  EXPECT_TRUE(main.GetAddressMapping("spam@gone.example", account, destination));
  EXPECT_EQ(account, "SYSTEM");
  EXPECT_EQ(destination, "[SF:SYSTEM/BLOCKED]");
  account = destination = "unchanged";
  EXPECT_FALSE(main.GetAddressMapping("nobody@gone.example", account, destination));
  // On a miss the output values keep what the caller had in them, so the return value has to be
  // looked at first.
  EXPECT_EQ(account, "unchanged");
  // There are three results: no value for an empty address, false when no such map exists, and
  // true when one was removed.
  EXPECT_FALSE(main.RemoveAddressMapping("").has_value());
  EXPECT_EQ(main.RemoveAddressMapping("[SMTP:nobody@stays.example]"), std::optional<bool>(false));
  EXPECT_EQ(main.RemoveAddressMapping("[SMTP:spam@gone.example]"), std::optional<bool>(true));
  EXPECT_TRUE(mapsOf("SYSTEM").empty());

  // An empty postoffice matches no account: nothing of anyone goes.
  main.RemoveAddressMapsForTarget("", "");
  main.RemoveLogins("", "");
  main.RemoveDomains("", "");
  // In the find calls an empty text leaves a field open, as the filters above use it. An empty
  // postoffice passed on as a filter would therefore match the records of every account, and these
  // checks would find them gone.
  EXPECT_EQ(mapsOf("Stays").size(), 1u);
  EXPECT_TRUE(loginOf("kim@Stays").found);
  EXPECT_EQ(domainsOf("Stays").size(), 1u);
}

// Switches a postoffice, a domain and a group off and on again and reads the stored status each
// time. Mind the order of the names: the domain calls take the postoffice first, the group calls
// take it last.
TEST_F(Operations, StatusChangesOfPostofficesDomainsAndGroups) {
  postoffice("Switch");
  main.DisablePostoffice("Switch");
  EXPECT_EQ(postofficeStatus("Switch"), 0);
  main.EnablePostoffice("Switch");
  EXPECT_EQ(postofficeStatus("Switch"), 1);

  main.CreateDomain("switch.example", "Switch");
  main.CreateDomain("switch2.example", "Switch");
  main.DisableDomain("Switch", "switch.example");
  // The second domain is listed as well, to show that only the named one was switched.
  EXPECT_EQ(domainsOf("Switch"), (std::vector<std::pair<std::string, int32_t>>{{"switch.example", 0},
                                                                              {"switch2.example", 1}}));
  main.EnableDomain("Switch", "switch.example");
  EXPECT_EQ(domainsOf("Switch")[0].second, 1);
  std::string owner = "unchanged";
  // The domain is found in another case, and the owner comes back as the postoffice's stored name.
  EXPECT_TRUE(main.GetDomainPostoffice("SWITCH2.example", owner));
  EXPECT_EQ(owner, "Switch");
  owner = "unchanged";
  EXPECT_FALSE(main.GetDomainPostoffice("nowhere.example", owner));
  EXPECT_EQ(owner, "unchanged");
  main.RemoveDomains("Switch", "switch2.example");
  EXPECT_EQ(domainsOf("Switch").size(), 1u);

  addGroup("Switch", "team");
  main.DisableGroup("team", "Switch");
  EXPECT_EQ(groupStatus("Switch", "team"), 0);
  main.EnableGroup("team", "Switch");
  EXPECT_EQ(groupStatus("Switch", "team"), 1);
  EXPECT_TRUE(main.IsGroupAddress("Switch", "[SF:Switch/team]", ""));
  EXPECT_EQ(main.GetAddressTargetType("Switch", "[SF:Switch/team]"), zv::console::kGroupTarget);
  // There is no mailbox mary here. An SF address that is not a group counts as a mailbox without a
  // look at the mailbox table.
  EXPECT_EQ(main.GetAddressTargetType("Switch", "[SF:Switch/mary]"), zv::console::kMailboxTarget);
  EXPECT_EQ(main.GetAddressTargetType("Switch", "[LS:Switch/news]"), zv::console::kListTarget);
  EXPECT_EQ(main.GetAddressTargetType("Switch", "[SMTP:a@b]"), zv::console::kNotLocalTarget);
  EXPECT_EQ(main.GetAddressTargetType("Switch", "no colon"), zv::console::kNotLocalTarget);
}

// An import writes the lines that its single steps, one request each, write.
TEST_F(Operations, AnImportWritesTheLinesOfItsSingleSteps) {
  postoffice("Steps");
  postoffice("AtOnce");
  // Only Steps gets a domain by hand. The import lines for AtOnce name a domain that was not
  // created before.
  main.CreateDomain("steps.example", "Steps");
  std::vector<std::string> lines;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "user" + std::to_string(i);
    // The limit grows with the number, from 0 for user0 to 400 for user4, so that zero is covered
    // and a limit given to the wrong mailbox would show in the table.
    ASSERT_TRUE(main.CreateMailbox("Steps", name, "pw-" + name, 100 * i, "USER"));
    main.AddAddressMapping("SF", name + "@steps.example", "Steps", name);
    lines.push_back(name + "@once.example,pw-" + name + "," + std::to_string(100 * i));
  }
  // A umask that takes the owner's bits as well leaves the folders as the
  // single steps made them.
  zv::console::TextImportOutcome outcome;
  {
    // This mask takes the owner's write permission and everything from the others: a folder asked
    // for with 0700 would come out as 0500, and no Inbox could be made in it by an ordinary user.
    // The scope ends the mask right after the import.
    const testsupport::ScopedUmask umask(0277);
    outcome = zv::console::ImportUserLines(main, "AtOnce", lines, zv::console::TextImportSettings{});
  }
  // The counts are only meaningful together with the refused count below: five lines, five
  // mailboxes, none turned down.
  EXPECT_EQ(outcome.created, 5);
  // Gives one text per folder, its path below MAILROOT and its mode as a decimal number, so that
  // two postoffices can be compared by names and permissions at once.
  const auto foldersWithModes = [](const std::string& postoffice) {
    std::vector<std::string> found;
    const std::string root = mail() + "/" + postoffice + "/MAILROOT";
    for (const std::string& entry : testsupport::ListBelow(root))
      found.push_back(entry + " " + std::to_string(testsupport::ModeOf(root + "/" + entry)));
    return found;
  };
  const std::vector<std::string> made = foldersWithModes("AtOnce");
  EXPECT_EQ(made, foldersWithModes("Steps"));
  // Ten entries are five mailbox folders and an Inbox in each.
  EXPECT_EQ(made.size(), 10u);
  // The mode is the part after the last space. The octal 0700 is written as 448 by to_string, on
  // both sides of the comparison.
  for (const std::string& entry : made) EXPECT_EQ(entry.substr(entry.rfind(' ') + 1), std::to_string(0700)) << entry;
  EXPECT_EQ(outcome.refused, 0);
  // Compared byte for byte, so the order of lines, the limits and the status written by the import
  // must be those of the single creations.
  EXPECT_EQ(testsupport::ReadBytes(config() + "/POSTOFFICES/AtOnce/MAILBOX.TAB"),
            testsupport::ReadBytes(config() + "/POSTOFFICES/Steps/MAILBOX.TAB"));
  std::vector<Map> imported = mapsOf("AtOnce");
  for (Map& map : imported) {
    // The maps differ in domain and postoffice by design. Swapping in the other names, 12
    // characters for once.example and 6 for AtOnce, leaves lists that must be equal. The sort
    // order holds, because the user names alone decide it in both.
    map.first.replace(map.first.find("once.example"), 12, "steps.example");
    map.second.replace(map.second.find("AtOnce"), 6, "Steps");
  }
  EXPECT_EQ(imported, mapsOf("Steps"));
  for (int i = 0; i < 5; ++i) {
    const std::string name = "user" + std::to_string(i);
    // Logins are checked by reading the password back through the provider, not by comparing the
    // files.
    EXPECT_EQ(loginOf(ModMain::LoginName("AtOnce", name)).password, "pw-" + name) << name;
  }
  EXPECT_EQ(prompts().size(), 0u);
}

// A mailbox whose folders cannot be made halfway through an import is
// reported as its single creation reports it and gets no line in any
// table; nothing is made where the link leads. The lines around it are
// imported, each new Inbox with the postoffice's welcome message.
TEST_F(Operations, AnImportWritesNoLinesForAMailboxWhoseFoldersCannotBeMade) {
  // The template has a single header line, an empty line and a body, so the place where the Date
  // line is put in can be seen exactly.
  const std::string welcome = "Subject: Welcome\r\n\r\nHello\r\n";
  // Two obstacles take the place of the mailbox folder: a link to another folder, and a plain
  // file. The lambdas capture nothing, so they can be stored as function pointers; the file case
  // has no use for the target.
  const struct {
    const char* name;
    void (*plant)(const std::string& folder, const std::string& target);
  } cases[] = {
      {"link", [](const std::string& folder, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
       }},
      {"file", [](const std::string& folder, const std::string&) { testsupport::WriteBytes(folder, "no folder"); }},
  };
  for (const auto& planted : cases) {
    SCOPED_TRACE(planted.name);
    // Each case gets two postoffices of its own, Onelink and Alllink or Onefile and Allfile, one
    // for the single creation and one for the import.
    const std::string single = std::string("One") + planted.name, all = std::string("All") + planted.name;
    for (const std::string& po : {single, all}) {
      postoffice(po);
      testsupport::WriteBytes(config() + "/POSTOFFICES/" + po + "/DEFAULT.MAI", welcome);
    }
    const std::string elsewhere = testsupport::FreshFolder(home() + "/planted-" + planted.name);
    // The single creation and the import get separate targets, so that each can be found empty on
    // its own.
    planted.plant(mail() + "/" + single + "/MAILROOT/bad", testsupport::FreshFolder(elsewhere + "-single"));
    planted.plant(mail() + "/" + all + "/MAILROOT/bad", elsewhere);

    // The single creation reports the folder and still returns true. Its message is the model for
    // the one the import has to show.
    EXPECT_TRUE(main.CreateMailbox(single, "bad", "pw-bad-1", -1, "USER"));
    EXPECT_TRUE(testsupport::ListBelow(elsewhere + "-single").empty());
    std::vector<Prompt> shown = prompts();
    ASSERT_EQ(shown.size(), 1u);
    // The path in the message names the postoffice, so /Onelink/ becomes /Alllink/. The slashes in
    // the search keep other text untouched, and skipping one character leaves the leading slash in
    // place. The loop ends because the new name does not contain the old one.
    std::string expected = shown[0].text;
    for (size_t at; (at = expected.find("/" + single + "/")) != std::string::npos;)
      expected.replace(at + 1, single.size(), all);

    const std::string domain = "all-" + std::string(planted.name) + ".example";
    // The bad line stands between two good ones, so an import that stopped at it would miss the
    // last. That last line has an address only: password and limit may be left out.
    const zv::console::TextImportOutcome outcome = zv::console::ImportUserLines(
        main, all, {"before@" + domain + ",pw-before-1,10", "bad@" + domain + ",pw-bad-1,10", "after@" + domain},
        zv::console::TextImportSettings{});
    EXPECT_EQ(outcome.created, 2);
    EXPECT_EQ(outcome.refused, 1);
    shown = prompts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, expected);
    // The message is also checked against the path itself, so that two wrong but equal texts would
    // not pass.
    EXPECT_EQ(shown[0].text.rfind("Error creating mailbox:" + mail() + "/" + all + "/MAILROOT/bad ", 0), 0u)
        << shown[0].text;
    EXPECT_EQ(mailboxStatus(all, "bad"), -1);
    EXPECT_FALSE(loginOf(ModMain::LoginName(all, "bad")).found);
    EXPECT_EQ(mapsOf(all), (std::vector<Map>{{"[SMTP:after@" + domain + "]", "[SF:" + all + "/after]"},
                                             {"[SMTP:before@" + domain + "]", "[SF:" + all + "/before]"}}));
    EXPECT_TRUE(testsupport::ListBelow(elsewhere).empty());
    for (const char* name : {"before", "after"}) {
      EXPECT_EQ(mailboxStatus(all, name), 1) << name;
      const std::string message = testsupport::ReadBytes(mail() + "/" + all + "/MAILROOT/" + name + "/Inbox/DEFAULT.MAI");
      // The Date line comes after the template's own header and before the empty line; the body
      // follows unchanged.
      EXPECT_EQ(message.rfind("Subject: Welcome\r\nDate: ", 0), 0u) << message;
      EXPECT_NE(message.find("\r\n\r\nHello\r\n"), std::string::npos) << message;
    }
  }
}

// The welcome template is read without following a link planted in its
// place: a file the service user cannot read stays out of the new Inboxes.
TEST_F(Operations, AnImportCopiesNoWelcomeTemplateThatIsALink) {
  // The link lies where the postoffice's welcome message is expected and leads to a file outside
  // the configuration folder. Its content must not turn up in a mailbox.
  postoffice("Planted");
  const std::string secret = home() + "/secret-template";
  testsupport::WriteBytes(secret, "Subject: secret\r\n\r\nroot only\r\n");
  ASSERT_EQ(symlink(secret.c_str(), (config() + "/POSTOFFICES/Planted/DEFAULT.MAI").c_str()), 0);
  const zv::console::TextImportOutcome outcome = zv::console::ImportUserLines(
      main, "Planted", {"one@planted.example,pw-one-1,10"}, zv::console::TextImportSettings{});
  // A template that is passed over is no reason to refuse the mailbox.
  EXPECT_EQ(outcome.created, 1);
  EXPECT_EQ(mailboxStatus("Planted", "one"), 1);
  ASSERT_TRUE(main.CreateMailbox("Planted", "two", "pw-two-1", -1, "USER"));
  // The import's Inbox and a single creation's: no copy of the link's target.
  for (const char* name : {"one", "two"}) {
    const std::vector<std::string> inbox = testsupport::ListBelow(mail() + "/Planted/MAILROOT/" + name + "/Inbox");
    EXPECT_EQ(std::count(inbox.begin(), inbox.end(), "DEFAULT.MAI"), 0) << name;
  }
}

// An import reads the settings once for a short while (in the providers'
// libraries too): a value another process changed before an import is that
// import's, and once an import is over the stores read afresh again. The
// scrambler's constants shape the stored passwords, which are read back
// with the constants as they are now.
TEST_F(Operations, AnImportTakesTheSettingsOfItsOwnTimeAndKeepsThemNoLonger) {
  // The check works through the scrambler: a password can only be read back with the constant it
  // was stored with. Which passwords come back correctly therefore tells which value each step
  // used.
  postoffice("Keys");
  main.CreateDomain("keys.example", "Keys");
  // The write happens in a child process, so nothing this process holds in memory learns of it.
  // The child's exit code is 0 when the setting was written.
  auto changeElsewhere = [](uint32_t addend) {
    return testsupport::RunInChild([&] {
             return zv::settings::writeNumber(zv::settings::root::ScramblerSeedAddend, addend) ? 0 : 1;
           }).exitCode;
  };
  // Returns the number of mailboxes created, so 1 stands for success.
  auto importOne = [&](const std::string& name) {
    return zv::console::ImportUserLines(main, "Keys", {name + "@keys.example,pw-" + name + ",10"},
                                        zv::console::TextImportSettings{})
        .created;
  };
  // This first import runs with the value in force before any change, and it gives a settings copy
  // kept too long the chance to show in the second import.
  ASSERT_EQ(importOne("first"), 1);
  ASSERT_EQ(changeElsewhere(1234567), 0);
  ASSERT_EQ(importOne("second"), 1);
  // The second password reads back, so its import used the new value. The first no longer does,
  // which proves that the change really took effect and that the reading side uses the current
  // value too.
  EXPECT_EQ(loginOf(ModMain::LoginName("Keys", "second")).password, "pw-second");
  EXPECT_NE(loginOf(ModMain::LoginName("Keys", "first")).password, "pw-first");
  ASSERT_EQ(changeElsewhere(7654321), 0);
  // A single creation right after an import must see the next change. A copy of the settings that
  // outlived the import would store this password with the older constant.
  ASSERT_TRUE(main.CreateMailbox("Keys", "third", "pw-third", 10, "USER"));
  EXPECT_EQ(loginOf(ModMain::LoginName("Keys", "third")).password, "pw-third");
  // Takes the changed setting out again, as it would otherwise go on shaping the passwords stored
  // by later tests.
  ASSERT_TRUE(zv::settings::erase(zv::settings::root::ScramblerSeedAddend));
}

// Only the part after the at sign of an SMTP address may change, and only for the given account.
// The other maps are each a near miss: another domain, another address type, no domain at all,
// another account.
TEST_F(Operations, ADomainRenameMovesOnlyThatDomainsSMTPAddressesOfThePostoffice) {
  postoffice("Ren");
  addMap("Ren", "[SMTP:John.Smith@Old.Example]", "[SF:Ren/john]");
  addMap("Ren", "[SMTP:mary@old.example]", "[SF:Ren/mary]");
  addMap("Ren", "[SMTP:mary@other.example]", "[SF:Ren/mary]");
  addMap("Ren", "[X400:c=old.example]", "[SF:Ren/mary]");
  addMap("Ren", "[SMTP:nobody]", "[SF:Ren/mary]");
  addMap("RenOther", "[SMTP:paul@old.example]", "[SF:RenOther/paul]");
  // The old domain is given in a third spelling, different from both stored ones, so it has to be
  // compared without regard to case. The part before the at sign keeps its capitals.
  main.RenameDomainAddresses("Ren", "OLD.example", "new.example");
  EXPECT_EQ(mapsOf("Ren"), (std::vector<Map>{{"[SMTP:John.Smith@new.example]", "[SF:Ren/john]"},
                                             {"[SMTP:mary@new.example]", "[SF:Ren/mary]"},
                                             {"[SMTP:mary@other.example]", "[SF:Ren/mary]"},
                                             {"[SMTP:nobody]", "[SF:Ren/mary]"},
                                             {"[X400:c=old.example]", "[SF:Ren/mary]"}}));
  EXPECT_EQ(mapsOf("RenOther"), (std::vector<Map>{{"[SMTP:paul@old.example]", "[SF:RenOther/paul]"}}));
  // A new name that differs only in case still rewrites them.
  main.RenameDomainAddresses("Ren", "new.example", "New.Example");
  // The indexes rely on the sorting in mapsOf: John comes before mary, and New.Example before
  // other.example, since capitals sort first.
  EXPECT_EQ(mapsOf("Ren")[0].first, "[SMTP:John.Smith@New.Example]");
  EXPECT_EQ(mapsOf("Ren")[1].first, "[SMTP:mary@New.Example]");
}

// The second group's name begins with the first one's. The maps and files of sales2 have to stay
// when sales is deleted, so neither may be chosen by how a name begins.
TEST_F(Operations, DeletingAGroupTakesItsMapsAndFiles) {
  postoffice("Groups");
  addGroup("Groups", "sales");
  addGroup("Groups", "sales2");
  main.AddGroupMember("[SMTP:x@example.com]", "sales", "Groups");
  main.AddAddressMapping("SF", "sales@groups.example", "Groups", "sales");
  main.AddAddressMapping("SF", "sales2@groups.example", "Groups", "sales2");
  const std::string groups = config() + "/POSTOFFICES/Groups/GROUPS";
  // The files are chosen by the name before the dot, in any case and with any ending: sales.XML
  // and SALES.old belong to the group, sales2.TAB and salesman.TAB do not.
  testsupport::WriteBytes(groups + "/sales.XML", "x");
  testsupport::WriteBytes(groups + "/SALES.old", "x");
  testsupport::WriteBytes(groups + "/sales2.TAB", "y");
  testsupport::WriteBytes(groups + "/salesman.TAB", "y");
  ASSERT_EQ(membersOf("Groups", "sales").size(), 1u);

  EXPECT_TRUE(main.DeleteGroup("sales", "Groups"));
  EXPECT_EQ(prompts().size(), 0u);
  EXPECT_EQ(groupStatus("Groups", "sales"), -1);
  EXPECT_EQ(mapsOf("Groups"), (std::vector<Map>{{"[SMTP:sales2@groups.example]", "[SF:Groups/sales2]"}}));
  std::vector<std::string> left = testsupport::ListBelow(groups);
  // This count looks at lower-case names only, which is why SALES.old has its own check below.
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& f) { return f.rfind("sales.", 0) == 0; }), 0);
  EXPECT_TRUE(exists(groups + "/sales2.TAB"));
  EXPECT_TRUE(exists(groups + "/salesman.TAB"));
  EXPECT_FALSE(exists(groups + "/SALES.old"));

  // A group the provider does not remove keeps its maps.
  addMap("NoGroups", "[SMTP:ghost@nogroups.example]", "[SF:NoGroups/ghost]");
  // NoGroups has a map but neither a postoffice nor a group, so the provider refuses. The maps are
  // removed only after the group itself is gone, and so this one stays.
  EXPECT_FALSE(main.DeleteGroup("ghost", "NoGroups"));
  std::vector<Prompt> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Could not delete group. Please try again.");
  EXPECT_EQ(shown[0].title, "Error");
  EXPECT_EQ(mapsOf("NoGroups").size(), 1u);
}

// ImportGroupMembers has three results: no value when the file cannot be read, true when at least
// one line was rejected, false when none was.
TEST_F(Operations, ImportingMembers) {
  postoffice("Import");
  addGroup("Import", "list");
  const std::string file = home() + "/members.csv";
  // The lines cover a heading, spaces around an address, an empty line, an address already in its
  // brackets, a line with too few columns, a text that is no address, and a last line without an
  // end of line.
  testsupport::WriteBytes(file,
                          "Name,Address\r\n"
                          "Ann, ann@example.com \r\n"
                          "\r\n"
                          "Ben,[SMTP:ben@example.com]\r\n"
                          "Short\r\n"
                          "Bad,not an address\r\n"
                          "Cid,cid@example.com");
  bool skip = true;
  // Columns are counted from 1, so 2 is the address. The skip flag is passed in and out: it is
  // used up by the first line and comes back false.
  std::optional<bool> rejected = main.ImportGroupMembers(file, "list", "Import", 2, ",", skip);
  EXPECT_FALSE(skip);
  ASSERT_TRUE(rejected.has_value());
  EXPECT_TRUE(*rejected);
  // The bare addresses are stored in the bracketed form, and the one that had it already is not
  // wrapped twice. Rejected lines do not stop the import, since Cid comes after them.
  EXPECT_EQ(membersOf("Import", "list"), (std::vector<std::string>{"[SMTP:ann@example.com]", "[SMTP:ben@example.com]",
                                                                   "[SMTP:cid@example.com]"}));
  EXPECT_EQ(prompts().size(), 0u);

  // The skip flag drops the first line even when it is empty; nothing rejected.
  addGroup("Import", "list2");
  testsupport::WriteBytes(file, "\nnot-an-address-line\n");
  skip = true;
  // Had the empty first line been passed over without using the flag, the text after it would have
  // been skipped and nothing rejected. The true shows that the flag went to the empty line.
  EXPECT_EQ(main.ImportGroupMembers(file, "list2", "Import", 1, ",", skip), std::optional<bool>(true));
  testsupport::WriteBytes(file, "\ndora@example.com\n\n");
  skip = true;
  // An empty line at the end does not count as rejected. With a single column the separator plays
  // no part.
  EXPECT_EQ(main.ImportGroupMembers(file, "list2", "Import", 1, ";", skip), std::optional<bool>(false));
  EXPECT_EQ(membersOf("Import", "list2"), (std::vector<std::string>{"[SMTP:dora@example.com]"}));

  // A missing file: the message, and nothing to tell.
  skip = false;
  EXPECT_FALSE(main.ImportGroupMembers(home() + "/missing.csv", "list", "Import", 1, ",", skip).has_value());
  std::vector<Prompt> shown = prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error importing group members. Error: The system cannot find the file specified.");
  // Trying to read the file must not create it.
  EXPECT_FALSE(exists(home() + "/missing.csv"));
}

// Moving adds the members to the new group first and removes them from the old one only when the
// adds went through, so a failure halfway can leave a member in both groups but never in neither.
TEST_F(Operations, MovingMembersKeepsThemWhenAnAddIsRefused) {
  postoffice("Move");
  addGroup("Move", "old");
  addGroup("Move", "new");
  for (const char* member : {"[SMTP:a@example.com]", "[SMTP:b@example.com]", "[SF:Move/c]"})
    main.AddGroupMember(member, "old", "Move");
  // The move works on this machine's groups whatever the host argument says.
  main.MoveGroupMembers("Move", "ignored-host", "old", "new");
  EXPECT_TRUE(membersOf("Move", "old").empty());
  EXPECT_EQ(membersOf("Move", "new"),
            (std::vector<std::string>{"[SF:Move/c]", "[SMTP:a@example.com]", "[SMTP:b@example.com]"}));

  // b is already a member of the target: every member stays in the old group too.
  addGroup("Move", "third");
  main.AddGroupMember("[SMTP:b@example.com]", "third", "Move");
  main.MoveGroupMembers("Move", "", "new", "third");
  EXPECT_EQ(membersOf("Move", "new").size(), 3u);
  // The target had b and received a and c, which makes three. The old group still has its three,
  // so a and c are in both now.
  EXPECT_EQ(membersOf("Move", "third").size(), 3u);
}

// ---- a remote host ----------------------------------------------------------

void inRegistry(const std::string& registry, const std::function<void()>& body) {
  // Kept as a copy, because the pointer from getenv need not stay valid once setenv has changed
  // the variable. The body runs with the other registry, and the test's own is put back
  // afterwards.
  std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", registry.c_str(), 1);
  body();
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

// A ModMain made for a host must change that host's records and nothing on this machine. Both are
// run here, each with its own installation, so the two sides can be read separately.
TEST_F(Operations, OnARemoteHostOnlyTheRecordsChange) {
  const std::string hostHome = home() + "/remote-host";
  // The server lives as long as this object, so it has to be there for the whole test. A port
  // above 0 is the sign that it is listening.
  automationtest::RemoteAdministration radms(hostHome, "mailhost");
  ASSERT_GT(radms.port(), 0);
  inRegistry(hostHome + "/registry", [] {
    // The host's own registry has to name the tab-delimited providers for logins and address maps,
    // because the calls are carried out there with that installation's settings.
    for (const auto& [area, dll] : std::vector<std::pair<std::string, std::string>>{
             {"Providers\\Authentication", "ZVAIAUTD.DLL"}, {"Providers\\Address Map", "ZVAIAMTD.DLL"}}) {
      const std::string key = std::string("SOFTWARE\\Zelvane\\Zelvane\\") + area;
      zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited");
      zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll);
    }
  });
  // Folders of this machine that the remote postoffice would have here.
  testsupport::WriteBytes(config() + "/POSTOFFICES/MAILBOX.SYS", "MailboxOption=1\r\n");
  // Taken after the template was written, so the template belongs to the lists and has to be
  // removed only after the comparison at the end.
  const std::vector<std::string> mailBefore = testsupport::ListBelow(mail());
  const std::vector<std::string> configBefore = testsupport::ListBelow(config());

  // Shares the fixture's Ui, so prompts() shows the questions of this object as well.
  ModMain remote(ui, "mailhost");
  EXPECT_TRUE(remote.CreatePostoffice("Far", "mailhost"));
  EXPECT_TRUE(remote.CreateMailbox("Far", "max", "far-password-1", -1, "ADMIN"));
  remote.AddAddressMapping("SF", "max@far.example", "Far", "max");
  remote.CreateDomain("far.example", "Far");
  EXPECT_EQ(prompts().size(), 0u);
  EXPECT_EQ(postofficeStatus("Far", "mailhost"), 1);
  EXPECT_EQ(mailboxStatus("Far", "max", "mailhost"), 1);
  EXPECT_EQ(loginOf("max@Far", "mailhost").rights, "ADMIN");
  EXPECT_EQ(mapsOf("Far", "mailhost").size(), 1u);
  // Reads the host's table file itself, so the record is seen to be there without going through
  // the objects that wrote it.
  EXPECT_NE(automationtest::fileNoCase(radms.configuration(), "POSTOFFICE.TAB").find("Far"), std::string::npos);
  EXPECT_EQ(postofficeStatus("Far", ""), -1);  // this machine has none

  // Record and login on the host both have to follow, as they do on this machine.
  remote.DisableMailbox("Far", "max");
  EXPECT_EQ(mailboxStatus("Far", "max", "mailhost"), 0);
  EXPECT_EQ(loginOf("max@Far", "mailhost").status, 0);
  EXPECT_EQ(remote.GetMailboxCount("Far", "mailhost"), 1);

  ui.answer(Json::fromText("yes"));
  // There is no mail folder to remove on this side, and the deletion must go on to the record, the
  // login and the maps without complaining about it.
  EXPECT_TRUE(remote.DeleteMailbox("Far", "max"));
  EXPECT_EQ(mailboxStatus("Far", "max", "mailhost"), -1);
  EXPECT_FALSE(loginOf("max@Far", "mailhost").found);
  EXPECT_TRUE(mapsOf("Far", "mailhost").empty());
  EXPECT_TRUE(remote.DeletePostoffice("Far", "mailhost"));
  EXPECT_EQ(postofficeStatus("Far", "mailhost"), -1);
  // The one prompt is the question for the mailbox.
  EXPECT_EQ(prompts().size(), 1u);

  // The existing MAILBOX.SYS here would have been copied if the remote creation had used this
  // machine's folders, so equal lists show that it did not.
  EXPECT_EQ(testsupport::ListBelow(mail()), mailBefore);
  EXPECT_EQ(testsupport::ListBelow(config()), configBefore);
  testsupport::RemoveTree(config() + "/POSTOFFICES/MAILBOX.SYS");
  // Sets the current host back to this machine for whatever runs next in the same process.
  RemoteAdmin_SetCurrentHost("");
}

}  // namespace
}  // namespace consoletest
