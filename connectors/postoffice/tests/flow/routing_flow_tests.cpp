// Where the connector sends mail besides the addressed Inbox, with zvpoc
// running as a real process: groups, redirection, mailbox rules,
// auto-responses and drop events. Each test drops queue items and
// waits for the queue to empty, then reads what landed where.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connectors/postoffice/tests/flow/flow_support.h"
#include "platform/eventlog.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace flowtest {
namespace {

// The inbound limit is set before the connector starts. With one recipient per item, the group's
// two outside members must come out as two separate inbound items, while alice and bob each get a
// single copy filed under the queue item's own name.
TEST_F(Flow, AGroupReachesItsMailboxesOnceAndQueuesItsOutsideMembers) {
  SetDword(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Maximum Inbound Recipients", 1);
  startConnector();
  const std::string item = DropItem("[SF:example.test/team]", "[SMTP:sender@remote.test]", SimpleMessage("team"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(std::vector<std::string>{item}, MessageNames(InboxPath("alice")));
  EXPECT_EQ(std::vector<std::string>{item}, MessageNames(InboxPath("bob")));
  // One item per outside member (one recipient an item), each with the message.
  for (const char* member : {"[SMTP:one@remote.test]", "[SMTP:two@remote.test]"}) {
    std::vector<std::string> blocks = InboundItemsFor(member);
    // The assertion stops the test unless there is exactly one item, so blocks[0] below is never
    // read from an empty list.
    ASSERT_EQ(1u, blocks.size()) << member;
    EXPECT_EQ("[SMTP:sender@remote.test]", CommandValue(InboundPath(blocks[0]), "Sender"));
    EXPECT_TRUE(Contains(ReadBytes(InboundPath("Messages/") + blocks[0]), "Subject: team"));
  }
  // Counts the whole inbound queue, not just the items for the two members: two outside members at
  // one recipient each make 2, so a notice or a duplicate block would show up as a third.
  EXPECT_EQ(2u, MessageNames(InboundPath()).size());
}

// Two redirected mailboxes that differ in what stays behind: away ends with an empty Inbox, keeper
// with its own copy. In both cases the outside address gets one inbound item that still carries
// the original sender.
TEST_F(Flow, RedirectedMailboxesQueueACopyAndKeepOneWhenTheyAsk) {
  startConnector();
  const std::string away = DropItem("[SF:example.test/away]", "[SMTP:sender@remote.test]", SimpleMessage("away"));
  const std::string keeper = DropItem("[SF:example.test/keeper]", "[SMTP:sender@remote.test]", SimpleMessage("kept"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(MessageNames(InboxPath("away")).empty());
  EXPECT_EQ(std::vector<std::string>{keeper}, MessageNames(InboxPath("keeper")));
  const struct {
    std::string to;
    std::string subject;
  } copies[] = {{"[SMTP:elsewhere@remote.test]", "away"}, {"[SMTP:copy@remote.test]", "kept"}};
  for (const auto& c : copies) {
    std::vector<std::string> items = InboundItemsFor(c.to);
    ASSERT_EQ(1u, items.size()) << c.to;
    EXPECT_EQ("[SMTP:sender@remote.test]", CommandValue(InboundPath(items[0]), "Sender"));
    const std::string text = ReadBytes(InboundPath("Messages/") + items[0]);
    // rfind with position 0 matches only at the very start, so this demands that the connector's
    // Received line stands ahead of the message's other headers. The Subject check after it
    // expects CRLF, which shows that the message's own line ends were kept.
    EXPECT_EQ(0u, text.rfind("Received: with Zelvane Postoffice Connector; ", 0)) << text;
    EXPECT_TRUE(Contains(text, "Subject: " + c.subject + "\r\n"));
  }
}

TEST_F(Flow, MailboxRulesDisposeOfTheMessageBeforeItIsFiled) {
  // The test sets the connector's own value here and the mailbox's status in bob.SYS next. Both,
  // like the rule tables, are written before the connector starts.
  SetDword(kSFKey, "Process Mailbox Rules", 1);
  writeConfig("POSTOFFICES/example.test/MAILBOXES/bob.SYS", "[General]\r\nMailBox-MailboxRulesStatus=1\r\n");
  const std::string rules = "Postoffices/example.test/Mailboxes/bob/RULES/";
  writeConfig(rules + "FILTER.TAB", "FLT1\t1\tC1\t\tRule\r\n");
  std::string criteria;
  // Writes 23 criteria rows, one for each id from 0 to 22. Only row 0 is switched on and holds a
  // text, so "lottery" is the one thing the rule can match; the other rows start with 0 and have
  // an empty text.
  for (int id = 0; id < 23; ++id)
    criteria += id == 0 ? "1\tR\tlottery\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
  writeConfig(rules + "CRITERIA/C1.TAB", criteria);
  writeConfig(rules + "ACTIONS/C1.TAB", "1\tT1\tNewsletters\tMOVE\t\r\n");
  startConnector();
  const std::string moved = DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]", SimpleMessage("lottery"));
  const std::string kept = DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]", SimpleMessage("lunch"));
  ASSERT_TRUE(WaitForEmptyQueue());
  // The subject "lunch" does not hold the rule's text, so that message alone is in the Inbox.
  // Comparing the whole list also proves that the moved message left no second copy there.
  EXPECT_EQ(std::vector<std::string>{kept}, MessageNames(InboxPath("bob")));
  EXPECT_TRUE(Exists(MailboxPath("bob") + "/Newsletters/" + moved));
  // The log text is matched letter for letter, spelling included, with the item name in brackets.
  // Rewording the connector's line means changing this string too.
  EXPECT_TRUE(Contains(ReadBytes(LogFile("POC-Debug-")),
                       "[" + moved + "] Message delivery processing to PO=example.test MBX=bob was interupted"));
}

// A client's own folder, made and opened over IMAP before any mail came
// (its index says LASTUID="0"): a message a mailbox rule moves there is in
// that index at once, so a client sees it there and not in the Inbox.
TEST_F(Flow, AMessageAMailboxRuleMovesIsSeenOverImapInItsFolder) {
  // With "create" the script makes and opens the folder, printing the reply status and the message
  // count. With another action it prints the counts of both folders and the subject of message 1.
  // BODY.PEEK reads that header without setting the Seen flag.
  const char* script = R"(
import imaplib, sys
port, user, password, action = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
client = imaplib.IMAP4('127.0.0.1', port)
client.login(user, password)
if action == 'create':
    print(client.create('Invoices')[0])
    print(client.select('Invoices')[1][0].decode())
else:
    print('inbox', client.select('INBOX')[1][0].decode())
    print('invoices', client.select('Invoices')[1][0].decode())
    kind, data = client.fetch('1', '(BODY.PEEK[HEADER.FIELDS (SUBJECT)])')
    print(kind, data[0][1].decode().strip())
client.logout()
)";
  testsupport::WriteBytes(HomePath("rules_client.py"), script);
  // Runs the script as a separate process for one action, logged in as alice on the port the given
  // service listens on. What it prints comes back in the result's output, which the test compares
  // whole.
  auto imaplib = [&](Service& imap, const char* action) {
    return testsupport::RunProgram({"/usr/bin/python3", HomePath("rules_client.py"), std::to_string(imap.port()),
                                    kUser, kPassword, action},
                                   HomePath("logs/rules_client.out"), 30000);
  };
  // As the run command's configuration has it.
  SetDword(kSFKey, "Process Mailbox Rules", 1);
  writeConfig("POSTOFFICES/example.test/MAILBOXES/alice.SYS", "[General]\r\nMailBox-MailboxRulesStatus=1\r\n");
  const std::string rules = "Postoffices/example.test/Mailboxes/alice/RULES/";
  writeConfig(rules + "FILTER.TAB", "FLT1\t1\tC1\t\tInvoices\r\n");
  std::string criteria;  // the subject holds "invoice"
  for (int id = 0; id < 23; ++id) criteria += id == 0 ? "1\tR\tinvoice\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
  writeConfig(rules + "CRITERIA/C1.TAB", criteria);
  writeConfig(rules + "ACTIONS/C1.TAB", "1\tT1\tInvoices\tMOVE\t\r\n");

  Service imap("zvimaps");
  ASSERT_TRUE(imap.start());
  const testsupport::ProgramResult created = imaplib(imap, "create");
  ASSERT_EQ(created.exitCode, 0) << created.output;
  ASSERT_EQ(created.output, "OK\n0\n");
  // Pins the starting point: the folder's index exists and has given out no UID yet. Without this
  // check the test could pass without covering the case of a folder that never held mail.
  ASSERT_TRUE(Contains(ReadBytes(MailboxPath("alice") + "/Invoices/_index.xml"), "LASTUID=\"0\""));

  startConnector();
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]",
                                    SimpleMessage("Your invoice for May"));
  ASSERT_TRUE(WaitForEmptyQueue());
  ASSERT_TRUE(Exists(MailboxPath("alice") + "/Invoices/" + item));
  // The IMAP service has been running since before the delivery, so the new message has to become
  // visible without a restart of the server.
  const testsupport::ProgramResult seen = imaplib(imap, "look");
  EXPECT_EQ(seen.exitCode, 0) << seen.output;
  // The counts are for the Inbox, 0, and Invoices, 1. The fetch of message 1 then proves that the
  // one in Invoices is the delivered message.
  EXPECT_EQ(seen.output, "inbox 0\ninvoices 1\nOK Subject: Your invoice for May\n");
}

// Three messages reach bob and all are filed, but only one response is queued: ann's second
// message adds none, and the list's message, marked as bulk, gets none at all.
TEST_F(Flow, AnAutoResponseGoesOncePerSenderAndNeverToBulkMail) {
  SetDword(kSFKey, "Auto Responders Enabled", 1);
  SetDword(kSFKey, "Auto Responder Reply Mode", 1);
  WriteBytes(MailboxPath("bob") + "/AUTORESPOND.CFG", "Subject: Away\r\n\r\nI am away.\r\n");
  startConnector();
  DropItem("[SF:example.test/bob]", "[SMTP:ann@remote.test]", SimpleMessage("one"));
  DropItem("[SF:example.test/bob]", "[SMTP:ann@remote.test]", SimpleMessage("two"));
  DropItem("[SF:example.test/bob]", "[SMTP:list@remote.test]", "Precedence: bulk\r\nSubject: news\r\n\r\nx\r\n");
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(3u, MessageNames(InboxPath("bob")).size());
  std::vector<std::string> responses = InboundItemsFor("[SMTP:ann@remote.test]");
  ASSERT_EQ(1u, responses.size());
  // The response goes out in the postmaster's name, not in bob's.
  EXPECT_EQ(std::string("[SMTP:") + kPostmaster + "]", CommandValue(InboundPath(responses[0]), "Sender"));
  const std::string text = ReadBytes(InboundPath("Messages/") + responses[0]);
  // The headers the connector writes itself end in LF, while the text taken from AUTORESPOND.CFG
  // keeps its CRLF. The date varies, so only the start and the end of the response are compared.
  EXPECT_EQ(0u, text.rfind("To: <ann@remote.test>\nPrecedence: bulk\nDate: ", 0)) << text;
  EXPECT_TRUE(text.ends_with("\nSubject: Away\r\n\r\nI am away.\r\n")) << text;
  EXPECT_TRUE(InboundItemsFor("[SMTP:list@remote.test]").empty());
  // The list file in the mailbox folder names the sender who has been answered.
  EXPECT_TRUE(Contains(ReadBytes(MailboxPath("bob") + "/AUTORESPOND.LST"), "[SMTP:ann@remote.test]"));
}

// The drop event runs only a program in the program folder, whatever road
// set the mailbox's option; any other is refused with an error event and the
// message is filed all the same.
TEST_F(Flow, TheDropEventRunsOnlyAProgramOfTheProgramFolder) {
  SetDword(kSFKey, "Process Mailbox Events", 1);
  const std::string folder = HomePath("programs");
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // The script writes each argument followed by a bar, so the number of arguments and their
  // borders can be read back from drop-args. The file's existence alone tells whether the program
  // ran.
  const std::string body = "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + HomePath("drop-args") + "\"\n";
  // The names hold a space on purpose: the commands below work only if the quotes around the path
  // are honoured.
  const std::string inside = folder + "/drop event.sh", outside = HomePath("config/drop event.sh");
  for (const std::string& path : {inside, outside}) {
    WriteBytes(path, body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // create_symlink throws if the name is already taken, so a link left behind is removed first;
  // removing one that does not exist is no error.
  std::filesystem::remove(folder + "/outside link");
  std::filesystem::create_symlink(outside, folder + "/outside link");
  struct Case {
    std::string command;
    bool runs;
  };
  // Accepted are the full path and the bare name of the program inside the folder. Refused are a
  // program elsewhere, a link that lies in the folder but leads out of it, and a shell command,
  // which would create drop-args itself if it ran.
  const Case cases[] = {
      {"\"" + inside + "\"", true},
      {"\"drop event.sh\"", true},
      {"\"" + outside + "\"", false},
      {"\"" + folder + "/outside link\"", false},
      {"/bin/sh -c 'touch " + HomePath("drop-args") + "'", false},
  };
  startConnector();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Clears the trace of the case before; otherwise a refused command would seem to have run.
    std::filesystem::remove(HomePath("drop-args"));
    // The connector is already running, so each case relies on the mailbox's options being read
    // afresh for the next delivery.
    writeConfig("POSTOFFICES/example.test/MAILBOXES/bob.SYS",
                "[General]\r\nMailBox-DropEventStatus=1\r\nMailBox-DropEvent=" + c.command + "\r\n");
    // Events from earlier cases stay in the log. The count taken here lets the search below start
    // at the first event of this case.
    const size_t before = zv::eventlog::readEvents().size();
    const std::string item = DropItem("[SF:example.test/bob]", "[SMTP:ann@remote.test]", SimpleMessage("drop"));
    ASSERT_TRUE(WaitForEmptyQueue());
    EXPECT_TRUE(Exists(InboxPath("bob") + "/" + item));
    if (c.runs) {
      // The program gets three arguments: postoffice, mailbox and item name. There is no further
      // wait, so the test expects the program to have finished by the time the queue is empty.
      EXPECT_EQ("example.test|bob|" + item + "|", ReadBytes(HomePath("drop-args")));
      continue;
    }
    EXPECT_FALSE(Exists(HomePath("drop-args")));
    bool named = false;
    const auto events = zv::eventlog::readEvents();
    // One and the same event text must name both the mailbox option that was refused and the
    // setting that holds the permitted folder.
    for (size_t i = before; i < events.size(); ++i)
      for (const std::string& text : events[i].strings)
        named = named || (Contains(text, "MailBox-DropEvent") && Contains(text, "Event Program Directory"));
    EXPECT_TRUE(named);
  }
}

TEST_F(Flow, ForcedRemailingWrapsTheRedirectedMessageAsAnAttachment) {
  SetDword(kSFKey, "Force Remailing", 2);
  startConnector();
  DropItem("[SF:example.test/away]", "[SMTP:sender@remote.test]", SimpleMessage("wrapped"));
  ASSERT_TRUE(WaitForEmptyQueue());
  std::vector<std::string> items = InboundItemsFor("[SMTP:elsewhere@remote.test]");
  ASSERT_EQ(1u, items.size());
  EXPECT_FALSE(Contains(ReadBytes(InboundPath(items[0])), "\r"));  // the notice writer's LF form
  const std::string text = ReadBytes(InboundPath("Messages/") + items[0]);
  // The sender's domain is not local: the notice sender speaks for it.
  EXPECT_EQ(0u, text.rfind(std::string("From: <") + kPostmaster + ">\nTo: <elsewhere@remote.test>\n"
                           "Subject: Redirected message\n", 0))
      << text;
  EXPECT_TRUE(Contains(text, "The attached message was redirected from the email address: "
                             "[SF:example.test/away]\n"));
  // The original message must follow the part's headers unchanged, with its own line ends, and be
  // closed by the boundary. The boundary is compared as fixed text, so changing it in the
  // connector breaks this check.
  EXPECT_TRUE(Contains(text, "Content-Type: message/rfc822\nContent-Transfer-Encoding: 7bit\n"
                             "Content-Disposition: attachment\n\n" + SimpleMessage("wrapped") +
                             "\n------=_NextPart_000_0026_01C6CC45.841E0F10--\n"))
      << text;
}

TEST_F(Flow, TheSpamActionOfTheMessagesLevelMovesItToJunk) {
  SetDword(kSFKey, "Process Mailbox Spam Filters", 1);
  // Medium has no action of its own: the Low one is taken.
  writeConfig("POSTOFFICES/example.test/MAILBOXES/bob.SYS",
              "[General]\r\nMailBox-SpamFilteringStatus=1\r\nMailBox-SpamFilteringAction-Low=JUNK\r\n");
  startConnector();
  // Built by hand because the spam level has to stand among the message's headers. Medium finds no
  // action of its own, falls back to the Low entry, JUNK, and the message ends in the Junk E-mail
  // folder.
  const std::string spam = DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]",
                                    "X-ZV-Spam: Medium\r\nSubject: offer\r\n\r\nbuy\r\n");
  const std::string clean = DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]", SimpleMessage("hi"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(std::vector<std::string>{clean}, MessageNames(InboxPath("bob")));
  EXPECT_TRUE(Exists(MailboxPath("bob") + "/Junk E-mail/" + spam));
  EXPECT_TRUE(Contains(ReadBytes(LogFile("POC-Debug-")), "[" + spam + "] Message Spam processing occured"));
}

}  // namespace
}  // namespace flowtest
