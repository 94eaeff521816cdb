// What the IMAP service keeps between commands for the next ones: its
// bounds, and its release once the process has been idle a while.
#pragma once

namespace zv::imap {

// Bounds the caches of message files by the `Message Cache Size` setting:
// half of it for envelopes, a quarter each for header layouts and sizes.
void ApplyMessageCacheBudget();

// Called when the last session ended: after `Cache Idle Time` seconds with
// no session, what the process keeps of indexes and message files goes and
// its freed memory goes back to the system.
void ReleaseKeptDataWhenIdle();

}  // namespace zv::imap
