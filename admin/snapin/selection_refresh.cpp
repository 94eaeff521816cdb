// The verbs a selection gets, the Refresh verb, and quarantined mail
// delivered again.
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/queue_items.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console {

using text::beginsWith;
using text::endsWith;
using text::tabField;

bool Zelvane::refuseOnRemoteHost(const std::string& what) {
  if (!IsRemoteHost(CurrentHost)) return false;
  ui().MsgBox("The files of this list are on the remote server: they can only be " + what + " on that server.",
              MsgButtons::Ok, MsgIcon::Information, "Zelvane");
  return true;
}

void Zelvane::Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) {
  ReportErrors(ui(), {.prefix = "Views_Select: "}, [&] {
    const auto type = selection.type();
    if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) && selected &&
        view.scopePaneItem())
      verbs.enable(Verb::Refresh);
    if (type == Selection::Type::SingleScopeItem) {
      ScopeItem& item = *selection.firstScopeItem();
      const std::string& tag = item.tag;
      if (item.key() == "nodMachine") verbs.enable(Verb::Properties);
      if (tag == "nodServer") verbs.enable(Verb::Properties);
      if (tag == "postoffice") {
        verbs.enable(Verb::Properties);
        verbs.enable(Verb::Delete);
      }
      if (tag == "nodManagement") verbs.enable(Verb::Properties);
      if (tabField(tag, 1) == "<group>") {
        verbs.enable(Verb::Delete);
        verbs.enable(Verb::Properties);
      }
      return;
    }
    if (type != Selection::Type::SingleListItem && type != Selection::Type::MultipleListItems) return;
    ScopeItem* shown = view.scopePaneItem();
    const std::string k = shown ? nodeName(*shown) : "";
    const std::string& tag = selection.firstListItem()->tag;
    if (type == Selection::Type::SingleListItem) {
      if (beginsWith(tag, "groupmember\t")) verbs.enable(Verb::Delete);
      if (beginsWith(tag, "directorymember\t")) verbs.enable(Verb::Delete);
      if (endsWith(k, "nodDomains") || endsWith(k, "nodMailboxes")) {
        verbs.enable(Verb::Properties);
        verbs.enable(Verb::Delete);
      }
      if (endsWith(k, "nodBadMail") || endsWith(k, "nodQuarantine")) verbs.enable(Verb::Delete);
      if (k == "nodManagementDebugLog") verbs.enable(Verb::Delete);
      if (k != "nodManagementDebugLog" && beginsWith(k, "nodManagement")) verbs.enable(Verb::Properties);
      return;
    }
    if (beginsWith(tag, "groupmember\t") || endsWith(k, "nodBadMail") || endsWith(k, "nodQuarantine") ||
        endsWith(k, "nodManagementDebugLog"))
      verbs.enable(Verb::Delete);
  });
}

void Zelvane::Views_Refresh(View&, Selection& selection) {
  ReportErrors(ui(), {.prefix = "Views_Refresh: "}, [&] {
    const auto type = selection.type();
    if (type == Selection::Type::SingleScopeItem) {
      ScopeItem& item = *selection.firstScopeItem();
      const std::string& key = item.key();
      if (endsWith(key, "nodServers") || endsWith(key, "nodDiagnose") || endsWith(key, "nodGroups") ||
          endsWith(key, "nodPostOffices"))
        RefreshScopeItem(item);
    }
    if (type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) refreshView();
  });
}

void Zelvane::RefreshScopeItem(ScopeItem& item) {
  ReportErrors(ui(), {.prefix = "RefreshScopeItem: "}, [&] {
    if (item.key() != "nodDiagnose") {
      // Expanding the emptied node makes its children again from the data.
      item.RemoveChildren();
      console().Expand(item);
      if (view().scopePaneItem() == &item) refreshView();
      return;
    }
    if (IsRemoteHost(CurrentHost)) {
      ui().MsgBox("Diagnostic Utility can only be run locally.");
      return;
    }
    runDiagnosticUtility(false);
    const std::string report = diagnosticReportPath();
    if (zv::path::exists(report)) {
      if (ScopeItem* diagnose = FindScopeItem("nodDiagnose"))
        view().SelectScopeItem(*diagnose, report, ScopeItem::ViewKind::Url);
    } else {
      ui().MsgBox("Could not open file Diagnostic utility was meant to create.");
    }
  });
}

void Zelvane::DeliverQuarantineItems(Selection& selection, bool processFilters) {
  try {
    const auto type = selection.type();
    if (type != Selection::Type::SingleListItem && type != Selection::Type::MultipleListItems) return;
    // The items are files of the host's quarantine: this machine only.
    if (refuseOnRemoteHost("delivered")) return;
    const std::string quarantine = config_.text(Setting::QuarantineDirectory, CurrentHost);
    const std::string inbound = config_.getSMTPInboundDirectory(CurrentHost);
    auto deliver = [&](const std::string& name) {
      // A name that would leave the folder fails as a missing file would.
      if (quarantine.empty() || inbound.empty() || !zv::names::isValidComponent(name)) return false;
      const std::string commandFile = zv::path::join(quarantine, name);
      return processFilters ? requeueQuarantinedMessage(commandFile, inbound)
                            : requeueQuarantinedMessageUnfiltered(commandFile, inbound);
    };
    if (type == Selection::Type::SingleListItem) {
      if (!deliver(selection.firstListItem()->key())) {
        ui().MsgBox(processFilters ? "Unable to reprocess file." : "Unable to process file.");
        return;
      }
      refreshView();
      return;
    }
    bool failed = false;
    for (const auto& item : selection.listItems())
      if (!deliver(item->key())) failed = true;
    if (failed) ui().MsgBox("Error deleting one or more of the files you have selected.");
    refreshView();
  } catch (const std::exception&) {
  }
}

}  // namespace zv::console
