// Delivered counters: `_<n>.NEW` files in a mailbox directory, n the number
// of messages delivered since the counter was last taken. Taking reads the
// newest number and deletes every counter; a delivery takes the count and
// writes the next one. Both work below the postoffice directory, so custom
// postoffice paths count in one place.
#pragma once

#include <span>
#include <string>

namespace zv::store {

constexpr size_t kDeliveredTextLimit = 2048;

// The newest number (0 when none); every counter is gone afterwards. When
// text is given and already holds text, the newest counter's lines are
// appended while it stays under 2048 characters.
int TakeDeliveredCount(const std::string& mailboxDirectory, std::string* text);
// The same with a caller's buffer (or an empty one): the lines appended keep
// its text within the buffer and under 2048 characters.
int TakeDeliveredCount(const std::string& mailboxDirectory, std::span<char> buffer);
int TakeMailboxDeliveredCount(const char* postoffice, const char* mailbox, std::string* text);
// Writes `_<taken + 1>.NEW` with the text (when not empty). 1.
int WriteDeliveredMarker(const char* postoffice, const char* mailbox, const char* text);
// The same in a mailbox directory the caller located. 1.
int WriteDeliveredMarkerIn(const std::string& mailboxDirectory, const char* text);

}  // namespace zv::store
