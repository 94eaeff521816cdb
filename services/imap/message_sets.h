// Message sets ("1,3:5,7:*") resolved against the selected folder's
// messages: sequence numbers are the 1-based positions in UID order, UIDs
// the values themselves. "*" is the highest message (or the highest UID), so a
// lone "*" names the last message and "n:*" with n past the end still names
// it; "a:b" with a > b is the range b:a. Items keep the order the client
// gave, so a message named twice is visited twice.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zv::imap {

// Items beyond this many are not taken.
constexpr int kMessageSetItemLimit = 1000;

struct MessageSetItem {
  uint32_t First = 0;  // 0 stands for "*"
  uint32_t Last = 0;   // equal to First for a single number
};

// A run of sequence numbers, First <= Last, both within 1..count.
struct SequenceRange {
  uint32_t First = 0;
  uint32_t Last = 0;
};

// False for a malformed set: empty, an empty item, a bound that is neither
// "*" nor a number from 1 to 4294967295, or more than one ":" in an item.
bool ParseMessageSet(std::string_view text, std::vector<MessageSetItem>& items);

// Sequence-number set of a folder of count messages. Numbers past count
// select nothing (apart from the "*" rule); an empty folder gives no ranges.
// False for a malformed set.
bool ResolveSequenceSet(std::string_view text, uint32_t count, std::vector<SequenceRange>& ranges);

// UID set over the folder's UIDs in ascending order (its snapshot); the
// ranges are sequence numbers of the messages whose UID the items name.
// Items that name no existing UID give no range. False for a malformed set.
bool ResolveUidSet(std::string_view text, const std::vector<uint32_t>& sortedUids, std::vector<SequenceRange>& ranges);

// The sequence numbers of the ranges, in order, repeats kept.
std::vector<uint32_t> ExpandRanges(const std::vector<SequenceRange>& ranges);

}  // namespace zv::imap
