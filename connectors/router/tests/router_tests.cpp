// The queue router in one process over a temporary installation with the
// tab-delimited address map: where recipients go, the items it hands to the
// connectors' outgoing queues, the transfer agent's exit codes, the smart
// host's replies, retries, notices and bad mail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connectors/queue/command_files.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/item_routing.h"
#include "connectors/router/local_handoff.h"
#include "connectors/router/message_intake.h"
#include "connectors/router/recipient_lookup.h"
#include "connectors/router/recipient_routes.h"
#include "connectors/router/remote_handoff.h"
#include "connectors/router/router_collector.h"
#include "connectors/router/router_settings.h"
#include "connectors/router/smarthost_client.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/events.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/queue_items.h"
#include "testsupport/strict_notice.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::router;
using zv::reg::Hive;

// Key under which the fixture writes its settings; key() joins the longer paths to it, so both
// have to agree on this root.
constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";

// Built on the first call and shared by the whole program. The folders named here exist before a
// test writes into them, and "queues" and "scripts" are emptied again by SetUp before each test.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("router-tests", {"registry", "run", "logs", "config", "queues", "scripts"},
                                    "ROUTER_TESTS_KEEP");
  return home;
}
// Forces Home() to run during static initialization, ahead of main and so ahead of every fixture.
// The comma operator drops the returned reference and leaves true as the value.
const bool g_home = (Home(), true);

std::string key(const std::string& relative) { return std::string(kRootKey) + "\\" + relative; }
// Without a name the result is the queue folder with a trailing slash. A name may hold a folder of
// its own: "Messages/" plus the item name reaches the message, the bare item name its command
// file.
std::string queuePath(const std::string& connector, const std::string& queue, const std::string& name = "") {
  return Home().path("queues/" + connector + "/" + queue + "/" + name);
}

// A shell script standing in for a transfer agent: it keeps its arguments
// and standard input and ends with the exit status given.
std::string fakeSendmail(int exitStatus, const std::string& printed = "") {
  // The file name carries only the exit status, so a second script with the same status replaces
  // the first, whatever text it prints. SetUp clears the folder, which keeps that from reaching
  // into another test.
  const std::string path = Home().path("scripts/sendmail-" + std::to_string(exitStatus));
  // The script writes one argument per line, so a test can compare the exact argument vector and
  // not just a joined command line. It reads standard input to the end before it prints or exits.
  // The printed text stands between single quotes in the script and must therefore hold none
  // itself.
  testsupport::WriteBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + Home().path("scripts/argv") + "\ncat > " +
                                    Home().path("scripts/stdin") + "\n" +
                                    (printed.empty() ? "" : "echo '" + printed + "'\n") + "exit " +
                                    std::to_string(exitStatus) + "\n");
  // The script is started as a program, which needs the execute bit.
  chmod(path.c_str(), 0700);
  return path;
}

// Fixture in two layers. The registry entries and both tables are set up once for the suite and
// must be left as they were found; queues, scripts and router settings are made anew for each
// test. A test normally calls drop() to place an item in an Inbound queue, route() to send it
// through the router, and then reads the queue folders.
class Router : public ::testing::Test {
 protected:
  // Runs once, before the first test. The registry has to name the provider and the configuration
  // folder, and the tables have to exist, by the time LoadAddressMap is called at the end; the
  // tests of this suite resolve addresses against these rows.
  static void SetUpTestSuite() {
    testsupport::LinkLibraries(Home().path("app"), {ZV_APP_DIR});
    zv::reg::setString(Hive::LocalMachine, kRootKey, "Application Directory", Home().path("app"));
    zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", Home().path("config"));
    zv::reg::setString(Hive::LocalMachine, key("CONNECTORS"), "Connector Root Directory", Home().path("queues"));
    zv::reg::setString(Hive::LocalMachine, kRootKey, "Bad Mail Directory", Home().path("queues/BadMail"));
    testsupport::SelectProvider(key("Providers\\Address Map"), "ZVAIAMTD.DLL");
    // Name, status, redirection status, hosts, account, ...
    testsupport::WriteBytes(Home().path("config/DOMAIN.TAB"), "example.test\t1\t0\t\texample.test\t0\t0\t\t0\t0\t");
    // Source, destination, scope, account, status.
    testsupport::WriteBytes(Home().path("config/ADDRESS-MAP.TAB"),
                            "[SMTP:alice@example.test]\t[SF:example.test/alice]\t\texample.test\t1\r\n"
                            "[SMTP:Bob@Example.Test]\t[SF:example.test/bob]\t\texample.test\t1\r\n"
                            "[SMTP:news@example.test]\t[LS:example.test/news]\t\texample.test\t1\r\n"
                            "[SMTP:info@example.test]\t[SMTP:alice@example.test]\t\texample.test\t1\r\n"
                            "[SMTP:away@example.test]\t[SMTP:friend@remote.test]\t\texample.test\t1\r\n"
                            "[SMTP:ring1@example.test]\t[SMTP:ring2@example.test]\t\texample.test\t1\r\n"
                            "[SMTP:ring2@example.test]\t[SMTP:ring1@example.test]\t\texample.test\t1\r\n");
    ASSERT_TRUE(LoadAddressMap());
  }

  // Runs before each test, and one test calls it by hand between its cases. It must leave no item
  // behind, because the tests count the files in a queue and take the first one found.
  void SetUp() override {
    for (const char* folder : {"queues", "scripts"}) testsupport::FreshFolder(Home().path(folder));
    for (const char* connector : {"SF", "LS", "POP"})
      for (const char* queue : {"Inbound", "Outgoing"}) testsupport::MakeFolder(queuePath(connector, queue, "Messages"));
    zv::reg::deleteKey(Hive::LocalMachine, key("CONNECTORS\\SMTP"));
    // Local domain of the router's own mail: with no notice sender configured, the notices come
    // from MAILER-DAEMON at this name.
    zv::reg::setString(Hive::LocalMachine, key("CONNECTORS\\SMTP"), "Local Domain Name", "example.test");
    // The settings are shared by the whole process, so what an earlier test changed through
    // MutableSettings ends with this reload. The transfer agent is set after it, since a value set
    // before would not be sure to stand. Tests make their own changes later still.
    LoadRouterSettings();
    MutableSettings().SendmailProgram = fakeSendmail(0);
  }

