// ZVAdminHTTPMail: the HTTPMail service's node "HTTPMail" below a server's
// Services node: its Activity, Debug and W3C logs, Start and Stop of ZVHTTPS
// (a service outside the suite), and its sheet (General, Logging).
#include "admin/console/console_node_types.h"
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_extension.h"
#include "admin/services/httpmail/httpmail_pages.h"
#include "common/service_names.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

// Describes a console node as data and hands it to the generic ServiceExtension, which runs it.
// The console reaches this code through the macro at the end, which names the snap-in table and
// the factory. The factory checks the id it is asked for, builds the definition and returns the
// extension. This id stands in both the table and that check, so one constant keeps the two in
// step.
constexpr char kSnapIn[] = "{8EB75ABA-17C6-4855-87FF-F42CA2A38E56}";

// The rows refer to one another by string: a node names its view and its children, and each log
// row names its node. A renamed node or view therefore has to change at every mention, and a
// mismatch is not caught when compiling. The page entries are factories, so no page exists until
// one is called; both ignore the extension they are given.
ExtensionDefinition definition() {
  return {
      .library = "ZVAdminHTTPMail",
      .topNode = "nodHTTPMail",
      .parentDisplayName = "Services",
      .nodes = {{"nodHTTPMail", "HTTPMail", "{9FDEBB44-1ECF-40E4-BD7D-B999470067A0}", "lvwHTTPMail", {"nodHTTPMailLogs"}},
                {"nodHTTPMailLogs", "Logs", "{E299F099-CC4C-4648-9247-59E69C413B35}", "lvwLogs",
                 {"nodLogHTTPMailActivity", "nodLogHTTPMailDebug", "nodLogHTTPMailW3C"}},
                {"nodLogHTTPMailActivity", "Activity", "{FCEC5A21-24FF-4F68-AC88-A66CF231668E}", "lvwHTTPMailActivityLog"},
                {"nodLogHTTPMailDebug", "Debug", "{2B792A35-FE69-4D92-B3C6-79F0477E9F89}", "lvwHTTPMailDebugLog"},
                {"nodLogHTTPMailW3C", "W3C", "{7520ED62-FCC3-4620-83A2-6D570E09BBAB}", "lvwHTTPMailW3CLog"}},
      .views = {NodeListView("lvwHTTPMail", "{27631F0B-5BE2-4049-BCEE-B4A31DE4DD5A}"), NodeListView("lvwLogs", "{29EFD3B0-742C-443E-8855-3B8BF29EABD8}"),
                FileListView("lvwHTTPMailActivityLog", "{AF5CA4C8-C7D7-41D1-80BE-FE89A3153C77}"), FileListView("lvwHTTPMailDebugLog", "{E1F99666-B2B1-4EED-B594-E5EB4D285965}"),
                FileListView("lvwHTTPMailW3CLog", "{386A462B-5DEF-4B6B-9AE1-A114757AD071}")},
      .menu = "mnuHTTPMailServices",
      .serviceName = zv::services::kHttpMailService,
      .serviceDisplayName = "Zelvane HTTPMail Service",
      .notInstalledNote = "The Zelvane HTTPMail Service is not part of Zelvane on this platform: no program here reads these "
                          "settings.",
      .schema = &httpMailSchema(),
      .logs = {{"nodLogHTTPMailActivity", "HTTP-Activity", LogKind::Activity},
               {"nodLogHTTPMailDebug", "HTTP-Debug", LogKind::Debug},
               {"nodLogHTTPMailW3C", "ex", LogKind::W3C}},
      .winsock = Winsock::WhenEnabled,
      .tagWithListTag = true,
      .pages = {{"General", [](const ServiceExtension&) { return MakeHttpMailOptionsPage(); }},
                {"Logging", [](const ServiceExtension&) { return std::make_unique<ppgLogging>(kHttpMailLogging); }}},
  };
}

}  // namespace

const SnapInInfo kHttpMailSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane HTTPMail Administration",
     .description = "Zelvane HTTPMail Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .helpFile = "zvhelp.chm",
     .extends = {{nt::kServices, ExtensionKind::NameSpace}}},
};

// Both ids go through keyForm before they are compared, so the check is on that form and not on
// the raw spelling. Another id gives null. On a match the caller receives a new object by raw
// pointer, and nothing here keeps or deletes it.
SnapIn* makeHttpMailSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new ServiceExtension(kHttpMailSnapIns[0], definition());
}

}  // namespace zv::console::ext

// Stands outside the namespace, hence the fully qualified names.
ZV_CONSOLE_SNAPINS(zv::console::ext::kHttpMailSnapIns, zv::console::ext::makeHttpMailSnapIn)
