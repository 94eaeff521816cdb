// The event log: one line-oriented file (zv::home::eventLogFile()), each event a
// line of time, type, source, event id and strings, mirrored to syslog. The
// console's event reader reads it back with readEvents.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace zv::eventlog {

enum EventType : uint16_t {
  EVENTLOG_ERROR_TYPE = 1,
  EVENTLOG_WARNING_TYPE = 2,
  EVENTLOG_INFORMATION_TYPE = 4,
};

struct Event {
  time_t time = 0;
  uint16_t type = 0;
  std::string source;
  uint32_t eventId = 0;
  std::vector<std::string> strings;
};

bool write(uint16_t type, std::string_view source, uint32_t eventId,
           const std::vector<std::string>& strings);
std::vector<Event> readEvents();

}  // namespace zv::eventlog
