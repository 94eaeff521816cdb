// The reason a recipient stays in the queue.
#include "connectors/postoffice/kept_reason.h"

#include "platform/paths.h"

namespace zv::poc {
namespace {

thread_local std::string t_reason;

}  // namespace

int KeepForLater(const std::string& why) {
  if (t_reason.empty()) t_reason = why.empty() ? "an unnamed failure" : why;
  return -1;
}

std::string TakeKeptReason() {
  std::string reason;
  reason.swap(t_reason);
  return reason;
}

std::string LastFileError() {
  const uint32_t code = zv::path::lastError();
  return zv::path::errorText(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace zv::poc
