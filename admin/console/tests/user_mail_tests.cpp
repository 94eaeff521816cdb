// The console's own mail: the four body layouts byte for byte, the header
// block with and without a display name, text outside ASCII, the command
// files, a queue item stopped before its command file is placed; and the
// Inbox clean-up's modes and its day-boundary rule.
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "admin/console/base64_class.h"
#include "admin/console/inbox_cleanup.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/user_mail.h"
#include "platform/paths.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using namespace zv::console;

std::string folder(const std::string& name) { return testsupport::FreshFolder(home() + "/user-mail/" + name); }

// The zone for one scope.
class Zone {
 public:
  explicit Zone(const char* tz) {
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive the change.
    const char* saved = getenv("TZ");
    had_ = saved != nullptr;
    if (had_) before_ = saved;
    setenv("TZ", tz, 1);
    // Makes the C library read the new TZ now; the time functions called in this scope would
    // otherwise be free to keep the old zone.
    tzset();
  }
  ~Zone() {
    // had_ keeps an unset TZ apart from an empty one: the former has to be unset again, because an
    // empty string can select a different zone.
    if (had_) setenv("TZ", before_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string before_;
};

// Every boundary of a body replaced by B (the outer) and C (the inner).
std::string withBoundaryNames(std::string body) {
  // The outer boundary is declared first in a body, so the first match is the outer one. Once all
  // its copies have become B, the next search meets the inner one, if there is one.
  const char* names[] = {"B", "C"};
  for (const char* name : names) {
    size_t at = body.find("--=_NextPart_000_000B_");
    if (at == std::string::npos) break;
    // A delimiter line starts with two more dashes than the boundary itself. The search matches at
    // the third dash of "----=_NextPart", so such a line turns into "--B".
    const std::string boundary = body.substr(at, 39);
    // The replacement is a single character, so p + 1 is the first position after it and no copy
    // is skipped.
    for (size_t p = body.find(boundary); p != std::string::npos; p = body.find(boundary, p + 1))
      body.replace(p, boundary.size(), name);
  }
  return body;
}

// The encoder handed to buildUserMailBody: it receives the path of an attachment and returns the
// base64 text to place in the body.
std::string encode(const std::string& path) { return Base64().encodeFromFile(path); }

TEST(UserMail, TheFourBodyLayouts) {
  const std::string files = folder("attachments");
  testsupport::WriteBytes(files + "/report.txt", "abc");
  UserMail mail;
  mail.from = "admin@example.org";
  mail.subject = "Notice";
  mail.message = "<p>Hello&nbsp;all</p><div>Bye</div>";
  struct Case {
    bool html;
    bool attached;
    std::string body;
  };
  const std::string plainPart =
      "Content-type: text/plain; charset=\"US-ASCII\"\r\nContent-transfer-encoding: 7bit\r\n\r\n";
  const std::string htmlPart =
      "Content-type: text/html; charset=\"US-ASCII\"\r\nContent-transfer-encoding: 7bit\r\n\r\n";
  // "YWJj" is the base64 form of the three bytes "abc", which needs no padding.
  const std::string attachment =
      "\r\n\r\n--B\r\nContent-Type: application/octet-stream; name=\"report.txt\"\r\n"
      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\tfilename=\"report.txt\"\r\n\r\nYWJj";
  // The header block ends with a single line break, so the body has to complete it: bare text
  // begins with an empty line, while the other layouts add MIME headers first. With HTML and an
  // attachment, the alternative part is nested inside the mixed one, which is why only that case
  // has a boundary C.
  const Case cases[] = {
      {false, false, "\r\n" + mail.message},
      {true, false,
       "MIME-Version: 1.0\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"B\"\r\n\r\n--B\r\n" + plainPart +
           "Hello all\r\nBye\r\n\r\n--B\r\n" + htmlPart + mail.message + "\r\n\r\n--B--\r\n"},
      {false, true,
       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\n\r\n--B\r\n" + plainPart +
           mail.message + attachment + "\r\n\r\n--B--\r\n"},
      {true, true,
       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\n\r\n--B\r\n"
       "Content-type: multipart/alternative; boundary=\"C\"\r\n\r\n--C\r\n" +
           plainPart + "Hello all\r\nBye\r\n\r\n--C\r\n" + htmlPart + mail.message + "\r\n\r\n--C--\r\n\r\n" +
           attachment + "\r\n\r\n--B--\r\n"},
  };
  for (const Case& c : cases) {
    mail.html = c.html;
    // The same mail object serves all cases, so the attachment of an earlier case must be removed
    // first.
    mail.attachments.clear();
    if (c.attached) mail.attachments.push_back(files + "/report.txt");
    EXPECT_EQ(withBoundaryNames(buildUserMailBody(mail, encode)), c.body) << c.html << c.attached;
  }
  // The boundary: 39 characters, upper-case digits, one point.
  const std::string b = getMIMEBoundary();
  // Fatal on purpose: the fixed positions read below need the full length. The sum is 22
  // characters of prefix, 8 digits, the point at index 30 and 8 more digits.
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(b.substr(0, 22), "--=_NextPart_000_000B_");
  EXPECT_EQ(b[30], '.');
  EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF.", 22), std::string::npos) << b;
  // An unreadable attachment is attached empty.
  mail.html = false;
  mail.attachments = {files + "/missing.bin"};
  // The empty line that ends the part's headers is followed directly by the break before the next
  // delimiter, with no content between them.
  EXPECT_NE(buildUserMailBody(mail, encode).find("filename=\"missing.bin\"\r\n\r\n\r\n\r\n--"), std::string::npos);
}

TEST(UserMail, HeadersWithAndWithoutADisplayNameInZonesEastAndWest) {
  const time_t when = 1767600189;  // Mon, 5 Jan 2026 08:03:09 UTC
  UserMail mail;
  mail.from = "admin@example.org";
  mail.subject = "Notice";
  struct Case {
    const char* tz;
    const char* displayName;
    const char* date;
    const char* from;
  };
  // A POSIX TZ offset is what must be added to reach UTC, so "-5:30" lies east. From 08:03:09 UTC
  // the clock moves to 13:33:09 there and to 04:33:09 at 3:30 west. The half hours check that the
  // minutes of the offset survive in both directions.
  const Case cases[] = {
      {"<+0530>-5:30", "", "Mon, 5 Jan 2026 13:33:09 +0530", "From: admin@example.org"},
      {"<-0330>3:30", "The \"Admin\" \\ Desk", "Mon, 5 Jan 2026 04:33:09 -0330",
       "From: \"The \\\"Admin\\\" \\\\ Desk\" <admin@example.org>"},
      {"UTC0", "Admin", "Mon, 5 Jan 2026 08:03:09 +0000", "From: \"Admin\" <admin@example.org>"},
  };
  for (const Case& c : cases) {
    // Must be alive while the headers are built, as the date is written in local time; it gives
    // the zone back at the end of each round.
    Zone zone(c.tz);
    mail.displayName = c.displayName;
    const std::string date = c.date;
    // Without a display name the address stands bare. With one, the name is quoted, its quotes and
    // backslashes are escaped, and the address moves into angle brackets.
    EXPECT_EQ(buildUserMailHeaders(mail, "mail.example.org", "company", "0123ABCD", when),
              "Received: by mail.example.org with Zelvane; " + date + "\r\nMessage-ID: <0123ABCD@company>\r\n" +
                  c.from + "\r\nTo: \"Mail User\"\r\nSubject: Notice\r\nDate: " + date +
                  "\r\nX-Mailer: Zelvane Server 1.00\r\n")
        << c.tz;
  }
}

TEST(UserMail, TextOutsideAsciiIsDeclaredUtf8) {
  UserMail mail;
  mail.from = "admin@example.org";
  mail.subject = "Grüße";
  mail.displayName = "Zoë";
  mail.message = "Schöne Grüße";
  const std::string headers = buildUserMailHeaders(mail, "d", "po", "ID", 0);
  EXPECT_NE(headers.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"), std::string::npos) << headers;
  // The encoded name stands without quotation marks, since mail readers do not decode an encoded
  // word inside a quoted string.
  EXPECT_NE(headers.find("From: =?UTF-8?B?Wm/Dqw==?= <admin@example.org>\r\n"), std::string::npos) << headers;
  // A plain message without attachments otherwise carries no MIME headers; here they are needed to
  // declare the character set and the 8bit encoding.
  EXPECT_EQ(buildUserMailBody(mail, encode),
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: "
            "8bit\r\n\r\nSchöne Grüße");
  mail.html = true;
  const std::string body = buildUserMailBody(mail, encode);
  // With HTML on, the text and the HTML alternative must both switch their declaration, so no
  // US-ASCII may remain.
  EXPECT_EQ(body.find("US-ASCII"), std::string::npos);
  EXPECT_NE(body.find("Content-type: text/html; charset=\"UTF-8\"\r\nContent-transfer-encoding: 8bit\r\n"),
            std::string::npos);
  // A long subject is cut between whole characters into short words.
  mail.subject = std::string(40, 'a') + "ééééé";
  const std::string folded = buildUserMailHeaders(mail, "d", "po", "ID", 0);
  EXPECT_NE(folded.find("?=\r\n =?UTF-8?B?"), std::string::npos) << folded;
  // A carriage return or a line feed counts on its own, not just the pair.
  EXPECT_TRUE(holdsLineBreak("a\rb"));
  EXPECT_TRUE(holdsLineBreak("a\nb"));
  EXPECT_FALSE(holdsLineBreak("a b"));
}

TEST(UserMail, HtmlToTextAndFileNames) {
  struct Case {
    const char* html;
    bool plain;
    const char* text;
  };
  // Two adjoining blocks yield one break between them and none at the end. The text inside title
  // and style disappears with its tags. &nbsp; becomes a space, but &amp; stays as written. The
  // flag selects CRLF or <BR> as the break.
  const Case cases[] = {
      {"<p>a&nbsp;b</p><div>c</div>", true, "a b\r\nc"},
      {"<p>a&nbsp;b</p><div>c</div>", false, "a b<BR>c"},
      {"<html><title>T</title><style>x{}</style>one<br>two\r\n<li>three</li></html>", true, "one\r\ntwo\r\nthree"},
      {"&amp; <b>bold</b>", true, "&amp; bold"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlToText(c.html, c.plain), c.text) << c.html;
  // Backslash and slash both separate folders, and a name without either is returned whole.
  EXPECT_EQ(getFileNameFromPath("C:\\data\\report.txt"), "report.txt");
  EXPECT_EQ(getFileNameFromPath("/tmp/a/b.bin"), "b.bin");
  EXPECT_EQ(getFileNameFromPath("plain"), "plain");
}

TEST(UserMail, CommandFilesAndItemsNeverHalfSeen) {
  // This form takes a bare id and appends .MAI to it; forwardCommandFile below takes the complete
  // file name and uses it unchanged, including its case.
  EXPECT_EQ(userMailCommandFile("ABC", "company", "sales", "admin@example.org", 1767600189),
            "CommandType=NORMAL\r\nRecipients=[SF:company/sales]\r\nSender=[SMTP:admin@example.org]\r\nRetries=0\r\n"
            "TimeAcquired=1767600189\r\nMessageID=ABC.MAI\r\nPriority=Normal\r\nStatus=UnDelivered\r\n");
  EXPECT_EQ(forwardCommandFile("to@example.net", "me@example.org", "0001.mai", 7),
            "CommandType=NORMAL\r\nRecipients=[SMTP:to@example.net]\r\nSender=[SMTP:me@example.org]\r\nRetries=0\r\n"
            "TimeAcquired=7\r\nMessageID=0001.mai\r\nPriority=Normal\r\nStatus=UnDelivered\r\n");
  const std::string root = folder("queues");
  const std::string queue = postofficeInboundFolder(root);
  EXPECT_EQ(queue, root + "/SF/Inbound");
  std::string error;
  // Fatal on failure, because the steps that follow need ITEM1 in place. An item is two files of
  // the same name: the message under Messages and the command file in the queue itself.
  ASSERT_TRUE(writeQueueItem(queue, "ITEM1", "message", "command", error)) << error;
  EXPECT_EQ(testsupport::ReadBytes(queue + "/Messages/ITEM1.MAI"), "message");
  EXPECT_EQ(testsupport::ReadBytes(queue + "/ITEM1.MAI"), "command");
  // A taken name fails and keeps what is there.
  EXPECT_FALSE(writeQueueItem(queue, "ITEM1", "other", "other", error));
  EXPECT_EQ(testsupport::ReadBytes(queue + "/ITEM1.MAI"), "command");
  EXPECT_EQ(testsupport::ReadBytes(queue + "/Messages/ITEM1.MAI"), "message");
  // Stopped with its command file complete but not placed: at that moment
  // the message is whole, no *.MAI names the item, and nothing stays.
  bool looked = false;
  // writeQueueItem calls this with the path of the finished temporary command file, just before it
  // would take its final name. Returning false abandons the item.
  auto stop = [&](const std::string& temporary) {
    looked = true;
    EXPECT_EQ(testsupport::ReadBytes(temporary), "command 2");
    EXPECT_EQ(testsupport::ReadBytes(queue + "/Messages/ITEM2.MAI"), "message 2");
    for (const zv::path::DirEntry& entry : zv::path::list(queue, "*.MAI")) EXPECT_NE(entry.name, "ITEM2.MAI");
    // Whoever looks for items by the pattern *.MAI must not pick up the temporary file either.
    EXPECT_FALSE(zv::path::wildcardMatch(zv::path::fileName(temporary), "*.MAI")) << temporary;
    return false;
  };
  EXPECT_FALSE(writeQueueItem(queue, "ITEM2", "message 2", "command 2", error, stop));
  // Without this, the checks inside the callback could be skipped unnoticed if it were never
  // called.
  EXPECT_TRUE(looked);
  EXPECT_FALSE(testsupport::Exists(queue + "/ITEM2.MAI"));
  EXPECT_FALSE(testsupport::Exists(queue + "/Messages/ITEM2.MAI"));
  std::vector<std::string> left;
  for (const char* sub : {"", "/Messages"})
    for (const zv::path::DirEntry& entry : zv::path::list(queue + sub))
      if (!entry.isDirectory) left.push_back(entry.name);
  // The name appears twice because ITEM1 has a command file and a message; ITEM2 has left neither,
  // nor a temporary file.
  EXPECT_EQ(left, (std::vector<std::string>{"ITEM1.MAI", "ITEM1.MAI"}));
  // The writer builds the body once and a header block per copy.
  UserMail mail;
  mail.from = "admin@example.org";
  mail.subject = "s";
  mail.message = "body";
  int encoded = 0;
  UserMailWriter writer(mail, queue, "example.org", [&](const std::string&) {
    ++encoded;
    return std::string("QQ==");
  });
  writer.write("company", "a", error);
  writer.write("other", "b", error);
  EXPECT_EQ(writer.written(), 2);
  int messages = 0;
  // The names are generated, so the loop cannot know which copy comes first and accepts either
  // postoffice in the Message-ID.
  for (const zv::path::DirEntry& entry : zv::path::list(queue + "/Messages")) {
    const std::string text = testsupport::ReadBytes(queue + "/Messages/" + entry.name);
    // ITEM1 was written directly with a dummy text and has no headers to check.
    if (entry.name == "ITEM1.MAI") continue;
    ++messages;
    // Cuts the four characters of ".MAI"; the remaining 32 must be the id that the message's own
    // header carries.
    const std::string id = entry.name.substr(0, entry.name.size() - 4);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(text.find("Message-ID: <" + id + "@company>") != std::string::npos ||
                text.find("Message-ID: <" + id + "@other>") != std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("X-Mailer: Zelvane Server 1.00\r\n\r\nbody")) << text;
    // The command file shares its name with the message and must also refer to it inside, as that
    // line ties the two together.
    EXPECT_NE(testsupport::ReadBytes(queue + "/" + entry.name).find("MessageID=" + entry.name + "\r\n"),
              std::string::npos);
  }
  EXPECT_EQ(messages, 2);
  // A header smuggled in after a line break writes nothing.
  for (const char* field : {"subject", "display name"}) {
    // A copy, so that only the field under test holds the line break and either one alone must be
    // enough to refuse the mail.
    UserMail smuggled = mail;
    (std::string(field) == "subject" ? smuggled.subject : smuggled.displayName) = "Hi\r\nBcc: victim@example.net";
    UserMailWriter refused(smuggled, queue, "example.org", encode);
    EXPECT_FALSE(refused.write("company", "a", error)) << field;
    EXPECT_EQ(refused.written(), 0);
  }
  // Three are ITEM1 and the two copies written above; the refused mails have added nothing to
  // either folder.
  EXPECT_EQ(zv::path::list(queue + "/Messages").size(), 3u);
  EXPECT_EQ(zv::path::list(queue, "*.MAI").size(), 3u);
}

// ---- Inbox clean-up --------------------------------------------------------

void touch(const std::string& path, time_t modified) {
  struct utimbuf times {
    modified, modified
  };
  // A fatal assertion in a helper leaves just the helper: the test is marked as failed but goes
  // on.
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// struct tm counts years from 1900 and months from 0, and -1 lets mktime work out daylight saving.
// The result depends on the current TZ, so a Zone has to be set up beforehand.
time_t localTime(int year, int month, int day, int hour, int minute) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST(InboxCleanup, DayBoundariesDatesAndAllMessages) {
  // The zone decides the outcome: 28 February 23:59 and 1 March 00:01 here are 03:29 and 03:31 UTC
  // on the same day, 1 March. Counting by UTC dates would give both files 30 days and keep DAY31.
  Zone zone("<-0330>3:30");
  const std::string root = folder("cleanup");
  const std::string inbox = root + "/company/MAILROOT/Sales/Inbox";
  const time_t now = localTime(2026, 3, 31, 9, 0);
  // The runs delete files, so the folder is filled again before a group of checks that needs the
  // full set.
  auto seed = [&] {
    struct File {
      const char* name;
      time_t modified;
    };
    // DAY31.mai has a lower-case extension to show that messages are recognised regardless of
    // case.
    const File files[] = {
        {"TODAY.MAI", localTime(2026, 3, 31, 0, 5)},
        {"DAY30.MAI", localTime(2026, 3, 1, 0, 1)},      // 30 local midnights before
        {"DAY31.mai", localTime(2026, 2, 28, 23, 59)},   // 31, a minute earlier
        {"NOTES.TXT", localTime(2020, 1, 1, 0, 0)},      // not a message
    };
    for (const File& f : files) {
      testsupport::WriteBytes(inbox + "/" + f.name, "x");
      touch(inbox + "/" + f.name, f.modified);
    }
    // The clean-up also removes these two when it deletes from the Inbox, which is why the lists
    // after such runs lack them.
    testsupport::WriteBytes(inbox + "/_DIRSIZE.TMP", "1\r\n");
    testsupport::WriteBytes(inbox + "/_index.xml", "<x/>");
    testsupport::WriteBytes(root + "/company/MAILROOT/Sales/Sent Items/OLD.MAI", "x");
    touch(root + "/company/MAILROOT/Sales/Sent Items/OLD.MAI", localTime(2020, 1, 1, 0, 0));
  };
  auto left = [&] {
    std::vector<std::string> names;
    for (const zv::path::DirEntry& e : zv::path::list(inbox)) names.push_back(e.name);
    return names;
  };
  // Midnights are counted, not hours: two minutes across midnight make 1, and nearly a whole day
  // without one makes 0.
  EXPECT_EQ(calendarDaysBetween(localTime(2026, 3, 30, 23, 59), localTime(2026, 3, 31, 0, 1)), 1);
  EXPECT_EQ(calendarDaysBetween(localTime(2026, 3, 31, 0, 1), localTime(2026, 3, 31, 23, 59)), 0);

  seed();
  // An age must exceed the limit, so 30 days stay and 31 go. "SALES" finds the folder Sales, and
  // the old message in Sent Items is not touched.
  EXPECT_EQ(deleteInboxMessages(root, 30, now, "company", kDeleteOlderThanDays, "SALES"), "");
  EXPECT_EQ(left(), (std::vector<std::string>{"DAY30.MAI", "NOTES.TXT", "TODAY.MAI"}));
  EXPECT_TRUE(testsupport::Exists(root + "/company/MAILROOT/Sales/Sent Items/OLD.MAI"));
  // Days 0: every message of an earlier day goes, today's stays.
  EXPECT_EQ(deleteInboxMessages(root, 0, now, "", kDeleteOlderThanDays, ""), "");
  EXPECT_EQ(left(), (std::vector<std::string>{"NOTES.TXT", "TODAY.MAI"}));

  seed();
  // In this mode the third argument is the limit date instead of the present. DAY31 at 23:59 the
  // day before goes, DAY30 at 00:01 on the day itself stays.
  EXPECT_EQ(deleteInboxMessages(root, 0, localTime(2026, 3, 1, 0, 0), "company", kDeleteBeforeDate, "sales"), "");
  EXPECT_EQ(left(), (std::vector<std::string>{"DAY30.MAI", "NOTES.TXT", "TODAY.MAI"}));

  seed();
  // Another mailbox's name touches nothing.
  EXPECT_EQ(deleteInboxMessages(root, 0, now, "company", kDeleteAllMessages, "other"), "");
  // Six are the four seeded files plus the cache and the index, which stay too when no mailbox
  // matches.
  EXPECT_EQ(left().size(), 6u);
  EXPECT_EQ(deleteInboxMessages(root, 0, now, "company", kDeleteAllMessages, ""), "");
  EXPECT_EQ(left(), std::vector<std::string>{"NOTES.TXT"});
  // Mode 1 on an Inbox without messages still removes its cache and index.
  testsupport::WriteBytes(inbox + "/_DIRSIZE.TMP", "0\r\n");
  testsupport::WriteBytes(inbox + "/_index.xml", "<x/>");
  EXPECT_EQ(deleteInboxMessages(root, 0, now, "company", kDeleteAllMessages, "sales"), "");
  EXPECT_EQ(left(), std::vector<std::string>{"NOTES.TXT"});
}

TEST(InboxCleanup, ErrorsEndTheRunAndSayWhy) {
  const std::string root = folder("cleanup-errors");
  testsupport::WriteBytes(root + "/company/MAILROOT/a/Inbox/A.MAI", "x");
  testsupport::MakeFolder(root + "/company/MAILROOT/b");  // no Inbox
  testsupport::MakeFolder(root + "/nomailroot");
  // A mailbox without an Inbox: the dated modes stop, mode 1 goes on.
  std::string error = deleteInboxMessages(root, 0, time(nullptr) + 86400 * 2, "company", kDeleteBeforeDate, "");
  EXPECT_NE(error.find("/company/MAILROOT/b/Inbox"), std::string::npos) << error;
  // Mailbox a was already cleaned when b ended the run: an error does not mean that nothing was
  // deleted.
  EXPECT_FALSE(testsupport::Exists(root + "/company/MAILROOT/a/Inbox/A.MAI"));
  testsupport::WriteBytes(root + "/company/MAILROOT/a/Inbox/A.MAI", "x");
  EXPECT_EQ(deleteInboxMessages(root, 0, time(nullptr), "company", kDeleteAllMessages, ""), "");
  // A postoffice folder without MAILROOT ends a server-wide run.
  error = deleteInboxMessages(root, 0, time(nullptr), "", kDeleteAllMessages, "");
  EXPECT_NE(error.find("nomailroot"), std::string::npos) << error;
  EXPECT_NE(deleteInboxMessages(root, 0, time(nullptr), "missing", kDeleteAllMessages, ""), "");
  // ".." must give an error, as a missing postoffice does, and not be followed to the folder above
  // the root.
  EXPECT_NE(deleteInboxMessages(root, 0, time(nullptr), "..", kDeleteAllMessages, ""), "");
}

}  // namespace
}  // namespace consoletest
