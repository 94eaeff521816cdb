// The bounds of what the IMAP service keeps, and its release when idle.
#include "services/imap/kept_data.h"

#include <chrono>
#include <cstddef>

#include "platform/freed_memory.h"
#include "services/imap/connection_counters.h"
#include "services/imap/envelope_cache.h"
#include "services/imap/imap_settings.h"
#include "services/imap/message_view.h"
#include "services/imap/session_view.h"
#include "store/api/mail_folder.h"

namespace zv::imap {

void ApplyMessageCacheBudget() {
  const size_t bytes = static_cast<size_t>(IMAPOptions().MessageCacheSize) << 20;
  SetEnvelopeCacheBytes(bytes / 2);
  MessageView::SetSharedCacheBytes(bytes / 4, bytes / 4);
}

void ReleaseKeptDataWhenIdle() {
  const uint32_t seconds = IMAPOptions().CacheIdleTime;
  if (seconds == 0) return;
  zv::memory::ReleaseCachesLater(std::chrono::seconds(seconds), [] {
    // A session that came since keeps what it uses; the next end of the
    // last one asks again.
    if (ConnectionCount(ConnectionCounter::Total) != 0) return;
    ClearEnvelopes();
    MessageView::ClearSharedCaches();
    // The views first: they hold the store's message lists.
    ForgetUnheldFolderViews();
    zv::store::ReleaseKeptIndexes();
  });
}

}  // namespace zv::imap
