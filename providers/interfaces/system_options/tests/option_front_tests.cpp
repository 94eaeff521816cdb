// The option exports on this machine: which backend export each form calls
// and with what, the events when there is no backend or no GetOption, and
// the library's exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/eventlog.h"
#include "providers/interfaces/system_options/option_calls.h"
#include "providers/interfaces/system_options/system_option_record.h"
#include "providers/interfaces/system_options/tests/system_front_support.h"

namespace {

using namespace sotest;
namespace so = zv::sysopt;

constexpr char kNoModuleEvent[] =
    "Error: The System Option Provider failed when calling the GetOption function because the module handle is null";
constexpr char kNoFunctionEvent[] =
    "Error: The System Option Provider failed when calling the GetOption function because the function pointer is "
    "null";

SystemOptionRecord record(int scope, const char* query, const char* name, const char* value = "") {
  SystemOptionRecord r{};
  r.Scope = scope;
  strcpy(r.Query, query);
  strcpy(r.ValueName, name);
  strcpy(r.Value, value);
  return r;
}

class OptionFront : public ::testing::Test {
 protected:
  void SetUp() override { BackendCalls(); }
};

TEST_F(OptionFront, FlatFormsHandTheCallersOwnBuffersToTheBackend) {
  ConfigureSystemArea("Fake", "fakesobackend.DLL");
  LoadedFront loaded;
  ASSERT_NE(loaded.front.backend(), nullptr);

  char query[1024] = "Sales/bob", name[1024] = "Quota", value[1024] = "old";
  EXPECT_EQ(so::GetOption(loaded.front, 2, query, name, value), 1);
  EXPECT_STREQ(value, "backend:Sales/bob:Quota");
  strcpy(name, "missing");
  EXPECT_EQ(so::GetOption(loaded.front, 2, query, name, value), 0);
  strcpy(name, "Quota");
  strcpy(value, "42");
  EXPECT_EQ(so::SetOption(loaded.front, 1, query, name, value), 1);
  strcpy(name, "refused");
  EXPECT_EQ(so::SetOption(loaded.front, 1, query, name, value), 0);

  auto calls = BackendCalls();
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.queryAddress, AddressText(query));
    EXPECT_EQ(call.valueNameAddress, AddressText(name));
    EXPECT_EQ(call.valueAddress, AddressText(value));
  }
  EXPECT_EQ(calls[0].exportName, "GetOption");
  EXPECT_EQ(calls[0].scope, 2);
  EXPECT_EQ(calls[2].exportName, "SetOption");
  EXPECT_EQ(calls[2].scope, 1);
  EXPECT_EQ(calls[2].value, "42");
}

TEST_F(OptionFront, SmallerBuffersGoThroughCopiesAndGetWhatFits) {
  ConfigureSystemArea("Fake", "fakesobackend.DLL");
  LoadedFront loaded;
  ASSERT_NE(loaded.front.backend(), nullptr);

  char query[16] = "Sales/bob", name[16] = "Quota", value[16];
  memset(value, '#', sizeof value);
  EXPECT_EQ(so::GetOption(loaded.front, 2, query, name, std::span<char>(value, 12)), 1);
  EXPECT_STREQ(value, "backend:Sal");  // "backend:Sales/bob:Quota" cut to the buffer
  EXPECT_EQ(value[12], '#');
  auto calls = BackendCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].valueAddress, AddressText(value));  // never the caller's small buffer itself
}

TEST_F(OptionFront, RecordFormsCallTheBackendWithTheRecordsTexts) {
  ConfigureSystemArea("Fake", "fakesobackend.DLL");
  LoadedFront loaded;

  SystemOptionRecord get = record(0, "AUTH", "WindowsAuthenticationEnabled", "stale");
  EXPECT_EQ(so::GetSystemOption(loaded.front, &get), 1);
  EXPECT_EQ(get.Scope, 0);
  EXPECT_STREQ(get.Query, "AUTH");
  EXPECT_STREQ(get.ValueName, "WindowsAuthenticationEnabled");
  EXPECT_STREQ(get.Value, "backend:AUTH:WindowsAuthenticationEnabled");

  // The value is read into a large work buffer and cut to the field.
  SystemOptionRecord longValue = record(0, "AUTH", "long");
  EXPECT_EQ(so::GetSystemOption(loaded.front, &longValue), 1);
  EXPECT_EQ(std::string(longValue.Value), std::string(1023, 'L'));

  SystemOptionRecord missing = record(0, "AUTH", "missing", "stale");
  EXPECT_EQ(so::GetSystemOption(loaded.front, &missing), 0);
  EXPECT_STREQ(missing.Value, "");

  // Texts that fill their fields reach the backend ended inside the field.
  SystemOptionRecord full{};
  full.Scope = 1;
  memset(full.Query, 'q', sizeof full.Query);
  memset(full.ValueName, 'n', sizeof full.ValueName);
  memset(full.Value, 'v', sizeof full.Value);
  EXPECT_EQ(so::SetSystemOption(loaded.front, &full), 1);
  SystemOptionRecord refused = record(2, "Sales/bob", "refused", "1");
  EXPECT_EQ(so::SetSystemOption(loaded.front, &refused), 0);

  auto calls = BackendCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].exportName, "GetOption");
  EXPECT_EQ(calls[0].query, "AUTH");
  EXPECT_EQ(calls[0].valueName, "WindowsAuthenticationEnabled");
  EXPECT_EQ(calls[3].exportName, "SetOption");
  EXPECT_EQ(calls[3].scope, 1);
  EXPECT_EQ(calls[3].query, std::string(1023, 'q'));
  EXPECT_EQ(calls[3].valueName, std::string(1023, 'n'));
  EXPECT_EQ(calls[3].value, std::string(1023, 'v'));
  EXPECT_EQ(calls[4].scope, 2);
  EXPECT_EQ(calls[4].value, "1");
}