  // An item of <connector>/Inbound, claimed as the sweeper claims it.
  std::string drop(const std::string& connector, const std::string& recipients,
                   const std::string& sender = "[SMTP:sender@remote.test]", int retries = 0,
                   int64_t acquired = std::time(nullptr)) {
    // Static, so it goes on counting across tests and no two items of one run share a name.
    static int counter = 0;
    char name[64];
    // Eight hex digits of the process id and 24 of the counter give 32 digits, and with ".MAI" the
    // name has 36 characters, the same length HandOffName produces.
    std::snprintf(name, sizeof name, "%08X%024X.MAI", static_cast<unsigned>(getpid()), ++counter);
    // The message has a line that begins with a dot and the command file already says Routing. The
    // first shows whether a road changes the text; the second is the state in which the router
    // gets an item once it is claimed.
    testsupport::DropQueueItem(queuePath(connector, "Inbound"), name,
                               "From: <sender@remote.test>\r\nSubject: road\r\n\r\n.dot line\r\nbody\r\n",
                               "Recipients=" + recipients + "\r\nServer=\r\nSender=" + sender +
                                   "\r\nTimeAcquired=" + std::to_string(acquired) +
                                   "\r\nClientIP=192.0.2.9\r\nAuthenticationStatus=1\r\nRetries=" +
                                   std::to_string(retries) + "\r\nAccount=example.test\r\nStatus=Routing\r\n");
    return name;
  }

  // Builds the record from the command file in Inbound and calls RouteItem directly, so the result
  // is in hand when this returns. It does not claim the item: a test that cares about claiming has
  // to do that itself.
  RoutingResult route(const std::string& connector, const std::string& item) {
    MessageContext record{};
    zv::queue::SetFieldText(record.ConnectorName, connector);
    zv::queue::SetFieldText(record.MessageID, item);
    zv::queue::ReadCommandFileAt(queuePath(connector, "Inbound", item), record, false, true);
    return RouteItem(record, MappedDestination);
  }

  static std::string value(const std::string& file, const std::string& name) {
    return testsupport::CommandFileValue(file, name);
  }
};

// One recipient entry and the route it must get. For an unroutable entry the target is empty.
struct RouteCase {
  const char* entry;
  RouteKind kind;
  const char* target;
};

TEST_F(Router, EveryEntryFindsItsRoute) {
  const RouteCase cases[] = {
      {"[SF:example.test/alice]", RouteKind::Mailbox, "[SF:example.test/alice]"},
      {"[sf:example.test/team]", RouteKind::Mailbox, "[SF:example.test/team]"},
      {"[LS:example.test/news]", RouteKind::List, "[LS:example.test/news]"},
      {"[SMTP:alice@example.test]", RouteKind::Mailbox, "[SF:example.test/alice]"},
      {"alice@example.test", RouteKind::Mailbox, "[SF:example.test/alice]"},
      {"<ALICE@example.test>", RouteKind::Mailbox, "[SF:example.test/alice]"},
      {"[SMTP:bob@example.test]", RouteKind::Mailbox, "[SF:example.test/bob]"},
      {"news@example.test", RouteKind::List, "[LS:example.test/news]"},
      {"[SMTP:info@example.test]", RouteKind::Mailbox, "[SF:example.test/alice]"},
      {"[SMTP:away@example.test]", RouteKind::Remote, "friend@remote.test"},
      {"[SMTP:stranger@remote.test]", RouteKind::Remote, "stranger@remote.test"},
      {"nobody@example.test", RouteKind::Remote, "nobody@example.test"},
      {"ring1@example.test", RouteKind::Unroutable, ""},
      {"[SMTP:-oQ/tmp@remote.test]", RouteKind::Unroutable, ""},
      {"[SMTP:a b@remote.test]", RouteKind::Unroutable, ""},
      {"[SMTP:two@@remote.test]", RouteKind::Unroutable, ""},
      {"[SMTP:]", RouteKind::Unroutable, ""},
      {"[SF:example.test/../etc]", RouteKind::Unroutable, ""},
      {"[SF:example.test/]", RouteKind::Unroutable, ""},
      {"[POP:example.test/alice]", RouteKind::Unroutable, ""},
      {"plain words", RouteKind::Unroutable, ""},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.entry);
    // Separate from the route's kind: an entry that is refused is still an answer, so failed must
    // stay false for the unroutable cases too.
    bool failed = false;
    const Route route = ResolveRecipient(c.entry, MappedDestination, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(route.kind, c.kind);
    EXPECT_EQ(route.target, c.target);
  }
  // Blanks around an entry are cut and empty entries dropped, so the doubled and the trailing
  // semicolon add nothing.
  EXPECT_EQ(SplitRecipients(" [SMTP:a@b] ;;c@d; "), (std::vector<std::string>{"[SMTP:a@b]", "c@d"}));
}

