// The Size that ZVAIPO's local MailboxGet, MailboxFindNext and
// MailboxGetByPosition hand back: 0 for nothing found and for an unlimited
// mailbox whose caller asked -2 (without the store being looked at), else
// the store's size by the quota mode; MailboxFindFirst and remote calls
// leave it alone.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/registry.h"
#include "providers/interfaces/postoffice/tests/postoffice_ops_support.h"
#include "testsupport/dependencies.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;

// Expectations inside runInChild fail in the child process, and the parent learns of them through
// the exit code checked here. A test that drops this check would pass whatever happened in its
// child.
void expectChildPassed(const ChildOutcome& outcome) { EXPECT_EQ(outcome.exitCode, 0) << outcome.output; }

#define REQUIRE_TAB_BACKEND() ZV_REQUIRE_BUILT(haveTabBackend(), "ZVAIPOTD")

// What a test needs after the setup: the installation's paths and the opened front. mailboxFolder
// gives the mailbox's own folder, the parent of Inbox and Sent Items.
struct Mailboxes {
  TabInstallation installation;
  void* front = nullptr;
  std::string mailboxFolder(const char* name) const { return installation.mailRoot + "/Sales/MAILROOT/" + name; }
};

// Sales with unlimited (no limit), limited (100 KB) and disabled (Status 0),
// each holding 1500 + 600 bytes of Inbox mail and 4096 bytes in a sub folder.
Mailboxes salesMailboxes() {
  Mailboxes m;
  m.installation = configureTabInstallation();
  m.front = openPostofficeFront();
  PostofficeRecord postoffice = postofficeRecord("Sales", "Sales");
  EXPECT_EQ(callExport(m.front, "PostofficeAdd", &postoffice), 1);
  // The order matters: the position and find checks expect unlimited first, limited second and
  // disabled third. A limit of -1 means none.
  const struct {
    const char* name;
    int32_t limit;
    int32_t status;
  } mailboxes[] = {{"unlimited", -1, 1}, {"limited", 100, 1}, {"disabled", -1, 0}};
  for (const auto& mailbox : mailboxes) {
    MailboxRecord record = mailboxRecord("Sales", mailbox.name, "", mailbox.limit, mailbox.status);
    EXPECT_EQ(callExport(m.front, "MailboxAdd", &record), 1);
    writeFile(m.mailboxFolder(mailbox.name) + "/Inbox/A.MAI", std::string(1500, 'a'));
    writeFile(m.mailboxFolder(mailbox.name) + "/Inbox/B.MAI", std::string(600, 'b'));
    writeFile(m.mailboxFolder(mailbox.name) + "/Sent Items/C.MAI", std::string(4096, 'c'));
  }
  return m;
}

// Size is input as well as output: -2 and -1 are requests to the front, while 55 serves the tests
// as a value that no sizing of these mailboxes would give.
MailboxRecord asking(const char* mailbox, int32_t size) {
  MailboxRecord record = mailboxRecord("Sales", mailbox);
  record.Size = size;
  return record;
}

TEST(MailboxSizeRule, GetsFillSizeFromTheInboxUnlessTheCallerAskedNotTo) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    Mailboxes m = salesMailboxes();
    // The store leaves its result in this file when it sizes the Inbox, so the file's absence
    // shows that no sizing took place.
    const std::string unlimitedCache = m.mailboxFolder("unlimited") + "/Inbox/_DIRSIZE.TMP";

    // This has to come before the -1 request for the same mailbox, which creates the cache file
    // and would spoil the check that it is absent.
    MailboxRecord unasked = asking("unlimited", -2);
    EXPECT_EQ(callExport(m.front, "MailboxGet", &unasked), 1);
    EXPECT_EQ(unasked.Size, 0);
    EXPECT_FALSE(fs::exists(unlimitedCache)) << "the store was asked";

    // 1500 + 600 = 2100 bytes, and 2100 / 1024 rounds down to 2. Had the 4096 bytes in Sent Items
    // been counted, the answer would be 6.
    MailboxRecord asked = asking("unlimited", -1);
    EXPECT_EQ(callExport(m.front, "MailboxGet", &asked), 1);
    EXPECT_EQ(asked.Size, 2);
    EXPECT_EQ(readFile(unlimitedCache), "2");

    // -2 spares only mailboxes without a limit.
    MailboxRecord limited = asking("limited", -2);
    EXPECT_EQ(callExport(m.front, "MailboxGet", &limited), 1);
    EXPECT_EQ(limited.Size, 2);

    // The result 0 means nothing was found, and the caller's 55 must not survive as if it were a
    // size.
    MailboxRecord nobody = asking("nobody", 55);
    EXPECT_EQ(callExport(m.front, "MailboxGet", &nobody), 0);
    EXPECT_EQ(nobody.Size, 0);

    // A disabled mailbox keeps the backend's value.
    MailboxRecord disabled = asking("disabled", 55);
    EXPECT_EQ(callExport(m.front, "MailboxGet", &disabled), 1);
    // Neither the caller's 55 nor the 2 that sizing its Inbox would give.
    EXPECT_EQ(disabled.Size, -1);

    // Positions count from 1 in the order the mailboxes were added.
    MailboxRecord byPosition = asking("", -1);
    int32_t position = 2;
    EXPECT_EQ(callExport(m.front, "MailboxGetByPosition", &byPosition, &position), 1);
    EXPECT_STREQ(byPosition.Mailbox, "limited");
    EXPECT_EQ(byPosition.Size, 2);
    MailboxRecord pastTheEnd = asking("", 55);
    // There are three mailboxes, so 9 lies past the end and counts as nothing found.
    position = 9;
    EXPECT_EQ(callExport(m.front, "MailboxGetByPosition", &pastTheEnd, &position), 0);
    EXPECT_EQ(pastTheEnd.Size, 0);

    // The first of a find keeps what the backend left; the next ones are sized.
    MailboxRecord find = asking("", 55);
    ASSERT_EQ(callExport(m.front, "MailboxFindFirst", &find), 1);
    EXPECT_STREQ(find.Mailbox, "unlimited");
    EXPECT_EQ(find.Size, 55);
    // The same record goes on to the next call, so the 55 is replaced first; the 2 below then
    // comes from the sizing.
    find.Size = -1;
    ASSERT_EQ(callExport(m.front, "MailboxFindNext", &find), 1);
    EXPECT_STREQ(find.Mailbox, "limited");
    EXPECT_EQ(find.Size, 2);
  }));
}

