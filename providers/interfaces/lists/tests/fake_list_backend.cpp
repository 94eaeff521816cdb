// fakelistbackend: a stand-in list backend for the list front tests. Every
// call appends one line to the file named by FAKE_PO_BACKEND_LOG (the call
// log of the front test support):
//   <export> <address of arg 1> <address of arg 2 or -> <hex of arg 1> <hex of arg 2 or ->
// Calls return 1; Get, FindFirst and FindNext fill the record. A record whose
// first text field is "fail" gets -1 and is left alone. ListMemberFindNext is
// deliberately missing. SetLoggingFunction answers 1 for a callback, 2 for none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/export.h"
#include "providers/interfaces/lists/list_records.h"

namespace {

std::string hexOf(const void* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

void logCall(const char* name, const void* first, size_t firstSize, const void* second = nullptr,
             size_t secondSize = 0) {
  const char* path = getenv("FAKE_PO_BACKEND_LOG");
  if (path == nullptr) return;
  FILE* log = fopen(path, "a");
  if (log == nullptr) return;
  char secondAddress[32] = "-";
  if (second != nullptr) snprintf(secondAddress, sizeof secondAddress, "%p", second);
  fprintf(log, "%s %p %s %s %s\n", name, first, secondAddress, hexOf(first, firstSize).c_str(),
          second ? hexOf(second, secondSize).c_str() : "-");
  fclose(log);
}

void fill(ListRecord* r) {
  snprintf(r->ListName, sizeof r->ListName, "found-list");
  snprintf(r->Owner, sizeof r->Owner, "owner@example.com");
  r->MaxMessageSize = 512;
}
void fill(ListMemberRecord* r) { snprintf(r->Address, sizeof r->Address, "member@example.com"); }

template <class Record>
bool asksToFail(const Record* r) {
  return strcmp(reinterpret_cast<const char*>(r), "fail") == 0;
}

template <class Record>
int plainCall(const char* name, Record* r) {
  logCall(name, r, sizeof *r);
  return asksToFail(r) ? -1 : 1;
}

template <class Record>
int fillingCall(const char* name, Record* r) {
  logCall(name, r, sizeof *r);
  if (asksToFail(r)) return -1;
  fill(r);
  return 1;
}

template <class Record>
int editCall(const char* name, Record* match, Record* values) {
  logCall(name, match, sizeof *match, values, sizeof *values);
  return asksToFail(match) ? -1 : 1;
}

}  // namespace

#define FAKE_FAMILY(Entity, Record)                                                                 \
  ZV_EXTERN_C int Entity##Add(Record* r) { return plainCall(#Entity "Add", r); }                    \
  ZV_EXTERN_C int Entity##Remove(Record* r) { return plainCall(#Entity "Remove", r); }              \
  ZV_EXTERN_C int Entity##Edit(Record* m, Record* v) { return editCall(#Entity "Edit", m, v); }     \
  ZV_EXTERN_C int Entity##Get(Record* r) { return fillingCall(#Entity "Get", r); }                  \
  ZV_EXTERN_C int Entity##FindFirst(Record* r) { return fillingCall(#Entity "FindFirst", r); }

FAKE_FAMILY(List, ListRecord)
FAKE_FAMILY(ListMember, ListMemberRecord)
ZV_EXTERN_C int ListFindNext(ListRecord* r) { return fillingCall("ListFindNext", r); }

using LoggingCallback = void (*)(intptr_t, intptr_t, intptr_t, int, const char*);

ZV_EXTERN_C int SetLoggingFunction(intptr_t callerValue, LoggingCallback callback, intptr_t extra1, intptr_t extra2) {
  intptr_t values[4] = {callerValue, reinterpret_cast<intptr_t>(callback), extra1, extra2};
  logCall("SetLoggingFunction", values, sizeof values);
  return callback == nullptr ? 2 : 1;
}
