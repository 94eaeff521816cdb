// ZVAdminSF: the postoffice connector's node "Postoffice" below a server's
// Connectors node: its Debug and Activity logs, its Inbound and Outbound
// queues (the details of an item in the "Messages" dialog), Start and Stop
// of ZVPOCS, and its sheet (General, Logging).
#include "admin/console/console_node_types.h"
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_extension.h"
#include "admin/services/sf/sf_pages.h"
#include "common/service_names.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

constexpr char kSnapIn[] = "{3B33FB43-7F9A-4D7A-9894-7310F47CC9FE}";

ExtensionDefinition definition() {
  return {
      .library = "ZVAdminSF",
      .topNode = "nodSF",
      .parentDisplayName = "Connectors",
      .nodes = {{"nodSF", "Postoffice", "{FD3FC294-FCCB-4CC8-BD36-E95F25E058CC}", "lvwSF", {"nodLogs", "nodSFQueue"}},
                {"nodLogs", "Logs", "{57DE7A0B-74F2-4B4E-BDC9-95F224B0A34A}", "lvwLogs", {"nodLogSFDebug", "nodLogSFActivity"}},
                {"nodLogSFDebug", "Debug", "{215C2D4A-F23B-4F1F-932B-529FD7A1F168}", "lvwDebug"},
                {"nodLogSFActivity", "Activity", "{755E96B4-369A-4CC5-A3E3-D5C331A30B1C}", "lvwActivity"},
                {"nodSFQueue", "Queues", "{D2CDE1D4-1DBD-4186-B0B4-A9F6D64BEB31}", "lvwQueues", {"nodSFInbound", "nodSFOutbound"}},
                {"nodSFInbound", "Inbound", "{DF094F79-6477-4B17-8114-0C6BD5C822FA}", "lvwInbound"},
                {"nodSFOutbound", "Outbound", "{A8EA1B4A-86CA-4D02-A5AF-A82EE9C1B355}", "lvwOutbound"}},
      .views = {NodeListView("lvwSF", "{2A7F448D-268C-4A6C-8877-BC25F3295460}"), NodeListView("lvwLogs", "{A2ACB4FA-C92B-43B9-AABF-CB2BD8858464}"),
                NodeListView("lvwQueues", "{545DF12C-FA3B-4BE5-A760-AF085353329C}"), FileListView("lvwDebug", "{5DC046DD-612E-4C6D-AACC-FD8D70FC7A8E}"),
                FileListView("lvwActivity", "{4348B57D-D43A-4558-A1FA-22D02FD0EB01}"), FileListView("lvwInbound", "{DDB5087E-B5DA-4CC5-A837-6EDFA884A43A}"),
                FileListView("lvwOutbound", "{91169819-5A9F-432D-B691-2F60D70E3931}")},
      .serviceName = zv::services::kPostofficeConnector,
      .serviceDisplayName = "Zelvane Post Office Connector",
      .schema = &postofficeConnectorSchema(),
      .logs = {{"nodLogSFActivity", "POC-Activity", LogKind::Activity},
               {"nodLogSFDebug", "POC-Debug", LogKind::Debug}},
      .queues = {{"nodSFInbound", "SF", false}, {"nodSFOutbound", "SF", true}},
      .details = kLocalTimeDetails,
      .stateOnAdministeredServer = true,
      .winsock = Winsock::WhenEnabled,
      .deleteMessageWithPath = false,
      .pages = {{"General", [](const ServiceExtension&) { return MakeConnectorGeneralPage(); }},
                {"Logging", [](const ServiceExtension&) { return std::make_unique<ppgLogging>(kConnectorLogging); }}},
  };
}

}  // namespace

const SnapInInfo kSfSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane SF Administration",
     .description = "Zelvane SF Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .helpFile = "zvhelp.chm",
     .extends = {{nt::kConnectors, ExtensionKind::NameSpace}}},
};

SnapIn* makeSfSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new ServiceExtension(kSfSnapIns[0], definition());
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kSfSnapIns, zv::console::ext::makeSfSnapIn)
