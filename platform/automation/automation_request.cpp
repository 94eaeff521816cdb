// AutomationRequest: the request protocol as one C call, for programs in
// other languages. Each calling thread has a session of its own (objects
// live in the thread that created them), so the layer takes no lock.
//
// The caller's standard output is its own (a web page's reply, a script's
// results): while requests run, what the suite's libraries print there
// (progress lines of the fronts, traces) goes to standard error instead.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/automation/request_session.h"
#include "platform/export.h"

namespace {

thread_local zv::automation::RequestSession session;

// Standard output sent to standard error from the first request that starts
// to the last that ends.
class QuietStandardOutput {
 public:
  QuietStandardOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    if (users_++ > 0) return;
    std::fflush(stdout);
    saved_ = ::dup(1);
    if (saved_ >= 0 && ::dup2(2, 1) < 0) {
      ::close(saved_);
      saved_ = -1;
    }
  }
  ~QuietStandardOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    if (--users_ > 0) return;
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, 1);
      ::close(saved_);
      saved_ = -1;
    }
  }
  QuietStandardOutput(const QuietStandardOutput&) = delete;
  QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

 private:
  static inline std::mutex lock_;
  static inline int users_ = 0;
  static inline int saved_ = -1;
};

}  // namespace

// Writes the reply, NUL-terminated, and returns its length in bytes. When
// replySize cannot hold it, reply is left empty and the result is minus the
// size the reply needs (NUL included); the request has been carried out.
ZV_EXTERN_C int AutomationRequest(const char* request, char* reply, int replySize) {
  std::string answer;
  QuietStandardOutput quiet;
  try {
    answer = request == nullptr
                 ? zv::automation::errorReply({zv::automation::kInvalidArgument, zv::automation::kLayerSource,
                                               "no request"})
                 : session.handle(request);
  } catch (...) {
    answer = zv::automation::errorReply(
        {zv::automation::kInvalidArgument, zv::automation::kLayerSource, "out of memory"});
  }
  int needed = static_cast<int>(answer.size()) + 1;
  if (reply == nullptr || replySize < needed) {
    if (reply != nullptr && replySize > 0) reply[0] = '\0';
    return -needed;
  }
  std::memcpy(reply, answer.c_str(), static_cast<size_t>(needed));
  return needed - 1;
}
