// The outside record classes through the script host on the tab-delimited
// providers of a temporary installation: each class by ProgID in any case,
// filters and results, find loops, add, edit and remove, the blocked
// address map, and a pattern source removing a whole domain.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/outside/tests/outside_support.h"
#include "automation/tests/remote_admin.h"
#include "testsupport/files.h"

namespace outsidetest {
namespace {

using automationtest::fileNoCase;

// The values of one property over a find loop that sets filter again
// before each call.
std::vector<std::string> findAll(ScriptHost& host, int64_t object, const std::string& entity,
                                 const std::string& filterJson, const std::string& property) {
  std::vector<std::string> found;
  // The same properties carry the filter in and the found entry out. The filter must therefore be
  // complete: a property it leaves out keeps its old value and may narrow the search.
  putAll(host, object, filterJson);
  // A result of 1 means an entry was found and loaded into the object; any other result ends the
  // loop.
  for (int64_t more = callNumber(host, object, "FindFirst" + entity); more == 1;) {
    found.push_back(getText(host, object, property));
    // The hit has overwritten the filter with its own values. Without setting it again, FindNext
    // would be asked for entries like the one just found.
    putAll(host, object, filterJson);
    more = callNumber(host, object, "FindNext" + entity);
  }
  return found;
}

TEST(OutsideClasses, EveryClassIsCreatedByItsProgIdInAnyCase) {
  OutsideInstallation installation;
  for (const char* progId :
       {"ZVAOSO.Option", "zvaoso.setting", "ZVAOSO.SERVICES", "zvaoam.AddressMap", "ZVAOAU.login", "zvaosv.server",
        "ZVAODP.Directory", "zvaosp.messages", "ZVAOSP.MessageControl", "ZvAoSp.Folders", "zvaora.hosts",
        "ZVAORA.Session", "zvaops.access", "ZVAOPC.POPRETREIVER"}) {
    SCOPED_TRACE(progId);
    // The host numbers its objects from above zero, and a negative result stands for a failed
    // creation, as the unknown class below shows.
    EXPECT_GT(installation.host().create(progId), 0);
  }
  // The component exists but has no such class, so this checks the lookup of the class name and
  // not just of the library.
  EXPECT_LT(installation.host().create("ZVAOAM.Nothing"), 0);
}

// One object serves the whole test, so each step first puts the properties it depends on; what the
// step before left in them would otherwise take part.
TEST(OutsideClasses, AddressMapsAreFoundEditedAndRemovedByPattern) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t map = host.create("ZVAOAM.AddressMap");
  struct Map {
    const char* account;
    const char* source;
    const char* destination;
    int status;
  };
  // The entries are picked so that each filter gives a different set: carl is in Main but outside
  // example.com, dora is in example.com but outside Main, and only spam has status 2.
  for (const Map& m : {Map{"Main", "[SMTP:anna@example.com]", "[SF:Main/anna]", 0},
                       Map{"Main", "[SMTP:bert@example.com]", "[SF:Main/bert]", 0},
                       Map{"Main", "[SMTP:carl@other.org]", "[SF:Main/carl]", 0},
                       Map{"Main", "[SMTP:spam@example.com]", "", 2},
                       Map{"Sales", "[SMTP:dora@example.com]", "[SF:Sales/dora]", 0}}) {
    // All five properties are set on every pass because the object is reused; the blocked entry
    // needs its empty destination put explicitly, or carl's would remain.
    putAll(host, map,
           std::string("{\"Account\":") + jsonText(m.account) + ",\"SourceAddress\":" + jsonText(m.source) +
               ",\"DestinationAddress\":" + jsonText(m.destination) + ",\"Scope\":\"\",\"Status\":" +
               std::to_string(m.status) + "}");
    ASSERT_EQ(callNumber(host, map, "AddAddressMap"), 1) << m.source;
  }

