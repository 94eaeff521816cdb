// ZVAIMF, the filter front: filters, their criteria and tasks, and the
// filter-action entries, forwarded to the backend named under
// Providers\Filter or to the selected remote host. Its one piece of logic is
// the default attachment list that a local CriteriaAdd fills in.
#include "common/registry_access.h"
#include "providers/interfaces/filters/default_attachments.h"
#include "providers/interfaces/filters/filter_records.h"
#include "providers/interfaces/front_exports.h"

namespace {

// The front's events go out under its own source, which also labels them.
constexpr zv::front::FrontDescription kFilterFront = {
    "ZVAIMF.DLL",
    ZV_ROOT_KEY "\\Providers\\Filter",
    "ZV-PR-FILTER-I",
    false,
};

zv::front::Front filterFront{kFilterFront};

int addCriteria(CriteriaRecord* record) noexcept {
  try {
    zv::front::RouteDecision decision(kFilterFront.ownFileName);
    switch (decision.route()) {
      case REMOTE_ADMIN_LOCAL: {
        decision.release();
        void* backendFunction = filterFront.backendExport("CriteriaAdd");
        // Without a backend to take it, the caller's record stays as it was.
        if (backendFunction == nullptr || record == nullptr) return 0;
        zv::filters::FillDefaultAttachmentList(*record);
        return reinterpret_cast<int (*)(CriteriaRecord*)>(backendFunction)(record);
      }
      case REMOTE_ADMIN_REMOTE:
        // The host's own front fills the list in.
        return zv::front::callRemote("CriteriaAdd", zv::front::recordCallArguments(record));
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

}  // namespace

ZV_FRONT_LIFETIME(filterFront)

ZV_FRONT_RECORD_FAMILY(filterFront, Filter, FilterRecord)

ZV_EXTERN_C int CriteriaAdd(CriteriaRecord* record) { return addCriteria(record); }
ZV_FRONT_RECORD_EXPORT(filterFront, CriteriaRemove, CriteriaRecord)
ZV_FRONT_EDIT_EXPORT(filterFront, CriteriaEdit, CriteriaRecord)
ZV_FRONT_RECORD_EXPORT(filterFront, CriteriaGet, CriteriaRecord)
ZV_FRONT_RECORD_EXPORT(filterFront, CriteriaFindFirst, CriteriaRecord)
ZV_FRONT_RECORD_EXPORT(filterFront, CriteriaFindNext, CriteriaRecord)

ZV_FRONT_RECORD_FAMILY(filterFront, Action, ActionRecord)
ZV_FRONT_RECORD_FAMILY(filterFront, Task, TaskRecord)

ZV_FRONT_SET_CURRENT_HOST_EXPORT()
