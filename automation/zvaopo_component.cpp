// ZVAOPO: the factory and the self-registration of its classes.
#include <strings.h>

#include "automation/postoffice_classes.h"
#include "platform/automation/object_factory.h"
#include "platform/export.h"

namespace zv::automation::postoffice {

Dispatch* newPostoffice();
Dispatch* newMailbox();

Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, "ZVAOPO.Postoffice") == 0) return newPostoffice();
  if (strcasecmp(progId, "ZVAOPO.Mailbox") == 0) return newMailbox();
  return nullptr;
}

}  // namespace zv::automation::postoffice

ZV_EXTERN_C zv::automation::Dispatch* CreateAutomationObject(const char* progId) {
  try {
    return zv::automation::postoffice::createObject(progId);
  } catch (...) {
    return nullptr;
  }
}

ZV_EXTERN_C int32_t DllRegisterServer() {
  std::string library = zv::automation::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  if (library.empty()) return zv::automation::kRegistrationFailed;
  for (const char* progId : zv::automation::postoffice::kProgIds)
    if (!zv::automation::registerClass(progId, library)) return zv::automation::kRegistrationFailed;
  return 0;
}

ZV_EXTERN_C int32_t DllUnregisterServer() {
  int32_t result = 0;
  for (const char* progId : zv::automation::postoffice::kProgIds)
    if (!zv::automation::unregisterClass(progId)) result = zv::automation::kRegistrationFailed;
  return result;
}
