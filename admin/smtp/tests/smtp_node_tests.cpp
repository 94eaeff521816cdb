// The SMTP node over a zvsetup installation, through the request protocol:
// its tree and keys, the log lists, the queue views (columns, status texts,
// icons by Retries, the sort rules), Send now and Send all now, the deletes,
// the menus and verbs, the "Messages" details, the sheet, a remote server on
// loopback, and a zelvane-admin script transcript.
#include <gtest/gtest.h>

#include "platform/service.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "admin/smtp/tests/smtp_test_support.h"
#include "testsupport/files.h"

namespace smtptest {
namespace {

std::string read(const std::string& path) { return testsupport::ReadBytes(path); }

// googletest builds a new fixture for each test, so queue items, logs and the console's state
// don't carry over through f_ or console_. The members are constructed before SetUp runs, so
// console_ already exists when freshSmtp() prepares the folders.
class Node : public ::testing::Test {
 protected:
  void SetUp() override { f_ = freshSmtp(); }
  // Builds the request by pasting text, with no escaping. path must already be a JSON value, as
  // smtpPath() gives it, and more must be empty or start with a comma. For example, what "menu"
  // and more ,"rows":["A.MAI"] give {"do":"menu","path":...,"rows":["A.MAI"]}.
  Json request(const std::string& what, const std::string& path, const std::string& more = "") {
    return console_(R"({"do":")" + what + R"(","path":)" + path + more + "}");
  }
  // The names in below lead down from the SMTP node, so an empty list selects the SMTP node
  // itself.
  Json select(const std::vector<std::string>& below, const std::string& more = "") {
    return request("select", smtpPath(below), more);
  }
  // rows is the text of a JSON array. When it is empty the member is left out altogether, which
  // asks for the menu of the node rather than of rows in its list. An entry that can't be used
  // comes back with ":inactive" after its name.
  std::vector<std::string> menu(const std::vector<std::string>& below, const std::string& rows = "") {
    return treetest::menuStates(request("menu", smtpPath(below), rows.empty() ? "" : R"(,"rows":)" + rows));
  }
  Folders f_;
  Console console_;
};

// A zone five hours west of UTC without daylight saving, for this process.
class WestOfUtc {
 public:
  // The old value is copied into a string before setenv, because the pointer from getenv need not
  // stay valid once the environment changes. In the POSIX form the number counts hours west of
  // UTC, so EST5 is UTC-5, and with no second zone name there is no daylight saving.
  WestOfUtc() {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", "EST5", 1);
    // The C library's local time conversion works from the zone that tzset last read, so both the
    // constructor and the destructor call it after changing TZ.
    tzset();
  }
  // Restores the zone even when an ASSERT leaves the test early, since the object lives on the
  // test's stack.
  ~WestOfUtc() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  // Tells a TZ that was unset from one that was set but empty. The two can mean different zones,
  // so the destructor must unset the first and not write "" back.
  bool had_ = false;
};

// Checks the tree from the top down, then the sheet. The order of the page titles is part of what
// is compared, not just the set of them.
TEST_F(Node, TheNodeItsChildrenAndItsSheet) {
  Json reply = request("expand", smtpPath());
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  Json node = request("node", smtpPath());
  // The key is the node's kind and its server, separated by a tab.
  EXPECT_EQ(text(&at(node, "key")), "nodSMTP\tlocalhost");
  EXPECT_EQ(column(select({})), (std::vector<std::string>{"Logs", "Queues"}));
  EXPECT_EQ(column(select({"Logs"})), (std::vector<std::string>{"Activity", "Debug", "W3C"}));
  EXPECT_EQ(column(select({"Queues"})), (std::vector<std::string>{"Inbound", "Outbound"}));
  // Fifteen pages here, each with the sheet's server.
  reply = request("verb", smtpPath(), R"(,"verb":"properties")");
  std::vector<std::string> titles;
  for (const auto& page : at(reply, "sheet.pages").items) titles.push_back(text(page.member("title")));
  EXPECT_EQ(titles, (std::vector<std::string>{"General", "Inbound", "IP Blocking", "Greylisting", "Outbound", "Relay",
                                              "Security", "Advanced SMTP", "Delivery", "Blocked Addresses",
                                              "Whitelist", "DNS Blacklisting", "Smart Host", "Logging",
                                              "Sender Policy Framework"}));
  // The sheet stays open under its id after the reply, so it is cancelled before the next
  // properties request.
  console_(R"({"do":"cancel","sheet":)" + std::to_string(sheetId(reply)) + "}");
  // Only the SMTP node has pages.
  EXPECT_FALSE(ok(request("verb", smtpPath({"Logs"}), R"(,"verb":"properties")")));
}

// Each log folder gets files that belong to it and files that don't. The prefix decides, in any
// case of letters: other.log is dropped from Activity, and an activity log lying in the Debug
// folder is not listed there.
TEST_F(Node, LogListsTheirPrefixesAndAMissingFolder) {
  // The last argument is the file's age. With 100 here and 50 for the next file, the default
  // order, newest first, puts smtp-activity-2.log above this one.
  writeFile(f_.activity + "/SMTP-Activity-1.log", "0123456789", 100);
  writeFile(f_.activity + "/smtp-activity-2.log", "01", 50);
  writeFile(f_.activity + "/other.log", "x");
  writeFile(f_.debug + "/SMTP-Debug-1.log", "debug");
  writeFile(f_.debug + "/SMTP-Activity-9.log", "x");
  writeFile(f_.w3c + "/ex240101.log", "w3c");
  // By byte value "EX" sorts before "ex", so the expected order, with ex240101.log first, shows
  // that the sort on t1 ignores case.
  writeFile(f_.w3c + "/EX240102.LOG", "w3c", 10);
  writeFile(f_.w3c + "/SMTP-Debug-2.log", "x");
  Json reply = select({"Logs", "Activity"});
  EXPECT_EQ(column(reply), (std::vector<std::string>{"smtp-activity-2.log", "SMTP-Activity-1.log"}));
  // Row indexes count from 0, so rows.1 is SMTP-Activity-1.log. Its tag carries the full path
  // after the tab.
  EXPECT_EQ(text(&at(reply, "view.rows.1.icon")), "6");
  EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), "logitems\t" + f_.activity + "/SMTP-Activity-1.log");
  EXPECT_EQ(column(select({"Logs", "Debug"})), (std::vector<std::string>{"SMTP-Debug-1.log"}));
  EXPECT_EQ(column(select({"Logs", "W3C"}, R"(,"sort":{"column":"t1"})")),
            (std::vector<std::string>{"ex240101.log", "EX240102.LOG"}));
  // A double click shows the file in the viewer.
  reply = request("activate", smtpPath({"Logs", "Debug"}), R"(,"rows":["SMTP-Debug-1.log"])");
  EXPECT_EQ(text(prompt(reply, 0).member("kind")), "view");
  EXPECT_EQ(text(prompt(reply, 0).member("text")), "debug");
  // A missing or unset folder.
  testsupport::RemoveTree(f_.debug);
  // The answers are used up by the prompts in the order they appear. Without one, a prompt would
  // leave the request pending, as the script test at the end shows.
  reply = select({"Logs", "Debug"}, R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Could not find path:\r\n" + f_.debug}));
  // With the value gone the folder's path is empty, so the message ends right after its line
  // break.
  removeValue(kSmtp, "W3C Logging Directory");
  EXPECT_EQ(promptTexts(select({"Logs", "W3C"}, R"(,"answers":["ok"])")),
            (std::vector<std::string>{"Could not find path:\r\n"}));
}

TEST_F(Node, TheOutboundViewColumnsStatusTextsIconsAndSorting) {
  // queueItem writes the item's fields to the folder and the message text to its messages
  // subfolder. The lower-case retries key is deliberate: this item must still show 2 retries and
  // get the icon for retried items.
  treetest::queueItem(f_.outgoing, "A.MAI",
                      "Status=Unsent\r\nDomainName=example.org\r\nretries=2\r\nSubject=Hello\r\nStatusCode=3\r\n",
                      "123456789");
  // Code 11 is just past the known range, so Last Error stays empty. An explicit Retries=0 keeps
  // the ordinary icon.
  treetest::queueItem(f_.outgoing, "B.MAI", "Status=Unsent\r\nRetries=0\r\nStatusCode=11\r\n", "1234567890");
  // Passing nullptr writes no message, so the size shows as 0. The second code, 03, doesn't count
  // as 3: the row keeps the text for code 1, while A.MAI with a plain 3 shows the connection text.
  treetest::queueItem(f_.outgoing, "C.MAI", "Status=Delivering\r\nStatusCode=1\r\nSTATUSCODE=03\r\n", nullptr);
  // Only the item files are aged, so the Date order comes from them and not from the messages.
  // C.MAI keeps its fresh time and so comes first.
  testsupport::SetAge(f_.outgoing + "/A.MAI", 300);
  testsupport::SetAge(f_.outgoing + "/B.MAI", 200);
  Json reply = select({"Queues", "Outbound"});
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::vector<std::string> headers;
  for (const auto& c : at(reply, "view.columns").items) headers.push_back(text(c.member("key")) + " " + text(c.member("text")));
  EXPECT_EQ(headers, (std::vector<std::string>{"t1 Filename", "t2 Status", "t3 Destination", "n4 Size", "d5 Date",
                                               "n6 Retries", "t7 Subject", "t8 Last Error"}));
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitemso");
  // Newest first.
  EXPECT_EQ(column(reply), (std::vector<std::string>{"C.MAI", "B.MAI", "A.MAI"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"Delivering", "Unsent", "Unsent"}));
  EXPECT_EQ(column(reply, 3), (std::vector<std::string>{"0", "10", "9"}));
  EXPECT_EQ(column(reply, 5), (std::vector<std::string>{"0", "0", "2"}));
  // Codes outside 1..10 leave the text as it was.
  EXPECT_EQ(column(reply, 7),
            (std::vector<std::string>{
                "A local system error occured that prevented a TCP/IP socket from being created.", "",
                "The socket connection to the remote host failed.  The host was either not contactable or it rejected "
                "your connection."}));
  // Retried items have their own icon, the key in any case.
  EXPECT_EQ(text(&at(reply, "view.rows.2.icon")), "9");
  EXPECT_EQ(text(&at(reply, "view.rows.1.icon")), "7");
  EXPECT_EQ(text(&at(reply, "view.rows.2.tag")), "queueitemso\t" + f_.outgoing + "/A.MAI");
  // Sorted as text, "10" would come before "9". The order 0, 9, 10 shows that the size column
  // compares numbers.
  EXPECT_EQ(column(select({"Queues", "Outbound"}, R"(,"sort":{"column":"n4"})"), 3),
            (std::vector<std::string>{"0", "9", "10"}));
  // The inbound view: no Retries or Last Error.
  treetest::queueItem(f_.inbound, "I.MAI", "Status=Unsent\r\nSubject=In\r\n", "m");
  reply = select({"Queues", "Inbound"});
  // Six columns remain of the eight once Retries and Last Error are gone. The digit in a key is
  // the column's position, so Subject moves from t7 to t6.
  EXPECT_EQ(at(reply, "view.columns").items.size(), 6u);
  EXPECT_EQ(text(&at(reply, "view.columns.5.key")), "t6");
  EXPECT_EQ(column(reply, 5), (std::vector<std::string>{"In"}));
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitemsi");
}

// Four items differ in one respect each, and only U.MAI, which is unsent and has a NextSendTime
// line, may change. The others must stay the same byte for byte.
TEST_F(Node, SendNowRewritesOnlyUnsentItems) {
  // Key and value of the status are in lower case to show that the match ignores case. The second
  // "=" in the Recipients line must survive the rewrite.
  const std::string unsent = "Sender=a\r\nstatus=unsent\r\nNextSendTime=99\r\nRecipients=x=y\r\n";
  // An unsent item without a NextSendTime line is left alone; no such line is added to it.
  const std::string noTime = "Status=Unsent\r\nRetries=1\r\n";
  const std::string delivering = "Status=Delivering\r\nNextSendTime=99\r\n";
  const std::string noStatus = "NextSendTime=99\r\n";
  treetest::queueItem(f_.outgoing, "U.MAI", unsent, "m");
  treetest::queueItem(f_.outgoing, "N.MAI", noTime, "m");
  treetest::queueItem(f_.outgoing, "D.MAI", delivering, "m");
  treetest::queueItem(f_.outgoing, "S.MAI", noStatus, "m");
  // An unusual mode, so that the check after the rewrite can tell whether the file kept its
  // permissions.
  chmod((f_.outgoing + "/U.MAI").c_str(), 0640);
  const std::string outbound = smtpPath({"Queues", "Outbound"});
  console_(R"({"do":"select","path":)" + outbound + "}");
  // Taken before the click, this is the lower bound for the time written. The clock may move on
  // during the request, so an exact value can't be expected.
  const time_t before = time(nullptr);
  Json reply = request("click", outbound, R"(,"rows":["U.MAI","N.MAI","D.MAI","S.MAI"],"item":"mnuSendNow")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  const std::string written = read(f_.outgoing + "/U.MAI");
  const size_t at = written.find("NextSendTime=");
  ASSERT_NE(at, std::string::npos) << written;
  // 13 is the length of "NextSendTime=". atoll stops at the carriage return, so only the digits of
  // this line are read.
  const long long when = std::atoll(written.c_str() + at + 13);
  EXPECT_GE(when, static_cast<long long>(before));
  // The text before the rewritten line and the text from its line end onwards are compared
  // separately, so everything but the number must be unchanged, including the order of lines and
  // their CRLF ends.
  EXPECT_EQ(written.substr(0, at), "Sender=a\r\nstatus=unsent\r\n");
  EXPECT_EQ(written.substr(written.find("\r\n", at)), "\r\nRecipients=x=y\r\n");
  struct stat st {};
  ASSERT_EQ(stat((f_.outgoing + "/U.MAI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read(f_.outgoing + "/N.MAI"), noTime);
  EXPECT_EQ(read(f_.outgoing + "/D.MAI"), delivering);
  EXPECT_EQ(read(f_.outgoing + "/S.MAI"), noStatus);
  // No temporary file is left beside them.
  EXPECT_EQ(column(select({"Queues", "Outbound"}, R"(,"sort":{"column":"t1"})")),
            (std::vector<std::string>{"D.MAI", "N.MAI", "S.MAI", "U.MAI"}));
  // Send all now from the node takes every ".MAI" of the folder, listed or not.
  writeFile(f_.outgoing + "/L.mai", "Status=Unsent\r\nNextSendTime=5\r\n");
  writeFile(f_.outgoing + "/notes.txt", "Status=Unsent\r\nNextSendTime=5\r\n");
  // No rows are given: the command works on the folder. D.MAI is checked again below because the
  // status rule holds here too.
  reply = request("click", outbound, R"(,"item":"mnuSendAllNow")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_NE(read(f_.outgoing + "/L.mai"), "Status=Unsent\r\nNextSendTime=5\r\n");
  EXPECT_EQ(read(f_.outgoing + "/notes.txt"), "Status=Unsent\r\nNextSendTime=5\r\n");
  EXPECT_EQ(read(f_.outgoing + "/D.MAI"), delivering);
}

// Without an SMTP connector on this machine the views say what acts.
TEST_F(Node, TheViewsSayWhatTakesEffectWithoutAnSmtpConnector) {
  // The result is not checked, because the service need not be installed when the test begins.
  zv::service::remove("ZVSMTPCS");
  EXPECT_NE(text(&at(select({"Logs"}), "view.description")).find("The SMTP connector is not installed on this server"),
            std::string::npos);
  EXPECT_NE(text(&at(select({"Queues", "Outbound"}), "view.description"))
                .find("Nothing on this server sends from this queue"),
            std::string::npos);
  // The program is only a path to register. The service is never started here; being installed is
  // enough to empty the description.
  zv::service::Definition connector{"ZVSMTPCS", "Zelvane SMTP Service", "/bin/true"};
  ASSERT_TRUE(zv::service::install(connector));
  EXPECT_EQ(text(&at(select({"Queues", "Outbound"}), "view.description")), "");
  // Takes the service away again, because the menu test expects Start and Stop to be inactive for
  // want of ZVSMTPCS.
  ASSERT_TRUE(zv::service::remove("ZVSMTPCS"));
}

TEST_F(Node, DeletesTakeUnsentOutboundItemsOnly) {
  treetest::queueItem(f_.outgoing, "U1.MAI", "Status=Unsent\r\n", "m");
  // Status is in capitals, is not the first line and has no message beside it. None of this may
  // stop the delete.
  treetest::queueItem(f_.outgoing, "U2.MAI", "Sender=a\r\nStatus=UNSENT\r\n", nullptr);
  treetest::queueItem(f_.outgoing, "D.MAI", "Status=Delivering\r\n", "m");
  treetest::queueItem(f_.outgoing, "S.MAI", "Sender=a\r\n", "m");
  // A read-only item must still go: on POSIX, removing a file needs write permission on its
  // directory, not on the file.
  chmod((f_.outgoing + "/U1.MAI").c_str(), 0400);
  const std::string outbound = smtpPath({"Queues", "Outbound"});
  console_(R"({"do":"select","path":)" + outbound + "}");
  // answers is a JSON array with one entry per expected prompt: one for the question, and a second
  // where an error message follows.
  auto remove = [&](const std::string& rows, const std::string& answers) {
    return request("verb", outbound, R"(,"verb":"delete","rows":)" + rows + R"(,"answers":)" + answers);
  };
  Json reply = remove(R"(["U1.MAI"])", R"(["cancel"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete this outbound mail item?"}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Delete");
  EXPECT_TRUE(testsupport::Exists(f_.outgoing + "/U1.MAI"));
  reply = remove(R"(["U1.MAI"])", R"(["ok"])");
  EXPECT_FALSE(testsupport::Exists(f_.outgoing + "/U1.MAI"));
  // The item and its message are two files, and the delete must take both.
  EXPECT_FALSE(testsupport::Exists(f_.outgoing + "/messages/U1.MAI"));
  // The question comes before the status is acted on, so an item being delivered is asked about
  // first and then refused with the error text.
  reply = remove(R"(["D.MAI"])", R"(["ok","ok"])");
  EXPECT_EQ(promptTexts(reply).back(), "Could not delete the message file. It may be in use.");
  EXPECT_TRUE(testsupport::Exists(f_.outgoing + "/D.MAI"));
  // Several: those that may go, go (a message already gone too); the rest are named once.
  reply = remove(R"(["U2.MAI","D.MAI","S.MAI"])", R"(["ok","ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these outbound mail items?",
                                                          "Error deleting some of the files you have selected. They "
                                                          "may be in use."}));
  EXPECT_FALSE(testsupport::Exists(f_.outgoing + "/U2.MAI"));
  EXPECT_TRUE(testsupport::Exists(f_.outgoing + "/S.MAI"));
  EXPECT_EQ(column(select({"Queues", "Outbound"}, R"(,"sort":{"column":"t1"})")),
            (std::vector<std::string>{"D.MAI", "S.MAI"}));
  // Inbound items are not deleted; log files are, after a question.
  treetest::queueItem(f_.inbound, "I.MAI", "Status=Unsent\r\n", "m");
  console_(R"({"do":"select","path":)" + smtpPath({"Queues", "Inbound"}) + "}");
  EXPECT_FALSE(ok(request("verb", smtpPath({"Queues", "Inbound"}), R"(,"verb":"delete","rows":["I.MAI"])")));
  EXPECT_TRUE(testsupport::Exists(f_.inbound + "/I.MAI"));
  writeFile(f_.activity + "/SMTP-Activity-1.log", "x");
  console_(R"({"do":"select","path":)" + smtpPath({"Logs", "Activity"}) + "}");
  reply = request("verb", smtpPath({"Logs", "Activity"}), R"(,"verb":"delete","rows":["SMTP-Activity-1.log"],"answers":["yes"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you want to delete this log file?"}));
  EXPECT_FALSE(testsupport::Exists(f_.activity + "/SMTP-Activity-1.log"));
}

TEST_F(Node, MenusOfTheQueues) {
  treetest::queueItem(f_.outgoing, "A.MAI", "Status=Unsent\r\n", "m");
  treetest::queueItem(f_.outgoing, "B.MAI", "Status=Unsent\r\n", "m");
  treetest::queueItem(f_.inbound, "I.MAI", "Status=Unsent\r\n", "m");
  select({"Queues", "Outbound"});
  // Without rows only the command for the whole queue is offered; Send now needs a selection.
  EXPECT_EQ(menu({"Queues", "Outbound"}), (std::vector<std::string>{"mnuSendAllNow"}));
  EXPECT_EQ(menu({"Queues", "Outbound"}, R"(["A.MAI"])"), (std::vector<std::string>{"mnuSendNow", "mnuSendAllNow"}));
  EXPECT_EQ(menu({"Queues", "Outbound"}, R"(["A.MAI","B.MAI"])"),
            (std::vector<std::string>{"mnuSendNow", "mnuSendAllNow"}));
  select({"Queues", "Inbound"});
  EXPECT_EQ(menu({"Queues", "Inbound"}, R"(["I.MAI"])"), (std::vector<std::string>{}));
  // The send history when the tracking program is installed: spawned with SMTP and the name.
  const std::string app = treetest::store().root + "/app";
  const std::string marker = app + "/tracked.txt";
  // The script writes to a .tmp file and then renames it. The rename is a single step, so the wait
  // below can't find the marker while it is still half written.
  writeFile(app + "/zvmsgtrk", "#!/bin/sh\necho \"$1 $2\" > " + marker + ".tmp && mv " + marker + ".tmp " + marker + "\n");
  chmod((app + "/zvmsgtrk").c_str(), 0755);
  const std::string own = zv::reg::getString(zv::reg::Hive::LocalMachine, kRoot, "Application Directory").value_or("");
  setText(kRoot, "Application Directory", app);
  select({"Queues", "Outbound"});
  EXPECT_EQ(menu({"Queues", "Outbound"}, R"(["A.MAI"])"),
            (std::vector<std::string>{"mnuSendNow", "mnuSendAllNow", "mnuViewHistory"}));
  // The history is for one item: with two rows selected the entry disappears.
  EXPECT_EQ(menu({"Queues", "Outbound"}, R"(["A.MAI","B.MAI"])"),
            (std::vector<std::string>{"mnuSendNow", "mnuSendAllNow"}));
  Json reply = request("click", smtpPath({"Queues", "Outbound"}), R"(,"rows":["A.MAI"],"item":"mnuViewHistory")");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  setText(kRoot, "Application Directory", own);
  // The click doesn't wait for the program it starts, so the test polls for the marker before
  // reading it.
  ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::Exists(marker); }, 20000));
  EXPECT_EQ(read(marker), "SMTP A.MAI\n");
  // Start and Stop are inactive before a state is known (no ZVSMTPCS here).
  EXPECT_EQ(menu({}), (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService:inactive"}));
}

TEST_F(Node, TheDetailsOfAnItem) {
  WestOfUtc zone;
  // Sender and Status each appear twice, in different case, and the form must show the first of
  // each. The recipient holds a "=" of its own, so a line has to be split at its first "=" only.
  treetest::queueItem(f_.outgoing, "A.MAI",
                      "Recipients=[SMTP:x=y@example.org]\r\nSender=[SMTP:a@example.org]\r\nRetries=2\r\n"
                      "Priority=Normal\r\nStatus=Unsent\r\nTimeAcquired=0\r\nNextSendTime=86400\r\n"
                      "sender=[SMTP:other@example.org]\r\nSTATUS=Other\r\n",
                      "Subject: hi\r\n\r\nbody\r\n");
  const std::string outbound = smtpPath({"Queues", "Outbound"});
  console_(R"({"do":"select","path":)" + outbound + "}");
  // Two answers go to the same form: cmdView leaves it open and adds the message text as prompt 1,
  // and cmdClose then ends it.
  Json reply = request("activate", outbound, R"(,"rows":["A.MAI"],"answers":[{"press":"cmdView"},{"press":"cmdClose"}])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json* form = nullptr;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "form") form = p.member("form");
  ASSERT_NE(form, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(text(form->member("title")), "Messages");
  std::vector<std::string> boxes;
  for (const char* name : {"txtSender", "txtRecipients", "txtRetryCount", "txtStatus", "txtPriority", "txtCreated",
                           "txtNextSendTime"})
    boxes.push_back(text(formControl(*form, name)->member("value")));
  // The times are seconds since 1970 UTC shown in local time. Five hours west, 0 becomes 19:00 on
  // 31 December 1969, and 86400, one day later, becomes 19:00 on 1 January 1970.
  EXPECT_EQ(boxes, (std::vector<std::string>{"[SMTP:a@example.org]", "[SMTP:x=y@example.org]", "2", "Unsent", "Normal",
                                             "1969-12-31 19:00:00", "1970-01-01 19:00:00"}));
  EXPECT_EQ(text(prompt(reply, 1).member("text")), "Subject: hi\r\n\r\nbody\r\n");
  // Gone since the list was made: the warning, and no dialog.
  removeFile(f_.outgoing + "/A.MAI");
  reply = request("activate", outbound, R"(,"rows":["A.MAI"],"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Could not open file, since it has already been processed."}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(at(reply, "prompts").items.size(), 1u);
  // Nothing is left waiting: the single "ok" answered the warning and no form followed it.
  EXPECT_FALSE(reply.member("pending"));
}

TEST(Remote, ARemoteServersNodeListsThroughItsObjectsAndTouchesNothingHere) {
  Folders f = freshSmtp();
  auto console = loopbackConsole();
  const std::string queues = treetest::store().queues;
  // The item is unsent and has a NextSendTime, so on this machine's own node it could be both sent
  // and deleted. Any change to it would therefore come from the remote node.
  treetest::queueItem(f.outgoing, "R1.MAI", "Status=Unsent\r\nNextSendTime=5\r\n", "m");
  writeFile(f.outgoing + "/other.txt", "x");
  const std::string outbound = smtpPath({"Queues", "Outbound"}, kRemote);
  Json reply = (*console)(R"({"do":"select","path":)" + outbound + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply), (std::vector<std::string>{"R1.MAI"}));
  EXPECT_EQ(at(reply, "view.columns").items.size(), 5u);
  // Send and delete are inactive there, and change nothing.
  EXPECT_EQ(treetest::menuStates((*console)(R"({"do":"menu","path":)" + smtpPath({"Queues", "Outbound"}, kRemote) + "}")),
            (std::vector<std::string>{"mnuSendAllNow:inactive"}));
  (*console)(R"({"do":"click","path":)" + outbound + R"(,"item":"mnuSendAllNow"})");
  EXPECT_FALSE(ok((*console)(R"({"do":"verb","path":)" + outbound + R"(,"rows":["R1.MAI"],"verb":"delete"})")));
  EXPECT_EQ(read(f.outgoing + "/R1.MAI"), "Status=Unsent\r\nNextSendTime=5\r\n");
  // The details come from ZVAOSP.MessageControl, without "View...".
  reply = (*console)(R"({"do":"activate","path":)" + outbound + R"(,"rows":["R1.MAI"],"answers":[{"press":"cmdClose"}]})");
  const Json* form = nullptr;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "form") form = p.member("form");
  ASSERT_NE(form, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(text(formControl(*form, "txtStatus")->member("value")), "Unsent");
  // The button is still part of the form but hidden, so the control is looked up and its visible
  // member tested.
  EXPECT_FALSE(formControl(*form, "cmdView")->member("visible")->boolean);
  // Fourteen pages: no DNS Blacklisting for a remote server.
  reply = (*console)(R"({"do":"verb","path":)" + smtpPath({}, kRemote) + R"(,"verb":"properties"})");
  EXPECT_EQ(at(reply, "sheet.pages").items.size(), 14u);
  for (const auto& page : at(reply, "sheet.pages").items) EXPECT_NE(text(page.member("title")), "DNS Blacklisting");
  // Start and Stop act on this machine: inactive for a remote server's node.
  EXPECT_EQ(treetest::menuStates((*console)(R"({"do":"menu","path":)" + smtpPath({}, kRemote) + "}")),
            (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService:inactive"}));
}

// Runs the same protocol through the script, one request per line and one reply per line. Here
// activate carries no answers, so its form stays pending until the fourth line answers it, and
// only then is the sheet opened.
TEST(Script, TheOutboundQueueOverZelvaneAdminScript) {
  Folders f = freshSmtp();
  treetest::queueItem(f.outgoing, "S1.MAI", "Status=Unsent\r\nSender=[SMTP:a@example.org]\r\nNextSendTime=7\r\n", "m");
  const std::string node = smtpPath({"Queues", "Outbound"});
  auto run = consoletest::runScript(R"({"do":"select","path":)" + node + "}\n" + R"({"do":"click","path":)" + node +
                                    R"(,"rows":["S1.MAI"],"item":"mnuSendNow"})" + "\n" + R"({"do":"activate","path":)" +
                                    node + R"(,"rows":["S1.MAI"]})" + "\n" +
                                    R"({"do":"answer","answer":{"press":"cmdClose"}})" + "\n" +
                                    R"({"do":"verb","path":)" + smtpPath() + R"(,"verb":"properties"})" + "\n");
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.replies.size(), 5u) << run.output;
  EXPECT_EQ(column(*zv::parseJson(run.replies[0])), (std::vector<std::string>{"S1.MAI"}));
  EXPECT_EQ(read(f.outgoing + "/S1.MAI").find("NextSendTime=7"), std::string::npos);
  auto details = zv::parseJson(run.replies[2]);
  // Replies count from 0, so this is the one to activate. Its form sits under pending rather than
  // among the prompts, because it was still unanswered when the reply was written.
  ASSERT_TRUE(details && details->member("pending")) << run.replies[2];
  EXPECT_EQ(text(formControl(*details->member("pending")->member("form"), "txtSender")->member("value")),
            "[SMTP:a@example.org]");
  EXPECT_EQ(at(*zv::parseJson(run.replies[4]), "sheet.pages").items.size(), 15u);
}

}  // namespace
}  // namespace smtptest
