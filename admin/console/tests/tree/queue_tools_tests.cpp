// The dialogs that write into the postoffice connector's inbound queue or
// work on Inbox files: "Email Users" (its checks, enabled-only sending, the
// copies a mailbox, a postoffice and the server get), "Forward Email",
// "Recover messages", "Delete Messages" and "Message Information", through
// the requests as the web console and zelvane-admin script send them.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <optional>

#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

// A queue item: its command file and its message.
struct Item {
  // One file name reaches both halves of an item: the command file lies in the queue folder
  // itself, the message under Messages with the same name.
  std::string name, command, message;
};

// Every item of <queues>/SF/Inbound.
std::vector<Item> inboundItems() {
  std::vector<Item> out;
  const std::string queue = zv::path::resolve(store().queues + "/SF/Inbound");
  for (const zv::path::DirEntry& entry : zv::path::list(queue)) {
    // Messages is a folder inside the queue, so without this skip it would be counted as an item
    // of its own.
    if (entry.isDirectory) continue;
    // The queue path is already resolved, so the command file is read straight from it; the longer
    // Messages path goes through resolve again.
    out.push_back({entry.name, testsupport::ReadBytes(queue + "/" + entry.name),
                   testsupport::ReadBytes(zv::path::resolve(queue + "/Messages/" + entry.name))});
  }
  return out;
}

// Returns the first line that starts with key, key included and line end excluded, or an empty
// string when there is none. With "A=1\r\nB=2\r\n" and "B=", the match is at 3, at becomes 5, the
// next line end is at 8, and the result is "B=2". A last line without a line end works too,
// because substr cuts the oversized length at the end of the text.
std::string line(const std::string& text, const std::string& key) {
  size_t at = text.find("\r\n" + key);
  // The first line has no line end before it, so the search above can't find it. rfind with
  // position 0 tests just the start of the text, and a match there wins over a later one.
  if (text.rfind(key, 0) == 0) at = 0;
  else if (at == std::string::npos) return "";
  else at += 2;
  return text.substr(at, text.find("\r\n", at) - at);
}

// Builds one dialog answer: the fields to set, then the button to press. sets is spliced in as
// ready JSON members, so form(R"("a":"1")", "cmdOK") gives {"set":{"a":"1"},"press":"cmdOK"};
// values that need escaping must arrive escaped.
std::string form(const std::string& sets, const char* button) {
  return R"({"set":{)" + sets + R"(},"press":")" + button + "\"}";
}

// The requests run against a small installation that is rebuilt for each test. The member values
// below are made when the fixture is constructed, which GoogleTest does before it calls SetUp.
class QueueTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is emptied first, since the counts of queue items in the tests assume that nothing
    // is left from an earlier one. Of the three mailboxes, sales is enabled in an enabled
    // postoffice, off is disabled itself, and inside sits in a disabled postoffice.
    freshStore();
    Builder()
        .postoffice("company")
        .mailbox("company", "sales")
        .mailbox("company", "off", -1, 0)
        .postoffice("closed", 0)
        .mailbox("closed", "inside");
    addLogin("company", "sales@company", "pw");
  }
  // Selects the node, then runs the task on it, and returns the reply to the task alone. answers
  // holds JSON values separated by commas, without the brackets, in the order in which the prompts
  // come up. node is JSON text already and goes in unquoted, while key is quoted here.
  Json task(const std::string& node, const std::string& key, const std::string& answers) {
    console_(R"({"do":"select","path":)" + node + "}");
    return console_(R"({"do":"task","path":)" + node + R"(,"task":)" + quoted(key) + R"(,"answers":[)" + answers +
                    "]}");
  }
  // Both paths are JSON text, ready to be spliced into a request after "path": without quotes.
  const std::string company_ = machinePath({"Post Offices", "company"});
  const std::string mailboxes_ = machinePath({"Post Offices", "company", "Mailboxes"});
  Console console_;
};

