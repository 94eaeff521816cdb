// Message sets over a folder's sorted UIDs and the FETCH field mask.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/fetch_fields.h"
#include "services/imap/message_sets.h"

using namespace zv::imap;

namespace {

// Returns whatever ranges came back even when the set was refused, so a test that cares about
// refusal has to pass ok.
std::vector<uint32_t> sequenceOf(const std::string& set, uint32_t count, bool* ok = nullptr) {
  std::vector<SequenceRange> ranges;
  const bool parsed = ResolveSequenceSet(set, count, ranges);
  if (ok) *ok = parsed;
  return ExpandRanges(ranges);
}

TEST(MessageSets, SequenceSets) {
  using V = std::vector<uint32_t>;
  // A bare number past the end names nothing, yet a range is put in order and then clipped to the
  // folder. With 5 messages "9:*" becomes 5:9 and leaves 5, while "7:9" leaves nothing. Items keep
  // their written order and their duplicates, and an empty folder still gives a successful parse.
  const struct {
    const char* set;
    uint32_t count;
    V numbers;
  } cases[] = {
      {"1", 5, V{1}},
      {"*", 5, V{5}},
      {"*", 0, V{}},
      {"2:4", 5, V{2, 3, 4}},
      {"4:2", 5, V{2, 3, 4}},
      {"3:*", 5, V{3, 4, 5}},
      {"*:3", 5, V{3, 4, 5}},
      {"9:*", 5, V{5}},
      {"3:*", 2, V{2}},
      {"9", 5, V{}},
      {"4:9", 5, V{4, 5}},
      {"7:9", 5, V{}},
      {"1,1", 5, V{1, 1}},
      {"2,1", 5, V{2, 1}},
      {"1:2,5,*", 5, V{1, 2, 5, 5}},
      {"1", 0, V{}},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(sequenceOf(c.set, c.count, &ok), c.numbers) << c.set << " of " << c.count;
    EXPECT_TRUE(ok) << c.set;
  }
}

TEST(MessageSets, MalformedSetsAreRefused) {
  for (const char* set : {"", ",", "1,", ",1", "0", "0:3", "a", "1:", ":1", "1:2:3", "-1", "1 2", "4294967296",
                          "**", "1:*x", " 1"}) {
    // Starts with one range in it, so the check for empty proves that a refused set clears the
    // output and doesn't just leave it alone.
    std::vector<SequenceRange> ranges{{1, 1}};
    EXPECT_FALSE(ResolveSequenceSet(set, 10, ranges)) << "'" << set << "'";
    EXPECT_TRUE(ranges.empty()) << set;
    std::vector<uint32_t> uids{1, 2};
    EXPECT_FALSE(ResolveUidSet(set, uids, ranges)) << "'" << set << "'";
  }
  std::vector<SequenceRange> largest;
  // One less than the refused 4294967296, the first value that does not fit in 32 bits. A number
  // far beyond the 10 messages is still well formed.
  EXPECT_TRUE(ResolveSequenceSet("4294967295", 10, largest)) << "the largest number";
}

TEST(MessageSets, ItemsPastTheLimitAreNotTaken) {
  std::string set = "1";
  for (int i = 0; i < 1001; ++i) set += ",2";
  const std::vector<uint32_t> numbers = sequenceOf(set, 5);
  // The set holds 1002 items. This must stop the test on failure, because front() on an empty
  // vector is undefined.
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kMessageSetItemLimit));
  EXPECT_EQ(numbers.front(), 1u);
}

TEST(MessageSets, UidSetsNameSequenceNumbers) {
  using V = std::vector<uint32_t>;
  // Must be in ascending order. A UID's position, counted from 1, is its sequence number: "15:35"
  // covers UIDs 20 and 30 and so gives 2 and 3. For "100:*" the star is 45, the range turns into
  // 45:100, and message 4 is left.
  const std::vector<uint32_t> uids{10, 20, 30, 45};
  const struct {
    const char* set;
    V numbers;
  } cases[] = {
      {"20", V{2}},          {"21", V{}},           {"*", V{4}},        {"15:35", V{2, 3}},
      {"35:15", V{2, 3}},    {"30:*", V{3, 4}},     {"100:*", V{4}},    {"1:9", V{}},
      {"1:*", V{1, 2, 3, 4}}, {"45,10", V{4, 1}},   {"46:99", V{}},     {"*:20", V{2, 3, 4}},
  };
  for (const auto& c : cases) {
    std::vector<SequenceRange> ranges;
    ASSERT_TRUE(ResolveUidSet(c.set, uids, ranges)) << c.set;
    EXPECT_EQ(ExpandRanges(ranges), c.numbers) << c.set;
  }
  std::vector<SequenceRange> ranges;
  ASSERT_TRUE(ResolveUidSet("*", {}, ranges));
  EXPECT_TRUE(ranges.empty());
}

// Writes one digit per field in the column order given in the table below. A field holding
// anything but 0 or 1 yields a different character and fails the comparison.
std::string switchesOf(const FetchFieldMask& m) {
  const int32_t values[] = {m.Flags, m.UID, m.From, m.FromCopy, m.To, m.Subject, m.Received,
                            m.Size, m.Attachments, m.ID, m.ModifiedDate, m.Valid, m.Reserved1, m.Reserved2};
  std::string text;
  for (int32_t v : values) text += static_cast<char>('0' + v);
  return text;
}

TEST(FetchFields, MaskOfItemLists) {
  // Flags UID From FromCopy To Subject Received Size Attachments ID ModifiedDate Valid - -
  const struct {
    // Flags, UID, ID and Valid are on in each row, even for an empty list; items only add to them,
    // as RFC822.SIZE adds Size. In the last row HEADER starts 87 characters in and adds nothing.
    std::string items;
    const char* switches;
  } cases[] = {
      {"(FLAGS)", "11000000010100"},
      {"(RFC822.SIZE ENVELOPE)", "11111111111100"},
      {"(RFC822.SIZE FLAGS)", "11000001010100"},
      {"(BODY[TEXT])", "11000000010100"},
      {"INTERNALDATE", "11000010011100"},
      {"(uid flags)", "11000000010100"},
      {"BODY.PEEK[HEADER.FIELDS", "11111111111100"},
      {"RFC822.HEADER", "11111111111100"},
      {"RFC822", "11111111111100"},
      {"FAST", "11111111111100"},
      {"", "11000000010100"},
      {"(BODY[1]<0.2048> " + std::string(70, 'X') + "HEADER)", "11000000010100"},
  };
  for (const auto& c : cases) {
    FetchFieldMask mask;
    BuildFetchFieldMask(c.items, &mask);
    EXPECT_EQ(switchesOf(mask), c.switches) << c.items;
  }
}

TEST(FetchFields, ClearAndCompare) {
  FetchFieldMask a;
  FetchFieldMask b;
  BuildFetchFieldMask("(FLAGS UID)", &a);
  BuildFetchFieldMask("(UID FLAGS)", &b);
  // The order of the items leaves no trace in the mask; 0 means equal and 1 means different.
  EXPECT_EQ(CompareFetchFieldMask(&a, &b), 0);
  BuildFetchFieldMask("(FLAGS RFC822.SIZE)", &b);
  EXPECT_EQ(CompareFetchFieldMask(&a, &b), 1);
  ClearFetchFieldMask(&b);
  EXPECT_EQ(switchesOf(b), "00000000000000");
  EXPECT_EQ(CompareFetchFieldMask(&a, &b), 1);
}

}  // namespace
