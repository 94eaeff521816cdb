// LIST, LSUB, NAMESPACE, SUBSCRIBE and UNSUBSCRIBE against zvimaps over
// loopback, on a mailbox with known folders and public folders; names that
// try to leave the mailbox are refused with nothing touched; python3's
// imaplib lists and subscribes as a real client.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lock_file.h"
#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;

// Clients see this directory as the folder "Public": Shared/Team made below it comes back from
// LIST as Public/Shared/Team.
std::string publicRoot() { return MailRoot() + "/" + kPostoffice + "/PUBROOT"; }
// Where the tests look for Subscription.TAB and its companion files. It is kept apart from
// MailboxDirectory(), so removing it clears the subscriptions and leaves the folders alone.
std::string subscriptionDirectory() {
  return HomePath(std::string("config/POSTOFFICES/") + kPostoffice + "/MAILBOXES/" + kMailbox);
}

// Arguments are the port, the login name and the password. imaplib puts mailbox arguments on the
// wire as given, so 'Sent Items' arrives without quotes and the '' reference arrives as nothing
// between two spaces. When a reply has no untagged lines imaplib returns [None], which the "if
// line" filters drop.
constexpr const char* kImaplibScript = R"(import imaplib, sys
client = imaplib.IMAP4('127.0.0.1', int(sys.argv[1]))
client.login(sys.argv[2], sys.argv[3])
status, lines = client.list()
print(status)
for line in lines:
    print(line.decode())
status, lines = client.list('', 'INBOX/%')
print(status, [line.decode() for line in lines if line])
print(client.subscribe('Sent Items')[0])
status, lines = client.lsub()
print(status, [line.decode() for line in lines if line])
print(client.unsubscribe('Sent Items')[0])
print(client.logout()[0])
)";

