// The notices and the subscription commands of zvlsc, with the
// tab-delimited list backend.
#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/list/tests/list_flow_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/strict_notice.h"

namespace {

using namespace lstest;

// Tests the connector from outside: lists and settings are written, postings are dropped into the
// queue, and once these are handled the notices queued back to the senders are read and compared.
// Notices are found by sender address alone, so a sender used twice would mix its results. Two
// tests share the lists of makeLists, the first with its expectations in a table; the other two
// build one list each and put notice files on disk. ResetInstallation comes first in every test or
// pass, and settings and lists are in place before the connector starts.
std::string listAddress(const std::string& list) { return std::string("[LS:") + kPostoffice + "/" + list + "]"; }

// The one notice queued to a sender: its command file and message.
struct Queued {
  std::string command, message;
};
// An item and its message share one file name, the message lying under Messages/. Whatever is
// queued to the address is returned, so callers check the count before using an entry.
std::vector<Queued> noticesTo(const std::string& sender) {
  std::vector<Queued> out;
  for (const std::string& item : InboundItemsTo(sender))
    out.push_back({InboundPath(item), testsupport::ReadBytes(InboundPath("Messages/") + item)});
  return out;
}

struct ListSetup {
  const char* name;
  // With 0 a posting ends as DISABLED, which the row for off expects.
  int status;
  // In the rows, 2 refuses a wrong password with DENY-NOPWD, and 0 refuses a non-member with
  // DENY-ACCESS.
  int postingMode;
  // With 0 subscribe adds the sender at once, 1 goes with the no-subscriptions line in the posting
  // error, and 3 first sends a code and adds nobody yet.
  int subscriptionMode;
  // When empty, notices come from Postmaster at the local domain. A confirmation request comes
  // from the list's own address even where a moderator is set.
  const char* moderator;
};

const ListSetup kLists[] = {
    {"helpful", 1, 1, 0, "[SMTP:moderator@example.test]"},
    {"closed", 1, 2, 1, "[SMTP:moderator@example.test]"},
    {"off", 0, 1, 0, "[SMTP:moderator@example.test]"},
    {"plain", 1, 0, 0, ""},
    {"confirmed", 1, 1, 3, "[SMTP:moderator@example.test]"},
};

struct NoticeCase {
  const char* list;
  // Must differ from row to row, since the test wants exactly one notice per address, and must
  // have the form [SMTP:address], because the test cuts the address out by position.
  const char* sender;
  const char* subject;
  const char* outcome;
  const char* wantSubject;  // "" when no notice is queued
  const char* wantBody;     // a line the body holds
  const char* notInBody;    // a line it must not hold ("" none)
  // Must read From: <address> exactly; the expected Reply-To and Sender headers are cut from it by
  // position.
  const char* wantFrom;
  const char* wantQueueSender;
};

// The two unsubscribe rows for plain depend on makeLists, which adds member but not nobody, so one
// is removed and the other is told it was no member.
const NoticeCase kNotices[] = {
    {"helpful", "[SMTP:help@remote.test]", "help?", "HELP", "Subject: [helpful] List Help Notification",
     " subscribe     This command subscribes your mail address to the list.", "", "From: <moderator@example.test>",
     "[SMTP:moderator@example.test]"},
    {"closed", "[SMTP:closedhelp@remote.test]", "[:nope:] Post", "DENY-NOPWD",
     "Subject: [closed] List Posting Error Notification",
     " Important: This list does not allow subscriptions using the subscribe command.", "",
     "From: <moderator@example.test>", "[SMTP:moderator@example.test]"},
    {"helpful", "[SMTP:denied@remote.test]", "subscribe", "SUBSCRIBE",
     "Subject: [helpful] List Subscription Notification", " Zelvane: You have been added to the list (helpful@example.test).",
     "", "From: <moderator@example.test>", "[SMTP:moderator@example.test]"},
    {"off", "[SMTP:off@remote.test]", "Post", "DISABLED", "Subject: [off] List Help Notification",
     " Zelvane: The list (off@example.test) has been disabled by the administrator.", "",
     "From: <moderator@example.test>", "[SMTP:moderator@example.test]"},
    {"plain", "[SMTP:member@remote.test]", "unsubscribe", "UNSUBSCRIBE",
     "Subject: [plain] List Subscription Notification",
     " Zelvane: You have been removed from the list (plain@example.test).", "", "From: <Postmaster@example.test>",
     "[SMTP:Postmaster@example.test]"},
    {"plain", "[SMTP:nobody@remote.test]", "unsubscribe me", "UNSUBSCRIBE",
     "Subject: [plain] List Subscription Notification",
     " Zelvane: You could not be unsubscribed from the list (plain@example.test) because you are not a member of this "
     "list.",
     "", "From: <Postmaster@example.test>", "[SMTP:Postmaster@example.test]"},
    {"plain", "[SMTP:stranger@remote.test]", "A posting", "DENY-ACCESS", "Subject: [plain] List Posting Error Notification",
     " This list may be password protected, or you may need to have previously subscribed to",
     " Important: This list does not allow subscriptions using the subscribe command.", "From: <Postmaster@example.test>",
     "[SMTP:Postmaster@example.test]"},
    {"confirmed", "[SMTP:abc@remote.test]", "subscribe", "SUBSCRIBE-CONFIRMATION",
     "Subject: [confirmed] List Subscription Confirmation [QUJDQFJFTU9URS5URVNU]", " Code:[QUJDQFJFTU9URS5URVNU]", "",
     "From: <confirmed@example.test>", "[SMTP:confirmed@example.test]"},
};

// Has to stay void, as ASSERT_TRUE returns without a value. A failure ends this helper only, not
// the test that called it.
void makeLists() {
  for (const ListSetup& setup : kLists) {
    ListRecord list = NewList(setup.name);
    list.Status = setup.status;
    list.PostingMode = setup.postingMode;
    list.SubScriptionMode = setup.subscriptionMode;
    list.HelpMessageFileStatus = 1;
    std::snprintf(list.ModeratorAddress, sizeof list.ModeratorAddress, "%s", setup.moderator);
    std::snprintf(list.Password, sizeof list.Password, "Sesame");
    ASSERT_TRUE(AddList(list));
  }
  ASSERT_TRUE(AddMember("plain", "[SMTP:member@remote.test]"));
}

TEST(ListNotices, EachNoticeWithItsTextSenderAndCommandFile) {
  ResetInstallation();
  SetDword(kLSKey, "Denied Posting Notification Status", 1);
  // The delivery count read at the end is one of these statistics; the queue tests expect no
  // counters with 0 here. Eight rows less the disabled one make 7.
  SetDword(kRootKey, "Update Statistics", 1);
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Local Domain Name", "example.test");
  makeLists();
  std::vector<std::string> items;
  // Items are pushed in table order, so items[n] belongs to kNotices[n] in the loop below, and all
  // are handled in one run.
  for (const NoticeCase& c : kNotices)
    items.push_back(DropItem(listAddress(c.list), c.sender, Posting(c.subject)));
  ASSERT_TRUE(RunUntilHandled(items));

  for (size_t n = 0; n < std::size(kNotices); ++n) {
    const NoticeCase& c = kNotices[n];
    SCOPED_TRACE(std::string(c.list) + " / " + c.subject);
    EXPECT_EQ(OutcomeOf(items[n]), c.outcome);
    const std::vector<Queued> notices = noticesTo(c.sender);
    ASSERT_EQ(notices.size(), 1u);
    const Queued& q = notices[0];
    EXPECT_EQ(CommandValue(q.command, "Sender"), c.wantQueueSender);
    EXPECT_EQ(CommandValue(q.command, "Recipients"), c.sender);
    EXPECT_EQ(CommandValue(q.command, "Status"), "UnDelivered");
    EXPECT_EQ(CommandValue(q.command, "AuthenticationStatus"), "0");
    EXPECT_EQ(HeaderLine(q.message, "Subject"), c.wantSubject);
    EXPECT_EQ(HeaderLine(q.message, "From"), c.wantFrom);
    const std::string plainSender = std::string(c.sender).substr(6, std::string(c.sender).size() - 7);
    EXPECT_EQ(HeaderLine(q.message, "To"), "To: <" + plainSender + ">");
    const std::string from = std::string(c.wantFrom).substr(7, std::string(c.wantFrom).size() - 8);
    EXPECT_EQ(HeaderLine(q.message, "Reply-To"), "Reply-To: " + from);
    EXPECT_EQ(HeaderLine(q.message, "Sender"), "Sender: " + from);
    EXPECT_EQ(HeaderLine(q.message, "Precedence"), "Precedence: list");
    // The file name after the last slash is the item's id, which the Message-ID must repeat before
    // the local domain.
    const std::string id = q.command.substr(q.command.rfind('/') + 1);
    EXPECT_EQ(HeaderLine(q.message, "Message-ID"), "Message-ID: <" + id + "@example.test>");
    // The CR LF on both sides makes this a match of a whole line, so the leading space in a row's
    // wantBody counts too.
    EXPECT_NE(q.message.find("\r\n" + std::string(c.wantBody) + "\r\n"), std::string::npos);
    if (c.notInBody[0]) {
      EXPECT_EQ(q.message.find(c.notInBody), std::string::npos);
    }
    // CR LF throughout, and the header ends with one empty line.
    EXPECT_EQ(q.message.find("\n"), q.message.find("\r\n") + 1);
    EXPECT_NE(q.message.find("\r\n\r\n-----"), std::string::npos);
    EXPECT_EQ(testsupport::StrictNoticeFaults(InboundPath("Messages/") + q.command.substr(q.command.rfind('/') + 1)),
              "")
        << q.message;
  }
  // Every item and notice but the list-disabled one counts.
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, kLSKey, "Inbound Delivery Count"), std::size(kNotices) - 1);
  // A notice alone does not prove that the list changed. The last check shows that asking for a
  // code does not yet make a member.
  EXPECT_TRUE(IsMember("helpful", "[SMTP:denied@remote.test]"));
  EXPECT_FALSE(IsMember("plain", "[SMTP:member@remote.test]"));
  EXPECT_FALSE(IsMember("confirmed", "[SMTP:abc@remote.test]"));
}

