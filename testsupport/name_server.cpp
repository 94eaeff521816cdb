// A scripted DNS server on loopback for resolver tests.
#include "testsupport/name_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace testsupport {
namespace {

void appendName(std::vector<uint8_t>& out, const std::string& name) {
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out.push_back(static_cast<uint8_t>(dot - start));
    out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot));
    start = dot + 1;
  }
  out.push_back(0);
}

void append16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

bool sameName(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  if (!x.empty() && x.back() == '.') x.pop_back();
  if (!y.empty() && y.back() == '.') y.pop_back();
  return strcasecmp(x.c_str(), y.c_str()) == 0;
}

bool readFully(int fd, uint8_t* data, size_t length) {
  while (length > 0) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) return false;
    const ssize_t n = ::recv(fd, data, length, 0);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DnsRecord DnsRecord::a(const std::string& owner, const std::string& dottedAddress) {
  DnsRecord record{owner, 1, std::vector<uint8_t>(4)};
  if (::inet_pton(AF_INET, dottedAddress.c_str(), record.data.data()) != 1) std::abort();
  return record;
}

DnsRecord DnsRecord::mx(const std::string& owner, uint16_t preference, const std::string& exchange) {
  DnsRecord record{owner, 15, {}};
  append16(record.data, preference);
  appendName(record.data, exchange);
  return record;
}

DnsRecord DnsRecord::host(const std::string& owner, uint16_t type, const std::string& target) {
  DnsRecord record{owner, type, {}};
  appendName(record.data, target);
  return record;
}

DnsRecord DnsRecord::txt(const std::string& owner, const std::vector<std::string>& strings) {
  DnsRecord record{owner, 16, {}};
  for (const std::string& text : strings) {
    record.data.push_back(static_cast<uint8_t>(text.size()));
    record.data.insert(record.data.end(), text.begin(), text.end());
  }
  return record;
}

LoopbackNameServer::LoopbackNameServer() {
  // UDP on a free port, then TCP on the same number; another free port when
  // that number is taken for TCP.
  for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (udp_ < 0 || ::bind(udp_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(udp_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
      std::abort();
    tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (tcp_ >= 0 && ::bind(tcp_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::listen(tcp_, 16) == 0) {
      port_ = ntohs(local.sin_port);
    } else {
      ::close(tcp_);
      ::close(udp_);
      tcp_ = udp_ = -1;
    }
  }
  if (port_ == 0) std::abort();
  udpWorker_ = std::thread([this] { serveUdp(); });
  tcpWorker_ = std::thread([this] { serveTcp(); });
}

LoopbackNameServer::LoopbackNameServer(std::string name, std::string address) : LoopbackNameServer() {
  add(DnsRecord::a(name, address));
}

LoopbackNameServer::~LoopbackNameServer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    held_ = false;
  }
  changed_.notify_all();
  udpWorker_.join();
  tcpWorker_.join();
  ::close(udp_);
  ::close(tcp_);
}

void LoopbackNameServer::add(const DnsRecord& record) {
  std::lock_guard<std::mutex> guard(lock_);
  zone_.push_back(record);
}

void LoopbackNameServer::setMode(Mode mode) {
  std::lock_guard<std::mutex> guard(lock_);
  mode_ = mode;
}

void LoopbackNameServer::hold() {
  std::lock_guard<std::mutex> guard(lock_);
  held_ = true;
}

void LoopbackNameServer::release() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = false;
  }
  changed_.notify_all();
}

std::vector<DnsQueryLogEntry> LoopbackNameServer::log() const {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

bool LoopbackNameServer::waitForQueries(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() >= count; });
}

