// Date forms: RFC 822, header time, IMAP internal date, ISO, Unix and file times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "store/api/dates.h"

namespace zv::store {
namespace {

struct Conversion {
  const char* input;
  int result;
  const char* output;
};

TEST(RFC822DateToISO, ConvertsToUtcWithTheYearRuleAndNormalisation) {
  const Conversion cases[] = {
      {"Tue, 15 Dec 2026 01:02:03 +0100", 1, "2026-12-15T00:02:03"},
      {"Tue, 15 Dec 2026 01:02:03 GMT", 1, "2026-12-15T01:02:03"},
      {"Tue, 15 Dec 2026 01:02:03 EST", 1, "2026-12-15T01:02:03"},
      {"Tue, 15 Dec 2026 01:02:03 -0530", 1, "2026-12-15T06:32:03"},
      {"Tue, 15 Dec 2026 01:02:03 +0100 (CET)", 1, "2026-12-15T00:02:03"},
      // A number past the four digits of a zone counts as none.
      {"Tue, 15 Dec 2026 01:02:03 -080808080808080808080808", 1, "2026-12-15T01:02:03"},
      {"Tue, 15 Dec 2026 01:02:03 +99999999999999999999", 1, "2026-12-15T01:02:03"},
      {"Tue, 15 Dec 2026 01:02:03 +10000", 1, "2026-12-15T01:02:03"},
      {"Tue, 15 Dec 26 01:02:03 +0000", 1, "2026-12-15T01:02:03"},
      {"Tue, 15 Dec 1900 01:02:03 +0000", 1, "3900-12-15T01:02:03"},
      {"Sat,  5 Dec 2026 01:02:03 +0000", 1, "2026-12-05T01:02:03"},
      {"Thu, 31 Apr 2026 10:00:00 +0000", 1, "2026-05-01T10:00:00"},
      {"Mon, 14 Dec 2026 24:00:00 +0000", 1, "2026-12-15T00:00:00"},
      {"Mon, 14 Dec 2026 10:75:99 +0000", 1, "2026-12-14T10:00:00"},
      {"Tue, 15 Foo 2026 01:02:03 +0000", 1, "2026-12-15T01:02:03"},
      // Converting would reach back before 1970: the fields stay as written.
      {"Thu, 01 Jan 1970 00:30:00 +0100", 1, "1970-01-01T00:30:00"},
      {"Fri, 01 Jan 1960 10:00:00 +0000", 1, "1960-01-01T10:00:00"},
      {"Tue, 15 Dec 2026 01:02:03", 0, ""},
      {"15 Dec 2026 01:02:03 +0000", 0, ""},
      {"Tue, 15 Dec 2026 01-02-03 +0000", 0, ""},
  };
  for (const Conversion& c : cases) {
    char out[128] = "";
    EXPECT_EQ(RFC822DateToISO(c.input, out), c.result) << c.input;
    if (c.result) {
      EXPECT_STREQ(out, c.output) << c.input;
    }
  }
}

// Across the years, the months' ends, the leap days and the zones: the
// instant is the one timegm and gmtime_r give.
TEST(RFC822DateToISO, CountsTheCalendarAsTheSystemDoes) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int checked = 0;
  for (int year : {1970, 1971, 1999, 2000, 2024, 2038, 2100, 2400, 9999})
    for (int month = 0; month < 12; ++month)
      for (int day : {1, 28, 29, 30, 31})
        for (const char* time : {"00:00:00", "23:59:59", "24:00:00"})
          for (const char* zone : {"+0000", "+1400", "-1200", "GMT"}) {
            char input[96];
            snprintf(input, sizeof input, "Sun, %d %s %d %s %s", day, months[month], year, time, zone);
            struct tm fields {};
            fields.tm_year = year - 1900;
            fields.tm_mon = month;
            fields.tm_mday = day;
            sscanf(time, "%d:%d:%d", &fields.tm_hour, &fields.tm_min, &fields.tm_sec);
            const long offset = zone[0] == 'G' ? 0 : strtol(zone, nullptr, 10);
            time_t utc = timegm(&fields) - ((offset / 100) * 3600 + (offset % 100) * 60);
            if (utc <= 0) utc += (offset / 100) * 3600 + (offset % 100) * 60;
            struct tm back {};
            gmtime_r(&utc, &back);
            char expected[64];
            snprintf(expected, sizeof expected, "%4d-%02d-%02dT%02d:%02d:%02d", back.tm_year + 1900, back.tm_mon + 1,
                     back.tm_mday, back.tm_hour, back.tm_min, back.tm_sec);
            char out[128] = "";
            ASSERT_EQ(RFC822DateToISO(input, out), 1) << input;
            EXPECT_STREQ(out, expected) << input;
            char small[19] = "x";
            EXPECT_EQ(RFC822DateToISO(input, small), 0) << input;
            EXPECT_STREQ(small, "") << input;
            ++checked;
          }
  EXPECT_EQ(checked, 9 * 12 * 5 * 3 * 4);
}

TEST(HeaderTimeToISO, ReadsHourMinuteDayMonthAndYear) {
  const Conversion cases[] = {
      {"08:30 05 Jan, 2027", 1, "2027-01-05T08:30:00"},
      {"08:30 05 Feb, 2027", 1, "2027-02-05T08:30:00"},
      {"08:30:15 05 Jan, 2027", 1, "2027-01-05T08:30:00"},
      {"08:30 05 Xyz, 27", 1, "2027-12-05T08:30:00"},
      {"08:30 05 Jan 2027", 0, ""},
      {"0830 05 Jan, 2027", 0, ""},
  };
  for (const Conversion& c : cases) {
    char out[128] = "";
    EXPECT_EQ(HeaderTimeToISO(c.input, out), c.result) << c.input;
    if (c.result) {
      EXPECT_STREQ(out, c.output) << c.input;
    }
  }
}

TEST(HeaderTime, WritesSecondsOnlyWhenNotZeroAndReadsBothFormsBack) {
  int64_t onTheMinute = ISODateToUnixTime("2027-01-05T08:30:00");
  int64_t withSeconds = onTheMinute + 15;
  char text[128];
  ASSERT_EQ(UnixTimeToHeaderTime(onTheMinute, text), 1);
  EXPECT_STREQ(text, "08:30 05 Jan, 2027");
  EXPECT_EQ(HeaderTimeToUnixTime(text), onTheMinute);
  ASSERT_EQ(UnixTimeToHeaderTime(withSeconds, text), 1);
  EXPECT_STREQ(text, "08:30:15 05 Jan, 2027");
  EXPECT_EQ(HeaderTimeToUnixTime(text), withSeconds);
  EXPECT_EQ(HeaderTimeToUnixTime("08:30 05 Jan 2027"), 0);
}

// Runs the body under several time zones: no conversion may depend on them.
template <typename Body>
void inEveryZone(Body body) {
  const char* saved = getenv("TZ");
  std::string previous = saved ? saved : "";
  for (const char* zone : {"UTC", "America/New_York", "Australia/Sydney", "Asia/Kolkata"}) {
    setenv("TZ", zone, 1);
    tzset();
    body(zone);
  }
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(IMAPDateToRFC822, KeepsTheDateAndTimeWhateverTheMachineZone) {
  inEveryZone([](const char* zone) {
    char out[128] = "";
    ASSERT_EQ(IMAPDateToRFC822("15-Dec-2026 01:02:03 +0000", out), 1) << zone;
    EXPECT_STREQ(out, "Tue, 15 Dec 2026 01:02:03 +0000") << zone;
    ASSERT_EQ(IMAPDateToRFC822("15-Jun-2026 23:59:59 +0200", out), 1) << zone;
    EXPECT_STREQ(out, "Mon, 15 Jun 2026 23:59:59 +0200") << zone;
    char iso[128];
    ASSERT_EQ(RFC822DateToISO("Tue, 15 Dec 2026 01:02:03 +0100", iso), 1);
    EXPECT_STREQ(iso, "2026-12-15T00:02:03") << zone;
  });
}

TEST(IMAPDateToRFC822, CopiesWhatCannotBeATimeAndRefusesAMissingZone) {
  char out[128] = "untouched";
  EXPECT_EQ(IMAPDateToRFC822("15-Dec-2026 01:02:03", out), 0);
  ASSERT_EQ(IMAPDateToRFC822("15-Dec-1960 01:02:03 +0000", out), 1);
  EXPECT_STREQ(out, "15 Dec 1960 01:02:03 +0000");
}

TEST(ISODates, NeedExactlyNineteenCharacters) {
  char out[128] = "untouched";
  EXPECT_EQ(ISODateToIMAPDate("2026-12-15T01:02:0", out), 0);
  EXPECT_EQ(ISODateToIMAPDate("2026-12-15T01:02:033", out), 0);
  EXPECT_STREQ(out, "untouched");
  EXPECT_NE(ISODateToIMAPDate("2026-12-15T01:02:03", out), 0);
  EXPECT_STREQ(out, "15-Dec-2026 01:02:03 +0000");
  EXPECT_NE(ISODateToIMAPDate("2026-12-15T01:02:03", {}), 0);
  EXPECT_NE(ISODateToIMAPDate("2026-04-31T01:02:03", out), 0);
  EXPECT_STREQ(out, "01-May-2026 01:02:03 +0000");
  EXPECT_EQ(ISODateToIMAPDate("1960-04-01T01:02:03", out), 0);

  EXPECT_EQ(ISODateToUnixTime("1970-01-02T00:00:00"), 86400);
  EXPECT_EQ(ISODateToUnixTime("1970-01-02T00:00"), 0);
}

TEST(FileTimes, ConvertBetweenTheEpochs) {
  uint64_t fileTime = 0;
  ASSERT_EQ(UnixTimeToFileTime(0, &fileTime), 1);
  EXPECT_EQ(fileTime, 116444736000000000ULL);
  int64_t seconds = ISODateToUnixTime("2026-12-15T01:02:03");
  ASSERT_EQ(UnixTimeToFileTime(seconds, &fileTime), 1);
  EXPECT_EQ(FileTimeToUnixTime(fileTime + 9999999), seconds);  // truncated to whole seconds

  char iso[128];
  ASSERT_EQ(FileTimeToISO(fileTime, iso), 1);
  EXPECT_STREQ(iso, "2026-12-15T01:02:03");
  ASSERT_EQ(FileTimeToISO(0, iso), 1);
  EXPECT_STREQ(iso, "1601-01-01T00:00:00");
  EXPECT_EQ(FileTimeToISO(0x8000000000000000ULL, iso), 0);
}

TEST(DateTexts, AreRefusedWhenTheyDoNotFitTheOutput) {
  const struct {
    const char* what;
    std::function<int(std::span<char>)> convert;
    const char* expected;
  } cases[] = {
      {"ISO", [](std::span<char> out) { return FileTimeToISO(kFileTimeOf1970, out); }, "1970-01-01T00:00:00"},
      {"header time", [](std::span<char> out) { return UnixTimeToHeaderTime(0, out); }, "00:00 01 Jan, 1970"},
      {"IMAP date",
       [](std::span<char> out) { return ISODateToIMAPDate("1970-01-01T00:00:00", out); },
       "01-Jan-1970 00:00:00 +0000"},
      {"month", [](std::span<char> out) { return MonthIndexToName(3, out); }, "Apr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t length = strlen(c.expected);
    for (size_t size : {length + 1, length}) {
      std::string out(size + 1, '#');
      EXPECT_EQ(c.convert(std::span<char>(out.data(), size)), size > length ? 1 : 0);
      EXPECT_STREQ(out.c_str(), size > length ? c.expected : "");
      EXPECT_EQ(out[size], '#');
    }
  }
}

TEST(FileTimes, BecomeVariantDates) {
  StoreVariant variant;
  uint64_t noonOf1970 = 0;
  UnixTimeToFileTime(12 * 3600, &noonOf1970);
  ASSERT_EQ(FileTimeToVariantDate(noonOf1970, &variant), 1);
  EXPECT_EQ(variant.vt, kVariantDate);
  EXPECT_DOUBLE_EQ(variant.date, 25569.5);
  uint64_t sixOnTheDayBefore1899 = 0;
  UnixTimeToFileTime(-2209161600LL - 86400 + 6 * 3600, &sixOnTheDayBefore1899);  // 1899-12-29 06:00
  ASSERT_EQ(FileTimeToVariantDate(sixOnTheDayBefore1899, &variant), 1);
  EXPECT_DOUBLE_EQ(variant.date, -1.25);
  EXPECT_EQ(FileTimeToVariantDate(0x8000000000000000ULL, &variant), 0);
}

TEST(DayAndMonthNames, IgnoreCaseAndFallBackToTheLastName) {
  EXPECT_EQ(DayNameToIndex("sun"), 0);
  EXPECT_EQ(DayNameToIndex("FRI"), 5);
  EXPECT_EQ(DayNameToIndex("Sat"), 6);
  EXPECT_EQ(DayNameToIndex("Xyz"), 6);
  EXPECT_STREQ(DayIndexToName(6), "Sat");
  EXPECT_EQ(DayIndexToName(7), nullptr);
  EXPECT_EQ(MonthNameToIndex("jan"), 0);
  EXPECT_EQ(MonthNameToIndex("NOV"), 10);
  EXPECT_EQ(MonthNameToIndex("Foo"), 11);
  char name[4];
  MonthIndexToName(1, name);
  EXPECT_STREQ(name, "Feb");
  MonthIndexToName(12, name);
  EXPECT_STREQ(name, "Dec");
}

TEST(Clamps, KeepTheirRangesAndFallBack) {
  struct Clamp {
    int (*clamp)(int);
    int inside, outside, fallback;
  };
  const Clamp cases[] = {{ClampSecond, 59, 60, 0},      {ClampMinute, 0, -1, 0},     {ClampHour, 24, 25, 0},
                         {ClampDay, 31, 0, 1},          {ClampMonthNumber, 12, 13, 1}, {ClampMonthIndex, 11, 12, 0}};
  for (const Clamp& c : cases) {
    EXPECT_EQ(c.clamp(c.inside), c.inside);
    EXPECT_EQ(c.clamp(c.outside), c.fallback);
  }
}

}  // namespace
}  // namespace zv::store
