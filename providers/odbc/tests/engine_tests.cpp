// The engine on its own: clause and statement texts in both dialects,
// connection strings and settings, failure classes, connections and logging.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"
#include "testsupport/dependencies.h"
#include "testsupport/processes.h"
#include "platform/eventlog.h"

namespace {

using namespace zv::odbc;
using zv::reg::Hive;

// Checks the ODBC engine in layers, from pure text to live connections. The clause and statement
// tests compare generated SQL and its bound values without running it. The settings tests write
// registry values below this root key and read back the connection string they yield. The
// connection tests load an engine from a configured area, acquire connections and run statements,
// watching the captured log and the event log. Registry values and database rows outlive a single
// test, so tests that change shared ones remove them again.
const std::string kRoot = ZV_ROOT_KEY;

// An empty text, "(Nil)" and -1 all mean "no condition" and add no term. Integers are written into
// the clause itself while texts become markers, so four columns leave just one bound value. Zero
// also matches NULL, so a row whose column was never filled in counts as 0.
TEST(OdbcClauses, EqualsTermsSkipEmptyAndNilAndBindEveryValue) {
  Sql where;
  AddWhereEquals(where, "Name", "");
  AddWhereEquals(where, "Name", "(Nil)");
  EXPECT_TRUE(where.empty());
  AddWhereEquals(where, "Name", "O'Brien");
  AddWhereInteger(where, "Status", -1);
  AddWhereInteger(where, "Port", 110);
  AddWhereInteger(where, "Mode", 0);
  EXPECT_EQ(where.text, "(Name=?) AND (Port=110) AND (Mode=0 OR Mode IS NULL)");
  ASSERT_EQ(where.params.size(), 1u);
  EXPECT_EQ(where.params[0], "O'Brien");
}

// As the first term, the pattern is compared literally, so a lone star cannot select a whole
// table. After an earlier term the star becomes % and the characters LIKE treats specially are
// escaped with an exclamation mark: in a_b%c!*@x the underscore, the percent sign and the
// exclamation mark each gain one, and only the star turns into a bare %.
TEST(OdbcClauses, StarIsAWildcardOnlyAfterAnEarlierTermAndOtherWildcardsAreEscaped) {
  Sql first;
  AddWhereEqualsOrLike(first, "Address", "*@example.com");
  EXPECT_EQ(first.text, "(Address=?)");
  EXPECT_EQ(first.params[0], "*@example.com");

  Sql later;
  AddWhereEquals(later, "Account", "main");
  AddWhereEqualsOrLike(later, "Address", "a_b%c!*@x");
  EXPECT_EQ(later.text, "(Account=?) AND (Address LIKE ? ESCAPE '!')");
  EXPECT_EQ(later.params[1], "a!_b!%c!!%@x");
}

// An address is tried from the widest mask to the exact text, each as its own bound value, joined
// by OR within one outer pair of parentheses so that the account term still applies to all four.
TEST(OdbcClauses, AddressMaskTriesTheFourMasks) {
  Sql where;
  AddWhereEquals(where, "Account", "main");
  AddWhereAddressMask(where, "AddressMask", "10.1.2.3");
  EXPECT_EQ(where.text,
            "(Account=?) AND ((AddressMask=?) OR (AddressMask=?) OR (AddressMask=?) OR (AddressMask=?))");
  std::vector<std::string> expected{"main", "10.*.*.*", "10.1.*.*", "10.1.2.*", "10.1.2.3"};
  EXPECT_EQ(where.params, expected);

  // Input that is not a dotted quad still gives four masks. The first part, "1234", comes out
  // empty in the three built masks, and the missing third part is empty too, giving ".5..*". The
  // last mask is the input unchanged.
  Sql longPart;
  AddWhereEquals(longPart, "Account", "main");
  AddWhereAddressMask(longPart, "AddressMask", "1234.5");
  std::vector<std::string> parts{"main", ".*.*.*", ".5.*.*", ".5..*", "1234.5"};
  EXPECT_EQ(longPart.params, parts);
}

// Set lists differ from match clauses: an empty text is written, which clears the column, while -1
// leaves an integer column out. The "Always" form is for columns where -1 is itself a value to
// store, so SizeLimit=-1 appears in the list.
TEST(OdbcClauses, SetListsFollowTheMinusOneRules) {
  Sql set;
  AddSetText(set, "RedirectAddress", "");
  AddSetInteger(set, "RedirectStatus", -1);
  AddSetInteger(set, "Status", 3);
  AddSetIntegerAlways(set, "SizeLimit", -1);
  EXPECT_EQ(set.text, "RedirectAddress=?,Status=3,SizeLimit=-1");
}

// Only a clause made of equality terms alone is read by its terms (a held
// row is compared with them); any other part makes it opaque.
TEST(OdbcClauses, OnlyAClauseOfEqualityTermsIsReadByItsTerms) {
  auto equalsOnly = [](Sql where) { return IsOnlyEquals(where); };
  Sql plain;
  AddWhereEquals(plain, "Postoffice", "main");
  AddWhereInteger(plain, "Status", 2);
  AddWhereInteger(plain, "Mode", 0);
  AddWhereEqualsOrLike(plain, "Mailbox", "box");
  EXPECT_TRUE(equalsOnly(plain));
  // The zero term counts as an equality although its text also accepts NULL, and a pattern without
  // a star becomes an equality even after earlier terms. Hence all four terms are listed, in the
  // order they were added.
  ASSERT_EQ(plain.equals.size(), 4u);
  EXPECT_STREQ(plain.equals[3].column, "Mailbox");

  Sql like = plain;
  AddWhereEqualsOrLike(like, "RedirectAddress", "*@x");
  Sql mask = plain;
  AddWhereAddressMask(mask, "AddressMask", "10.1.2.3");
  Sql term = plain;
  AddWhereTerm(term, Sql{"ID>5", {}, {}, {}});
  Sql appended = plain;
  // Raw text appended after the terms must be noticed as well. With OR (1=1) the database would
  // match every row, while a comparison by the terms alone would still turn rows away.
  appended.append(" OR (1=1)");
  for (const Sql& opaque : {like, mask, term, appended}) EXPECT_FALSE(equalsOnly(opaque)) << opaque.text;
}

// Many rows in one INSERT: every value a marker, integers bound as such.
TEST(OdbcStatements, AnInsertOfManyRowsBindsEveryValue) {
  TableShape shape{"PO_GROUP", {"RecipientAddress", "GroupStatus"}};
  std::vector<std::vector<InsertValue>> rows{{InsertValue::Text("a"), InsertValue::Number(1)},
                                             {InsertValue::Text("it's"), InsertValue::Number(-1)},
                                             {InsertValue::Text("c"), InsertValue::Number(3)}};
  Engine engine("Test\\Many Rows");
  // Starts at row index 1, so "a" is left out and the next two rows are written. Unlike the
  // single-row insert, -1 is bound here rather than written into the text. The numbers list holds
  // the positions of the integers among the bound values, here 1 and 3.
  Sql sql = engine.InsertRowsStatement(shape, rows, 1, 2);
  EXPECT_EQ(sql.text, "INSERT INTO PO_GROUP (RecipientAddress,GroupStatus) VALUES (?,?),(?,?)");
  EXPECT_EQ(sql.params, (std::vector<std::string>{"it's", "-1", "c", "3"}));
  EXPECT_EQ(sql.numbers, (std::vector<size_t>{1, 3}));
  // Within SQLite's 999 markers, SQL Server's 1,000 rows.
  EXPECT_EQ(Engine::RowsPerInsert(shape, 999), 499u);
  // With two columns the markers would allow 8,000 rows, so the row limit decides. A table wider
  // than the marker limit would divide to zero, and the next check shows that the result never
  // drops below one row.
  EXPECT_EQ(Engine::RowsPerInsert(shape, 16000), 1000u);
  EXPECT_EQ(Engine::RowsPerInsert(TableShape{"T", std::vector<const char*>(1200, "C")}, 999), 1u);
}

TEST(OdbcStatements, BothDialectsShapeTheSingleRowAndPagingStatements) {
  TableShape shape{"PO_GROUP", {"RecipientAddress", "GroupStatus"}};
  Sql where;
  AddWhereEquals(where, "RecipientAddress", "x@y");

  struct Case {
    const char* provider;
    const char* selectOne;
    const char* afterId;
    const char* count;
  } cases[] = {
      {"SQL Server", "SELECT TOP 1 ID,RecipientAddress,GroupStatus FROM PO_GROUP WHERE ((RecipientAddress=?))",
       "SELECT TOP 256 ID,RecipientAddress,GroupStatus FROM PO_GROUP WHERE ((RecipientAddress=?) AND (ID>?)) ORDER BY ID",
       "SELECT TOP 1 count(*) AS RowCount FROM PO_GROUP WHERE ((RecipientAddress=?))"},
      {"mysql", "SELECT ID,RecipientAddress,GroupStatus FROM PO_GROUP WHERE ((RecipientAddress=?)) LIMIT 1",
       "SELECT ID,RecipientAddress,GroupStatus FROM PO_GROUP WHERE ((RecipientAddress=?) AND (ID>?)) ORDER BY ID LIMIT 256",
       "SELECT count(*) AS RowCount FROM PO_GROUP WHERE ((RecipientAddress=?)) LIMIT 1"},
  };
  for (const Case& c : cases) {
    std::string area = "Test\\Dialect " + std::string(c.provider);
    // The provider name picks the dialect: TOP after SELECT for "SQL Server", LIMIT at the end for
    // "mysql". Each provider gets an area of its own, so the two cases do not share settings.
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kRoot + "\\" + area, "Current Provider", c.provider));
    Engine engine(area);
    // No DSN: nothing to connect to, the texts are all there is to see.
    engine.Load();
    EXPECT_EQ(engine.SelectOne(shape, where).text, c.selectOne);
    // The last ID is bound as an integer after the match's texts.
    const Sql afterId = engine.SelectAfterId(shape, where, 7, 256);
    EXPECT_EQ(afterId.text, c.afterId);
    EXPECT_EQ(afterId.params, (std::vector<std::string>{"x@y", "7"}));
    EXPECT_EQ(afterId.numbers, (std::vector<size_t>{1}));
    EXPECT_EQ(engine.CountStatement(shape, "RowCount", where).text, c.count);
    EXPECT_EQ(engine.InsertStatement(shape, {InsertValue::Text("it's"), InsertValue::Number(-1)}).text,
              "INSERT INTO PO_GROUP (RecipientAddress,GroupStatus) VALUES (?,-1)");
    // The same clause serves as set list and as match, since only the assembly of the text is
    // checked. The set list is taken over as it stands, parentheses included; this statement is
    // never run.
    EXPECT_EQ(engine.UpdateStatement(shape, where, where).text,
              "UPDATE PO_GROUP SET (RecipientAddress=?) WHERE ((RecipientAddress=?))");
    // An empty match leaves out WHERE altogether, so the statement covers the whole table. Callers
    // that build a clause from optional values must know that skipping every term leads here.
    EXPECT_EQ(engine.DeleteStatement(shape, Sql{}).text, "DELETE FROM PO_GROUP");
    EXPECT_EQ(engine.SelectAll(shape, Sql{}).text, "SELECT ID,RecipientAddress,GroupStatus FROM PO_GROUP ORDER BY ID");
  }
}

