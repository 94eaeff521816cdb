// ZVAISP export of the contacts folder scan.
#include <cstdint>

#include "platform/export.h"
#include "store/contacts.h"
#include "store/exports/guarded.h"

using zv::store::exports::Guarded;

ZV_EXTERN_C int ScanContacts(const char* folderDirectory, uint8_t rebuild) {
  return Guarded(0, [&] { return zv::store::ScanContacts(folderDirectory, rebuild); });
}
