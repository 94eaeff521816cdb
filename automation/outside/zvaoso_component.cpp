// ZVAOSO: the factory and the self-registration of its classes.
#include <strings.h>

#include "automation/component_exports.h"
#include "automation/outside/system_classes.h"

namespace zv::automation::options {

Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, "ZVAOSO.Option") == 0) return newOption();
  if (strcasecmp(progId, "ZVAOSO.Setting") == 0) return newSetting();
  if (strcasecmp(progId, "ZVAOSO.Services") == 0) return newServices();
  return nullptr;
}

}  // namespace zv::automation::options

ZV_AUTOMATION_COMPONENT(zv::automation::options::kProgIds, zv::automation::options::createObject)
