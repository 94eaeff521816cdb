// One question to one name server. The system resolver's send routine is not
// used: it reads the machine's configuration, and it folds a server failure
// and a time-out into one error, which the libraries must tell apart.
#include "dns/dns_query.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <fcntl.h>
#include <poll.h>
#include <resolv.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace zv::dns {
namespace {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, remainingMs(deadline));
    if (n > 0) return (ready.revents & (events | POLLERR | POLLHUP)) != 0;
    if (n == 0 || errno != EINTR) return false;
  }
}

// The question as a query message; empty when the name cannot be encoded.
std::vector<uint8_t> buildQuery(std::string_view name, uint16_t type, uint16_t id) {
  std::vector<uint8_t> message(12 + NS_MAXCDNAME + 4);
  message[0] = static_cast<uint8_t>(id >> 8);
  message[1] = static_cast<uint8_t>(id & 0xFF);
  message[2] = 0x01;  // recursion desired
  message[5] = 1;     // one question
  const std::string text(name);
  const int encoded = dn_comp(text.c_str(), message.data() + 12, NS_MAXCDNAME, nullptr, nullptr);
  if (encoded <= 0) return {};
  size_t at = 12 + static_cast<size_t>(encoded);
  message[at++] = static_cast<uint8_t>(type >> 8);
  message[at++] = static_cast<uint8_t>(type & 0xFF);
  message[at++] = 0;
  message[at++] = ns_c_in;
  message.resize(at);
  return message;
}

bool isReplyTo(const uint8_t* reply, size_t length, uint16_t id) {
  return length >= NS_HFIXEDSZ && reply[0] == (id >> 8) && reply[1] == (id & 0xFF) && (reply[2] & 0x80) != 0;
}

// UDP: the reply to the query, or empty when none came in time.
std::vector<uint8_t> askOverUdp(const sockaddr_in& server, const std::vector<uint8_t>& query, uint16_t id) {
  Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0 ||
      ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
      ::send(socket.fd(), query.data(), query.size(), 0) != static_cast<ssize_t>(query.size()))
    return {};
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  std::vector<uint8_t> reply(NS_MAXMSG);
  while (waitFor(socket.fd(), POLLIN, deadline)) {
    const ssize_t n = ::recv(socket.fd(), reply.data(), reply.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return {};  // refused: nobody listens there
    // Stray datagrams (an earlier query's late answer) are passed over.
    if (isReplyTo(reply.data(), static_cast<size_t>(n), id)) {
      reply.resize(static_cast<size_t>(n));
      return reply;
    }
  }
  return {};
}

bool writeAll(int fd, const uint8_t* data, size_t length, Clock::time_point deadline) {
  while (length > 0) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, uint8_t* data, size_t length, Clock::time_point deadline) {
  while (length > 0) {
    if (!waitFor(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, data, length, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// TCP, for an answer too large for a datagram.
std::vector<uint8_t> askOverTcp(const sockaddr_in& server, const std::vector<uint8_t>& query, uint16_t id) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return {};
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    if (errno != EINPROGRESS || !waitFor(socket.fd(), POLLOUT, deadline)) return {};
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return {};
  }
  std::vector<uint8_t> framed = {static_cast<uint8_t>(query.size() >> 8), static_cast<uint8_t>(query.size() & 0xFF)};
  framed.insert(framed.end(), query.begin(), query.end());
  if (!writeAll(socket.fd(), framed.data(), framed.size(), deadline)) return {};
  uint8_t prefix[2];
  if (!readAll(socket.fd(), prefix, 2, deadline)) return {};
  std::vector<uint8_t> reply(static_cast<size_t>(prefix[0] << 8 | prefix[1]));
  if (!readAll(socket.fd(), reply.data(), reply.size(), deadline) || !isReplyTo(reply.data(), reply.size(), id))
    return {};
  return reply;
}

uint16_t newQueryId() {
  uint16_t id = 0;
  if (::getrandom(&id, sizeof id, 0) != sizeof id) id = static_cast<uint16_t>(Clock::now().time_since_epoch().count());
  return id;
}

}  // namespace

bool isQueryableName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = name.find('.', start);
    const size_t end = dot == std::string_view::npos ? name.size() : dot;
    if (end == start || end - start > 63) return false;
    for (size_t i = start; i < end; ++i)
      if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == '\\') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool dottedAddressParts(std::string_view dottedAddress, unsigned parts[4]) {
  const std::string text(dottedAddress);
  in_addr address{};
  if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  const uint32_t value = ntohl(address.s_addr);
  for (int i = 0; i < 4; ++i) parts[i] = (value >> (24 - 8 * i)) & 0xFF;
  return true;
}

