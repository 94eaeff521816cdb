// Date parsing and formatting. Texts are split field by field with
// GetXMLData; numbers are decimal prefixes; every calendar step uses UTC.
#include "store/api/dates.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/xml/xml_text.h"

namespace zv::store {
namespace {

constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// File times count in units of 100 nanoseconds, so one second is ten million of them.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int kOutputSize = 128;

// Walks a text field by field: each field runs from the current position to
// the next occurrence of its end marker (looked for from the field's second
// character on).
class FieldReader {
 public:
  // The buffer is as long as the whole text with its terminator, so a field cut out of that text
  // fits whatever its length.
  explicit FieldReader(const char* text) : position_(text), buffer_(strlen(text) + 1) {}

  bool Take(const char* endMarker, std::string& field) { return Between("", endMarker, field); }

  // On failure neither the position nor the field changes, so a default that the caller put in the
  // field survives and the same text can be tried with another marker.
  bool Between(const char* startMarker, const char* endMarker, std::string& field) {
    if (!position_) return false;
    const char* next = GetXMLData(position_, startMarker, endMarker, buffer_);
    if (!next) return false;
    field = buffer_.data();
    position_ = next;
    return true;
  }

  std::string Rest() const { return position_ ? position_ : ""; }

 private:
  const char* position_;
  std::vector<char> buffer_;
};

// Base 10 keeps "08" from being read as octal. Reading stops at the first character that is no
// digit, so "15:30" gives 15, and text without a leading number gives 0, which the clamps then
// judge.
int number(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

// Two-digit years mean 2000-2099.
int applyYearRule(int year) { return year <= 1900 ? year + 2000 : year; }

std::string cutAtSpace(std::string text) {
  size_t space = text.find(' ');
  if (space != std::string::npos) text.resize(space);
  return text;
}

// struct tm counts years from 1900 and months from 0, so callers pass the full year and a month
// index. The fields not set here, tm_isdst among them, stay 0.
struct tm fieldsOf(int year, int monthIndex, int day, int hour, int minute, int second) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = monthIndex;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

// The normalised calendar fields of the instant; false before 1970 (the
// range in which the original conversions had no time).
bool makeTime(struct tm fields, time_t& seconds) {
  // timegm carries fields that are out of range, so 31 February becomes a day in March. It
  // normalises only this by-value copy, which is why callers get the calendar fields back through
  // utcFields. Its error value -1 is refused together with the instants before 1970.
  seconds = timegm(&fields);
  return seconds >= 0;
}

struct tm utcFields(time_t seconds) {
  struct tm fields {};
  gmtime_r(&seconds, &fields);
  return fields;
}

// A date text that does not fit out is refused with an empty out: a cut one
// would read as another date.
template <typename... Values>
int format(std::span<char> out, const char* pattern, Values... values) {
  char text[kOutputSize];
  // snprintf returns the length the whole text needs without its terminator, so a length equal to
  // out.size() is refused too: the terminator would have no room.
  int length = snprintf(text, sizeof text, pattern, values...);
  if (length < 0 || static_cast<size_t>(length) >= out.size()) {
    if (!out.empty()) out[0] = '\0';
    return 0;
  }
  memcpy(out.data(), text, static_cast<size_t>(length) + 1);
  return 1;
}

int writeISO(const struct tm& f, std::span<char> out) {
  return format(out, "%4d-%02d-%02dT%02d:%02d:%02d", f.tm_year + 1900, ClampMonthNumber(f.tm_mon + 1),
                ClampDay(f.tm_mday), ClampHour(f.tm_hour), ClampMinute(f.tm_min), ClampSecond(f.tm_sec));
}

// Rounds down where C++ division rounds towards zero. For a = -1 and b = 10000000, q is 0 with a
// remainder and the signs differ, so the result is -1: one tick before 1970 belongs to the last
// second of 1969.
int64_t floorDivide(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 to a date of the Gregorian calendar (month 1-12),
// and back: what timegm and gmtime_r count, without their tables and time
// zone locks.
int64_t daysFromCivil(int64_t year, unsigned month, int64_t day) {
  // The year is taken to start in March, which puts the leap day at its end, so January and
  // February count to the year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era
  // and day 306 of that year: 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before each month: 0, 31, 61, 92
  // and so on. A day past the month's end simply counts on, as it does in timegm: 31 February 2023
  // is 3 March.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Undoes daysFromCivil: first the 400-year era of 146097 days, then the year within it, then the
// month counted from March, and last the shift back to a year that starts in January.
void civilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // The corrections take out the leap days before dividing by 365. On the last day of an era,
  // 146096, a plain division would give year 400; with them it is 145999 / 365 = 399.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// The last second of 9999: the instants whose ISO form has a year of four
// digits (from 1970 on).
constexpr int64_t kLastFourDigitSecond = 253402300799;

// Holds for values from 0 to 99 only and writes no terminator; writePlainISO places that itself.
void twoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// writeISO(utcFields(seconds), out) for 0 <= seconds <= kLastFourDigitSecond.
int writePlainISO(int64_t seconds, std::span<char> out) {
  constexpr size_t kLength = 19;
  // The text takes 19 characters and a terminator, so 20 bytes are the least that will do.
  if (out.size() <= kLength) {
    if (!out.empty()) out[0] = '\0';
    return 0;
  }
  int year, month, day;
  // Seconds are not negative here, so plain division and remainder split them into day and time of
  // day: 86399 is day 0 at 23:59:59.
  civilFromDays(seconds / 86400, year, month, day);
  const int64_t inDay = seconds % 86400;
  char* text = out.data();
  twoDigits(text, year / 100);
  twoDigits(text + 2, year % 100);
  text[4] = '-';
  twoDigits(text + 5, month);
  text[7] = '-';
  twoDigits(text + 8, day);
  text[10] = 'T';
  twoDigits(text + 11, static_cast<int>(inDay / 3600));
  text[13] = ':';
  twoDigits(text + 14, static_cast<int>(inDay / 60 % 60));
  text[16] = ':';
  twoDigits(text + 17, static_cast<int>(inDay % 60));
  text[kLength] = '\0';
  return 1;
}

}  // namespace

int DayNameToIndex(const char* name) {
  // The loop leaves out "Sat" because 6 is also the answer for a null or unknown name; a caller
  // cannot tell these apart.
  for (int i = 0; i < 6; ++i)
    if (name && strcasecmp(name, kDays[i]) == 0) return i;
  return 6;
}

const char* DayIndexToName(int index) { return index >= 0 && index < 7 ? kDays[index] : nullptr; }

// Only the three-letter names match, and the result is an index from 0 to 11 whatever the input,
// so it can index kMonths directly.
int MonthNameToIndex(const char* name) {
  for (int i = 0; i < 11; ++i)
    if (name && strcasecmp(name, kMonths[i]) == 0) return i;
  return 11;
}

int MonthIndexToName(int index, std::span<char> out) {
  return format(out, "%s", kMonths[index >= 0 && index < 11 ? index : 11]);
}

// Out-of-range values fall back to the lowest one, not to the nearest: a leap second, 60, becomes
// 0.
int ClampSecond(int value) { return value >= 0 && value <= 59 ? value : 0; }
int ClampMinute(int value) { return value >= 0 && value <= 59 ? value : 0; }
// Hour 24 stays. Conversions that count seconds carry it into 00:00 of the next day, while
// HeaderTimeToISO prints it as 24.
int ClampHour(int value) { return value >= 0 && value <= 24 ? value : 0; }
// The month is not considered, so 31 passes for February as well, and later steps either carry it
// over or print it as it is.
int ClampDay(int value) { return value >= 1 && value <= 31 ? value : 1; }
int ClampMonthNumber(int value) { return value >= 1 && value <= 12 ? value : 1; }
int ClampMonthIndex(int value) { return value >= 0 && value <= 11 ? value : 0; }

// Cuts the header into fields, counts the local time in seconds and takes the zone off. "Tue, 5
// Mar 2024 10:15:30 +0200" gives "2024-03-05T08:15:30". The weekday must be there, since its comma
// starts the parse, but its value is not used.
int RFC822DateToISO(const char* text, std::span<char> out) {
  if (!text || out.empty()) return 0;
  FieldReader reader(text);
  std::string weekday, day, month, year, hour, minute, second;
  if (!reader.Take(",", weekday)) return 0;
  if (!reader.Between(" ", " ", day)) return 0;
  if (day.empty() && !reader.Take(" ", day)) return 0;  // two blanks after the comma
  if (!reader.Take(" ", month) || !reader.Take(" ", year) || !reader.Take(":", hour) ||
      !reader.Take(":", minute) || !reader.Take(" ", second))
    return 0;
  std::string rest = reader.Rest();
  // The zone is required: a text that ends after the seconds is refused.
  if (rest.empty()) return 0;
  std::string zone = cutAtSpace(rest);  // a comment after the zone is dropped

  int y = applyYearRule(number(year));
  int m = MonthNameToIndex(month.c_str());
  int d = ClampDay(number(day));
  int h = ClampHour(number(hour));
  int mi = ClampMinute(number(minute));
  int s = ClampSecond(number(second));

  // A month of the calendar in a year from 1970 to 9999 is counted here,
  // as timegm would (the clamped fields stay small).
  const bool plain = m >= 0 && m <= 11 && y >= 1970 && y <= 9999;
  time_t local = 0;
  if (plain) {
    local = static_cast<time_t>(daysFromCivil(y, static_cast<unsigned>(m + 1), d) * 86400 + h * 3600 + mi * 60 + s);
  } else if (!makeTime(fieldsOf(y, m, d, h, mi, s), local)) {
    // An instant before 1970 is printed from the clamped fields as read, without applying the
    // zone.
    return format(out, "%4d-%02d-%02dT%02d:%02d:%02d", y, m + 1, d, h, mi, s);
  }
  time_t result = local;
  if (!zone.empty()) {
    long offset = strcasecmp(zone.c_str(), "GMT") == 0 ? 0 : strtol(zone.c_str(), nullptr, 10);
    // A zone is four digits: a longer number is no zone, like a name.
    if (offset < -9999 || offset > 9999) offset = 0;
    // Division and remainder both round towards zero, so hours and minutes keep the zone's sign:
    // -0530 gives -5 * 3600 - 30 * 60 = -19800, and subtracting that moves the time 5.5 hours
    // later. A zone name reads as 0 and so counts as UTC.
    long offsetSeconds = (offset / 100) * 3600 + (offset % 100) * 60;
    time_t utc = local - offsetSeconds;
    // When the shift would reach 1970-01-01T00:00:00 or earlier, the unshifted local time stands.
    if (utc > 0) result = utc;
  }
  if (result >= 0 && result <= kLastFourDigitSecond) return writePlainISO(result, out);
  return writeISO(utcFields(result), out);
}

int HeaderTimeToISO(const char* text, std::span<char> out) {
  if (!text || out.empty()) return 0;
  FieldReader reader(text);
  std::string hour, minute, day, month;
  if (!reader.Take(":", hour) || !reader.Take(" ", minute) || !reader.Take(" ", day) || !reader.Take(", ", month))
    return 0;
  // Whatever follows the month's ", " is the year, of which number() reads the leading digits.
  int y = applyYearRule(number(reader.Rest()));
  // The fields are printed without going through the calendar, so "14:30 31 Feb, 2024" keeps its
  // day 31. Seconds in the text are dropped: they stay in the minute field, where number() stops
  // at the colon.
  return format(out, "%4d-%02d-%02dT%02d:%02d:%02d", y, MonthNameToIndex(month.c_str()) + 1, ClampDay(number(day)),
                ClampHour(number(hour)), ClampMinute(number(minute)), 0);
}

// Returns 0 for a refused text, the same value as 1970-01-01 00:00, and a negative number for
// earlier dates. Days past the month's end carry over here.
int64_t HeaderTimeToUnixTime(const char* text) {
  if (!text) return 0;
  FieldReader reader(text);
  std::string hour, minute, second = "0", day, month;
  if (!reader.Take(":", hour)) return 0;
  // A second colon after the hour marks the form with seconds; without one, second keeps its "0".
  if (reader.Rest().find(':') != std::string::npos) {
    if (!reader.Take(":", minute) || !reader.Take(" ", second)) return 0;
  } else if (!reader.Take(" ", minute)) {
    return 0;
  }
  if (!reader.Take(" ", day) || !reader.Take(", ", month)) return 0;
  int y = applyYearRule(number(reader.Rest()));
  return TimeFieldsToUnixTime(fieldsOf(y, ClampMonthIndex(MonthNameToIndex(month.c_str())), ClampDay(number(day)),
                                       ClampHour(number(hour)), ClampMinute(number(minute)),
                                       ClampSecond(number(second))));
}

int UnixTimeToHeaderTime(int64_t seconds, std::span<char> out) {
  if (out.empty()) return 0;
  struct tm f = utcFields(static_cast<time_t>(seconds));
  char month[4];
  MonthIndexToName(ClampMonthIndex(f.tm_mon), month);
  int second = ClampSecond(f.tm_sec);
  // Seconds appear only when they are not zero, as in "10:15 05 Mar, 2024"; HeaderTimeToUnixTime
  // reads both forms.
  if (second != 0)
    return format(out, "%02d:%02d:%02d %02d %s, %4d", ClampHour(f.tm_hour), ClampMinute(f.tm_min), second,
                  ClampDay(f.tm_mday), month, f.tm_year + 1900);
  return format(out, "%02d:%02d %02d %s, %4d", ClampHour(f.tm_hour), ClampMinute(f.tm_min), ClampDay(f.tm_mday),
                month, f.tm_year + 1900);
}

int64_t TimeFieldsToUnixTime(const struct tm& fields) {
  // timegm rewrites the fields it is given, so it works on a copy and the caller's stay as they
  // were.
  struct tm copy = fields;
  copy.tm_isdst = 0;
  return static_cast<int64_t>(timegm(&copy));
}

namespace {

bool isoFields(const char* text, struct tm& fields) {
  // Only the length is checked, not the separators or ranges. Month 13 therefore passes and timegm
  // turns it into January of the next year.
  if (!text || strlen(text) != 19) return false;
  auto part = [&](int at, int length) { return number(std::string(text + at, static_cast<size_t>(length))); };
  fields = fieldsOf(part(0, 4), part(5, 2) - 1, part(8, 2), part(11, 2), part(14, 2), part(17, 2));
  return true;
}

}  // namespace

int64_t ISODateToUnixTime(const char* text) {
  struct tm fields {};
  if (!isoFields(text, fields)) return 0;
  return TimeFieldsToUnixTime(fields);
}

int ISODateToIMAPDate(const char* text, std::span<char> out) {
  struct tm fields {};
  if (!isoFields(text, fields)) return 0;
  time_t seconds;
  if (!makeTime(fields, seconds)) return 0;
  // This comes after the date checks, so a null out still learns whether the date is valid and not
  // before 1970.
  if (out.data() == nullptr) return 1;
  struct tm f = utcFields(seconds);
  return format(out, "%02d-%s-%04d %02d:%02d:%02d +0000", f.tm_mday, kMonths[f.tm_mon], f.tm_year + 1900, f.tm_hour,
                f.tm_min, f.tm_sec);
}

int IMAPDateToRFC822(const char* text, std::span<char> out) {
  if (!text || out.empty()) return 0;
  FieldReader reader(text);
  std::string day, month, year, hour, minute, second;
  if (!reader.Take("-", day) || !reader.Take("-", month) || !reader.Take(" ", year) || !reader.Take(":", hour) ||
      !reader.Take(":", minute) || !reader.Take(" ", second))
    return 0;
  std::string rest = reader.Rest();
  if (rest.empty()) return 0;
  std::string zone = cutAtSpace(rest);

  struct tm fields = fieldsOf(applyYearRule(number(year)), MonthNameToIndex(month.c_str()), ClampDay(number(day)),
                              ClampHour(number(hour)), ClampMinute(number(minute)), ClampSecond(number(second)));
  time_t seconds;
  if (!makeTime(fields, seconds)) {
    if (!format(out, "%s", text)) return 0;
    for (char* p = out.data(); *p; ++p)
      if (*p == '-') *p = ' ';
    return 1;
  }
  struct tm f = utcFields(seconds);
  // The time is not shifted: the zone is appended as written and the instant serves only to find
  // the weekday. "05-Mar-2024 10:15:30 +0200" gives "Tue, 05 Mar 2024 10:15:30 +0200".
  return format(out, "%s, %02d %s %04d %02d:%02d:%02d%s%s", kDays[f.tm_wday], f.tm_mday, kMonths[f.tm_mon],
                f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, zone.empty() ? "" : " ", zone.c_str());
}

int UnixTimeToFileTime(int64_t seconds, uint64_t* fileTime) {
  if (fileTime) *fileTime = static_cast<uint64_t>(seconds * kTicksPerSecond + kFileTimeOf1970);
  return 1;
}

int64_t FileTimeToUnixTime(uint64_t fileTime) {
  // Rounds towards zero, unlike FileTimeToISO: half a second before 1970 gives 0 here but
  // 1969-12-31T23:59:59 there.
  return (static_cast<int64_t>(fileTime) - kFileTimeOf1970) / kTicksPerSecond;
}

int FileTimeToISO(uint64_t fileTime, std::span<char> out) {
  // A larger value would turn negative in the signed arithmetic below. On this refusal out is left
  // untouched.
  if (out.empty() || fileTime > static_cast<uint64_t>(INT64_MAX)) return 0;
  int64_t seconds = floorDivide(static_cast<int64_t>(fileTime) - kFileTimeOf1970, kTicksPerSecond);
  return writeISO(utcFields(static_cast<time_t>(seconds)), out);
}

int FileTimeToVariantDate(uint64_t fileTime, StoreVariant* out) {
  if (!out || fileTime > static_cast<uint64_t>(INT64_MAX)) return 0;
  constexpr int64_t kDaysFrom1601To1899 = 109205;  // 1601-01-01 to 1899-12-30
  int64_t seconds = static_cast<int64_t>(fileTime) / kTicksPerSecond;  // whole seconds, as the system converts
  // For 1970-01-01 this is 134774 - 109205 = 25569. Noon on 1899-12-29 has day -1 and fraction
  // 0.5, which are stored as -1.5.
  int64_t days = seconds / 86400 - kDaysFrom1601To1899;
  double fraction = static_cast<double>(seconds % 86400) / 86400.0;
  // The date fills 8 of the union's 16 bytes; clearing first leaves the rest and the reserved
  // fields zero.
  memset(out, 0, sizeof *out);
  out->vt = kVariantDate;
  // Before 1899-12-30 the day count goes negative while the time of day still
  // counts forward, as variant dates are laid out.
  out->date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return 1;
}

}  // namespace zv::store
