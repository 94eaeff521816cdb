// ZVAOPS.Access over the POP access front ZVAIPS: the rules that let POP3
// clients in or keep them out by their address, with the properties as the
// record. A text that does not fit its field makes a call return 0 unmade,
// since a cut mask or account could name another rule.
#include <strings.h>

#include <cstddef>

#include "automation/component_exports.h"
#include "automation/record_class.h"
#include "providers/interfaces/pop_access/pop_access_records.h"

namespace zv::automation::outside {
namespace {

constexpr const char* kProgIds[] = {"ZVAOPS.Access"};

const RecordClassDescription& accessDescription() {
  static const RecordClassDescription description{
      "ZVAOPS.Access",
      "Access",
      "ZVAIPS.DLL",
      "POPAccess",
      {sizeof(POPAccessRecord),
       {ZV_RECORD_INTEGER(POPAccessRecord, Mode, "Mode"), ZV_RECORD_TEXT(POPAccessRecord, AddressMask, "AddressMask"),
        ZV_RECORD_INTEGER(POPAccessRecord, Status, "Status"), ZV_RECORD_TEXT(POPAccessRecord, Account, "Account"),
        ZV_RECORD_TEXT(POPAccessRecord, AccessRight, "Right")}},
      LongText::Refused,
      false,
      {0, 1, 2, 3, 4},
      false,
      {},
  };
  return description;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr || strcasecmp(progId, kProgIds[0]) != 0) return nullptr;
  static const MemberTable table = standardMembers(accessDescription());
  return new RecordObject(accessDescription(), table);
}

}  // namespace
}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)
