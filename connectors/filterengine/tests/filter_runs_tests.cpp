// The two runs over a queued item (system filters over the inbound queue,
// postoffice and mailbox rules over the postoffice connector's outgoing
// queue), the command-file readers behind them, the whitelists, and runs
// going on while another thread reloads the system set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "common/registry_access.h"
#include "connectors/filterengine/filter_definitions.h"
#include "connectors/filterengine/filter_runs.h"
#include "connectors/queue/command_files.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::filters;

// Built on the first call and shared by the tests of the process; SetUp renews the three folders
// below it for each test.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("filterengine-run-tests");
  return home;
}

// Holds the Reload flag that a system run looks at before it uses the current set.
constexpr const char* kFilterSettingsKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER";
// The masks are the names of the values below this key; their data stays empty.
constexpr const char* kWhitelistKey = ZV_ROOT_KEY "\\Connectors\\SMTP\\White List";
constexpr const char* kSmtpKey = ZV_ROOT_KEY "\\CONNECTORS\\SMTP";

// Sender and subject agree with the record that SetUp fills, so a case gives the same answer
// whether a criterion looks at the message or at the command file.
const char kMessage[] =
    "From: spam@bad.example\r\n"
    "Subject: you win\r\n"
    "\r\n"
    "body\r\n";

// A criteria table whose line id holds the given values (status 1, frequency 1).
std::string criteriaTable(const std::map<int, std::string>& used) {
  std::string table;
  for (int id = 0; id < kCriterionCount; ++id) {
    auto it = used.find(id);
    table += it == used.end() ? "0\tR\t\t0\td\t1\r\n" : "1\tR\t" + it->second + "\t0\td\t1\r\n";
  }
  return table;
}

// Fixture with three separate trees: queues, configuration and mail. A test queues ITEM1 with
// queueInbound or queueOutgoing, writes a filter with oneFilter, starts a run, and then looks at
// which files are left. Changes to message count only if they are made before the item is queued,
// because the runs read the command file and not this record.
class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    root = testsupport::FreshFolder(Home().path("queues"));
    config = testsupport::FreshFolder(Home().path("config"));
    mailRoot = testsupport::FreshFolder(Home().path("mail"));
    // The runs get neither the queue root nor the configuration folder as an argument; both reach
    // them through these two registry values, while the mail root goes in through host.
    WriteRegistryString(ZV_ROOT_KEY "\\CONNECTORS", "Connector Root Directory", root.c_str());
    WriteRegistryString(ZV_ROOT_KEY, "Configuration Directory", config.c_str());
    host.MailRootDirectory = mailRoot;
    host.LocalDomainName = "example.com";
    host.DebugLog = [this](std::string_view text) { logged += text; };
    // The record is cleared byte by byte, which is only valid while MessageContext has no members
    // with constructors, such as std::string.
    std::memset(&message, 0, sizeof message);
    zv::queue::SetFieldText(message.MessageID, "ITEM1");
    zv::queue::SetFieldText(message.Sender, "[SMTP:spam@bad.example]");
    zv::queue::SetFieldText(message.Recipients, "[SMTP:bob@example.com]");
    zv::queue::SetFieldText(message.Subject, "you win");
    zv::queue::SetFieldText(message.ClientIP, "10.0.0.1");
    zv::queue::SetFieldText(message.Account, "PO");
    zv::queue::SetFieldText(message.Status, "UnDelivered");
  }
  // The system set belongs to the process and the registry values outlast a test, so fresh folders
  // alone would let a whitelist mask or a loaded filter reach the next test.
  void TearDown() override {
    ReleaseSystemFilterSet();
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kWhitelistKey);
    WriteRegistryDword(kSmtpKey, "Whitelist Outbound IPAddresses", 0);
  }
  // SMTP/Inbound/ITEM1 for the system run.
  void queueInbound(const std::string& body = kMessage) {
    zv::queue::SetFieldText(message.ConnectorName, "SMTP");
    testsupport::MakeFolder(root + "/SMTP/Inbound/Messages");
    // A failed ASSERT leaves only this helper; the calling test carries on without its queue item.
    ASSERT_EQ(1, zv::queue::WriteInboundCommandFile(root, message, false));
    testsupport::WriteBytes(root + "/SMTP/Inbound/Messages/ITEM1", body);
  }
  // SF/Outgoing/ITEM1 for the rules run.
  void queueOutgoing(const std::string& body = kMessage) {
    zv::queue::SetFieldText(message.ConnectorName, "SF");
    zv::queue::SetFieldText(message.Status, "Delivering");
    testsupport::MakeFolder(root + "/SF/Outgoing/Messages");
    ASSERT_EQ(1, zv::queue::WriteCommandFile(root, message));
    // The connector's own writer has no Account; the transfer agent's items carry one.
    std::string account(zv::queue::FieldText(message.Account));
    // Has to come after WriteCommandFile, which creates the file. The line is added at the end by
    // writing the whole file again; with an empty account nothing is added, which is how a test
    // gets an item without an Account line.
    if (!account.empty())
      testsupport::WriteBytes(outgoing(false), testsupport::ReadBytes(outgoing(false)) + "Account=" + account + "\r\n");
    testsupport::WriteBytes(root + "/SF/Outgoing/Messages/ITEM1", body);
  }
  void write(const std::string& relative, const std::string& text) {
    std::string path = config + "/" + relative;
    testsupport::MakeFolder(path.substr(0, path.rfind('/')));
    testsupport::WriteBytes(path, text);
  }
  // One filter C1 in the folder of a scope ("FILTERS" or ".../RULES").
  void oneFilter(const std::string& folder, const std::map<int, std::string>& criteria, const std::string& actions) {
    // The column for the actions stays empty: the actions table is found through the criteria ID,
    // so C1 names both the CRITERIA and the ACTIONS file.
    write(folder + "/FILTER.TAB", "FLT1\t1\tC1\t\tRule\r\n");
    write(folder + "/CRITERIA/C1.TAB", criteriaTable(criteria));
    write(folder + "/ACTIONS/C1.TAB", actions);
  }
  // The system set is loaded by the run itself, on request.
  void requestReload() { ASSERT_EQ(1, WriteRegistryDword(kFilterSettingsKey, "Reload", 1)); }

  // An item is two files of the same name: the command file in the queue folder and the message in
  // its Messages folder.
  std::string inbound(bool messageFile) { return root + "/SMTP/Inbound/" + (messageFile ? "Messages/" : "") + "ITEM1"; }
  std::string outgoing(bool messageFile) { return root + "/SF/Outgoing/" + (messageFile ? "Messages/" : "") + "ITEM1"; }

  std::string root, config, mailRoot, logged;
  EngineHostSettings host;
  MessageContext message;
};

