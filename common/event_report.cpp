// Writing one event to the event log under the library's display name, as
// every library of the suite reports its failures.
#include <cstdio>
#include <string>
#include <vector>

#include "common/event_report.h"
#include "platform/eventlog.h"
#include "platform/paths.h"

namespace {

constexpr size_t kSourceLimit = 255;

// Set once when the library loads; each library has its own copy.
std::string& libraryDisplayName() {
  static std::string name = "Zelvane";
  return name;
}

}  // namespace

void SetLibraryDisplayName(const char* name) { libraryDisplayName() = name && *name ? name : "Zelvane"; }

const char* GetLibraryDisplayName() { return libraryDisplayName().c_str(); }

void ReportEventLog(int type, const char* source, const char* /*category: not used*/, uint32_t eventId,
                    const char* text) {
  // Taken first, before any call below can change it.
  uint32_t lastError = zv::path::lastError();
  std::string sourceName = source && *source ? source : "Zelvane";
  if (sourceName.size() > kSourceLimit) sourceName.resize(kSourceLimit);
  char errorLine[512];
  snprintf(errorLine, sizeof errorLine, "%s error: %d", GetLibraryDisplayName(), static_cast<int>(lastError));
  std::vector<std::string> strings{errorLine, text ? text : ""};
  zv::eventlog::write(static_cast<uint16_t>(type), sourceName, eventId, strings);
}
