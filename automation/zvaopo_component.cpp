// ZVAOPO: the factory and the self-registration of its classes.
#include <strings.h>

#include "automation/component_exports.h"
#include "automation/postoffice_classes.h"

namespace zv::automation::postoffice {

Dispatch* newPostoffice();
Dispatch* newMailbox();
Dispatch* newGroup();
Dispatch* newGroupMember();

// Null is rejected first because strcasecmp must not receive it. Case is ignored, so
// "zvaopo.group" reaches newGroup.
Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, "ZVAOPO.Postoffice") == 0) return newPostoffice();
  if (strcasecmp(progId, "ZVAOPO.Mailbox") == 0) return newMailbox();
  if (strcasecmp(progId, "ZVAOPO.Group") == 0) return newGroup();
  // Whole names are compared, so "ZVAOPO.GroupMember" is not caught by the Group test above, and
  // the order of the tests does not matter.
  if (strcasecmp(progId, "ZVAOPO.GroupMember") == 0) return newGroupMember();
  return nullptr;
}

}  // namespace zv::automation::postoffice

ZV_AUTOMATION_COMPONENT(zv::automation::postoffice::kProgIds, zv::automation::postoffice::createObject)
