// The bounds of what the IMAP service keeps, and its release when idle.
#include "services/imap/kept_data.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "platform/freed_memory.h"
#include "platform/paths.h"
#include "services/imap/connection_counters.h"
#include "services/imap/envelope_cache.h"
#include "services/imap/imap_settings.h"
#include "services/imap/message_view.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"
#include "store/api/mail_folder.h"
#include "store/api/message_file_listing.h"

namespace zv::imap {

void ApplyMessageCacheBudget() {
  const size_t bytes = static_cast<size_t>(IMAPOptions().MessageCacheSize) << 20;
  SetEnvelopeCacheBytes(bytes / 2);
  MessageView::SetSharedCacheBytes(bytes / 4, bytes / 4);
}

namespace {

// What goes a moment after the last session: the message caches and the
// parsed indexes take many times the index files' size. A session that
// comes within the moment finds them still there.
constexpr std::chrono::seconds kBulkyDataIdle{5};

bool sessionsNow() { return ConnectionCount(ConnectionCounter::Total) != 0; }

void releaseCompactData() {
  if (sessionsNow()) return;
  // The views first: they hold the store's message lists.
  ForgetUnheldFolderViews();
  zv::store::ReleaseKeptIndexes();
}

void releaseBulkyData(std::chrono::seconds idle) {
  // A session that came since keeps what it uses; the next end of the
  // last one asks again.
  if (sessionsNow()) return;
  ClearEnvelopes();
  MessageView::ClearSharedCaches();
  ForgetUnheldFolderViews();
  zv::store::ReleaseParsedIndexes();
  zv::path::forgetCaseFreeListings();
  // A large folder's listing takes about as much as its snapshot, and the
  // next session's first look at the folder lists it again anyway once
  // files came or went.
  zv::store::ForgetAllMessageFiles();
  SessionContext_ReleaseSpares();
  // The snapshots stay (packed) for the rest of the idle time: a folder
  // opened again needs no read of its index then.
  if (idle > kBulkyDataIdle)
    zv::memory::ReleaseCachesLater(idle - kBulkyDataIdle, releaseCompactData);
  else
    releaseCompactData();
}

}  // namespace

void ReleaseKeptDataWhenIdle() {
  const std::chrono::seconds idle(IMAPOptions().CacheIdleTime);
  if (idle.count() == 0) return;
  zv::memory::ReleaseCachesLater(std::min(idle, kBulkyDataIdle), [idle] { releaseBulkyData(idle); });
}

}  // namespace zv::imap