TEST(OdbcConnectionStrings, ValuesAreBracedWhenTheyCouldEndTheAttribute) {
  EXPECT_EQ(QuoteConnectionValue("plain"), "plain");
  EXPECT_EQ(QuoteConnectionValue("a;DRIVER=evil"), "{a;DRIVER=evil}");
  // A closing brace inside a braced value is doubled, so it cannot end the value early. An empty
  // value is braced too, giving {}.
  EXPECT_EQ(QuoteConnectionValue("x}y"), "{x}}y}");
  EXPECT_EQ(QuoteConnectionValue(""), "{}");
  // The password here contains a semicolon and a doubled brace. Cutting at the first semicolon
  // would leave its tail in the text, so the braces have to be followed to the real end. The next
  // line shows that the long key name is removed too, whatever its letter case.
  EXPECT_EQ(WithoutPassword("DSN=a;UID=u;PWD={se;cr}}et};X=1"), "DSN=a;UID=u;X=1");
  EXPECT_EQ(WithoutPassword("Driver=x;password=s"), "Driver=x");
}

// One key is built up step by step and read again after each change, so every check depends on the
// values set before it. The order of the steps shows which setting wins.
TEST(OdbcSettings, ConnectionStringFormsInOrderOfPrecedence) {
  const std::string area = "Test\\Settings";
  const std::string key = kRoot + "\\" + area;
  // Stands in for the real cipher: just one stored text decrypts, and anything else reports
  // failure. This lets the test choose between a readable and an unreadable password.
  auto decrypt = [](const std::string& stored, std::string& plain) {
    if (stored != "cipher") return false;
    plain = "p;w}d";
    return true;
  };
  auto read = [&] { return ReadConnectionSettings(area, decrypt); };

  // What an earlier run left would stand for the settings asked about.
  zv::reg::deleteKey(Hive::LocalMachine, key);
  EXPECT_EQ(read().connectionString, "");  // no provider
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Server"));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Server", "DSN", "main db"));
  // With neither a user nor a "Trusted Connection" value stored, the Windows login is assumed. The
  // provider name "Server" selects the SQL Server dialect.
  EXPECT_EQ(read().connectionString, "DSN=main db;Trusted_Connection=yes");
  EXPECT_EQ(read().dialect, Dialect::SqlServer);

  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, key + "\\Server", "Trusted Connection", 0));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Server", "UserName", "ad;min"));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Server", "Password", "cipher"));
  ConnectionSettings user = read();
  // The user name ad;min is braced inside the connection string, but the separate userName field
  // keeps it as stored.
  EXPECT_EQ(user.connectionString, "DSN=main db;UID={ad;min};PWD={p;w}}d}");
  EXPECT_EQ(user.userName, "ad;min");

  // A stored password that does not decrypt: no connection at all.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Server", "Password", "p;w}d"));
  EXPECT_EQ(read().connectionString, "");

  // A full data source wins over the single settings. The password stored in the step before still
  // does not decrypt, yet it no longer matters, because the string is used as it is.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Server", "Data Source", "DSN=other"));
  EXPECT_EQ(read().connectionString, "DSN=other");

  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "MySql"));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\MySql", "DSN", "m"));
  // The trusted login is not added for this provider: a DSN alone gives just the DSN.
  EXPECT_EQ(read().connectionString, "DSN=m");
  EXPECT_EQ(read().dialect, Dialect::MySql);
}

