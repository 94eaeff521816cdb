// The event log reader.
#include "admin/console/event_log.h"

#include <strings.h>
#include <unistd.h>

#include "platform/automation/automation_error.h"
#include "platform/eventlog.h"
#include "platform/timezone.h"

namespace zv::console {
namespace {

using automation::Variant;

constexpr int32_t kEventLogError = 10000;
constexpr int32_t kSubscriptOutOfRange = static_cast<int32_t>(0x800A0009);
constexpr int32_t kDuplicateKey = static_cast<int32_t>(0x800A01C9);
constexpr char kCollection[] = "Collection";

std::string computerName() {
  char name[256] = {};
  // The buffer is zeroed and its last byte is withheld from the call, so the name ends in a NUL
  // even when it was cut short.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// An empty name and "." also mean this machine; names are compared without regard to case.
bool isThisMachine(const std::string& name) {
  return name.empty() || name == "." || strcasecmp(name.c_str(), "localhost") == 0 ||
         strcasecmp(name.c_str(), computerName().c_str()) == 0;
}

std::string joinedStrings(const std::vector<std::string>& strings) {
  std::string text;
  // The line break goes before each string but the first, so a and b give a CR LF b, with none at
  // the end.
  for (size_t i = 0; i < strings.size(); ++i) text += (i ? "\r\n" : "") + strings[i];
  return text;
}

std::shared_ptr<EventLogRecord> recordOf(const zv::eventlog::Event& event, int64_t number,
                                         const std::string& computer) {
  auto record = std::make_shared<EventLogRecord>();
  record->RecordNumber = static_cast<int32_t>(number);
  record->EventID = eventIdCode(event.eventId);
  record->EventType = eventTypeName(event.type);
  record->EventCategory = "None";
  record->UserName = "N/A";
  // The event has a single time, which serves as both the generated and the written time.
  record->TimeGenerated = secondsToLocalDate(event.time);
  record->TimeWritten = record->TimeGenerated;
  record->Source = event.source;
  record->ComputerName = computer;
  record->Strings = joinedStrings(event.strings);
  return record;
}

}  // namespace

std::string eventTypeName(uint16_t type) {
  switch (type) {
    case 0: return "Success";
    case 1: return "Error";
    case 2: return "Warning";
    case 4: return "Information";
    case 8: return "Audit Success";
    case 16: return "Audit Failure";
    default: return "";
  }
}

// Keeps the low 16 bits and reads them as signed: 0x40000064 gives "100", while 0xC0008000 gives
// "-32768".
std::string eventIdCode(uint32_t eventId) { return std::to_string(static_cast<int16_t>(eventId & 0xFFFF)); }

Variant secondsToLocalDate(int64_t utcSeconds) {
  // The bias is in minutes and is subtracted to reach local time. At 18000 seconds with a bias of
  // 300, local is 0 and the date is 25569, midnight of 1970-01-01.
  int64_t local = utcSeconds - 60 * static_cast<int64_t>(zv::tz::biasMinutesAt(static_cast<time_t>(utcSeconds)));
  return Variant::date(25569.0 + static_cast<double>(local) / 86400.0);
}

void EventLog::raiseEventLogError(const char* procedure) const {
  throw automation::AutomationError(kEventLogError, std::string("EventLog::") + procedure,
                                    "Could not open '" + logName_ + "'EventLog on '" + machineName_ + "'.");
}

void EventLog::refresh() {
  // Closed first, so a refresh that fails also stops readLog until a later one succeeds.
  open_ = false;
  if (!isThisMachine(machineName_) || strcasecmp(logName_.c_str(), "Application") != 0) raiseEventLogError("Refresh");
  open_ = true;
  // Both directions start over, but records_ and byKey_ keep what was read before.
  nextForwards_ = 1;
  backwardsDone_ = false;
}

void EventLog::readLog() {
  if (!open_) raiseEventLogError("ReadLog");
  // Sequential reads, one direction; anything else the store refuses.
  bool forwards = (readFlags_ & kEventLogForwardsRead) != 0, backwards = (readFlags_ & kEventLogBackwardsRead) != 0;
  // Needs the sequential flag, no seek flag and exactly one direction: 5 or 9 reads, while 13,
  // with both directions, returns without adding records or raising an error.
  if (!(readFlags_ & kEventLogSequentialRead) || (readFlags_ & kEventLogSeekRead) || forwards == backwards) return;
  std::vector<zv::eventlog::Event> events = zv::eventlog::readEvents();
  const int64_t last = static_cast<int64_t>(events.size());
  const std::string computer = computerName();
  auto add = [&](int64_t number) {
    std::string key = std::to_string(number);
    // Checked before either container changes, so the list and the map hold the same records when
    // this throws.
    if (byKey_.count(key) != 0)
      throw automation::AutomationError(kDuplicateKey, kCollection,
                                        "This key is already associated with an element of this collection");
    auto record = recordOf(events[static_cast<size_t>(number - 1)], number, computer);
    records_.push_back(record);
    byKey_[key] = record;
  };
  // Continues where the last forwards read stopped, so another call adds only newer events. The
  // counter moves after add, so an error leaves it at the number that failed.
  if (forwards) {
    for (; nextForwards_ <= last; ++nextForwards_) add(nextForwards_);
  } else if (!backwardsDone_) {
    // Set before the loop, so a read that ends in an error also counts as done until the next
    // refresh.
    backwardsDone_ = true;
    for (int64_t number = last; number >= 1; --number) add(number);
  }
}

// Text looks up the record number, a number the position. After a backwards read of five events,
// "1" gives the oldest and 1 gives the newest, record 5. The reference stays valid while this
// EventLog exists, since records are not removed.
const EventLogRecord& EventLog::getRecord(const Variant& index) const {
  if (index.type() == Variant::Type::String) {
    auto found = byKey_.find(index.rawText());
    if (found == byKey_.end()) automation::raise(automation::kInvalidArgument, kCollection);
    return *found->second;
  }
  int32_t position = index.toLong();
  if (position < 1 || position > countRecords())
    throw automation::AutomationError(kSubscriptOutOfRange, kCollection, "Subscript out of range");
  return *records_[static_cast<size_t>(position - 1)];
}

}  // namespace zv::console
