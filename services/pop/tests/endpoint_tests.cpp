// The service command endpoint and the monitoring port of a running zvpops:
// the requests they answer, and the callers they refuse (a process of
// another user; an address other than the loopback one).
#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "services/framework/command_client.h"
#include "services/pop/tests/pop_test_support.h"

using namespace zv::svc;

namespace {

using namespace poptest;

constexpr uid_t kNobody = 65534;

// A Python caller of the endpoint that says how its call ended. A refused
// call is closed by the listener: the caller may see that while it sends
// (a broken pipe or a reset) or when it reads (an end or a reset),
// depending on who runs first.
constexpr const char* kCallerScript = R"py(
import socket, struct, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except PermissionError:
    print("no permission"); sys.exit(0)
request = sys.argv[2].encode()
try:
    s.sendall(b"ZVC1" + struct.pack(">II", 0, len(request)) + request)
    s.settimeout(30)
    reply = s.recv(8)
except OSError:
    reply = b""
print("answered" if reply else "closed")
)py";

// Runs the caller as the user nobody; its output.
std::string callAsNobody(const std::string& endpoint, const std::string& request) {
  const std::string outputFile = HomePath("nobody-caller.txt");
  std::remove(outputFile.c_str());
  const pid_t pid = ::fork();
  if (pid == 0) {
    FILE* out = std::freopen(outputFile.c_str(), "w", stdout);
    if (!out || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::execlp("python3", "python3", "-c", kCallerScript, endpoint.c_str(), request.c_str(), nullptr);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ReadFile(outputFile);
}

// A local IPv4 address other than the loopback ones; "" when there is none.
std::string otherLocalAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override {
    server.stop();
    ::chmod(Home().c_str(), 0700);
  }
  void start() { ASSERT_TRUE(server.start()) << server.output(); }
  std::string endpoint() const { return CommandEndpointPath("POP"); }

  PopServer server;
  PopClient client;
};

TEST_F(EndpointTest, TheCommandEndpointWritesTheConnectionDump) {
  SetPopDword("Remote Notification Mode", 1);
  SetDword(kRootKey, "Update Statistics", 1);
  start();
  ASSERT_TRUE(WaitFor([&] { return CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "") == 0; }, 3000));
  struct stat info {};
  ASSERT_EQ(::stat(endpoint().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_TRUE(LogIn(client, server.port()));
  EXPECT_EQ(CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\tPOP-IN"), 0);
  const std::string dump = ReadFile(LogDirectory() + "/POP-IN.TXT");
  EXPECT_EQ(dump.rfind("Elapse\tSocket\tClientIP\tCommand\tPostoffice\tUser\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\t127.0.0.1\tPASS\texample.test\t\n"), std::string::npos) << dump;

  // An agent name is a file name: nothing outside the log folder is written.
  EXPECT_EQ(CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\t../POP-ESCAPE"), 0);
  EXPECT_NE(::stat(HomePath("POP-ESCAPE.TXT").c_str(), &info), 0);

  // The stop operation ends the listening and removes the endpoint; POP3
  // goes on.
  EXPECT_EQ(CommandListener_Call("POP", COMMAND_STOP_LISTENER, ""), 0);
  EXPECT_TRUE(WaitFor([&] { return ::stat(endpoint().c_str(), &info) != 0; }, 3000));
  EXPECT_EQ(CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\tPOP-IN"), -1);
  EXPECT_EQ(client.command("NOOP"), "+OK\r\n");
}

TEST_F(EndpointTest, WithoutRemoteNotificationThereIsNoEndpoint) {
  start();
  ASSERT_TRUE(LogIn(client, server.port()));
  struct stat info {};
  EXPECT_NE(::stat(endpoint().c_str(), &info), 0);
  EXPECT_EQ(CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\tPOP-IN"), -1);
}

TEST_F(EndpointTest, TheEndpointRefusesACallerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a caller as another user";
  SetPopDword("Remote Notification Mode", 1);
  SetDword(kRootKey, "Update Statistics", 1);
  start();
  ASSERT_TRUE(WaitFor([&] { return CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "") == 0; }, 10000));
  // The other user may reach the folder; the endpoint itself is private.
  ASSERT_EQ(::chmod(Home().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(HomePath("run").c_str(), 0711), 0);
  EXPECT_EQ(callAsNobody(endpoint(), "[ZV_STATUS]\tPOP-IN"), "no permission\n");

  // With the file opened up, the caller's credentials still refuse it.
  ASSERT_EQ(::chmod(endpoint().c_str(), 0666), 0);
  EXPECT_EQ(callAsNobody(endpoint(), "[ZV_STATUS]\tPOP-IN"), "closed\n");
  struct stat info {};
  EXPECT_NE(::stat((LogDirectory() + "/POP-IN.TXT").c_str(), &info), 0);
  EXPECT_TRUE(WaitFor(
      [] {
        return ReadFile(LogFile("POP-Debug-")).find("Service command refused for a caller running as user 65534") !=
               std::string::npos;
      },
      10000));
  // The service's own user is still served.
  EXPECT_EQ(CommandListener_Call("POP", COMMAND_PROCESS_SERVICE_REQUEST, "[ZV_STATUS]\tPOP-IN"), 0);
  EXPECT_EQ(::stat((LogDirectory() + "/POP-IN.TXT").c_str(), &info), 0);
}

TEST_F(EndpointTest, TheMonitoringPortAnswersOnTheLoopbackAddressOnly) {
  const int monitoringPort = FreePort();
  SetPopDword("Monitoring Status", 1);
  SetPopDword("Monitoring Port", static_cast<unsigned>(monitoringPort));
  start();
  ASSERT_TRUE(LogIn(client, server.port()));

  PopClient monitor;
  ASSERT_TRUE(WaitFor([&] { return monitor.connect(monitoringPort); }, 3000));
  EXPECT_EQ(monitor.readLine(), "Zelvane Monitoring Agent (1.02) - at your service.\r\n");
  EXPECT_EQ(monitor.readLine(), "\r\n");
  // A request in two pieces gets one answer, once "</DATA>" is in.
  ASSERT_TRUE(monitor.send("<DATA><ACTION>GET</ACTION><METHOD>GetActive"));
  ASSERT_TRUE(monitor.send("Connections</METHOD><PARAMS></PARAMS></DATA>"));
  EXPECT_EQ(monitor.readAll(1000), "Command><RESULT><VALUE>1</VALUE><STATUS>1</STATUS></RESULT>");
  ASSERT_TRUE(monitor.send("<DATA><METHOD>GetTotalConnections</METHOD></DATA>"));
  EXPECT_EQ(monitor.readAll(1000), "<RESULT><VALUE>Not Available</VALUE><STATUS>0</STATUS></RESULT>");

  const std::string other = otherLocalAddress();
  if (other.empty()) GTEST_SKIP() << "no address other than loopback to try";
  PopClient outsider;
  EXPECT_FALSE(outsider.connect(monitoringPort, other.c_str())) << other;
}

}  // namespace
