// smtpprobebackend: a stand-in SMTP configuration backend for the front
// tests. It exports Initialize (7) and UnInitialize (8), SMTPAccessGet and
// SMTPAccessEdit (which note the buffers they were handed and fill nothing),
// and ProbeLastCall, through which a test reads what the last call received.
#include <cstdint>
#include <cstring>

#include "platform/export.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace {
const char* lastName = "";
const void* lastFirst = nullptr;
const void* lastSecond = nullptr;

int note(const char* name, const void* first, const void* second, int result) {
  lastName = name;
  lastFirst = first;
  lastSecond = second;
  return result;
}
}  // namespace

ZV_EXTERN_C int Initialize() { return note("Initialize", nullptr, nullptr, 7); }
ZV_EXTERN_C int UnInitialize() { return note("UnInitialize", nullptr, nullptr, 8); }
ZV_EXTERN_C int SMTPAccessGet(SMTPAccessRecord* record) { return note("SMTPAccessGet", record, nullptr, 3); }
ZV_EXTERN_C int SMTPAccessEdit(SMTPAccessRecord* match, SMTPAccessRecord* values) {
  return note("SMTPAccessEdit", match, values, 4);
}

ZV_EXTERN_C const char* ProbeLastCall(const void** first, const void** second) {
  *first = lastFirst;
  *second = lastSecond;
  return lastName;
}