TEST_F(QueueTools, EmailUsersChecksThenQueuesACopyForEachEnabledMailbox) {
  // Used for the second sending at the end of the test. The spaces around the address are
  // deliberate: the first sending has them too, and the sender must come out trimmed.
  const std::string good = R"("txtFrom":"  admin@example.org ","txtSubject":"Notice","txtMessage":"Hello all")";
  // Seven answers for seven prompts: the dialog at the even indexes, a warning at the odd ones,
  // each "ok" closing a warning. The third attempt sets no txtFrom and still gets past that check,
  // so the dialog has to keep what the second attempt entered.
  Json reply = task(company_, "MailUsers",
                    form(R"("txtFrom":"not an address","txtSubject":"s","txtMessage":"m")", "cmdOK") + R"(,"ok",)" +
                        form(R"("txtFrom":"admin@example.org","txtSubject":"  ","txtMessage":"m")", "cmdOK") +
                        R"(,"ok",)" + form(R"("txtSubject":"Notice","txtMessage":"   ")", "cmdOK") + R"(,"ok",)" +
                        // A second header smuggled into the subject stays on its line.
                        form(R"("txtFrom":"  admin@example.org ","txtSubject":"Hi\r\nBcc: victim@example.net",)"
                             R"("txtMessage":"Hello all")",
                             "cmdOK"));
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"", "You need to enter an email address for the 'From' field.",
                                                          "", "You need to enter a subject.", "",
                                                          "You need to enter a message.", ""}))
      << zv::writeJson(reply);
  const Json& first = at(reply, "prompts.0");
  EXPECT_EQ(text(first.member("title")), "Email Users");
  EXPECT_EQ(labelOf(first, "", "lblCaption"), "Sending email to all mailboxes in post office company");
  EXPECT_EQ(labelOf(first, "", "chkOnlyEnabled"), "Only send to enabled mailboxes");
  EXPECT_EQ(valueOf(first, "", "chkOnlyEnabled"), "1");
  EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Warning");
  EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "warning");
  // After a warning the dialog comes back with the focus on the field that was refused, so the
  // indexes here are the even ones that follow a warning.
  EXPECT_EQ(text(&at(reply, "prompts.2.form.focus")), "txtFrom");
  EXPECT_EQ(text(&at(reply, "prompts.4.form.focus")), "txtSubject");
  EXPECT_EQ(text(&at(reply, "prompts.6.form.focus")), "txtMessage");

  // Only the enabled mailbox, and nothing from the refused attempts.
  std::vector<Item> items = inboundItems();
  ASSERT_EQ(items.size(), 1u);
  const Item& item = items[0];
  // The id is the 32 characters before ".MAI". The same id has to appear in the file name, in
  // MessageID and in the Message-ID header.
  const std::string id = item.name.substr(0, 32);
  EXPECT_EQ(item.name, id + ".MAI");
  // The time can't be known beforehand, so the line is taken from the file and put back into the
  // expected text. That lets the whole command file be compared, order of lines included; the
  // value itself is checked separately below.
  const std::string acquired = line(item.command, "TimeAcquired=");
  EXPECT_EQ(item.command, "CommandType=NORMAL\r\nRecipients=[SF:company/sales]\r\nSender=[SMTP:admin@example.org]\r\n"
                          "Retries=0\r\n" + acquired + "\r\nMessageID=" + id + ".MAI\r\nPriority=Normal\r\n"
                          "Status=UnDelivered\r\n");
  // "TimeAcquired=" is 13 characters long, so the number starts at offset 13. The tolerance is an
  // hour, in seconds.
  EXPECT_NEAR(std::atoll(acquired.c_str() + 13), static_cast<long long>(time(nullptr)), 3600);
  EXPECT_EQ(line(item.message, "Message-ID:"), "Message-ID: <" + id + "@company>");
  EXPECT_EQ(line(item.message, "From:"), "From: admin@example.org");
  // The \r\n in the raw string is a JSON escape and reaches the dialog as a real line break. Both
  // characters are dropped, which joins "Hi" and "Bcc:" into one subject.
  EXPECT_EQ(line(item.message, "Subject:"), "Subject: HiBcc: victim@example.net");
  EXPECT_EQ(item.message.find("\r\nBcc:"), std::string::npos);
  // The empty line after the last header starts the body, so this also shows that the body follows
  // the headers unchanged.
  EXPECT_TRUE(item.message.ends_with("X-Mailer: Zelvane Server 1.00\r\n\r\nHello all")) << item.message;

  // Unticked, the disabled mailbox gets one too.
  reply = task(company_, "MailUsers", form(R"("chkOnlyEnabled":"0",)" + good, "cmdOK"));
  // The queue was not emptied in between: one item from the first sending plus new ones for sales
  // and off make three.
  EXPECT_EQ(inboundItems().size(), 3u);
}

