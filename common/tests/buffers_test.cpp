// Bounded copies and growing heap buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/buffers.h"
namespace {

TEST(SafeStrCopy, CutsAndSaysSo) {
  char buffer[12];
  memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(SafeStrCopy(buffer, "0123456789", 10), nullptr);
  EXPECT_STREQ(buffer, "012345678");
  EXPECT_EQ(buffer[10], 'Z');
  EXPECT_EQ(SafeStrCopy(buffer, "012345678", 10), buffer);
  EXPECT_STREQ(buffer, "012345678");
  EXPECT_EQ(SafeStrCopy(buffer, "x", 0), nullptr);
}

TEST(SafeStrCat, AppendsWithinTheSize) {
  char buffer[12];
  memset(buffer, 'Z', sizeof buffer);
  strcpy(buffer, "abc");
  EXPECT_EQ(SafeStrCat(buffer, "def", 10), buffer);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(SafeStrCat(buffer, "ghijk", 10), nullptr);
  EXPECT_STREQ(buffer, "abcdefghi");
  EXPECT_EQ(buffer[10], 'Z');
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(SafeStrCat(unterminated, "x", 4), nullptr);
  EXPECT_EQ(unterminated[3], 'd');
}

TEST(AppendToGrowBuffer, GrowsBeforeComingWithin32Bytes) {
  char* buffer = nullptr;
  int capacity = 0, used = 0;
  ASSERT_EQ(AppendToGrowBuffer(&buffer, &capacity, &used, "hello"), 1);
  EXPECT_EQ(capacity, 4096);
  EXPECT_EQ(used, 5);
  std::string filler(4096 - 32 - 5, 'x');
  ASSERT_EQ(AppendToGrowBuffer(&buffer, &capacity, &used, filler.c_str()), 1);
  EXPECT_EQ(capacity, 4096);  // 32 bytes still spare
  ASSERT_EQ(AppendToGrowBuffer(&buffer, &capacity, &used, "y"), 1);
  EXPECT_EQ(capacity, 8192);
  std::string large(10000, 'z');
  ASSERT_EQ(AppendToGrowBuffer(&buffer, &capacity, &used, large.c_str()), 1);
  EXPECT_EQ(capacity, 8192 + 10000);
  EXPECT_EQ(used, 5 + static_cast<int>(filler.size()) + 1 + 10000);
  EXPECT_EQ(std::string(buffer), "hello" + filler + "y" + large);
  free(buffer);
}

TEST(AppendAllocString, AllocatesThenGrowsBy4096) {
  int capacity = 0;
  char* text = AppendAllocString(nullptr, "start", &capacity);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(capacity, 4096);
  std::string expected = "start";
  for (int i = 0; i < 100; ++i) {
    std::string piece(97, static_cast<char>('a' + i % 26));
    text = AppendAllocString(text, piece.c_str(), &capacity);
    ASSERT_NE(text, nullptr);
    expected += piece;
    ASSERT_LT(static_cast<int>(expected.size()), capacity);
  }
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(capacity, 4096 * 3);
  free(text);

  std::string large(5000, 'q');
  text = AppendAllocString(nullptr, large.c_str(), &capacity);
  EXPECT_EQ(capacity, 5001);
  free(text);
}

}  // namespace
