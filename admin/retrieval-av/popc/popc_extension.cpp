// ZVAdminPOPC: the POP retrieval connector's node "POP Retrieval" below a
// server's Connectors node: its Debug, Activity and W3C logs, its Inbound
// queue (the details of an item in the "Messages" dialog), Start and Stop
// of ZVPOPCS, and its sheet (General).
//
// Beyond the frame: the inbound queue is "Inbound Directory" of the
// connector's key when set, else the connector's own queue
// <Connector Root Directory>/POP/Inbound (the connector writes there; the
// value alone would leave the view empty). Only command files ending in
// ".MAI" in any case are listed. Local rows are tagged with the list's tag,
// a TAB and the full path, and a double click opens field 2 of the tag; a
// remote row's tag is the folder joined with the name (no TAB field), which
// opens as a whole.
//
// It also extends the console's mailbox list: every mailbox sheet gets the
// page "POP Retrieval" for the mailbox its row's POSITION_DETAIL names
// (postoffice, mailbox and server, TAB-separated). The node keeps its own
// server: opening the page does not change it.
#include "admin/common/remote_folder_listing.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/retrieval-av/popc/popc_pages.h"
#include "admin/services/frame/folder_listing.h"
#include "admin/services/frame/service_extension.h"
#include "common/service_names.h"
#include "common/settings/tables/retrieval.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

constexpr char kSnapIn[] = "{F59F145E-6CA5-4B90-8F44-F4CAC0767F94}";
constexpr char kQueueIcon[] = "5";

ExtensionDefinition definition() {
  return {
      .library = "ZVAdminPOPC",
      .topNode = "nodPOPC",
      .parentDisplayName = "Connectors",
      .nodes = {{"nodPOPC", "POP Retrieval", "{CD4C1007-69AF-4198-A3E7-1C88EEEBE735}", "lvwPOPC", {"nodLogs", "nodQueues"}},
                {"nodLogs", "Logs", "{0705366E-D480-49EB-963D-61AF3511AE29}", "lvwLogs", {"nodLogPOPCDebug", "nodLogPOPCActivity", "nodLogPOPCW3C"}},
                {"nodLogPOPCDebug", "Debug", "{4B9758FA-C151-46BB-9218-B40CF61FE098}", "lvwPOPCDebug"},
                {"nodLogPOPCActivity", "Activity", "{A6352D82-8183-4641-AB02-0D46038E88A0}", "lvwPOPCActivity"},
                {"nodLogPOPCW3C", "W3C", "{111D03B5-7E45-4A93-AC09-2F54570EE7B8}", "lvwPOPCW3C"},
                {"nodQueues", "Queues", "{73E2C2AB-AD3A-4914-B725-58C9BB83FD31}", "lvwQueues", {"nodPOPCInbound"}},
                {"nodPOPCInbound", "Inbound", "{D25FE6AD-8B0D-4420-9768-E925BC2AC84A}", "lvwPOPCInbound"}},
      .views = {NodeListView("lvwPOPC", "{5CDACA41-2D91-4847-975D-17282E4B28E4}"),
                NodeListView("lvwLogs", "{D94FD787-92D2-4596-AFCE-BF52A5B2FCDC}"),
                {.name = "lvwQueues", .itemTypeGuid = "{17E12E7C-E5A4-4316-B385-F33E9D540A69}"},
                FileListView("lvwPOPCDebug", "{C23C280F-4E0B-4045-A4FC-D0D144042E6B}"),
                FileListView("lvwPOPCActivity", "{50D075C4-CAC0-4AF2-BFAC-A19E1535A580}"),
                FileListView("lvwPOPCW3C", "{D125A676-A592-487A-AB0E-9AE22B7C9BB3}"),
                FileListView("lvwPOPCInbound", "{20A242B9-8C9B-451E-A0A6-01FC5EAB1882}")},
      .menu = "mnuService",
      .serviceName = zv::services::kPopRetrievalConnector,
      .serviceDisplayName = "Zelvane POP Retrieval Connector",
      .schema = &retrievalSchema(),
      .registry = kServiceRegistry,
      .logs = {{"nodLogPOPCActivity", "POPC-Activity", LogKind::Activity},
               {"nodLogPOPCDebug", "POPC-Debug", LogKind::Debug},
               {"nodLogPOPCW3C", "ex", LogKind::W3C}},
      .queues = {{"nodPOPCInbound", "POP", false}},
      .details = kRetrievalDetails,
      .winsock = Winsock::Never,
      .deleteMessageWithPath = false,
      .tagWithListTag = true,
      .pages = {{"General", [](const ServiceExtension&) { return MakePopcOptionsPage(); }}},
  };
}

class PopcExtension : public ServiceExtension {
 public:
  using ServiceExtension::ServiceExtension;

  std::string QueueFolder(const QueueNode&, const std::string& server) const override {
    const std::string folder = settings().text(settings::retrieval::InboundDirectory, server);
    if (!folder.empty()) return folder;
    return zv::path::join(zv::path::join(GetConnectorRootDirectory(registry(), server), "POP"), "Inbound");
  }

  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool& defaultAction) override {
    ReportErrors(ui(), {.prefix = "ResultViews_ListItemDblClick: ", .title = definition().library}, [&] {
      const std::string& tag = view.listView().tag;
      const std::string server = ServerOf(view.scopeItem());
      if (tag == "logitems") {
        if (IsRemoteHost(server)) return;
        ServiceExtension::ResultViews_ListItemDblClick(view, item, defaultAction);
      } else if (tag == "queueitems") {
        // A local row: field 2 of its tag; a remote one has no TAB field.
        const std::string path = IsRemoteHost(server) ? item.tag : GetField(item.tag, "\t", 2);
        frmMessageDetails::DisplayMessage(ui(), server, path, definition().details);
      }
    });
  }

  void ExtensionSnapIn_CreatePropertyPages(const DataObject& data, PropertySheet& sheet) override {
    ReportErrors(ui(), {.prefix = "Error adding the POP Retrieval property pages:", .icon = MsgIcon::Error,
                        .title = "Error"}, [&] {
      const std::string detail = data.TestFormat(nt::kPositionDetail) ? data.GetData(nt::kPositionDetail) : "";
      auto context = std::make_shared<PageContextDictionary>();
      (*context)["postoffice"] = GetField(detail, "\t", 1);
      (*context)["mailbox"] = GetField(detail, "\t", 2);
      (*context)["host"] = GetField(detail, "\t", 3);
      sheet.AddPage(MakePopcItemListPage(), "POP Retrieval", context);
    });
  }

 protected:
  void ListQueue(ResultView& view, const QueueNode& queue, const std::string& server) override {
    const std::string folder = QueueFolder(queue, server);
    if (IsRemoteHost(server))
      ListRemoteFolder(ui(), view, server, folder, kQueueFilter, kQueueIcon, "queueitems", false);
    else
      ListLocalFolder(ui(), view, folder, kQueueFilter, kQueueIcon, "queueitems", false,
                      {.suffix = true, .tagWithListTag = true});
  }
};

}  // namespace

const SnapInInfo kPopcSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane POPC Administration",
     .description = "Zelvane POPC Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .extends = {{nt::kConnectors, ExtensionKind::NameSpace}, {nt::kMailboxItem, ExtensionKind::PropertySheet}}},
};

SnapIn* makePopcSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new PopcExtension(kPopcSnapIns[0], definition());
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kPopcSnapIns, zv::console::ext::makePopcSnapIn)