TEST_F(QueueTools, EmailUsersToTheServerAndToOneMailbox) {
  const std::string attachment = store().root + "/files/report.txt";
  // Three bytes encode to exactly four base64 characters, "YWJj", with no padding, which is the
  // text looked for in the message below.
  testsupport::WriteBytes(attachment, "abc");
  // Three answers: the first fills the fields and presses cmdAdd, the second gives the file prompt
  // its path, the third presses cmdOK on the dialog with the fields still filled in.
  const std::string send =
      R"({"set":{"txtFrom":"admin@example.org","txtDisplayName":"The Admin","txtSubject":"S","txtMessage":"<b>Hi</b>","chkHTML":"1"},"press":"cmdAdd"},)"
      R"({"text":)" + quoted(attachment) + R"(},{"press":"cmdOK"})";
  Json reply = task(path({"Duzozuvez Uvezadi"}), "emailallusers", send);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(labelOf(at(reply, "prompts.0"), "", "lblCaption"), "Sending email to all mailboxes on system");
  EXPECT_EQ(labelOf(at(reply, "prompts.0"), "", "chkOnlyEnabled"), "Only send to enabled post offices and mailboxes");
  EXPECT_EQ(text(&at(reply, "prompts.1.kind")), "file");
  // The disabled postoffice and the disabled mailbox get none.
  std::vector<Item> items = inboundItems();
  // A copy needs both levels enabled. inside is left out because of its postoffice, off because of
  // itself, so sales remains.
  ASSERT_EQ(items.size(), 1u) << zv::writeJson(reply);
  EXPECT_EQ(line(items[0].message, "From:"), "From: \"The Admin\" <admin@example.org>");
  EXPECT_NE(items[0].message.find("Content-Type: multipart/mixed;"), std::string::npos);
  // The closing "--" is the start of the next boundary line, so the match proves that the encoded
  // data ends there.
  EXPECT_NE(items[0].message.find("filename=\"report.txt\"\r\n\r\nYWJj\r\n\r\n--"), std::string::npos) << items[0].message;

  // The whole server unticked: the copy inside the disabled postoffice is
  // named after it.
  testsupport::RemoveTree(store().queues + "/SF");
  // The queue was removed just before, so the count below covers this sending alone, and the
  // sending has to create the folders again.
  reply = task(path({"Duzozuvez Uvezadi"}), "emailallusers",
               form(R"("txtFrom":"a@example.org","txtSubject":"S","txtMessage":"m","chkOnlyEnabled":"0")", "cmdOK"));
  items = inboundItems();
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::string> recipients;
  for (const Item& i : items) {
    const std::string to = line(i.command, "Recipients=");
    recipients.push_back(to);
    // "Recipients=[SF:" is 15 characters long, so the postoffice runs from offset 15 to the slash.
    // In "Recipients=[SF:closed/inside]" the slash is at 21, which gives six characters, "closed".
    const std::string po = to.substr(15, to.find('/') - 15);
    // Looks for the end of the Message-ID header, such as "@closed>", so each copy must carry the
    // postoffice of its own recipient rather than one name for the whole sending.
    EXPECT_NE(i.message.find("@" + po + ">\r\n"), std::string::npos) << i.message;
  }
  // Item names are generated ids, so the order of the listing says nothing about the recipients;
  // sorting makes the comparison stable.
  std::sort(recipients.begin(), recipients.end());
  EXPECT_EQ(recipients, (std::vector<std::string>{"Recipients=[SF:closed/inside]", "Recipients=[SF:company/off]",
                                                  "Recipients=[SF:company/sales]"}));

  // One mailbox, from its menu: no enabled-only box.
  testsupport::RemoveTree(store().queues + "/SF");
  console_(R"({"do":"select","path":)" + mailboxes_ + "}");
  // The row is the disabled mailbox on purpose. Chosen by name it gets its copy, although the tick
  // box that would allow this is hidden.
  reply = console_(R"({"do":"click","item":"mnuMailboxSendMessage","path":)" + mailboxes_ +
                   R"(,"rows":["off"],"answers":[)" +
                   form(R"("txtFrom":"a@example.org","txtSubject":"S","txtMessage":"m")", "cmdOK") + "]}");
  EXPECT_EQ(labelOf(at(reply, "prompts.0"), "", "lblCaption"), "Sending email to mailbox off");
  EXPECT_FALSE(visibleOf(at(reply, "prompts.0"), "", "chkOnlyEnabled"));
  items = inboundItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(line(items[0].command, "Recipients="), "Recipients=[SF:company/off]");
}

