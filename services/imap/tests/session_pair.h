// A session in process over a socket pair: one end is the session's
// connection, the test plays the client on the other.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "services/imap/session_context.h"

using namespace zv::imap;

class SessionPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    session_ = SessionContext_Allocate();
    ASSERT_NE(session_, nullptr);
    session_->connection.Socket = ends[0];
    client_ = ends[1];
  }
  void TearDown() override {
    ::close(session_->connection.Socket);
    ::close(client_);
    SessionContext_Free(session_);
  }

  void clientSends(const std::string& text) { ASSERT_EQ(::send(client_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size())); }

  // Everything the session sent so far.
  std::string clientReceives() {
    std::string out;
    char chunk[65536];
    pollfd p{client_, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::recv(client_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      out.append(chunk, static_cast<size_t>(n));
    }
    return out;
  }

  Session* session_ = nullptr;
  int client_ = -1;
};
