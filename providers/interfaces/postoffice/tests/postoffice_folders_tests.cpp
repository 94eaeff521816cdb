// ZVAIPO over ZVAIPOTD: the folders that adds make and removes delete,
// exactly those; the welcome message; redirection addresses as stored; and
// that nothing happens on disk for a refused name or a remote call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/registry.h"
#include "providers/interfaces/postoffice/tests/postoffice_ops_support.h"
#include "testsupport/dependencies.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;
using Tree = std::set<std::string>;

const std::string kTemplate =
    "From: postmaster@example.com\r\nDate: Mon, 01 Jan 2001 00:00:00 +0000\r\n"
    "Subject: Welcome\r\n\r\nHello and welcome.\r\nDate: stays in the body\r\n";

void expectChildPassed(const ChildOutcome& outcome) { EXPECT_EQ(outcome.exitCode, 0) << outcome.output; }

#define REQUIRE_TAB_BACKEND() ZV_REQUIRE_BUILT(haveTabBackend(), "ZVAIPOTD")

// An installation with the postoffice Sales added through the front.
struct SalesPostoffice {
  TabInstallation installation;
  void* front = nullptr;
};

SalesPostoffice salesPostoffice(bool withTemplates = true) {
  SalesPostoffice sales;
  sales.installation = configureTabInstallation();
  if (withTemplates) writeFile(sales.installation.config + "/POSTOFFICES/DEFAULT.MAI", kTemplate);
  sales.front = openPostofficeFront();
  PostofficeRecord postoffice = postofficeRecord("Sales", "Sales");
  EXPECT_EQ(callExport(sales.front, "PostofficeAdd", &postoffice), 1);
  return sales;
}

TEST(PostofficeFolders, PostofficeAddMakesExactlyItsFoldersAndCopiesTheTemplate) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    TabInstallation installation = configureTabInstallation();
    writeFile(installation.config + "/POSTOFFICES/DEFAULT.MAI", kTemplate);
    // An older copy is replaced.
    writeFile(installation.config + "/POSTOFFICES/Sales/DEFAULT.MAI", "old");
    void* front = openPostofficeFront();
    PostofficeRecord postoffice = postofficeRecord("Sales", "Sales");
    ASSERT_EQ(callExport(front, "PostofficeAdd", &postoffice), 1);

    EXPECT_EQ(treeBelow(installation.mailRoot), (Tree{"Sales", "Sales/MAILROOT"}));
    EXPECT_EQ(treeBelow(installation.config + "/POSTOFFICES/Sales"),
              (Tree{"ANNOTATIONS", "DEFAULT.MAI", "GROUPS", "LISTS", "MAILBOXES", "RULES"}));
    EXPECT_EQ(readFile(installation.config + "/POSTOFFICES/Sales/DEFAULT.MAI"), kTemplate);

    // The backend refuses the same postoffice again: its folders are not
    // made a second time.
    fs::remove_all(installation.mailRoot + "/Sales");
    fs::remove_all(installation.config + "/POSTOFFICES/Sales/RULES");
    PostofficeRecord duplicate = postofficeRecord("Sales", "Sales");
    EXPECT_EQ(callExport(front, "PostofficeAdd", &duplicate), 0);
    EXPECT_FALSE(fs::exists(installation.mailRoot + "/Sales"));
    EXPECT_FALSE(fs::exists(installation.config + "/POSTOFFICES/Sales/RULES"));
  }));
}