// The code a confirmation request carries, from its subject.
std::string codeOf(const std::string& sender) {
  const std::vector<Queued> notices = noticesTo(sender);
  if (notices.size() != 1) return "";
  const std::string subject = HeaderLine(notices[0].message, "Subject");
  // The last bracket is wanted, because the list name stands in brackets earlier in the subject.
  const size_t open = subject.rfind('[');
  // The 2 stands for the opening and the closing bracket: in "x [AB]" open is 2 and the size 6,
  // giving two characters from position 3.
  return open == std::string::npos ? "" : subject.substr(open + 1, subject.size() - open - 2);
}

// Each pass makes two rounds with one connector: requests that yield codes, then replies that use
// them. The second pass repeats this with a key set, which changes the codes and Carol's result.
TEST(ListNotices, ConfirmationExchangeWithAndWithoutAKey) {
  for (const char* key : {"", "k3y-for-c0des"}) {
    SCOPED_TRACE(std::string("key: ") + key);
    ResetInstallation();
    if (key[0]) SetString(kLSKey, "Confirmation Code Key", key);
    makeLists();
    const std::string alice = "[SMTP:alice@remote.test]", bob = "[SMTP:bob@remote.test]";
    Connector connector;
    ASSERT_TRUE(connector.start());
    ASSERT_TRUE(WaitForItemsGone({DropItem(listAddress("confirmed"), alice, Posting("subscribe")),
                                  DropItem(listAddress("confirmed"), bob, Posting("Subscribe"))}));
    // Read before any reply is dropped, since a further notice to the same address would make
    // codeOf return an empty string.
    const std::string aliceCode = codeOf(alice), bobCode = codeOf(bob);
    ASSERT_FALSE(aliceCode.empty());
    // The plain code is what anyone can work out; with a key it no longer confirms.
    EXPECT_EQ(aliceCode == "QUxJQ0VAUkVNT1RFLlRFU1Q=", key[0] == '\0');
    std::string lowered = aliceCode;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string reply = "Re: [confirmed] List Subscription Confirmation [";
    // Alice replies from her address in other letter case, with the code in other letter case;
    // Bob replies with Alice's code.
    const std::string aliceReply =
        DropItem(listAddress("confirmed"), "[SMTP:ALICE@remote.test]", Posting(reply + lowered + "]"));
    const std::string bobReply = DropItem(listAddress("confirmed"), bob, Posting(reply + aliceCode + "]"));
    const std::string forged = DropItem(listAddress("confirmed"), "[SMTP:carol@remote.test]",
                                        Posting(reply + "Q0FST0xAUkVNT1RFLlRFU1Q=]"));
    ASSERT_TRUE(WaitForItemsGone({aliceReply, bobReply, forged}));
    EXPECT_EQ(connector.stop(), 0);
    EXPECT_EQ(OutcomeOf(aliceReply), "SUBSCRIBE");
    // A code confirms only the address it was made for, with or without a key.
    EXPECT_EQ(OutcomeOf(bobReply), "DENY-ACCESS");
    // Carol never sent a request, so her reply is judged by its code alone: the fixed text is
    // accepted without a key and refused with one.
    EXPECT_EQ(OutcomeOf(forged), key[0] ? "DENY-ACCESS" : "SUBSCRIBE");
    EXPECT_TRUE(IsMember("confirmed", alice));
    EXPECT_FALSE(IsMember("confirmed", bob));
    if (key[0]) {
      EXPECT_EQ(connector.output().find(aliceCode), std::string::npos);
    }
  }
}

