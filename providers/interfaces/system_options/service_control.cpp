// Local and remote paths of the service control exports.
#include "providers/interfaces/system_options/service_control.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/remote_admin.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "providers/interfaces/remote_call.h"
#include "providers/interfaces/system_options/service_control_list.h"
#include "providers/interfaces/system_options/system_front.h"

namespace zv::sysopt {
namespace {

namespace svc = zv::service;

// What the platform's own service manager allows a start or a stop control
// to take before it gives up.
constexpr int kControlTimeoutMs = 30000;

constexpr char kAccessFailed[] = "ERROR: COULDN'T ACCESS SERVICE\n";
constexpr char kQueryFailed[] = "ERROR: COULDN'T SERVICE_QUERY_STATUS SERVICE\n";
constexpr char kStartFailed[] = "ERROR: COULDN'T START SERVICE\n";
constexpr char kStopFailed[] = "ERROR: COULDN'T STOP SERVICE\n";

// The process's enumeration: the number of services already returned.
std::mutex enumerationLock;
int32_t enumerationPosition = 0;

void say(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

// A field as the caller or a host left it: its text ends inside the field.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
void setField(char (&field)[N], const std::string& text) {
  size_t length = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(field, text.data(), length);
  memset(field + length, 0, N - length);
}

void terminateFields(ServiceRecord& record) {
  record.ServiceName[sizeof record.ServiceName - 1] = '\0';
  record.DisplayName[sizeof record.DisplayName - 1] = '\0';
}

// False for the errors the service layer gives when it has no such service
// (or the name cannot be one): the service could not be reached at all, as
// opposed to a request it refused.
bool knownToServiceLayer(uint32_t error) {
  return error != svc::ERROR_SERVICE_DOES_NOT_EXIST && error != svc::ERROR_INVALID_NAME;
}

int localGetStatus(ServiceRecord& record) {
  const std::string name = fieldText(record.ServiceName);
  svc::Status status;
  if (!svc::query(name, status)) {
    say(knownToServiceLayer(zv::path::lastError()) ? kQueryFailed : kAccessFailed);
    return 0;
  }
  record.Status = static_cast<int32_t>(status.currentState);
  // query has accepted the name, so it is a single key component.
  auto displayName = zv::reg::getString(zv::reg::Hive::LocalMachine,
                                        "SYSTEM\\CurrentControlSet\\Services\\" + name, "DisplayName");
  setField(record.DisplayName, displayName.value_or(""));
  return 1;
}

int localFindNext(ServiceRecord& record, bool fromTheStart) {
  std::string name;
  {
    std::lock_guard<std::mutex> guard(enumerationLock);
    if (fromTheStart) enumerationPosition = 0;
    // Read afresh each time: services added or removed meanwhile shift the
    // enumeration.
    const std::vector<std::string> names = suiteServiceNames();
    if (enumerationPosition < 0 || static_cast<size_t>(enumerationPosition) >= names.size()) return 0;
    name = names[static_cast<size_t>(enumerationPosition)];
    ++enumerationPosition;
  }
  setField(record.ServiceName, name);
  // What a previous service left in the record must not pass for this one's
  // when its state cannot be read.
  setField(record.DisplayName, "");
  record.Status = 0;
  localGetStatus(record);
  return 1;
}

int localStart(ServiceRecord& record) {
  const std::string name = fieldText(record.ServiceName);
  if (!isSuiteService(name)) {
    say(kAccessFailed);
    return 0;
  }
  if (!svc::start(name, kControlTimeoutMs)) {
    say(knownToServiceLayer(zv::path::lastError()) ? kStartFailed : kAccessFailed);
    return 0;
  }
  say("STATUS: Service Started\n");
  return 1;
}

int localStop(ServiceRecord& record) {
  const std::string name = fieldText(record.ServiceName);
  if (!isSuiteService(name)) {
    say(kAccessFailed);
    return 0;
  }
  svc::Status status;
  if (!svc::control(name, svc::SERVICE_CONTROL_STOP, status, kControlTimeoutMs)) {
    say(knownToServiceLayer(zv::path::lastError()) ? kStopFailed : kAccessFailed);
    return 0;
  }
  say("STATUS: Service Stopped\n");
  return 1;
}

// Runs exportName on the host with the record as parameter 1. 0 when the
// exchange failed, the record then untouched.
int remoteCall(const char* exportName, ServiceRecord& record, bool copiedBack) {
  std::array arguments{copiedBack ? zv::front::sentAndCopiedBack(&record) : zv::front::sent(&record)};
  int32_t result = 0;
  if (!zv::front::exchangeRemoteCall(exportName, arguments, result)) return 0;
  if (copiedBack) terminateFields(record);
  return result;
}

template <class Local>
int routed(const char* exportName, ServiceRecord* record, bool copiedBack, Local local) {
  if (record == nullptr) return 0;
  zv::front::RouteDecision decision(kOwnFileName);
  switch (decision.route()) {
    case REMOTE_ADMIN_LOCAL:
      decision.release();
      return local(*record);
    case REMOTE_ADMIN_REMOTE:
      return remoteCall(exportName, *record, copiedBack);
    default:
      return 0;
  }
}

}  // namespace

int ZVServiceFindFirst(ServiceRecord* record) {
  return routed("ZVServiceFindFirst", record, true, [](ServiceRecord& r) { return localFindNext(r, true); });
}

int ZVServiceFindNext(ServiceRecord* record) {
  return routed("ZVServiceFindNext", record, true, [](ServiceRecord& r) { return localFindNext(r, false); });
}

int ZVServiceGetStatus(ServiceRecord* record) {
  return routed("ZVServiceGetStatus", record, true, localGetStatus);
}

int ZVServiceStart(ServiceRecord* record) { return routed("ZVServiceStart", record, false, localStart); }

int ZVServiceStop(ServiceRecord* record) { return routed("ZVServiceStop", record, false, localStop); }

}  // namespace zv::sysopt
