// Each kind of message sent to a list, in the order the rules are applied.
#include "connectors/list/tests/classification_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "connectors/list/tests/list_flow_support.h"
#include "testsupport/files.h"

namespace lstest {
namespace {

// Sends one message per table row through a single run of the connector and checks what became of
// it. RunClassificationTable makes the lists and their members, drops an item for each row of
// kCases and waits until the connector has handled them. A marker built from the row's index goes
// into the subject, so that inbound copies can be traced back to their row. The outcome word comes
// from the activity log and the recipients from the inbound command files.
constexpr const char* kModerator = "[SMTP:moderator@example.test]";
constexpr const char* kReader = "[SMTP:reader@remote.test]";
constexpr const char* kMember = "[SMTP:member@remote.test]";
constexpr const char* kStranger = "[SMTP:stranger@remote.test]";

// The numbers go unchanged into the ListRecord fields of like name; help becomes
// HelpMessageFileStatus.
struct ListSetup {
  const char* name;
  int listType;
  int status;
  int postingMode;
  int subscriptionMode;
  int help;
};

// As the cases show, listType 1 sends a posting to the moderator, and postingMode 0 admits
// members, 1 anyone, 2 holders of the password and 5 authenticated senders. So {"pwdmod", 1, 1, 2,
// 0, 0} is an enabled, moderated list with a password. RunClassificationTable refers to several
// lists by name, so a renamed row needs the same change there.
const ListSetup kLists[] = {
    {"open", 0, 1, 1, 0, 0},      {"members", 0, 1, 0, 0, 0},  {"modlist", 1, 1, 0, 0, 0},
    {"modopen", 1, 1, 1, 0, 0},   {"disabled", 0, 0, 1, 0, 0}, {"pwd", 0, 1, 2, 0, 0},
    {"pwdmod", 1, 1, 2, 0, 0},    {"authonly", 0, 1, 5, 0, 0}, {"authmod", 1, 1, 5, 0, 0},
    {"helpon", 0, 1, 1, 0, 1},    {"helpoff", 0, 1, 1, 0, 0},  {"closedsub", 0, 1, 1, 1, 0},
    {"confirm", 0, 1, 1, 3, 0},   {"bare", 0, 1, 0, 0, 0},     {"modbare", 1, 1, 0, 0, 0},
    {"barecmd", 0, 1, 0, 0, 0},   {"postopen", 0, 1, 1, 0, 0},
};

// Members stored in either form of their address.
constexpr const char* kPlainMember = "plain@remote.test";
// Both forms are stored on "bare", and each of the two then posts in the other form.
constexpr const char* kBracketedMember = "[SMTP:brack@remote.test]";

// authenticated ends up as AuthenticationStatus in the dropped command file; outcome is the word
// expected in the activity log.
struct Case {
  const char* list;
  const char* sender;
  const char* subject;
  int authenticated;
  const char* outcome;
};

// A row's index is its identity during the run, so rows can be added anywhere. "open" gets both a
// subscribe and an unsubscribe from kStranger in no fixed order, which is harmless because its
// membership is not checked afterwards.
const Case kCases[] = {
    // The system's own senders are never posted.
    {"open", "[SMTP:postmaster@remote.test]", "Undeliverable", 0, "BADMAIL"},
    {"modlist", "[SMTP:Mailer-Daemon@example.test]", "Undeliverable", 0, "FORWARD"},
    {"open", "Postmaster@remote.test", "Undeliverable", 0, "BADMAIL"},
    // A disabled list refuses before it looks at the subject.
    {"disabled", kMember, "subscribe", 0, "DISABLED"},
    {"open", kStranger, "subscribe", 0, "SUBSCRIBE"},
    {"closedsub", kStranger, "Subscribe me please", 0, "DENY-ACCESS"},
    {"confirm", kStranger, "subscribe", 0, "SUBSCRIBE-CONFIRMATION"},
    {"confirm", kStranger, "Re: [confirm] List Subscription Confirmation [NOCODE]", 0, "DENY-ACCESS"},
    {"open", kStranger, "unsubscribe", 0, "UNSUBSCRIBE"},
    {"helpon", kStranger, "help?", 0, "HELP"},
    {"helpoff", kStranger, "help", 0, "PUBLISH"},
    // On a list of its own: the items are not handled in the order they were
    // dropped, and a subscription to "open" handled first would get a copy.
    {"postopen", kStranger, "Anyone may post", 0, "PUBLISH"},
    {"modopen", kStranger, "Needs approval", 0, "FORWARD"},
    {"modopen", kModerator, "Approved", 0, "PUBLISH"},
    {"members", kMember, "From a member", 0, "PUBLISH"},
    {"members", kStranger, "From a stranger", 0, "DENY-ACCESS"},
    {"modlist", kModerator, "Moderator, not a member", 0, "PUBLISH"},
    {"modlist", kMember, "Member of a moderated list", 0, "FORWARD"},
    {"modlist", kStranger, "Stranger to a moderated list", 0, "DENY-ACCESS"},
    {"pwd", kStranger, "[:SESAME:] With the password", 0, "PUBLISH"},
    {"pwd", kStranger, "[:wrong:] With a wrong password", 0, "DENY-NOPWD"},
    {"pwd", kStranger, "Without a password", 0, "DENY-NOPWD"},
    {"pwdmod", kStranger, "[:sesame:] Password, not the moderator", 0, "FORWARD"},
    {"pwdmod", kStranger, "[:wrong:] Wrong password, moderated", 0, "FORWARD"},
    {"authonly", kStranger, "Authenticated", 1, "PUBLISH"},
    {"authonly", kStranger, "Not authenticated", 0, "DENY-ACCESS"},
    {"authmod", kStranger, "Authenticated, moderated", 1, "FORWARD"},
    // Either form of an address is the same member or moderator.
    {"bare", "[SMTP:plain@remote.test]", "Stored without brackets", 0, "PUBLISH"},
    {"bare", "brack@remote.test", "Stored with brackets", 0, "PUBLISH"},
    {"modbare", kModerator, "Moderator stored without brackets", 0, "PUBLISH"},
    {"barecmd", "[SMTP:gone@remote.test]", "unsubscribe", 0, "UNSUBSCRIBE"},
    {"barecmd", "[SMTP:again@remote.test]", "subscribe", 0, "SUBSCRIBE"},
    // Only a plain address is taken as a member.
    {"open", "[SMTP:[SMTP:z@z]]", "subscribe", 0, "DENY-ACCESS"},
    {"open", "[SMTP:two@at@remote.test]", "subscribe", 0, "DENY-ACCESS"},
    {"open", "[SMTP:a b@remote.test]", "subscribe", 0, "DENY-ACCESS"},
    {"open", "[SMTP:nodomain]", "subscribe", 0, "DENY-ACCESS"},
    {"open", "bare@remote.test", "subscribe", 0, "SUBSCRIBE"},
};

// The case a message belongs to, by the marker in its subject.
std::string marker(size_t n) { return "{case-" + std::to_string(n) + "}"; }

}  // namespace

// Returns void because the ASSERT macros leave the function with a plain return.
void RunClassificationTable() {
  ResetInstallation();
  for (const ListSetup& setup : kLists) {
    ListRecord list = NewList(setup.name);
    list.ListType = setup.listType;
    list.Status = setup.status;
    list.PostingMode = setup.postingMode;
    list.SubScriptionMode = setup.subscriptionMode;
    list.HelpMessageFileStatus = setup.help;
    // Stored in mixed case while the rows send "SESAME" and "sesame", so the password has to match
    // whatever its case.
    std::snprintf(list.Password, sizeof list.Password, "Sesame");
    if (std::string(setup.name) == "modbare")
      std::snprintf(list.ModeratorAddress, sizeof list.ModeratorAddress, "moderator@example.test");
    ASSERT_TRUE(AddList(list)) << setup.name;
    // kReader sends nothing in the table; as a member of every list it gives each published
    // posting at least one recipient.
    ASSERT_TRUE(AddMember(setup.name, kReader));
  }
  ASSERT_TRUE(AddMember("members", kMember));
  // Without this membership kMember's posting to "modlist" would be refused like the stranger's
  // instead of being forwarded.
  ASSERT_TRUE(AddMember("modlist", kMember));
  ASSERT_TRUE(AddMember("bare", kPlainMember));
  ASSERT_TRUE(AddMember("bare", kBracketedMember));
  // Both are stored without brackets, while their commands arrive from the bracketed form.
  ASSERT_TRUE(AddMember("barecmd", "gone@remote.test"));
  ASSERT_TRUE(AddMember("barecmd", "again@remote.test"));

  std::vector<std::string> items;
  std::map<std::string, size_t> caseOfItem;
  for (size_t n = 0; n < std::size(kCases); ++n) {
    const Case& c = kCases[n];
    const std::string recipient = std::string("[LS:") + kPostoffice + "/" + c.list + "]";
    // The marker follows the subject, so a command keeps its place at the front: row 4 is sent as
    // "subscribe {case-4}".
    items.push_back(DropItem(recipient, c.sender, Posting(std::string(c.subject) + " " + marker(n)), c.authenticated));
    caseOfItem[items.back()] = n;
  }
  ASSERT_TRUE(RunUntilHandled(items));

  // Who each case's inbound copies went to.
  std::map<size_t, std::multiset<std::string>> delivered;
  for (const std::string& inbound : ItemNames(InboundPath())) {
    const std::string message = testsupport::ReadBytes(InboundPath("Messages/") + inbound);
    // The closing brace keeps markers apart: "{case-1}" is not found inside "{case-12}".
    for (size_t n = 0; n < std::size(kCases); ++n)
      if (message.find(marker(n)) != std::string::npos) {
        const std::string recipients = CommandValue(InboundPath(inbound), "Recipients");
        size_t start = 0;
        // Splits at semicolons, so "a;b" adds a and b. The multiset keeps repeats, and a member
        // who gets two copies therefore fails the comparison.
        for (;;) {
          const size_t semi = recipients.find(';', start);
          delivered[n].insert(recipients.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      }
  }
  for (const auto& [item, n] : caseOfItem) {
    const Case& c = kCases[n];
    SCOPED_TRACE(std::string(c.list) + " / " + c.sender + " / " + c.subject);
    // OutcomeOf gives "" for an item without an activity line, which matches no row.
    EXPECT_EQ(OutcomeOf(item), c.outcome);
    const std::string outcome = c.outcome;
    std::multiset<std::string> expected;
    if (outcome == "PUBLISH") {
      expected.insert(kReader);
      if (std::string(c.list) == "members" || std::string(c.list) == "modlist") expected.insert(kMember);
      if (std::string(c.list) == "bare") expected.insert({kPlainMember, kBracketedMember});
    } else if (outcome == "FORWARD") {
      expected.insert(kModerator);
    }
    // For a row without copies, delivered[n] creates an empty set. Outcomes other than PUBLISH and
    // FORWARD thus demand that no inbound message carries the marker.
    EXPECT_EQ(delivered[n], expected);
    // Bad mail keeps the item; every other outcome removes it.
    EXPECT_EQ(std::filesystem::exists(BadMailPath(item)), outcome == "BADMAIL");
    EXPECT_EQ(std::filesystem::exists(BadMailPath("Messages/" + item)), outcome == "BADMAIL");
    // RunUntilHandled waits only for the command file to leave the queue; this covers the message
    // text beside it.
    EXPECT_FALSE(std::filesystem::exists(OutgoingPath("Messages/" + item)));
  }
  // Unsubscribed in the form it was stored in; subscribed once, not again
  // in the other form.
  EXPECT_FALSE(IsMember("barecmd", "gone@remote.test"));
  EXPECT_TRUE(IsMember("barecmd", "again@remote.test"));
  // Holds together with the line above only when the backend's lookup tells the two forms apart.
  EXPECT_FALSE(IsMember("barecmd", "[SMTP:again@remote.test]"));
}

}  // namespace lstest