// Encrypts with the library's own export and decrypts through the engine, so the two must agree on
// cipher, encoding and pass phrase.
TEST(OdbcSettings, PasswordsStoredWithTheSystemOptionsCipherAreReadBack) {
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  void* so = tabtest::BuiltLibrary("ZVAISO.so");
  auto encrypt = reinterpret_cast<int (*)(char*, char*, char*)>(::dlsym(so, "EncryptString"));
  ASSERT_NE(encrypt, nullptr);
  // The export takes writable char pointers, so phrase and text are passed as local arrays rather
  // than as constants.
  char phrase[64], plain[] = "s3cret;x", cipher[1024] = {};
  std::snprintf(phrase, sizeof phrase, "%s", kPasswordPassPhrase);
  ASSERT_EQ(encrypt(phrase, plain, cipher), 1);
  std::string back;
  ASSERT_TRUE(DecryptWithSystemOptions(cipher, back));
  EXPECT_EQ(back, "s3cret;x");
  EXPECT_FALSE(DecryptWithSystemOptions("not base64 at all!", back));

  // An installation's own pass phrase replaces the default.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\Providers", kPasswordPassPhraseSetting,
                                 "our own phrase"));
  // Cleared first because it still holds the right password from the earlier call, which a failing
  // decryption might leave in place. The result code is not checked: a wrong phrase may fail or
  // yield other text, and what counts is that the password does not come back.
  back.clear();
  DecryptWithSystemOptions(cipher, back);
  EXPECT_NE(back, "s3cret;x");
  char own[] = "our own phrase", ownCipher[1024] = {};
  ASSERT_EQ(encrypt(own, plain, ownCipher), 1);
  ASSERT_TRUE(DecryptWithSystemOptions(ownCipher, back));
  EXPECT_EQ(back, "s3cret;x");
  // The setting applies to all providers, so leaving it behind would make passwords stored under
  // the default phrase unreadable for later tests.
  zv::reg::deleteValue(Hive::LocalMachine, std::string(kRoot) + "\\Providers", kPasswordPassPhraseSetting);
}