// One server and one folder tree serve the whole suite, while each test gets its own logged-in
// connection. Tests compare complete listings, so a test that adds folders has to remove them
// again before it ends.
class ImapFolderListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    // "Sent" and "Sent Items" share a prefix, and Archive/2023/Q1 gives a chain of three levels,
    // since the parents are created too. Contacts, Calendar and .hidden exist on disk but appear
    // in no expected listing, so showing one of them fails the "LIST *" cases.
    for (const char* folder : {"INBOX/Sub1", "Sent/2024", "Sent Items", "Drafts", "Archive/2023/Q1", "Contacts",
                               "Calendar", ".hidden"})
      fs::create_directories(MailboxDirectory() + "/" + folder);
    // A plain file among the folders: LIST must answer its exact name with no line.
    testsupport::WriteBytes(MailboxDirectory() + "/NotAFolder.txt", "x");
    fs::create_directories(publicRoot() + "/Shared/Team");
    // What a name leading out of the mailbox would reach.
    fs::create_directories(MailRoot() + "/" + kPostoffice + "/MAILROOT/bob/Secret");
    // The first argument is the target and the second the new link, so Link inside the tested
    // mailbox points at bob's directory, which holds Secret.
    fs::create_directory_symlink(MailRoot() + "/" + kPostoffice + "/MAILROOT/bob", MailboxDirectory() + "/Link");
    mainPort_ = ListenOnFreePort();
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  void SetUp() override {
    // Subscriptions are stored in a file and outlive a session. Without this, a test that expects
    // no list yet, or no Subscription.TAB, would depend on which tests ran before it.
    fs::remove_all(subscriptionDirectory());
    ASSERT_FALSE(ConnectGreeted(connection_, mainPort_).empty());
    ASSERT_EQ(LastLine(connection_.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  }
  // The server has ended the session (its folder left the activity
  // registry) once it closes the connection.
  void TearDown() override {
    // If SetUp failed before a connection was made, there is no session to log out of and nothing
    // to wait for.
    if (!connection_.connected()) return;
    connection_.send("z9 LOGOUT\r\n");
    EXPECT_TRUE(connection_.closedWithin(30000));
  }

  // Returns every reply line, with the tagged completion last. The tag is fixed, so expected
  // completions in the tests start with "t1".
  std::vector<std::string> run(const std::string& text) { return connection_.command("t1", text); }

  // Static because the suite setup fills them once, before any fixture object exists.
  static int mainPort_;
  static ImapServer* server_;
  ImapConnection connection_;
};

int ImapFolderListTest::mainPort_ = 0;
ImapServer* ImapFolderListTest::server_ = nullptr;

using Lines = std::vector<std::string>;

// Runs a table of LIST commands and compares whole replies, so the order of the lines counts too:
// the mailbox's own folders come first and Public with its subfolders last. "%" stays within one
// level while "*" can cross "/": "*Sub1" finds INBOX/Sub1, but "%" alone gives top-level names
// only.
TEST_F(ImapFolderListTest, ListForms) {
  // The reference is joined to the pattern with a "/" when it has none: "LIST Archive %" is
  // matched as Archive/% and yields Archive/2023. INBOX is found in any letter case and reported
  // in capitals.
  const struct {
    std::string command;
    // Only the untagged lines; the loop adds the completion. An empty list therefore still demands
    // an OK reply, with no folder in it.
    Lines lines;
  } cases[] = {
      {"LIST \"\" \"\"", {"* LIST (\\Noselect) \"/\" \"\"\r\n"}},
      {"LIST \"\" *",
       {"* LIST (\\HasChildren) \"/\" Archive\r\n", "* LIST (\\HasChildren) \"/\" Archive/2023\r\n",
        "* LIST (\\HasNoChildren) \"/\" Archive/2023/Q1\r\n", "* LIST (\\HasNoChildren) \"/\" Drafts\r\n",
        "* LIST (\\HasChildren) \"/\" INBOX\r\n", "* LIST (\\HasNoChildren) \"/\" INBOX/Sub1\r\n",
        "* LIST (\\HasChildren) \"/\" Sent\r\n", "* LIST (\\HasNoChildren) \"/\" Sent/2024\r\n",
        "* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r\n", "* LIST (\\HasChildren) \"/\" Public\r\n",
        "* LIST (\\HasChildren) \"/\" Public/Shared\r\n", "* LIST (\\HasNoChildren) \"/\" Public/Shared/Team\r\n"}},
      {"LIST \"\" %",
       {"* LIST (\\HasChildren) \"/\" Archive\r\n", "* LIST (\\HasNoChildren) \"/\" Drafts\r\n",
        "* LIST (\\HasChildren) \"/\" INBOX\r\n", "* LIST (\\HasChildren) \"/\" Sent\r\n",
        "* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r\n", "* LIST (\\HasChildren) \"/\" Public\r\n"}},
      {"LIST \"\" Inbox/%", {"* LIST (\\HasNoChildren) \"/\" INBOX/Sub1\r\n"}},
      {"LIST \"\" %/%",
       {"* LIST (\\HasChildren) \"/\" Archive/2023\r\n", "* LIST (\\HasNoChildren) \"/\" INBOX/Sub1\r\n",
        "* LIST (\\HasNoChildren) \"/\" Sent/2024\r\n"}},
      {"LIST \"\" Sent*",
       {"* LIST (\\HasChildren) \"/\" Sent\r\n", "* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r\n"}},
      {"LIST \"\" Public/*",
       {"* LIST (\\HasChildren) \"/\" Public/Shared\r\n", "* LIST (\\HasNoChildren) \"/\" Public/Shared/Team\r\n"}},
      {"LIST \"\" Public/%", {"* LIST (\\HasChildren) \"/\" Public/Shared\r\n"}},
      {"LIST Archive %", {"* LIST (\\HasChildren) \"/\" Archive/2023\r\n"}},
      {"LIST \"\" inbox", {"* LIST (\\HasChildren) \"/\" INBOX\r\n"}},
      {"LIST \"\" \"Sent Items\"", {"* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r\n"}},
      {"LIST \"\" Public", {"* LIST (\\HasChildren) \"/\" Public\r\n"}},
      {"LIST \"\" Nothing", {}},
      {"LIST \"\" NotAFolder.txt", {}},
      {"LIST \"\" Contacts/*", {}},
      // Wildcards before the last level or inside a name.
      {"LIST \"\" Archive/*/Q1", {"* LIST (\\HasNoChildren) \"/\" Archive/2023/Q1\r\n"}},
      {"LIST \"\" %/2%",
       {"* LIST (\\HasChildren) \"/\" Archive/2023\r\n", "* LIST (\\HasNoChildren) \"/\" Sent/2024\r\n"}},
      {"LIST \"\" *Sub1", {"* LIST (\\HasNoChildren) \"/\" INBOX/Sub1\r\n"}},
      {"LIST \"\" Ar%/%3/Q%", {"* LIST (\\HasNoChildren) \"/\" Archive/2023/Q1\r\n"}},
  };
  for (const auto& c : cases) {
    Lines expected = c.lines;
    expected.push_back("t1 OK LIST completed\r\n");
    EXPECT_EQ(run(c.command), expected) << c.command;
  }
}

// Patterns with many wildcards against long names, which a matcher that
// tries every split of the name never finishes, are answered with the
// folders they match (each reply line comes within the client's wait).
TEST_F(ImapFolderListTest, ManyWildcardsAgainstLongNamesAreAnswered) {
  // Seven wildcards can share out up to 100 letters in C(107,7), about 26 billion, ways. A pattern
  // ending in "b" fails on all of them, so trying each split would never answer in time.
  const std::string longName(100, 'a');
  const std::string deepName(61, 'a');
  fs::create_directories(MailboxDirectory() + "/" + longName);
  fs::create_directories(MailboxDirectory() + "/Deep/" + deepName);
  std::string many;
  // Even steps add "%" and odd steps "*", giving "%*%*" and so on, 24 wildcards long. Because it
  // contains "*", it can also match across a "/".
  for (int i = 0; i < 24; ++i) many += i % 2 ? "*" : "%";
  const std::string longLine = "* LIST (\\HasNoChildren) \"/\" " + longName + "\r\n";
  const std::string deepLine = "* LIST (\\HasNoChildren) \"/\" Deep/" + deepName + "\r\n";
  // No folder name ends in "b", so those patterns must come back empty. Those ending in "a" show
  // that the matcher still finds what it should: "%%%%%%%a" gives only the long top-level name, as
  // "%" cannot reach below Deep.
  const struct {
    std::string command;
    Lines lines;
  } cases[] = {
      {"LIST \"\" \"%%%%%%b\"", {}},
      {"LIST \"\" \"%%%%%%%b\"", {}},
      {"LIST \"\" \"%%%%%%%a\"", {longLine}},
      {"LIST \"\" \"" + many + "b\"", {}},
      {"LIST \"\" \"Deep/" + many + "b\"", {}},
      {"LIST \"\" \"Deep/" + many + "a\"", {deepLine}},
      {"LIST \"\" \"%/" + many + "a\"", {deepLine}},
      {"LIST \"\" \"*a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%b\"", {}},
  };
  for (const auto& c : cases) {
    Lines expected = c.lines;
    expected.push_back("t1 OK LIST completed\r\n");
    EXPECT_EQ(run(c.command), expected) << c.command;
  }
  // LSUB matches against the subscription list and not the folders on disk, so the long name has
  // to be subscribed before the same patterns can be tried there.
  EXPECT_EQ(run("SUBSCRIBE " + longName), Lines{"t1 OK SUBSCRIBE completed\r\n"});
  EXPECT_EQ(run("LSUB \"\" \"" + many + "b\""), Lines{"t1 OK LSUB completed\r\n"});
  // LSUB puts every name in quotes, while the LIST lines above quote only a name with a space,
  // hence a separate expected line here.
  EXPECT_EQ(run("LSUB \"\" \"" + many + "a\""),
            (Lines{"* LSUB () \"/\" \"" + longName + "\"\r\n", "t1 OK LSUB completed\r\n"}));
  // The suite's other tests expect exact listings, which these two folders would change.
  fs::remove_all(MailboxDirectory() + "/" + longName);
  fs::remove_all(MailboxDirectory() + "/Deep");
}

// A client that asks for a long listing or search and leaves at once ends
// the command's work: the server says so in its debug log and serves the
// next client. (The commands follow a SELECT that waits for the folder's
// index lock, which this test holds until the client has closed, so the
// client is gone before they begin however the two processes are run.)
TEST_F(ImapFolderListTest, AClientThatLeavesEndsItsCommand) {
  const std::string many = MailboxDirectory() + "/Many";
  // The first call also creates Many itself. The folders are named 0 to 199, and the check after
  // the loop looks up the last one.
  for (int i = 0; i < 200; ++i) fs::create_directories(many + "/" + std::to_string(i));
  // Reads all log files afresh on each call, because the server keeps writing while the test
  // waits.
  auto debugLog = [] {
    std::string text;
    for (const auto& [path, file] : FilesBelow(LogDirectory())) text += file;
    return text;
  };
  for (const std::string command : {"LIST", "SEARCH"}) {
    SCOPED_TRACE(command);
    // The command name is part of the text, so the line logged in the LIST round cannot satisfy
    // the SEARCH round.
    const std::string marker = "Command=[" + command + "] Host=[127.0.0.1] The client has gone: the command ends.";
    // The line must be absent beforehand, or finding it later would prove nothing about this
    // round.
    EXPECT_EQ(debugLog().find(marker), std::string::npos);
    // A folder without an index yet: its SELECT makes one under the lock.
    const std::string held = MailboxDirectory() + "/Held" + command;
    // Three small messages whose text does not contain "nothing", the word the SEARCH command
    // looks for.
    for (int i = 1; i <= 3; ++i)
      testsupport::WriteBytes(held + "/" + std::to_string(i) + ".MAI", "Subject: s\r\n\r\nbody\r\n");
    ImapConnection leaving;
    ASSERT_FALSE(ConnectGreeted(leaving, mainPort_).empty());
    // All three commands go out in one write without reading replies. The client could not wait
    // for the SELECT reply anyway, as that is held up by the lock.
    const std::string script = "a1 " + kAliceLogin + "\r\na2 SELECT Held" + command + "\r\n" +
                               (command == "LIST" ? "a3 LIST \"\" \"Many/*\"\r\n" : "a3 SEARCH BODY nothing\r\n");
    const std::string lockPath = held + "/_index.blk";
    int lock = -1;
    // Taken before anything is sent; otherwise SELECT could finish and the third command start
    // while the client is still connected.
    ASSERT_EQ(zv::lockfile::take(lockPath, 0644, lock), zv::lockfile::Take::Taken);
    // The result is kept and asserted only after the release. An ASSERT here would return from the
    // test with the lock still held and the server's SELECT waiting on it.
    const bool sent = leaving.send(script);
    // The close has to come before the release, so that the connection is already gone when SELECT
    // gets the lock and the next command begins.
    leaving.close();
    zv::lockfile::release(lock, lockPath);
    ASSERT_TRUE(sent);
    // The server works through the remaining commands in its own time, so the log is polled for up
    // to 30 seconds.
    EXPECT_TRUE(WaitFor([&] { return debugLog().find(marker) != std::string::npos; }, 30000));
    fs::remove_all(held);
  }
  // Asked on the fixture's own connection, which was open throughout: the server still answers it
  // after both abandoned sessions.
  EXPECT_EQ(run("LIST \"\" Many/199"), (Lines{"* LIST (\\HasNoChildren) \"/\" Many/199\r\n", "t1 OK LIST completed\r\n"}));
  fs::remove_all(many);
}

// A client that syncs every folder LIST offers (mbsync with Patterns *)
// selects each one, Public too while its root does not exist yet.
TEST_F(ImapFolderListTest, EveryListedFolderCanBeSelected) {
  const std::string away = publicRoot() + ".away";
  // Moved aside rather than deleted, so that Shared/Team can be put back for the other tests.
  fs::rename(publicRoot(), away);
  Lines names;
  for (const std::string& line : run("LIST \"\" *")) {
    const size_t at = line.find("\"/\" ");
    // Skips the tagged completion and anything else that is not a LIST line.
    if (line.rfind("* LIST ", 0) != 0 || at == std::string::npos) continue;
    // The name starts 4 characters after the delimiter's opening quote and stops before the final
    // CR LF. For Drafts, the quote is at 24 and the line is 36 long, so 36 - 24 - 6 = 6 characters
    // are taken from 28. Quotes around "Sent Items" are kept, so the name can go straight into
    // SELECT.
    names.push_back(line.substr(at + 4, line.size() - at - 6));
  }
  // Without this check the loop below would pass even if Public had not been offered at all.
  EXPECT_NE(std::find(names.begin(), names.end(), "Public"), names.end()) << testing::PrintToString(names);
  for (const std::string& name : names)
    EXPECT_EQ(LastLine(run("SELECT " + name)), "t1 OK [READ-WRITE] SELECT completed\r\n") << name;
  // The last SELECT's registry line is written once the next command answers.
  EXPECT_EQ(LastLine(run("NOOP")), "t1 OK NOOP completed\r\n");
  // Selecting Public may have created the root anew, and a rename onto a directory with content
  // fails. If nothing was created, remove_all simply does nothing.
  fs::remove_all(publicRoot());
  fs::rename(away, publicRoot());
  // A name below a folder that does not exist yet makes it.
  EXPECT_EQ(run("CREATE New/Deeper"), Lines{"t1 OK CREATE completed\r\n"});
  EXPECT_TRUE(fs::is_directory(MailboxDirectory() + "/New/Deeper"));
  // New came into being as the parent of New/Deeper, so creating it by name now is refused.
  EXPECT_EQ(run("CREATE New"), Lines{"t1 NO CREATE folder already exists\r\n"});
  fs::remove_all(MailboxDirectory() + "/New");
}

// What is in one listing and not in the other, for a failure's message.
std::string differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Entries found only in the first list get "-", those only in the second "+". Order and repeats
  // are ignored, so two lists can compare unequal and still give an empty text.
  std::string out;
  for (const std::string& entry : a)
    if (std::find(b.begin(), b.end(), entry) == b.end()) out += " -" + entry;
  for (const std::string& entry : b)
    if (std::find(a.begin(), a.end(), entry) == a.end()) out += " +" + entry;
  return out;
}

