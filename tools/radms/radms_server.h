// zvradms's listener: an IPv4 TCP socket on the configured address and port,
// one thread per accepted connection (at most kMaxConnections at once; more
// are closed at once), each served by serveConnection.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "tools/radms/radms_settings.h"

namespace zv::radms {

inline constexpr int kMaxConnections = 64;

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
  void finished(int fd);

  int listener_ = -1;
  int port_ = 0;
  int idleTimeoutMs_ = 0;
  std::mutex lock_;
  std::condition_variable allDone_;
  std::set<int> open_;
};

}  // namespace zv::radms