TEST(PostofficeFolders, PostofficeRemoveDeletesBothTreesWithoutFollowingLinks) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    SalesPostoffice sales = salesPostoffice();
    const TabInstallation& in = sales.installation;
    PostofficeRecord other = postofficeRecord("Other", "Other");
    ASSERT_EQ(callExport(sales.front, "PostofficeAdd", &other), 1);
    writeFile(in.mailRoot + "/Sales/MAILROOT/alice/Inbox/1.MAI", "mail");
    std::string outside = std::string(getenv("ZELVANE_HOME")) + "/outside";
    writeFile(outside + "/keep.txt", "not the postoffice's");
    fs::create_directory_symlink(outside, in.mailRoot + "/Sales/MAILROOT/link");

    // Without an Account the record goes but the folders stay.
    PostofficeRecord byNameOnly = postofficeRecord("Sales", "");
    ASSERT_EQ(callExport(sales.front, "PostofficeRemove", &byNameOnly), 1);
    EXPECT_TRUE(fs::exists(in.mailRoot + "/Sales/MAILROOT/alice/Inbox/1.MAI"));

    PostofficeRecord readded = postofficeRecord("Sales", "Sales");
    ASSERT_EQ(callExport(sales.front, "PostofficeAdd", &readded), 1);
    PostofficeRecord filter = postofficeRecord("", "sales");
    ASSERT_EQ(callExport(sales.front, "PostofficeRemove", &filter), 1);
    EXPECT_EQ(treeBelow(in.mailRoot), (Tree{"Other", "Other/MAILROOT"}));
    EXPECT_FALSE(fs::exists(in.config + "/POSTOFFICES/Sales"));
    EXPECT_TRUE(fs::exists(in.config + "/POSTOFFICES/Other/MAILBOXES"));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "not the postoffice's");
  }));
}

TEST(MailboxFolders, MailboxAddMakesTheMailboxAndItsInboxWithAFreshlyDatedWelcome) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    SalesPostoffice sales = salesPostoffice();
    const TabInstallation& in = sales.installation;
    MailboxRecord alice = mailboxRecord("Sales", "alice");
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &alice), 1);

    EXPECT_EQ(treeBelow(in.mailRoot + "/Sales/MAILROOT"), (Tree{"alice", "alice/Inbox", "alice/Inbox/DEFAULT.MAI"}));
    std::string welcome = readFile(in.mailRoot + "/Sales/MAILROOT/alice/Inbox/DEFAULT.MAI");
    EXPECT_TRUE(isFreshlyDated(welcome, "From: postmaster@example.com\r\n",
                               "Subject: Welcome\r\n\r\nHello and welcome.\r\nDate: stays in the body\r\n"))
        << welcome;
    EXPECT_EQ(welcome.find("2001"), std::string::npos);

    // A postoffice template without a Date: line gets one before the empty line.
    writeFile(in.config + "/POSTOFFICES/Sales/DEFAULT.MAI", "Subject: Hi\n\nBody\n");
    MailboxRecord bob = mailboxRecord("Sales", "bob");
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &bob), 1);
    std::string bobWelcome = readFile(in.mailRoot + "/Sales/MAILROOT/bob/Inbox/DEFAULT.MAI");
    EXPECT_TRUE(isFreshlyDated(bobWelcome, "Subject: Hi\n", "\r\nBody\n")) << bobWelcome;
  }));
}

