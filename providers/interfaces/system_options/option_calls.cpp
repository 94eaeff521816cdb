// Local and remote paths of the option exports.
#include "providers/interfaces/system_options/option_calls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/event_report.h"
#include "common/remote_admin.h"
#include "providers/interfaces/remote_call.h"

namespace zv::sysopt {
namespace {

using BackendOptionCall = int (*)(int scope, char* query, char* valueName, char* value);

constexpr size_t kCallerBuffer = 1024;
constexpr size_t kValueWorkBuffer = 4096;

// Copies a text of at most limit - 1 characters (cut there) into a field or
// caller buffer of limit bytes. The source may lack a terminator within limit.
void copyText(char* target, const char* source, size_t limit) {
  size_t length = strnlen(source, limit - 1);
  memmove(target, source, length);
  target[length] = '\0';
}

template <size_t N>
void copyText(char (&field)[N], const char* source) {
  copyText(field, source, N);
}

// A record's texts as a host may have left them: each ends inside its field.
void terminateFields(SystemOptionRecord& record) {
  record.Query[sizeof record.Query - 1] = '\0';
  record.ValueName[sizeof record.ValueName - 1] = '\0';
  record.Value[sizeof record.Value - 1] = '\0';
}

SystemOptionRecord recordOf(int scope, const char* query, const char* valueName, const char* value) {
  SystemOptionRecord record{};
  record.Scope = scope;
  copyText(record.Query, query);
  copyText(record.ValueName, valueName);
  copyText(record.Value, value);
  return record;
}

void reportGetOptionFailure(const char* reason) {
  std::string text = std::string("Error: The System Option Provider failed when calling the GetOption function "
                                 "because the ") + reason;
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, "Zelvane", "TD", ZV_EVENT_GENERAL, text.c_str());
}

// The backend's export, nullptr when there is no backend or no such export.
BackendOptionCall backendCall(const zv::front::Front& front, const char* name) {
  return reinterpret_cast<BackendOptionCall>(front.backendExport(name));
}

// Runs the record on the host as exportName; the record is copied back when
// asked. 0 when the exchange failed, the record then untouched.
int remoteRecordCall(const char* exportName, SystemOptionRecord& record, bool copiedBack) {
  std::array arguments{copiedBack ? zv::front::sentAndCopiedBack(&record) : zv::front::sent(&record)};
  int32_t result = 0;
  if (!zv::front::exchangeRemoteCall(exportName, arguments, result)) return 0;
  if (copiedBack) terminateFields(record);
  return result;
}

// Local: the backend's option call on copies of the record's texts that end
// inside their buffers; the texts are copied back afterwards.
int localOptionCall(BackendOptionCall call, SystemOptionRecord& record, char* value) {
  char query[kCallerBuffer];
  char valueName[kCallerBuffer];
  copyText(query, record.Query);
  copyText(valueName, record.ValueName);
  int result = call(record.Scope, query, valueName, value);
  copyText(record.Query, query);
  copyText(record.ValueName, valueName);
  return result;
}

// The bytes of a caller's buffer the option texts may take.
size_t roomOf(std::span<char> buffer) { return std::min(buffer.size(), kCallerBuffer); }

bool usable(std::span<char> buffer) { return buffer.data() != nullptr && !buffer.empty(); }

// The backend's export takes buffers of kCallerBuffer bytes: smaller ones
// go through copies of that size and get back what fits them.
int callWithCallerBuffers(BackendOptionCall call, int scope, std::span<char> query, std::span<char> valueName,
                          std::span<char> value) {
  if (query.size() >= kCallerBuffer && valueName.size() >= kCallerBuffer && value.size() >= kCallerBuffer)
    return call(scope, query.data(), valueName.data(), value.data());
  char queryCopy[kCallerBuffer], nameCopy[kCallerBuffer], valueCopy[kCallerBuffer];
  copyText(queryCopy, query.data(), roomOf(query));
  copyText(nameCopy, valueName.data(), roomOf(valueName));
  copyText(valueCopy, value.data(), roomOf(value));
  int result = call(scope, queryCopy, nameCopy, valueCopy);
  copyText(query.data(), queryCopy, roomOf(query));
  copyText(valueName.data(), nameCopy, roomOf(valueName));
  copyText(value.data(), valueCopy, roomOf(value));
  return result;
}

}  // namespace

