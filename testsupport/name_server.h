// A name server on a loopback UDP port that knows one name (an A record),
// for tests that point ZELVANE_RESOLV_CONF at it ("nameserver
// 127.0.0.1:<port>"). Other names get "no such name". Each query is counted
// before it is answered, so an answer proves the query.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackNameServer {
 public:
  LoopbackNameServer(std::string name, std::string address);
  ~LoopbackNameServer();
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

  int port() const { return port_; }
  int queries() const { return queries_; }
  // The resolver configuration line that names this server.
  std::string configLine() const { return "nameserver 127.0.0.1:" + std::to_string(port_) + "\n"; }

 private:
  void serve();

  std::string name_, address_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> queries_{0};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace testsupport