std::string reverseName(std::string_view dottedAddress) {
  unsigned parts[4];
  if (!dottedAddressParts(dottedAddress, parts)) return {};
  char name[64];
  std::snprintf(name, sizeof name, "%u.%u.%u.%u.in-addr.arpa", parts[3], parts[2], parts[1], parts[0]);
  return name;
}

std::vector<Record> answerRecords(const uint8_t* message, size_t length) {
  std::vector<Record> records;
  ns_msg parsed;
  if (ns_initparse(message, static_cast<int>(length), &parsed) != 0) return records;
  const int count = ns_msg_count(parsed, ns_s_an);
  for (int i = 0; i < count; ++i) {
    ns_rr rr;
    if (ns_parserr(&parsed, ns_s_an, i, &rr) != 0) break;
    Record record;
    record.owner = ns_rr_name(rr);
    record.type = ns_rr_type(rr);
    record.recordClass = ns_rr_class(rr);
    const uint8_t* data = ns_rr_rdata(rr);
    const size_t dataLength = ns_rr_rdlen(rr);
    record.data.assign(data, data + dataLength);
    char name[NS_MAXDNAME];
    switch (record.type) {
      case kTypeA:
        if (dataLength == 4) {
          char dotted[INET_ADDRSTRLEN];
          inet_ntop(AF_INET, data, dotted, sizeof dotted);
          record.address = dotted;
        }
        break;
      case kTypeNS:
      case kTypeCNAME:
      case kTypePTR:
        if (dn_expand(ns_msg_base(parsed), ns_msg_end(parsed), data, name, sizeof name) < 0) continue;
        record.host = name;
        break;
      case kTypeMX:
        if (dataLength < 3 ||
            dn_expand(ns_msg_base(parsed), ns_msg_end(parsed), data + 2, name, sizeof name) < 0)
          continue;
        record.preference = static_cast<uint16_t>(data[0] << 8 | data[1]);
        record.host = name;
        break;
      case kTypeTXT:
        for (size_t at = 0; at < dataLength;) {
          const size_t size = data[at];
          if (at + 1 + size > dataLength) break;
          record.strings.emplace_back(reinterpret_cast<const char*>(data + at + 1), size);
          at += 1 + size;
        }
        break;
      default: break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

QueryResult queryServer(const sockaddr_in& server, std::string_view name, uint16_t type) {
  QueryResult result;
  const uint16_t id = newQueryId();
  const std::vector<uint8_t> query = isQueryableName(name) ? buildQuery(name, type, id) : std::vector<uint8_t>();
  if (query.empty()) {
    result.status = kNameError;
    return result;
  }
  std::vector<uint8_t> reply = askOverUdp(server, query, id);
  if (!reply.empty() && (reply[2] & 0x02) != 0) reply = askOverTcp(server, query, id);
  if (reply.empty()) {
    result.status = kTimeout;
    return result;
  }
  const int rcode = reply[3] & 0x0F;
  if (rcode != 0) {
    result.status = 9000 + rcode;
    return result;
  }
  result.answers = answerRecords(reply.data(), reply.size());
  result.status = kNoRecords;
  for (const Record& record : result.answers)
    if (record.type == type || type == kTypeANY) result.status = kSuccess;
  return result;
}

}  // namespace zv::dns
