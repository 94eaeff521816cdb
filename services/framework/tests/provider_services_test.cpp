// Provider loading, service access, the server instance id and the
// statistics counters. The provider libraries are stand-ins from a folder
// of their own (the Application Directory of these tests), or missing.
#include <cctype>
#include <cstring>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "common/option_provider.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "services/runtime/framework_output.h"
#include "services/framework/provider_loading.h"
#include "services/runtime/server_instance.h"
#include "services/framework/service_access.h"
#include "services/runtime/statistics.h"
#include "services/framework/tests/test_support.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace {

using zv::reg::Hive;
constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

// Filled by captureDebug and emptied in SetUp, so a test sees just the lines written during its
// own run.
std::string g_debug;
void captureDebug(const char* text) { g_debug += text; }

class ProviderServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", FRAMEWORK_FAKE_PROVIDER_DIR);
    // Deleted rather than set to 0, so each test starts from the behaviour for a missing value.
    zv::reg::deleteValue(Hive::LocalMachine, std::string(kRoot) + "\\System", "Check Service Access");
    zv::reg::deleteValue(Hive::LocalMachine, std::string(kRoot) + "\\Providers\\Authentication", "NTLM Enabled");
    // Each record is a postoffice name and its status: Sales is open with 1, Closed is denied with
    // 0.
    testsupport::writeFile(testsupport::homePath("fake-postoffices.txt"), "Sales 1\nClosed 0\n");
    testsupport::writeFile(testsupport::homePath("fake-options.txt"), "");
    g_debug.clear();
    SetFrameworkDebugLogWriter(captureDebug);
  }
  void TearDown() override {
    SetFrameworkDebugLogWriter(nullptr);
    ServiceAccess_SetPostofficeProvider(nullptr);
    FreeNTLMSupport();
    // Drops the options library so that the next test loads it from its own directory; a library
    // still loaded would hide the failure that the missing-library test expects.
    zv::options::Unload();
    zv::reg::deleteValue(Hive::LocalMachine, kRoot, "Application Directory");
  }
  void setDword(const std::string& key, const char* name, uint32_t v) {
    zv::reg::setDword(Hive::LocalMachine, key, name, v);
  }
};

