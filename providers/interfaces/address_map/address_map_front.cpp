// ZVAIAM, the address map front: address maps forwarded to the backend named
// under Providers\Address Map or to the selected remote host. Beyond plain
// forwarding it reports an unreachable host as an error event naming the
// host and the map, and on the local path keeps the directory in step with
// the maps to local mailboxes when `Directory Provisioning Status` is 1
// (directory_provisioning.h). The host's own front provisions for remote calls.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/event_report.h"
#include "common/remote_admin.h"
#include "common/settings/tables/address_map_area.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/address_map/directory_provisioning.h"
#include "providers/interfaces/front_exports.h"

namespace {

constexpr const char* kAreaKey = zv::settings::address_map_area::kKey.data();

constexpr zv::front::FrontDescription kAddressMapFront = {
    "ZVAIAM.DLL",
    kAreaKey,
    "Zelvane Address Map Provider",
    true,
};

zv::front::Front addressMapFront{kAddressMapFront};
std::atomic<bool> provisioning{false};

__attribute__((constructor)) void attachAddressMapFront() {
  addressMapFront.load();
  provisioning = zv::settings::readNumber(zv::settings::address_map_area::DirectoryProvisioningStatus) == 1;
}

__attribute__((destructor)) void detachAddressMapFront() { addressMapFront.unload(); }

// The unreachable texts name the host (%s) and the map's SourceAddress (%s).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void reportUnreachable(const char* format, const AddressMapRecord* record) {
  std::string source;
  if (record != nullptr) source.assign(record->SourceAddress, strnlen(record->SourceAddress, sizeof record->SourceAddress));
  char text[2304];
  snprintf(text, sizeof text, format, RemoteAdmin_CurrentHost(), source.c_str());
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "Zelvane", "Address Map Provider", ZV_EVENT_GENERAL, text);
}
#pragma GCC diagnostic pop

enum class FollowUp { None, Provision, Unprovision };

// One address map export: local (then the directory follow-up), remote, or
// the unreachable event. values is the Edit's second record, else nullptr.
int forwardMap(const char* exportName, const char* unreachableFormat, FollowUp followUp, AddressMapRecord* record,
               AddressMapRecord* values = nullptr) noexcept {
  try {
    zv::front::RouteDecision decision(kAddressMapFront.ownFileName);
    switch (decision.route()) {
      case REMOTE_ADMIN_LOCAL: {
        decision.release();
        void* function = addressMapFront.backendExport(exportName);
        if (function == nullptr) {
          addressMapFront.noteFailure(exportName);
          return 0;
        }
        if (values != nullptr)
          return reinterpret_cast<int (*)(AddressMapRecord*, AddressMapRecord*)>(function)(record, values);
        int result = reinterpret_cast<int (*)(AddressMapRecord*)>(function)(record);
        if (record == nullptr || !provisioning) return result;
        if (followUp == FollowUp::Provision) {
          zv::addressmap::ProvisionAddedMap(*record);
        } else if (followUp == FollowUp::Unprovision) {
          auto get = reinterpret_cast<zv::addressmap::AddressMapGetFunction>(
              addressMapFront.backendExport("AddressMapGet"));
          zv::addressmap::ProvisionRemovedMap(*record, get);
        }
        return result;
      }
      case REMOTE_ADMIN_REMOTE:
        if (values != nullptr) return zv::front::callRemote(exportName, zv::front::editCallArguments(record, values));
        return zv::front::callRemote(exportName, zv::front::recordCallArguments(record));
      default:
        reportUnreachable(unreachableFormat, record);
        addressMapFront.noteFailure(exportName, "the selected remote host cannot be reached");
        return 0;
    }
  } catch (...) {
    addressMapFront.noteFailure(exportName, "an error ended the call");
    return 0;
  }
}

}  // namespace

ZV_EXTERN_C int AddressMapAdd(AddressMapRecord* record) {
  return forwardMap("AddressMapAdd", "Failed to connect to remote server %s. Adding map %s.", FollowUp::Provision,
                    record);
}
ZV_EXTERN_C int AddressMapRemove(AddressMapRecord* record) {
  return forwardMap("AddressMapRemove", "Failed to connect to remote server %s. Removing map %s.",
                    FollowUp::Unprovision, record);
}
ZV_EXTERN_C int AddressMapEdit(AddressMapRecord* match, AddressMapRecord* values) {
  if (values == nullptr) return 0;
  return forwardMap("AddressMapEdit", "Failed to connect to remote server %s. Editing map %s.", FollowUp::None, match,
                    values);
}
ZV_EXTERN_C int AddressMapGet(AddressMapRecord* record) {
  return forwardMap("AddressMapGet", "Failed to connect to remote server %s. Getting map %s.", FollowUp::None, record);
}
ZV_EXTERN_C int AddressMapFindFirst(AddressMapRecord* record) {
  return forwardMap("AddressMapFindFirst", "Failed to connect to remote server %s. Finding first map %s.",
                    FollowUp::None, record);
}
ZV_EXTERN_C int AddressMapFindNext(AddressMapRecord* record) {
  return forwardMap("AddressMapFindNext", "Failed to connect to remote server %s. Finding next map %s.",
                    FollowUp::None, record);
}

ZV_FRONT_GET_LAST_ERROR_EXPORT(AddressMapGetLastError)
ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(addressMapFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
ZV_FRONT_PROVIDER_FAILURES_EXPORT(addressMapFront)
