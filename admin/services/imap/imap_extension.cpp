// ZVAdminIMAP: the IMAP service's node "IMAP" below a server's Services
// node: its Debug, Activity and W3C logs, Start and Stop of ZVIMAPS, and its
// sheet (General, Logging).
#include "admin/console/console_node_types.h"
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_extension.h"
#include "admin/services/imap/imap_pages.h"
#include "common/service_names.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

// Supplies the IMAP node as a table of nodes, views, logs and pages and leaves the behaviour to
// ServiceExtension. The macro on the last line hands the console the snap-in entry and the
// factory, and the factory answers only to this id. The definition is built anew for each snap-in
// made.
constexpr char kSnapIn[] = "{79A909DE-DFEB-47AA-B809-E5748480C14C}";

// Logs are tied to nodes by name and not by position: the tree lists Debug first, the log table
// Activity. The General page passes the sheet's POPDone flag to its restart notice, and
// resetPOPDone belongs to that same flag, so the two should be changed together.
ExtensionDefinition definition() {
  return {
      .library = "ZVAdminIMAP",
      .topNode = "nodIMAP",
      .nodes = {{"nodIMAP", "IMAP", "{764E5430-0ACC-4954-9162-058083E96AD8}", "lvwIMAP", {"nodLogs"}},
                {"nodLogs", "Logs", "{05C2A707-8748-4C9A-9084-E44D29CC7284}", "lvwLogs", {"nodLogIMAPDebug", "nodLogIMAPActivity", "nodLogIMAPW3C"}},
                {"nodLogIMAPDebug", "Debug", "{3853FA31-B853-4C29-8E26-55792BF7A2D0}", "lvwDebug"},
                {"nodLogIMAPActivity", "Activity", "{DCDBEE15-6018-42FC-BA53-429CF42CF376}", "lvwActivity"},
                {"nodLogIMAPW3C", "W3C", "{7B2C11E4-7090-4005-90A4-DB192F2BE4E8}", "lvwW3C"}},
      .views = {NodeListView("lvwIMAP", "{F749BC77-5C90-4867-ACA8-E4522E6064DE}"), NodeListView("lvwLogs", "{49B60AE2-849C-44C1-A22F-3F74A1A77224}"),
                FileListView("lvwDebug", "{B6FABF28-74FD-4C19-8377-C5FF44116258}"), FileListView("lvwActivity", "{5FD3B694-8CEB-4561-992C-673FBF5BE7E1}"),
                FileListView("lvwW3C", "{46CCA7D6-61FD-4092-BAE3-B24B3F2C514F}")},
      .serviceName = zv::services::kImapService,
      .serviceDisplayName = "Zelvane IMAP Service",
      .schema = &imapSchema(),
      .logs = {{"nodLogIMAPActivity", "IMAP-Activity", LogKind::Activity},
               {"nodLogIMAPDebug", "IMAP-Debug", LogKind::Debug},
               {"nodLogIMAPW3C", "ex", LogKind::W3C}},
      .winsock = Winsock::AtLoad,
      .resetPOPDone = true,
      .pages = {{"General", [](const ServiceExtension&) { return MakeImapGeneralPage(); }},
                {"Logging", [](const ServiceExtension&) { return std::make_unique<ppgLogging>(kImapLogging); }}},
  };
}

}  // namespace

// The entry extends the Services node type, which is what places the IMAP node below it.
const SnapInInfo kImapSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "IMAP",
     .description = "Zelvane IMAP Service",
     .provider = "Zelvane",
     .version = "1.0",
     .extends = {{nt::kServices, ExtensionKind::NameSpace}}},
};

// Returns null for an id whose keyForm differs from that of kSnapIn; otherwise the caller gets a
// new extension to own.
SnapIn* makeImapSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  // The extension is given the table's own entry, which lives as long as the module, but a
  // definition made for this call.
  return new ServiceExtension(kImapSnapIns[0], definition());
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kImapSnapIns, zv::console::ext::makeImapSnapIn)