TEST(OdbcFailures, OnlyDuplicateKeysAreAlreadyThereAndAServerThatIsGoneIsALostConnection) {
  // Neither code is enough alone. HY000 occurs with all three outcomes and is told apart by the
  // native number, while 08003 is a lost connection even with native number 0. The outcome matters
  // to callers: a lost connection is given up, whereas a failed statement leaves it in use.
  struct Case {
    const char* state;
    int32_t native;
    Outcome outcome;
  } cases[] = {
      {"23000", 2601, Outcome::AlreadyThere}, {"23000", 2627, Outcome::AlreadyThere},
      {"23000", 1062, Outcome::AlreadyThere}, {"HY000", 19, Outcome::AlreadyThere},
      {"42000", 1064, Outcome::Failed},       {"42000", 102, Outcome::Failed},
      {"HY000", 1, Outcome::Failed},          {"08S01", 2006, Outcome::ConnectionLost},
      {"08003", 0, Outcome::ConnectionLost},  {"HY000", 0, Outcome::Failed},
      // The MariaDB driver's own numbers for a server that is gone.
      {"HY000", 5014, Outcome::ConnectionLost}, {"HY000", 5013, Outcome::ConnectionLost},
      {"HY000", 2006, Outcome::ConnectionLost}, {"HY000", 2013, Outcome::ConnectionLost},
      {"HY000", 2002, Outcome::ConnectionLost},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyDiagnostic(c.state, c.native), c.outcome) << c.state << " " << c.native;
}