TEST_F(ImapFolderListTest, NamesLeadingOutOfTheMailboxAreRefusedAndTouchNothing) {
  // Sessions other than the fixture's (a public folder keeps its registry
  // in the public root) leave the activity registry as they end, which may
  // be after this test began.
  ASSERT_TRUE(testsupport::WaitFor(
      [] {
        std::error_code error;
        // Folders can vanish during the walk, so errors go into the code instead of being thrown.
        // Any error makes the check return false and WaitFor walk the tree again. The iterator
        // does not follow directory links, so Link is not entered.
        for (fs::recursive_directory_iterator it(MailRoot(), error), end; !error && it != end; it.increment(error))
          if (it->path().filename().string().rfind("_activity", 0) == 0) return false;
        return !error;  // read again when a folder went meanwhile
      },
      30000));
  // The snapshot starts at the mail root, so it covers bob's directory and the public root as well
  // as the tested mailbox.
  const auto before = testsupport::ListBelow(MailRoot());
  // Covers ".." at the start, middle and end, behind Public and Inbox, with backslashes and with
  // wildcards, besides "./" and an empty level as in "Inbox//Sub1".
  for (const std::string name : {"..", "../bob", "x/..", "Public/..", "Public/../..", "Inbox/../../bob", "Inbox\\..\\..",
                                 "./Inbox", "Inbox//Sub1", "../bob/*", "x/../*", "Public/../*", "../%", "Public/../%",
                                 "../bob/Secret"}) {
    // LIST gives no hint of a refusal: it completes with no lines, just as for a folder that does
    // not exist. SUBSCRIBE and UNSUBSCRIBE answer NO.
    EXPECT_EQ(run("LIST \"\" \"" + name + "\""), Lines{"t1 OK LIST completed\r\n"}) << name;
    // The same name as the reference, with a harmless pattern, so that it cannot get in through
    // the joined name either.
    EXPECT_EQ(run("LIST \"" + name + "\" *"), Lines{"t1 OK LIST completed\r\n"}) << name;
    EXPECT_EQ(run("SUBSCRIBE \"" + name + "\""), Lines{"t1 NO SUBSCRIBE folder name refused\r\n"}) << name;
    EXPECT_EQ(run("UNSUBSCRIBE \"" + name + "\""), Lines{"t1 NO UNSUBSCRIBE folder name refused\r\n"}) << name;
  }
  // A link out of the mailbox is a name like any other, but LIST neither
  // shows it nor follows it.
  for (const std::string name : {"Link", "Link/Secret", "Link/*", "Link/%"})
    EXPECT_EQ(run("LIST \"\" \"" + name + "\""), Lines{"t1 OK LIST completed\r\n"}) << name;
  const auto after = testsupport::ListBelow(MailRoot());
  EXPECT_EQ(after, before) << differences(before, after);
  // SetUp removed the directory, so one accepted SUBSCRIBE would have left this file behind.
  EXPECT_FALSE(fs::exists(subscriptionDirectory() + "/Subscription.TAB"));
}

