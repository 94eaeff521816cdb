// The exports of ZVAdmin.so: the snap-in Zelvane, its registration under
// its GUID with its node types, and the factory the host loads it with.
#include "admin/console/console_node_types.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {

const SnapInInfo kZelvaneSnapIns[1] = {
    {.guid = nodetypes::kZelvaneSnapIn,
     .name = "Zelvane Management",
     .description = "Zelvane Administration",
     .provider = "Zelvane",
     .version = "(See Diagnostic Report)",
     .helpFile = "zvhelp.chm",
     .standalone = true},
};

namespace {

SnapIn* makeSnapIn(const char* guid) {
  if (keyForm(guid) == keyForm(nodetypes::kZelvaneSnapIn)) return new Zelvane();
  return nullptr;
}

}  // namespace
}  // namespace zv::console

ZV_CONSOLE_SNAPINS(zv::console::kZelvaneSnapIns, zv::console::makeSnapIn)