// The same through zelvane-admin script, as an administrator runs it: a
// copy for one mailbox from its menu, then the details of a bad mail item.
TEST_F(QueueTools, OverZelvaneAdminScript) {
  queueItem(store().badMail, "B1.MAI", "Status=Failed\r\nRetries=3\r\n", "m");
  // One request on each line gives one reply for each, four in all: select, send, select, open the
  // item. The last one is examined as replies[3].
  auto run = consoletest::runScript(
      R"({"do":"select","path":)" + mailboxes_ + "}\n" + R"({"do":"click","item":"mnuMailboxSendMessage","path":)" +
      mailboxes_ + R"(,"rows":["sales"],"answers":[)" +
      form(R"("txtFrom":"admin@example.org","txtSubject":"Script","txtMessage":"From a script.")", "cmdOK") + "]}\n" +
      R"({"do":"select","path":)" + machinePath({"Bad Mail"}) + "}\n" + R"({"do":"activate","path":)" +
      machinePath({"Bad Mail"}) + R"(,"rows":["B1.MAI"],"answers":[{"press":"cmdClose"}]})" + "\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.replies.size(), 4u) << run.output;
  // Replies from the script are plain text, unlike those of console_, and must be parsed first.
  // The assertion after this keeps the test from reading an empty optional.
  std::optional<Json> details = zv::parseJson(run.replies[3]);
  ASSERT_TRUE(details) << run.replies[3];
  EXPECT_EQ(text(&at(*details, "prompts.0.form.title")), "Message Information");
  EXPECT_EQ(valueOf(at(*details, "prompts.0"), "", "txtRetryCount"), "3");
  std::vector<Item> items = inboundItems();
  ASSERT_EQ(items.size(), 1u) << run.output;
  EXPECT_EQ(line(items[0].command, "Recipients="), "Recipients=[SF:company/sales]");
  EXPECT_TRUE(items[0].message.ends_with("\r\n\r\nFrom a script.")) << items[0].message;
}

TEST_F(QueueTools, ForwardEmailCopiesTheMessagesOnlyAndCleansTheInbox) {
  const std::string inbox = store().mail + "/company/MAILROOT/sales/Inbox";
  // The byte E9 followed by a space is not valid UTF-8, and the body ends in a bare line feed.
  // Forwarding has to copy bytes, since any decoding or line end conversion would change this
  // file.
  testsupport::WriteBytes(inbox + "/A.MAI", "Subject: a\r\n\r\n8-bit \xE9 body\n");
  // The lower-case extension must count as a message as well.
  testsupport::WriteBytes(inbox + "/b.mai", "Subject: b\r\n\r\nb");
  // This file and the next one are caches. They must not be forwarded, yet the cleaning has to
  // take them away along with the messages.
  testsupport::WriteBytes(inbox + "/_index.xml", "<x/>");
  testsupport::WriteBytes(inbox + "/_DIRSIZE.TMP", "1\r\n");
  console_(R"({"do":"select","path":)" + mailboxes_ + "}");
  Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":["sales"]})");
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  sheet.show("Messages");
  // Three attempts with an error after each of the first two. The leading space in the first
  // address is enough for a refusal here, whereas "Email Users" trims it. The third attempt leaves
  // txtFrom as the second one set it, and ticks chkDelete, which empties the Inbox.
  Json reply = sheet.press("Messages", "cmdForward",
                           R"(,"answers":[)" +
                               form(R"("txtFrom":" me@example.org","txtTo":"to@example.net")", "cmdForward") +
                               R"(,"ok",)" + form(R"("txtFrom":"me@example.org","txtTo":"to@")", "cmdForward") +
                               R"(,"ok",)" + form(R"("txtTo":"to@example.net","chkDelete":"1")", "cmdForward") + "]");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"", "You need to enter a valid from address.", "",
                                                          "You need to enter a valid to address.", ""}))
      << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Error");
  EXPECT_EQ(text(&at(reply, "prompts.2.form.focus")), "txtFrom");
  EXPECT_EQ(text(&at(reply, "prompts.4.form.focus")), "txtTo");
  std::vector<Item> items = inboundItems();
  // Two messages went in beside two caches, and the refused attempts queued nothing.
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> sources;
  for (const Item& i : items) {
    // MessageID holds the name of the Inbox file, case preserved, so it tells which message this
    // item is a copy of, whatever order the queue is listed in.
    sources.push_back(line(i.command, "MessageID="));
    EXPECT_EQ(line(i.command, "Recipients="), "Recipients=[SMTP:to@example.net]");
    EXPECT_EQ(line(i.command, "Sender="), "Sender=[SMTP:me@example.org]");
    const std::string expected = sources.back() == "MessageID=A.MAI" ? "Subject: a\r\n\r\n8-bit \xE9 body\n"
                                                                      : "Subject: b\r\n\r\nb";
    EXPECT_EQ(i.message, expected);
  }
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"MessageID=A.MAI", "MessageID=b.mai"}));
  // The Inbox is empty, caches included; the page shows it so.
  EXPECT_TRUE(zv::path::list(inbox).empty());
  reply = sheet.show("Messages");
  EXPECT_EQ(findControl(reply, "Messages", "lstMessages")->member("rows")->items.size(), 0u);

  // A missing Inbox: the error, and the dialog stays until closed.
  testsupport::RemoveTree(inbox);
  // Three prompts are expected: the dialog, the error, and the dialog again, which the last answer
  // closes.
  reply = sheet.press("Messages", "cmdForward",
                      R"(,"answers":[)" + form(R"("txtFrom":"me@example.org","txtTo":"to@example.net")", "cmdForward") +
                          R"(,"ok",{"press":"cmdClose"}])");
  ASSERT_EQ(promptTexts(reply).size(), 3u) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply)[1].rfind("Error forwarding items:", 0), 0u) << promptTexts(reply)[1];
  EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "error");
  // Still the two items of the successful forwarding; the failed one added none.
  EXPECT_EQ(inboundItems().size(), 2u);
}