TEST(MailboxFolders, AnExistingInboxOrAMissingTemplateGivesNoWelcome) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    SalesPostoffice sales = salesPostoffice();
    const TabInstallation& in = sales.installation;
    writeFile(in.mailRoot + "/Sales/MAILROOT/alice/INBOX/old.MAI", "kept");
    MailboxRecord alice = mailboxRecord("Sales", "alice");
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &alice), 1);
    EXPECT_EQ(treeBelow(in.mailRoot + "/Sales/MAILROOT/alice"), (Tree{"INBOX", "INBOX/old.MAI"}));
    MailboxRecord found = mailboxRecord("Sales", "alice");
    EXPECT_EQ(callExport(sales.front, "MailboxGet", &found), 1);
    // The same for a mailbox folder found in another case.
    writeFile(in.mailRoot + "/Sales/MAILROOT/DAVE/INBOX/old.MAI", "kept");
    MailboxRecord dave = mailboxRecord("Sales", "dave");
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &dave), 1);
    EXPECT_EQ(treeBelow(in.mailRoot + "/Sales/MAILROOT/DAVE"), (Tree{"INBOX", "INBOX/old.MAI"}));
    EXPECT_FALSE(fs::exists(in.mailRoot + "/Sales/MAILROOT/dave"));

    fs::remove(in.config + "/POSTOFFICES/Sales/DEFAULT.MAI");
    MailboxRecord bob = mailboxRecord("Sales", "bob");
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &bob), 1);
    EXPECT_EQ(treeBelow(in.mailRoot + "/Sales/MAILROOT/bob"), (Tree{"Inbox"}));

    // The backend refuses a second alice: nothing is made for it.
    fs::remove_all(in.mailRoot + "/Sales/MAILROOT/alice");
    MailboxRecord again = mailboxRecord("Sales", "alice");
    EXPECT_EQ(callExport(sales.front, "MailboxAdd", &again), 0);
    EXPECT_FALSE(fs::exists(in.mailRoot + "/Sales/MAILROOT/alice"));

    // A link where the mailbox's folder should be leads nowhere: the record
    // is added, nothing is made where the link points.
    const std::string outside = std::string(getenv("ZELVANE_HOME")) + "/outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, in.mailRoot + "/Sales/MAILROOT/carol");
    writeFile(in.config + "/POSTOFFICES/Sales/DEFAULT.MAI", "Subject: Hi\r\n\r\nBody\r\n");
    MailboxRecord carol = mailboxRecord("Sales", "carol");
    EXPECT_EQ(callExport(sales.front, "MailboxAdd", &carol), 1);
    EXPECT_EQ(treeBelow(outside), Tree{});
    EXPECT_TRUE(fs::is_symlink(in.mailRoot + "/Sales/MAILROOT/carol"));
  }));
}

TEST(MailboxFolders, RedirectAddressesAreStoredWrappedOnAddAndEdit) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    SalesPostoffice sales = salesPostoffice();
    const struct {
      const char* mailbox;
      const char* given;
      const char* stored;
    } cases[] = {
        {"bare", "bob@example.com", "[SMTP:bob@example.com]"},
        {"bracketed", "[X400:c=us]", "[X400:c=us]"},
        {"typed", "FAX:5551234", "FAX:5551234"},
        {"none", "", ""},
    };
    for (const auto& c : cases) {
      MailboxRecord record = mailboxRecord("Sales", c.mailbox, c.given);
      ASSERT_EQ(callExport(sales.front, "MailboxAdd", &record), 1) << c.mailbox;
      EXPECT_STREQ(record.RedirectAddress, c.stored) << c.mailbox;
      MailboxRecord found = mailboxRecord("Sales", c.mailbox);
      ASSERT_EQ(callExport(sales.front, "MailboxGet", &found), 1) << c.mailbox;
      EXPECT_STREQ(found.RedirectAddress, c.stored) << c.mailbox;
    }

    // Edit wraps the new values only.
    MailboxRecord match = mailboxRecord("Sales", "none", "carol@example.com");
    MailboxRecord values = mailboxRecord("Sales", "none", "dave@example.com");
    ASSERT_EQ(callExport(sales.front, "MailboxEdit", &match, &values), 1);
    EXPECT_STREQ(match.RedirectAddress, "carol@example.com");
    MailboxRecord edited = mailboxRecord("Sales", "none");
    ASSERT_EQ(callExport(sales.front, "MailboxGet", &edited), 1);
    EXPECT_STREQ(edited.RedirectAddress, "[SMTP:dave@example.com]");
  }));
}