TEST_F(ImapFolderListTest, SubscriptionsAreKeptInTheListFile) {
  const std::string list = subscriptionDirectory() + "/Subscription.TAB";
  EXPECT_EQ(run("LSUB \"\" *"), Lines{"t1 OK LSUB completed\r\n"}) << "no list yet";
  // The second "inbox" differs only in case from the first entry: it is answered OK but adds no
  // entry.
  for (const char* name : {"INBOX", "\"Sent Items\"", "Archive/2023", "inbox"})
    EXPECT_EQ(run(std::string("SUBSCRIBE ") + name), Lines{"t1 OK SUBSCRIBE completed\r\n"}) << name;
  // Each entry is a name followed by a tab, entries are separated by a newline, and the last has
  // none after it. They stay in the order of subscription.
  EXPECT_EQ(ReadFile(list), "INBOX\t\nSent Items\t\nArchive/2023\t");
  EXPECT_FALSE(fs::exists(subscriptionDirectory() + "/Subscription.BLK"));
  EXPECT_FALSE(fs::exists(subscriptionDirectory() + "/Subscription.TMP"));

  EXPECT_EQ(run("LSUB \"\" *"), (Lines{"* LSUB () \"/\" \"INBOX\"\r\n", "* LSUB () \"/\" \"Sent Items\"\r\n",
                                       "* LSUB () \"/\" \"Archive/2023\"\r\n", "t1 OK LSUB completed\r\n"}));
  // A "%" above a subscribed name lists its superior as \Noselect.
  EXPECT_EQ(run("LSUB \"\" %"), (Lines{"* LSUB () \"/\" \"INBOX\"\r\n", "* LSUB () \"/\" \"Sent Items\"\r\n",
                                       "* LSUB (\\Noselect) \"/\" \"Archive\"\r\n", "t1 OK LSUB completed\r\n"}));
  EXPECT_EQ(run("LSUB Archive %"), (Lines{"* LSUB () \"/\" \"Archive/2023\"\r\n", "t1 OK LSUB completed\r\n"}));
  // Letter case does not matter in an LSUB pattern, but the reply shows the name as it was
  // subscribed.
  EXPECT_EQ(run("LSUB \"\" sent*"), (Lines{"* LSUB () \"/\" \"Sent Items\"\r\n", "t1 OK LSUB completed\r\n"}));
  EXPECT_EQ(run("LSUB"), Lines{"t1 BAD LSUB unable to parse mask\r\n"});

  EXPECT_EQ(run("UNSUBSCRIBE \"sent items\""), Lines{"t1 OK UNSUBSCRIBE completed\r\n"});
  EXPECT_EQ(ReadFile(list), "INBOX\t\nArchive/2023\t");
  // The backup holds the list as it stood just before the removal, with Sent Items still in it.
  EXPECT_EQ(ReadFile(subscriptionDirectory() + "/Subscription.BAK"), "INBOX\t\nSent Items\t\nArchive/2023\t");
  // A trailing "/" is ignored, so this removes the entry Archive/2023.
  EXPECT_EQ(run("UNSUBSCRIBE Archive/2023/"), Lines{"t1 OK UNSUBSCRIBE completed\r\n"});
  // The replies differ by cause: NO for a usable name that is not in the list, BAD for "/" or a
  // missing argument.
  EXPECT_EQ(run("UNSUBSCRIBE Nope"), Lines{"t1 NO UNSUBSCRIBE unable to deregister Folder\r\n"});
  EXPECT_EQ(run("UNSUBSCRIBE /"), Lines{"t1 BAD UNSUBSCRIBE unable to deregister Folder\r\n"});
  EXPECT_EQ(run("UNSUBSCRIBE"), Lines{"t1 BAD UNSUBSCRIBE unable to parse folder name\r\n"});
  EXPECT_EQ(run("SUBSCRIBE"), Lines{"t1 BAD SUBSCRIBE unable to parse folder name\r\n"});
  // INBOX is the last entry left after the removals above, so this empties the list.
  EXPECT_EQ(run("UNSUBSCRIBE INBOX"), Lines{"t1 OK UNSUBSCRIBE completed\r\n"});
  EXPECT_EQ(ReadFile(list), "");
  EXPECT_TRUE(fs::exists(list)) << "an emptied list stays";
}

