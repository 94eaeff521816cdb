// ZVAdminMTA: the message transfer agent's node "MTA" below a server's
// Agents node: its Activity and Debug logs, Start and Stop of ZVMTAS (an
// agent outside the suite), its sheet (General), and SERVER_NAME published
// on its own node for the extensions of its node type.
#include "admin/console/console_node_types.h"
#include "admin/services/frame/service_extension.h"
#include "admin/services/mta/mta_pages.h"
#include "common/service_names.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

// Describes the MTA node, its two logs and its one page as data for ServiceExtension. The console
// finds the snap-in entry and the factory through the macro at the end. The factory compares the
// requested id with this one and, on a match, returns an extension built from the entry and a
// fresh definition.
constexpr char kSnapIn[] = "{B8319BF7-4BF2-4367-8099-6B9FD4EBBD53}";

// Node, view and log rows are joined by their strings, so each view named by a node must have a
// row in .views and each log row must name a node above. The parent "Agents" here and kAgents in
// the snap-in entry name the same place in the tree and have to change together.
ExtensionDefinition definition() {
  return {
      .library = "ZVAdminMTA",
      .topNode = "nodMTA",
      .parentDisplayName = "Agents",
      .nodes = {{"nodMTA", "MTA", "{877C9B74-69C9-4356-8429-153E16D16A39}", "lvwMTA", {"nodLogs"}},
                {"nodLogs", "Logs", "{B60C674A-4807-409A-92CA-8BC61D0EDCFD}", "lvwLogs", {"nodLogMTAActivity", "nodLogMTADebug"}},
                {"nodLogMTAActivity", "Activity", "{E1ED9D44-F67E-4967-B51A-EF1D5BDE94FC}", "lvwActivityLogs"},
                {"nodLogMTADebug", "Debug", "{DFE8B63A-ED89-4BAA-87F2-C13D16D49807}", "lvwDebugLogs"}},
      .views = {NodeListView("lvwMTA", "{FD7DD597-0912-4C0D-A80A-664DCD5A5A41}"), NodeListView("lvwLogs", "{AED306C7-1180-46E8-A0A6-674133DC3222}"),
                FileListView("lvwActivityLogs", "{DD523C42-85BC-4354-8C69-F7C602FCCEB1}"), FileListView("lvwDebugLogs", "{728F0244-1ED1-4177-8FEE-6319E0637034}")},
      .menu = "mnuService",
      .serviceName = zv::services::kTransferAgent,
      .serviceDisplayName = "Zelvane MTA",
      .notInstalledNote = "The Zelvane MTA is not part of Zelvane on this platform: no program here reads these "
                          "settings.",
      .schema = &mtaSchema(),
      .logs = {{"nodLogMTAActivity", "MTA-Activity", LogKind::Activity},
               {"nodLogMTADebug", "MTA-Debug", LogKind::Debug}},
      .deleteMessageWithPath = false,
      .publishServerName = true,
      .pages = {{"General", [](const ServiceExtension&) { return MakeMtaOptionsPage(); }}},
  };
}

}  // namespace

// The factory takes element 0 of this array for the extension it makes, so the entry must stay
// first if others are added.
const SnapInInfo kMtaSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane MTA Administration",
     .description = "Zelvane MTA Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .helpFile = "zvhelp.chm",
     .extends = {{nt::kAgents, ExtensionKind::NameSpace}}},
};

// An id that differs after keyForm gives null and builds nothing. Otherwise ownership of the new
// extension passes to the caller.
SnapIn* makeMtaSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new ServiceExtension(kMtaSnapIns[0], definition());
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kMtaSnapIns, zv::console::ext::makeMtaSnapIn)