TEST(MailboxFolders, MailboxRemoveDeletesTheMailboxesFoldersAndOptionFile) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    SalesPostoffice sales = salesPostoffice();
    const TabInstallation& in = sales.installation;
    for (const char* name : {"alice", "bob"}) {
      MailboxRecord record = mailboxRecord("Sales", name);
      ASSERT_EQ(callExport(sales.front, "MailboxAdd", &record), 1);
      std::string options = in.config + "/POSTOFFICES/Sales/MAILBOXES/" + name;
      writeFile(options + "/rules.tab", "x");
      writeFile(options + ".SYS", "[General]\r\n");
      writeFile(in.mailRoot + "/Sales/MAILROOT/" + name + "/Sent Items/1.MAI", "mail");
    }
    MailboxRecord alice = mailboxRecord("Sales", "ALICE");
    ASSERT_EQ(callExport(sales.front, "MailboxRemove", &alice), 1);
    EXPECT_EQ(treeBelow(in.config + "/POSTOFFICES/Sales/MAILBOXES"), (Tree{"bob", "bob.SYS", "bob/rules.tab"}));
    EXPECT_FALSE(fs::exists(in.mailRoot + "/Sales/MAILROOT/alice"));
    EXPECT_TRUE(fs::exists(in.mailRoot + "/Sales/MAILROOT/bob/Sent Items/1.MAI"));

    // An empty name removes every mailbox, and with them the whole MAILROOT.
    MailboxRecord everyone = mailboxRecord("Sales", "");
    ASSERT_EQ(callExport(sales.front, "MailboxRemove", &everyone), 1);
    MailboxRecord length = mailboxRecord("Sales", "");
    EXPECT_EQ(callExport(sales.front, "MailboxGetLength", &length), 0);
    EXPECT_EQ(treeBelow(in.mailRoot + "/Sales"), Tree{});
    EXPECT_TRUE(fs::exists(in.mailRoot + "/Sales"));
  }));
}

TEST(MailboxFolders, ARemoveByRedirectionAddressDeletesOnlyTheMailboxesItRemoved) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    SalesPostoffice sales = salesPostoffice();
    const TabInstallation& in = sales.installation;
    MailboxRecord alice = mailboxRecord("Sales", "alice", "away@example.com");
    MailboxRecord bob = mailboxRecord("Sales", "bob", "[SMTP:elsewhere@example.com]");
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &alice), 1);
    ASSERT_EQ(callExport(sales.front, "MailboxAdd", &bob), 1);

    // Names bob, but bob's redirection differs: the table keeps bob, so do the folders.
    MailboxRecord notBob = mailboxRecord("Sales", "bob", "[SMTP:away@example.com]");
    ASSERT_EQ(callExport(sales.front, "MailboxRemove", &notBob), 1);
    EXPECT_TRUE(fs::exists(in.mailRoot + "/Sales/MAILROOT/bob/Inbox"));

    MailboxRecord awayOnes = mailboxRecord("Sales", "", "[SMTP:away@example.com]");
    ASSERT_EQ(callExport(sales.front, "MailboxRemove", &awayOnes), 1);
    EXPECT_EQ(treeBelow(in.mailRoot + "/Sales/MAILROOT"), (Tree{"bob", "bob/Inbox", "bob/Inbox/DEFAULT.MAI"}));
    MailboxRecord stillBob = mailboxRecord("Sales", "bob");
    EXPECT_EQ(callExport(sales.front, "MailboxGet", &stillBob), 1);
  }));
}

TEST(MailboxFolders, NamesThatAreNoPathComponentTouchNoFolder) {
  // The fake backend accepts every record, so only the front's check stands
  // between these names and the disk.
  expectChildPassed(runInChild([] {
    configureArea(kPostofficeAreaKey, "Fake", kFakeBackendDll);
    std::string home = getenv("ZELVANE_HOME");
    std::string mailRoot = home + "/data/POSTOFFICES";
    writeFile(home + "/config/POSTOFFICES/DEFAULT.MAI", kTemplate);
    writeFile(mailRoot + "/victim/MAILROOT/keep/Inbox/1.MAI", "mail");
    const Tree before = treeBelow(home);
    void* front = openPostofficeFront();
    for (const char* account : {"..", ".", "a/b", "a\\b", "", "bad\x01name"}) {
      PostofficeRecord postoffice = postofficeRecord("x", account);
      EXPECT_EQ(callExport(front, "PostofficeAdd", &postoffice), 1) << account;
      EXPECT_EQ(callExport(front, "PostofficeRemove", &postoffice), 1) << account;
    }
    const struct {
      const char* postoffice;
      const char* mailbox;
    } mailboxes[] = {
        {"..", "keep"}, {"victim", ".."}, {"victim", "../victim"}, {"", "keep"}, {"victim/MAILROOT", "keep"}};
    for (const auto& m : mailboxes) {
      MailboxRecord record = mailboxRecord(m.postoffice, m.mailbox);
      EXPECT_EQ(callExport(front, "MailboxAdd", &record), 1);
      EXPECT_EQ(callExport(front, "MailboxRemove", &record), 1);
    }
    Tree after = treeBelow(home);
    for (const std::string& entry : before) EXPECT_TRUE(after.count(entry)) << entry << " is gone";
    for (const std::string& entry : after)
      EXPECT_TRUE(before.count(entry) || entry.rfind("registry", 0) == 0 || entry.rfind("run", 0) == 0 ||
                  entry == "backend-calls.log" || entry == "events.log")
          << entry << " was made";

    // A good name, for contrast: without registry values the folders go
    // below the installation's data/POSTOFFICES and config.
    PostofficeRecord good = postofficeRecord("x", "good");
    EXPECT_EQ(callExport(front, "PostofficeAdd", &good), 1);
    EXPECT_TRUE(fs::is_directory(mailRoot + "/good/MAILROOT"));
    EXPECT_TRUE(fs::is_directory(home + "/config/POSTOFFICES/good/MAILBOXES"));
    EXPECT_EQ(readFile(home + "/config/POSTOFFICES/good/DEFAULT.MAI"), kTemplate);
  }));
}

