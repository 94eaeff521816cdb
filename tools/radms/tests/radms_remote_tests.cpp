// End to end: zvradms runs in its own process over a host installation whose
// postoffice provider is ZVAIPOTD; this process is the administrator's
// machine, with the host in its HKCU host table and no provider of its own,
// so whatever lands in the host's tables came over the wire.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/remote_admin.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/remote_call.h"
#include "testsupport/files.h"
#include "tools/radms/tests/radms_test_home.h"

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr const char* kHostsKey = "Software\\Zelvane\\Zelvane\\Administration\\Hosts";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file below folder whose relative path equals relative without regard to
// case (the tables keep the case they were created with).
std::string findNoCase(const std::string& folder, const std::string& relative) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (lower(fs::relative(entry.path(), folder).string()) == lower(relative)) return entry.path().string();
  return {};
}

// zvradms on a free loopback port over the installation at home.
class RadmsProcess {
 public:
  RadmsProcess(const std::string& home, std::vector<std::string> options) : home_(home) {
    std::string output = home + "/zvradms.out";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("ZELVANE_HOME", home.c_str(), 1);
      setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
      setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
      setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
      if (!freopen(output.c_str(), "w", stdout)) _exit(126);
      std::vector<std::string> arguments = {"zvradms", "--port", "0", "--bind", "127.0.0.1"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ZV_APP_DIR "/zvradms", argv.data());
      _exit(127);
    }
    // The program reports the port it was given once it listens; a program
    // that ended will not.
    testsupport::WaitFor(
        [&] {
          std::string text = readFile(output);
          size_t at = text.find("zvradms listening on 127.0.0.1:");
          if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = atoi(text.c_str() + at + strlen("zvradms listening on 127.0.0.1:"));
            return true;
          }
          if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
          pid_ = -1;
          return true;
        },
        30000);
  }
  ~RadmsProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }

 private:
  std::string home_;
  pid_t pid_ = -1;
  int port_ = 0;
};

void addHost(const std::string& name, int port, const std::string& credentials) {
  std::string key = std::string(kHostsKey) + "\\" + name;
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", credentials));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", "BASIC"));
}

// A loopback connection, from source when given (any 127.0.0.0/8 address is
// this machine); -1 when it cannot be made.
int connectTo(int port, const char* source = nullptr, int receiveTimeoutSeconds = 5) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval limit{receiveTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// Sends one request and reads its reply ("" when the connection ends first).
std::string roundTrip(int fd, const std::string& request) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return {};
  std::string reply;
  char chunk[4096];
  while (reply.find("</DATA>") == std::string::npos) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    reply.append(chunk, static_cast<size_t>(n));
  }
  return reply;
}

// True when the peer has closed the connection (not merely gone quiet).
bool closedByPeer(int fd) {
  char byte;
  for (;;) {
    ssize_t n = recv(fd, &byte, 1, 0);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

std::string authRequest(const std::string& credentials) {
  return "<DATA><METHOD>AUTH</METHOD><PROTOCOL>BASIC</PROTOCOL><CREDENTIALS>" + credentials +
         "</CREDENTIALS><REALM></REALM><Library>ZVAIAU.DLL</Library></DATA>";
}

const std::string kSuccess = "<DATA><STATUS>SUCCESS</STATUS></DATA>";
const std::string kFailure = "<DATA><STATUS>FAILURE</STATUS></DATA>";
const std::string kPing = "<DATA><METHOD>PING</METHOD></DATA>";

std::string receiveAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) text.append(chunk, static_cast<size_t>(n));
  return text;
}

class RemoteHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000", 1);
    hostHome = new std::string(radmstest::freshInstallation("host"));
    radmstest::configureHost(*hostHome);
    host = new RadmsProcess(*hostHome, {"--idle-timeout-ms", "400"});
    ASSERT_GT(host->port(), 0);
    addHost("host", host->port(), radmstest::kCredentials);
    addHost("intruder", host->port(), "admin:guess");
    front = dlopen(ZV_APP_DIR "/ZVAIPO.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(front, nullptr) << dlerror();
  }
  static void TearDownTestSuite() {
    // The front stays loaded: the caches of its own runtime copy live until
    // the process ends.
    delete host;
    delete hostHome;
  }
  template <class... Args>
  static int call(const char* name, Args*... args) {
    void* function = dlsym(front, name);
    EXPECT_NE(function, nullptr) << name;
    return function ? reinterpret_cast<int (*)(Args*...)>(function)(args...) : -1;
  }
  static std::string hostFile(const std::string& relative) {
    std::string path = findNoCase(*hostHome + "/config", relative);
    return path.empty() ? std::string() : readFile(path);
  }

  static inline std::string* hostHome = nullptr;
  static inline RadmsProcess* host = nullptr;
  static inline void* front = nullptr;
};

