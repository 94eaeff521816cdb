// EventLog and EventLogRecord over the platform's event store: the records
// of the "Application" log of this machine, read in order (forwards or
// backwards from the newest) into a collection kept by record number.
//
// The store keeps, per event, its time, type, source, event id and strings;
// so every record's EventCategory is "None", UserName "N/A" and Data empty,
// ComputerName is this machine's name, and Strings is the event's strings
// joined by CR LF (the suite's events carry their whole text there: there
// are no message files to format them with). Times are local dates with the
// time-zone bias of that moment.
//
// Errors are AutomationErrors: 10000 from Refresh for another machine or
// log ("Could not open '<log>'EventLog on '<machine>'.") and from ReadLog
// before a successful Refresh; a record number read twice (ReadLog again
// after Refresh) is the collection's duplicate key error, the records
// before it kept; GetRecord of a position or key not held is the
// collection's error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace zv::console {

inline constexpr int32_t kEventLogSequentialRead = 1;
inline constexpr int32_t kEventLogSeekRead = 2;
inline constexpr int32_t kEventLogForwardsRead = 4;
inline constexpr int32_t kEventLogBackwardsRead = 8;

struct EventLogRecord {
  int32_t RecordNumber = 0;
  std::string EventID;
  std::string EventType;
  std::string EventCategory;
  std::string UserName;
  automation::Variant TimeGenerated;
  automation::Variant TimeWritten;
  std::string Source;
  std::string ComputerName;
  std::string Strings;
  std::string Data;
};

// The parts of a record taken from the event's fields.
std::string eventTypeName(uint16_t type);
std::string eventIdCode(uint32_t eventId);
// An OLE date (days since 1899-12-30) of the local time of a UTC second.
automation::Variant secondsToLocalDate(int64_t utcSeconds);

class EventLog {
 public:
  void setReadFlag(int32_t flags) { readFlags_ = flags; }
  void setMachineName(std::string name) { machineName_ = std::move(name); }
  void setEventLogType(std::string name) { logName_ = std::move(name); }

  void refresh();
  void readLog();
  int32_t countRecords() const { return static_cast<int32_t>(records_.size()); }
  // Index: a number (position from 1) or a text (the record number).
  const EventLogRecord& getRecord(const automation::Variant& index) const;

 private:
  [[noreturn]] void raiseEventLogError(const char* procedure) const;

  int32_t readFlags_ = 0;
  std::string machineName_;
  std::string logName_;
  bool open_ = false;
  // The next record number a forwards read takes; 0 when a backwards read
  // has taken every record.
  int64_t nextForwards_ = 1;
  bool backwardsDone_ = false;
  std::vector<std::shared_ptr<EventLogRecord>> records_;
  std::map<std::string, std::shared_ptr<EventLogRecord>> byKey_;
};

}  // namespace zv::console
