// A scripted remote administration host on loopback for the client tests. It
// accepts any number of connections, cuts what arrives into requests (each
// ends with "</DATA>"), records every request with its connection number and
// answers as the script says. By default it accepts AUTH and LOAD, answers
// PING and gives no reply to QUIT or anything else.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace admin_test {

inline constexpr char kSuccessReply[] = "<DATA><STATUS>SUCCESS</STATUS></DATA>";
inline constexpr char kFailureReply[] = "<DATA><STATUS>FAILURE</STATUS></DATA>";

struct HostAction {
  enum Kind { Reply, ReplyThenClose, Silent, Close } kind = Silent;
  std::vector<std::string> pieces;  // sent one after another, a short pause between
  static HostAction reply(std::string text) { return {Reply, {std::move(text)}}; }
  static HostAction replyInPieces(std::vector<std::string> pieces) { return {Reply, std::move(pieces)}; }
  static HostAction replyThenClose(std::string text) { return {ReplyThenClose, {std::move(text)}}; }
  static HostAction silent() { return {Silent, {}}; }
  static HostAction close() { return {Close, {}}; }
};

struct Received {
  int connection;  // numbered from 1 in order of acceptance
  std::string text;  // a request, or "<closed>" when the client closed
};

class FakeAdminHost {
 public:
  // request, connection number -> what to do
  using Script = std::function<HostAction(const std::string& request, int connection)>;

  // port 0: any free port. When the port cannot be had, port() is -1.
  explicit FakeAdminHost(Script script = {}, int port = 0);
  ~FakeAdminHost();
  FakeAdminHost(const FakeAdminHost&) = delete;
  FakeAdminHost& operator=(const FakeAdminHost&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  std::vector<Received> received() const;
  // The requests only, in order of arrival, connection closes left out.
  std::vector<std::string> requests() const;
  // Waits (up to ten seconds) until count entries have been recorded.
  bool waitForReceived(size_t count) const;
  void clear();

  // What the default script answers.
  static HostAction standardAnswer(const std::string& request);

 private:
  void acceptLoop();
  void serve(int fd, int connection);
  void record(int connection, std::string text);

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable recorded_;
  std::vector<Received> received_;
  std::thread acceptor_;
  std::vector<std::thread> servers_;
};

// "<DATA><METHOD>X</METHOD>..." -> "X"
std::string methodOf(const std::string& request);

}  // namespace admin_test