// Gives each test a configured area and an empty log capture, which is shared by the whole
// process. The connection mode is removed afterwards because some tests switch it to 1, and the
// others rely on engines sharing one connection.
class OdbcConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    odbctest::ConfigureArea(area);
    odbctest::LogCapture::clear();
  }
  void TearDown() override { zv::reg::deleteValue(Hive::LocalMachine, kRoot + "\\Providers", "Connection Mode"); }
  const std::string area = "Test\\Connections";
};

TEST_F(OdbcConnections, SharedModeHandsOutOneConnectionAndPerOperationModeANewOne) {
  Engine shared(area);
  shared.Load();
  ConnectionPtr a = shared.Acquire(), b = shared.Acquire();
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);

  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kRoot + "\\Providers", "Connection Mode", 1));
  Engine perOperation(area);
  perOperation.Load();
  // Both connections are held at the same time. Had the first been released before the second was
  // made, the new object could have the old address and the comparison would say nothing.
  ConnectionPtr c = perOperation.Acquire(), d = perOperation.Acquire();
  ASSERT_TRUE(c && d);
  EXPECT_NE(c, d);
}

TEST_F(OdbcConnections, ABadStatementFailsAndLeavesTheSharedConnectionInUse) {
  Engine engine(area);
  // The three answers are 2 for a missing callback, 1 when a callback is taken on, and 0 when the
  // same registration is repeated.
  EXPECT_EQ(engine.SetLoggingFunction(1, nullptr, 2, 3), 2);
  EXPECT_EQ(engine.SetLoggingFunction(1, odbctest::LogCapture::callback, 2, 3), 1);
  EXPECT_EQ(engine.SetLoggingFunction(1, odbctest::LogCapture::callback, 2, 3), 0);
  engine.Load();
  ConnectionPtr connection = engine.Acquire();
  ASSERT_TRUE(connection);
  Sql bad;
  bad.append("SELEKT nothing FROM nowhere");
  Statement stmt;
  // A syntax error must be classed as Failed and not as a lost connection, or one bad statement
  // would cost every thread the shared connection. The same Statement object is used again below
  // and must work after the failure.
  EXPECT_EQ(engine.Run(connection, StatementKind::Write, bad, stmt), Outcome::Failed);
  EXPECT_TRUE(odbctest::LogCapture::contains("ZV-IXXXX: Getting error details."));
  EXPECT_TRUE(odbctest::LogCapture::contains("ZV-IXXXX: Database Connection Failed"));
  EXPECT_EQ(engine.Acquire(), connection);  // not given up
  EXPECT_TRUE(connection->connected());
  Sql good;
  good.append("SELECT count(*) FROM POSTOFFICE");
  EXPECT_EQ(engine.Run(connection, StatementKind::Scrolling, good, stmt), Outcome::Success);
}

