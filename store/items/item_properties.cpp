// Property types, conversions and the message property table.
#include "store/items/item_properties.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/api/dates.h"

namespace zv::store {
namespace {

constexpr PropertyRow kItemIdRows[] = {
    {"ZV_ITEM_ID", "@ID", kPropertyAnyText, kPropertyAnyText},
    {"ZV_ITEM_CLASS", "!CLASS", kPropertyInteger, kPropertyText},
};

constexpr PropertyRow kMessageRows[] = {
    {"PR_ZV_MODIFIEDDATE", "MODIFIEDDATE", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_MESSAGEDATE", "MESSAGEDATE", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_IMPORTANCE", "IMPORTANCE", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_FLAGSTATUS", "FLAGSTATUS", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_ATTACHMENTS", "ATTACHMENTS", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_FROM", "FROM", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_TO", "TO", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_CC", "CC", kPropertyAnyText, kPropertyAnyText},
    {"PR_SUBJECT", "SUBJECT", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_RECEIVED", "RECEIVED", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_READ", "READ", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_STATE", "STATE", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_SIZE", "SIZE", kPropertyAnyText, kPropertyAnyText},
    {"PR_ZV_CLASS", "CLASS", kPropertyAnyText, kPropertyAnyText},
};

void* allocate(size_t size) { return calloc(1, size); }

// A text's leading decimal number with an optional sign; 0 when none.
long leadingNumber(const char* text) { return strtol(text, nullptr, 10); }

void* decimalText(long long value) {
  char* text = static_cast<char*>(allocate(1024));
  if (text) snprintf(text, 1024, "%lld", value);
  return text;
}

}  // namespace

int PropertyTypeSize(int32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6: return 1024;
    case 3: return 8;
    case 7: return 4;
    case 8: return -1;
    default: return 0;
  }
}

int ConvertPropertyValue(int32_t storedType, int32_t valueType, const void* value, void** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!value || PropertyTypeSize(storedType) == 0 || PropertyTypeSize(valueType) == 0) return -1;
  if (storedType == valueType) {
    *out = const_cast<void*>(value);
    return 1;
  }
  const char* text = static_cast<const char*>(value);
  if ((storedType == 1 || storedType == 8) && valueType == 7) {
    auto* number = static_cast<int32_t*>(allocate(sizeof(int32_t)));
    if (!number) return -1;
    *number = static_cast<int32_t>(leadingNumber(text));
    *out = number;
    return 2;
  }
  if (storedType == 7 && (valueType == 1 || valueType == 8)) {
    // Decimal text either way: the integer's own bytes are no text.
    int32_t number;
    memcpy(&number, value, sizeof number);
    *out = decimalText(number);
    return *out ? 2 : -1;
  }
  if (storedType == 8 && valueType == 1) {
    // A type-1 value is handed over as 1024 bytes, so it gets a block of that size.
    char* copy = static_cast<char*>(allocate(1024));
    if (!copy) return -1;
    snprintf(copy, 1024, "%s", text);
    *out = copy;
    return 2;
  }
  if (storedType == 3 && valueType == 6) {
    uint64_t fileTime;
    memcpy(&fileTime, value, sizeof fileTime);
    *out = decimalText(FileTimeToUnixTime(fileTime));
    return *out ? 2 : -1;
  }
  if (storedType == 6 && valueType == 3) {
    auto* fileTime = static_cast<uint64_t*>(allocate(sizeof(uint64_t)));
    if (!fileTime) return -1;
    UnixTimeToFileTime(leadingNumber(text), fileTime);
    *out = fileTime;
    return 2;
  }
  return -1;
}

int LookupPropertyRow(std::span<const PropertyRow> rows, const char* name, PropertyMapEntry* entry) {
  if (entry) memset(entry, 0, sizeof *entry);
  if (!name) return 0;
  for (const PropertyRow& row : rows) {
    if (strcasecmp(row.name, name) != 0) continue;
    if (entry) {
      snprintf(entry->ElementName, sizeof entry->ElementName, "%s", row.element);
      entry->IndexFlag = 1;
      entry->ValueType = row.valueType;
      entry->StoredType = row.storedType;
      entry->Location = row.location;
    }
    return 1;
  }
  return 0;
}

int LookupItemIdProperty(const char* name, PropertyMapEntry* entry) { return LookupPropertyRow(kItemIdRows, name, entry); }

int LookupMessageProperty(const char* name, PropertyMapEntry* entry) {
  return LookupItemIdProperty(name, entry) || LookupPropertyRow(kMessageRows, name, entry) ? 1 : 0;
}

}  // namespace zv::store
