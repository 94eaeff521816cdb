// Wide texts to Windows-1252 and other 8-bit code pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/charset.h"
#include "common/result_codes.h"
namespace {

TEST(WideToAnsi, MapsToWindows1252) {
  char buffer[32];
  EXPECT_EQ(WideToAnsi(L"Caf\u00e9 \u20ac5 \u201cq\u201d \u4e2d", buffer, sizeof buffer), buffer);
  EXPECT_STREQ(buffer, "Caf\xe9 \x80" "5 \x93q\x94 ?");
  WideToAnsi(L"\u0081\u0085", buffer, sizeof buffer);  // an unassigned byte's control; a control 1252 has not
  EXPECT_STREQ(buffer, "\x81?");
  WideToAnsi(L"abcdef", buffer, 4);
  EXPECT_STREQ(buffer, "abc");
}

TEST(WideToAnsiAlloc, ResultCodes) {
  char* output = nullptr;
  EXPECT_EQ(WideToAnsiAlloc(L"\u00e9t\u00e9", &output), S_OK);
  EXPECT_STREQ(output, "\xe9t\xe9");
  free(output);
  EXPECT_EQ(WideToAnsiAlloc(L"\u00e9", &output, 65001), S_OK);
  EXPECT_STREQ(output, "\xc3\xa9");
  free(output);
  EXPECT_EQ(WideToAnsiAlloc(nullptr, &output), E_UNEXPECTED);
  ASSERT_NE(output, nullptr);  // a missing text still gives an empty buffer
  EXPECT_STREQ(output, "");
  free(output);
  EXPECT_EQ(WideToAnsiAlloc(L"x", &output, 12345), E_UNEXPECTED);
  EXPECT_EQ(output, nullptr);
  EXPECT_LT(E_UNEXPECTED, 0);
}

}  // namespace
