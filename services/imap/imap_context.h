// The IMAP service's context: the framework's service context (the values
// read at each use, the authentication front it keeps loaded, the login
// looked up by name). There is one, made with the process and filled at
// start (imap_service); sessions and the listener work from it.
#pragma once

#include "services/framework/service_context.h"

namespace zv::imap {

struct ImapContext {
  ImapContext();

  zv::svc::ServiceContext service;
};

// The service's context. Written at start and stop only.
ImapContext& IMAPContext();

}  // namespace zv::imap
