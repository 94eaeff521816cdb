// zvlsc over a temporary installation with the tab-delimited list backend.
#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/list/tests/classification_cases.h"
#include "connectors/list/tests/list_flow_support.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace {

using namespace lstest;
namespace fs = std::filesystem;
using zv::reg::Hive;

// Runs the connector over a fresh installation and checks the inbound copies, their command files,
// the activity log and the counters in the registry. Both tests take the same path: reset, set
// registry values, add lists and members, drop postings, run until handled, then read the results.
// The first looks at how members are divided over copies and which sender the queue gets, the
// second at the rewritten header lines. Results are read only after the connector has been
// stopped.
std::optional<uint32_t> counter(const std::string& name, const std::string& key = kLSKey) {
  return zv::reg::getDword(Hive::LocalMachine, key, name);
}

std::string listAddress(const std::string& list) { return std::string("[LS:") + kPostoffice + "/" + list + "]"; }

// Returns at least one element, an empty one for empty text, so callers may use front() without a
// check.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t semi = text.find(';', start);
    out.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

// Three lists go through one run: one with enough members for several blocks, one that sends as
// its moderator, and one without a moderator.
TEST(ListConnector, PublishesInBlocksWithTheQueueSenderOfTheList) {
  ResetInstallation();
  // Set after the reset, which deletes the key it belongs to; the counters at the end of the test
  // go with it.
  SetDword(std::string(kRootKey), "Update Statistics", 1);
  // fromAddressMode 1 makes the list's address the queue sender and 0 the moderator's; with 0 and
  // no moderator the postmaster stands in.
  struct Setup {
    const char* list;
    int members;
    int fromAddressMode;
    const char* moderator;
    const char* queueSender;
  } setups[] = {
      {"big", 45, 1, "[SMTP:moderator@example.test]", "[SMTP:big@example.test]"},
      {"modsend", 2, 0, "[SMTP:moderator@example.test]", "[SMTP:moderator@example.test]"},
      {"nomod", 1, 0, "", "[SMTP:<POSTMASTER>]"},
  };
  std::map<std::string, std::string> itemOf;
  for (const Setup& s : setups) {
    ListRecord list = NewList(s.list);
    list.PostingMode = 1;
    list.FromAddressMode = s.fromAddressMode;
    std::snprintf(list.ModeratorAddress, sizeof list.ModeratorAddress, "%s", s.moderator);
    ASSERT_TRUE(AddList(list));
    // Addresses start with the list's name, big0 to big44 for instance, which later tells whose
    // copy an inbound item is.
    for (int m = 0; m < s.members; ++m)
      ASSERT_TRUE(AddMember(s.list, "[SMTP:" + std::string(s.list) + std::to_string(m) + "@remote.test]"));
    // The posting has a Reply-To of its own, which the list's must replace, and is dropped as
    // authenticated so that the status can be followed into the copies.
    itemOf[s.list] = DropItem(listAddress(s.list), "[SMTP:poster@remote.test]",
                              Posting(std::string("News of ") + s.list, "Reply-To: <poster@remote.test>\r\n"), 1);
  }
  ASSERT_TRUE(RunUntilHandled({itemOf["big"], itemOf["modsend"], itemOf["nomod"]}));

  for (const Setup& s : setups) {
    SCOPED_TRACE(s.list);
    std::vector<size_t> blockSizes;
    std::set<std::string> reached;
    for (const std::string& inbound : ItemNames(InboundPath())) {
      const std::string command = InboundPath(inbound);
      const std::vector<std::string> recipients = split(CommandValue(command, "Recipients"));
      // Skips the other lists' copies by the first recipient. This works as long as no list name
      // here begins with another.
      if (recipients.front().find("[SMTP:" + std::string(s.list)) != 0) continue;
      blockSizes.push_back(recipients.size());
      // The set shows that every member was reached; with the block sizes it also shows that none
      // was reached twice.
      reached.insert(recipients.begin(), recipients.end());
      EXPECT_EQ(CommandValue(command, "Sender"), s.queueSender);
      EXPECT_EQ(CommandValue(command, "Account"), kPostoffice);
      EXPECT_EQ(CommandValue(command, "Status"), "UnDelivered");
      EXPECT_EQ(CommandValue(command, "ClientIP"), "192.0.2.7");
      EXPECT_EQ(CommandValue(command, "AuthenticationStatus"), "1");
      const std::string copy = testsupport::ReadBytes(InboundPath("Messages/") + inbound);
      EXPECT_EQ(HeaderLine(copy, "Subject"), "Subject: [" + std::string(s.list) + "] News of " + s.list);
      EXPECT_EQ(HeaderLine(copy, "Reply-To"), "Reply-To: " + std::string(s.list) + "@example.test");
      EXPECT_EQ(HeaderLine(copy, "Precedence"), "Precedence: list");
      // An empty moderator address turns into "Postmaster" in the header, unlike the bracketed
      // form used as queue sender.
      EXPECT_EQ(HeaderLine(copy, "Sender"),
                std::string("Sender: ") + (s.moderator[0] ? "moderator@example.test" : "Postmaster"));
      EXPECT_NE(copy.find("\r\n\r\nHello list.\r\nSecond line.\r\n"), std::string::npos);
    }
    // Reverse iterators sort from large to small, because the order in which blocks are found is
    // not fixed. The 45 members give 20, 20 and 5.
    std::sort(blockSizes.rbegin(), blockSizes.rend());
    if (s.members == 45) {
      EXPECT_EQ(blockSizes, (std::vector<size_t>{20, 20, 5}));
    }
    EXPECT_EQ(reached.size(), static_cast<size_t>(s.members));
  }
  // The activity line of a posting.
  bool seen = false;
  for (const auto& fields : ActivityLines()) {
    // Only complete lines of seven fields are looked at, which makes the indexes below valid.
    if (fields.size() != 7 || fields[5] != itemOf["big"]) continue;
    seen = true;
    EXPECT_EQ(fields[1], "LS");
    EXPECT_EQ(fields[2], "PUBLISH");
    EXPECT_EQ(fields[3], kPostoffice);
    EXPECT_EQ(fields[4], "big");
    EXPECT_EQ(fields[6], "[SMTP:poster@remote.test]");
  }
  EXPECT_TRUE(seen);
  // Counts copies: three blocks for "big" and one for each of the other lists. The outbound counts
  // below are the three postings.
  EXPECT_EQ(counter("Inbound Delivery Count"), 5u);
  EXPECT_EQ(counter("Outbound Delivery Count"), 3u);
  EXPECT_EQ(counter("Outbound Delivery Attempts"), 3u);
  // Length and times depend on the run, so only their presence is checked.
  EXPECT_TRUE(counter("Outbound Queue Length").has_value());
  EXPECT_TRUE(counter("Outbound Queue Last Poll").has_value());
  EXPECT_TRUE(counter("Service Start", std::string(kRootKey) + "\\Connectors\\LS\\Counters").has_value());
}

