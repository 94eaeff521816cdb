// Web console sessions over the console host.
#include "platform/console-web/host_request_handler.h"

#include "platform/console/prompt_ui.h"

namespace zv::consoleweb {

// Serves one web session by passing its requests to a dispatcher built on a console host of its
// own. The dispatcher refers to that host, so the host is created first and, by member order,
// destroyed last.
HostRequestHandler::HostRequestHandler(zv::console::ConsoleHost::Options options)
    : host_(std::make_unique<zv::console::ConsoleHost>(std::move(options))),
      dispatcher_(std::make_unique<zv::console::RequestDispatcher>(*host_)) {}

Json HostRequestHandler::handle(const Json& request) { return dispatcher_->handle(request); }

Json HostRequestHandler::cancelPending() {
  // With nothing waiting, the reply carries no pending prompt, which ends the cancel loop in
  // ConsoleSessions.
  if (!host_->waiting())
    return Json::object({{"ok", Json::fromBool(true)}, {"prompts", Json::array()}});
  // The cancel choice travels as an ordinary answer request, the same way as one from the user.
  Json answer = zv::console::PromptUi::cancelChoice(host_->waitingPrompt());
  return dispatcher_->handle(Json::object({{"do", Json::fromText("answer")}, {"answer", std::move(answer)}}));
}

HandlerFactory hostSessions() {
  return [] { return std::make_unique<HostRequestHandler>(); };
}

}  // namespace zv::consoleweb