TEST(ListNotices, CustomFilesWithTheirTokensAndTheBuiltInTextWhenOneIsMissing) {
  ResetInstallation();
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Local Domain Name", "example.test");
  ListRecord list = NewList("custom");
  list.SubscribeMessageFileStatus = 1;
  // The record holds the bare name, while the file on disk is WELCOME.TXT.
  std::snprintf(list.SubscribeMessageFile, sizeof list.SubscribeMessageFile, "WELCOME");
  list.UnsubscribeMessageFileStatus = 1;
  std::snprintf(list.UnsubscribeMessageFile, sizeof list.UnsubscribeMessageFile, "BYE");
  ASSERT_TRUE(AddList(list));
  ASSERT_TRUE(AddMember("custom", "[SMTP:leaving@remote.test]"));
  const std::string annotations = HomePath("config/POSTOFFICES/") + kPostoffice + "/Annotations/";
  std::filesystem::create_directories(annotations);
  // This file has bare LF and BYE.TXT has CR LF, yet both notices are expected with CR LF, so line
  // ends are converted without doubling a CR already there.
  testsupport::WriteBytes(annotations + "WELCOME.TXT",
                          "From: <[ZV_FROMADDRESS]>\nTo: <[ZV_TOADDRESS]>\nSubject: Welcome to [ZV_LIST] of "
                          "[ZV_POSTOFFICE]\nMessage-ID: [ZV_MESSAGEID]\n\nWrite to [ZV_LISTADDRESS]. "
                          "[ZV_MEMBER_EMAIL][ZV_WORDLIST]\n");
  testsupport::WriteBytes(annotations + "BYE.TXT", "Subject: Bye from [ZV_LIST]\r\n\r\nGone.\r\n");
  const std::string joining = "[SMTP:joining@remote.test]", leaving = "[SMTP:leaving@remote.test]",
                    stranger = "[SMTP:stranger@remote.test]";
  ASSERT_TRUE(RunUntilHandled({DropItem(listAddress("custom"), joining, Posting("subscribe")),
                               DropItem(listAddress("custom"), leaving, Posting("unsubscribe")),
                               DropItem(listAddress("custom"), stranger, Posting("unsubscribe"))}));
  const auto welcome = noticesTo(joining), bye = noticesTo(leaving), builtIn = noticesTo(stranger);
  ASSERT_EQ(welcome.size(), 1u);
  ASSERT_EQ(bye.size(), 1u);
  ASSERT_EQ(builtIn.size(), 1u);
  const std::string id = welcome[0].command.substr(welcome[0].command.rfind('/') + 1);
  // Comparing the whole message also pins the last two tokens: [ZV_MEMBER_EMAIL] stays as written,
  // while [ZV_WORDLIST] is replaced by nothing.
  EXPECT_EQ(welcome[0].message, "From: <moderator@example.test>\r\nTo: <joining@remote.test>\r\nSubject: Welcome to "
                                "custom of example.test\r\nMessage-ID: <" + id +
                                    "@example.test>\r\n\r\nWrite to custom@example.test. [ZV_MEMBER_EMAIL]\r\n");
  EXPECT_EQ(bye[0].message, "Subject: Bye from custom\r\n\r\nGone.\r\n");
  EXPECT_EQ(CommandValue(bye[0].command, "Sender"), "[SMTP:moderator@example.test]");
  // No ERROR-BYE file: the built-in not-a-member text.
  EXPECT_NE(builtIn[0].message.find(" because you are not a member of this list."), std::string::npos);
  EXPECT_TRUE(IsMember("custom", joining));
  EXPECT_FALSE(IsMember("custom", leaving));
}

