// ZVAdminPOPS: the POP3 service's node "POP" below a server's Services
// node: its Debug, Activity and W3C logs, Start and Stop of ZVPOPS, and its
// sheet (General, Advanced, Logging).
#include "admin/console/console_node_types.h"
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_extension.h"
#include "admin/services/pops/pop_pages.h"
#include "common/service_names.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

constexpr char kSnapIn[] = "{43E38DC8-0F28-4C76-BF85-5B811FB29C4A}";

ExtensionDefinition definition() {
  return {
      .library = "ZVAdminPOPS",
      .topNode = "nodPOPS",
      .nodes = {{"nodPOPS", "POP", "{C02C8B27-E7D8-4E8D-AFAF-B7B578EA7572}", "lvwPOPS", {"nodLogs"}},
                {"nodLogs", "Logs", "{0A2A723C-6D5C-4D0B-BD34-FC9920BC99F4}", "lvwLogs", {"nodLogPOPDebug", "nodLogPOPActivity", "nodLogPOPW3C"}},
                {"nodLogPOPDebug", "Debug", "{1654D790-E4EA-4040-8C23-395FD244BA7C}", "lvwDebug"},
                {"nodLogPOPActivity", "Activity", "{97A6540D-2C9A-461E-B149-F4529FF8194D}", "lvwActivity"},
                {"nodLogPOPW3C", "W3C", "{3CF29DFB-B921-4C72-918A-77494E484480}", "lvwW3C"}},
      .views = {NodeListView("lvwPOPS", "{C50C7416-0C71-4BA0-8A99-235942C4ED51}"), NodeListView("lvwLogs", "{A7A4B3DF-60EF-4275-9932-C02FE3F379D6}"),
                FileListView("lvwDebug", "{94287E7A-AD87-410F-B5CC-4ED9D97D7B46}"), FileListView("lvwActivity", "{C2AF7F6F-B922-4ED5-8BDE-FBD0EA1CDAD0}"),
                FileListView("lvwW3C", "{8E068CB6-BB0C-4B36-BA91-75183CF5AB7F}")},
      .serviceName = zv::services::kPop3Service,
      .serviceDisplayName = "Zelvane POP3 Service",
      .schema = &popSchema(),
      .registry = kPopRegistry,
      .logs = {{"nodLogPOPActivity", "POP-Activity", LogKind::Activity},
               {"nodLogPOPDebug", "POP-Debug", LogKind::Debug},
               {"nodLogPOPW3C", "ex", LogKind::W3C}},
      .winsock = Winsock::AtLoad,
      .expandErrorWithNumber = true,
      .titledServiceBoxes = true,
      .resetPOPDone = true,
      .pages = {{"General", [](const ServiceExtension&) { return MakePopOptionsPage(); }},
                {"Advanced", [](const ServiceExtension&) { return MakePopAdvancedPage(); }},
                {"Logging", [](const ServiceExtension&) { return std::make_unique<ppgLogging>(kPopLogging); }}},
  };
}

}  // namespace

const SnapInInfo kPopsSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane POPS Administration",
     .description = "Zelvane POP3 Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .helpFile = "zvhelp.chm",
     .extends = {{nt::kServices, ExtensionKind::NameSpace}}},
};

SnapIn* makePopsSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new ServiceExtension(kPopsSnapIns[0], definition());
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kPopsSnapIns, zv::console::ext::makePopsSnapIn)
