// ZVAOAM.AddressMap over the address map front ZVAIAM: find, get, add and
// remove with the properties as the record, and EditAddressMap, which gives
// the maps matching the properties four new texts and keeps their Status
// (a blocked address stays blocked). Matching, the "[SMTP:*@<domain>]"
// pattern of a remove and the results are the front's.
#include <strings.h>

#include <cstddef>

#include "automation/component_exports.h"
#include "automation/outside/record_components.h"
#include "automation/record_class.h"
#include "providers/interfaces/address_map/address_map_records.h"

namespace zv::automation::outside {
namespace {

constexpr const char* kProgIds[] = {"ZVAOAM.AddressMap"};
enum Field : size_t { kAccount, kSource, kDestination, kScope, kStatus };

const RecordClassDescription& addressMapDescription() {
  static const RecordClassDescription description{
      "ZVAOAM.AddressMap",
      "AddressMap",
      "ZVAIAM.DLL",
      "AddressMap",
      {sizeof(AddressMapRecord),
       {ZV_RECORD_TEXT(AddressMapRecord, Account, "Account"),
        ZV_RECORD_TEXT(AddressMapRecord, SourceAddress, "SourceAddress"),
        ZV_RECORD_TEXT(AddressMapRecord, DestinationAddress, "DestinationAddress"),
        ZV_RECORD_TEXT(AddressMapRecord, Scope, "Scope"), ZV_RECORD_INTEGER(AddressMapRecord, Status, "Status")}},
      LongText::Refused,
      false,
      {},
      false,
      {},
  };
  return description;
}

RecordObject& self(AutomationObject& o) { return static_cast<RecordObject&>(o); }

Variant editAddressMap(AutomationObject& o, std::vector<Variant>& args) {
  RecordObject& map = self(o);
  const RecordLayout& layout = map.description().layout;
  FieldValues updated = emptyValues(layout);
  for (size_t field : {kAccount, kSource, kDestination, kScope}) updated[field] = args[field];
  updated[kStatus] = map.values()[kStatus];
  if (!map.fits(map.values()) || !map.fits(updated)) return Variant::longValue(0);
  auto function = reinterpret_cast<int (*)(void*, void*)>(map.exportOf("AddressMapEdit"));
  std::vector<char> match = buildRecord(layout, map.values());
  std::vector<char> replacement = buildRecord(layout, updated);
  int32_t result = function(match.data(), replacement.data());
  // The properties then describe the map as it now stands.
  if (result != 0) copyBack(layout, replacement, map.values());
  return Variant::longValue(result);
}

const MemberTable& addressMapMembers() {
  static const MemberTable table = [] {
    MemberTable t = standardMembers(addressMapDescription());
    using Type = Variant::Type;
    t.method("EditAddressMap",
             {{"NewAccount", Type::String, false, false, Variant()}, {"NewSourceAddress", Type::String, false, false, Variant()},
              {"NewDestinationAddress", Type::String, false, false, Variant()}, {"NewScope", Type::String, false, false, Variant()}},
             editAddressMap);
    return t;
  }();
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr || strcasecmp(progId, kProgIds[0]) != 0) return nullptr;
  return newAddressMap();
}

}  // namespace

Dispatch* newAddressMap() { return new RecordObject(addressMapDescription(), addressMapMembers()); }

}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)