TEST_F(Runs, CommandFileReadersTakeKeysAtTheStartOfLines) {
  testsupport::MakeFolder(root + "/SMTP/Inbound");
  testsupport::MakeFolder(root + "/SF/Outgoing");
  // The file is full of near misses. Status= and Account= inside the subject, AuthenticationStatus
  // and XAccount must not be taken for the keys they contain, the blank line must not end the
  // reading, and CRLF and LF endings are mixed.
  const std::string file =
      "Recipients=[SF:PO/bob];[SMTP:c@d.example]\r\n"
      "Sender=[SMTP:a@b.example]\n"
      "Subject=Status=Sent and Account=evil\r\n"
      "\r\n"
      "TimeAcquired=1700000000\r\n"
      "AuthenticationStatus=1\r\n"
      "Status=UnDelivered\r\n"
      "Account=PO\r\n"
      "Account=PO2\r\n"  // a later line wins
      "ClientIP=192.0.2.7\r\n"
      "Server=mx.example\r\n"
      "XAccount=nobody\r\n";
  testsupport::WriteBytes(root + "/SMTP/Inbound/ITEM1", file);
  testsupport::WriteBytes(root + "/SF/Outgoing/ITEM1", file);
  struct Case {
    bool outgoing;
    const char* connector;
  } cases[] = {{false, "SMTP"}, {true, "SF"}};
  for (const Case& c : cases) {
    MessageContext record;
    std::memset(&record, 0, sizeof record);
    zv::queue::SetFieldText(record.MessageID, "ITEM1");
    zv::queue::SetFieldText(record.ConnectorName, c.connector);
    // No line of the file sets User, so it has to come through the reading unchanged.
    zv::queue::SetFieldText(record.User, "bob");
    EXPECT_EQ(1, c.outgoing ? ReadOutgoingCommandFile(root, record) : ReadInboundCommandFile(root, record));
    using zv::queue::FieldText;
    EXPECT_EQ("[SF:PO/bob];[SMTP:c@d.example]", FieldText(record.Recipients));
    EXPECT_EQ("[SMTP:a@b.example]", FieldText(record.Sender));
    EXPECT_EQ("Status=Sent and Account=evil", FieldText(record.Subject));
    EXPECT_EQ(1700000000, record.TimeAcquired);
    EXPECT_EQ(1, record.AuthenticationStatus);
    EXPECT_EQ("UnDelivered", FieldText(record.Status));
    EXPECT_EQ("PO2", FieldText(record.Account));
    EXPECT_EQ("192.0.2.7", FieldText(record.ClientIP));
    EXPECT_EQ("mx.example", FieldText(record.Server));
    EXPECT_EQ("bob", FieldText(record.User));
  }

  // A missing file empties the command-file fields; only the outgoing reader empties Subject.
  for (bool outgoingReader : {false, true}) {
    MessageContext record;
    std::memset(&record, 0, sizeof record);
    zv::queue::SetFieldText(record.MessageID, "GONE");
    zv::queue::SetFieldText(record.ConnectorName, outgoingReader ? "SF" : "SMTP");
    zv::queue::SetFieldText(record.Account, "PO");
    zv::queue::SetFieldText(record.Subject, "kept");
    // A value other than 0 shows that the reader clears the field and does not just leave it
    // alone.
    record.AuthenticationStatus = 5;
    // The result is 1 although there is no file, so callers cannot use it to learn whether the
    // item was found.
    EXPECT_EQ(1, outgoingReader ? ReadOutgoingCommandFile(root, record) : ReadInboundCommandFile(root, record));
    EXPECT_EQ("", zv::queue::FieldText(record.Account));
    EXPECT_EQ(0, record.AuthenticationStatus);
    EXPECT_EQ(outgoingReader ? "" : "kept", zv::queue::FieldText(record.Subject));
  }

  // An item name that is no single name reads nothing.
  MessageContext record;
  std::memset(&record, 0, sizeof record);
  // The name would lead back to the SMTP command file written above, so an empty Sender shows that
  // it was refused and not that nothing was there.
  zv::queue::SetFieldText(record.MessageID, "../Inbound/ITEM1");
  zv::queue::SetFieldText(record.ConnectorName, "SMTP");
  EXPECT_EQ(1, ReadInboundCommandFile(root, record));
  EXPECT_EQ("", zv::queue::FieldText(record.Sender));
}

