// Dates, times and the time-zone offset, in zones set through TZ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/clock.h"
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// Digits read as 9, letters as A or a: the shape of a formatted date.
std::string shapeOf(const std::string& text) {
  std::string shape = text;
  for (char& c : shape) {
    if (c >= '0' && c <= '9') c = '9';
    else if (c >= 'A' && c <= 'Z') c = 'A';
    else if (c >= 'a' && c <= 'z') c = 'a';
  }
  return shape;
}

std::string rfc822Date() {
  char* date = GetRFC822Date();
  std::string text = date ? date : "";
  free(date);
  return text;
}

TEST(Clock, RFC822DateCarriesTheZoneOffset) {
  const struct {
    const char* zone;
    const char* ending;
    int offset;
  } cases[] = {
      {"IST-5:30", " +0530", 530},   // bias -330
      {"UTC0", " +0000", 0},
      {"EST5", " -0500", -500},
      {"NST3:30", " -0330", -330},   // bias 210
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    std::string date = rfc822Date();
    std::string shape = shapeOf(date);
    EXPECT_TRUE(shape == "Aaa, 99 Aaa 9999 99:99:99 +9999" || shape == "Aaa, 99 Aaa 9999 99:99:99 -9999") << date;
    EXPECT_TRUE(date.ends_with(c.ending)) << c.zone << ": " << date;
    EXPECT_EQ(GetTimeZoneOffset(), c.offset) << c.zone;
  }
}

TEST(Clock, RFC822DateIsTheLocalTime) {
  ZoneScope zone("IST-5:30");
  time_t before = time(nullptr);
  std::string date = rfc822Date();
  time_t after = time(nullptr);
  bool matchesOne = false;
  for (time_t t = before; t <= after; ++t) {
    struct tm local;
    localtime_r(&t, &local);
    char expected[64];
    strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S +0530", &local);
    matchesOne = matchesOne || date == expected;
  }
  EXPECT_TRUE(matchesOne) << date;
}

TEST(Clock, LogTimestampAndUnixTime) {
  char stamp[64];
  GetLogTimestamp(stamp);
  EXPECT_EQ(shapeOf(stamp), "99/99/99 99:99:99") << stamp;
  int64_t now = static_cast<int64_t>(time(nullptr));
  EXPECT_LE(std::abs(GetUnixTime() - now), 1);
  EXPECT_LE(std::abs(GetTimeSeconds() - now), 1);
}

TEST(Clock, ComputerNameIsTheShortUpperCaseName) {
  char name[200];
  EXPECT_EQ(GetLocalComputerName(name), 1);
  EXPECT_GT(strlen(name), 0u);
  for (const char* p = name; *p; ++p) {
    EXPECT_NE(*p, '.');
    EXPECT_FALSE(*p >= 'a' && *p <= 'z') << name;
  }
}

}  // namespace