TEST_F(Router, LocalRecipientsBecomeItemsOfTheirConnectorsOutgoingQueues) {
  // Four entries that lead to two queues: alice through the map, bob through the map, the list
  // news, and alice once more by her mailbox entry.
  const std::string item =
      drop("LS", "[SMTP:alice@example.test];bob@example.test;[SMTP:news@example.test];[SF:example.test/alice]");
  const RoutingResult result = route("LS", item);
  EXPECT_TRUE(result.removed);
  // Counts recipient entries, not items: all four were queued, though alice appears twice and only
  // two items are made.
  EXPECT_EQ(result.queued.size(), 4u);
  // The source item goes as a pair, command file and message. Either one left behind would be an
  // orphan in Inbound.
  EXPECT_FALSE(testsupport::Exists(queuePath("LS", "Inbound", item)));
  EXPECT_FALSE(testsupport::Exists(queuePath("LS", "Inbound", "Messages/" + item)));

  const auto mailbox = testsupport::MessageFileNames(queuePath("SF", "Outgoing"));
  ASSERT_EQ(mailbox.size(), 1u);
  const std::string sf = queuePath("SF", "Outgoing", mailbox[0]);
  // The name follows from the source connector, the source item, the target connector and an
  // index, with nothing random in it. That is what lets a repeated hand-off recognize its own
  // item.
  EXPECT_EQ(mailbox[0], HandOffName("LS", item, "SF", 0));
  // One entry per mailbox, however many addresses led there.
  EXPECT_EQ(value(sf, "Recipients"), "[SF:example.test/alice];[SF:example.test/bob]");
  EXPECT_EQ(value(sf, "Sender"), "[SMTP:sender@remote.test]");
  EXPECT_EQ(value(sf, "Status"), "Unsent");
  EXPECT_EQ(value(sf, "MessageID"), mailbox[0]);
  EXPECT_EQ(value(sf, "AuthenticationStatus"), "1");
  EXPECT_EQ(value(sf, "ClientIP"), "192.0.2.9");
  // The message arrives byte for byte. The line with the leading dot is not doubled here; that
  // belongs to the text DataText makes.
  EXPECT_EQ(testsupport::ReadBytes(queuePath("SF", "Outgoing", "Messages/" + mailbox[0])),
            "From: <sender@remote.test>\r\nSubject: road\r\n\r\n.dot line\r\nbody\r\n");
  const auto list = testsupport::MessageFileNames(queuePath("LS", "Outgoing"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(value(queuePath("LS", "Outgoing", list[0]), "Recipients"), "[LS:example.test/news]");
  // Nothing failed, so no notice may have been put into the Inbound queue of SF.
  EXPECT_TRUE(testsupport::MessageFileNames(queuePath("SF", "Inbound")).empty());
}

TEST_F(Router, AHandOffRepeatedAfterACrashFindsItsItemAndMakesNoSecond) {
  const std::string item = drop("POP", "[SF:example.test/alice]");
  MessageContext record{};
  zv::queue::SetFieldText(record.ConnectorName, "POP");
  zv::queue::SetFieldText(record.MessageID, item);
  zv::queue::ReadCommandFileAt(queuePath("POP", "Inbound", item), record, false, true);
  // Worked out from the same four values the router uses, so the item made by hand below is the
  // one the router will look for.
  const std::string name = HandOffName("POP", item, "SF", 0);
  const std::string message = queuePath("POP", "Inbound", "Messages/" + item);
  // Stands for a run that ended after the hand-off and before the source item was removed: the
  // outgoing item exists and the Inbound item is still there.
  ASSERT_EQ(1, QueueOutgoingItem(Home().path("queues"), "SF", name, record, message, "[SF:example.test/alice]"));
  // The connector has claimed it meanwhile: the second hand-off leaves it be.
  ASSERT_EQ(1, zv::queue::LockCommandFile(queuePath("SF", "Outgoing"), name, "Delivering"));
  const RoutingResult result = route("POP", item);
  EXPECT_TRUE(result.removed);
  // One item under the expected name, and still Delivering: had the second hand-off written it
  // again, its status would be back at Unsent and the connector could send the message twice.
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")), std::vector<std::string>{name});
  EXPECT_EQ(value(queuePath("SF", "Outgoing", name), "Status"), "Delivering");
}

TEST_F(Router, RemoteRecipientsGoToTheTransferAgentAsAnArgumentVector) {
  // The configured text is split at blanks into arguments of their own and placed ahead of those
  // the router adds.
  MutableSettings().SendmailArguments = "-C /etc/other-postfix";
  const std::string item = drop("SF", "[SMTP:away@example.test];[SMTP:carol@remote.test];[SF:example.test/alice]");
  const RoutingResult result = route("SF", item);
  EXPECT_TRUE(result.removed);
  EXPECT_EQ(result.sent, (std::vector<std::string>{"[SMTP:away@example.test]", "[SMTP:carol@remote.test]"}));
  // Both remote recipients go out in one run of the agent. The "--" ends the options, so what
  // follows can only be read as an address.
  EXPECT_EQ(testsupport::ReadBytes(Home().path("scripts/argv")),
            "-C\n/etc/other-postfix\n-i\n-f\nsender@remote.test\n--\nfriend@remote.test\ncarol@remote.test\n");
  EXPECT_EQ(testsupport::ReadBytes(Home().path("scripts/stdin")),
            "From: <sender@remote.test>\r\nSubject: road\r\n\r\n.dot line\r\nbody\r\n");
  // The local recipient went to its queue in the same pass and is absent from the agent's
  // arguments.
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).size(), 1u);
}

TEST_F(Router, TheNullSenderIsPassedAsTheNullSender) {
  // An entry with an empty address is the null sender. It must reach the agent as "<>", since an
  // empty argument or a missing -f would let it choose a sender of its own.
  const std::string item = drop("SF", "[SMTP:carol@remote.test]", "[SMTP:]");
  EXPECT_TRUE(route("SF", item).removed);
  EXPECT_EQ(testsupport::ReadBytes(Home().path("scripts/argv")), "-i\n-f\n<>\n--\ncarol@remote.test\n");
}

TEST_F(Router, ATemporaryFailureKeepsOnlyTheRecipientsLeftForTheNextRetry) {
  MutableSettings().SendmailProgram = fakeSendmail(75, "queue file write error");
  // Taken before routing, so that the time set for the next try lies between this moment plus 30
  // minutes and the moment of the check plus 30 minutes, however long the run takes.
  const int64_t before = std::time(nullptr);
  const std::string item = drop("LS", "[SMTP:carol@remote.test];[SMTP:alice@example.test]", "[SMTP:sender@remote.test]", 1);
  const RoutingResult result = route("LS", item);
  EXPECT_FALSE(result.removed);
  EXPECT_EQ(result.deferred, std::vector<std::string>{"[SMTP:carol@remote.test]"});
  const std::string command = queuePath("LS", "Inbound", item);
  // The command file is rewritten down to what is still open. Were alice left in it, the next
  // retry would deliver to her again.
  EXPECT_EQ(value(command, "Recipients"), "[SMTP:carol@remote.test]");
  EXPECT_EQ(value(command, "Retries"), "2");
  EXPECT_EQ(value(command, "Status"), "UnDelivered");
  // The second retry interval (30 minutes) after one failed retry.
  const int64_t next = std::stoll(value(command, "NextSendTime"));
  EXPECT_GE(next, before + 30 * 60);
  EXPECT_LE(next, std::time(nullptr) + 30 * 60);
  EXPECT_EQ(value(command, "Sender"), "[SMTP:sender@remote.test]");
  // The local recipient went on at once, and is not handed on again.
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).size(), 1u);
  // The status is the one the claim asks for, yet it is refused, because NextSendTime is still
  // ahead.
  EXPECT_EQ(0, zv::queue::ClaimCommandFile(queuePath("LS", "Inbound"), item, {"UnDelivered", "Routing", true}));
}

