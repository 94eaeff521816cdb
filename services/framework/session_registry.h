// The live sessions of one protocol service process: how many run (the
// count a session limit compares and the monitoring agent reports) and the
// sockets of those that run, so that the stop routine can end every session
// before it frees the libraries the sessions call into.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace zv::svc {

class SessionRegistry {
 public:
  SessionRegistry() = default;
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  int32_t count() const;
  // A session starts: counted, and its socket may be shut down at stop.
  void enter(int socket);
  // Before the session closes its socket, so the number is never shut down
  // for whoever gets it next; the session still counts.
  void forgetSocket(int socket);
  // The session has ended; its socket must have been forgotten.
  void leave();

  // Shuts every live session's socket down, so each thread's next receive
  // sees the connection gone.
  void shutdownAll();
  // False when sessions still run after timeoutMs.
  bool waitUntilEmpty(int timeoutMs);

  // One registered session for the life of a scope.
  class Entry {
   public:
    Entry(SessionRegistry& registry, int socket) : registry_(registry), socket_(socket) { registry_.enter(socket); }
    ~Entry() {
      forgetSocket();
      registry_.leave();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    void forgetSocket() {
      if (socket_ >= 0) registry_.forgetSocket(socket_);
      socket_ = -1;
    }

   private:
    SessionRegistry& registry_;
    int socket_;
  };

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::multiset<int> sockets_;
  int32_t sessions_ = 0;
};

}  // namespace zv::svc
