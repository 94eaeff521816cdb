// Base64 encoding and the strict decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/base64.h"
namespace {

std::string encode(const std::string& bytes) {
  char output[256];
  int length = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                            output, sizeof output);
  EXPECT_EQ(length, static_cast<int>(strlen(output)));
  return output;
}

TEST(Base64Encode, StandardAlphabetAndPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"a", "YQ=="},          {"ab", "YWI="},
      {"abc", "YWJj"},  {"abcd", "YWJjZA=="},   {std::string("\xfb\xff\x00", 3), "+/8A"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(encode(bytes), text);
}

TEST(Base64Encode, NeedsRoomForTheTerminator) {
  const unsigned char bytes[] = {'a', 'b', 'c'};
  char output[8];
  memset(output, 'Z', sizeof output);
  EXPECT_EQ(Base64Encode(bytes, 3, output, 4), -1);
  EXPECT_EQ(output[0], 'Z');
  EXPECT_EQ(Base64Encode(bytes, 3, output, 5), 4);
  EXPECT_STREQ(output, "YWJj");
}

TEST(Base64Decode, AcceptsWhiteSpaceAndProperPadding) {
  const std::pair<const char*, std::string> cases[] = {
      {"YWJj\r\n  ", "abc"}, {"YW Jj", "abc"}, {"YQ==", "a"}, {"YQ= =", "a"}, {"YWI=", "ab"},
      {"YWI= \r\n", "ab"},   {"", ""},         {"  ", ""},    {"+/8A", std::string("\xfb\xff\x00", 3)},
  };
  for (const auto& [text, bytes] : cases) {
    unsigned char output[16];
    int length = Base64Decode(text, output, sizeof output);
    ASSERT_EQ(length, static_cast<int>(bytes.size())) << text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output), length), bytes) << text;
    EXPECT_EQ(Base64Decode(text, nullptr, 0), length) << text;  // measuring only
  }
}

TEST(Base64Decode, RejectsAnythingElse) {
  const char* cases[] = {
      "YW=j",     // a data character where the second "=" must come
      "YWJ",      // ends inside a group without padding
      "YQ=",      // only one "=" after two data characters
      "YR==",     // unused bits not zero
      "YWK=",     // unused bits not zero
      "YWJj=",    // "=" at the start of a group
      "Y===",     // "=" after one data character
      "YWI=x",    // data after the padding
      "YW*j",     // outside the alphabet
      "YWJj-",
  };
  for (const char* text : cases) EXPECT_EQ(Base64Decode(text, nullptr, 0), -1) << text;
}

TEST(Base64Decode, OutputThatWouldNotFit) {
  unsigned char output[4] = {0, 0, 0, 0x5A};
  EXPECT_EQ(Base64Decode("YWJj", output, 2), -1);
  EXPECT_EQ(Base64Decode("YWI=", output, 1), -1);
  EXPECT_EQ(output[3], 0x5A);
  EXPECT_EQ(Base64Decode("YWJj", output, 3), 3);
}

TEST(Base64, AllocatingFormsRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  char* text = Base64EncodeAlloc(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(strlen(text), 400u);
  int length = -1;
  unsigned char* decoded = Base64DecodeAlloc(text, &length);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), length), bytes);
  free(decoded);
  free(text);
  EXPECT_EQ(Base64DecodeAlloc("YW=j", &length), nullptr);
}

}  // namespace
