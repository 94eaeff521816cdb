// The request protocol of the console, the same for both front ends
// (zelvane-admin script, the web console): one JSON request in, one JSON
// reply out, each request run on the session's UI thread. Every reply holds
// ok (false only when the request cannot be carried out; then error says
// why), prompts (what the handlers showed, in order, with their answers) and,
// when a prompt still waits, pending; the next request must then be answer.
// A request other than answer first answers the waiting prompt with its
// cancel choice, except set, press and activate naming the waiting form,
// which act on it.
#pragma once

#include <mutex>
#include <string_view>

#include "platform/console/console_host.h"
#include "platform/json_text.h"

namespace zv::console {

class RequestDispatcher {
 public:
  // hostSelection: a lock held around each request, for front ends whose
  // sessions share one process (the fronts keep one selected host a process).
  explicit RequestDispatcher(ConsoleHost& host, std::mutex* hostSelection = nullptr)
      : host_(host), hostSelection_(hostSelection) {}

  Json handle(const Json& request);
  // Whether the request's "do" is one of the protocol's.
  static bool knownDo(const Json& request);

 private:
  ConsoleHost& host_;
  std::mutex* hostSelection_;
  std::mutex mutex_;  // one request of a session at a time
};

}  // namespace zv::console
