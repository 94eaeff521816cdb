// Events of the filter list.
#include "providers/tab/filters/filter_events.h"

#include <vector>

#include "common/event_report.h"
#include "platform/eventlog.h"
#include "platform/paths.h"

namespace zv::mftd {

void ReportFilterEvent(const char* source, const std::string& message) {
  // Taken first, before anything below can change it.
  int lastError = static_cast<int>(zv::path::lastError());
  std::vector<std::string> strings{std::string(source) + " error: " + std::to_string(lastError), message + "\n"};
  zv::eventlog::write(EVENTLOG_INFORMATION_TYPE_CODE, source, ZV_EVENT_DETAIL, strings);
}

}  // namespace zv::mftd
