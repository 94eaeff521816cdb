// The text import over the store the run names: the tab-delimited tables,
// or with ZV_FRONT_BACKEND=odbc the database backends (SQLite, or MariaDB
// with ZV_TEST_MARIADB_SOCKET). Whatever the store, an import keeps what it
// holds and answers each line as a look-up of the store would: mailboxes
// and maps there before, names differing only in case as the store compares
// them, a line repeated in the file, a mailbox another program made between
// two imports, and a server with more maps than an import lists. Over a
// database an import is one transaction: a failure halfway leaves every
// table as it was, and over SQLite it writes the file by one commit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/mailbox_folder_maker.h"
#include "admin/console/mod_main.h"
#include "admin/console/operation_support.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/user_transfer.h"
#include "common/registry_access.h"
#include "platform/change_batch.h"
#include "platform/console/prompt_ui.h"
#include "platform/registry.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace odbctest {

std::string TestHome() { return consoletest::home(); }

}  // namespace odbctest

namespace {

using zv::console::BoundObject;
using zv::console::ModMain;
using zv::console::TextImportOutcome;

bool overDatabase() {
  const char* backend = std::getenv("ZV_FRONT_BACKEND");
  return backend != nullptr && std::strcmp(backend, "odbc") == 0;
}

bool overMariaDb() { return overDatabase() && std::getenv("ZV_TEST_MARIADB_SOCKET") != nullptr; }

// The areas the import writes, on the run's store: set before the first
// front is loaded, which reads its area once.
void useStore() {
  consoletest::useInstallation();
  if (!overDatabase()) return;
  for (const auto& [area, dll] : std::vector<std::pair<std::string, std::string>>{
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPODB.DLL"},
           {"Providers\\Address Map", "ZVAIAMDB.DLL"},
           {"Providers\\Authentication", "ZVAIAUDB.DLL"},
           {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMDB.DLL"}}) {
    odbctest::ConfigureArea(area);
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, std::string(ZV_ROOT_KEY) + "\\" + area + "\\MySQL",
                                   "Provider DLL", dll));
  }
}

struct Mailbox {
  std::string name;
  int32_t limit;
  std::string password;
  bool operator==(const Mailbox&) const = default;
  bool operator<(const Mailbox& o) const { return name < o.name; }
};

struct Map {
  std::string account, source, destination;
  bool operator<(const Map& o) const {
    return std::tie(account, source, destination) < std::tie(o.account, o.source, o.destination);
  }
  bool operator==(const Map&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Mailbox& m) {
  return out << m.name << " " << m.limit << " " << m.password;
}
std::ostream& operator<<(std::ostream& out, const Map& m) {
  return out << m.account << " " << m.source << " " << m.destination;
}

std::string passwordOf(const std::string& userName) {
  BoundObject login("ZVAOAU.Login", "");
  for (const char* p : {"Account", "Password", "Rights", "Description"}) login.setText(p, "");
  login.setText("UserName", userName);
  login.setNumber("Status", -1);
  return login.call("GetLogin") == 1 ? login.text("Password") : "(no login)";
}

// The postoffice's mailboxes by name, each with its login's password.
std::vector<Mailbox> mailboxesOf(const std::string& postoffice) {
  BoundObject box("ZVAOPO.Mailbox", "");
  auto query = [&] {
    box.setText("Postoffice", postoffice);
    box.setText("Mailbox", "");
    box.setText("RedirectAddress", "");
    for (const char* p : {"Limit", "RedirectStatus", "Size"}) box.setNumber(p, -1);
  };
  std::vector<std::pair<std::string, int32_t>> rows;
  query();
  for (int32_t r = box.call("FindFirstMailbox"); r == 1; r = box.call("FindNextMailbox")) {
    rows.emplace_back(box.text("Mailbox"), box.number("Limit"));
    query();
  }
  std::vector<Mailbox> out;
  for (const auto& [name, limit] : rows) out.push_back({name, limit, passwordOf(ModMain::LoginName(postoffice, name))});
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Map> mapsOf(const std::string& account) {
  BoundObject map("ZVAOAM.AddressMap", "");
  auto query = [&] {
    for (const char* p : {"SourceAddress", "DestinationAddress", "Scope"}) map.setText(p, "");
    map.setText("Account", account);
    map.setNumber("Status", -1);
  };
  std::vector<Map> out;
  query();
  for (int32_t r = map.call("FindFirstAddressMap"); r == 1; r = map.call("FindNextAddressMap")) {
    out.push_back({map.text("Account"), map.text("SourceAddress"), map.text("DestinationAddress")});
    query();
  }
  std::sort(out.begin(), out.end());
  return out;
}

void addMap(const std::string& account, const std::string& source, const std::string& destination) {
  BoundObject map("ZVAOAM.AddressMap", "");
  map.setText("Account", account);
  map.setText("SourceAddress", source);
  map.setText("DestinationAddress", destination);
  map.setText("Scope", "");
  map.setNumber("Status", 0);
  ASSERT_EQ(map.call("AddAddressMap"), 1) << source;
}

// A mailbox record another program adds, without login or folders.
void addMailboxElsewhere(const std::string& postoffice, const std::string& name, int32_t limit) {
  if (overDatabase()) {
    ASSERT_TRUE(odbctest::Execute("INSERT INTO MAILBOX (Postoffice, Mailbox, RedirectAddress, RedirectStatus, Status, "
                                  "SizeLimit, Size) VALUES ('" + postoffice + "', '" + name + "', '', 0, 1, " +
                                  std::to_string(limit) + ", 0)"));
    return;
  }
  const testsupport::ChildOutcome child = testsupport::RunInChild([&] {
    BoundObject box("ZVAOPO.Mailbox", "");
    box.setText("Postoffice", postoffice);
    box.setText("Mailbox", name);
    box.setNumber("Limit", limit);
    box.setText("RedirectAddress", "");
    box.setNumber("RedirectStatus", 0);
    box.setNumber("Status", 1);
    return box.call("AddMailbox") == 1 ? 0 : 1;
  });
  ASSERT_EQ(child.exitCode, 0);
}

class ImportOverStore : public ::testing::Test {
 protected:
  void SetUp() override { useStore(); }

  TextImportOutcome import(const std::string& postoffice, const std::vector<std::string>& lines) {
    return zv::console::ImportUserLines(main, postoffice, lines, zv::console::TextImportSettings{});
  }
  // What the import showed: none of these lines is refused by the store.
  std::vector<zv::Json> shown() { return ui.takePrompts(); }

  zv::console::ScriptedUi ui;
  ModMain main{ui, ""};
};

TEST_F(ImportOverStore, KeepsWhatTheStoreHoldsAndAnswersEachLineAsTheStoreWould) {
  ASSERT_TRUE(main.CreatePostoffice("Imp", ""));
  ASSERT_TRUE(main.CreatePostoffice("Else", ""));
  main.CreateDomain("imp.example", "Imp");
  main.CreateDomain("else.example", "Else");
  ASSERT_TRUE(main.CreateMailbox("Imp", "old", "keep-old", 50, "USER"));
  ASSERT_TRUE(main.CreateMailbox("Imp", "Mixed", "keep-mixed", 60, "USER"));
  addMap("Else", "[SMTP:taken@imp.example]", "[SF:Else/x]");
  addMap("Imp", "[SMTP:Shout@IMP.example]", "[SF:Imp/loud]");
  ASSERT_TRUE(shown().empty());
  // How the store compares names: the tables and MariaDB in any case,
  // SQLite letter for letter.
  const bool anyCase = main.MailboxExists("Imp", "MIXED");
  std::string account, destination;
  ASSERT_EQ(main.GetAddressMapping("shout@imp.example", account, destination), anyCase);

  const TextImportOutcome outcome = import(
      "Imp", {"new1@imp.example,pw-new1,10", "old@imp.example,pw-changed,99", "new1@imp.example,pw-again,20",
              "taken@imp.example,pw-taken,5", "mixed@imp.example,pw-mixed,7", "shout@imp.example,pw-shout,8",
              "x@else.example,pw-x,1", "fresh@new.example,pw-fresh,3", "no address", "NEW1@imp.example,pw-up,4"});
  EXPECT_TRUE(outcome.invalidAddress);
  EXPECT_EQ(outcome.refused, 0);
  EXPECT_EQ(outcome.created, anyCase ? 4 : 6);
  EXPECT_TRUE(shown().empty());

  std::vector<Mailbox> mailboxes = {{"old", 50, "keep-old"},     {"Mixed", 60, "keep-mixed"},
                                    {"new1", 10, "pw-new1"},     {"taken", 5, "pw-taken"}};
  if (!anyCase) mailboxes.push_back({"mixed", 7, "pw-mixed"});
  mailboxes.push_back({"shout", 8, "pw-shout"});
  mailboxes.push_back({"fresh", 3, "pw-fresh"});
  if (!anyCase) mailboxes.push_back({"NEW1", 4, "pw-up"});
  std::sort(mailboxes.begin(), mailboxes.end());
  EXPECT_EQ(mailboxesOf("Imp"), mailboxes);
  if (overDatabase()) {
    EXPECT_EQ(odbctest::Count("MAILBOX", "Postoffice='Imp'"), static_cast<int64_t>(mailboxes.size()));
  }

  std::vector<Map> maps = {{"Imp", "[SMTP:fresh@new.example]", "[SF:Imp/fresh]"},
                           {"Imp", "[SMTP:Shout@IMP.example]", "[SF:Imp/loud]"},
                           {"Imp", "[SMTP:mixed@imp.example]", "[SF:Imp/mixed]"},
                           {"Imp", "[SMTP:new1@imp.example]", "[SF:Imp/new1]"},
                           {"Imp", "[SMTP:old@imp.example]", "[SF:Imp/old]"}};
  if (!anyCase) {
    maps.push_back({"Imp", "[SMTP:NEW1@imp.example]", "[SF:Imp/NEW1]"});
    maps.push_back({"Imp", "[SMTP:shout@imp.example]", "[SF:Imp/shout]"});
  }
  std::sort(maps.begin(), maps.end());
  EXPECT_EQ(mapsOf("Imp"), maps);
  EXPECT_EQ(mapsOf("Else"), (std::vector<Map>{{"Else", "[SMTP:taken@imp.example]", "[SF:Else/x]"}}));
  EXPECT_TRUE(main.GetDomainPostoffice("new.example", account));
  EXPECT_EQ(account, "Imp");
  // Mailboxes whose names differ in case only share the folder of the
  // first, as their single creations would.
  const std::string mailroot = consoletest::home() + "/mail/Imp/MAILROOT";
  std::vector<std::string> folders;
  for (const std::string& entry : testsupport::ListBelow(mailroot))
    if (entry.find("_DIRSIZE.TMP") == std::string::npos) folders.push_back(entry);
  EXPECT_EQ(folders, (std::vector<std::string>{"Mixed", "Mixed/Inbox", "fresh", "fresh/Inbox", "new1", "new1/Inbox",
                                               "old", "old/Inbox", "shout", "shout/Inbox", "taken", "taken/Inbox"}));
}

TEST_F(ImportOverStore, AMailboxMadeElsewhereBetweenTwoImportsIsKept) {
  ASSERT_TRUE(main.CreatePostoffice("Twice", ""));
  main.CreateDomain("twice.example", "Twice");
  TextImportOutcome outcome = import("Twice", {"first@twice.example,pw-first,1"});
  EXPECT_EQ(outcome.created, 1);
  addMailboxElsewhere("Twice", "late", 77);
  outcome = import("Twice", {"late@twice.example,pw-late,2", "first@twice.example,pw-again,3",
                             "next@twice.example,pw-next,4"});
  EXPECT_FALSE(outcome.invalidAddress);
  EXPECT_EQ(outcome.created, 1);
  EXPECT_EQ(outcome.refused, 0);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(mailboxesOf("Twice"), (std::vector<Mailbox>{{"first", 1, "pw-first"},
                                                        {"late", 77, "(no login)"},
                                                        {"next", 4, "pw-next"}}));
  EXPECT_EQ(mapsOf("Twice"), (std::vector<Map>{{"Twice", "[SMTP:first@twice.example]", "[SF:Twice/first]"},
                                               {"Twice", "[SMTP:late@twice.example]", "[SF:Twice/late]"},
                                               {"Twice", "[SMTP:next@twice.example]", "[SF:Twice/next]"}}));
}

// The import makes a mailbox's folders first; when another program adds
// the name before the record is written and the store refuses it, only the
// folders the import made go, and only while they hold nothing else.
TEST_F(ImportOverStore, FoldersMadeForARecordTheStoreRefusesAreTakenBack) {
  if (overDatabase()) GTEST_SKIP() << "the database backends take a second add of a name as done";
  ASSERT_TRUE(main.CreatePostoffice("Race", ""));
  const std::string mailroot = consoletest::home() + "/mail/Race/MAILROOT";
  testsupport::WriteBytes(zv::console::operations::postofficeConfigFolder(main.config(), "", "Race") + "/DEFAULT.MAI",
                          "Subject: Hi\r\n\r\nHi\r\n");
  testsupport::FreshFolder(mailroot + "/bare");
  testsupport::FreshFolder(mailroot + "/old/Inbox");
  testsupport::WriteBytes(mailroot + "/old/Inbox/1.MAI", "Subject: old\r\n\r\n");
  const struct {
    const char* name;
    const char* deliveredMeanwhile;  // a file put into the new Inbox, or null
    std::vector<std::string> left;   // below the mailbox's folder afterwards
  } cases[] = {
      {"fresh", nullptr, {}},
      {"bare", nullptr, {"bare"}},
      {"old", nullptr, {"old", "old/Inbox", "old/Inbox/1.MAI"}},
      {"used", "2.MAI", {"used", "used/Inbox", "used/Inbox/2.MAI", "used/Inbox/DEFAULT.MAI"}},
  };
  namespace ops = zv::console::operations;
  zv::console::MailboxFolderMaker maker(ops::mailRoot(main.config(), ""),
                                        ops::configurationDirectory(main.config(), ""), "Race");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t ticket = maker.add(c.name);
    ASSERT_EQ(maker.wait(ticket), "");
    if (c.deliveredMeanwhile)
      testsupport::WriteBytes(mailroot + "/" + c.name + "/Inbox/" + c.deliveredMeanwhile, "Subject: new\r\n\r\n");
    addMailboxElsewhere("Race", c.name, 7);
    bool refused = false;
    EXPECT_FALSE(main.CreateMailboxWithFolders("Race", c.name, "pw", 5, "USER", "", [&] {
      refused = true;
      maker.removeMade(ticket);
    }));
    EXPECT_TRUE(refused);
    std::vector<std::string> left;
    for (const std::string& entry : testsupport::ListBelow(mailroot))
      if (entry == c.name || entry.rfind(std::string(c.name) + "/", 0) == 0) left.push_back(entry);
    EXPECT_EQ(left, c.left);
  }
  EXPECT_EQ(passwordOf(ModMain::LoginName("Race", "fresh")), "(no login)");
}

// More maps than a short file's import lists: its lines ask the store.
TEST_F(ImportOverStore, AServerWithMoreMapsThanAnImportListsIsAskedLineByLine) {
  ASSERT_TRUE(main.CreatePostoffice("Many", ""));
  main.CreateDomain("many.example", "Many");
  {
    zv::batch::Scope batch;
    for (int i = 0; i < 1100; ++i)
      main.AddAddressMapping("SF", "m" + std::to_string(i) + "@many.example", "Many", "m" + std::to_string(i));
    ASSERT_TRUE(batch.Commit());
  }
  const TextImportOutcome outcome = import("Many", {"m1099@many.example,pw-m,1", "own@many.example,pw-own,2"});
  EXPECT_EQ(outcome.created, 2);
  EXPECT_TRUE(shown().empty());
  const std::vector<Map> maps = mapsOf("Many");
  EXPECT_EQ(maps.size(), 1101u);
  EXPECT_EQ(std::count(maps.begin(), maps.end(), Map{"Many", "[SMTP:m1099@many.example]", "[SF:Many/m1099]"}), 1);
  EXPECT_EQ(std::count(maps.begin(), maps.end(), Map{"Many", "[SMTP:own@many.example]", "[SF:Many/own]"}), 1);
}

// The database refuses the map of one address (not as a duplicate) while
// it lives.
class RefusedMap {
 public:
  explicit RefusedMap(const std::string& source) {
    ok_ = odbctest::Execute(
        overMariaDb() ? "CREATE TRIGGER REFUSE_MAP BEFORE INSERT ON ADDRESS_MAP FOR EACH ROW BEGIN IF "
                        "NEW.SourceAddress = '" + source + "' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                        "'refused'; END IF; END"
                      : "CREATE TRIGGER REFUSE_MAP BEFORE INSERT ON ADDRESS_MAP WHEN NEW.SourceAddress = '" +
                            source + "' BEGIN SELECT json('refused'); END");
  }
  ~RefusedMap() { odbctest::Execute("DROP TRIGGER REFUSE_MAP"); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

std::vector<std::string> importLines(const std::string& domain, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back("u" + std::to_string(i) + "@" + domain + ",pw-" + std::to_string(i) + "," + std::to_string(i));
  return lines;
}

// The map of the 30th of 60 lines is refused: the mailboxes, logins, maps
// and domains of the lines before it, in their own stores, go as well.
TEST_F(ImportOverStore, AFailureHalfwayLeavesEveryTableAsItWas) {
  if (!overDatabase()) GTEST_SKIP() << "a database refusing one row";
  ASSERT_TRUE(main.CreatePostoffice("Half", ""));
  main.CreateDomain("half.example", "Half");
  ASSERT_TRUE(main.CreateMailbox("Half", "before", "pw-before", 5, "USER"));
  const int64_t logins = odbctest::Count("AUTH"), maps = odbctest::Count("ADDRESS_MAP");
  const int64_t domains = odbctest::Count("DOMAIN");
  RefusedMap refused("[SMTP:u30@half.example]");
  ASSERT_TRUE(refused.ok());
  std::vector<std::string> lines = importLines("half.example", 60);
  lines.insert(lines.begin() + 10, "lone@other-half.example,pw-lone,1");
  const TextImportOutcome outcome = import("Half", lines);
  EXPECT_EQ(outcome.created, 0);
  EXPECT_EQ(outcome.refused, 61);
  EXPECT_EQ(mailboxesOf("Half"), (std::vector<Mailbox>{{"before", 5, "pw-before"}}));
  EXPECT_EQ(odbctest::Count("MAILBOX", "Postoffice='Half'"), 1);
  EXPECT_EQ(odbctest::Count("AUTH"), logins);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP"), maps);
  EXPECT_EQ(odbctest::Count("DOMAIN"), domains);
  std::string owner;
  EXPECT_FALSE(main.GetDomainPostoffice("other-half.example", owner));
  // The folders the import made for them go too.
  EXPECT_EQ(testsupport::ListBelow(consoletest::home() + "/mail/Half/MAILROOT"),
            (std::vector<std::string>{"before", "before/Inbox"}));
}

// SQLite counts the transactions that wrote to a database file in its
// header (the file change counter, in rollback journal mode): an import of
// 200 lines over three stores adds one.
uint32_t sqliteChangeCounter(const std::string& file) {
  const std::string bytes = testsupport::ReadBytes(file);
  if (bytes.size() < 28) return 0;
  uint32_t counter = 0;
  for (size_t i = 24; i < 28; ++i) counter = counter << 8 | static_cast<unsigned char>(bytes[i]);
  return counter;
}

TEST_F(ImportOverStore, AnImportOverSqliteCommitsOnce) {
  if (!overDatabase() || overMariaDb()) GTEST_SKIP() << "SQLite's file header";
  ASSERT_TRUE(main.CreatePostoffice("Once", ""));
  main.CreateDomain("once.example", "Once");
  const uint32_t before = sqliteChangeCounter(odbctest::DatabaseFile());
  const TextImportOutcome outcome = import("Once", importLines("once.example", 200));
  EXPECT_EQ(outcome.created, 200);
  EXPECT_EQ(sqliteChangeCounter(odbctest::DatabaseFile()) - before, 1u);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Postoffice='Once'"), 200);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "Account='Once'"), 200);
  EXPECT_EQ(mailboxesOf("Once").size(), 200u);
}

// The export reads the logins of many mailboxes at once where the store can;
// each line still has the password a look-up of that login alone gives: a
// login stored in another case, a name with two logins, a mailbox without
// one (made with a random password and shown, the line's password empty).
TEST_F(ImportOverStore, AnExportGivesEachMailboxThePasswordItsOwnLookUpGives) {
  ASSERT_TRUE(main.CreatePostoffice("Exp", ""));
  {
    zv::batch::Scope batch;
    for (int i = 1; i <= 230; ++i)
      ASSERT_TRUE(main.CreateMailbox("Exp", "m" + std::to_string(i), "pw-" + std::to_string(i), -1, "USER"));
    ASSERT_TRUE(batch.Commit());
  }
  addMailboxElsewhere("Exp", "Mixed", -1);
  addMailboxElsewhere("Exp", "bare", -1);
  auto addLogin = [](const std::string& user, const std::string& password, const std::string& account) {
    BoundObject login("ZVAOAU.Login", "");
    login.setText("UserName", user);
    login.setText("Password", password);
    login.setText("Account", account);
    login.setText("Rights", "USER");
    login.setText("Description", "");
    login.setNumber("Status", 1);
    return login.call("AddLogin");
  };
  ASSERT_EQ(addLogin("MIXED@Exp", "shouted", "Exp"), 1);
  addLogin("m150@Exp", "second", "Else");  // a store may keep a second login of the name
  ASSERT_TRUE(shown().empty());

  // What each login's own look-up gives, before the export.
  std::vector<std::pair<std::string, std::string>> expected;
  for (const Mailbox& box : mailboxesOf("Exp"))
    expected.emplace_back(ModMain::LoginName("Exp", box.name), box.password == "(no login)" ? "" : box.password);
  ASSERT_EQ(expected.size(), 232u);
  const size_t missing =
      std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second.empty(); });
  EXPECT_GE(missing, 1u);  // bare, and Mixed where the store compares letter for letter

  const zv::console::ExportOutcome out = zv::console::BuildUserExport(main, "Exp", {false, true, true});
  ASSERT_EQ(out.error, "");
  ASSERT_EQ(out.count, 232);
  std::vector<std::pair<std::string, std::string>> exported;
  for (size_t from = 0; from < out.text.size();) {
    const size_t end = out.text.find("\r\n", from);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.text.substr(from, end - from);
    const size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    exported.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    from = end + 2;
  }
  std::sort(exported.begin(), exported.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(exported, expected);
  EXPECT_EQ(shown().size(), missing);
  // Each mailbox without a login has one now.
  for (const auto& [user, password] : expected) {
    if (password.empty()) {
      EXPECT_NE(passwordOf(user), "(no login)") << user;
    }
  }
}

}  // namespace
