// The client side of the service command endpoint.
#include "services/framework/command_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/home.h"
#include "platform/paths.h"

namespace zv::svc {

namespace {

void putNumber(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool IsValidServiceTag(std::string_view serviceTag) {
  if (serviceTag.empty() || serviceTag.size() > 63) return false;
  for (char c : serviceTag) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

std::string CommandEndpointPath(std::string_view serviceTag) {
  if (!IsValidServiceTag(serviceTag)) return {};
  return zv::path::join(zv::home::runDirectory(), "ZV-" + std::string(serviceTag));
}

std::string EncodeCommandRequest(uint32_t operation, std::string_view text) {
  std::string out = "ZVC1";
  putNumber(out, operation);
  putNumber(out, static_cast<uint32_t>(text.size()));
  out.append(text);
  return out;
}

std::string EncodeCommandReply(uint32_t status) {
  std::string out = "ZVR1";
  putNumber(out, status);
  return out;
}

int CommandListener_Call(const char* serviceTag, uint32_t operation, const char* text, int timeoutMs) {
  const std::string path = CommandEndpointPath(serviceTag ? serviceTag : "");
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = EncodeCommandRequest(operation, text ? text : "");
    size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    std::string reply;
    while (sent == request.size() && reply.size() < 8 && waitReadable(fd, deadline)) {
      char buffer[8];
      const ssize_t n = ::recv(fd, buffer, 8 - reply.size(), 0);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;
      }
      reply.append(buffer, static_cast<size_t>(n));
    }
    if (reply.size() == 8 && reply.compare(0, 4, "ZVR1") == 0) {
      uint32_t value = 0;
      for (int i = 4; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(reply[static_cast<size_t>(i)]);
      status = static_cast<int>(value);
    }
  }
  ::close(fd);
  return status;
}

}  // namespace zv::svc
