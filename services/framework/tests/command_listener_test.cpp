// The service command listener on its Unix-domain endpoint, its client, the
// peer check, and the cluster notification library that calls it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "services/framework/command_client.h"
#include "services/framework/command_listener.h"
#include "services/framework/tests/test_support.h"
#include "services/runtime/framework_output.h"

using namespace zv::svc;

namespace {

using zv::reg::Hive;
constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The listener's console lines would fill the test program's output.
void dropConsoleLine(const char*) {}

std::mutex g_listenerConsoleLock;
std::string g_listenerConsole;
void keepListenerLine(const char* text) {
  std::lock_guard<std::mutex> guard(g_listenerConsoleLock);
  g_listenerConsole += text;
}

class CommandListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::runtime::SetConsoleWriter(dropConsoleLine);
    folder_ = testsupport::homePath("command-dumps");
    ::mkdir(folder_.c_str(), 0755);
    zv::reg::setString(Hive::LocalMachine, kRoot, "Activity Log Directory", folder_);
    zv::reg::setDword(Hive::LocalMachine, kRoot, "Update Statistics", 1);
  }
  void TearDown() override {
    StopCommandListener();  // the listener thread has ended when it returns
    zv::reg::setDword(Hive::LocalMachine, kRoot, "Update Statistics", 0);
    zv::runtime::SetConsoleWriter(nullptr);
  }
  bool startListening(const char* tag) {
    CommandListener_Start(tag);
    return waitUntil([tag] { return CommandListener_Call(tag, COMMAND_PROCESS_SERVICE_REQUEST, "") == 0; });
  }
  std::string folder_;
};