TEST_F(Runs, SystemFiltersOverAnInboundItem) {
  // The columns are status, ID, argument and action. DELETE needs no argument; ADD_SUBJECT_PREFIX
  // below takes its prefix from the third column, trailing blank included.
  const std::string deleteAction = "1\tT1\t\tDELETE\t\r\n";
  // A result of 1 means that a filter matched, not that the message is gone: the client IP case
  // returns 1 and keeps both files, with the subject changed from "you win" to "[IP] you win". A
  // message with an X-ZVFilter header is left alone even by the criterion that takes all messages.
  struct Case {
    const char* name;
    std::map<int, std::string> criteria;
    std::string actions;
    int authentication;
    std::string body;
    int result;
    bool kept;            // the command and message files are still there
    const char* subject;  // the message file's subject line when kept
  } cases[] = {
      {"subject", {{0, "win"}}, deleteAction, 0, kMessage, 1, false, ""},
      {"recipients of the command file", {{4, "bob@example.com"}}, deleteAction, 0, kMessage, 1, false, ""},
      {"other recipient", {{4, "carol@example.com"}}, deleteAction, 0, kMessage, 0, true, "you win"},
      {"client IP", {{17, "10.0.0.1"}}, "1\tT1\t[IP] \tADD_SUBJECT_PREFIX\t\r\n", 0, kMessage, 1, true,
       "[IP] you win"},
      {"other client IP", {{17, "10.0.0.9"}}, deleteAction, 0, kMessage, 0, true, "you win"},
      {"account", {{18, "PO"}}, deleteAction, 0, kMessage, 1, false, ""},
      {"connector of the run", {{19, "SMTP"}}, deleteAction, 0, kMessage, 1, false, ""},
      {"the rules' connector", {{19, "SF"}}, deleteAction, 0, kMessage, 0, true, "you win"},
      {"authenticated sender", {{16, "1"}}, deleteAction, 1, kMessage, 1, false, ""},
      {"unauthenticated sender", {{16, "1"}}, deleteAction, 0, kMessage, 0, true, "you win"},
      {"all messages", {{15, "1"}}, deleteAction, 0, kMessage, 1, false, ""},
      {"the suite's own mail", {{15, "1"}}, deleteAction, 0,
       "From: a@b.example\r\nX-ZVFilter: notice\r\nSubject: you win\r\n\r\nbody\r\n", 0, true, "you win"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so files left by the case before must go: a kept message would
    // spoil the next check, and so would an old table.
    testsupport::FreshFolder(root);
    testsupport::FreshFolder(config);
    // Must come before queueInbound, which writes the value into the command file that the run
    // reads.
    message.AuthenticationStatus = c.authentication;
    queueInbound(c.body);
    oneFilter("FILTERS", c.criteria, c.actions);
    // The set of the previous case is still loaded in the process. Without the request the run
    // would go on using it and never see the tables just written.
    requestReload();
    std::string out;
    EXPECT_EQ(c.result, RunSystemFilters(host, "SMTP", "ITEM1", out));
    EXPECT_EQ(c.kept, testsupport::Exists(inbound(false)));
    EXPECT_EQ(c.kept, testsupport::Exists(inbound(true)));
    if (c.kept) {
      EXPECT_NE(std::string::npos,
                testsupport::ReadBytes(inbound(true)).find(std::string("Subject: ") + c.subject + "\r\n"));
    }
    if (c.result == 1) {
      // Position 0 means that the output begins with this line: item, connector and filter name,
      // separated by tabs.
      EXPECT_EQ(0u, out.find("Executed\tITEM1\tSMTP\tRule\t")) << out;
    }
  }
  message.AuthenticationStatus = 0;
}

TEST_F(Runs, NoSystemFilterMeansNoRun) {
  queueInbound();
  requestReload();  // there is no FILTER.TAB
  std::string out;
  testing::internal::CaptureStdout();
  int result = RunSystemFilters(host, "SMTP", "ITEM1", out);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, result);
  EXPECT_EQ("", out);
  // With no filters the run ends before it allocates any results, so nothing is printed about it.
  EXPECT_EQ(std::string::npos, printed.find("Allocating")) << printed;
  EXPECT_TRUE(testsupport::Exists(inbound(true)));

  // A message file that has gone: no action runs.
  oneFilter("FILTERS", {{15, "1"}}, "1\tT1\t\tDELETE\t\r\n");
  requestReload();
  testsupport::WriteBytes(inbound(true), "");
  // Only the message goes and the command file stays, so it is the missing message that keeps a
  // filter matching everything from giving 1.
  std::remove(inbound(true).c_str());
  EXPECT_EQ(0, RunSystemFilters(host, "SMTP", "ITEM1", out));
  EXPECT_TRUE(testsupport::Exists(inbound(false)));
}