TEST_F(OdbcConnections, GivingUpTheSharedConnectionLeavesItToTheThreadsStillUsingIt) {
  ASSERT_TRUE(odbctest::Execute("INSERT INTO POSTOFFICE (Name,Status,Account) VALUES ('a',1,'a')"));
  ASSERT_TRUE(odbctest::Execute("INSERT INTO POSTOFFICE (Name,Status,Account) VALUES ('b',1,'b')"));
  Engine engine(area);
  engine.Load();
  // The cursor keeps its own reference to the connection it was opened on. That reference, not the
  // engine, keeps the connection open once the engine gives it up.
  OpenCursor cursor;
  Sql query;
  query.append("SELECT ID,Name FROM POSTOFFICE ORDER BY Name");
  ASSERT_TRUE(OpenCursorQuery(engine, cursor, query));
  ASSERT_TRUE(CursorNext(engine, cursor));
  ConnectionPtr old = cursor.connection;

  // Only the engine's hold on the connection ends here. The next Acquire opens another one, while
  // the cursor, standing on "a", can still move on to "b".
  engine.GiveUpShared(old);
  ConnectionPtr fresh = engine.Acquire();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, old);
  EXPECT_TRUE(old->connected());
  ASSERT_TRUE(CursorNext(engine, cursor));  // the running statement goes on
  char name[8];
  Engine::GetText(cursor.stmt, 2, name, sizeof name);
  EXPECT_STREQ(name, "b");
  // Closed before the tables are emptied, since a read that is still open can hold a lock in
  // SQLite.
  cursor.close();
  odbctest::EmptyTables();
}