  const std::string mainFilter =
      R"({"Account":"Main","SourceAddress":"","DestinationAddress":"","Scope":"","Status":-1})";
  // Status -1 matches any status, so the blocked entry is listed beside the three with status 0.
  // Only dora's is left out, by its account.
  EXPECT_EQ(findAll(host, map, "AddressMap", mainFilter, "SourceAddress"),
            (std::vector<std::string>{"[SMTP:anna@example.com]", "[SMTP:bert@example.com]", "[SMTP:carl@other.org]",
                                      "[SMTP:spam@example.com]"}));
  // Status 2 asks for the blocked addresses only.
  const std::string blockedFilter =
      R"({"Account":"","SourceAddress":"","DestinationAddress":"","Scope":"","Status":2})";
  EXPECT_EQ(findAll(host, map, "AddressMap", blockedFilter, "SourceAddress"),
            (std::vector<std::string>{"[SMTP:spam@example.com]"}));

  // The map of a mailbox, looked up by its destination.
  putAll(host, map, R"({"Account":"","SourceAddress":"","DestinationAddress":"[SF:Main/bert]","Scope":"","Status":-1})");
  // A get is a search for a single entry: the empty texts and the -1 match anything, and the
  // destination alone picks bert's map.
  EXPECT_EQ(callNumber(host, map, "GetAddressMap"), 1);
  EXPECT_EQ(getText(host, map, "SourceAddress"), "[SMTP:bert@example.com]");
  EXPECT_EQ(getText(host, map, "Account"), "Main");
  // The get before filled in bert's source address, so it is emptied again here. The account is
  // not put and still reads Main.
  putAll(host, map, R"({"DestinationAddress":"[SF:Main/nobody]","SourceAddress":""})");
  EXPECT_EQ(callNumber(host, map, "GetAddressMap"), 0);

  // An edit of the blocked entry keeps it blocked.
  putAll(host, map, blockedFilter);
  // The find loads the entry, and the edit after it takes those properties as the entry to change
  // and its arguments as the new values.
  ASSERT_EQ(callNumber(host, map, "FindFirstAddressMap"), 1);
  EXPECT_EQ(getNumber(host, map, "Status"), 2);
  // The four arguments carry no status. That it stays 2 is shown by the blocked-only search below,
  // which finds junk in the place of spam.
  EXPECT_EQ(callNumber(host, map, "EditAddressMap", R"(["Main","[SMTP:junk@example.com]","",""])"), 1);
  EXPECT_EQ(getText(host, map, "SourceAddress"), "[SMTP:junk@example.com]");
  EXPECT_EQ(findAll(host, map, "AddressMap", blockedFilter, "SourceAddress"),
            (std::vector<std::string>{"[SMTP:junk@example.com]"}));

  // A text too long for its field changes nothing.
  putAll(host, map, "{\"Account\":\"Main\",\"SourceAddress\":" + jsonText("[SMTP:" + std::string(1100, 'x') + "]") +
                        ",\"DestinationAddress\":\"[SF:Main/x]\",\"Status\":0}");
  // The source is 1107 characters long: 1100 letters, the six of "[SMTP:" and the closing bracket.
  // The result is 0, and the searches further down list no such entry.
  EXPECT_EQ(callNumber(host, map, "AddAddressMap"), 0);
  // The remove is refused for the same text. Were the long source cut or ignored, the call could
  // match entries that nobody named.
  EXPECT_EQ(callNumber(host, map, "RemoveAddressMap"), 0);

