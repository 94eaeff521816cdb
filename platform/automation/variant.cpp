// Variant values and their conversions.
#include "platform/automation/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/automation/automation_error.h"

namespace zv::automation {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The two ends move towards each other and stop where they meet, so a text of blanks alone gives
// an empty string.
std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Both texts must end at the same index, so "Tru" does not equal "True". The casts matter because
// tolower is undefined for negative char values.
bool equalsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

// The number a text spells (decimal with fraction and exponent, or &H / &O
// integers); a type mismatch for anything else.
double numberOfText(const std::string& original) {
  std::string text = trimmed(original);
  // A bare "&H" has only two characters, so it skips this branch and fails below on the '&'.
  if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h' || text[1] == 'O' || text[1] == 'o')) {
    int base = (text[1] == 'H' || text[1] == 'h') ? 16 : 8;
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would otherwise look
    // like a new one.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str() + 2, &end, base);
    // strtoull accepts a sign of its own, which is refused here, and it stops at the first foreign
    // digit: "&H1G" leaves end at the G.
    if (*end != '\0' || text[2] == '-' || text[2] == '+') raise(kTypeMismatch);
    // Thirty-two bits are the limit: &HFFFFFFFF passes and becomes -1, while &H100000000
    // overflows.
    if (errno == ERANGE || v > 0xFFFFFFFFull) raise(kOverflow);
    // Hexadecimal literals of eight digits are two's complement Longs.
    return v > 0x7FFFFFFFull ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                             : static_cast<double>(v);
  }
  if (text.empty()) raise(kTypeMismatch);
  // strtod would also take "inf", "nan" and hexadecimal floats.
  for (char c : text)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      raise(kTypeMismatch);
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The character check lets malformed numbers through, and this catches them: "1e" leaves the 'e'
  // unread, and "-" yields no number at all.
  if (end == text.c_str() || *end != '\0') raise(kTypeMismatch);
  // A text such as "1e999" is well formed, but strtod returns infinity for it.
  if (!std::isfinite(v)) raise(kOverflow);
  return v;
}

// Round half to even, as CLng and CInt do.
double roundedHalfEven(double v) {
  double r = std::round(v);
  // Only exact halves are redone, since std::round takes them away from zero. For 2.5, half is
  // 1.25, which rounds to 1 and doubles to 2; for 3.5, half is 1.75, which gives 4.
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return r;
}

int32_t toLongChecked(double v) {
  double r = roundedHalfEven(v);
  // The range is tested after rounding, so 2147483647.4 fits and 2147483647.5 overflows. The
  // negated form also rejects NaN, for which both comparisons are false.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(kOverflow);
  return static_cast<int32_t>(r);
}

// Days since 1 March of year 0 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  // z arrives as days since 1 January 1970; the shift moves the origin to 1 March of year 0. With
  // years starting in March, the leap day comes last and does not disturb the month arithmetic.
  z += 719468;
  // An era is 400 years, or 146097 days. Division truncates towards zero, so negative days are
  // shifted first to round down and keep doe within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 0 of the Unix epoch has yy 1969 and doy 306, which gives mp
  // 10, hence d 1 and m 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one: 1969 becomes 1970
  // in the case above.
  y = static_cast<int>(yy + (m <= 2));
}

std::string dateText(double oleDate) {
  // The time is the size of the fraction even before the base date: -1.25 is 29 December 1899 at
  // 6:00 AM, not a quarter day before it. Hence trunc and fabs instead of floor.
  double fraction = std::fabs(oleDate - std::trunc(oleDate));
  // 30 December 1899 is day -25569 of the Unix epoch.
  int64_t unixDays = static_cast<int64_t>(std::trunc(oleDate)) - 25569;
  int y;
  unsigned m, d;
  civilFromDays(unixDays, y, m, d);
  long seconds = std::lround(fraction * 86400.0);
  char out[64];
  if (seconds == 0) {
    std::snprintf(out, sizeof out, "%u/%u/%d", m, d, y);
  } else {
    // Hours 0 and 12 both print as 12: a fraction of 0.5 gives 43200 seconds, h 12, and "12:00:00
    // PM". Midnight itself took the branch above and prints the date alone.
    long h = seconds / 3600, mi = (seconds / 60) % 60, s = seconds % 60;
    std::snprintf(out, sizeof out, "%u/%u/%d %ld:%02ld:%02ld %s", m, d, y, h % 12 == 0 ? 12 : h % 12, mi, s,
                  h < 12 ? "AM" : "PM");
  }
  return out;
}

}  // namespace

// The factories set the type and at most one value field. The others keep their defaults, so raw
// access to the wrong field reads 0, an empty text or a null object.
Variant Variant::integer(int16_t n) {
  Variant v;
  v.type_ = Type::Integer;
  v.number_ = n;
  return v;
}
Variant Variant::longValue(int32_t n) {
  Variant v;
  v.type_ = Type::Long;
  v.number_ = n;
  return v;
}
Variant Variant::boolean(bool b) {
  Variant v;
  v.type_ = Type::Boolean;
  // True is -1, so toLong gives -1 for it, while toText spells the word.
  v.number_ = b ? -1 : 0;
  return v;
}
Variant Variant::text(std::string s) {
  Variant v;
  v.type_ = Type::String;
  v.text_ = std::move(s);
  return v;
}
Variant Variant::date(double oleDate) {
  Variant v;
  v.type_ = Type::Date;
  v.date_ = oleDate;
  return v;
}
Variant Variant::object(ObjectRef o) {
  Variant v;
  v.type_ = Type::Object;
  v.object_ = std::move(o);
  return v;
}
Variant Variant::missing() {
  Variant v;
  v.type_ = Type::Missing;
  return v;
}

