// A one-name DNS server on loopback for resolver tests.
#include "testsupport/name_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace testsupport {

LoopbackNameServer::LoopbackNameServer(std::string name, std::string address)
    : name_(std::move(name)), address_(std::move(address)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    std::abort();
  port_ = ntohs(local.sin_port);
  worker_ = std::thread([this] { serve(); });
}

LoopbackNameServer::~LoopbackNameServer() {
  stop_ = true;
  worker_.join();
  ::close(fd_);
}

void LoopbackNameServer::serve() {
  while (!stop_) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    unsigned char packet[512];
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    ssize_t n = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (n < 12) continue;
    ++queries_;
    // The question's name, label by label, and where the question ends.
    std::string asked;
    ssize_t at = 12;
    while (at < n && packet[at] != 0 && at + 1 + packet[at] < n) {
      if (!asked.empty()) asked += '.';
      asked.append(reinterpret_cast<const char*>(packet + at + 1), packet[at]);
      at += packet[at] + 1;
    }
    const ssize_t questionEnd = at + 5;  // the root label, type and class
    if (questionEnd > n) continue;
    const bool known = strcasecmp(asked.c_str(), name_.c_str()) == 0;
    unsigned char reply[600];
    std::memcpy(reply, packet, questionEnd);
    reply[2] = 0x81;                   // a response, recursion desired
    reply[3] = known ? 0x80 : 0x83;    // recursion available; NXDOMAIN when unknown
    reply[6] = 0, reply[7] = known ? 1 : 0;  // answers
    std::memset(reply + 8, 0, 4);      // no authority, no additional
    size_t length = static_cast<size_t>(questionEnd);
    if (known) {
      const unsigned char answer[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
      std::memcpy(reply + length, answer, sizeof answer);
      length += sizeof answer;
      ::inet_pton(AF_INET, address_.c_str(), reply + length);
      length += 4;
    }
    ::sendto(fd_, reply, length, 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
  }
}

}  // namespace testsupport