// One posting with the settings of its list and the header lines its copy must carry.
struct HeaderCase {
  const char* list;
  int prefixMode;
  const char* prefix;
  int replyToMode;
  const char* moderator;
  int postingMode;
  const char* subject;  // "" for a posting without one
  const char* extraHeaders;
  const char* wantSubject;
  const char* wantReplyTo;
  const char* wantSender;
};

// Rows that share a list must repeat its settings, because only the first row's are stored, and
// must differ in wantSubject, which identifies the copy. prefixMode 0 puts the list's name in
// brackets, 1 adds nothing and 2 uses the given prefix; a prefix already in the subject is not
// added again. replyToMode 0 names the list, 1 the poster and 2 the moderator.
const HeaderCase kHeaderCases[] = {
    {"tagged", 0, "", 0, "[SMTP:moderator@example.test]", 1, "Hello", "", "Subject: [tagged] Hello",
     "Reply-To: tagged@example.test", "Sender: moderator@example.test"},
    {"tagged", 0, "", 0, "[SMTP:moderator@example.test]", 1, "Re: [tagged] Hello", "", "Subject: Re: [tagged] Hello",
     "Reply-To: tagged@example.test", "Sender: moderator@example.test"},
    {"tagged", 0, "", 0, "[SMTP:moderator@example.test]", 1, "", "", "Subject: [tagged] (No Subject)",
     "Reply-To: tagged@example.test", "Sender: moderator@example.test"},
    {"plain", 1, "", 1, "[SMTP:moderator@example.test]", 1, "Hello", "Reply-To: <other@remote.test>\r\n",
     "Subject: Hello", "Reply-To: poster@remote.test", "Sender: moderator@example.test"},
    {"prefixed", 2, "(PFX)", 2, "[SMTP:moderator@example.test]", 1, "Hello", "Sender: someone@remote.test\r\n",
     "Subject: (PFX) Hello", "Reply-To: moderator@example.test", "Sender: moderator@example.test"},
    {"prefixed", 2, "(PFX)", 2, "[SMTP:moderator@example.test]", 1, "Re: (PFX) Hello", "",
     "Subject: Re: (PFX) Hello", "Reply-To: moderator@example.test", "Sender: moderator@example.test"},
    {"nomoderator", 0, "", 2, "", 1, "Hello", "", "Subject: [nomoderator] Hello", "Reply-To: Postmaster",
     "Sender: Postmaster"},
    {"secret", 0, "", 0, "[SMTP:moderator@example.test]", 2, "[:sesame:]Hello", "", "Subject: [secret] Hello",
     "Reply-To: secret@example.test", "Sender: moderator@example.test"},
};

