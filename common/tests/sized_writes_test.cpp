// Routines that fill a caller's buffer take its size: a result that does not
// fit is cut where a cut text still means something (a host name) and
// refused where it would mean something else (a time stamp, an item name, a
// folder, a registry value). Nothing is written past the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/item_names.h"
#include "common/registry_access.h"
#include "common/replace.h"
#include "common/search.h"
#include "common/tests/test_home.h"
#include "common/tokens.h"
#include "common/win_compat.h"
#include "platform/registry.h"

namespace {

constexpr char kGuard = '#';

struct SizedCase {
  const char* what;
  std::function<int(std::span<char>)> write;
  size_t fullLength;  // the length the result has when it fits
  bool cuts;          // cut to fit; otherwise refused with an empty output
};

TEST(SizedWrites, ResultsThatDoNotFitAreCutOrRefusedWithinTheBuffer) {
  const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Sized";
  zv::reg::setString(zv::reg::Hive::LocalMachine, key, "Text", "twelve chars");
  zv::reg::setString(zv::reg::Hive::CurrentUser, key, "Text", "twelve chars");
  char name[200];
  GetLocalComputerName(name);
  const SizedCase cases[] = {
      {"registry string", [&](std::span<char> out) { return ReadRegistryString(key.c_str(), "Text", out); }, 12,
       false},
      {"time stamp", [](std::span<char> out) { GetLogTimestamp(out); return 1; }, 17, false},
      {"message file name", [](std::span<char> out) { return NewMessageFileName(out); }, 36, false},
      {"contact file name", [](std::span<char> out) { return NewContactFileName(out); }, 36, false},
      {"windows folder", [](std::span<char> out) { return GetWindowsDirectoryChecked(out); },
       common_test::testRoot().size(), false},
      {"computer name", [](std::span<char> out) { return GetLocalComputerName(out); }, strlen(name), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.fullLength, 1u);
    for (size_t size : {c.fullLength + 1, c.fullLength, size_t{1}}) {
      SCOPED_TRACE(size);
      std::string buffer(size + 1, kGuard);
      c.write(std::span<char>(buffer.data(), size));
      EXPECT_EQ(buffer[size], kGuard);
      size_t written = strnlen(buffer.data(), size + 1);
      if (size > c.fullLength)
        EXPECT_EQ(written, c.fullLength);
      else
        EXPECT_EQ(written, c.cuts ? size - 1 : 0u);
    }
  }
  // The refusals say so.
  char small[36];
  EXPECT_EQ(ReadRegistryString(key.c_str(), "Text", std::span<char>(small, 12)), 0);
  EXPECT_EQ(GetWindowsDirectoryChecked(std::span<char>(small, 1)), 0);
  EXPECT_NE(NewMessageFileName(small), 0);
  char user[12];
  strcpy(user, "kept");
  EXPECT_EQ(ReadUserRegistryString(key.c_str(), "Text", user), 0);
  EXPECT_STREQ(user, "kept");  // the user reader leaves a refused output as it was
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, key);
  zv::reg::deleteKey(zv::reg::Hive::CurrentUser, key);
}

TEST(SizedWrites, TextRoutinesStayWithinTheBuffer) {
  char small[6];
  memset(small, kGuard, sizeof small);
  EXPECT_EQ(GetToken("ab\tlonger", "\t", 2, std::span<char>(small, 6)), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(GetToken("ab\tlong", "\t", 2, std::span<char>(small, 5)), 1);
  EXPECT_STREQ(small, "long");
  EXPECT_EQ(small[5], kGuard);

  strcpy(small, "kept");
  EXPECT_EQ(ExtractBetween("<a>longer</a>", "<a>", "</a>", std::span<char>(small, 6)), nullptr);
  EXPECT_STREQ(small, "kept");
  EXPECT_NE(ExtractBetween("<a>short</a>", "<a>", "</a>", std::span<char>(small, 6)), nullptr);
  EXPECT_STREQ(small, "short");

  StripQuotes("\"quoted\"", std::span<char>(small, 6));
  EXPECT_STREQ(small, "");
  StripQuotes("\"quote\"", std::span<char>(small, 6));
  EXPECT_STREQ(small, "quote");

  char text[12] = "a-b-c";
  EXPECT_EQ(ReplaceAll(text, "-", "=="), 2);
  EXPECT_STREQ(text, "a==b==c");
  EXPECT_EQ(ReplaceAll(text, "==", "-----"), -1);  // 13 characters do not fit 12 bytes
  EXPECT_STREQ(text, "a==b==c");
  EXPECT_EQ(InsertAfterMarker(text, "b", "xyz"), 1);
  EXPECT_STREQ(text, "a==bxyz==c");
  EXPECT_EQ(InsertAfterMarker(text, "b", "12"), -1);
  EXPECT_EQ(InsertAfterMarker(text, "missing", "12"), -1);
  EXPECT_STREQ(text, "a==bxyz==c");
  EXPECT_EQ(InsertAfterMarker(text, "missing", "!"), 0);
  EXPECT_STREQ(text, "a==bxyz==c!");

  memset(small, kGuard, sizeof small);
  EXPECT_EQ(ReplaceAllCopy("a-b-c", "-", "+", std::span<char>(small, 4)), 2);
  EXPECT_STREQ(small, "a+b");
  EXPECT_EQ(small[4], kGuard);
}

}  // namespace