TEST_F(ImapFolderListTest, NamespaceAndTheStateRule) {
  // A single personal namespace with an empty prefix and "/" as delimiter, and NIL for other
  // users' and shared ones. Public is thus reached as an ordinary top-level name.
  EXPECT_EQ(run("NAMESPACE"), (Lines{"* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n", "t1 OK NAMESPACE command completed\r\n"}));
  // A second connection that is greeted but does not log in, so each mailbox command on it must be
  // turned down.
  ImapConnection before;
  ASSERT_FALSE(ConnectGreeted(before, mainPort_).empty());
  for (const char* command : {"NAMESPACE", "LIST \"\" *", "LSUB \"\" *", "SUBSCRIBE INBOX", "UNSUBSCRIBE INBOX"})
    EXPECT_EQ(before.command("b1", command), Lines{"b1 BAD This command cannot be processed in the current state.\r\n"})
        << command;
  // SUBSCRIBE INBOX was among the refused commands and must not have written a list.
  EXPECT_FALSE(fs::exists(subscriptionDirectory() + "/Subscription.TAB"));
}

TEST_F(ImapFolderListTest, PythonImaplibListsAndSubscribes) {
  const std::string script = HomePath("imaplib_folders.py");
  testsupport::WriteBytes(script, kImaplibScript);
  // The arguments after the script path become sys.argv[1] to sys.argv[3]. The login name is built
  // as mailbox@postoffice.
  const ProgramResult r = RunProgram({"/usr/bin/python3", script, std::to_string(mainPort_),
                                      std::string(kMailbox) + "@" + kPostoffice, kPassword});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // imaplib strips "* LIST " and the completion line, so each line starts at the flags. Where the
  // script prints a Python list, Python doubles the backslash and the C++ literal doubles it
  // again, hence four. The full listing also relies on the other tests having removed their
  // folders.
  EXPECT_EQ(r.output,
            "OK\n"
            "(\\HasChildren) \"/\" Archive\n(\\HasChildren) \"/\" Archive/2023\n(\\HasNoChildren) \"/\" Archive/2023/Q1\n"
            "(\\HasNoChildren) \"/\" Drafts\n(\\HasChildren) \"/\" INBOX\n(\\HasNoChildren) \"/\" INBOX/Sub1\n"
            "(\\HasChildren) \"/\" Sent\n(\\HasNoChildren) \"/\" Sent/2024\n(\\HasNoChildren) \"/\" \"Sent Items\"\n"
            "(\\HasChildren) \"/\" Public\n(\\HasChildren) \"/\" Public/Shared\n(\\HasNoChildren) \"/\" Public/Shared/Team\n"
            "OK ['(\\\\HasNoChildren) \"/\" INBOX/Sub1']\n"
            "OK\n"
            "OK ['() \"/\" \"Sent Items\"']\n"
            "OK\n"
            "BYE\n");
}