// Separate adds in a row: one connection, each statement text prepared once
// and executed again with new values, every add stored on its own, and a
// duplicate key neither losing the row nor spoiling the kept statement.
TEST_F(OdbcConnections, RepeatedStatementsUseOneConnectionAndArePreparedOnce) {
  Engine engine(area);
  engine.Load();
  const TableShape shape{"POSTOFFICE", {"Name", "Status", "Account"}, "ID"};
  auto add = [&](const std::string& name) {
    Statement stmt;
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return Outcome::Failed;
    // The status is written into the statement text as a number, while name and account are bound.
    // As the status is 1 each time, the text stays the same and the prepared statement can be used
    // again.
    return engine.Run(connection, StatementKind::Write,
                      engine.InsertStatement(shape, {InsertValue::Text(name.c_str()), InsertValue::Number(1),
                                                     InsertValue::Text("acct")}),
                      stmt);
  };
  // Returns an empty string both when the query fails and when no row matches. The name is column
  // 2 because every select puts the ID first.
  auto get = [&](const std::string& name) {
    Sql where;
    AddWhereEquals(where, "Name", name.c_str());
    Statement stmt;
    if (engine.Run(engine.Acquire(), StatementKind::SingleRow, engine.SelectOne(shape, where), stmt) !=
            Outcome::Success ||
        !engine.Fetch(stmt))
      return std::string();
    char found[32];
    Engine::GetText(stmt, 2, found, sizeof found);
    return std::string(found);
  };
  for (int i = 0; i < 100; ++i) {
    const std::string name = "po" + std::to_string(i);
    ASSERT_EQ(add(name), Outcome::Success) << name;
    ASSERT_EQ(get(name), name);
    // By now "po10" has long been stored, so this add hits the duplicate key. The loop then goes
    // on with the same insert text, which shows that the kept statement still works, and the final
    // count stays at 100.
    if (i == 50) {
      ASSERT_EQ(add("po10"), Outcome::AlreadyThere);
    }
  }
  EXPECT_EQ(get("po-none"), "");
  EXPECT_EQ(odbctest::Count("POSTOFFICE"), 100);
  EXPECT_EQ(odbctest::Count("POSTOFFICE", "Name = 'po99' AND Account = 'acct'"), 1);
  EXPECT_EQ(engine.connectionsOpened(), 1u);
  EXPECT_LE(engine.statementsPrepared(), 3u);  // the insert, the select (a driver may redo one)
  odbctest::EmptyTables();
}

TEST_F(OdbcConnections, TheOpenLineNeverShowsThePassword) {
  const std::string provider = kRoot + "\\" + area + "\\MySQL";
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, provider, "Data Source",
                                 std::string("DSN=") + odbctest::kDsn + ";UID=someone;PWD=hunter2"));
  Engine engine(area);
  engine.SetLoggingFunction(0, odbctest::LogCapture::callback, 0, 0);
  engine.Load();
  EXPECT_TRUE(engine.Acquire());
  zv::reg::deleteValue(Hive::LocalMachine, provider, "Data Source");
  // The logged line repeats the data source without its password. USER is empty because the name
  // came inside the data source and not from the separate user setting.
  EXPECT_TRUE(odbctest::LogCapture::contains("ZV-IXXXX: Open DB Connection (DSN:DSN=zvtest;UID=someone; USER:)"));
  EXPECT_FALSE(odbctest::LogCapture::contains("hunter2"));
}

TEST_F(OdbcConnections, FailedConnectsReachTheEventLogAsEventLogStatusSays) {
  const std::string provider = kRoot + "\\" + area + "\\MySQL";
  const std::string providers = kRoot + "\\Providers";
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, provider, "Data Source", "DSN=no such source;PWD=hunter2"));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, providers, "Connection Mode", 1));  // no guarded pauses
  Engine engine(area);
  engine.SetLoggingFunction(0, odbctest::LogCapture::callback, 0, 0);
  engine.Load();
  auto events = [] { return tabtest::CountEventsStartingWith("FAILURE: (SQLDriverConnect), Module: "); };
  int before = events();
  struct Step {
    uint32_t status;
    int added;  // by two failed connects
  } steps[] = {{1, 1}, {2, 2}, {0, 0}, {1, 0}};  // status 1: only the first failure since load
  for (const Step& s : steps) {
    ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, providers, "Event Log Status", s.status));
    EXPECT_FALSE(engine.Acquire());
    EXPECT_FALSE(engine.Acquire());
    EXPECT_EQ(events() - before, s.added) << s.status;
    before = events();
  }
  zv::reg::deleteValue(Hive::LocalMachine, providers, "Event Log Status");
  zv::reg::deleteValue(Hive::LocalMachine, provider, "Data Source");
  EXPECT_TRUE(odbctest::LogCapture::contains("ZV-IXXXX: Database Command (SQLDriverConnect) Failed; Error: -1"));
  EXPECT_FALSE(odbctest::LogCapture::contains("hunter2"));
  // Searches every event in the log, not just the new ones, for the password from the data source.
  for (const auto& event : zv::eventlog::readEvents())
    for (const auto& text : event.strings) EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