  // A pattern source removes every address of the domain in the postoffice.
  putAll(host, map,
         R"({"Account":"Main","SourceAddress":"[SMTP:*@example.com]","DestinationAddress":"","Scope":"","Status":-1})");
  // The result 1 means success and is not a count: this call takes anna, bert and the blocked
  // junk, which status -1 includes.
  EXPECT_EQ(callNumber(host, map, "RemoveAddressMap"), 1);
  EXPECT_EQ(findAll(host, map, "AddressMap", mainFilter, "SourceAddress"),
            (std::vector<std::string>{"[SMTP:carl@other.org]"}));
  // dora's address matches the pattern too, but the account in the filter keeps the removal inside
  // Main.
  EXPECT_EQ(findAll(host, map, "AddressMap",
                    R"({"Account":"Sales","SourceAddress":"","DestinationAddress":"","Scope":"","Status":-1})",
                    "SourceAddress"),
            (std::vector<std::string>{"[SMTP:dora@example.com]"}));
}

TEST(OutsideClasses, LoginsAreFoundEditedAndRemoved) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t login = host.create("ZVAOAU.Login");
  for (const char* name : {"anna", "bert"}) {
    // The user name carries the postoffice after the @, and Account repeats it. Searches by
    // postoffice use Account, as the filter below does.
    putAll(host, login,
           "{\"UserName\":" + jsonText(std::string(name) + "@Main") +
               R"(,"Account":"Main","Password":"Winter-Garden7","Rights":"USER","Description":"","Status":1})");
    ASSERT_EQ(callNumber(host, login, "AddLogin"), 1) << name;
  }
  const std::string mainFilter = R"({"UserName":"","Account":"Main","Password":"","Rights":"","Description":"",
                                      "Status":-1})";
  EXPECT_EQ(findAll(host, login, "Login", mainFilter, "UserName"),
            (std::vector<std::string>{"anna@Main", "bert@Main"}));
  // The stored table keeps the password scrambled.
  EXPECT_EQ(fileNoCase(installation.path("config"), "AUTH.TAB").find("Winter-Garden7"), std::string::npos);

  // The look-up with an empty password gives the login, password included.
  putAll(host, login, R"({"UserName":"bert@Main","Account":"","Password":"","Rights":"","Status":-1})");
  // The account is empty here, so the full user name alone has to identify the login.
  ASSERT_EQ(callNumber(host, login, "GetLogin"), 1);
  EXPECT_EQ(getText(host, login, "Password"), "Winter-Garden7");
  EXPECT_EQ(getText(host, login, "Rights"), "USER");
  // The nine values of an edit, the counters handed back as they were read.
  EXPECT_EQ(callNumber(host, login, "EditLogin", R"(["bert@Main",0,"Summer-Field8","Main","disabled",0,0,0,"ADMIN"])"),
            1);
  // Looked up afresh, so that the checks read what was stored and not what the edit left in the
  // object.
  putAll(host, login, R"({"UserName":"bert@Main","Account":"","Password":"","Rights":"","Status":-1})");
  ASSERT_EQ(callNumber(host, login, "GetLogin"), 1);
  // The edit's second value is the status, its third the password, its fifth the description and
  // its last the rights; these four checks tie each to its property.
  EXPECT_EQ(getNumber(host, login, "Status"), 0);
  EXPECT_EQ(getText(host, login, "Password"), "Summer-Field8");
  EXPECT_EQ(getText(host, login, "Rights"), "ADMIN");
  EXPECT_EQ(getText(host, login, "Description"), "disabled");
  // An edit with a name too long for its field changes nothing.
  EXPECT_EQ(callNumber(host, login, "EditLogin",
                       "[" + jsonText(std::string(80, 'x')) + R"(,1,"p","Main","",0,0,0,"USER"])"),
            0);
  putAll(host, login, R"({"UserName":"bert@Main","Account":"","Password":"","Rights":"","Status":-1})");
  // bert's login is still found under its old name, so the refused edit neither renamed nor
  // dropped it.
  EXPECT_EQ(callNumber(host, login, "GetLogin"), 1);

  // An empty name with the postoffice removes every login of it.
  putAll(host, login, mainFilter);
  // One call removes both anna and bert, since the filter names only the postoffice.
  EXPECT_EQ(callNumber(host, login, "RemoveLogin"), 1);
  EXPECT_EQ(findAll(host, login, "Login", mainFilter, "UserName"), std::vector<std::string>{});
}

