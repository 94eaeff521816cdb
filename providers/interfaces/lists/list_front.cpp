// ZVAILS, the mailing-list front: lists and list members, forwarded to the
// backend named under Connectors\LS\Providers\Configuration or to the selected
// remote host, and annotations, which the front keeps itself as text files
// (annotation_files.h) or asks the remote host for.
#include "common/registry_access.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/lists/annotation_files.h"
#include "providers/interfaces/lists/list_records.h"

namespace {

constexpr zv::front::FrontDescription kListFront = {
    "ZVAILS.DLL",
    ZV_ROOT_KEY "\\Connectors\\LS\\Providers\\Configuration",
    "Zelvane List Provider",
    true,
};

zv::front::Front listFront{kListFront};

// An annotation call goes where a record call goes, but its local work is
// the front's own.
int routeAnnotation(const char* exportName, AnnotationRecord* record, int (*localWork)(AnnotationRecord&)) noexcept {
  if (record == nullptr) return 0;
  try {
    zv::front::RouteDecision decision(kListFront.ownFileName);
    switch (decision.route()) {
      case REMOTE_ADMIN_LOCAL:
        decision.release();
        return localWork(*record);
      case REMOTE_ADMIN_REMOTE:
        return zv::front::callRemote(exportName, zv::front::recordCallArguments(record));
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

int addAnnotation(AnnotationRecord& record) { return zv::lists::AnnotationAdd(record); }

}  // namespace

ZV_FRONT_LIFETIME(listFront)

ZV_FRONT_RECORD_FAMILY(listFront, List, ListRecord)
ZV_FRONT_RECORD_FAMILY(listFront, ListMember, ListMemberRecord)

ZV_EXTERN_C int AnnotationAdd(AnnotationRecord* record) {
  return routeAnnotation("AnnotationAdd", record, addAnnotation);
}
ZV_EXTERN_C int AnnotationGet(AnnotationRecord* record) {
  return routeAnnotation("AnnotationGet", record, zv::lists::AnnotationGet);
}
ZV_EXTERN_C int AnnotationRemove(AnnotationRecord* record) {
  return routeAnnotation("AnnotationRemove", record, zv::lists::AnnotationRemove);
}

ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(listFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
