// ZVAISP export of the postoffice total of the quota sizes.
#include "platform/export.h"
#include "store/files/postoffice_size.h"
#include "store/frame/store_library.h"

ZV_EXTERN_C long GetPostofficeSize(const char* postoffice) {
  try {
    return static_cast<long>(zv::store::PostofficeSize(zv::store::CurrentSettings().mailRoot,
                                                       zv::store::ProcessQuotaSettings(), postoffice));
  } catch (...) {
    return 0;
  }
}