TEST(OutsideClasses, ServersAreAddedAndFound) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t server = host.create("ZVAOSV.Server");
  const std::string anyServer = R"({"Address":"","DisplayName":"","Port":-1,"Status":-1})";
  putAll(host, server, anyServer);
  // A search in an area that has no entries yet gives a plain 0, the same answer as the end of a
  // find loop.
  EXPECT_EQ(callNumber(host, server, "FindFirstServer"), 0);
  for (const char* name : {"mail1.example", "mail2.example"}) {
    // Port -1 is stored as the server's own value here, while in the filter above it matches any
    // port.
    putAll(host, server,
           "{\"Address\":" + jsonText(name) + ",\"DisplayName\":" + jsonText(name) + ",\"Port\":-1,\"Status\":1}");
    // The method name is in lower case on purpose: methods, like ProgIDs, are found in any case.
    EXPECT_EQ(callNumber(host, server, "addserver"), 1) << name;
  }
  EXPECT_EQ(findAll(host, server, "Server", anyServer, "DisplayName"),
            (std::vector<std::string>{"mail1.example", "mail2.example"}));
  // A display name longer than its field is refused, not cut.
  putAll(host, server, "{\"Address\":\"x\",\"DisplayName\":" + jsonText(std::string(40, 'n')) + "}");
  EXPECT_EQ(callNumber(host, server, "AddServer"), 0);
  // Still two entries. A name cut to fit would have been stored as a third.
  EXPECT_EQ(findAll(host, server, "Server", anyServer, "DisplayName").size(), 2u);
}

TEST(OutsideClasses, DirectoryEntriesAreAddedFoundEditedAndRemoved) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  testsupport::MakeFolder(installation.path("config/POSTOFFICES/Main"));
  int64_t entry = host.create("ZVAODP.Directory");
  for (const auto& [name, address] : std::vector<std::pair<std::string, std::string>>{
           {"Anna Ash", "[SMTP:anna@example.com]"}, {"Bert Birch", "[SMTP:bert@example.com]"}}) {
    // The entry is added with an empty id; the backend assigns one, which is read back further
    // down.
    putAll(host, entry,
           "{\"Account\":\"Main\",\"DirectoryEntryID\":\"\",\"DirectoryLocatorID\":\"\",\"DisplayName\":" +
               jsonText(name) + ",\"EntryType\":0,\"MailAddress\":" + jsonText(address) + "}");
    ASSERT_EQ(callNumber(host, entry, "AddDirectory"), 1) << name;
  }
  const std::string mainFilter = R"({"Account":"Main","DirectoryEntryID":"","DirectoryLocatorID":"","DisplayName":"",
                                      "EntryType":-1,"MailAddress":""})";
  EXPECT_EQ(findAll(host, entry, "Directory", mainFilter, "MailAddress"),
            (std::vector<std::string>{"[SMTP:anna@example.com]", "[SMTP:bert@example.com]"}));

  // The console's existence test: a get by the address.
  putAll(host, entry, mainFilter);
  // The order of the two puts matters: the first clears what the last search left, the second
  // narrows to one address. The other way round, the address would be blanked again.
  putAll(host, entry, R"({"MailAddress":"[SMTP:bert@example.com]"})");
  ASSERT_EQ(callNumber(host, entry, "GetDirectory"), 1);
  EXPECT_EQ(getText(host, entry, "DisplayName"), "Bert Birch");
  // Kept in a variable because the edit below names the entry by this id, and the next put of the
  // filter empties the property.
  std::string id = getText(host, entry, "DirectoryEntryID");
  EXPECT_EQ(id.size(), 36u) << id;

  // The six arguments of an edit: id, type, locator, account, new address, new name.
  putAll(host, entry, mainFilter);
  putAll(host, entry, R"({"MailAddress":"[SMTP:bert@example.com]"})");
  // The address in the properties is the old one and the one in the arguments the new one, so a
  // single call changes both the address and the display name.
  EXPECT_EQ(callNumber(host, entry, "EditDirectory",
                       "[" + jsonText(id) + R"(,0,"","Main","[SMTP:bertie@example.com]","Bertie Birch"])"),
            1);
  // Two names in the same order show that the entry was changed in place and not added a second
  // time.
  EXPECT_EQ(findAll(host, entry, "Directory", mainFilter, "DisplayName"),
            (std::vector<std::string>{"Anna Ash", "Bertie Birch"}));

  putAll(host, entry, mainFilter);
  putAll(host, entry, R"({"MailAddress":"[SMTP:anna@example.com]"})");
  EXPECT_EQ(callNumber(host, entry, "RemoveDirectory"), 1);
  EXPECT_EQ(findAll(host, entry, "Directory", mainFilter, "MailAddress"),
            (std::vector<std::string>{"[SMTP:bertie@example.com]"}));
  // Without a postoffice nothing is found or changed.
  putAll(host, entry, R"({"Account":"","MailAddress":""})");
  // An empty account does not mean any postoffice here, unlike in the address map filters.
  // bertie's entry would otherwise match.
  EXPECT_EQ(callNumber(host, entry, "RemoveDirectory"), 0);
}

