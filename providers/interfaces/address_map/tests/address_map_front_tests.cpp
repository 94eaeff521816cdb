// ZVAIAM loaded as its callers load it (dlopen, RTLD_LOCAL) over the
// tab-delimited address map backend, with ZVAIDP, its tab-delimited backend
// and the test sinks beside it: forwarding, directory provisioning of maps
// to local mailboxes, and the events of an unreachable host.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/directory/tests/directory_test_support.h"
#include "providers/interfaces/directory/tests/remote_host_support.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace {

using directorytest::ConfigFile;
using directorytest::ReadBytes;
using directorytest::SinkCalls;
using directorytest::SinkCallsOf;
using fronttest::runInChild;

constexpr char kAddressMapArea[] = ZV_ROOT_KEY "\\Providers\\Address Map";

struct AddressMapApi {
  void* library = nullptr;
  int (*AddressMapAdd)(AddressMapRecord*) = nullptr;
  int (*AddressMapRemove)(AddressMapRecord*) = nullptr;
  int (*AddressMapEdit)(AddressMapRecord*, AddressMapRecord*) = nullptr;
  int (*AddressMapGet)(AddressMapRecord*) = nullptr;
  int (*AddressMapFindFirst)(AddressMapRecord*) = nullptr;
  int (*AddressMapFindNext)(AddressMapRecord*) = nullptr;
  int (*AddressMapGetLastError)() = nullptr;
  int (*SetCurrentHost)(const char*) = nullptr;
};

template <class Function>
void bind(void* library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  EXPECT_NE(function, nullptr) << name;
}

