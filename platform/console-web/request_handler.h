// What the web console serves a session with: the console's request
// protocol (the requests and replies of zelvane-admin script), one JSON
// request in and its JSON reply out. A reply with "pending" means a prompt
// waits; the page's next request answers it. The web console makes one
// handler per session and calls it from one thread at a time, under the
// console-wide lock.
#pragma once

#include <functional>
#include <memory>

#include "platform/json_text.h"

namespace zv::consoleweb {

using Json = zv::Json;

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // The reply to one request (an object with ok and prompts).
  virtual Json handle(const Json& request) = 0;
  // Answers the prompt that waits with its cancel choice (Cancel, No, OK of
  // an OK box, the close box of a form) and returns that reply, which may
  // hold the next pending prompt.
  virtual Json cancelPending() = 0;
};

using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;

}  // namespace zv::consoleweb
