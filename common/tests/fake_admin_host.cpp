// The scripted host of fake_admin_host.h.
#include "common/tests/fake_admin_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace admin_test {

std::string methodOf(const std::string& request) {
  size_t start = request.find("<METHOD>");
  size_t end = request.find("</METHOD>");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return request.substr(start + 8, end - start - 8);
}

HostAction FakeAdminHost::standardAnswer(const std::string& request) {
  std::string method = methodOf(request);
  if (method == "AUTH" || method == "LOAD" || method == "PING") return HostAction::reply(kSuccessReply);
  return HostAction::silent();
}

FakeAdminHost::FakeAdminHost(Script script, int port) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) abort();
  int reuse = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    port_ = -1;
    stopping_ = true;
  } else {
    port_ = ntohs(address.sin_port);
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeAdminHost::~FakeAdminHost() {
  stopping_ = true;
  acceptor_.join();
  for (auto& server : servers_) server.join();
  close(listener_);
}

void FakeAdminHost::acceptLoop() {
  while (!stopping_) {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, 20) <= 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int connection = ++connections_;
    servers_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

void FakeAdminHost::serve(int fd, int connection) {
  std::string pending;
  bool open = true;
  while (open && !stopping_) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 20) <= 0) continue;
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      record(connection, "<closed>");
      break;
    }
    pending.append(chunk, static_cast<size_t>(n));
    size_t end;
    while (open && (end = pending.find("</DATA>")) != std::string::npos) {
      std::string request = pending.substr(0, end + 7);
      pending.erase(0, end + 7);
      record(connection, request);
      HostAction action = script_ ? script_(request, connection) : standardAnswer(request);
      if (action.kind == HostAction::Close) {
        open = false;
        break;
      }
      for (size_t i = 0; i < action.pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        send(fd, action.pieces[i].data(), action.pieces[i].size(), MSG_NOSIGNAL);
      }
      if (action.kind == HostAction::ReplyThenClose) open = false;
    }
  }
  close(fd);
}

void FakeAdminHost::record(int connection, std::string text) {
  std::lock_guard<std::mutex> guard(lock_);
  received_.push_back({connection, std::move(text)});
  recorded_.notify_all();
}

std::vector<Received> FakeAdminHost::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

std::vector<std::string> FakeAdminHost::requests() const {
  std::vector<std::string> texts;
  for (const auto& entry : received())
    if (entry.text != "<closed>") texts.push_back(entry.text);
  return texts;
}

bool FakeAdminHost::waitForReceived(size_t count) const {
  // Long enough for a loaded machine; only a fault waits this long.
  std::unique_lock<std::mutex> guard(lock_);
  return recorded_.wait_for(guard, std::chrono::seconds(10), [&] { return received_.size() >= count; });
}

void FakeAdminHost::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  received_.clear();
}

}  // namespace admin_test
