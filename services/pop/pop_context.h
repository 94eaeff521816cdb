// The POP3 service's context: the framework's service context (the values
// read at each use, the debug log, the authentication front and the
// libraries it keeps loaded), the settings read at start and the two
// fronts of the service's own. There is one, built at start (pop_service);
// each session is handed it (POP3Session::Service) and its commands work
// from that.
#pragma once

#include "services/framework/service_context.h"
#include "services/pop/pop_settings.h"

namespace zv::pop {

struct PopContext {
  PopContext();

  zv::svc::ServiceContext service;
  POP3Settings settings;
  void* postofficeProvider = nullptr;  // ZVAIPO; may be missing (handed to the service-access check)
  void* accessProvider = nullptr;      // ZVAIPS, the POP access rules
};

// The service's context. Written at start and stop only.
PopContext& POP3Context();

}  // namespace zv::pop
