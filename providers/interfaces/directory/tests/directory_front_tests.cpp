// ZVAIDP's record operations and start-up: forwarding to the tab-delimited
// backend, the positioned calls, what it does without a backend or with an
// unreachable host, and which sinks it registers.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/interfaces/directory/tests/directory_test_support.h"
#include "providers/interfaces/directory/tests/remote_host_support.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace directorytest {
namespace {

using fronttest::runInChild;

constexpr char kRegistered[] = "Registering provider for protocol:LDAP\nRegistering provider for protocol:VCF\n";

TEST(DirectoryFront, RecordCallsReachTheTabDelimitedBackend) {
  auto outcome = runInChild([] {
    MakeInstallation();
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);

    DirectoryRecord ann = Entry("Main", "ANN.VCF", "Ann Smith", "[SMTP:ann@example.com]", 0, "VCF://9");
    DirectoryRecord bob = Entry("Main", "", "Bob Jones", "[SMTP:bob@example.com]", 0);
    ASSERT_EQ(api.DirectoryAdd(&ann), 1);
    ASSERT_EQ(api.DirectoryAdd(&bob), 1);
    EXPECT_EQ(std::string(bob.DirectoryEntryID).substr(32), ".MAI");  // written back through the front
    EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB")),
              "ANN.VCF\t0\tAnn Smith\tMain\tVCF://9\t[SMTP:ann@example.com]\r\n" + std::string(bob.DirectoryEntryID) +
                  "\t0\tBob Jones\tMain\t\t[SMTP:bob@example.com]");

    DirectoryRecord query = Entry("Main");
    EXPECT_EQ(api.GetLength(&query), 2);
    int32_t position = 1;
    EXPECT_EQ(api.SetPosition(&position), 1);
    ASSERT_EQ(api.DirectoryFindNext(&query), 1);
    EXPECT_STREQ(query.DisplayName, "Bob Jones");
    EXPECT_EQ(api.DirectoryFindClose(&query), 1);

    DirectoryRecord match = Entry("Main", "ANN.VCF");
    DirectoryRecord values = ann;
    strcpy(values.DisplayName, "Ann Jones");
    EXPECT_EQ(api.DirectoryEdit(&match, &values), 1);
    DirectoryRecord got = Entry("Main", "ann.vcf");
    ASSERT_EQ(api.DirectoryGet(&got), 1);
    EXPECT_STREQ(got.DisplayName, "Ann Jones");
    EXPECT_EQ(api.DirectoryRemove(&got), 1);
    EXPECT_EQ(api.GetLength(&query), 1);
    EXPECT_EQ(api.DirectoryGetLastError(), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, kRegistered);
}

TEST(DirectoryFront, WithoutBackendRecordCallsFailButFindCloseSucceeds) {
  auto outcome = runInChild([] {
    MakeInstallation(InstallationOptions::WithoutSinks());
    ASSERT_TRUE(zv::reg::deleteValue(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Providers\\Directory",
                                     "Current Provider"));
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);
    DirectoryRecord record = Entry("Main", "X.MAI", "X");
    int32_t position = 0;
    EXPECT_EQ(api.DirectoryAdd(&record), 0);
    EXPECT_EQ(api.DirectoryGet(&record), 0);
    EXPECT_EQ(api.SetPosition(&position), 0);
    EXPECT_EQ(api.GetLength(&record), 0);
    EXPECT_EQ(api.DirectoryFindClose(nullptr), 1);
    EXPECT_EQ(api.DirectoryGetLastError(), 0);
    // The entry functions that need no sink still reach the (missing) table.
    EXPECT_EQ(api.Directory_SinkFindClose(), 1);
    EXPECT_EQ(api.Directory_FindFirstEntry(), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "Unable to Load Provider DLL\n");
}

TEST(DirectoryFront, AnUnreachableHostGetsNothingAndChangesNothing) {
  auto outcome = runInChild([] {
    MakeInstallation();
    WriteBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB"), "A.MAI\t0\tAnn\tMain\t\t[SMTP:a@b]");
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);
    EXPECT_EQ(api.SetCurrentHost("unknown-host"), 1);
    DirectoryRecord record = Entry("Main", "A.MAI");
    DirectoryRecord before = record;
    int32_t position = 3;
    EXPECT_EQ(api.DirectoryGet(&record), 0);
    EXPECT_EQ(api.SetPosition(&position), 0);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(api.GetLength(&record), 0);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(api.DirectoryFindClose(&record), 1);
    // The entry functions' table side follows the host too.
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    EXPECT_EQ(api.Directory_FindFirstEntry(), 0);
    EXPECT_EQ(api.SetCurrentHost(""), 1);
    EXPECT_EQ(api.Directory_FindFirstEntry(), 1);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(DirectoryFront, SinksAreRegisteredOnlyWhenEnabledAndSwitchedOn) {
  auto outcome = runInChild([] {
    MakeInstallation(InstallationOptions::WithoutSinks());
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);
    EXPECT_EQ(api.GetPropertyType("X"), 0);
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "POSTOFFICE", "Main");
    EXPECT_EQ(api.Directory_CreateEntry(), 0);
    EXPECT_TRUE(SinkCalls().empty());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
}

}  // namespace
}  // namespace directorytest

namespace directorytest {
namespace {

bool loaded(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}

// (A thread that used the entry functions keeps the front loaded for good:
// its context is a thread_local with a destructor.)
TEST(DirectoryFront, UnloadingTheFrontFreesTheBackendAndTheOptionsProvider) {
  auto outcome = fronttest::runInChild([] {
    MakeInstallation(InstallationOptions::WithOptions({}));
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);
    DirectoryRecord query = Entry("Main");
    EXPECT_EQ(api.GetLength(&query), -1);
    const std::string app = ApplicationDirectory();
    EXPECT_TRUE(loaded(app + "/ZVAIDPTD.so"));
    EXPECT_TRUE(loaded(app + "/ZVAISO.so"));
    EXPECT_EQ(dlclose(api.library), 0);
    EXPECT_FALSE(loaded(app + "/ZVAIDP.so"));
    EXPECT_FALSE(loaded(app + "/ZVAIDPTD.so"));
    EXPECT_FALSE(loaded(app + "/ZVAISO.so"));
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
}  // namespace directorytest

namespace directorytest {
namespace {

using admin_test::FakeAdminHost;
using remotetest::element;
using remotetest::execRequest;
using remotetest::resultElement;

TEST(DirectoryFront, OverARemoteHostThePositionedCallsSendTheirBytesAndTakeNothingBack) {
  auto outcome = fronttest::runInChild([] {
    DirectoryRecord onHost = Entry("Host", "HOST.MAI");
    FakeAdminHost host(remotetest::answeringExec("<DATA>" + resultElement(7) + element(1, &onHost, 3716) + "</DATA>"));
    remotetest::addHost("mail", host.port());
    MakeInstallation();
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);
    ASSERT_EQ(api.SetCurrentHost("mail"), 1);

    int32_t position = 3;
    EXPECT_EQ(api.SetPosition(&position), 7);
    EXPECT_EQ(position, 3);
    DirectoryRecord query = Entry("Main", "", "a*");
    const DirectoryRecord queryBefore = query;
    EXPECT_EQ(api.GetLength(&query), 7);
    EXPECT_EQ(memcmp(&query, &queryBefore, sizeof query), 0);
    EXPECT_EQ(api.DirectoryFindClose(&query), 1);
    EXPECT_EQ(api.DirectoryGet(&query), 7);
    EXPECT_STREQ(query.Account, "Host");

    const int32_t sentPosition = 3;
    const std::string ping = "<DATA><METHOD>PING</METHOD></DATA>";
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 7u);  // AUTH, LOAD, then a PING before each call after the first
    EXPECT_EQ(requests[1], remotetest::loadRequest("ZVAIDP.DLL"));
    EXPECT_EQ(requests[2], execRequest("SetPosition", element(1, &sentPosition, 4)));
    EXPECT_EQ(requests[3], ping);
    EXPECT_EQ(requests[4], execRequest("GetLength", element(1, &queryBefore, 3716)));
    EXPECT_EQ(requests[5], ping);  // and nothing for DirectoryFindClose
    EXPECT_EQ(requests[6], execRequest("DirectoryGet", element(1, &queryBefore, 3716)));
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
}  // namespace directorytest
