// The date forms that meet in a mailbox and the conversions between them:
// the RFC 822 `Date:` header, the IMAP internal date, the store's ISO form
// kept in folder indexes ("%Y-%m-%dT%H:%M:%S", UTC), the header time of
// appointments and tasks, Unix seconds and Windows file times. Plain
// functions without state; none depends on the machine's time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

extern "C" {

// The variant that FileTimeToVariantDate fills: type 7 (date) with the date
// as days since 1899-12-30, the time of day as the fraction.
struct StoreVariant {
  uint16_t vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    double date;
    int64_t llVal;
    int32_t lVal;
    void* pointer;
    uint8_t bytes[16];
  };
};

}  // extern "C"

static_assert(sizeof(StoreVariant) == 24);

namespace zv::store {

constexpr uint16_t kVariantDate = 7;
// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;

// Day and month names: "Sun".."Sat", "Jan".."Dec", looked up without case.
int DayNameToIndex(const char* name);        // 0-5 Sun-Fri, anything else 6
const char* DayIndexToName(int index);        // null outside 0-6
int MonthNameToIndex(const char* name);      // 0-10 Jan-Nov, anything else 11
int MonthIndexToName(int index, std::span<char> out);  // "Dec" outside 0-10; 1 (0 when out is under 4 bytes)

int ClampSecond(int value);       // 0-59, else 0
int ClampMinute(int value);       // 0-59, else 0
int ClampHour(int value);         // 0-24 (24 kept), else 0
int ClampDay(int value);          // 1-31, else 1
int ClampMonthNumber(int value);  // 1-12, else 1
int ClampMonthIndex(int value);   // 0-11, else 0

// A result that does not fit out (128 bytes always do) is refused: 0 and an
// empty out.
int RFC822DateToISO(const char* text, std::span<char> out);
int HeaderTimeToISO(const char* text, std::span<char> out);
int64_t HeaderTimeToUnixTime(const char* text);
int UnixTimeToHeaderTime(int64_t seconds, std::span<char> out);
int64_t TimeFieldsToUnixTime(const struct tm& fields);
int64_t ISODateToUnixTime(const char* text);
int ISODateToIMAPDate(const char* text, std::span<char> out);  // out may be null (checks the date only)
int IMAPDateToRFC822(const char* text, std::span<char> out);

int UnixTimeToFileTime(int64_t seconds, uint64_t* fileTime);
int64_t FileTimeToUnixTime(uint64_t fileTime);
int FileTimeToISO(uint64_t fileTime, std::span<char> out);
int FileTimeToVariantDate(uint64_t fileTime, StoreVariant* out);

}  // namespace zv::store