TEST_F(QueueTools, RecoverMessagesListsTwoHundredAndEachAnswerDoesItsPart) {
  const std::string mailroot = store().mail + "/company/MAILROOT";
  // Each case adds a mailbox whose folder already holds mail. created says whether the mailbox
  // exists afterwards, kept whether the old M1000.MAI is still there.
  struct Case {
    const char* mailbox;
    const char* answer;
    bool created;
    bool kept;
  };
  const Case cases[] = {
      {"rec", R"({"press":"cmdRecover"})", true, true},
      {"over", R"({"press":"cmdOverwrite"})", true, false},
      {"stop", R"({"press":"cmdCancel"})", false, true},
      {"shut", R"("cancel")", true, true},  // the close box: 0, kept
  };
  for (const Case& c : cases) {
    const std::string inbox = mailroot + "/" + c.mailbox + "/inbox";
    // 250 files exceed the 200 rows that the dialog lists; for the other cases one file is enough
    // to bring the dialog up. Numbering from 1000 keeps all names the same length.
    for (int i = 0; i < (std::string(c.mailbox) == "rec" ? 250 : 1); ++i)
      testsupport::WriteBytes(inbox + "/M" + std::to_string(1000 + i) + ".MAI", "old");
    console_(R"({"do":"select","path":)" + mailboxes_ + "}");
    Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes_ + "}");
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    sheet.setText("General", "txtMailbox", c.mailbox);
    sheet.setText("General", "txtPassword", "pw1");
    Json reply = sheet.apply(std::string(R"(,"answers":[)") + c.answer + R"(,"ok","ok"])");
    ASSERT_EQ(text(&at(reply, "prompts.0.form.name")), "frmRecoverOrphan") << zv::writeJson(reply);
    const Json& list = *findControl(at(reply, "prompts.0"), "", "lstMessages");
    if (std::string(c.mailbox) == "rec") {
      EXPECT_EQ(list.member("rows")->items.size(), 200u);
      // Each file holds "old", three bytes, and the second cell is expected to read 3.
      EXPECT_EQ(text(&list.member("rows")->items.at(0).member("cells")->items.at(1)), "3");
    }
    EXPECT_EQ(mailboxRecord("company", c.mailbox).found, c.created) << c.mailbox;
    EXPECT_EQ(testsupport::Exists(inbox + "/M1000.MAI"), c.kept) << c.mailbox;
    // After cmdCancel no mailbox was made, so the sheet is closed here before the next case opens
    // a new one.
    if (!c.created) sheet.cancel();
  }
  // A double click on a row shows that message, and the dialog stays.
  testsupport::WriteBytes(mailroot + "/look/inbox/L1.MAI", "left over");
  console_(R"({"do":"select","path":)" + mailboxes_ + "}");
  Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes_ + "}");
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  sheet.setText("General", "txtMailbox", "look");
  sheet.setText("General", "txtPassword", "pw1");
  // With no answers given the dialog is left open, and the reply describes it under "pending". Its
  // form id lets later requests act on it.
  Json reply = sheet.apply(R"(,"answers":[])");
  const Json* pending = reply.member("pending");
  ASSERT_NE(pending, nullptr) << zv::writeJson(reply);
  // The id is turned back into JSON text so that it can be spliced into a request as it is,
  // whatever type it has.
  const std::string id = zv::writeJson(at(*pending, "form.id"));
  reply = console_(R"({"do":"activate","form":)" + id + R"(,"control":"lstMessages","rows":["L1.MAI"]})");
  std::vector<std::string> viewed;
  // Other prompts may be in the reply too, so those of kind "view" are picked out before
  // comparing.
  for (const Json& prompt : at(reply, "prompts").items)
    if (text(prompt.member("kind")) == "view") viewed.push_back(text(prompt.member("text")));
  EXPECT_EQ(viewed, std::vector<std::string>{"left over"}) << zv::writeJson(reply);
  // Pressing a button under the same id works just because the double click left the dialog open;
  // the mailbox is then made and the old message kept.
  reply = console_(R"({"do":"press","form":)" + id + R"(,"control":"cmdRecover","answers":["ok","ok"]})");
  EXPECT_TRUE(mailboxRecord("company", "look").found) << zv::writeJson(reply);
  EXPECT_TRUE(testsupport::Exists(mailroot + "/look/inbox/L1.MAI"));
}

// ---- Delete Messages ----------------------------------------------------------

