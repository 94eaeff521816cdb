// A web console session over the console host model: its own ConsoleHost
// (the console and extension snap-ins registered in the installation, run on
// the session's UI thread) and the request dispatcher zelvane-admin script
// uses, so both front ends speak exactly the same protocol.
#pragma once

#include <memory>

#include "platform/console-web/request_handler.h"
#include "platform/console/console_host.h"
#include "platform/console/request_dispatcher.h"

namespace zv::consoleweb {

class HostRequestHandler : public RequestHandler {
 public:
  explicit HostRequestHandler(zv::console::ConsoleHost::Options options = {});
  // The host answers what still waits with its cancel choice and unloads
  // the snap-ins.
  ~HostRequestHandler() override = default;

  Json handle(const Json& request) override;
  Json cancelPending() override;

  zv::console::ConsoleHost& host() { return *host_; }

 private:
  std::unique_ptr<zv::console::ConsoleHost> host_;
  // The web console holds its console-wide lock around every call, so the
  // dispatcher takes no host-selection lock of its own.
  std::unique_ptr<zv::console::RequestDispatcher> dispatcher_;
};

// A factory of such sessions, for WebConsoleOptions::newHandler.
HandlerFactory hostSessions();

}  // namespace zv::consoleweb
