// Listening, accepting and the connection threads of zvradms.
#include "tools/radms/radms_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tools/radms/radms_connection.h"

namespace zv::radms {

Server::~Server() {
  if (listener_ >= 0) close(listener_);
}

bool Server::listen(const Settings& settings, std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(settings.port));
  if (inet_pton(AF_INET, settings.bindAddress.c_str(), &address.sin_addr) != 1) {
    error = "bad bind address: " + settings.bindAddress;
    return false;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int reuse = 1;
  if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0) {
    error = "cannot listen on " + settings.bindAddress + ":" + std::to_string(settings.port) + ": " +
            strerror(errno);
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  idleTimeoutMs_ = settings.idleTimeoutMs;
  return true;
}

void Server::finished(int fd) {
  std::lock_guard<std::mutex> guard(lock_);
  open_.erase(fd);
  close(fd);
  allDone_.notify_all();
}

void Server::run(int stopFd) {
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready = poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (entries[1].revents & (POLLIN | POLLHUP | POLLERR))) break;
    if (!(entries[0].revents & POLLIN)) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(lock_);
    if (open_.size() >= static_cast<size_t>(kMaxConnections)) {
      close(fd);
      continue;
    }
    open_.insert(fd);
    std::thread([this, fd] {
      serveConnection(fd, idleTimeoutMs_);
      finished(fd);
    }).detach();
  }
  std::unique_lock<std::mutex> guard(lock_);
  for (int fd : open_) shutdown(fd, SHUT_RDWR);
  allDone_.wait_for(guard, std::chrono::seconds(5), [this] { return open_.empty(); });
}

}  // namespace zv::radms
