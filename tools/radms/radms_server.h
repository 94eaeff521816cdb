// zvradms's listener: an IPv4 TCP socket on the configured address and port,
// one thread per accepted connection, each served by serveConnection.
// Connections that have not authenticated yet are strangers: at most
// kMaxStrangers of them are kept; for a newcomer the oldest stranger of the
// address holding the most is dropped, so a flood from one address never
// costs another address's administrator its way in; each has the login
// deadline. A good AUTH moves a connection into one of
// maxConnections administrator slots, so strangers never hold those.
#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/radms/radms_auth_brake.h"
#include "tools/radms/radms_settings.h"

namespace zv::radms {

inline constexpr int kMaxStrangers = 64;

class Server {
 public:
  Server() = default;
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; false with a message in error.
  bool listen(const Settings& settings, std::string& error);
  int port() const { return port_; }
  // Accepts until stopFd becomes readable, then ends every connection and
  // waits for their threads.
  void run(int stopFd);

 private:
  void accepted(int fd, const std::string& address);
  bool admit(int fd);
  void finished(int fd);
  void forgetStranger(int fd);  // lock_ held

  std::vector<int> listeners_;  // one socket per bound address
  int port_ = 0;
  int maxConnections_ = 64;
  int idleTimeoutMs_ = 0;
  int loginTimeoutMs_ = 0;
  std::unique_ptr<AuthBrake> brake_;
  std::mutex lock_;
  std::condition_variable allDone_;
  struct Stranger {
    int fd;
    std::string address;
  };
  std::list<Stranger> strangers_;  // oldest first
  std::set<int> administrators_;
  int live_ = 0;  // connection threads still running
};

}  // namespace zv::radms