TEST_F(CommandListenerTest, ServesStatusRequestsOnAPrivateEndpoint) {
  ASSERT_TRUE(startListening("TEST-A"));
  const std::string endpoint = CommandEndpointPath("TEST-A");
  EXPECT_EQ(endpoint, testsupport::homePath("run/ZV-TEST-A"));
  struct stat info {};
  ASSERT_EQ(::stat(endpoint.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(CommandListener_Call("TEST-A", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\tTEST-IN"), 0);
  EXPECT_EQ(testsupport::readFileOr(folder_ + "/TEST-IN.TXT"), "Elapse\tSocket\tClientIP\tCommand\tPostoffice\tUser\n");
  // Another tag has no listener.
  EXPECT_EQ(CommandListener_Call("TEST-B", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\tTEST-IN"), -1);
  // The stop operation ends the listening and removes the endpoint.
  EXPECT_EQ(CommandListener_Call("TEST-A", COMMAND_STOP_LISTENER, ""), 0);
  EXPECT_TRUE(waitUntil([&] { return ::stat(endpoint.c_str(), &info) != 0; }));
  EXPECT_EQ(CommandListener_Call("TEST-A", COMMAND_PROCESS_SERVICE_REQUEST, ""), -1);
}

TEST_F(CommandListenerTest, AnEndpointLeftByAnEndedProcessIsReplaced) {
  // A socket file whose listener is gone, as a crashed service leaves it.
  const std::string endpoint = CommandEndpointPath("TEST-C");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", endpoint.c_str());
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(dead);
  ASSERT_TRUE(startListening("TEST-C"));
  StopCommandListener();
  ASSERT_TRUE(waitUntil([] { return !CommandListener_Listening(); }));
  ASSERT_TRUE(startListening("TEST-C"));
}

// The listener thread's last line is written before the stop returns: a
// thread left running wrote it into whatever came next.
TEST_F(CommandListenerTest, TheStopReturnsOnceTheListenerThreadHasEnded) {
  ASSERT_TRUE(startListening("TEST-F"));
  zv::runtime::SetConsoleWriter(keepListenerLine);
  StopCommandListener();
  zv::runtime::SetConsoleWriter(dropConsoleLine);
  std::lock_guard<std::mutex> guard(g_listenerConsoleLock);
  EXPECT_NE(g_listenerConsole.find("RpcServerListen returned: 0x0\n"), std::string::npos) << g_listenerConsole;
  EXPECT_NE(g_listenerConsole.find("RpcServerUnregisterIf returned 0x0\n"), std::string::npos) << g_listenerConsole;
}

TEST_F(CommandListenerTest, TheClusterLibraryDeliversToThisComputersServices) {
  ASSERT_TRUE(startListening("TEST-D"));
  void* library = zv::loader::load(std::string(ZV_APP_DIR) + "/ZVAINFY.DLL");
  ASSERT_NE(library, nullptr);
  using NotifyRemote = int (*)(const char*, const char*, const char*);
  auto notifyRemote = reinterpret_cast<NotifyRemote>(zv::loader::symbol(library, "NotifyRemote"));
  ASSERT_NE(notifyRemote, nullptr);
  char computer[256] = "";
  GetLocalComputerName(computer);
  EXPECT_EQ(notifyRemote(computer, "TEST-D", "[ZV_STATUS]\tTEST-DN"), 0);
  EXPECT_EQ(testsupport::readFileOr(folder_ + "/TEST-DN.TXT").substr(0, 6), "Elapse");
  EXPECT_NE(notifyRemote("some-other-computer", "TEST-D", "[ZV_STATUS]\tTEST-DN"), 0);
  EXPECT_NE(notifyRemote(computer, "NO-SUCH", "[ZV_STATUS]\tTEST-DN"), 0);
  zv::loader::unload(library);
}

// Twenty callers that connect and say nothing; their connections.
std::vector<int> silentCallers(const std::string& endpoint) {
  std::vector<int> silent;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", endpoint.c_str());
  for (int i = 0; i < 20; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    silent.push_back(fd);
  }
  return silent;
}

TEST_F(CommandListenerTest, ServesAtMostTwentyCallsAtOnce) {
  // The listener takes calls in the order they connect, so a call made after
  // the twenty silent ones waits for one of their slots. With a call time
  // that outlasts the test, they hold every slot.
  SetCommandCallTimeout(600000);
  ASSERT_TRUE(startListening("TEST-E"));
  const std::string endpoint = CommandEndpointPath("TEST-E");
  std::vector<int> silent = silentCallers(endpoint);
  EXPECT_EQ(CommandListener_Call("TEST-E", COMMAND_PROCESS_SERVICE_REQUEST, "", 200), -1);
  for (int fd : silent) ::close(fd);

  // Once their time has run out, calls are served again.
  SetCommandCallTimeout(500);
  silent = silentCallers(endpoint);
  EXPECT_TRUE(waitUntil([] { return CommandListener_Call("TEST-E", COMMAND_PROCESS_SERVICE_REQUEST, "", 200) == 0; }));
  for (int fd : silent) ::close(fd);
  SetCommandCallTimeout(10000);
}

TEST(CommandEndpoint, TagsAndPeers) {
  for (const char* tag : {"", "../x", "a/b", "a b", "POP\n"}) {
    EXPECT_FALSE(IsValidServiceTag(tag)) << tag;
    EXPECT_EQ(CommandEndpointPath(tag), "") << tag;
    EXPECT_EQ(CommandListener_Call(tag, COMMAND_PROCESS_SERVICE_REQUEST, ""), -1) << tag;
  }
  EXPECT_TRUE(IsValidServiceTag("IMAP-SSL"));
  EXPECT_TRUE(CommandPeerAllowed(1000, 1000));
  EXPECT_TRUE(CommandPeerAllowed(0, 1000));
  EXPECT_FALSE(CommandPeerAllowed(65534, 1000));
  EXPECT_FALSE(CommandPeerAllowed(1000, 0));
  EXPECT_EQ(EncodeCommandRequest(COMMAND_STOP_LISTENER, "ab"), std::string("ZVC1\0\0\0\1\0\0\0\2ab", 14));
  EXPECT_EQ(EncodeCommandReply(0), std::string("ZVR1\0\0\0\0", 8));
}

}  // namespace
