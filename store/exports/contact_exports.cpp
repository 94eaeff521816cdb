// ZVAISP export of the contacts folder scan.
#include <cstdint>

#include "platform/export.h"
#include "store/exports/guarded.h"
#include "store/items/contacts.h"

using zv::store::exports::Guarded;

ZV_EXTERN_C int ScanContacts(const char* folderDirectory, uint8_t rebuild) {
  return Guarded(0, [&] { return zv::store::ScanContacts(folderDirectory, rebuild); });
}
