// The loopback client of the protocol tests and benchmarks: connects with a
// time-out (plain, or TLS without checking the server's certificate), sends,
// and reads a line or up to a terminator with a time-out. What arrives past
// the piece asked for stays buffered for the next read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "testsupport/ports.h"

namespace testsupport {

class LineClient {
 public:
  LineClient();
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Closes any earlier connection first.
  bool connect(int port, bool tls = false, const char* address = "127.0.0.1", int timeoutMs = 5000);
  bool connected() const;
  bool send(std::string_view data);
  // One line with its line end; "" on time-out or close.
  std::string readLine(int timeoutMs = 5000);
  // Everything up to and including the terminator; "" on time-out or close.
  std::string readUntil(std::string_view terminator, int timeoutMs = 5000);
  // Everything received until the server closes (or the time passes).
  std::string readAll(int timeoutMs = 5000);
  // True when the server closed the connection within the time (what it
  // sent before stays buffered).
  bool closedWithin(int timeoutMs);
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
