// Marks a stretch of a handler in which the client sends secrets: nothing
// received meanwhile is copied where the logs read it.
#pragma once

#include "services/imap/session_context.h"

namespace zv::imap {

class ConcealInput {
 public:
  explicit ConcealInput(Session& session) : session_(&session), previous_(session.connection.ConcealInput) {
    session.connection.ConcealInput = 1;
  }
  ~ConcealInput() { session_->connection.ConcealInput = previous_; }
  ConcealInput(const ConcealInput&) = delete;
  ConcealInput& operator=(const ConcealInput&) = delete;

 private:
  Session* session_;
  int32_t previous_;
};

}  // namespace zv::imap