TEST(MailboxSizeRule, TheWholeMailboxModeCountsEveryFolderAndCanSizeDisabledMailboxes) {
  REQUIRE_TAB_BACKEND();
  expectChildPassed(runInChild([] {
    // Both modes are set before salesMailboxes opens the front. The second one brings the disabled
    // mailbox into the sizing, where the default test gets -1 for it.
    setConnectorNumber("Quota Enumeration Mode", 1);
    setConnectorNumber("Disabled Mailbox Quota Enumeration Mode", 1);
    Mailboxes m = salesMailboxes();
    for (const char* name : {"unlimited", "limited", "disabled"}) {
      MailboxRecord record = asking(name, -1);
      EXPECT_EQ(callExport(m.front, "MailboxGet", &record), 1) << name;
      // 6196 bytes over 1024 gives 6 in whole numbers, with 52 bytes dropped. The cache file now
      // sits in the mailbox folder itself and not in its Inbox.
      EXPECT_EQ(record.Size, (1500 + 600 + 4096) / 1024) << name;
      EXPECT_EQ(readFile(m.mailboxFolder(name) + "/_DIRSIZE.TMP"), "6") << name;
    }
  }));
}

TEST(MailboxSizeRule, ARemoteGetComesBackAsTheHostSentIt) {
  expectChildPassed(runInChild([] {
    using admin_test::FakeAdminHost;
    using admin_test::HostAction;
    // An unlimited mailbox with Size 5, asked for with -2: were the local rule applied to the
    // reply, Size would become 0, so a 5 coming back shows it was skipped.
    MailboxRecord onHost = mailboxRecord("Sales", "alice");
    onHost.SizeLimit = -1;
    onHost.Size = 5;
    // Builds one element of the reply, such as <PARAMETER0 SIZE=4>...</PARAMETER0>. SIZE is the
    // count of raw bytes before serializing, not the length of the text between the tags.
    auto parameter = [](int number, const void* bytes, int size) {
      std::vector<char> text(kRemoteAdminBufferSize);
      RemoteAdmin_Serialize(bytes, size, text.data(), kRemoteAdminBufferSize);
      std::string n = std::to_string(number);
      return "<PARAMETER" + n + " SIZE=" + std::to_string(size) + ">" + text.data() + "</PARAMETER" + n + ">";
    };
    // Parameter 0 carries the call's result and parameter 1 the record.
    int32_t one = 1;
    std::string reply = "<DATA>" + parameter(0, &one, 4) + parameter(1, &onHost, sizeof onHost) + "</DATA>";
    // EXEC requests all get the same prepared reply, whichever export was called; other requests
    // get the host's standard answers. The reply is captured by value, so the handler holds its
    // own copy.
    FakeAdminHost host([reply](const std::string& request, int) {
      if (admin_test::methodOf(request) == "EXEC") return HostAction::reply(reply);
      return FakeAdminHost::standardAnswer(request);
    });
    addAdminHost("mail", host.port());
    configureArea(kPostofficeAreaKey, "Fake", kFakeBackendDll);
    void* front = openPostofficeFront();
    // From here on the front's calls go to the fake host. Without this step they would reach the
    // local fake backend.
    ASSERT_EQ(reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"))("mail"), 1);

    for (const char* name : {"MailboxGet", "MailboxFindNext"}) {
      MailboxRecord record = asking("alice", -2);
      EXPECT_EQ(callExport(front, name, &record), 1) << name;
      EXPECT_EQ(record.Size, 5) << name;
    }
    MailboxRecord byPosition = asking("", -2);
    int32_t position = 1;
    EXPECT_EQ(callExport(front, "MailboxGetByPosition", &byPosition, &position), 1);
    EXPECT_EQ(byPosition.Size, 5);
    // No call reached the local backend, so the results above came from the host alone.
    EXPECT_TRUE(backendCalls().empty());
  }));
}

}  // namespace
}  // namespace fronttest