// Repeats the run for each precedence setting, with the full table only when the setting is
// absent.
TEST(ListConnector, RewritesSubjectReplyToSenderAndPrecedence) {
  // Precedence setting, the header a posting carries, the header its copies carry.
  const struct {
    // "nonesuch" contains "none", so no header is written and the posting's own "junk" remains.
    const char* setting;  // nullptr: not set
    const char* wantPrecedence;
  } precedences[] = {{nullptr, "Precedence: list"}, {"bulk", "Precedence: bulk"}, {"nonesuch", "Precedence: junk"}};
  for (const auto& precedence : precedences) {
    SCOPED_TRACE(precedence.setting ? precedence.setting : "(absent)");
    ResetInstallation();
    if (precedence.setting) SetString(kLSKey, "Precedence", precedence.setting);
    std::set<std::string> made;
    std::vector<std::string> items;
    std::map<std::string, const HeaderCase*> caseOf;
    for (const HeaderCase& c : kHeaderCases) {
      // True only for the first row of a list, so the list is added once.
      if (made.insert(c.list).second) {
        ListRecord list = NewList(c.list);
        list.SubjectPrefixStatus = c.prefixMode;
        std::snprintf(list.SubjectPrefix, sizeof list.SubjectPrefix, "%s", c.prefix);
        list.ReplyToMode = c.replyToMode;
        std::snprintf(list.ModeratorAddress, sizeof list.ModeratorAddress, "%s", c.moderator);
        list.PostingMode = c.postingMode;
        // Set on every list, though only posting mode 2 asks for it.
        std::snprintf(list.Password, sizeof list.Password, "Sesame");
        ASSERT_TRUE(AddList(list));
      }
      // One member per item, so each copy tells its case.
      const std::string member = "[SMTP:m" + std::to_string(items.size()) + "@remote.test]";
      // Members are added before the connector starts, so the three of "tagged" each receive all
      // three of its postings.
      ASSERT_TRUE(AddMember(c.list, member));
      items.push_back(DropItem(listAddress(c.list), "[SMTP:poster@remote.test]",
                               Posting(c.subject, std::string(c.extraHeaders) + "Precedence: junk\r\n")));
      // Points into the constant table, so it stays valid after the loop.
      caseOf[member] = &c;
      // The precedence runs need one case only.
      if (precedence.setting) break;
    }
    ASSERT_TRUE(RunUntilHandled(items));
    for (const auto& [member, c] : caseOf) {
      SCOPED_TRACE(std::string(c->list) + " / " + c->subject);
      // Every member of a list gets each of its postings: the subject tells the case.
      std::string copy;
      for (const std::string& inbound : InboundItemsTo(member)) {
        const std::string text = testsupport::ReadBytes(InboundPath("Messages/") + inbound);
        // The subject is checked by this search: a wrong one leaves copy empty and stops the test
        // below.
        if (HeaderLine(text, "Subject") == c->wantSubject)
          copy = text;
      }
      ASSERT_FALSE(copy.empty());
      EXPECT_EQ(HeaderLine(copy, "Reply-To"), c->wantReplyTo);
      EXPECT_EQ(HeaderLine(copy, "Sender"), c->wantSender);
      EXPECT_EQ(HeaderLine(copy, "Precedence"), precedence.wantPrecedence);
      // Searches the whole message, so the password must be gone from headers and body alike, not
      // just from the subject.
      EXPECT_EQ(copy.find("sesame"), std::string::npos);
    }
  }
}

}  // namespace