TEST(OutsideClasses, PopAccessRulesAreFoundEditedAndRemoved) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t rule = host.create("ZVAOPS.Access");
  // Mode 0 is the access list, any other the deny list.
  for (const char* mask : {"192.168.1.*", "10.0.0.1"}) {
    putAll(host, rule,
           std::string(R"({"Account":"Main","Right":"ALLOW","Mode":0,"Status":1,"AddressMask":)") + jsonText(mask) + "}");
    ASSERT_EQ(callNumber(host, rule, "AddAccess"), 1) << mask;
  }
  // This rule goes to the other list. The searches below check that each mode lists only its own
  // rules.
  putAll(host, rule, R"({"Account":"Main","Right":"DENY","Mode":1,"Status":1,"AddressMask":"172.16.*.*"})");
  ASSERT_EQ(callNumber(host, rule, "AddAccess"), 1);
  // Neither filter uses -1 for the mode, since it chooses the list to read; the empty texts and
  // status -1 match every rule in that list.
  const std::string accessList = R"({"Account":"","AddressMask":"","Right":"","Mode":0,"Status":-1})";
  const std::string denyList = R"({"Account":"","AddressMask":"","Right":"","Mode":1,"Status":-1})";
  // The rules come back in the order they were added and not sorted, as 192.168.1.* stands before
  // 10.0.0.1.
  EXPECT_EQ(findAll(host, rule, "Access", accessList, "AddressMask"),
            (std::vector<std::string>{"192.168.1.*", "10.0.0.1"}));
  EXPECT_EQ(findAll(host, rule, "Access", denyList, "AddressMask"), (std::vector<std::string>{"172.16.*.*"}));
  putAll(host, rule, accessList);
  ASSERT_EQ(callNumber(host, rule, "FindFirstAccess"), 1);
  EXPECT_EQ(getText(host, rule, "Right"), "ALLOW");
  EXPECT_EQ(getText(host, rule, "Account"), "Main");
  EXPECT_EQ(getNumber(host, rule, "Status"), 1);
  // A mask too long for its field is refused whole.
  putAll(host, rule, "{\"AddressMask\":" + jsonText(std::string(600, '1')) + "}");
  // Only the mask was replaced, so the other properties are still those of the rule just found and
  // the 600-character mask is what gets refused.
  EXPECT_EQ(callNumber(host, rule, "AddAccess"), 0);
  putAll(host, rule, R"({"Account":"Main","AddressMask":"10.0.0.1","Right":"","Mode":0,"Status":-1})");
  // Account, mask and mode pick one rule; 192.168.1.* in the same list stays, as the next search
  // shows.
  EXPECT_EQ(callNumber(host, rule, "RemoveAccess"), 1);
  EXPECT_EQ(findAll(host, rule, "Access", accessList, "AddressMask"), (std::vector<std::string>{"192.168.1.*"}));
}

