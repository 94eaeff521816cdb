// The page context object of the extension sheets.
#include "admin/console/page_context.h"

namespace zv::console {

void clsPPG::UpdateMailboxListing() {
  // A handler may subscribe another; those run from the next raise on.
  const size_t count = updateListing_.size();
  for (size_t i = 0; i < count; ++i) {
    auto handler = updateListing_[i];
    handler();
  }
}

}  // namespace zv::console
