// A test stand-in for the Bayesian plug-in's entries: each call appends
// "<entry>\t<request>" to the file named by MTAFILTER_STANDIN_CALLS, and
// Execute scores every message MTAFILTER_STANDIN_SCORE (0.95 when unset).
// Built once more without CleanUp, for a library that lacks an entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void record(const char* entry, const char* request) {
  const char* path = std::getenv("MTAFILTER_STANDIN_CALLS");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\t%s\n", entry, request != nullptr ? request : "");
    std::fclose(file);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Initialize(const char* request, int, char* result, int*) {
  record("Initialize", request);
  if (result != nullptr) result[0] = '\0';
  return 1;
}

extern "C" __attribute__((visibility("default"))) int Execute(const char* request, int, char* result, int* length) {
  record("Execute", request);
  const char* score = std::getenv("MTAFILTER_STANDIN_SCORE");
  std::snprintf(result, length != nullptr && *length > 0 ? static_cast<size_t>(*length) : 1, "<SP>%s</SP>",
                score != nullptr ? score : "0.95");
  return 1;
}

#ifndef STANDIN_WITHOUT_CLEANUP
extern "C" __attribute__((visibility("default"))) int CleanUp(const char* request, int, char* result, int*) {
  record("CleanUp", request);
  if (result != nullptr) result[0] = '\0';
  return 1;
}
#endif
