// The ports of the tests: test processes running at once are never handed
// the same port, one process is never handed a port twice, and a port
// handed out has no listener and lies outside the kernel's ephemeral range.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/ports.h"

namespace {

constexpr int kProcesses = 8;
constexpr int kPortsEach = 50;

bool readAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

TEST(FreePort, ProcessesRunningAtOnceGetDifferentPorts) {
  // Every child takes its ports, reports them and lives on until all have
  // reported, so all reservations overlap in time.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  std::vector<int> reports;
  for (int p = 0; p < kProcesses; ++p) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      ::close(report[0]);
      int ports[kPortsEach];
      for (int& port : ports) port = testsupport::FreePort();
      if (::write(report[1], ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) ::_exit(1);
      char byte;
      (void)::read(go[0], &byte, 1);  // ends when the parent closes its end
      ::_exit(0);
    }
    ::close(report[1]);
    children.push_back(child);
    reports.push_back(report[0]);
  }
  ::close(go[0]);
  std::set<int> seen;
  for (int fd : reports) {
    int ports[kPortsEach];
    EXPECT_TRUE(readAll(fd, ports, sizeof ports));
    for (int port : ports) {
      EXPECT_TRUE(seen.insert(port).second) << "port " << port << " handed out twice";
      EXPECT_FALSE(testsupport::PortAccepts(port)) << port;
    }
    ::close(fd);
  }
  ::close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kPortsEach));
}

TEST(FreePort, APortIsOutsideTheEphemeralRangeAndNeverHandedOutTwice) {
  int low = 32768, high = 60999;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  range >> low >> high;
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    const int port = testsupport::FreePort();
    EXPECT_TRUE(port > 0 && port < 65536) << port;
    EXPECT_TRUE(port < low || port > high) << port << " is in the ephemeral range " << low << "-" << high;
    EXPECT_TRUE(seen.insert(port).second) << port;
  }
}

}  // namespace