TEST_F(Runs, ASystemRunStopsWhereTheCommandFileCannotBeRead) {
  queueInbound();
  oneFilter("FILTERS", {{15, "1"}}, "1\tT1\t\tDELETE\t\r\n");
  requestReload();
  // The reader by itself returns 1 for a missing file, as the first test shows. The run as a whole
  // has to notice the loss: it prints the line below, returns 0 and runs no action.
  std::remove(inbound(false).c_str());
  std::string out;
  testing::internal::CaptureStdout();
  const int result = RunSystemFilters(host, "SMTP", "ITEM1", out);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, result);
  EXPECT_NE(printed.find("Filter was unable to load message ITEM1\r\n"), std::string::npos) << printed;
  // No action ran: the message is where it was.
  EXPECT_TRUE(testsupport::Exists(inbound(true)));
  EXPECT_EQ("", out);
}

TEST_F(Runs, MailboxAndPostofficeRulesOverTheDeliveredItem) {
  const std::string rules = "Postoffices/PO/Mailboxes/bob/RULES";
  // The results differ from those of a system run. 2 means that a rule disposed of the message by
  // MOVE or DELETE, 0 that the delivery goes on, which includes a match that only copies, and 1
  // that the message file could not be read. A postoffice rule gives 0 even for a DELETE that
  // matches.
  struct Case {
    const char* name;
    std::string folder;  // of the rules
    const char* mailbox;
    std::map<int, std::string> criteria;
    std::string actions;
    bool accountLine;   // the command file holds Account
    std::string body;
    int result;
    const char* copiedTo;  // mailbox folder that got the message, "" none
  } cases[] = {
      {"move", rules, "bob", {{0, "win"}}, "1\tT1\tNewsletters\tMOVE\t\r\n", true, kMessage, 2, "Newsletters"},
      {"copy only", rules, "bob", {{0, "win"}}, "1\tT1\tKeep\tCOPY\t\r\n", true, kMessage, 0, "Keep"},
      {"delete", rules, "bob", {{15, "1"}}, "1\tT1\t\tDELETE\t\r\n", true, kMessage, 2, ""},
      {"no match", rules, "bob", {{0, "lottery"}}, "1\tT1\tNewsletters\tMOVE\t\r\n", true, kMessage, 0, ""},
      {"the connector is SF", rules, "bob", {{19, "SF"}}, "1\tT1\tSF\tMOVE\t\r\n", true, kMessage, 2, "SF"},
      {"account of the command file", rules, "bob", {{18, "PO"}}, "1\tT1\tAcc\tMOVE\t\r\n", true, kMessage, 2, "Acc"},
      {"no account line", rules, "bob", {{18, "PO"}}, "1\tT1\tAcc\tMOVE\t\r\n", false, kMessage, 0, ""},
      {"X-ZVFilter is no matter here", rules, "bob", {{0, "win"}}, "1\tT1\tNewsletters\tMOVE\t\r\n", true,
       "From: a@b.example\r\nX-ZVFilter: copy\r\nSubject: you win\r\n\r\nbody\r\n", 2, "Newsletters"},
      {"message file gone", rules, "bob", {{15, "1"}}, "1\tT1\t\tDELETE\t\r\n", true, "", 1, ""},
      {"postoffice rules dispose of nothing", "Postoffices/PO/RULES", "", {{15, "1"}}, "1\tT1\t\tDELETE\t\r\n", true,
       kMessage, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshFolder(root);
    testsupport::FreshFolder(config);
    testsupport::FreshFolder(mailRoot);
    // An empty account makes queueOutgoing leave the line out. The postoffice is still passed to
    // the run as PO, so the "no account line" case shows that criterion 18 looks at the command
    // file and not at that argument.
    zv::queue::SetFieldText(message.Account, c.accountLine ? "PO" : "");
    queueOutgoing(c.body);
    // queueOutgoing has just written an empty message file; removing it turns the empty body into
    // a missing message.
    if (c.body.empty()) std::remove(outgoing(true).c_str());
    // No reload is requested here: unlike the system set, the rules of a postoffice or mailbox are
    // picked up by the next run as they stand on disk.
    oneFilter(c.folder, c.criteria, c.actions);
    std::string out;
    EXPECT_EQ(c.result, RunMessageFilters(host, "PO", c.mailbox, "ITEM1", out));
    if (*c.copiedTo) {
      // The copy lies under the postoffice and mailbox given to the run, in the folder named by
      // the action's argument, and keeps the item's name and its bytes.
      EXPECT_EQ(c.body, testsupport::ReadBytes(mailRoot + "/PO/MAILROOT/bob/" + c.copiedTo + "/ITEM1"));
    } else {
      EXPECT_TRUE(testsupport::FilesBelow(mailRoot).empty());
    }
    // The delivery, not the rules, removes the queue item.
    EXPECT_TRUE(testsupport::Exists(outgoing(false)));
  }
  zv::queue::SetFieldText(message.Account, "PO");

  // Without a postoffice there are no rules (and never the system filters).
  oneFilter("FILTERS", {{15, "1"}}, "1\tT1\t\tDELETE\t\r\n");
  std::string out;
  EXPECT_EQ(0, RunMessageFilters(host, "", "", "ITEM1", out));
  EXPECT_EQ(0, RunMessageFilters(host, "..", "bob", "ITEM1", out));
}

// A separator already at the end, slash or backslash, is not doubled. An empty path stays empty,
// since "/a.tab" would point to the root of the file system.
TEST_F(Runs, AppendPathComponent) {
  struct Case {
    const char* path;
    const char* name;
    const char* joined;
  } cases[] = {{"/cfg", "a.tab", "/cfg/a.tab"}, {"/cfg/", "a.tab", "/cfg/a.tab"},
               {"C:\\cfg\\", "a.tab", "C:\\cfg\\a.tab"}, {"", "a.tab", ""}};
  for (const Case& c : cases) EXPECT_EQ(c.joined, AppendPathComponent(c.path, c.name)) << c.path;
}

TEST_F(Runs, SystemWhitelistMaskMakesTheFilterMatch) {
  // Set before the item is queued, because criterion 22 is checked against the address in the
  // command file.
  zv::queue::SetFieldText(message.ClientIP, "10.0.3.4");
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, kWhitelistKey, "192.168.*.*", ""));
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, kWhitelistKey, "10.0.*.*", ""));
  EXPECT_EQ(1, IsInSystemWhitelist(host, "10.0.3.4"));
  EXPECT_EQ(0, IsInSystemWhitelist(host, "10.1.3.4"));
  // The direct calls above may have logged too; clearing the text makes sure that the line found
  // later comes from the run.
  logged.clear();

  queueInbound();
  // Criterion 22 with value 1 is met when the client's address is on a whitelist, so here the
  // filter deletes mail from a listed address.
  oneFilter("FILTERS", {{22, "1"}}, "1\tT1\t\tDELETE\t\r\n");
  requestReload();
  std::string out;
  EXPECT_EQ(1, RunSystemFilters(host, "SMTP", "ITEM1", out));
  EXPECT_FALSE(testsupport::Exists(inbound(true)));
  EXPECT_NE(std::string::npos,
            logged.find("ZV-I0092: 10.0.3.4 is registered in the system whitelist and was therefore excluded from "
                        "checking\n"));

  // A criterion value 0 is never met.
  queueInbound();
  oneFilter("FILTERS", {{22, "0"}}, "1\tT1\t\tDELETE\t\r\n");
  requestReload();
  EXPECT_EQ(0, RunSystemFilters(host, "SMTP", "ITEM1", out));
  EXPECT_TRUE(testsupport::Exists(inbound(true)));
  zv::queue::SetFieldText(message.ClientIP, "10.0.0.1");
}