void touch(const std::string& path, time_t modified) {
  // Sets the access time and the modification time to the same moment.
  struct utimbuf times {
    modified, modified
  };
  // A fatal assertion leaves this helper and not the calling test, which goes on after the failure
  // is recorded.
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

TEST_F(QueueTools, DeleteMessagesModesAndItsErrors) {
  const std::string inbox = store().mail + "/company/MAILROOT/sales/Inbox";
  // Restores the Inbox before a mode is tried: a fresh message, one 40 days old and a cache. 40 *
  // 86400 seconds puts OLD.MAI beyond the default of 30 days.
  auto seed = [&] {
    testsupport::WriteBytes(inbox + "/NEW.MAI", "n");
    testsupport::WriteBytes(inbox + "/OLD.MAI", "o");
    testsupport::WriteBytes(inbox + "/_index.xml", "<x/>");
    touch(inbox + "/OLD.MAI", time(nullptr) - 40 * 86400);
  };
  // Lists everything in the Inbox and not just messages, so a cache that stayed behind would show
  // up in the comparisons.
  auto names = [&] {
    std::vector<std::string> out;
    for (const zv::path::DirEntry& e : zv::path::list(inbox)) out.push_back(e.name);
    return out;
  };
  testsupport::MakeFolder(store().mail + "/company/MAILROOT/off/Inbox");
  testsupport::MakeFolder(store().mail + "/closed/MAILROOT/inside/Inbox");
  seed();
  // Text that is no number is refused and the dialog stays; a letter typed
  // into the box does not get through.
  Json reply = task(company_, "DeleteMessages",
                    form(R"("txtDays":"")", "cmdDelete") + R"(,"ok",)" +
                        form(R"("txtDays":"99999999999")", "cmdDelete") + R"(,"ok",)" +
                        form(R"("txtDays":"3x0")", "cmdDelete") + R"(,"ok")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"", "You need to enter a number for the amount of days.", "",
                                                          "Overflow", "", "Messages have been deleted."}))
      << zv::writeJson(reply);
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtDays"), "30");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Delete Messages");
  EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Warning");
  EXPECT_EQ(text(&at(reply, "prompts.2.form.focus")), "txtDays");
  EXPECT_EQ(text(&at(reply, "prompts.3.title")), "Error");
  EXPECT_EQ(text(&at(reply, "prompts.5.icon")), "information");
  EXPECT_EQ(names(), std::vector<std::string>{"NEW.MAI"});

  // Before a date, from the mailbox's General page.
  seed();
  console_(R"({"do":"select","path":)" + mailboxes_ + "}");
  Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":["sales"]})");
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  // Neither message is older than the year 2000, so both stay and the success message appears all
  // the same. The names compared below leave out _index.xml: the cache goes even when no message
  // does.
  reply = sheet.press("General", "cmdDeleteMessages",
                      R"(,"answers":[)" +
                          form(R"("optMethod":"Delete if messages older than","dtpDate":"2000-01-01")", "cmdDelete") +
                          R"(,"ok"])");
  EXPECT_EQ(promptTexts(reply).back(), "Messages have been deleted.");
  EXPECT_EQ(names(), (std::vector<std::string>{"NEW.MAI", "OLD.MAI"}));
  sheet.cancel();

  // All of them, from the postoffice's menu; the other mailboxes' Inboxes too.
  testsupport::WriteBytes(store().mail + "/company/MAILROOT/off/Inbox/X.MAI", "x");
  // Run on the postoffice, this must reach the Inboxes of sales and off, and leave the postoffice
  // closed alone.
  reply = console_(R"({"do":"click","item":"mnuDeleteMessages","path":)" + company_ + R"(,"answers":[)" +
                   form(R"("optMethod":"Delete all messages")", "cmdDelete") + R"(,"ok"]})");
  EXPECT_EQ(promptTexts(reply).back(), "Messages have been deleted.");
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(testsupport::Exists(store().mail + "/company/MAILROOT/off/Inbox/X.MAI"));
  EXPECT_TRUE(testsupport::Exists(store().mail + "/closed/MAILROOT/inside/Inbox"));

  // A postoffice without its MAILROOT: the error, not the success message.
  testsupport::RemoveTree(store().mail + "/company/MAILROOT");
  reply = task(company_, "DeleteMessages", form(R"("optMethod":"Delete all messages")", "cmdDelete") + R"(,"ok")");
  // Just the dialog and the error: unlike after a refused number of days, the dialog does not come
  // back.
  ASSERT_EQ(promptTexts(reply).size(), 2u) << zv::writeJson(reply);
  EXPECT_NE(promptTexts(reply)[1].find("MAILROOT"), std::string::npos) << promptTexts(reply)[1];
  EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Error");
  EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "error");
}

// ---- Message Information --------------------------------------------------------

