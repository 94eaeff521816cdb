// Parsing and resolving message sets.
#include "services/imap/message_sets.h"

#include <algorithm>
#include <string>

namespace zv::imap {

namespace {

// A bound: "*" (0) or a decimal number from 1 up that fits 32 bits.
bool parseBound(std::string_view text, uint32_t& value) {
  if (text == "*") {
    value = 0;
    return true;
  }
  // The longest accepted number, 4294967295, has ten digits. Ten digits also keep the sum below
  // far from overflowing 64 bits, so the range test after the loop can be trusted.
  if (text.empty() || text.size() > 10) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  // A literal 0 has to be refused here, because a stored 0 means "*".
  if (number == 0 || number > UINT32_MAX) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// The item with "*" replaced by highest and its bounds in order.
void orderedBounds(const MessageSetItem& item, uint32_t highest, uint32_t& low, uint32_t& high) {
  // With highest 5, "7:*" becomes 7 and 5 and is swapped to 5:7, so the last message is still
  // inside the range.
  low = item.First == 0 ? highest : item.First;
  high = item.Last == 0 ? highest : item.Last;
  if (low > high) std::swap(low, high);
}

}  // namespace

bool ParseMessageSet(std::string_view text, std::vector<MessageSetItem>& items) {
  items.clear();
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // A trailing comma leaves start at the end of the text, so "1," yields an empty last item,
    // which parseBound refuses.
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t colon = item.find(':');
    MessageSetItem parsed;
    if (colon == std::string_view::npos) {
      if (!parseBound(item, parsed.First)) return false;
      parsed.Last = parsed.First;
    } else {
      if (item.find(':', colon + 1) != std::string_view::npos) return false;
      if (!parseBound(item.substr(0, colon), parsed.First) || !parseBound(item.substr(colon + 1), parsed.Last))
        return false;
    }
    // Items past the limit are dropped but still parsed, so a malformed one late in the list fails
    // the whole set.
    if (items.size() < static_cast<size_t>(kMessageSetItemLimit)) items.push_back(parsed);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

bool ResolveSequenceSet(std::string_view text, uint32_t count, std::vector<SequenceRange>& ranges) {
  ranges.clear();
  std::vector<MessageSetItem> items;
  if (!ParseMessageSet(text, items)) return false;
  // The syntax was checked first, so a malformed set fails in an empty folder too. Going on with
  // count 0 would turn "*" into sequence number 0.
  if (count == 0) return true;
  for (const MessageSetItem& item : items) {
    uint32_t low = 0;
    uint32_t high = 0;
    orderedBounds(item, count, low, high);
    // "n:*" past the end still reaches the last message.
    const bool reachesStar = item.First == 0 || item.Last == 0;
    if (low > count) {
      if (!reachesStar) continue;
      low = count;
    }
    // With 5 messages, "3:9" is cut to 3..5, while "8:9" was skipped above.
    ranges.push_back({low, std::min(high, count)});
  }
  return true;
}

bool ResolveUidSet(std::string_view text, const std::vector<uint32_t>& sortedUids, std::vector<SequenceRange>& ranges) {
  ranges.clear();
  std::vector<MessageSetItem> items;
  if (!ParseMessageSet(text, items)) return false;
  if (sortedUids.empty()) return true;
  const uint32_t highest = sortedUids.back();
  for (const MessageSetItem& item : items) {
    uint32_t low = 0;
    uint32_t high = 0;
    orderedBounds(item, highest, low, high);
    if (low > highest && (item.First == 0 || item.Last == 0)) low = high = highest;
    // For UIDs 3, 7, 9 and the item "4:9", first is index 1 and end is index 3. Adding 1 to first
    // gives sequence number 2; end is one past the last match, so it already is the 1-based number
    // 3.
    const auto first = std::lower_bound(sortedUids.begin(), sortedUids.end(), low);
    const auto end = std::upper_bound(first, sortedUids.end(), high);
    if (first == end) continue;
    ranges.push_back({static_cast<uint32_t>(first - sortedUids.begin()) + 1, static_cast<uint32_t>(end - sortedUids.begin())});
  }
  return true;
}

std::vector<uint32_t> ExpandRanges(const std::vector<SequenceRange>& ranges) {
  std::vector<uint32_t> numbers;
  for (const SequenceRange& range : ranges)
    for (uint32_t n = range.First; n <= range.Last && n != 0; ++n) {
      numbers.push_back(n);
      // Incrementing the largest value would wrap to 0, so the loop is left before that.
      if (n == UINT32_MAX) break;
    }
  return numbers;
}

}  // namespace zv::imap