TEST_F(ProviderServicesTest, AMissingAuthenticationProviderIsToldOnTheConsole) {
  AuthenticationProvider provider;
  AuthenticationProvider_Init(&provider);
  EXPECT_EQ(provider.Module, nullptr);
  EXPECT_EQ(provider.AccountBindingMode, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AuthenticationProvider_Load(&provider), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to Load Authentication Provider\n");
  EXPECT_EQ(provider.Module, nullptr);
  // The path is filled in even though the load failed, and it shows where the library was looked
  // for.
  EXPECT_EQ(std::string(provider.Path), std::string(FRAMEWORK_FAKE_PROVIDER_DIR) + "\\ZVAIAU.DLL");
  // With no module loaded the lookup answers nullptr, so a caller has to test the result before
  // calling through it.
  EXPECT_EQ(AuthenticationProvider_Function(&provider, "LoginGet"), nullptr);
}

TEST_F(ProviderServicesTest, NtlmIsLoadedOnlyWhenEnabled) {
  // The capture starts before the first load, so the single line expected below also proves that
  // the disabled load printed nothing.
  testing::internal::CaptureStdout();
  // NTLM being switched off is no failure, hence 1. Whether it can be used is told by
  // NTLMSupport.Module, not by this result.
  EXPECT_EQ(LoadNTLMSupport(), 1);
  EXPECT_EQ(NTLMSupport.Module, nullptr);
  setDword(std::string(kRoot) + "\\Providers\\Authentication", "NTLM Enabled", 1);
  EXPECT_EQ(IsNTLMEnabled(), 1);
  EXPECT_EQ(LoadNTLMSupport(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NTLM Support Loaded\n");
  ASSERT_NE(NTLMSupport.Module, nullptr);
  EXPECT_NE(NTLMSupport.NTLM_UnPack_Type1, nullptr);
  EXPECT_NE(NTLMSupport.CheckNTLMPassword, nullptr);
  NTLMExchange exchange{};
  EXPECT_EQ(NTLMSupport.CheckNTLMPassword(0, &exchange), 0);

  // Enabled but absent: NTLM stays unavailable, silently.
  FreeNTLMSupport();
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", testsupport::homePath("no-such-folder"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadNTLMSupport(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(NTLMSupport.Module, nullptr);
}

TEST_F(ProviderServicesTest, ServiceAccessByPostofficeAndMailboxOptions) {
  // The test owns this handle. ServiceAccess merely gets to use it, so it is taken away again
  // before the library is unloaded at the end.
  void* postoffices = zv::loader::load(std::string(FRAMEWORK_FAKE_PROVIDER_DIR) + "/ZVAIPO.DLL");
  ASSERT_NE(postoffices, nullptr);
  ServiceAccess_SetPostofficeProvider(postoffices);
  // An option record here reads kind, name, service tag and value: kind 1 names a postoffice, kind
  // 2 a postoffice and mailbox, and value 0 denies. So "2|Sales/ann|IMAP|0" shuts out ann, but not
  // bob and not a call without a mailbox. Where no record applies, access is granted.
  const struct {
    uint32_t checkServiceAccess;
    const char* options;
    const char* postoffice;
    const char* mailbox;
    int access;
  } cases[] = {
      // Without the check only the postoffice record counts.
      {0, "", "Sales", "ann", 1},
      {0, "", "Closed", "ann", 0},  // status 0 is denied whatever the check says
      {0, "", "Unknown", "ann", 0},
      {1, "", "Sales", "ann", 1},
      {1, "1|Sales|IMAP|0\n2|Sales/ann|IMAP|1\n", "Sales", "ann", 0},  // the postoffice option wins
      {1, "2|Sales/ann|IMAP|0\n", "Sales", "ann", 0},
      {1, "2|Sales/ann|IMAP|0\n", "Sales", "bob", 1},
      {1, "2|Sales/ann|IMAP|0\n", "Sales", nullptr, 1},
      {1, "1|Sales|POP|0\n", "Sales", "ann", 1},  // another service's tag
      {1, "1|Sales|IMAP|1\n2|Sales/ann|IMAP|1\n", "Sales", "ann", 1},
      {1, "", "../Sales", "ann", 0},  // names that are no path component are never looked up
      {1, "", "Sales", "a/b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.postoffice) + "/" + (c.mailbox ? c.mailbox : "(none)") + " " + c.options);
    setDword(std::string(kRoot) + "\\System", "Check Service Access", c.checkServiceAccess);
    // Rewritten for each case, so the check has to look the options up afresh and not keep the
    // answers of the case before.
    testsupport::writeFile(testsupport::homePath("fake-options.txt"), c.options);
    EXPECT_EQ(CheckServiceAccess(c.postoffice, c.mailbox, "IMAP"), c.access);
  }
  ServiceAccess_SetPostofficeProvider(nullptr);
  zv::loader::unload(postoffices);
}

TEST_F(ProviderServicesTest, AMissingOptionsLibraryDeniesAndAMissingPostofficeProviderSkipsItsTest) {
  setDword(std::string(kRoot) + "\\System", "Check Service Access", 0);
  // No postoffice provider is set in this test, so the same unknown name that was denied above
  // passes.
  EXPECT_EQ(CheckServiceAccess("Unknown", "ann", "IMAP"), 1);
  setDword(std::string(kRoot) + "\\System", "Check Service Access", 1);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", testsupport::homePath("no-such-folder"));
  testing::internal::CaptureStdout();
  // Once the check is on, a library that cannot be loaded means denial, even for a postoffice that
  // is open.
  EXPECT_EQ(CheckServiceAccess("Sales", "ann", "IMAP"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to Load Provider DLL - Assumed denial\n");
}

TEST_F(ProviderServicesTest, ServerInstanceIdsAre32UpperCaseHexDigitsAndNew) {
  char a[33], b[33];
  EXPECT_EQ(CreateServerInstanceID(a), 0);
  EXPECT_EQ(CreateServerInstanceID(b), 0);
  EXPECT_EQ(std::strlen(a), 32u);
  // isxdigit also accepts a to f, so lower case has to be ruled out separately.
  for (const char* p = a; *p; ++p) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(*p)) && !std::islower(*p)) << a;
  EXPECT_STRNE(a, b);
  // Too small for the 32 digits and the terminator: refused, nothing past the size.
  char small[40];
  std::memset(small, 'x', sizeof small);
  // 32 is one short of digits and terminator. The call must report an error and touch nothing but
  // the first byte, which it sets to an empty string.
  EXPECT_NE(CreateServerInstanceID(std::span<char>(small, 32)), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(std::string(small + 1, sizeof small - 1), std::string(sizeof small - 1, 'x'));
}

TEST_F(ProviderServicesTest, StatisticsAreWrittenOnlyWhileUpdateStatisticsIsOn) {
  const std::string key = std::string(kRoot) + "\\Services\\IMAP\\Statistics";
  // Any key left from an earlier run goes first; otherwise the check that nothing was written
  // would prove nothing.
  zv::reg::deleteKey(Hive::LocalMachine, key);
  setDword(kRoot, "Update Statistics", 0);
  // Returns 1 although nothing is stored: skipping a counter while statistics are off is not an
  // error.
  EXPECT_EQ(SetStatisticCounter(key.c_str(), "Active Connections", 7), 1);
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, key));
  setDword(kRoot, "Update Statistics", 1);
  EXPECT_EQ(SetStatisticCounter(key.c_str(), "Active Connections", 7), 1);
  // A missing value reads as 0 here and so fails against 7.
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Active Connections").value_or(0), 7u);
  EXPECT_EQ(g_debug, "");
  // TearDown does not remove this value, so the test does it itself.
  zv::reg::deleteValue(Hive::LocalMachine, kRoot, "Update Statistics");
}

}  // namespace
