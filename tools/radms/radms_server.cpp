// Listening, accepting and the connection threads of zvradms.
#include "tools/radms/radms_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "tools/radms/radms_connection.h"

namespace zv::radms {

// Opens one IPv4 listening socket per configured address and serves each accepted connection on
// its own detached thread. A connection starts as a stranger, moves into an administrator slot
// through admit, and leaves the books in finished. The accept loop and the connection threads
// share the two fd collections and the thread count, all guarded by lock_. listen must succeed
// before run, because it creates the brake and the limits that the threads read without locking.
Server::~Server() {
  for (int fd : listeners_) close(fd);
}

bool Server::listen(const Settings& settings, std::string& error) {
  int port = settings.port;
  for (const std::string& bindAddress : settings.bindAddresses) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) {
      error = "bad bind address: " + bindAddress;
      return false;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Stored before bind is tried, so the destructor also closes a socket whose setup failed.
    if (listener >= 0) listeners_.push_back(listener);
    int reuse = 1;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
      error = "cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + strerror(errno);
      return false;
    }
    // Every address listens on the port the first one got.
    socklen_t length = sizeof address;
    // Reads back the port really bound. With port 0 the kernel may pick 40123, and the next
    // address then binds 40123 as well.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  if (listeners_.empty()) {
    error = "no address to listen on";
    return false;
  }
  port_ = port;
  maxConnections_ = settings.maxConnections;
  idleTimeoutMs_ = settings.idleTimeoutMs;
  loginTimeoutMs_ = settings.loginTimeoutMs;
  brake_ = std::make_unique<AuthBrake>(settings.authFailureLimit, std::chrono::seconds(settings.authBrakeSeconds));
  return true;
}

void Server::accepted(int fd, const std::string& address) {
  std::lock_guard<std::mutex> guard(lock_);
  if (strangers_.size() >= static_cast<size_t>(kMaxStrangers)) {
    std::map<std::string, int> held;
    for (const Stranger& s : strangers_) ++held[s.address];
    ++held[address];
    // The newcomer counts too: with 40 strangers from A, 24 from B and one arriving from C, the
    // oldest of A goes.
    auto most = std::max_element(held.begin(), held.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    auto victim = std::find_if(strangers_.begin(), strangers_.end(),
                               [&](const Stranger& s) { return s.address == most->first; });
    // When every address holds just one, the maximum can be the newcomer's own address, which has
    // no stranger yet; the oldest of all goes instead.
    if (victim == strangers_.end()) victim = strangers_.begin();
    // Its thread sees the peer gone and ends; the fd stays open until then.
    shutdown(victim->fd, SHUT_RDWR);
    strangers_.erase(victim);
  }
  strangers_.push_back({fd, address});
  // Counted before the thread starts, so finished cannot decrement first.
  ++live_;
  std::thread([this, fd, address] {
    ConnectionState state;
    state.clientAddress = address;
    state.brake = brake_.get();
    state.admit = [this, fd] { return admit(fd); };
    serveConnection(fd, state, {idleTimeoutMs_, loginTimeoutMs_});
    finished(fd);
  }).detach();
}

bool Server::admit(int fd) {
  std::lock_guard<std::mutex> guard(lock_);
  // A repeated AUTH keeps its slot and passes even when all slots are taken.
  if (administrators_.count(fd) != 0) return true;
  if (administrators_.size() >= static_cast<size_t>(maxConnections_)) return false;
  forgetStranger(fd);
  administrators_.insert(fd);
  return true;
}

void Server::forgetStranger(int fd) {
  strangers_.remove_if([fd](const Stranger& s) { return s.fd == fd; });
}

// Runs last on the connection's thread. Entries go and the fd is closed under one lock, since the
// kernel may reuse the number at once and a stale entry would then point at another connection.
void Server::finished(int fd) {
  std::lock_guard<std::mutex> guard(lock_);
  forgetStranger(fd);
  administrators_.erase(fd);
  --live_;
  close(fd);
  allDone_.notify_all();
}

void Server::run(int stopFd) {
  std::vector<pollfd> entries;
  for (int fd : listeners_) entries.push_back({fd, POLLIN, 0});
  entries.push_back({stopFd, POLLIN, 0});
  for (;;) {
    for (pollfd& entry : entries) entry.revents = 0;
    int ready = poll(entries.data(), entries.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (entries.back().revents & (POLLIN | POLLHUP | POLLERR))) break;
    // Stops one short of the end, where stopFd sits.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
      if (!(entries[i].revents & POLLIN)) continue;
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      int fd = accept4(entries[i].fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char address[INET_ADDRSTRLEN] = "";
      inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
      accepted(fd, address);
    }
  }
  std::unique_lock<std::mutex> guard(lock_);
  // Shutting the sockets down wakes threads blocked on them; closing stays with finished. The wait
  // releases lock_ so that they can get in there.
  for (const Stranger& s : strangers_) shutdown(s.fd, SHUT_RDWR);
  for (int fd : administrators_) shutdown(fd, SHUT_RDWR);
  allDone_.wait_for(guard, std::chrono::seconds(5), [this] { return live_ == 0; });
}

}  // namespace zv::radms
