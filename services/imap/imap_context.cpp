// The IMAP service's one context.
#include "services/imap/imap_context.h"

#include "common/settings/tables/imap.h"

namespace zv::imap {

namespace table = zv::settings::imap;

ImapContext::ImapContext()
    : service({.debugEnabled = &table::DebugEnabled,
               .limitReceiveThreads = &table::LimitReceiveThreads,
               .maximumRecvThreads = &table::MaximumRecvThreads},
              nullptr) {}

ImapContext& IMAPContext() {
  // Sessions may still run while the process ends: never destroyed.
  static ImapContext* context = new ImapContext;
  return *context;
}

}  // namespace zv::imap