TEST(OutsideClasses, PopRetrievalAccountsComeFromTheAreasBackend) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t account = host.create("ZVAOPC.POPRetreiver");
  const std::string record =
      R"({"LocalPostoffice":"Main","LocalMailbox":"anna","MailServer":"pop.example.com","Port":110,"Status":1,)"
      R"("LeaveOnServer":1,"APOP":0,"UserName":"anna.remote","Password":"Remote-Secret9","DownloadNewOnly":1,)"
      R"("CheckEvery":10,"LastUsed":0,"DownloadedMessagesFile":""})";
  putAll(host, account, record);
  ASSERT_EQ(callNumber(host, account, "AddPOPRetreiver"), 1);
  // Only three properties are put, so the rest of bert's record is whatever the object still holds
  // from anna's.
  putAll(host, account, R"({"LocalPostoffice":"Main","LocalMailbox":"bert","UserName":"bert.remote"})");
  ASSERT_EQ(callNumber(host, account, "AddPOPRetreiver"), 1);
  // Every property has to be opened up, numbers with -1 and texts with "", because the object
  // still holds the values of the last record.
  const std::string any =
      R"({"LocalPostoffice":"","LocalMailbox":"","MailServer":"","UserName":"","Password":"",)"
      R"("DownloadedMessagesFile":"","Port":-1,"Status":-1,"LeaveOnServer":-1,"APOP":-1,"DownloadNewOnly":-1,)"
      R"("CheckEvery":-1,"LastUsed":-1})";
  EXPECT_EQ(findAll(host, account, "POPRetreiver", any, "LocalMailbox"), (std::vector<std::string>{"anna", "bert"}));
  putAll(host, account, any);
  ASSERT_EQ(callNumber(host, account, "FindFirstPOPRetreiver"), 1);
  EXPECT_EQ(getText(host, account, "Password"), "Remote-Secret9");
  EXPECT_EQ(getText(host, account, "MailServer"), "pop.example.com");
  EXPECT_EQ(getNumber(host, account, "CheckEvery"), 10);
  // The record was added with an empty file name, so the backend has filled one in.
  EXPECT_NE(getText(host, account, "DownloadedMessagesFile"), "");
  // The table keeps the password scrambled.
  EXPECT_EQ(fileNoCase(installation.path("config"), "POPRETREIVER.TAB").find("Remote-Secret9"), std::string::npos);
  // Host has not been set yet, and an empty host means this machine, so the binding succeeds.
  EXPECT_EQ(callNumber(host, account, "SetHost"), 1);
  putAll(host, account, R"({"Host":"elsewhere"})");
  // This test writes no host entry of that name, so the binding fails with 0.
  EXPECT_EQ(callNumber(host, account, "SetHost"), 0);
  putAll(host, account, R"({"Host":""})");
  putAll(host, account, "{\"UserName\":" + jsonText(std::string(200, 'u')) + "}");
  EXPECT_EQ(callNumber(host, account, "AddPOPRetreiver"), 0);
}