TEST_F(QueueTools, MessageInformationInUtcWhateverTheZone) {
  const char* saved = getenv("TZ");
  // setenv may invalidate the pointer that getenv returned, so the value is copied first. saved is
  // used afterwards just to tell an unset variable from an empty one.
  const std::string before = saved ? saved : "";
  // A POSIX zone named "-05", five hours behind UTC. A time shown in local time would then differ
  // from the expected one even on a machine that runs in UTC.
  setenv("TZ", "<-05>5", 1);
  tzset();
  // The lines test the parsing: a sender in lower case, Sender given twice, a value with "=" in it
  // and a line without any. The last Sender must win, split at its first "=" so that "a=b"
  // survives, and NoEquals must do no harm.
  queueItem(store().quarantine, "Q1.MAI",
            "sender=[SMTP:lower@example.org]\r\nSender=[SMTP:first@example.org]\r\nSender=[SMTP:a=b@example.org]\r\n"
            "Recipients=[SMTP:to@example.net]\r\nRetries=2\r\nStatus=Quarantined\r\nPriority=High\r\n"
            "TimeAcquired=0\r\nNextSendTime=1767600189\r\nNoEquals\r\n",
            "Subject: q\r\n\r\nbody");
  const std::string quarantine = machinePath({"Quarantine"});
  console_(R"({"do":"select","path":)" + quarantine + "}");
  Json reply = console_(R"({"do":"activate","path":)" + quarantine +
                        R"(,"rows":["Q1.MAI"],"answers":[{"press":"cmdView"},{"press":"cmdClose"}]})");
  // The zone is put back before the first assertion, because a failing ASSERT returns at once and
  // would leave the changed zone to the tests that follow.
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json& shown = at(reply, "prompts.0");
  EXPECT_EQ(text(&at(shown, "form.title")), "Message Information");
  EXPECT_EQ(valueOf(shown, "", "txtSender"), "[SMTP:a=b@example.org]");
  EXPECT_EQ(valueOf(shown, "", "txtRecipients"), "[SMTP:to@example.net]");
  EXPECT_EQ(valueOf(shown, "", "txtRetryCount"), "2");
  EXPECT_EQ(valueOf(shown, "", "txtStatus"), "Quarantined");
  EXPECT_EQ(valueOf(shown, "", "txtPriority"), "High");
  // Time 0 is midnight, and a time of midnight is shown as the date alone. In the zone set above,
  // local time would give 1969-12-31.
  EXPECT_EQ(valueOf(shown, "", "txtCreated"), "1970-01-01");
  // 1767571200 is the start of 2026-01-05 in UTC; the remaining 28989 seconds are 8 hours, 3
  // minutes and 9 seconds. Local time would show 03:03:09.
  EXPECT_EQ(valueOf(shown, "", "txtNextSendTime"), "2026-01-05 08:03:09");
  EXPECT_TRUE(visibleOf(shown, "", "cmdView"));
  EXPECT_EQ(text(&at(reply, "prompts.1.kind")), "view");
  EXPECT_EQ(text(&at(reply, "prompts.1.text")), "Subject: q\r\n\r\nbody");

  // A command file gone since the list was read: the handler's message, no dialog.
  zv::path::removeFile(store().quarantine + "/Q1.MAI");
  // The list is not selected again, so the request still names a row whose file is gone.
  reply = console_(R"({"do":"activate","path":)" + quarantine + R"(,"rows":["Q1.MAI"],"answers":["ok"]})");
  ASSERT_EQ(promptTexts(reply).size(), 1u) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply)[0].rfind("ResultViews_ListItemDblClick: ", 0), 0u);
}

}  // namespace
}  // namespace treetest

// ---- Links the service user planted ---------------------------------------------