TEST_F(RemoteHost, MailboxAddOverTheWireLandsInTheHostsTable) {
  ASSERT_EQ(call("SetCurrentHost", "host"), 1);
  PostofficeRecord postoffice{};
  strcpy(postoffice.Name, "Remote");
  strcpy(postoffice.Account, "Remote");
  postoffice.Status = 1;
  ASSERT_EQ(call("PostofficeAdd", &postoffice), 1);
  EXPECT_NE(hostFile("POSTOFFICE.TAB").find("Remote"), std::string::npos);
  // The postoffice's configuration folder, which the mailbox table lives in.
  fs::create_directories(*hostHome + "/config/POSTOFFICES/Remote");

  MailboxRecord mailbox{};
  strcpy(mailbox.Postoffice, "Remote");
  strcpy(mailbox.Mailbox, "anna");
  mailbox.Status = 1;
  mailbox.SizeLimit = -1;
  EXPECT_EQ(call("MailboxAdd", &mailbox), 1);
  EXPECT_NE(hostFile("POSTOFFICES/Remote/MAILBOX.TAB").find("anna\t1\t-1"), std::string::npos);

  MailboxRecord query{};
  strcpy(query.Postoffice, "Remote");
  strcpy(query.Mailbox, "ANNA");
  query.SizeLimit = 77;
  query.Status = 0;
  EXPECT_EQ(call("MailboxGet", &query), 1);
  EXPECT_EQ(query.SizeLimit, -1);
  EXPECT_EQ(query.Status, 1);

  MailboxRecord values = mailbox;
  values.SizeLimit = 2048;
  EXPECT_EQ(call("MailboxEdit", &mailbox, &values), 1);
  EXPECT_NE(hostFile("POSTOFFICES/Remote/MAILBOX.TAB").find("anna\t1\t2048"), std::string::npos);

  // This machine has no provider: locally the same call finds nothing.
  ASSERT_EQ(call("SetCurrentHost", ""), 1);
  EXPECT_EQ(call("MailboxGet", &query), 0);
}

TEST_F(RemoteHost, WrongCredentialsGetNothingDone) {
  ASSERT_EQ(call("SetCurrentHost", "intruder"), 1);
  PostofficeRecord postoffice{};
  strcpy(postoffice.Name, "Intruded");
  EXPECT_EQ(call("PostofficeAdd", &postoffice), 0);
  EXPECT_EQ(findNoCase(*hostHome + "/config", "POSTOFFICES/Intruded"), "");
  call("SetCurrentHost", "");
}

