// The remote-administration state of one library (process-wide, one copy per
// library that links the common runtime): the selected host, the host and
// library the connection was set up for, and the connection itself. Only the
// remote-administration files of the common runtime include this.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/tcp_client.h"

namespace zv::remote_admin {

// A text of at most 1023 characters kept in place: the session holds no heap
// memory, so nothing is left behind when a front is unloaded.
class SessionText {
 public:
  void assign(std::string_view text) {
    size_t length = text.size() < sizeof text_ - 1 ? text.size() : sizeof text_ - 1;
    text.copy(text_, length);
    text_[length] = '\0';
  }
  void clear() { text_[0] = '\0'; }
  bool empty() const { return text_[0] == '\0'; }
  const char* c_str() const { return text_; }
  std::string_view view() const { return text_; }

 private:
  char text_[1024] = "";
};

struct Session {
  std::recursive_mutex lock;
  SessionText currentHost;
  SessionText connectedHost;
  SessionText loadedLibrary;
  zv::net::TcpClient connection;
  // A reply did not arrive whole: whatever is still on its way would be
  // taken for the next reply, so the connection only takes QUIT any more.
  bool stale = false;
  // Why the last session could not be set up (no entry, no connection, the
  // host's refusal of AUTH or LOAD); empty once one is.
  std::string lastFailure;
};

// Never destroyed: a front closes its connection from its unload routine,
// which may run after the library's static destructors.
Session& session();

}  // namespace zv::remote_admin