TEST_F(OptionFront, WithoutBackendOnlyGetOptionWritesAnEvent) {
  ConfigureSystemArea(std::nullopt);
  int loadEvents = CountEvents(
      "An error was reported by the System Option Provider when accessing Registry Key "
      "SOFTWARE\\Zelvane\\Zelvane\\Providers\\System:Current Provider. Error: 2");
  LoadedFront loaded;
  EXPECT_EQ(loaded.front.backend(), nullptr);
  EXPECT_EQ(CountEvents(
                "An error was reported by the System Option Provider when accessing Registry Key "
                "SOFTWARE\\Zelvane\\Zelvane\\Providers\\System:Current Provider. Error: 2"),
            loadEvents + 1);

  const int before = CountEvents(kNoModuleEvent);
  char query[1024] = "AUTH", name[1024] = "A", value[1024] = "";
  SystemOptionRecord r = record(0, "AUTH", "A");
  EXPECT_EQ(so::GetOption(loaded.front, 0, query, name, value), 0);
  EXPECT_EQ(so::SetOption(loaded.front, 0, query, name, value), 0);
  EXPECT_EQ(so::GetSystemOption(loaded.front, &r), 0);
  EXPECT_EQ(so::SetSystemOption(loaded.front, &r), 0);
  EXPECT_EQ(CountEvents(kNoModuleEvent), before + 1);
  EXPECT_EQ(CountEvents(kNoFunctionEvent), 0);
  auto events = zv::eventlog::readEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().strings.at(1), kNoModuleEvent);
  EXPECT_EQ(events.back().type, zv::eventlog::EVENTLOG_INFORMATION_TYPE);
  EXPECT_EQ(events.back().source, "Zelvane");
  EXPECT_EQ(events.back().eventId, 10000u);
}

TEST_F(OptionFront, BackendThatCannotBeLoadedIsReported) {
  ConfigureSystemArea("TD", "NOSUCHBACKEND.DLL");
  ::testing::internal::CaptureStdout();
  LoadedFront loaded;
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(loaded.front.backend(), nullptr);
  EXPECT_EQ(printed, "An error was reported by the the System Option Provider DLL. LoadLibrary Failed.\n");
  std::string prefix = std::string("An error was reported by the System Option Provider. Load Library (") +
                       ZV_APP_DIR + "/NOSUCHBACKEND.DLL) Failed. Error: ";
  int reported = 0;
  for (const auto& text : EventTexts()) reported += text.rfind(prefix, 0) == 0;
  EXPECT_EQ(reported, 1);
}

TEST_F(OptionFront, BackendWithoutGetOption) {
  ConfigureSystemArea("SetOnly", "fakesobackend_setonly.DLL");
  LoadedFront loaded;
  ASSERT_NE(loaded.front.backend(), nullptr);
  const int before = CountEvents(kNoFunctionEvent);
  char query[1024] = "AUTH", name[1024] = "A", value[1024] = "1";
  SystemOptionRecord r = record(0, "AUTH", "A");
  EXPECT_EQ(so::GetOption(loaded.front, 0, query, name, value), 0);
  EXPECT_EQ(so::GetSystemOption(loaded.front, &r), 0);
  EXPECT_EQ(CountEvents(kNoFunctionEvent), before + 1);
  EXPECT_EQ(so::SetOption(loaded.front, 0, query, name, value), 1);
  EXPECT_EQ(so::SetSystemOption(loaded.front, &r), 1);
}

TEST_F(OptionFront, LibraryExportsAndForwardsWhenLoaded) {
  EXPECT_EQ(RunInChild([] {
              ConfigureSystemArea("Fake", "fakesobackend.DLL");
              void* library = OpenSystemFront();
              for (const char* name : {"GetOption", "SetOption", "GetSystemOption", "SetSystemOption",
                                       "GetRemoteRegistryWord", "SetRemoteRegistryWord", "GetRemoteRegistryString",
                                       "SetRemoteRegistryString", "SetupCrypto", "EncryptString", "DecryptString",
                                       "EncryptBuffer", "DecryptBuffer", "SetLoggingFunction", "SetCurrentHost"})
                ExportOf(library, name);
              EXPECT_EQ(dlsym(library, "Rc4"), nullptr);

              using OptionCall = int (*)(int, char*, char*, char*);
              auto getOption = reinterpret_cast<OptionCall>(ExportOf(library, "GetOption"));
              char query[1024] = "Sales", name[1024] = "Status", value[1024] = "";
              ASSERT_NE(getOption, nullptr);
              EXPECT_EQ(getOption(1, query, name, value), 1);
              EXPECT_STREQ(value, "backend:Sales:Status");
              auto calls = BackendCalls();
              ASSERT_EQ(calls.size(), 1u);
              EXPECT_EQ(calls[0].valueAddress, AddressText(value));

              // The fake backend keeps no logging callback.
              using LoggingCall = int (*)(intptr_t, void*, intptr_t, intptr_t);
              auto setLogging = reinterpret_cast<LoggingCall>(ExportOf(library, "SetLoggingFunction"));
              EXPECT_EQ(setLogging(1, nullptr, 2, 3), 0);
              auto setHost = reinterpret_cast<int (*)(const char*)>(ExportOf(library, "SetCurrentHost"));
              EXPECT_EQ(setHost(""), 1);
            }),
            0);
}

}  // namespace
