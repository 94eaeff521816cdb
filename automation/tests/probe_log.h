// What the stand-in fronts of the automation tests share: every call
// appends one line to the file named by AUTOMATION_PROBE_LOG (the export,
// the host selected at that moment and the bytes received, in hex) before
// the front changes anything; texts are upper-cased and integers raised so
// that a test can predict what comes back.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace probe {

inline std::string currentHost;

inline std::string hexOf(const void* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<const unsigned char*>(bytes)[i];
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline void logLine(const std::string& line) {
  const char* path = std::getenv("AUTOMATION_PROBE_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

inline void logCall(const char* name, const void* first, size_t firstSize, const void* second = nullptr,
                    size_t secondSize = 0) {
  std::string line = std::string(name) + " host=" + currentHost + " " + hexOf(first, firstSize);
  if (second != nullptr) line += " " + hexOf(second, secondSize);
  logLine(line);
}

inline void upper(char* field, size_t width) {
  for (size_t i = 0; i < width && field[i] != '\0'; ++i)
    field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(field[i])));
}

// 0 when the record's first text starts with "none", else 1.
inline int resultFor(const char* firstText) { return std::strncmp(firstText, "none", 4) == 0 ? 0 : 1; }

// A record call: logged, answered, then changed (change(record, 1000) must
// be visible where the template is used).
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

}  // namespace probe

#define PROBE_SET_CURRENT_HOST_EXPORT()                                          \
  ZV_EXTERN_C int SetCurrentHost(const char* host) {                            \
    probe::currentHost = host;                                                  \
    probe::logLine("SetCurrentHost " + probe::hexOf(host, std::strlen(host) + 1)); \
    return 1;                                                                   \
  }

#define PROBE_RECORD_EXPORT(name, Record, text) \
  ZV_EXTERN_C int name(Record* r) { return probe::recordCall(#name, r, r->text); }
#define PROBE_EDIT_EXPORT(name, Record, text) \
  ZV_EXTERN_C int name(Record* match, Record* values) { return probe::editCall(#name, match, values, match->text); }
// The six exports of one record family.
#define PROBE_FAMILY(Entity, Record, text)           \
  PROBE_RECORD_EXPORT(Entity##Get, Record, text)       \
  PROBE_RECORD_EXPORT(Entity##FindFirst, Record, text) \
  PROBE_RECORD_EXPORT(Entity##FindNext, Record, text)  \
  PROBE_RECORD_EXPORT(Entity##Add, Record, text)       \
  PROBE_RECORD_EXPORT(Entity##Remove, Record, text)    \
  PROBE_EDIT_EXPORT(Entity##Edit, Record, text)