int32_t Variant::toLong() const {
  switch (type_) {
    case Type::Empty: return 0;
    case Type::Integer:
    case Type::Long:
    case Type::Boolean: return number_;
    // Dates and texts round half to even: a date of 1.5 gives 2, and so does the text "2.5".
    case Type::Date: return toLongChecked(date_);
    case Type::String: return toLongChecked(numberOfText(text_));
    case Type::Object:
    case Type::Missing: break;
  }
  raise(kTypeMismatch);
}

int16_t Variant::toInteger() const {
  double v;
  switch (type_) {
    case Type::Date: v = date_; break;
    case Type::String: v = numberOfText(text_); break;
    // Object and Missing also come this way and raise the mismatch inside toLong. A Long of 40000
    // passes toLong and overflows at the check below.
    default: v = toLong(); break;
  }
  double r = roundedHalfEven(v);
  if (!(r >= -32768.0 && r <= 32767.0)) raise(kOverflow);
  return static_cast<int16_t>(r);
}

bool Variant::toBool() const {
  switch (type_) {
    case Type::Empty: return false;
    case Type::Integer:
    case Type::Long:
    case Type::Boolean: return number_ != 0;
    case Type::Date: return date_ != 0;
    case Type::String: {
      std::string t = trimmed(text_);
      // The words are tried first, because numberOfText would raise on them. Other texts count as
      // numbers without rounding: "0.4" is true, "0" is false, and "yes" or an empty text is a
      // mismatch.
      if (equalsNoCase(t, "True")) return true;
      if (equalsNoCase(t, "False")) return false;
      return numberOfText(t) != 0;
    }
    case Type::Object:
    case Type::Missing: break;
  }
  raise(kTypeMismatch);
}

std::string Variant::toText() const {
  switch (type_) {
    case Type::Empty: return {};
    case Type::Integer:
    case Type::Long: return std::to_string(number_);
    case Type::Boolean: return number_ != 0 ? "True" : "False";
    case Type::Date: return dateText(date_);
    case Type::String: return text_;
    case Type::Object:
    case Type::Missing: break;
  }
  raise(kTypeMismatch);
}

Variant Variant::as(Type type) const {
  switch (type) {
    case Type::Integer: return integer(toInteger());
    case Type::Long: return longValue(toLong());
    case Type::Boolean: return boolean(toBool());
    case Type::String: return text(toText());
    case Type::Date:
      if (type_ == Type::Date) return *this;
      // Values that are not dates pass through toLong, so the result is a whole day without a
      // time.
      return date(static_cast<double>(toLong()));
    case Type::Object:
      // Nothing converts to an object, and the error differs from the type mismatch of the other
      // targets.
      if (type_ != Type::Object) raise(kObjectRequired);
      return *this;
    case Type::Empty:
    case Type::Missing: break;
  }
  return *this;
}

const char* Variant::typeName() const {
  switch (type_) {
    case Type::Empty: return "Empty";
    case Type::Integer: return "Integer";
    case Type::Long: return "Long";
    case Type::Boolean: return "Boolean";
    case Type::String: return "String";
    case Type::Date: return "Date";
    case Type::Object: return "Object";
    case Type::Missing: return "Error";
  }
  return "Unknown";
}

bool operator==(const Variant& a, const Variant& b) {
  // No conversion takes place: Integer 1 and Long 1 are unequal. Texts compare byte by byte with
  // case, objects by identity.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Missing: return true;
    case Variant::Type::Integer:
    case Variant::Type::Long:
    case Variant::Type::Boolean: return a.rawNumber() == b.rawNumber();
    case Variant::Type::Date: return a.rawDate() == b.rawDate();
    case Variant::Type::String: return a.rawText() == b.rawText();
    case Variant::Type::Object: return a.rawObject() == b.rawObject();
  }
  return false;
}

const char* standardDescription(int32_t number) {
  switch (number) {
    case kOverflow: return "Overflow";
    case kInvalidArgument: return "Invalid procedure call or argument";
    case kTypeMismatch: return "Type mismatch";
    case kDllLoadFailed: return "Error in loading DLL";
    case kObjectRequired: return "Object required";
    case kCannotCreateObject: return "Can't create object";
    case kMemberNotFound: return "Object doesn't support this property or method";
    case kArgumentNotOptional: return "Argument not optional";
    case kWrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    case kDllEntryPointMissing: return "Can't find DLL entry point";
    case kRemotePermissionDenied: return "Permission denied";
    case kRemoteUnavailable: return "The remote server machine does not exist or is unavailable";
  }
  return "Automation error";
}

// Never returns, which is why toLong and the other conversions can end in a call to it without a
// return value.
void raise(int32_t number, const std::string& source) {
  throw AutomationError(number, source, standardDescription(number));
}

}  // namespace zv::automation
