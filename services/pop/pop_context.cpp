// The POP3 service's one context.
#include "services/pop/pop_context.h"

namespace zv::pop {

PopContext::PopContext()
    : service({.key = ps::kKey,
               .debugEnabled = &ps::DebugEnabled,
               .limitReceiveThreads = &ps::LimitReceiveThreads,
               .maximumRecvThreads = &ps::MaximumRecvThreads},
              nullptr) {}

PopContext& POP3Context() {
  // Sessions may still run while the process ends: never destroyed.
  static PopContext* context = new PopContext;
  return *context;
}

}  // namespace zv::pop
