// Load and unload of the snap-in, expansion of the scope tree, property
// changes reported by pages and the Diagnose node's view.
#include <cstdlib>

#include "admin/console/console_node_types.h"
#include "admin/console/error_report.h"
#include "admin/console/small_modules.h"
#include "admin/console/ui_messages.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/automation/automation_error.h"
#include "platform/paths.h"

namespace zv::console {

using text::endsWith;
using text::tabField;


Zelvane::Zelvane(ServiceManager& serviceManager)
    : SnapIn(kZelvaneSnapIns[0]),
      registry_(messageBox()),
      config_(registry_),
      services_(serviceManager, messageBox()) {
  declare();
  wireMenus();
}

ShowMessage Zelvane::messageBox() {
  // The Ui is the console's once the snap-in is loaded, when handlers run.
  return [this](const std::string& text, const std::string& title, MessageIcon icon) {
    MessagesOn(ui())(text, title, icon);
  };
}

std::string Zelvane::nodeName(const ScopeItem& item) {
  return item.parent() == nullptr ? item.nodeType().name : item.key();
}

std::string Zelvane::temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string out = folder && *folder ? folder : "/tmp";
  if (out.back() != '/') out += '/';
  return out;
}

std::string Zelvane::diagnosticReportPath() { return temporaryFolder() + "zvdiag.htm"; }

void Zelvane::refreshView() { view().Refresh(); }

void Zelvane::SnapIn_Load() {
  // Both settings are this machine's, read once per load.
  try {
    VirtualListLimit = config_.number(Setting::VirtualListLimit, "");
  } catch (const std::exception&) {
  }
  startWinsock();
  CurrentHost.clear();
  try {
    MailboxDisplayMethod = config_.number(Setting::MailboxDisplayMethod, "");
  } catch (const std::exception&) {
  }
}

void Zelvane::SnapIn_Unload() { stopWinsock(); }

void Zelvane::SnapIn_Help() { ui().ShowHelp("zvhelp.chm::/postofficemessagestore.htm"); }

void Zelvane::ScopeItems_Help(ScopeItem&) { ui().ShowHelp("zvhelp.chm::/zelvane.htm"); }

void Zelvane::ScopeItems_Expand(ScopeItem& item) {
  ReportErrors(ui(), {.prefix = "ScopeItems_Expand: "}, [&] {
    const std::string& key = item.key();
    ScopeItem* parent = item.parent();
    const std::string parentName = parent ? parent->displayName : "";
    if (endsWith(key, "nodPostOffices")) AddPostOfficesToScope(item);
    if (item.tag == "postoffice") AddDirectoryToScope(item, item.displayName);
    if (endsWith(key, "nodGroups")) AddGroupsToScope(item, parentName);
    if (endsWith(key, "nodConnectors")) item.data.SetData(parentName, nodetypes::kServerName);
    if (endsWith(key, "nodAgents")) item.data.SetData(parentName, nodetypes::kServerName);
    if (key == "nodServices") {
      item.data.SetData(parentName, nodetypes::kServerName);
      AddScopeItem(item, "nodManagement", "nodManagement\t" + parentName);
    }
    if (endsWith(key, "nodServers")) {
      if (CurrentHost.empty()) {
        AddServerToScope(item, "localhost");
      } else {
        BoundObject server("ZVAOSV.Server", CurrentHost);
        auto filter = [&] {
          server.setText("Address", "");
          server.setText("DisplayName", "");
          server.setNumber("Port", -1);
          server.setNumber("Status", -1);
        };
        filter();
        int32_t found = server.call("FindFirstServer");
        if (found != 1) ui().MsgBox("No servers");
        while (found == 1) {
          AddServerToScope(item, server.text("DisplayName"));
          filter();
          found = server.call("FindNextServer");
        }
      }
    }
  });
}

void Zelvane::ScopeItems_PropertyChanged(ScopeItem& item, const std::string& data) {
  if (data == "newmailbox" || data == "newdomain") {
    if (view().scopePaneItem()) refreshView();
    return;
  }
  if (data != "newgroup") return;
  ScopeItem* groups = &item;
  if (tabField(item.tag, 1) == "<group>" && item.parent()) groups = item.parent();
  if (!groups->inTree()) return;
  // Expanding the emptied node runs the group loader for its postoffice.
  groups->RemoveChildren();
  console().Expand(*groups);
}

void Zelvane::ScopePaneItems_GetResultViewInfo(ScopeItem& item, ScopeItem::ViewKind& kind,
                                                std::string& displayString) {
  if (item.nodeType().name != "nodDiagnose") return;
  // The designer's URL view carries no address: only one the console gave
  // the node already stays.
  if (kind == ScopeItem::ViewKind::Url && !displayString.empty()) return;
  kind = ScopeItem::ViewKind::Url;
  displayString = diagnosticReportPath();
}

}  // namespace zv::console
