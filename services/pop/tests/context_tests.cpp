// The POP3 service's context over the settings of a fresh configuration: a
// missing value reads as its declared default, a text longer than the
// service takes reads as none, and the shared forms (the connection bound, the
// formatted debug line, the login looked up by name) behave as each
// service's own copy did.
#include <string>

#include <gtest/gtest.h>

#include "common/settings/reader.h"
#include "services/framework/login_query.h"
#include "services/pop/pop_context.h"
#include "services/pop/pop_settings.h"
#include "services/pop/tests/pop_test_support.h"

using namespace zv::pop;

namespace {

using namespace poptest;

std::string g_written;
void captureDebug(const char* text) { g_written += text; }

class ServiceContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfiguration();
    g_written.clear();
  }
};

TEST_F(ServiceContextTest, MissingValuesReadAsTheirDeclaredDefaults) {
  for (const zv::settings::Setting* value :
       {&ps::DebugEnabled, &ps::MaximumRecvThreads, &ps::LimitReceiveThreads, &ps::LoginTimeLimit,
        &ps::MaximumUnauthenticatedConnectionsPerAddress, &ps::FailedLoginDelay, &ps::MaximumFailedLoginDelay,
        &ps::MonitoringBindings})
    zv::settings::erase(*value);
  const zv::svc::ServiceContext& service = POP3Context().service;
  EXPECT_EQ(service.debugMode(), 0u);
  EXPECT_EQ(service.maximumRecvThreads(), 100u);
  EXPECT_EQ(service.connectionBound(), 0u) << "no bound until Limit Receive Threads is 1";
  EXPECT_EQ(service.preLoginLimits().perAddress, 20u);
  EXPECT_EQ(service.preLoginLimits().deadlineSeconds, 60u);
  EXPECT_EQ(service.failedLoginDelays().firstMs, 250u);
  EXPECT_EQ(service.failedLoginDelays().maximumMs, 4000u);
  EXPECT_EQ(service.monitoringBindings(), "127.0.0.1");
}

TEST_F(ServiceContextTest, TheListenerValuesAreReadAtTheServicesOwnKey) {
  SetPopDword("Login Time Limit", 0);
  SetPopDword("Maximum Failed Login Delay", 9000);
  SetPopString("Monitoring Bindings", "");
  SetDword("SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP", "Maximum Unauthenticated Connections Per Address", 3);
  const zv::svc::ServiceContext& service = POP3Context().service;
  EXPECT_EQ(service.preLoginLimits().deadlineSeconds, 0u) << "0: no deadline";
  EXPECT_EQ(service.preLoginLimits().perAddress, 20u) << "another service's value is not this one's";
  EXPECT_EQ(service.failedLoginDelays().maximumMs, 9000u);
  EXPECT_EQ(service.monitoringBindings(), "127.0.0.1") << "an empty text reads as missing";
}

TEST_F(ServiceContextTest, TheConnectionBoundHoldsOnlyWhileLimitReceiveThreadsIs1) {
  const struct {
    unsigned limit;
    unsigned maximum;
    unsigned bound;
  } cases[] = {{1, 7, 7}, {0, 7, 0}, {2, 7, 0}, {1, 0, 0}};
  for (const auto& c : cases) {
    SetPopDword("Limit Receive Threads", c.limit);
    SetPopDword("Maximum Recv Threads", c.maximum);
    EXPECT_EQ(POP3Context().service.connectionBound(), c.bound) << c.limit << " " << c.maximum;
  }
  SetPopDword("Debug Enabled", 5);
  EXPECT_EQ(POP3Context().service.debugMode(), 5u) << "read at each use";
}

TEST_F(ServiceContextTest, TextsLongerThanTheServiceTakesReadAsNone) {
  char alternates[64] = "x";
  SetPopString("Alternate @ Characters", std::string(51, '%'));
  GetAlternateAtCharacters(alternates, sizeof alternates);
  EXPECT_EQ(std::string(alternates), std::string(51, '%'));
  SetPopString("Alternate @ Characters", std::string(52, '%'));
  GetAlternateAtCharacters(alternates, sizeof alternates);
  EXPECT_STREQ(alternates, "") << "more than 51 characters";

  char welcome[16] = "x";
  SetPopString("Welcome Message", "fifteen chars!!");
  GetWelcomeMessage(welcome, sizeof welcome);
  EXPECT_STREQ(welcome, "fifteen chars!!");
  SetPopString("Welcome Message", "sixteen chars!!!");
  GetWelcomeMessage(welcome, sizeof welcome);
  EXPECT_STREQ(welcome, "") << "a text the caller's buffer cannot hold is never cut";
}

TEST_F(ServiceContextTest, FormattedDebugLinesGoThroughTheServiceWriterCutTo4095Bytes) {
  zv::svc::ServiceContext service({}, captureDebug);
  service.debugFormat("User %s logged on\n", "alice");
  EXPECT_EQ(g_written, "User alice logged on\n");
  g_written.clear();
  service.debugFormat("%s", std::string(5000, 'a').c_str());
  EXPECT_EQ(g_written, std::string(4095, 'a'));
  EXPECT_EQ(service.debugMode(), 0u) << "no declaration: off";
}

TEST_F(ServiceContextTest, WithoutItsLibrariesNothingLoadsAndNoLoginIsFound) {
  zv::svc::ServiceContext service({}, captureDebug);
  EXPECT_EQ(service.loadLibrary("", "ZVAIPS.DLL"), nullptr);
  EXPECT_EQ(service.loadLibrary(ConfigDirectory(), "NOSUCH.DLL"), nullptr);
  zv::svc::LoginAnswer answer;
  EXPECT_EQ(service.lookupLogin("alice@Example", "secret", answer), zv::svc::LOGIN_REFUSED);
  EXPECT_TRUE(answer.StoredPassword.empty());
  service.release();
}

}  // namespace