TEST(OutsideClasses, PopRetrievalAccountsAreEditedWithTwelveValuesAndRemoved) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t account = host.create("zvaopc.popretreiver");
  // Mailserver and Username are spelled here with other capitals than in the test before; property
  // names are matched in any case. No file name is given, which the check after the edit relies
  // on.
  const std::string anna =
      R"({"LocalPostoffice":"Main","LocalMailbox":"anna","Mailserver":"pop.example.com","Port":110,"Status":1,)"
      R"("LeaveOnServer":0,"APOP":0,"Username":"anna.remote","Password":"pw-one","DownloadNewOnly":0,)"
      R"("CheckEvery":5,"LastUsed":7})";
  putAll(host, account, anna);
  ASSERT_EQ(callNumber(host, account, "AddPOPRetreiver"), 1);
  putAll(host, account, R"({"LocalMailbox":"bert","Username":"bert.remote"})");
  ASSERT_EQ(callNumber(host, account, "AddPOPRetreiver"), 1);
  // Postoffice and mailbox are the only criteria. The filter stays usable after the edit, which
  // changes the remote account but not the mailbox.
  const std::string annaOnly =
      R"({"LocalPostoffice":"Main","LocalMailbox":"anna","Mailserver":"","Username":"","Password":"",)"
      R"("Port":-1,"Status":-1,"LeaveOnServer":-1,"APOP":-1,"DownloadNewOnly":-1,"CheckEvery":-1,"LastUsed":-1})";
  EXPECT_EQ(findAll(host, account, "POPRetreiver", annaOnly, "Username"), (std::vector<std::string>{"anna.remote"}));

  // The twelve values in their order; the entry is found by its old account.
  putAll(host, account, annaOnly);
  // The old remote account is its server, port and user name; together they tell the edit which
  // entry to change.
  putAll(host, account, R"({"Mailserver":"pop.example.com","Port":110,"Username":"anna.remote"})");
  // In order: postoffice, mailbox, server, port, status, leave on server, APOP, user name,
  // password, new only, check interval and last use. The checks below read the last ten back.
  ASSERT_EQ(callNumber(host, account, "EditPOPRetreiver",
                       R"(["Main","anna","mail.example.org",995,0,1,1,"anna2","pw-two",1,0,0])"),
            1);
  putAll(host, account, annaOnly);
  ASSERT_EQ(callNumber(host, account, "FindFirstPOPRetreiver"), 1);
  EXPECT_EQ(getText(host, account, "Mailserver"), "mail.example.org");
  EXPECT_EQ(getNumber(host, account, "Port"), 995);
  EXPECT_EQ(getNumber(host, account, "Status"), 0);
  EXPECT_EQ(getNumber(host, account, "LeaveOnServer"), 1);
  EXPECT_EQ(getNumber(host, account, "APOP"), 1);
  EXPECT_EQ(getText(host, account, "Username"), "anna2");
  EXPECT_EQ(getText(host, account, "Password"), "pw-two");
  EXPECT_EQ(getNumber(host, account, "DownloadNewOnly"), 1);
  EXPECT_EQ(getNumber(host, account, "CheckEvery"), 0);
  EXPECT_EQ(getNumber(host, account, "LastUsed"), 0);
  // The file name is not among the twelve values, yet the edited entry still has one.
  EXPECT_NE(getText(host, account, "DownloadedMessagesFile"), "");

  // Bound to another server, nothing of this machine is read or changed.
  putAll(host, account, R"({"Host":"elsewhere"})");
  EXPECT_EQ(callNumber(host, account, "SetHost"), 0);
  putAll(host, account, annaOnly);
  // A failed binding does not fall back to this machine: anna's entry is here and matches the
  // filter, but is not found.
  EXPECT_EQ(callNumber(host, account, "FindFirstPOPRetreiver"), 0);
  EXPECT_EQ(callNumber(host, account, "RemovePOPRetreiver"), 0);
  putAll(host, account, R"({"Host":"LocalHost"})");
  EXPECT_EQ(callNumber(host, account, "SetHost"), 1);
  // After binding back to this machine the entry is still there, so the refused remove did not
  // touch it.
  EXPECT_EQ(findAll(host, account, "POPRetreiver", annaOnly, "Username"), (std::vector<std::string>{"anna2"}));

  // Remove takes the entries of that remote account only.
  putAll(host, account, annaOnly);
  putAll(host, account, R"({"Mailserver":"mail.example.org","Port":995,"Username":"anna2"})");
  ASSERT_EQ(callNumber(host, account, "RemovePOPRetreiver"), 1);
  EXPECT_TRUE(findAll(host, account, "POPRetreiver", annaOnly, "Username").empty());
  std::string anyMailbox = annaOnly;
  // The quotes are part of the searched text, so the six characters "anna" become "" and the JSON
  // stays valid. The first match is the mailbox value, which opens the filter to the whole
  // postoffice.
  anyMailbox.replace(anyMailbox.find("\"anna\""), 6, "\"\"");
  EXPECT_EQ(findAll(host, account, "POPRetreiver", anyMailbox, "LocalMailbox"), (std::vector<std::string>{"bert"}));
}

