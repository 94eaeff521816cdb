// AutomationRequest: the request protocol as one C call, for programs in
// other languages. Each calling thread has a session of its own (objects
// live in the thread that created them), so the layer takes no lock.
#include <cstring>

#include "platform/automation/request_session.h"
#include "platform/export.h"

namespace {

thread_local zv::automation::RequestSession session;

}  // namespace

// Writes the reply, NUL-terminated, and returns its length in bytes. When
// replySize cannot hold it, reply is left empty and the result is minus the
// size the reply needs (NUL included); the request has been carried out.
ZV_EXTERN_C int AutomationRequest(const char* request, char* reply, int replySize) {
  std::string answer;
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
