// ZVASP: the factory and the self-registration of ZVMail.Message.
#include <strings.h>

#include "automation/webmail/mail_message.h"
#include "platform/automation/object_factory.h"
#include "platform/export.h"

// Returns null for a null or unknown name, and also when construction throws, because no exception
// may cross this C interface. The name is matched without regard to case.
ZV_EXTERN_C zv::automation::Dispatch* CreateAutomationObject(const char* progId) {
  try {
    if (progId != nullptr && strcasecmp(progId, zv::webmail::kProgId) == 0) return zv::webmail::newMessage();
  } catch (...) {
  }
  return nullptr;
}

ZV_EXTERN_C int32_t DllRegisterServer() {
  // Its own address identifies the library to register, so no path has to be passed in.
  std::string library = zv::automation::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  if (library.empty() || !zv::automation::registerClass(zv::webmail::kProgId, library))
    return zv::automation::kRegistrationFailed;
  return 0;
}

ZV_EXTERN_C int32_t DllUnregisterServer() {
  return zv::automation::unregisterClass(zv::webmail::kProgId) ? 0 : zv::automation::kRegistrationFailed;
}
