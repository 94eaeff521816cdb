// fakepobackend: a stand-in postoffice backend for the front tests. Every
// call appends one line to the file named by FAKE_PO_BACKEND_LOG:
//   <export> <address of arg 1> <address of arg 2 or -> <hex of arg 1> <hex of arg 2 or ->
// Record calls return 1 and fill the record for Get, FindFirst and FindNext;
// a record whose first text field is "fail" gets -1 and is left alone.
// GetLength returns 42. GroupMemberFindNext is deliberately missing.
// SetLoggingFunction keeps the first callback: 1; later callbacks: 0; null: 2.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/export.h"
#include "providers/interfaces/po_records.h"

namespace {

// Two lowercase digits per byte, high half first, so the byte 0x2a gives "2a". The bytes are read
// as unsigned char, which keeps the shift from producing a negative index into the digit table. A
// size of zero gives an empty text.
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

// The log is opened for appending and closed again within the call, so a line is complete in the
// file by the time the export returns. With the variable unset, or a file that cannot be opened,
// the call goes unlogged and the export still answers as usual.
void logCall(const char* name, const void* first, size_t firstSize, const void* second = nullptr,
             size_t secondSize = 0) {
  const char* path = getenv("FAKE_PO_BACKEND_LOG");
  if (path == nullptr) return;
  FILE* log = fopen(path, "a");
  if (log == nullptr) return;
  std::string secondAddress = "-";
  if (second != nullptr) {
    char text[32];
    snprintf(text, sizeof text, "%p", second);
    secondAddress = text;
  }
  fprintf(log, "%s %p %s %s %s\n", name, first, secondAddress.c_str(), hexOf(first, firstSize).c_str(),
          second ? hexOf(second, secondSize).c_str() : "-");
  fclose(log);
}

// N comes from the array itself, so a text too long for its field is cut and still terminated.
// Bytes after the terminator keep what the caller had there.
template <size_t N>
void setText(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text);
}

// The fill overloads are chosen by record type from fillingCall. They set just the members named
// here; the rest of the caller's record goes back as it came.
void fill(PostofficeRecord* r) {
  setText(r->Name, "found-postoffice");
  r->Status = 7;
  setText(r->Account, "found-account");
}
void fill(MailboxRecord* r) {
  setText(r->Mailbox, "found-mailbox");
  setText(r->RedirectAddress, "[SMTP:found@example.com]");
  r->RedirectStatus = 1;
  r->Status = 1;
  r->SizeLimit = 2048;
  r->Size = -1;
}
void fill(GroupRecord* r) {
  setText(r->RecipientAddress, "group@example.com");
  setText(r->GroupName, "found-group");
  setText(r->GroupFile, "found.grp");
  r->GroupStatus = 1;
}
void fill(GroupMemberRecord* r) { setText(r->Address, "member@example.com"); }

// Reads the start of the record as a C string, so it depends on the record type beginning with a
// terminated text field. The match is exact and case-sensitive.
template <class Record>
bool asksToFail(const Record* r) {
  return strcmp(reinterpret_cast<const char*>(r), "fail") == 0;
}

template <class Record>
int readOnlyCall(const char* name, Record* r) {
  logCall(name, r, sizeof *r);
  return asksToFail(r) ? -1 : 1;
}

// Logging comes before fill, so the hex shows the record as the front passed it in and not the
// answer.
template <class Record>
int fillingCall(const char* name, Record* r) {
  logCall(name, r, sizeof *r);
  if (asksToFail(r)) return -1;
  fill(r);
  return 1;
}

// Both records are logged, but the match record alone decides failure: "fail" in the new values
// still gives 1.
template <class Record>
int editCall(const char* name, Record* match, Record* values) {
  logCall(name, match, sizeof *match, values, sizeof *values);
  return asksToFail(match) ? -1 : 1;
}

}  // namespace

// The name is pasted for the export and quoted for the log, so FAKE_FAMILY(Group, GroupRecord)
// defines GroupAdd, which logs as "GroupAdd". FindNext stays out of the family because adding it
// here would give GroupMember one too.
#define FAKE_FAMILY(Entity, Record)                                                                      \
  ZV_EXTERN_C int Entity##Add(Record* r) { return readOnlyCall(#Entity "Add", r); }                      \
  ZV_EXTERN_C int Entity##Remove(Record* r) { return readOnlyCall(#Entity "Remove", r); }                \
  ZV_EXTERN_C int Entity##Edit(Record* m, Record* v) { return editCall(#Entity "Edit", m, v); }          \
  ZV_EXTERN_C int Entity##Get(Record* r) { return fillingCall(#Entity "Get", r); }                       \
  ZV_EXTERN_C int Entity##FindFirst(Record* r) { return fillingCall(#Entity "FindFirst", r); }

FAKE_FAMILY(Postoffice, PostofficeRecord)
FAKE_FAMILY(Mailbox, MailboxRecord)
FAKE_FAMILY(Group, GroupRecord)
FAKE_FAMILY(GroupMember, GroupMemberRecord)

ZV_EXTERN_C int PostofficeFindNext(PostofficeRecord* r) { return fillingCall("PostofficeFindNext", r); }
ZV_EXTERN_C int MailboxFindNext(MailboxRecord* r) { return fillingCall("MailboxFindNext", r); }
ZV_EXTERN_C int GroupFindNext(GroupRecord* r) { return fillingCall("GroupFindNext", r); }

// The position is logged as its raw four bytes in memory order: on a little-endian machine 2
// appears as 02000000.
ZV_EXTERN_C int PostofficeSetPosition(int32_t* position) {
  logCall("PostofficeSetPosition", position, sizeof *position);
  return 1;
}
ZV_EXTERN_C int MailboxSetPosition(int32_t* position) {
  logCall("MailboxSetPosition", position, sizeof *position);
  return 1;
}
ZV_EXTERN_C int PostofficeGetLength(PostofficeRecord* r) {
  logCall("PostofficeGetLength", r, sizeof *r);
  return 42;
}
ZV_EXTERN_C int MailboxGetLength(MailboxRecord* r) {
  logCall("MailboxGetLength", r, sizeof *r);
  return 42;
}
// Position 3 gives the name "mailbox-3". The log line is written first and so holds the caller's
// record, and "fail" has no effect on this call.
ZV_EXTERN_C int MailboxGetByPosition(MailboxRecord* r, int32_t* position) {
  logCall("MailboxGetByPosition", r, sizeof *r, position, sizeof *position);
  snprintf(r->Mailbox, sizeof r->Mailbox, "mailbox-%d", static_cast<int>(*position));
  return 1;
}

using LoggingCallback = void (*)(intptr_t, intptr_t, intptr_t, int, const char*);
namespace {
// Lasts as long as the library stays loaded; nothing here resets it.
LoggingCallback keptCallback = nullptr;
}

// The four arguments are packed into one block to fit a log line with a single hex column: 32
// bytes, or 64 digits, where pointers take 8 bytes. The logged address is that of the local block.
ZV_EXTERN_C int SetLoggingFunction(intptr_t callerValue, LoggingCallback callback, intptr_t extra1, intptr_t extra2) {
  char arguments[4 * sizeof(intptr_t)];
  intptr_t values[4] = {callerValue, reinterpret_cast<intptr_t>(callback), extra1, extra2};
  memcpy(arguments, values, sizeof arguments);
  logCall("SetLoggingFunction", arguments, sizeof arguments);
  // Null is tested before the kept callback, so it gives 2 even after one was stored, and it does
  // not clear the stored one.
  if (callback == nullptr) return 2;
  if (keptCallback != nullptr) return 0;
  keptCallback = callback;
  return 1;
}
