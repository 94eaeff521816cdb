// The output path of FETCH responses. Small texts are gathered and sent in
// blocks of complete responses; a literal taken from a message file is
// streamed straight from the file. While a response with a streamed
// literal is being written the session's send lock is held from the
// literal to the end of that response, so no unsolicited line can land
// inside it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::imap {

struct Session;
class MessageView;

class FetchOutput {
 public:
  explicit FetchOutput(Session& session) : session_(&session) {}
  ~FetchOutput() { endResponse(); }
  FetchOutput(const FetchOutput&) = delete;
  FetchOutput& operator=(const FetchOutput&) = delete;

  void text(std::string_view text);
  // "{count}\r\n" and count bytes of the message from offset. A file that
  // gives fewer bytes than announced is padded with blanks, so the
  // client's reading stays in step.
  void fileLiteral(const zv::imap::MessageView& message, uint64_t offset, uint64_t count);
  // Ends one message's response: what waits is sent when a literal was
  // streamed in it, and the lock is let go.
  void endResponse();
  // Sends everything that waits.
  void flush();
  bool failed() const { return failed_; }

 private:
  void sendLocked(const char* data, size_t length);
  void sendPending();
  Session* session_;
  std::string pending_;
  std::unique_lock<std::mutex> held_;
  bool failed_ = false;
};

}  // namespace zv::imap