TEST_F(Router, APermanentFailureSendsTheSenderANoticeThroughTheRouter) {
  // With status 67 the recipient is given up at once, on the first try and whatever the item's
  // age.
  MutableSettings().SendmailProgram = fakeSendmail(67, "unknown user");
  const std::string item = drop("POP", "[SMTP:gone@remote.test]", "[SMTP:alice@example.test]");
  const RoutingResult result = route("POP", item);
  EXPECT_TRUE(result.removed);
  EXPECT_EQ(result.failed, std::vector<std::string>{"[SMTP:gone@remote.test]"});
  // The item came in through POP, but the notice is looked for in the Inbound queue of SF. It is
  // placed there as UnDelivered, ready to be claimed like an item that came from outside.
  const auto notices = testsupport::MessageFileNames(queuePath("SF", "Inbound"));
  ASSERT_EQ(notices.size(), 1u);
  const std::string command = queuePath("SF", "Inbound", notices[0]);
  EXPECT_EQ(value(command, "Recipients"), "[SMTP:alice@example.test]");
  // From the null sender, so nothing answers it.
  EXPECT_EQ(value(command, "Sender"), "[SMTP:]");
  EXPECT_EQ(value(command, "Status"), "UnDelivered");
  const std::string notice = testsupport::ReadBytes(queuePath("SF", "Inbound", "Messages/" + notices[0]));
  EXPECT_NE(notice.find("Subject: Message Delivery Failure\r\n"), std::string::npos);
  // The recipient's line shows the bare address without its SMTP prefix, and the line below it
  // joins the exit status to what the agent printed.
  EXPECT_NE(notice.find("\tgone@remote.test\r\n\t\tsendmail exit status 67: unknown user\r\n"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("Subject: road\r\n"), std::string::npos);
  // The notice is an item like any other: routed, it reaches the sender's mailbox.
  EXPECT_TRUE(route("SF", notices[0]).removed);
  const auto delivered = testsupport::MessageFileNames(queuePath("SF", "Outgoing"));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(value(queuePath("SF", "Outgoing", delivered[0]), "Recipients"), "[SF:example.test/alice]");
}

// Every notice the router makes, as a strict receiver reads it: a From
// mailbox with a domain, the recipients as the sender wrote them.
TEST_F(Router, ItsNoticesPassAStrictParser) {
  const struct {
    const char* recipients;
    int exitStatus;           // of the transfer agent; 0: the SF queue cannot be written
    int64_t age;              // seconds since the item was taken in
    const char* badMailFrom;  // the notice sender setting
    const char* from;
    const char* named;        // a recipient line of the notice
  } cases[] = {
      {"[SMTP:gone@remote.test]", 67, 0, "", "From: \"Mail Delivery Subsystem\" <MAILER-DAEMON@example.test>\r\n",
       "\tgone@remote.test\r\n"},
      {"[SMTP:away@example.test]", 68, 0, "", "From: \"Mail Delivery Subsystem\" <MAILER-DAEMON@example.test>\r\n",
       "\taway@example.test\r\n"},
      {"[SMTP:slow@remote.test]", 75, 4 * 3600, "bounces@example.test",
       "From: \"Mail Delivery Subsystem\" <bounces@example.test>\r\n", "\tslow@remote.test\r\n"},
      // A mailbox whose queue could not be written to for the lifetime.
      {"[SF:example.test/alice]", 0, 4 * 3600, "", "From: \"Mail Delivery Subsystem\" <MAILER-DAEMON@example.test>\r\n",
       "\talice@example.test\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipients);
    // Gives each case empty queues and fresh settings. Without it the notice of the case before
    // would still lie in Inbound and the count of one would fail.
    SetUp();
    MutableSettings().SendmailProgram = fakeSendmail(c.exitStatus, "no");
    // Empty means the default, MAILER-DAEMON at the local domain. It has to follow SetUp, which
    // loads the settings again.
    MutableSettings().BadMailSender = c.badMailFrom;
    // A plain file in the folder's place makes every write to the queue fail, even for root, whom
    // permission bits would not stop. The recipient is a mailbox, so the agent's status 0 plays no
    // part in this row.
    if (c.exitStatus == 0) {
      testsupport::RemoveTree(Home().path("queues/SF/Outgoing"));
      testsupport::WriteBytes(Home().path("queues/SF/Outgoing"), "no folder");
    }
    // Five retries and the age of the row. For a temporary failure the age decides between another
    // wait and a notice; the rows with age 0 fail for good without it.
    const std::string item =
        drop("POP", c.recipients, "[SMTP:alice@example.test]", 5, std::time(nullptr) - c.age);
    ASSERT_TRUE(route("POP", item).removed);
    const auto notices = testsupport::MessageFileNames(queuePath("SF", "Inbound"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(value(queuePath("SF", "Inbound", notices[0]), "Sender"), "[SMTP:]");
    const std::string file = queuePath("SF", "Inbound", "Messages/" + notices[0]);
    const std::string notice = testsupport::ReadBytes(file);
    EXPECT_NE(notice.find(c.from), std::string::npos) << notice;
    // The search begins with a line end, so the field is found only at the start of a line and not
    // inside another one.
    EXPECT_NE(notice.find("\r\nTo: <alice@example.test>\r\n"), std::string::npos) << notice;
    EXPECT_NE(notice.find(c.named), std::string::npos) << notice;
    // An empty string means that the strict reader found nothing to object to.
    EXPECT_EQ(testsupport::StrictNoticeFaults(file), "") << notice;
  }
}

TEST_F(Router, WhatNoNoticeMayAnswerIsKeptInBadMail) {
  MutableSettings().SendmailProgram = fakeSendmail(67);
  // Three recipients that fail in different ways: one refused by the agent, one that is no
  // address, one caught in the ring. The sender is the null sender, so there is nobody to tell.
  const std::string item = drop("SF", "[SMTP:gone@remote.test];[SMTP:a b@x];ring1@example.test", "[SMTP:]");
  const RoutingResult result = route("SF", item);
  EXPECT_TRUE(result.removed);
  EXPECT_TRUE(testsupport::MessageFileNames(queuePath("SF", "Inbound")).empty());
  const auto kept = testsupport::MessageFileNames(Home().path("queues/BadMail"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(value(Home().path("queues/BadMail/") + kept[0], "Recipients"),
            "[SMTP:a b@x];ring1@example.test;[SMTP:gone@remote.test]");
  EXPECT_EQ(testsupport::ReadBytes(Home().path("queues/BadMail/Messages/") + kept[0]),
            "From: <sender@remote.test>\r\nSubject: road\r\n\r\n.dot line\r\nbody\r\n");
}

TEST_F(Router, RecipientsStillFailingAfterTheLifetimeAreGivenUp) {
  MutableSettings().SendmailProgram = fakeSendmail(75);
  const std::string item =
      drop("SF", "[SMTP:slow@remote.test]", "[SMTP:alice@example.test]", 5, std::time(nullptr) - 4 * 3600);
  // The same status 75 that made another test's item wait. Here the item was taken in four hours
  // ago, beyond the lifetime of three, so it is removed and its sender told.
  const RoutingResult result = route("SF", item);
  EXPECT_TRUE(result.removed);
  // Stops the test if there is no notice, since the next step takes the first name of the list.
  ASSERT_EQ(testsupport::MessageFileNames(queuePath("SF", "Inbound")).size(), 1u);
  const std::string notice =
      testsupport::ReadBytes(queuePath("SF", "Inbound", "Messages/" + testsupport::MessageFileNames(queuePath("SF", "Inbound"))[0]));
  EXPECT_NE(notice.find("could not be delivered within 3 hours"), std::string::npos);
}

TEST_F(Router, AnItemWithoutItsMessageGoesToBadMailWhole) {
  const std::string item = drop("LS", "[SMTP:alice@example.test]");
  // Takes away the message and leaves the command file, which by itself still names a good local
  // recipient.
  testsupport::RemoveTree(queuePath("LS", "Inbound", "Messages/" + item));
  EXPECT_TRUE(route("LS", item).removed);
  // The command file is kept under its own name, and alice gets no item: one without a message
  // would have nothing to deliver.
  EXPECT_TRUE(testsupport::Exists(Home().path("queues/BadMail/") + item));
  EXPECT_TRUE(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).empty());
}

TEST_F(Router, ItemsADeadRunHadClaimedAreHandedOutAgainWithTheirRetries) {
  const std::string item = drop("LS", "[SMTP:alice@example.test]", "[SMTP:sender@remote.test]", 3);
  const std::string command = queuePath("LS", "Inbound", item);
  // A time long past, so the item is due at once when it is claimed below, and a value that shows
  // whether the reset touches anything besides the status.
  ASSERT_EQ(1, zv::queue::RewriteCommandFileKeys(command, {{"NextSendTime", "1700000000"}}));
  const std::string other = drop("LS", "[SMTP:bob@example.test]");
  ASSERT_EQ(1, zv::queue::RewriteCommandFileKeys(queuePath("LS", "Inbound", other), {{"Status", "UnDelivered"}}));
  // Returns 1 when it turned Routing back to UnDelivered and 0 when the item was in another state.
  // The retry count must survive, or a restart would begin the retries anew.
  EXPECT_EQ(1, ResetRoutingStatus(queuePath("LS", "Inbound"), item));
  EXPECT_EQ(0, ResetRoutingStatus(queuePath("LS", "Inbound"), other));  // not claimed: left alone
  EXPECT_EQ(value(command, "Status"), "UnDelivered");
  EXPECT_EQ(value(command, "Retries"), "3");
  EXPECT_EQ(value(command, "NextSendTime"), "1700000000");
  // Claimed and routed once more, it makes one outgoing item.
  ASSERT_EQ(1, zv::queue::ClaimCommandFile(queuePath("LS", "Inbound"), item, {"UnDelivered", "Routing", true}));
  EXPECT_TRUE(route("LS", item).removed);
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).size(), 1u);
}

// An address map that cannot be read (here a folder in the table's place,
// which nobody can read as a file, root included) is no answer: the
// address may be ours. The router keeps the item and names the cause, and
// zvdeliver tells the transfer agent to try again (75), never 67.
// zvdeliver's own names are new: an item of another spelling is no item of
// theirs, and an item of the very name is never replaced.
TEST_F(Router, ANewItemIsQueuedAtItsNameAsGivenAndNeverOverAnother) {
  const std::string root = Home().path("queues");
  const std::string name = "0A1B2C3D4E5F60718293A4B5C6D7E8F9.MAI";
  std::string lower = name;
  // Lowers the 32 hex digits and leaves ".MAI" alone, so the two names differ in nothing but the
  // case of their letters.
  for (size_t i = 0; i < 32; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
  testsupport::DropQueueItem(queuePath("SF", "Outgoing"), lower, "Subject: other\r\n\r\nother\r\n",
                             "Recipients=[SF:example.test/bob]\r\nStatus=Unsent\r\n");
  MessageContext source{};
  zv::queue::SetFieldText(source.Sender, "[SMTP:sender@remote.test]");
  // QueueNewOutgoingItem is given no message path, so the message must already lie in Messages
  // under the item's name.
  testsupport::WriteBytes(queuePath("SF", "Outgoing", "Messages/" + name), "Subject: new\r\n\r\nnew\r\n");
  // A look without regard to case takes the other item for this one.
  EXPECT_TRUE(zv::path::exists(queuePath("SF", "Outgoing", name)));
  ASSERT_EQ(1, QueueNewOutgoingItem(root, "SF", name, source, "[SF:example.test/alice]"));
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")), (std::vector<std::string>{name, lower}));
  EXPECT_EQ(value(queuePath("SF", "Outgoing", name), "Recipients"), "[SF:example.test/alice]");
  EXPECT_EQ(value(queuePath("SF", "Outgoing", name), "MessageID"), name);
  EXPECT_EQ(value(queuePath("SF", "Outgoing", lower), "Recipients"), "[SF:example.test/bob]");

  // A second item of the same name fails and leaves the first as it was.
  const std::string first = testsupport::ReadBytes(queuePath("SF", "Outgoing", name));
  EXPECT_EQ(0, QueueNewOutgoingItem(root, "SF", name, source, "[SF:example.test/bob]"));
  EXPECT_EQ(testsupport::ReadBytes(queuePath("SF", "Outgoing", name)), first);
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")), (std::vector<std::string>{name, lower}));
}

// zvdeliver on the usual road (no content filters) answers 0 only for an
// item on disk whole: a queue folder that cannot be flushed makes it answer
// 75 and leaves neither a command file nor a message in the queue. The
// same message is queued whole once the disk is well again.
TEST_F(Router, ZvdeliverAnswersTryAgainAndQueuesNothingWhenAQueueFolderCannotBeFlushed) {
  testsupport::WriteBytes(Home().path("scripts/mail"), "Subject: in\r\n\r\nbody\r\n");
  // After -c the shell takes the first argument as $0, here zvdeliver; $1 is the recipient, $2 the
  // mail, $3 the failing folder and $4 the library to preload. With an empty $3 nothing is
  // preloaded. The sanitizer option is added to those already set, because its runtime otherwise
  // refuses to start behind a preloaded library. Through exec the exit code is zvdeliver's own.
  auto run = [&](const std::string& failingFolder) {
    return testsupport::RunProgram(
        {"/bin/sh", "-c",
         "if [ -n \"$3\" ]; then export LD_PRELOAD=\"$4\" ZV_FAILING_FLUSH_FOLDER=\"$3\" "
         "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"; fi; "
         "exec \"$0\" -f sender@remote.test \"$1\" < \"$2\"",
         std::string(ZV_APP_DIR) + "/zvdeliver", "alice@example.test", Home().path("scripts/mail"), failingFolder,
         ZV_TEST_BIN_DIR "/full_disk_shim.so"},
        Home().path("scripts/deliver.out"), 30000);
  };
  // Lists whatever is not a folder, under any name, so a half-written or temporary file left
  // behind shows as well. Messages itself, which lies inside Outgoing, is passed over.
  auto entries = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (!entry.is_directory()) names.push_back(entry.path().filename().string());
    return names;
  };
  // The message and its command file lie in different folders, and each has to be flushed. Failing
  // them one at a time shows that both cases leave the two folders empty.
  for (const std::string& folder : {queuePath("SF", "Outgoing", "Messages"), queuePath("SF", "Outgoing")}) {
    SCOPED_TRACE(folder);
    const testsupport::ProgramResult refused = run(folder);
    EXPECT_EQ(refused.exitCode, 75) << refused.output;
    EXPECT_EQ(entries(queuePath("SF", "Outgoing")), std::vector<std::string>{});
    EXPECT_EQ(entries(queuePath("SF", "Outgoing", "Messages")), std::vector<std::string>{});
  }
  // The queue is not cleared in between: that exactly one item follows also shows that the refused
  // runs left nothing to be picked up later.
  const testsupport::ProgramResult taken = run("");
  EXPECT_EQ(taken.exitCode, 0) << taken.output;
  const auto items = testsupport::MessageFileNames(queuePath("SF", "Outgoing"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(value(queuePath("SF", "Outgoing", items[0]), "Recipients"), "[SF:example.test/alice]");
  EXPECT_EQ(testsupport::ReadBytes(queuePath("SF", "Outgoing", "Messages/" + items[0])), "Subject: in\r\n\r\nbody\r\n");
}

// More recipients than one command file holds: each further item of the
// same queue has its own name and its own link of the message.
TEST_F(Router, ZvdeliverSplitsALongRecipientListIntoWholeItemsEachWithItsMessage) {
  testsupport::WriteBytes(Home().path("scripts/mail"), "Subject: many\r\n\r\nbody\r\n");
  // The script keeps the mail's path in m and shifts it away, so that "$@" is the recipients
  // alone, each still an argument of its own.
  std::vector<std::string> argv = {"/bin/sh", "-c", "m=$1; shift; exec \"$0\" -f sender@remote.test -- \"$@\" < \"$m\"",
                                   std::string(ZV_APP_DIR) + "/zvdeliver", Home().path("scripts/mail")};
  std::vector<std::string> expected;
  // The entries have 19 characters besides their number, so m0 to m1199 come to 26490 characters,
  // or 27689 with the semicolons between them: too much for one command file, and shared out over
  // two.
  for (int n = 0; n < 1200; ++n) {
    argv.push_back("[SF:example.test/m" + std::to_string(n) + "]");
    expected.push_back(argv.back());
  }
  const testsupport::ProgramResult result = testsupport::RunProgram(argv, Home().path("scripts/deliver.out"), 30000);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const auto items = testsupport::MessageFileNames(queuePath("SF", "Outgoing"));
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> got;
  for (const std::string& item : items) {
    EXPECT_EQ(testsupport::ReadBytes(queuePath("SF", "Outgoing", "Messages/" + item)), "Subject: many\r\n\r\nbody\r\n");
    const std::string recipients = value(queuePath("SF", "Outgoing", item), "Recipients");
    // Splits at the semicolons. For the last entry find gives npos, which min turns into the
    // length; at then becomes length plus one and the loop ends. For "a;b" the steps are 0 to 1, 2
    // to 3, and at 4 it stops.
    for (size_t at = 0; at <= recipients.size();) {
      const size_t end = std::min(recipients.find(';', at), recipients.size());
      got.push_back(recipients.substr(at, end - at));
      at = end + 1;
    }
  }
  // The order across the two items is not part of the promise, so both lists are sorted. Comparing
  // them whole still catches a recipient that was lost or written twice.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  // The names in Messages match the command files one for one: no item without its message, and no
  // message left over.
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing", "Messages")), items);
}

TEST_F(Router, AnAddressMapThatCannotBeReadKeepsTheItemAndMakesTheTransferAgentRetry) {
  const std::string table = Home().path("config/ADDRESS-MAP.TAB");
  const std::string kept = Home().path("config/ADDRESS-MAP.KEPT");
  // Set aside rather than rewritten, because the other tests of the suite need this very table.
  ASSERT_EQ(::rename(table.c_str(), kept.c_str()), 0);
  testsupport::MakeFolder(table);
  // Puts the table back when an assertion leaves the test early. Without it the tests that follow
  // would find a folder where the map should be.
  struct Restore {
    std::string table, kept;
    // Only while the table is still set aside: the test puts it back itself.
    ~Restore() {
      if (!testsupport::Exists(kept)) return;
      testsupport::RemoveTree(table);
      ::rename(kept.c_str(), table.c_str());
    }
  } restore{table, kept};
  // SetUp emptied the folder, so this gives the check below a file to read. It stays empty unless
  // the agent is run.
  testsupport::WriteBytes(Home().path("scripts/argv"), "");

  // Events pile up over the whole run; with the count from before, only those raised by this item
  // are searched.
  const size_t before = testsupport::EventCount();
  const std::string item = drop("SF", "[SMTP:alice@example.test]");
  const RoutingResult result = route("SF", item);
  EXPECT_FALSE(result.removed);
  // Deferred, not failed or remote: the router cannot tell whether alice is one of its own, so it
  // settles nothing.
  EXPECT_EQ(result.deferred, (std::vector<std::string>{"[SMTP:alice@example.test]"}));
  // Neither handed to the transfer agent as remote nor queued anywhere.
  EXPECT_EQ(testsupport::ReadBytes(Home().path("scripts/argv")), "");
  EXPECT_TRUE(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).empty());
  EXPECT_FALSE(testsupport::Exists(Home().path("queues/BadMail/") + item));
  const std::string command = queuePath("SF", "Inbound", item);
  EXPECT_EQ(value(command, "Status"), "UnDelivered");
  EXPECT_EQ(value(command, "Recipients"), "[SMTP:alice@example.test]");
  // The item waits for a later time instead of being due again at once.
  EXPECT_GT(std::stoll(value(command, "NextSendTime")), static_cast<long long>(std::time(nullptr)));
  EXPECT_TRUE(testsupport::EventSince(before, "ZVROUTER", {item, "ADDRESS-MAP.TAB"}))
      << testing::PrintToString(testsupport::EventTextsSince(before));

  testsupport::WriteBytes(Home().path("scripts/mail"), "Subject: in\r\n\r\nbody\r\n");
  const std::string deliver = std::string(ZV_APP_DIR) + "/zvdeliver";
  // Runs zvdeliver as a separate process, which reads the address map for itself; nothing this
  // process has loaded helps it.
  auto run = [&](const std::string& recipient) {
    return testsupport::RunProgram({"/bin/sh", "-c", "exec \"$0\" -f sender@remote.test \"$1\" < \"$2\"", deliver,
                                    recipient, Home().path("scripts/mail")},
                                   Home().path("scripts/deliver.out"), 30000);
  };
  const size_t beforeDeliver = testsupport::EventCount();
  const testsupport::ProgramResult refused = run("alice@example.test");
  EXPECT_EQ(refused.exitCode, 75) << refused.output;
  EXPECT_NE(refused.output.find("ADDRESS-MAP.TAB"), std::string::npos) << refused.output;
  EXPECT_TRUE(testsupport::EventSince(beforeDeliver, "ZVDELIVER", {"ADDRESS-MAP.TAB"}));
  EXPECT_TRUE(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).empty());

  // With the map back the same message is taken, and a stranger is still refused.
  testsupport::RemoveTree(table);
  // The folder has to be gone first, since rename does not put a file in a folder's place. Once
  // this succeeds, Restore finds nothing set aside and does nothing.
  ASSERT_EQ(::rename(kept.c_str(), table.c_str()), 0);
  const testsupport::ProgramResult taken = run("alice@example.test");
  EXPECT_EQ(taken.exitCode, 0) << taken.output;
  EXPECT_EQ(testsupport::MessageFileNames(queuePath("SF", "Outgoing")).size(), 1u);
  // The map can be read and has no row for this address, which is a definite answer: 67, where the
  // unreadable map gave 75.
  EXPECT_EQ(run("nobody@example.test").exitCode, 67);
}

// The transfer agent's socketmap lookup over a real connection: several
// requests on one connection, the stores read as they are at each request,
// and a store that cannot be read answered TEMP.
TEST_F(Router, TheRecipientLookupAnswersFromTheStoresAsTheyAreNow) {
  testsupport::SelectProvider(key("Connectors\\SMTP\\Providers\\Configuration"), "ZVAISMTD.DLL");
  const int port = testsupport::FreePort();
  std::string why;
  // Fails with the cause in why, for instance when the port cannot be opened, and the test ends
  // here.
  ASSERT_TRUE(StartRecipientLookup(static_cast<uint16_t>(port), why)) << why;
  // Stops the lookup on every way out of the test. It is declared before the client and the
  // restored tables, and locals end in reverse order, so the tables are back and the connection is
  // closed before the service stops.
  struct Stop {
    ~Stop() { StopRecipientLookup(); }
  } stop;
  testsupport::LineClient client;
  ASSERT_TRUE(client.connect(port));
  // Sends one request and gathers input until a whole netstring is there. An empty read alone does
  // not end the wait, since the answer may just be slow; only a closed connection does. A
  // malformed answer also ends the loop, and then fails the comparison.
  auto ask = [&](const std::string& request) {
    if (!client.send(Netstring(request))) return std::string("no connection");
    std::string buffer, payload;
    while (TakeNetstring(buffer, payload, 100000) == 0) {
      const std::string more = client.readAll(200);
      if (more.empty() && !client.connected()) return std::string("closed");
      buffer += more;
    }
    return payload;
  };
  // An address is OK only if it leads to a mailbox or list of ours: info does in two steps, while
  // away has a row but leads outside and so is not found. A domain is matched without regard to
  // case and given back as it was asked. NOTFOUND keeps its trailing blank, even with no text
  // after it.
  const struct {
    const char* request;
    const char* answer;
  } cases[] = {
      {"recipient alice@example.test", "OK [SF:example.test/alice]"},
      {"recipient bob@example.test", "OK [SF:example.test/bob]"},
      {"recipient news@example.test", "OK [LS:example.test/news]"},
      {"recipient info@example.test", "OK [SF:example.test/alice]"},
      {"recipient away@example.test", "NOTFOUND "},
      {"recipient nobody@example.test", "NOTFOUND "},
      {"recipient @example.test", "NOTFOUND "},
      {"domain example.test", "OK example.test"},
      {"domain EXAMPLE.test", "OK EXAMPLE.test"},
      {"domain other.test", "NOTFOUND "},
      {"virtual alice@example.test", "PERM no map named virtual"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.request), c.answer) << c.request;

  // Made a moment ago, known at once.
  const std::string map = Home().path("config/ADDRESS-MAP.TAB");
  const std::string domains = Home().path("config/DOMAIN.TAB");
  // Read before either table is changed; both Restore objects write exactly these bytes back.
  const std::string mapBefore = testsupport::ReadBytes(map), domainsBefore = testsupport::ReadBytes(domains);
  // By the end of the test a folder stands in the table's place, so it has to be removed before
  // the file can be written.
  struct Restore {
    std::string path, text;
    ~Restore() {
      testsupport::RemoveTree(path);
      testsupport::WriteBytes(path, text);
    }
  } restoreMap{map, mapBefore}, restoreDomains{domains, domainsBefore};
  // The map's text ends with a line end, so the new row is simply added. The domain table's does
  // not, which is why its new row below starts with one.
  testsupport::WriteBytes(map, mapBefore + "[SMTP:carol@new.test]\t[SF:example.test/carol]\t\texample.test\t1\r\n");
  testsupport::WriteBytes(domains, domainsBefore + "\r\nnew.test\t1\t0\t\texample.test\t0\t0\t\t0\t0\t");
  EXPECT_EQ(ask("recipient carol@new.test"), "OK [SF:example.test/carol]");
  EXPECT_EQ(ask("domain new.test"), "OK new.test");

  // Tables that cannot be read say nothing about an address: for now.
  for (const std::string& table : {map, domains}) {
    testsupport::RemoveTree(table);
    testsupport::MakeFolder(table);
  }
  // Looking from position 0 only, rfind tests for the beginning; the cause that follows TEMP is
  // left open. The same address was OK before.
  EXPECT_EQ(ask("recipient alice@example.test").rfind("TEMP ", 0), 0u);
  // This one was NOTFOUND while the tables could be read. Saying so now would make the transfer
  // agent refuse mail for good on a passing fault.
  EXPECT_EQ(ask("recipient nobody@example.test").rfind("TEMP ", 0), 0u);
  EXPECT_EQ(ask("domain example.test").rfind("TEMP ", 0), 0u);
}

// The return value is 1 for a string taken off the buffer, 0 for one still incomplete and -1 for a
// malformed one. The first call takes "5:hello," and leaves "3:ab"; the second must leave that
// alone, so that with "c," added the third can take "abc".
TEST(RouterText, NetstringsAreTakenWholeOrNotAtAll) {
  std::string buffer = "5:hello,3:ab";
  std::string payload;
  EXPECT_EQ(TakeNetstring(buffer, payload, 100), 1);
  EXPECT_EQ(payload, "hello");
  EXPECT_EQ(TakeNetstring(buffer, payload, 100), 0);
  buffer += "c,";
  EXPECT_EQ(TakeNetstring(buffer, payload, 100), 1);
  EXPECT_EQ(payload, "abc");
  EXPECT_TRUE(buffer.empty());
  // In turn: a length that is no number, a fourth byte where the comma should be, no length at
  // all, a length above the limit of 100, and one too large for 32 bits. The last two are refused
  // on the length alone, without waiting for the data.
  for (const char* bad : {"x:1,", "3:abcd,", ":,", "200:", "99999999999:"}) {
    std::string text = bad;
    EXPECT_EQ(TakeNetstring(text, payload, 100), -1) << bad;
  }
  EXPECT_EQ(Netstring("OK a"), "4:OK a,");
}

// An exit status of the agent and what becomes of the recipient.
struct ExitCase {
  int status;
  Outcome outcome;
};

TEST_F(Router, TheTransferAgentsExitStatusDecides) {
  // Only 65, 67 and 68 give a recipient up. Everything else but 0 waits, even a plain 1, so a
  // fault of the agent or its setup costs time and not mail.
  const ExitCase cases[] = {{0, Outcome::Sent},     {67, Outcome::Failed},   {68, Outcome::Failed},
                            {65, Outcome::Failed},  {75, Outcome::Deferred}, {69, Outcome::Deferred},
                            {1, Outcome::Deferred}, {78, Outcome::Deferred}};
  testsupport::WriteBytes(Home().path("scripts/message"), "Subject: x\r\n\r\nx\r\n");
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.status);
    const auto outcomes =
        SendThroughSendmail({fakeSendmail(c.status), {}, 60}, "a@b.test", {"c@d.test"}, Home().path("scripts/message"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, c.outcome);
  }
  // A program that cannot be started says nothing about the recipient, so it counts as a temporary
  // failure, as does the bare name without a path tried next.
  const auto missing = SendThroughSendmail({Home().path("scripts/none"), {}, 60}, "a@b.test", {"c@d.test"},
                                           Home().path("scripts/message"));
  EXPECT_EQ(missing[0].outcome, Outcome::Deferred);
  EXPECT_NE(missing[0].reason.find("cannot be started"), std::string::npos) << missing[0].reason;
  const auto relative = SendThroughSendmail({"sendmail", {}, 60}, "a@b.test", {"c@d.test"}, Home().path("scripts/message"));
  EXPECT_EQ(relative[0].outcome, Outcome::Deferred);
}

TEST_F(Router, AProgramThatOutlivesItsTimeIsEndedAndTheRecipientsWait) {
  const std::string path = Home().path("scripts/hang");
  // With exec the shell becomes the sleep, so the process started is the one that has to be ended
  // and no child is left running.
  testsupport::WriteBytes(path, "#!/bin/sh\nexec sleep 600\n");
  chmod(path.c_str(), 0700);
  testsupport::WriteBytes(Home().path("scripts/message"), "x\r\n");
  // The limit of 1 is far below the 600 the program would sleep. A run cut short leaves it unknown
  // whether the mail was taken, so the recipient waits instead of failing.
  const auto outcomes = SendThroughSendmail({path, {}, 1}, "a@b.test", {"c@d.test"}, Home().path("scripts/message"));
  EXPECT_EQ(outcomes[0].outcome, Outcome::Deferred);
  EXPECT_NE(outcomes[0].reason.find("did not finish"), std::string::npos);
}

TEST(RouterText, DataIsDotStuffedWithCrLfLineEnds) {
  // LF, CRLF and a lone CR each end a line, and each line that starts with a dot gets one more:
  // ".b" becomes "..b" and "..c" becomes "...c". The last line has no end of its own and is given
  // one, so that the closing dot stands alone on its line.
  EXPECT_EQ(DataText("a\n.b\r\n..c\rd"), "a\r\n..b\r\n...c\r\nd\r\n.\r\n");
  EXPECT_EQ(DataText(""), ".\r\n");
  std::string out;
  // Carries over to the next call whether the last piece ended in CR. The first piece ends "y\r"
  // and the second begins with "\n": together they are one line end, and without the flag a blank
  // line would appear between y and z.
  bool cr = false;
  AppendCrLf("x\ny\r", 4, out, cr);
  AppendCrLf("\nz\r\r\n", 5, out, cr);
  // A lone CR is a line end of its own.
  EXPECT_EQ(out, "x\r\ny\r\nz\r\n\r\n");
  std::string host;
  int port = 0;
  // The port is 25 when none is given. A colon with nothing after it is refused rather than read
  // as the default, and 99999 is above the highest port, 65535.
  EXPECT_TRUE(ParseSmartHost("relay.test:2525", host, port));
  EXPECT_EQ(host, "relay.test");
  EXPECT_EQ(port, 2525);
  EXPECT_TRUE(ParseSmartHost("relay.test", host, port));
  EXPECT_EQ(port, 25);
  EXPECT_FALSE(ParseSmartHost("relay.test:", host, port));
  EXPECT_FALSE(ParseSmartHost("relay.test:99999", host, port));
  EXPECT_FALSE(ParseSmartHost("", host, port));
  // The same four values give the same name, and another index or another source connector gives
  // another one. So repeating a hand-off finds its item, while items of the same name from two
  // connectors do not collide.
  EXPECT_EQ(HandOffName("LS", "A.MAI", "SF", 0), HandOffName("LS", "A.MAI", "SF", 0));
  EXPECT_NE(HandOffName("LS", "A.MAI", "SF", 0), HandOffName("LS", "A.MAI", "SF", 1));
  EXPECT_NE(HandOffName("LS", "A.MAI", "SF", 0), HandOffName("SF", "A.MAI", "SF", 0));
  EXPECT_EQ(HandOffName("LS", "A.MAI", "SF", 0).size(), 36u);
}

}  // namespace