TEST_F(RemoteHost, SettingRequestsReachTheHostsRegistry) {
  RemoteAdmin_SetCurrentHost("host");
  zv::front::SentText key("SOFTWARE\\Zelvane\\Zelvane");
  zv::front::SentText name("Configuration Directory");
  std::vector<char> value(4096, 0);
  std::array arguments{key.argument(), name.argument(), zv::front::sentAndCopiedBackBytes(value.data(), 4096)};
  {
    zv::front::RouteDecision decision("");
    ASSERT_EQ(decision.route(), REMOTE_ADMIN_REMOTE);
    EXPECT_EQ(zv::front::callRemote("GetRegistryString", arguments, zv::front::RemoteMethod::Setting), 1);
  }
  EXPECT_EQ(std::string(value.data()), *hostHome + "/config");

  uint32_t word = 99;
  zv::front::SentText counter("Counter");
  std::array words{key.argument(), counter.argument(), zv::front::sentAndCopiedBack(&word)};
  {
    zv::front::RouteDecision decision("");
    ASSERT_EQ(decision.route(), REMOTE_ADMIN_REMOTE);
    EXPECT_EQ(zv::front::callRemote("SetRegistryWord", words, zv::front::RemoteMethod::Setting), 1);
    word = 0;
    EXPECT_EQ(zv::front::callRemote("GetRegistryWord", words, zv::front::RemoteMethod::Setting), 1);
  }
  EXPECT_EQ(word, 99u);
  EXPECT_FALSE(zv::reg::getDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Counter"));
  RemoteAdmin_SetCurrentHost("");
  RemoteAdmin_Open("");
}

TEST_F(RemoteHost, ARequestBeyondTheLimitIsRefusedAndTheConnectionEnds) {
  int fd = connectTo(host->port());
  ASSERT_GE(fd, 0);
  std::string flood = "<DATA><METHOD>PING" + std::string(40000, 'x');
  send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
  EXPECT_EQ(receiveAll(fd), "<DATA><STATUS>FAILURE</STATUS></DATA>");
  close(fd);
}

TEST_F(RemoteHost, AnIdleConnectionIsClosedAfterItsTimeOut) {
  // Taken before the connection exists, so before the host's clock starts.
  auto start = std::chrono::steady_clock::now();
  int fd = connectTo(host->port());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(receiveAll(fd), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  close(fd);
}

TEST_F(RemoteHost, ExecWithoutAuthIsRefused) {
  int fd = connectTo(host->port());
  ASSERT_GE(fd, 0);
  std::string load = "<DATA><METHOD>LOAD</METHOD><LIBRARY>ZVAIPO.DLL</LIBRARY></DATA>";
  send(fd, load.data(), load.size(), MSG_NOSIGNAL);
  char reply[256] = {};
  recv(fd, reply, sizeof reply - 1, 0);
  EXPECT_STREQ(reply, "<DATA><STATUS>FAILURE</STATUS></DATA>");
  std::string quit = "<DATA><METHOD>QUIT</METHOD></DATA>";
  send(fd, quit.data(), quit.size(), MSG_NOSIGNAL);
  EXPECT_EQ(receiveAll(fd), "");
  close(fd);
}

// A host installation of its own with zvradms started on it, for the tests
// that need fresh connection and brake state.
class OwnHost {
 public:
  OwnHost(const std::string& name, std::vector<std::string> options)
      : home_(configuredHome(name)), process_(home_, std::move(options)) {}
  int port() const { return process_.port(); }

 private:
  static std::string configuredHome(const std::string& name) {
    std::string home = radmstest::freshInstallation(name);
    radmstest::configureHost(home);
    return home;
  }

  std::string home_;
  RadmsProcess process_;
};

TEST(RadmsConnections, AuthGuessingFromOneAddressIsBrakedAcrossConnections) {
  OwnHost host("braked", {});
  ASSERT_GT(host.port(), 0);
  // Three refusals end a connection; the count goes on in the next one.
  int first = connectTo(host.port());
  ASSERT_GE(first, 0);
  for (const char* guess : {"admin:1", "admin:2", "admin:3"}) EXPECT_EQ(roundTrip(first, authRequest(guess)), kFailure);
  EXPECT_TRUE(closedByPeer(first));
  close(first);
  int second = connectTo(host.port());
  ASSERT_GE(second, 0);
  for (const char* guess : {"admin:4", "admin:5"}) EXPECT_EQ(roundTrip(second, authRequest(guess)), kFailure);
  close(second);

  // The fifth refusal braked the address: the right credentials get nowhere.
  int third = connectTo(host.port());
  ASSERT_GE(third, 0);
  EXPECT_EQ(roundTrip(third, authRequest(radmstest::kCredentials)),
            "<DATA><STATUS>FAILURE</STATUS><ERROR>too many refused AUTH requests from this address; try again "
            "later</ERROR></DATA>");
  EXPECT_TRUE(closedByPeer(third));
  close(third);

  // Another address meets the brake of the login name the guesses named.
  int elsewhere = connectTo(host.port(), "127.0.0.2");
  ASSERT_GE(elsewhere, 0) << "no second loopback address";
  EXPECT_EQ(roundTrip(elsewhere, authRequest(radmstest::kCredentials)),
            "<DATA><STATUS>FAILURE</STATUS><ERROR>too many refused AUTH requests from this address; try again "
            "later</ERROR></DATA>");
  close(elsewhere);
}

TEST(RadmsConnections, AnAdministratorIsServedWhileIdleStrangersHoldConnections) {
  OwnHost host("crowded", {"--login-timeout-ms", "600000"});
  ASSERT_GT(host.port(), 0);
  // More strangers than there are connections of either kind; each is
  // served once, then sits idle without AUTH.
  std::vector<int> strangers;
  for (int i = 0; i < 2 * 64 + 8; ++i) {
    int fd = connectTo(host.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(roundTrip(fd, kPing), kSuccess) << "stranger " << i;
    strangers.push_back(fd);
  }
  int administrator = connectTo(host.port());
  ASSERT_GE(administrator, 0);
  EXPECT_EQ(roundTrip(administrator, authRequest(radmstest::kCredentials)), kSuccess);
  EXPECT_EQ(roundTrip(administrator, "<DATA><METHOD>LOAD</METHOD><LIBRARY>ZVAIPO.DLL</LIBRARY></DATA>"), kSuccess);
  EXPECT_EQ(roundTrip(administrator, kPing), kSuccess);
  // Room was made by dropping the oldest strangers.
  EXPECT_TRUE(closedByPeer(strangers.front()));
  EXPECT_EQ(roundTrip(strangers.back(), kPing), kSuccess);
  close(administrator);
  for (int fd : strangers) close(fd);
}

TEST(RadmsConnections, OnlyConnectionsWithoutAuthHaveTheLoginDeadline) {
  // Long enough for the administrator's AUTH on a loaded machine.
  OwnHost host("deadline", {"--login-timeout-ms", "3000"});
  ASSERT_GT(host.port(), 0);
  int administrator = connectTo(host.port());
  ASSERT_GE(administrator, 0);
  ASSERT_EQ(roundTrip(administrator, authRequest(radmstest::kCredentials)), kSuccess);
  // A stranger accepted after the administrator is closed at its deadline
  // although it was served; by then the administrator's has passed too.
  int stranger = connectTo(host.port(), nullptr, 60);
  ASSERT_GE(stranger, 0);
  EXPECT_EQ(roundTrip(stranger, kPing), kSuccess);
  EXPECT_TRUE(closedByPeer(stranger));
  close(stranger);
  EXPECT_EQ(roundTrip(administrator, kPing), kSuccess);
  close(administrator);
}

}  // namespace
