// A stand-in postoffice front for the automation tests. Every call appends
// one line to the file named by AUTOMATION_PROBE_LOG: the export, the host
// selected at that moment and the bytes it received (hex), before it
// changes anything. It then answers in a way a test can predict: result 0
// when the record's first text starts with "none", else 1; ASCII letters of
// every text upper-cased and every integer raised by 1000 (2000 in the
// second record of an Edit); a position argument raised by 1.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/export.h"
#include "providers/interfaces/po_records.h"

namespace {

std::string currentHost;

std::string hexOf(const void* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<const unsigned char*>(bytes)[i];
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void logLine(const std::string& line) {
  const char* path = std::getenv("AUTOMATION_PROBE_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void logCall(const char* name, const void* first, size_t firstSize, const void* second = nullptr,
             size_t secondSize = 0) {
  std::string line = std::string(name) + " host=" + currentHost + " " + hexOf(first, firstSize);
  if (second != nullptr) line += " " + hexOf(second, secondSize);
  logLine(line);
}

void upper(char* field, size_t width) {
  for (size_t i = 0; i < width && field[i] != '\0'; ++i)
    field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(field[i])));
}

void change(PostofficeRecord* r, int32_t by) {
  upper(r->Name, sizeof r->Name);
  upper(r->Account, sizeof r->Account);
  r->Status += by;
}

void change(MailboxRecord* r, int32_t by) {
  upper(r->Postoffice, sizeof r->Postoffice);
  upper(r->Mailbox, sizeof r->Mailbox);
  upper(r->RedirectAddress, sizeof r->RedirectAddress);
  r->RedirectStatus += by;
  r->Status += by;
  r->SizeLimit += by;
  r->Size += by;
}

int resultFor(const char* firstText) { return std::strncmp(firstText, "none", 4) == 0 ? 0 : 1; }

template <class Record>
int recordCall(const char* name, Record* r, const char* firstText) {
  logCall(name, r, sizeof *r);
  int result = resultFor(firstText);
  change(r, 1000);
  return result;
}

template <class Record>
int editCall(const char* name, Record* match, Record* values, const char* firstText) {
  logCall(name, match, sizeof *match, values, sizeof *values);
  int result = resultFor(firstText);
  change(match, 1000);
  change(values, 2000);
  return result;
}

}  // namespace

ZV_EXTERN_C int SetCurrentHost(const char* host) {
  currentHost = host;
  logLine("SetCurrentHost " + hexOf(host, std::strlen(host) + 1));
  return 1;
}

#define PROBE_RECORD_EXPORT(name, Record, text) \
  ZV_EXTERN_C int name(Record* r) { return recordCall(#name, r, r->text); }

PROBE_RECORD_EXPORT(PostofficeFindFirst, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeFindNext, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeGet, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeAdd, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(PostofficeRemove, PostofficeRecord, Name)
PROBE_RECORD_EXPORT(MailboxFindFirst, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxFindNext, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxGet, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxAdd, MailboxRecord, Postoffice)
PROBE_RECORD_EXPORT(MailboxRemove, MailboxRecord, Postoffice)

ZV_EXTERN_C int PostofficeEdit(PostofficeRecord* match, PostofficeRecord* values) {
  return editCall("PostofficeEdit", match, values, match->Name);
}
ZV_EXTERN_C int MailboxEdit(MailboxRecord* match, MailboxRecord* values) {
  return editCall("MailboxEdit", match, values, match->Postoffice);
}

// The count is the number the postoffice name spells.
ZV_EXTERN_C int MailboxGetLength(MailboxRecord* r) {
  logCall("MailboxGetLength", r, sizeof *r);
  int count = std::atoi(r->Postoffice);
  change(r, 1000);
  return count;
}

// Positions 1 to 3 exist.
ZV_EXTERN_C int MailboxGetByPosition(MailboxRecord* r, int32_t* position) {
  logCall("MailboxGetByPosition", r, sizeof *r, position, sizeof *position);
  int result = *position >= 1 && *position <= 3 ? 1 : 0;
  change(r, 1000);
  *position += 1;
  return result;
}

ZV_EXTERN_C int MailboxSetPosition(int32_t* position) {
  logCall("MailboxSetPosition", position, sizeof *position);
  int result = *position * 10;
  *position += 1;
  return result;
}
