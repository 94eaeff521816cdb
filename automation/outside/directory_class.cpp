// ZVAODP.Directory over the directory front ZVAIDP: the entries of a
// postoffice's global address list. Find, get, add and remove with the
// properties as the record; EditDirectory (entry id, entry type, locator,
// account, new address, new display name) gives the entries matching the
// properties those values. The results are the front's.
#include <strings.h>

#include <cstddef>

#include "automation/component_exports.h"
#include "automation/outside/record_components.h"
#include "automation/record_class.h"
#include "providers/interfaces/directory/directory_records.h"

namespace zv::automation::outside {
namespace {

constexpr const char* kProgIds[] = {"ZVAODP.Directory"};
enum Field : size_t { kEntryId, kDisplayName, kAccount, kEntryType, kLocator, kMailAddress };

const RecordClassDescription& directoryDescription() {
  static const RecordClassDescription description{
      "ZVAODP.Directory",
      "Directory",
      "ZVAIDP.DLL",
      "Directory",
      {sizeof(DirectoryRecord),
       {ZV_RECORD_TEXT(DirectoryRecord, DirectoryEntryID, "DirectoryEntryID"),
        ZV_RECORD_TEXT(DirectoryRecord, DisplayName, "DisplayName"),
        ZV_RECORD_TEXT(DirectoryRecord, Account, "Account"),
        ZV_RECORD_INTEGER(DirectoryRecord, EntryType, "EntryType"),
        ZV_RECORD_TEXT(DirectoryRecord, DirectoryLocatorID, "DirectoryLocatorID"),
        ZV_RECORD_TEXT(DirectoryRecord, MailAddress, "MailAddress")}},
      LongText::Refused,
      false,
      {kEntryId, kEntryType, kLocator, kAccount, kMailAddress, kDisplayName},
      true,
      {},
  };
  return description;
}

const MemberTable& directoryMembers() {
  static const MemberTable table = standardMembers(directoryDescription());
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr || strcasecmp(progId, kProgIds[0]) != 0) return nullptr;
  return newDirectory();
}

}  // namespace

Dispatch* newDirectory() { return new RecordObject(directoryDescription(), directoryMembers()); }

}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)