// With Parameter Mode 1 the arguments are IMAP strings: quoted with escapes,
// or literals.
class ImapFolderArgumentsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    fs::create_directories(MailboxDirectory() + "/Sent Items");
    // The listings asked for below name only Sent Items and the level under INBOX, so these two
    // paths are enough.
    fs::create_directories(MailboxDirectory() + "/INBOX/Sub1");
    port_ = ListenOnFreePort();
    // Set before the server starts, so the mode is in place when it comes up.
    SetImapDword("Parameter Mode", 1);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(port_));
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }
  static int port_;
  static ImapServer* server_;
};

int ImapFolderArgumentsTest::port_ = 0;
ImapServer* ImapFolderArgumentsTest::server_ = nullptr;

TEST_F(ImapFolderArgumentsTest, QuotedAndLiteralArguments) {
  // This fixture has no SetUp of its own, so the test clears old subscriptions itself; the exact
  // file content checked below depends on it.
  fs::remove_all(subscriptionDirectory());
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, port_).empty());
  ASSERT_EQ(LastLine(c.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  EXPECT_EQ(c.command("t1", "LIST \"\" \"Sent Items\""),
            (Lines{"* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r\n", "t1 OK LIST completed\r\n"}));
  // {7} announces a literal of seven bytes, the length of INBOX/%. The client may send them only
  // after the server's "+" line, so the exchange is done step by step. The CR LF after the seven
  // bytes ends the command and is not part of the pattern.
  ASSERT_TRUE(c.send("t2 LIST \"\" {7}\r\n"));
  EXPECT_EQ(c.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(c.send("INBOX/%\r\n"));
  EXPECT_EQ(c.readLine(), "* LIST (\\HasNoChildren) \"/\" INBOX/Sub1\r\n");
  EXPECT_EQ(c.readLine(), "t2 OK LIST completed\r\n");
  EXPECT_EQ(c.command("t3", "SUBSCRIBE \"Sent Items\""), Lines{"t3 OK SUBSCRIBE completed\r\n"});
  EXPECT_EQ(c.command("t4", "SUBSCRIBE \"..\""), Lines{"t4 NO SUBSCRIBE folder name refused\r\n"});
  // Only the accepted name was stored; the refused ".." left no trace. A single entry is the name
  // and its tab, with no newline.
  EXPECT_EQ(ReadFile(subscriptionDirectory() + "/Subscription.TAB"), "Sent Items\t");
  EXPECT_EQ(c.command("t5", "LSUB \"\" \"Sent*\""),
            (Lines{"* LSUB () \"/\" \"Sent Items\"\r\n", "t5 OK LSUB completed\r\n"}));
}

}  // namespace
}  // namespace imaptest