namespace treetest {
namespace {

// Every entry below a folder with its bytes: what an operation must leave
// as it was.
std::vector<std::string> contentsBelow(const std::string& folder) {
  // Gives one entry per path: "Sub/" for a folder, "ROOT.MAI=root's own" for a file. Comparing two
  // such lists reveals added, removed and changed files alike.
  std::vector<std::string> out;
  for (const std::string& relative : testsupport::ListBelow(folder)) {
    const std::string path = folder + "/" + relative;
    // symlink_status looks at the entry itself and does not follow it, so a link to a folder is
    // not taken for a folder.
    const bool folderThere = std::filesystem::is_directory(std::filesystem::symlink_status(path));
    out.push_back(relative + (folderThere ? "/" : "=" + testsupport::ReadBytes(path)));
  }
  return out;
}

// A folder of root's outside the installation, with messages and a folder
// of them: where a link in place of a mailbox's folder or Inbox leads.
std::string outsideFolder(const std::string& name) {
  const std::string folder = store().root + "/outside-" + name;
  // Starting afresh keeps one use of a name from seeing what an earlier one left. The files are
  // the kinds the operations act on, a message and a cache, so following a link by mistake would
  // show in the contents.
  testsupport::RemoveTree(folder);
  testsupport::WriteBytes(folder + "/ROOT.MAI", "root's own");
  testsupport::WriteBytes(folder + "/_index.xml", "<root/>");
  testsupport::WriteBytes(folder + "/Sub/S.MAI", "below");
  chmod((folder + "/ROOT.MAI").c_str(), 0600);
  return folder;
}

// Whatever stands at the path is removed first, since symlink fails when the name exists, and the
// parent is created for mailboxes that have no folder yet.
void link(const std::string& target, const std::string& at) {
  testsupport::RemoveTree(at);
  testsupport::MakeFolder(zv::path::parent(at));
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
}

// The prompt must name the exact path of the link, so an error about some other folder does not
// count.
bool saysLink(const Json& reply, const std::string& path) {
  for (const std::string& said : promptTexts(reply))
    if (said.find(path + " is a link") != std::string::npos) return true;
  return false;
}

TEST_F(QueueTools, EveryOperationRefusesALinkInPlaceOfAMailFolder) {
  const std::string mailroot = store().mail + "/company/MAILROOT";
  {
    SCOPED_TRACE("Forward all email, with delete");
    const std::string outside = outsideFolder("forward");
    // Taken before the operation runs, so that the comparison afterwards covers all it might have
    // done through the link.
    const std::vector<std::string> before = contentsBelow(outside);
    link(outside, mailroot + "/sales/Inbox");
    console_(R"({"do":"select","path":)" + mailboxes_ + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes_ + R"(,"rows":["sales"]})");
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json reply = sheet.press("Messages", "cmdForward",
                             R"(,"answers":[)" +
                                 form(R"("txtFrom":"me@example.org","txtTo":"to@example.net","chkDelete":"1")",
                                      "cmdForward") +
                                 R"(,"ok",{"press":"cmdClose"}])");
    EXPECT_TRUE(saysLink(reply, mailroot + "/sales/Inbox")) << zv::writeJson(reply);
    EXPECT_TRUE(inboundItems().empty());
    EXPECT_EQ(contentsBelow(outside), before);
    sheet.cancel();
    // unlink removes the link and not its target, which clears the place for the next block.
    unlink((mailroot + "/sales/Inbox").c_str());
  }
  {
    SCOPED_TRACE("Delete Messages, an Inbox and a mailbox folder");
    for (const std::string& at : {mailroot + "/sales/Inbox", mailroot + "/off"}) {
      const std::string outside = outsideFolder("delete");
      const std::vector<std::string> before = contentsBelow(outside);
      // The first round ends by unlinking sales/Inbox, so the second needs a real one again; there
      // the link at off is the one thing to refuse.
      testsupport::MakeFolder(mailroot + "/sales/Inbox");
      link(outside, at);
      Json reply = task(company_, "DeleteMessages", form(R"("optMethod":"Delete all messages")", "cmdDelete") + R"(,"ok")");
      EXPECT_TRUE(saysLink(reply, at)) << zv::writeJson(reply);
      EXPECT_EQ(contentsBelow(outside), before);
      unlink(at.c_str());
    }
  }
  {
    SCOPED_TRACE("a left-over mailbox folder or Inbox that is a link: no Recover or Overwrite");
    const std::string outside = outsideFolder("recover");
    // With an Inbox inside, the outside folder looks like a left-over mailbox with mail, whether
    // the link stands for the whole mailbox folder or for its Inbox.
    testsupport::WriteBytes(outside + "/Inbox/M.MAI", "old");
    struct Case {
      std::string mailbox, linked;
    } cases[] = {{"ghost", mailroot + "/ghost"}, {"phantom", mailroot + "/phantom/Inbox"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.mailbox);
      const std::vector<std::string> before = contentsBelow(outside);
      testsupport::MakeFolder(mailroot + "/" + c.mailbox);
      // ghost is itself the link and leads to the outside folder. phantom is a real folder whose
      // Inbox is the link, so that one leads straight to the outside Inbox.
      link(c.linked == mailroot + "/ghost" ? outside : outside + "/Inbox", c.linked);
      console_(R"({"do":"select","path":)" + mailboxes_ + "}");
      Json opened = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes_ + "}");
      SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
      sheet.setText("General", "txtMailbox", c.mailbox);
      sheet.setText("General", "txtPassword", "pw1");
      // Refused before "Recover messages" asks anything.
      Json reply = sheet.apply(R"(,"answers":["ok"])");
      EXPECT_TRUE(saysLink(reply, c.linked)) << zv::writeJson(reply);
      EXPECT_FALSE(mailboxRecord("company", c.mailbox).found);
      EXPECT_EQ(contentsBelow(outside), before);
      sheet.cancel();
      unlink(c.linked.c_str());
    }
  }
  {
    SCOPED_TRACE("the Mailboxes list's sizes and size caches");
    const std::string outside = outsideFolder("sizes");
    const std::vector<std::string> before = contentsBelow(outside);
    link(outside, mailroot + "/off");
    for (uint32_t method : {0u, 1u}) {
      zv::reg::setDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Administration",
                        "Mailbox display method", method);
      // A new console for each value, so the list comes from a session that began after the
      // setting was written.
      Console console;
      Json reply = console(R"({"do":"select","path":)" + mailboxes_ + "}");
      ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
      EXPECT_EQ(contentsBelow(outside), before) << method;
      const std::vector<std::string> names = column(reply), usage = column(reply, 1);
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "off") {
          // The files behind the link must not be added to the mailbox's size, whichever display
          // method is set.
          EXPECT_EQ(usage[i], "0") << method;
        }
      }
    }
    // The setting lies in the registry and not in this test's variables, so it is deleted again to
    // keep it from affecting later lists.
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Administration",
                         "Mailbox display method");
    unlink((mailroot + "/off").c_str());
  }
}

}  // namespace
}  // namespace treetest
