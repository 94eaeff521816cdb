// The record rules of the pattern on their own, for a refusing class as
// well as a cutting one: which texts fit, and the bytes a record gets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/host_binding.h"

namespace zv::automation {
namespace {

// A text of 8 bytes, an integer, a text of 4.
const RecordLayout kLayout{16, {{"A", FieldKind::Text, 0, 8}, {"N", FieldKind::Integer, 8, 4},
                                {"B", FieldKind::Text, 12, 4}}};

FieldValues values(const std::string& a, int32_t n, const std::string& b) {
  return {Variant::text(a), Variant::longValue(n), Variant::text(b)};
}

TEST(HostBinding, TextsFitUpToTheWidthLessOneCountedInTheRecordsCodePage) {
  struct Case {
    std::string a, b;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"1234567", "123", true},
      {"12345678", "123", false},
      {"1234567", "1234", false},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "", true},  // 7 characters, 14 UTF-8 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + "|" + c.b);
    EXPECT_EQ(textsFit(kLayout, values(c.a, 0, c.b)), c.fits);
  }
}

TEST(HostBinding, RecordsCarryTextNulBlanksAndIntegersInPlaceAndComeBackCut) {
  std::vector<char> record = buildRecord(kLayout, values("abcdefghij", -2, "x"));
  EXPECT_EQ(std::string(record.data(), record.size()),
            std::string("abcdefg\0\xFE\xFF\xFF\xFFx\0  ", 16));
  FieldValues back = emptyValues(kLayout);
  copyBack(kLayout, record, back, {0});
  EXPECT_EQ(back[0], Variant::text("abcdefg"));
  EXPECT_EQ(back[1], Variant::longValue(0));  // not among the fields copied
  // A field the front filled to its end without a NUL comes back whole.
  std::string full = "ABCDEFGH";
  std::copy(full.begin(), full.end(), record.begin());
  copyBack(kLayout, record, back);
  EXPECT_EQ(back, values("ABCDEFGH", -2, "x"));
}

}  // namespace
}  // namespace zv::automation