TEST_F(Runs, ConnectionWhitelistFiles) {
  const std::string ip = "192.0.2.9";
  // The marker is an empty file whose name is the address. The command file's Account picks the
  // folder: a postoffice name looks only below that postoffice, an empty account only in the
  // system folder, and a name such as ../.. finds nothing and does not fall back to the system
  // file. The registry switch has to be 1 for any of them to count.
  struct Case {
    const char* name;
    uint32_t switchOn;
    const char* file;     // marker file below the configuration directory, "" none
    const char* account;  // the command file's Account
    const char* value;
    int result;
  } cases[] = {
      {"postoffice file", 1, "Postoffices/PO/Connections/Whitelist/192.0.2.9.tab", "PO", "1", 1},
      {"switch off", 0, "Postoffices/PO/Connections/Whitelist/192.0.2.9.tab", "PO", "1", 0},
      {"another postoffice's file", 1, "Postoffices/PO2/Connections/Whitelist/192.0.2.9.tab", "PO", "1", 0},
      {"value 0", 1, "Postoffices/PO/Connections/Whitelist/192.0.2.9.tab", "PO", "0", 0},
      {"no account: the system file", 1, "Connections/Whitelist/192.0.2.9.tab", "", "1", 1},
      {"no account and only a postoffice file", 1, "Postoffices/PO/Connections/Whitelist/192.0.2.9.tab", "", "1", 0},
      {"an account that is no single name", 1, "Connections/Whitelist/192.0.2.9.tab", "../..", "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshFolder(root);
    testsupport::FreshFolder(config);
    ASSERT_EQ(1, WriteRegistryDword(kSmtpKey, "Whitelist Outbound IPAddresses", c.switchOn));
    if (*c.file) write(c.file, "");
    zv::queue::SetFieldText(message.ClientIP, ip);
    zv::queue::SetFieldText(message.Account, c.account);
    queueInbound();
    oneFilter("FILTERS", {{22, c.value}}, "1\tT1\t\tDELETE\t\r\n");
    requestReload();
    std::string out;
    EXPECT_EQ(c.result, RunSystemFilters(host, "SMTP", "ITEM1", out));
    // The only action is DELETE, so the message is still there exactly when the filter did not
    // match.
    EXPECT_EQ(c.result == 0, testsupport::Exists(inbound(true)));
    if (c.switchOn && std::string(c.account).empty()) {
      // The system lookup makes its folders.
      EXPECT_TRUE(testsupport::Exists(config + "/Connections/Spam"));
    }
  }
  zv::queue::SetFieldText(message.ClientIP, "10.0.0.1");
  zv::queue::SetFieldText(message.Account, "PO");

  // The mailbox scope, and addresses that would leave the folder.
  ASSERT_EQ(1, WriteRegistryDword(kSmtpKey, "Whitelist Outbound IPAddresses", 1));
  write("Postoffices/PO/Mailboxes/bob/Connections/Whitelist/" + ip + ".tab", "");
  EXPECT_EQ(1, IsInConnectionWhitelist(config, ip, "PO", "bob"));
  // The file counts for bob's mailbox alone; another mailbox of the same postoffice is not covered
  // by it.
  EXPECT_EQ(0, IsInConnectionWhitelist(config, ip, "PO", "carol"));
  write("Connections/Whitelist/x.tab", "");
  // From Connections/Whitelist this address would lead back to the x.tab just written, so 0 shows
  // that the name was refused.
  EXPECT_EQ(0, IsInConnectionWhitelist(config, "../Whitelist/x", "", ""));
  // Three steps up from Postoffices/PO/Mailboxes is the configuration folder itself, where the
  // last case of the loop left a system marker for this address. Following the name would give 1.
  EXPECT_EQ(0, IsInConnectionWhitelist(config, ip, "PO", "../../.."));
  EXPECT_EQ(0, IsInConnectionWhitelist("", ip, "", ""));
}

TEST_F(Runs, RunsSeeWholeSetsWhileAnotherThreadReloads) {
  // Only the last of 50 filters matches, so a run over a part of the set gives 0.
  std::string list;
  // The first 49 filters share the OTHER criteria, which do not match "you win"; the fiftieth uses
  // LAST, which does. A set cut short anywhere loses the only match.
  for (int i = 1; i <= 50; ++i) list += "FLT" + std::to_string(i) + "\t1\t" + (i == 50 ? "LAST" : "OTHER") + "\t\tF\r\n";
  write("FILTERS/FILTER.TAB", list);
  write("FILTERS/CRITERIA/OTHER.TAB", criteriaTable({{0, "lottery"}}));
  write("FILTERS/CRITERIA/LAST.TAB", criteriaTable({{0, "win"}}));
  write("FILTERS/ACTIONS/LAST.TAB", "0\tT1\t\tDELETE\t\r\n");  // matched, nothing done
  queueInbound();
  requestReload();
  std::string out;
  // This first run takes the reload request and loads the set before the second thread starts. It
  // also proves that a run over the whole set gives 1, the value the loop counts against.
  ASSERT_EQ(1, RunSystemFilters(host, "SMTP", "ITEM1", out));

  std::atomic<bool> stop{false};
  std::atomic<int> runs{0}, wrong{0};
  // Every run prints its console lines; hundreds of runs stay out of the log.
  testsupport::PrintedBy([&] {
    std::thread runner([&] {
      std::string text;
      // The second condition guarantees at least 20 runs even if the 30 reloads finish before the
      // thread gets going.
      while (!stop || runs < 20) {
        // Wrong results are counted and checked once after the join. The message is still there
        // for every run because the action has status 0.
        if (RunSystemFilters(host, "SMTP", "ITEM1", text) != 1) ++wrong;
        ++runs;
      }
    });
    for (int i = 0; i < 30; ++i) {
      // A run reloads on request too, so either thread may pick up the flag; in both cases the set
      // is replaced while runs go on.
      WriteRegistryDword(kFilterSettingsKey, "Reload", 1);
      ReloadSystemFiltersIfRequested(config);
    }
    stop = true;
    // Joined inside the captured block, so no run prints after the capture ends and both counters
    // are final when they are checked.
    runner.join();
  });
  EXPECT_EQ(0, wrong.load());
  EXPECT_TRUE(testsupport::Exists(inbound(true)));
}

}  // namespace