TEST(ListNotices, TheListsOwnUnsubscribeErrorNotice) {
  ResetInstallation();
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Local Domain Name", "example.test");
  ListRecord list = NewList("own");
  list.UnsubscribeMessageFileStatus = 1;
  std::snprintf(list.UnsubscribeMessageFile, sizeof list.UnsubscribeMessageFile, "BYE");
  list.RemovalMessageFileStatus = 1;
  std::snprintf(list.RemovalMessageFile, sizeof list.RemovalMessageFile, "OOPS");
  ASSERT_TRUE(AddList(list));
  const std::string annotations = HomePath("config/POSTOFFICES/") + kPostoffice + "/Annotations/";
  std::filesystem::create_directories(annotations);
  testsupport::WriteBytes(annotations + "OOPS.TXT", "Subject: Not a member of [ZV_LIST]\r\n\r\nNo.\r\n");
  // ERROR- plus the unsubscribe file's name is the other candidate for this notice. It exists here
  // with a different text, so the comparison below shows that the file in RemovalMessageFile wins.
  testsupport::WriteBytes(annotations + "ERROR-BYE.TXT", "Subject: the old rule\r\n\r\nNo.\r\n");
  const std::string stranger = "[SMTP:stranger@remote.test]";
  ASSERT_TRUE(RunUntilHandled({DropItem(listAddress("own"), stranger, Posting("unsubscribe"))}));
  const auto notice = noticesTo(stranger);
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0].message, "Subject: Not a member of own\r\n\r\nNo.\r\n");
}

}  // namespace