int GetOption(const zv::front::Front& front, int scope, std::span<char> query, std::span<char> valueName,
              std::span<char> value) {
  zv::front::RouteDecision decision(front.description().ownFileName);
  switch (decision.route()) {
    case REMOTE_ADMIN_LOCAL: {
      decision.release();
      if (front.backend() == nullptr) {
        reportGetOptionFailure("module handle is null");
        return 0;
      }
      BackendOptionCall call = backendCall(front, "GetOption");
      if (call == nullptr) {
        reportGetOptionFailure("function pointer is null");
        return 0;
      }
      if (!usable(query) || !usable(valueName) || !usable(value)) {
        if (usable(value)) value[0] = '\0';
        return 0;
      }
      return callWithCallerBuffers(call, scope, query, valueName, value);
    }
    case REMOTE_ADMIN_REMOTE: {
      if (!usable(query) || !usable(valueName) || !usable(value)) return 0;
      value[0] = '\0';
      SystemOptionRecord record = recordOf(scope, query.data(), valueName.data(), "");
      std::array arguments{zv::front::sentAndCopiedBack(&record)};
      int32_t result = 0;
      if (!zv::front::exchangeRemoteCall("GetSystemOption", arguments, result)) return 0;
      terminateFields(record);
      copyText(query.data(), record.Query, roomOf(query));
      copyText(valueName.data(), record.ValueName, roomOf(valueName));
      copyText(value.data(), record.Value, roomOf(value));
      return result;
    }
    default:
      return 0;
  }
}

int SetOption(const zv::front::Front& front, int scope, std::span<char> query, std::span<char> valueName,
              std::span<char> value) {
  zv::front::RouteDecision decision(front.description().ownFileName);
  switch (decision.route()) {
    case REMOTE_ADMIN_LOCAL: {
      decision.release();
      BackendOptionCall call = backendCall(front, "SetOption");
      if (call == nullptr) return 0;
      if (!usable(query) || !usable(valueName) || !usable(value)) return 0;
      return callWithCallerBuffers(call, scope, query, valueName, value);
    }
    case REMOTE_ADMIN_REMOTE: {
      if (!usable(query) || !usable(valueName) || !usable(value)) return 0;
      SystemOptionRecord record = recordOf(scope, query.data(), valueName.data(), value.data());
      return remoteRecordCall("SetSystemOption", record, false);
    }
    default:
      return 0;
  }
}

int GetSystemOption(const zv::front::Front& front, SystemOptionRecord* record) {
  if (record == nullptr) return 0;
  zv::front::RouteDecision decision(front.description().ownFileName);
  switch (decision.route()) {
    case REMOTE_ADMIN_LOCAL: {
      decision.release();
      BackendOptionCall call = backendCall(front, "GetOption");
      if (call == nullptr) return 0;
      // The backend may write a value longer than the record holds.
      char value[kValueWorkBuffer] = "";
      int result = localOptionCall(call, *record, value);
      value[sizeof value - 1] = '\0';
      copyText(record->Value, value);
      return result;
    }
    case REMOTE_ADMIN_REMOTE:
      return remoteRecordCall("GetSystemOption", *record, true);
    default:
      return 0;
  }
}

int SetSystemOption(const zv::front::Front& front, SystemOptionRecord* record) {
  if (record == nullptr) return 0;
  zv::front::RouteDecision decision(front.description().ownFileName);
  switch (decision.route()) {
    case REMOTE_ADMIN_LOCAL: {
      decision.release();
      BackendOptionCall call = backendCall(front, "SetOption");
      if (call == nullptr) return 0;
      char value[kCallerBuffer];
      copyText(value, record->Value);
      return localOptionCall(call, *record, value);
    }
    case REMOTE_ADMIN_REMOTE:
      return remoteRecordCall("SetSystemOption", *record, false);
    default:
      return 0;
  }
}

}  // namespace zv::sysopt
