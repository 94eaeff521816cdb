// ZVAOSV.Server over the server front ZVAISV: the mail servers a host's
// console manages. Find, get, add (also called as addserver), remove and
// EditServer with the properties as the record; the results are the front's.
#include <strings.h>

#include <cstddef>

#include "automation/component_exports.h"
#include "automation/outside/record_components.h"
#include "automation/record_class.h"
#include "providers/interfaces/servers/server_records.h"

namespace zv::automation::outside {
namespace {

constexpr const char* kProgIds[] = {"ZVAOSV.Server"};

const RecordClassDescription& serverDescription() {
  static const RecordClassDescription description{
      "ZVAOSV.Server",
      "Server",
      "ZVAISV.DLL",
      "Server",
      {sizeof(ServerRecord),
       {ZV_RECORD_TEXT(ServerRecord, DisplayName, "DisplayName"), ZV_RECORD_INTEGER(ServerRecord, Port, "Port"),
        ZV_RECORD_TEXT(ServerRecord, Address, "Address"), ZV_RECORD_INTEGER(ServerRecord, Status, "Status")}},
      LongText::Refused,
      false,
      {0, 1, 2, 3},
      true,
      {},
  };
  return description;
}

const MemberTable& serverMembers() {
  static const MemberTable table = standardMembers(serverDescription());
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr || strcasecmp(progId, kProgIds[0]) != 0) return nullptr;
  return newServer();
}

}  // namespace

Dispatch* newServer() { return new RecordObject(serverDescription(), serverMembers()); }

}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)
