// Announced keys: from a key on, at most the number asked, the innermost
// announcement of a kind, and each thread its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/look_ahead.h"

namespace {

using Keys = std::vector<std::string>;

TEST(LookAhead, KeysFromTheOneAskedOnOfTheInnermostAnnouncement) {
  EXPECT_EQ(zv::lookahead::Upcoming("names", "a", 10), Keys{});
  {
    const zv::lookahead::Keys outer("names", {"a", "b", "c", "b", "d"});
    const zv::lookahead::Keys other("numbers", {"1", "2"});
    struct Case {
      const char* key;
      size_t most;
      Keys upcoming;
    } cases[] = {
        {"a", 10, {"a", "b", "c", "b", "d"}},
        {"c", 2, {"c", "b"}},
        {"b", 3, {"b", "c", "b"}},  // a key given twice stands where it was first
        {"d", 5, {"d"}},
        {"e", 5, {}},
        {"a", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(zv::lookahead::Upcoming("names", c.key, c.most), c.upcoming) << c.key;
    EXPECT_EQ(zv::lookahead::Upcoming("numbers", "1", 5), (Keys{"1", "2"}));
    {
      const zv::lookahead::Keys inner("names", {"x", "y"});
      EXPECT_EQ(zv::lookahead::Upcoming("names", "a", 5), Keys{});
      EXPECT_EQ(zv::lookahead::Upcoming("names", "x", 5), (Keys{"x", "y"}));
    }
    EXPECT_EQ(zv::lookahead::Upcoming("names", "d", 5), Keys{"d"});
    Keys elsewhere{"unset"};
    std::thread([&] { elsewhere = zv::lookahead::Upcoming("names", "a", 5); }).join();
    EXPECT_EQ(elsewhere, Keys{});
  }
  EXPECT_EQ(zv::lookahead::Upcoming("names", "a", 10), Keys{});
}

}  // namespace