TEST(RemotePostofficeFront, RemoteCallsLeaveTheLocalFoldersAloneButAddressesAreWrappedFirst) {
  expectChildPassed(runInChild([] {
    using admin_test::FakeAdminHost;
    using admin_test::HostAction;
    std::string home = getenv("ZELVANE_HOME");
    std::string mailRoot = home + "/data/POSTOFFICES";
    writeFile(mailRoot + "/Sales/MAILROOT/alice/Inbox/1.MAI", "mail");
    writeFile(home + "/config/POSTOFFICES/Sales/MAILBOXES/alice.SYS", "x");
    const Tree before = treeBelow(mailRoot);

    FakeAdminHost host([](const std::string& request, int) {
      if (admin_test::methodOf(request) != "EXEC") return FakeAdminHost::standardAnswer(request);
      int32_t one = 1;
      std::vector<char> text(kRemoteAdminBufferSize);
      RemoteAdmin_Serialize(&one, 4, text.data(), kRemoteAdminBufferSize);
      return HostAction::reply("<DATA><PARAMETER0 SIZE=4>" + std::string(text.data()) + "</PARAMETER0></DATA>");
    });
    addAdminHost("mail", host.port());
    configureArea(kPostofficeAreaKey, "Fake", kFakeBackendDll);
    void* front = openPostofficeFront();
    ASSERT_EQ(reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"))("mail"), 1);

    PostofficeRecord postoffice = postofficeRecord("Sales", "Sales");
    EXPECT_EQ(callExport(front, "PostofficeRemove", &postoffice), 1);
    MailboxRecord alice = mailboxRecord("Sales", "alice");
    EXPECT_EQ(callExport(front, "MailboxRemove", &alice), 1);
    MailboxRecord carol = mailboxRecord("Sales", "carol", "carol@example.com");
    EXPECT_EQ(callExport(front, "MailboxAdd", &carol), 1);
    EXPECT_STREQ(carol.RedirectAddress, "[SMTP:carol@example.com]");

    EXPECT_EQ(treeBelow(mailRoot), before);
    EXPECT_TRUE(fs::exists(home + "/config/POSTOFFICES/Sales/MAILBOXES/alice.SYS"));
    EXPECT_TRUE(backendCalls().empty());
    std::vector<std::string> execs;
    for (const std::string& request : host.requests())
      if (admin_test::methodOf(request) == "EXEC") execs.push_back(request);
    ASSERT_EQ(execs.size(), 3u);
    // The host got the wrapped address.
    std::vector<char> payload(kRemoteAdminBufferSize);
    MailboxRecord sent = carol;
    RemoteAdmin_Serialize(&sent, sizeof sent, payload.data(), kRemoteAdminBufferSize);
    EXPECT_NE(execs[2].find(payload.data()), std::string::npos);
  }));
}

}  // namespace
}  // namespace fronttest