TEST(OutsideClasses, PopRetrievalAccountsOfARemoteServerAreThatServers) {
  const std::string hostHome = automationtest::installation() + "/pop-retrieval-remote";
  // Declared before the installation and so destroyed after it: the server outlives the script
  // host that talks to it.
  automationtest::RemoteAdministration radms(hostHome, "pophost");
  ASSERT_GT(radms.port(), 0);
  OutsideInstallation installation(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "10000"}});
  ScriptHost& host = installation.host();
  // Setting Host only stores the name; the object works on the server once SetHost has succeeded.
  int64_t account = createWith(host, "ZVAOPC.POPRetreiver", R"({"Host":"pophost"})");
  ASSERT_EQ(callNumber(host, account, "SetHost"), 1);
  putAll(host, account,
         R"({"LocalPostoffice":"Far","LocalMailbox":"anna","Mailserver":"pop.example.com","Port":110,"Status":1,)"
         R"("LeaveOnServer":0,"APOP":0,"Username":"anna.remote","Password":"Far-Secret","DownloadNewOnly":0,)"
         R"("CheckEvery":0,"LastUsed":0})");
  ASSERT_EQ(callNumber(host, account, "AddPOPRetreiver"), 1);
  // Stored by the server's backend, scrambled; nothing here.
  const std::string table = fileNoCase(radms.configuration(), "POPRETREIVER.TAB");
  // This check gives the next one its meaning: the table exists and holds the record, so a missing
  // password text is not just a missing file.
  EXPECT_NE(table.find("anna.remote"), std::string::npos);
  EXPECT_EQ(table.find("Far-Secret"), std::string::npos);
  // The installation's own folder has no such table, so the add went to the server alone.
  EXPECT_EQ(fileNoCase(installation.path("config"), "POPRETREIVER.TAB"), "");

  const std::string farAnna =
      R"({"LocalPostoffice":"Far","LocalMailbox":"anna","Mailserver":"","Username":"","Password":"",)"
      R"("Port":-1,"Status":-1,"LeaveOnServer":-1,"APOP":-1,"DownloadNewOnly":-1,"CheckEvery":-1,"LastUsed":-1})";
  putAll(host, account, farAnna);
  ASSERT_EQ(callNumber(host, account, "FindFirstPOPRetreiver"), 1);
  // Scrambled in the table but readable through the class, just as with a local backend.
  EXPECT_EQ(getText(host, account, "Password"), "Far-Secret");
  putAll(host, account, farAnna);
  // The filter was put back first, so the 0 means there is no second entry and not that the search
  // was narrowed by the first.
  EXPECT_EQ(callNumber(host, account, "FindNextPOPRetreiver"), 0);
  putAll(host, account, farAnna);
  putAll(host, account, R"({"Mailserver":"pop.example.com","Port":110,"Username":"anna.remote"})");
  ASSERT_EQ(callNumber(host, account, "GetPOPRetreiver"), 1);
  // The properties hold the old port 110 and the fourth argument the new 995, so the entry is
  // found by one and stored with the other.
  ASSERT_EQ(callNumber(host, account, "EditPOPRetreiver",
                       R"(["Far","anna","pop.example.com",995,0,1,0,"anna.remote","Far-Secret",1,0,0])"),
            1);
  putAll(host, account, farAnna);
  ASSERT_EQ(callNumber(host, account, "FindFirstPOPRetreiver"), 1);
  EXPECT_EQ(getNumber(host, account, "Port"), 995);
  EXPECT_EQ(getNumber(host, account, "Status"), 0);
  EXPECT_EQ(getNumber(host, account, "LeaveOnServer"), 1);
  putAll(host, account, farAnna);
  // The port is part of the remote account, so the remove has to name 995; the 110 of the original
  // record no longer fits the entry.
  putAll(host, account, R"({"Mailserver":"pop.example.com","Port":995,"Username":"anna.remote"})");
  ASSERT_EQ(callNumber(host, account, "RemovePOPRetreiver"), 1);
  EXPECT_TRUE(findAll(host, account, "POPRetreiver", farAnna, "Username").empty());
}

}  // namespace
}  // namespace outsidetest