// A fresh installation in this child, with provisioning on or off, and the
// front loaded from its application directory.
AddressMapApi loadFront(bool provisioningOn) {
  directorytest::MakeInstallation();
  using zv::reg::Hive;
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kAddressMapArea, "Current Provider", "Tab Delimited"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(kAddressMapArea) + "\\Tab Delimited", "Provider DLL",
                                 "ZVAIAMTD.DLL"));
  EXPECT_TRUE(zv::reg::setDword(Hive::LocalMachine, kAddressMapArea, "Directory Provisioning Status",
                                provisioningOn ? 1 : 0));
  AddressMapApi api;
  api.library = dlopen((directorytest::ApplicationDirectory() + "/ZVAIAM.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(api.library, nullptr) << dlerror();
  if (api.library == nullptr) return api;
  bind(api.library, api.AddressMapAdd, "AddressMapAdd");
  bind(api.library, api.AddressMapRemove, "AddressMapRemove");
  bind(api.library, api.AddressMapEdit, "AddressMapEdit");
  bind(api.library, api.AddressMapGet, "AddressMapGet");
  bind(api.library, api.AddressMapFindFirst, "AddressMapFindFirst");
  bind(api.library, api.AddressMapFindNext, "AddressMapFindNext");
  bind(api.library, api.AddressMapGetLastError, "AddressMapGetLastError");
  bind(api.library, api.SetCurrentHost, "SetCurrentHost");
  return api;
}

AddressMapRecord Map(const char* account, const char* source, const char* destination = "", int32_t status = -1) {
  AddressMapRecord r{};
  snprintf(r.Account, sizeof r.Account, "%s", account);
  snprintf(r.SourceAddress, sizeof r.SourceAddress, "%s", source);
  snprintf(r.DestinationAddress, sizeof r.DestinationAddress, "%s", destination);
  r.Status = status;
  return r;
}

std::string addressMapTable() { return ReadBytes(ConfigFile("ADDRESS-MAP.TAB")); }
std::string directoryTable() { return ReadBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB")); }

bool directoryFrontLoaded() {
  void* library = dlopen((directorytest::ApplicationDirectory() + "/ZVAIDP.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}

TEST(AddressMapFront, ForwardsToTheBackendAndLeavesTheDirectoryAloneWhenProvisioningIsOff) {
  auto outcome = runInChild([] {
    AddressMapApi api = loadFront(false);
    ASSERT_NE(api.library, nullptr);
    AddressMapRecord ann = Map("Main", "[SMTP:ann@example.com]", "[SF:Main/ann]", 1);
    AddressMapRecord bob = Map("Main", "[SMTP:bob@example.com]", "[SF:Main/bob]", 2);
    EXPECT_EQ(api.AddressMapAdd(&ann), 1);
    EXPECT_EQ(api.AddressMapAdd(&bob), 1);
    EXPECT_EQ(addressMapTable(),
              "[SMTP:ann@example.com]\t[SF:Main/ann]\t\tMain\t1\r\n[SMTP:bob@example.com]\t[SF:Main/bob]\t\tMain\t2");

    AddressMapRecord query = Map("", "", "[SF:Main/*", 2);
    ASSERT_EQ(api.AddressMapGet(&query), 1);
    EXPECT_STREQ(query.SourceAddress, "[SMTP:bob@example.com]");
    AddressMapRecord find = Map("main", "");
    ASSERT_EQ(api.AddressMapFindFirst(&find), 1);
    EXPECT_STREQ(find.SourceAddress, "[SMTP:ann@example.com]");
    find = Map("main", "");
    ASSERT_EQ(api.AddressMapFindNext(&find), 1);
    EXPECT_STREQ(find.SourceAddress, "[SMTP:bob@example.com]");

    AddressMapRecord match = Map("Main", "[SMTP:bob@example.com]");
    AddressMapRecord values = Map("Main", "[SMTP:robert@example.com]", "[SF:Main/bob]", 1);
    EXPECT_EQ(api.AddressMapEdit(&match, &values), 1);
    EXPECT_EQ(api.AddressMapRemove(&ann), 1);
    EXPECT_EQ(addressMapTable(), "[SMTP:robert@example.com]\t[SF:Main/bob]\t\tMain\t1");
    EXPECT_EQ(api.AddressMapGetLastError(), 0);

    EXPECT_FALSE(directoryFrontLoaded());
    EXPECT_TRUE(SinkCalls().empty());
    EXPECT_FALSE(directorytest::ReadBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB")).size());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
}

TEST(AddressMapFront, AMailboxWithSeveralMapsGetsOneDirectoryEntry) {
  auto outcome = runInChild([] {
    AddressMapApi api = loadFront(true);
    ASSERT_NE(api.library, nullptr);
    AddressMapRecord first = Map("Main", "[SMTP:ann@example.com]", "[SF:Main/ann]", 1);
    ASSERT_EQ(api.AddressMapAdd(&first), 1);
    EXPECT_EQ(directoryTable(), "[ann]\t0\tann\tMain\tVCF://1\t[SMTP:ann@example.com]");
    auto creates = SinkCallsOf("Directory_CreateEntry");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].second,
              "<DIRECTORYID>[ann]</DIRECTORYID><DISPLAYNAME>ann</DISPLAYNAME><EMAIL>[SMTP:ann@example.com]</EMAIL>"
              "<MAILBOX>ann</MAILBOX><POSTOFFICE>Main</POSTOFFICE>");

    AddressMapRecord second = Map("Main", "[SMTP:ann@example.org]", "[sf:Main/ann]", 1);
    ASSERT_EQ(api.AddressMapAdd(&second), 1);
    EXPECT_EQ(SinkCallsOf("Directory_CreateEntry").size(), 1u);
    EXPECT_EQ(directoryTable(), "[ann]\t0\tann\tMain\tVCF://1\t[SMTP:ann@example.com]");

    // A map to an Internet address never reaches the directory.
    size_t callsBefore = SinkCalls().size();
    AddressMapRecord forward = Map("Main", "[SMTP:old@example.com]", "[SMTP:ann@elsewhere.test]", 1);
    ASSERT_EQ(api.AddressMapAdd(&forward), 1);
    ASSERT_EQ(api.AddressMapRemove(&forward), 1);
    EXPECT_EQ(SinkCalls().size(), callsBefore);

    // The entry goes with the last map of the mailbox, and the sink's entry with it.
    ASSERT_EQ(api.AddressMapRemove(&first), 1);
    EXPECT_EQ(directoryTable(), "[ann]\t0\tann\tMain\tVCF://1\t[SMTP:ann@example.com]");
    EXPECT_TRUE(SinkCallsOf("Directory_DeleteEntry").empty());
    ASSERT_EQ(api.AddressMapRemove(&second), 1);
    EXPECT_EQ(directoryTable(), "");
    auto deletes = SinkCallsOf("Directory_DeleteEntry");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].first, "VCF://1");
    EXPECT_EQ(addressMapTable(), "");
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(AddressMapFront, ProvisioningSkipsMapsWhoseMailboxCannotNameAnEntry) {
  auto outcome = runInChild([] {
    AddressMapApi api = loadFront(true);
    ASSERT_NE(api.library, nullptr);
    for (const char* destination : {"[SF:Main/]", "[SF:Main]", "[SF:Main/..]", "[SF:Main/a\\b]"}) {
      AddressMapRecord map = Map("Main", "[SMTP:x@example.com]", destination, 1);
      EXPECT_EQ(api.AddressMapAdd(&map), 1) << destination;
    }
    EXPECT_TRUE(SinkCallsOf("Directory_CreateEntry").empty());
    EXPECT_EQ(directoryTable(), "");
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(AddressMapFront, AnUnreachableHostIsReportedWithTheHostAndTheMap) {
  auto outcome = runInChild([] {
    AddressMapApi api = loadFront(true);
    ASSERT_NE(api.library, nullptr);
    EXPECT_EQ(api.SetCurrentHost("mail.example.net"), 1);
    AddressMapRecord map = Map("Main", "[SMTP:ann@example.com]", "[SF:Main/ann]", 1);
    AddressMapRecord before = map;
    EXPECT_EQ(api.AddressMapGet(&map), 0);
    EXPECT_EQ(api.AddressMapAdd(&map), 0);
    EXPECT_EQ(api.AddressMapEdit(&map, &map), 0);
    EXPECT_EQ(memcmp(&map, &before, sizeof map), 0);

    auto events = zv::eventlog::readEvents();
    ASSERT_EQ(events.size(), 3u);
    const char* texts[] = {
        "Failed to connect to remote server mail.example.net. Getting map [SMTP:ann@example.com].",
        "Failed to connect to remote server mail.example.net. Adding map [SMTP:ann@example.com].",
        "Failed to connect to remote server mail.example.net. Editing map [SMTP:ann@example.com].",
    };
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(events[i].source, "Zelvane");
      EXPECT_EQ(events[i].type, zv::eventlog::EVENTLOG_ERROR_TYPE);
      EXPECT_EQ(events[i].eventId, 10000u);
      ASSERT_EQ(events[i].strings.size(), 2u);
      EXPECT_EQ(events[i].strings[0].rfind("Zelvane Address Map Provider error: ", 0), 0u) << events[i].strings[0];
      EXPECT_EQ(events[i].strings[1], texts[i]);
    }
    EXPECT_EQ(addressMapTable(), "");
    EXPECT_FALSE(directoryFrontLoaded());  // nothing is provisioned for a remote call
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace

namespace {

TEST(AddressMapFront, ARemoteAddRunsOnTheHostWithoutProvisioningHere) {
  auto outcome = runInChild([] {
    AddressMapRecord onHost = Map("Main", "[SMTP:host@example.com]", "[SF:Main/host]", 1);
    admin_test::FakeAdminHost host(remotetest::answeringExec("<DATA>" + remotetest::resultElement(1) +
                                                             remotetest::element(1, &onHost, 4100) + "</DATA>"));
    remotetest::addHost("mail", host.port());
    AddressMapApi api = loadFront(true);
    ASSERT_NE(api.library, nullptr);
    ASSERT_EQ(api.SetCurrentHost("mail"), 1);
    AddressMapRecord map = Map("Main", "[SMTP:ann@example.com]", "[SF:Main/ann]", 1);
    const AddressMapRecord sent = map;
    EXPECT_EQ(api.AddressMapAdd(&map), 1);
    EXPECT_EQ(memcmp(&map, &onHost, sizeof map), 0);
    ASSERT_EQ(host.requests().size(), 3u);
    EXPECT_EQ(host.requests()[1], remotetest::loadRequest("ZVAIAM.DLL"));
    EXPECT_EQ(host.requests()[2], remotetest::execRequest("AddressMapAdd", remotetest::element(1, &sent, 4100)));
    EXPECT_EQ(addressMapTable(), "");
    EXPECT_FALSE(directoryFrontLoaded());
    EXPECT_TRUE(zv::eventlog::readEvents().empty());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
