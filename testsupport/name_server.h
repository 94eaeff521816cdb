// A name server on a loopback port (UDP, and TCP on the same port number) for
// resolver tests. It answers from a zone of records set by the test, or in a
// mode the test chooses (no such name, empty answer, server failure, refusal,
// silence, a truncated UDP answer that must be asked again over TCP). Every
// query is logged before it is answered, so an answer proves the query and a
// test can wait for a query to arrive. Names are compared without regard to
// case; an alias name answers its CNAME record only (the resolver follows it).
//
// The one-name form (name, address) keeps the first use: point
// ZELVANE_RESOLV_CONF at configLine() and that name has one A record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct DnsRecord {
  std::string owner;
  uint16_t type = 1;
  std::vector<uint8_t> data;  // the record's data as it goes on the wire
  uint16_t recordClass = 1;

  static DnsRecord a(const std::string& owner, const std::string& dottedAddress);
  static DnsRecord mx(const std::string& owner, uint16_t preference, const std::string& exchange);
  // CNAME, NS, PTR: a record whose data is one host name.
  static DnsRecord host(const std::string& owner, uint16_t type, const std::string& target);
  static DnsRecord txt(const std::string& owner, const std::vector<std::string>& strings);
};

struct DnsQueryLogEntry {
  std::string name;
  uint16_t type = 0;
  bool overTcp = false;
};

class LoopbackNameServer {
 public:
  enum class Mode { Zone, NameError, EmptyAnswer, ServerFailure, Refused, Silent, TruncateUdp };

  LoopbackNameServer();
  LoopbackNameServer(std::string name, std::string address);
  ~LoopbackNameServer();
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

  int port() const { return port_; }
  int queries() const { return queries_; }
  // "127.0.0.1:<port>": how a server list names this server.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The resolver configuration line that names this server.
  std::string configLine() const { return "nameserver " + address() + "\n"; }

  void add(const DnsRecord& record);
  void setMode(Mode mode);
  // While held, a query is logged and then waits for release() before it is
  // answered.
  void hold();
  void release();

  std::vector<DnsQueryLogEntry> log() const;
  // Waits until at least count queries have arrived; false after timeoutMs.
  bool waitForQueries(size_t count, int timeoutMs) const;

 private:
  void serveUdp();
  void serveTcp();
  void acceptTcp(int connection);
  // The reply to one query message; empty when the server stays silent.
  std::vector<uint8_t> reply(const uint8_t* query, size_t length, bool overTcp);

  int udp_ = -1, tcp_ = -1;
  int port_ = 0;
  std::atomic<int> queries_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<DnsRecord> zone_;
  std::vector<DnsQueryLogEntry> log_;
  Mode mode_ = Mode::Zone;
  bool held_ = false;
  std::thread udpWorker_, tcpWorker_;
};

// Points ZELVANE_RESOLV_CONF at a file holding text for as long as it lives,
// then puts the setting back as it was.
class ScopedResolverConfig {
 public:
  ScopedResolverConfig(const std::string& file, const std::string& text);
  ~ScopedResolverConfig();
  ScopedResolverConfig(const ScopedResolverConfig&) = delete;
  ScopedResolverConfig& operator=(const ScopedResolverConfig&) = delete;

 private:
  bool wasSet_ = false;
  std::string before_;
};

}  // namespace testsupport
