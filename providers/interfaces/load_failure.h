// What a front reports while loading its backend: when its area names no
// `Current Provider`, and when the backend library cannot be loaded. The
// fronts differ only in these texts and events, so they are kept as one table
// keyed by the front's own file name; a front without a row of its own gets
// the common one (a printed line when the backend cannot be loaded).
#pragma once

#include <cstdint>
#include <string_view>

namespace zv::front {

struct LoadFailureReport {
  const char* frontFileName;  // "ZVAIPO.DLL"; nullptr for the common row
  const char* eventSource;    // source of both events
  int eventType;
  uint32_t eventId;
  const char* eventCategory;  // handed to ReportEventLog, which ignores it

  // Event when `Current Provider` is missing; printf format taking the area
  // key (%s), the value name (%s) and the error code (%ld). nullptr: none.
  const char* missingProviderEvent;
  // True when a missing `Current Provider` ends loading without trying a
  // library at all.
  bool skipLoadWithoutProvider;

  // Printed on standard output when the backend cannot be loaded; nullptr: none.
  const char* loadFailedPrint;
  // Event when the backend cannot be loaded; printf format taking the path
  // (%s) and the error code (%ld). nullptr: none.
  const char* loadFailedEvent;
};

// The row of the front whose own file name is given (compared without regard
// to case), or the common row.
const LoadFailureReport& loadFailureReportFor(std::string_view frontFileName);

}  // namespace zv::front