// A private MariaDB server that stops while the shared connection is open:
// the next statement is a lost connection, told in the event log with the
// driver's own words, and the dead connection is not handed out again.
TEST_F(OdbcConnections, AServerThatGoesDownIsAnErrorEventWithTheDriversMessage) {
  const std::string server = testsupport::FindExecutable({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"});
  const std::string driver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
  ZV_REQUIRE_DEPENDENCY(!server.empty() && access(driver.c_str(), R_OK) == 0,
                        "the MariaDB server and its ODBC driver (packages mariadb-server, odbc-mariadb)");
  const std::string folder = odbctest::TestHome() + "/going-away";
  const std::string script = std::string(ZV_SOURCE_DIR) + "/providers/odbc/tests/mariadb_server.sh";
  const auto started = testsupport::RunProgram({"bash", script, "start", folder}, folder + ".out", 180000);
  ASSERT_EQ(started.exitCode, 0) << started.output;
  const std::string provider = kRoot + "\\" + area + "\\MySQL";
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, provider, "Data Source",
                                 "DRIVER=" + driver + ";SOCKET=" + folder + "/mysqld.sock;UID=root"));
  Engine engine(area);
  engine.Load();
  ConnectionPtr connection = engine.Acquire();
  ASSERT_TRUE(connection);
  Sql probe;
  probe.append("SELECT 1");
  Statement stmt;
  // Proves that the connection works before the server stops, so the later failure can only come
  // from the stop. The statement is reset so that no open result is left on the connection.
  ASSERT_EQ(engine.Run(connection, StatementKind::Scrolling, probe, stmt), Outcome::Success);
  stmt.reset();

  const auto events = [] { return tabtest::CountEventsStartingWith("FAILURE: (SELECT 1), Module: "); };
  const int before = events();
  const auto stopped = testsupport::RunProgram({"bash", script, "stop", folder}, folder + ".stop", 120000);
  ASSERT_EQ(stopped.exitCode, 0) << stopped.output;
  // The same text on the same connection must now report a lost connection, not a plain failure,
  // and add exactly one event.
  EXPECT_EQ(engine.Run(connection, StatementKind::Scrolling, probe, stmt), Outcome::ConnectionLost);
  EXPECT_EQ(events() - before, 1);
  bool driverWords = false;
  // Looks for an event that names this statement and also carries the driver's own message prefix.
  // A general failure text without the driver's words would not be enough.
  for (const auto& event : zv::eventlog::readEvents())
    for (const auto& text : event.strings)
      if (text.rfind("FAILURE: (SELECT 1)", 0) == 0 && text.find("Error: [ma-") != std::string::npos) driverWords = true;
  EXPECT_TRUE(driverWords);
  EXPECT_FALSE(engine.Acquire());  // no dead connection handed out; the server is down
  // A stored data source takes precedence over a DSN and outlives the test, so it would keep
  // pointing this area at the stopped server.
  zv::reg::deleteValue(Hive::LocalMachine, provider, "Data Source");
}

// With no provider the connection string is empty, and Acquire answers with an empty pointer that
// callers have to check before use.
TEST_F(OdbcConnections, WithoutAProviderNothingConnects) {
  Engine engine("Test\\Nothing Configured");
  engine.Load();
  EXPECT_FALSE(engine.Acquire());
}

}  // namespace
