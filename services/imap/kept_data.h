// What the IMAP service keeps between commands for the next ones: its
// bounds, and its release once the process has been idle a while.
#pragma once

namespace zv::imap {

// Bounds the caches of message files by the `Message Cache Size` setting:
// half of it for envelopes, a quarter each for header layouts and sizes.
void ApplyMessageCacheBudget();

// Called when the last session ended: a few seconds later with no session,
// what the process keeps of message files and the parsed index documents
// go; after `Cache Idle Time` seconds, the folders' message lists too. The
// freed memory goes back to the system each time.
void ReleaseKeptDataWhenIdle();

}  // namespace zv::imap