std::vector<uint8_t> LoopbackNameServer::reply(const uint8_t* packet, size_t n, bool overTcp) {
  if (n < 12) return {};
  // The question's name, label by label, and where the question ends.
  std::string asked;
  size_t at = 12;
  while (at < n && packet[at] != 0 && at + 1 + packet[at] < n) {
    if (!asked.empty()) asked += '.';
    asked.append(reinterpret_cast<const char*>(packet + at + 1), packet[at]);
    at += packet[at] + 1u;
  }
  const size_t questionEnd = at + 5;  // the root label, type and class
  if (questionEnd > n) return {};
  const uint16_t type = static_cast<uint16_t>(packet[at + 1] << 8 | packet[at + 2]);

  std::unique_lock<std::mutex> guard(lock_);
  log_.push_back({asked, type, overTcp});
  ++queries_;
  changed_.notify_all();
  changed_.wait(guard, [&] { return !held_ || stop_; });
  const Mode mode = mode_;
  if (mode == Mode::Silent) return {};

  std::vector<uint8_t> out(packet, packet + questionEnd);
  out[2] = static_cast<uint8_t>(0x81 | (packet[2] & 0x78));  // a response to the same opcode, recursion desired
  out[3] = 0x80;                                             // recursion available
  std::memset(out.data() + 6, 0, 6);                         // answers, authority, additional
  std::vector<const DnsRecord*> answers;
  bool ownerKnown = false;
  for (const DnsRecord& record : zone_) {
    if (!sameName(record.owner, asked)) continue;
    ownerKnown = true;
    if (record.type == type || type == 255 || record.type == 5) answers.push_back(&record);
  }
  switch (mode) {
    case Mode::NameError: out[3] |= 3; return out;
    case Mode::ServerFailure: out[3] |= 2; return out;
    case Mode::Refused: out[3] |= 5; return out;
    case Mode::EmptyAnswer: return out;
    case Mode::TruncateUdp:
      if (!overTcp) {
        out[2] |= 0x02;
        return out;
      }
      break;
    default: break;
  }
  if (!ownerKnown) {
    out[3] |= 3;
    return out;
  }
  // An alias answers with its CNAME alone, whatever was asked.
  std::vector<const DnsRecord*> chosen;
  for (const DnsRecord* record : answers)
    if (record->type == 5) chosen = {record};
  if (chosen.empty()) chosen = answers;
  for (const DnsRecord* record : chosen) {
    out.push_back(0xC0);
    out.push_back(0x0C);  // the owner: the question's name
    append16(out, record->type);
    append16(out, record->recordClass);
    out.insert(out.end(), {0, 0, 0, 60});
    append16(out, static_cast<uint16_t>(record->data.size()));
    out.insert(out.end(), record->data.begin(), record->data.end());
  }
  out[6] = static_cast<uint8_t>(chosen.size() >> 8);
  out[7] = static_cast<uint8_t>(chosen.size() & 0xFF);
  return out;
}

void LoopbackNameServer::serveUdp() {
  while (!stop_) {
    pollfd ready{udp_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    uint8_t packet[4096];
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const ssize_t n = ::recvfrom(udp_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (n < 12) continue;
    const std::vector<uint8_t> answer = reply(packet, static_cast<size_t>(n), false);
    if (!answer.empty())
      ::sendto(udp_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
  }
}

void LoopbackNameServer::serveTcp() {
  while (!stop_) {
    pollfd ready{tcp_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int connection = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    acceptTcp(connection);
    ::close(connection);
  }
}

void LoopbackNameServer::acceptTcp(int connection) {
  // One or more length-prefixed queries until the client closes.
  while (!stop_) {
    uint8_t prefix[2];
    if (!readFully(connection, prefix, 2)) return;
    const size_t length = static_cast<size_t>(prefix[0] << 8 | prefix[1]);
    std::vector<uint8_t> packet(length);
    if (length == 0 || !readFully(connection, packet.data(), length)) return;
    std::vector<uint8_t> answer = reply(packet.data(), length, true);
    if (answer.empty()) return;
    const uint8_t size[2] = {static_cast<uint8_t>(answer.size() >> 8), static_cast<uint8_t>(answer.size() & 0xFF)};
    answer.insert(answer.begin(), size, size + 2);
    if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return;
  }
}

ScopedResolverConfig::ScopedResolverConfig(const std::string& file, const std::string& text) {
  if (const char* before = std::getenv("ZELVANE_RESOLV_CONF")) {
    wasSet_ = true;
    before_ = before;
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  ::setenv("ZELVANE_RESOLV_CONF", file.c_str(), 1);
}

ScopedResolverConfig::~ScopedResolverConfig() {
  if (wasSet_)
    ::setenv("ZELVANE_RESOLV_CONF", before_.c_str(), 1);
  else
    ::unsetenv("ZELVANE_RESOLV_CONF");
}

}  // namespace testsupport
