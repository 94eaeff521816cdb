// Which menus a selection gets and in which state. The menu items live as
// long as the snap-in, so a state set here stays until a later build
// changes it; items that do not apply are inactive, never hidden.
#include "admin/console/error_report.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "common/service_names.h"

namespace zv::console {

using text::tabField;

namespace {

// The list tag and the display string of the result view shown now.
struct ShownList {
  std::string tag;
  std::string displayString;
};

ShownList shownList(View& view) {
  ShownList out;
  if (ResultView* shown = view.resultView()) {
    out.displayString = shown->displayString();
    if (shown->hasList()) out.tag = shown->listView().tag;
  }
  return out;
}

// Both items inactive, then the one that applies active.
void either(Menu& menu, const char* first, const char* second, bool firstApplies) {
  menu[first].setActive(false);
  menu[second].setActive(false);
  menu[firstApplies ? first : second].setActive(true);
}

}  // namespace

void Zelvane::Views_AddNewMenuItems(View&, Selection& selection, ContextMenu& menu) {
  ReportErrors(ui(), {.prefix = "Views_AddNewMenuItems: "}, [&] {
    ScopeItem* item = selection.firstScopeItem();
    if (!item) return;
    const std::string& tag = item->tag;
    if (tag == "postoffices") menu.AddMenu(this->menu("mnuPostofficeNode"));
    else if (tag == "mailboxes") menu.AddMenu(this->menu("mnuMailboxNode"));
    else if (tag == "domains") menu.AddMenu(this->menu("mnuDomainsNode"));
    else if (tag == "groups") menu.AddMenu(this->menu("mnuGroupsNode"));
    else if (tag == "directory") menu.AddMenu(this->menu("mnuDirectory"));
    if (tabField(tag, 1) == "<group>") menu.AddMenu(this->menu("mnuGroupNode"));
  });
}

void Zelvane::Views_AddTaskMenuItems(View&, Selection& selection, ContextMenu& menu) {
  ReportErrors(ui(), {.prefix = "Views_AddTaskMenuItems:"}, [&] {
    ScopeItem* item = selection.firstScopeItem();
    if (!item) return;
    const std::string& tag = item->tag;
    if (tag == "postoffice") menu.AddMenu(this->menu("mnuPostOfficeTasks"));
    if (tabField(tag, 1) == "<group>") menu.AddMenu(this->menu("mnuGroupTasks"));
    if (tag == "nodServices") menu.AddMenu(this->menu("mnuAllServices"));
    if (tag == "directory") menu.AddMenu(this->menu("mnuDirectoryTasks"));
  });
}

void Zelvane::Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) {
  ReportErrors(ui(), {.prefix = "Views_AddTopMenuItems"}, [&] {
    const auto type = selection.type();
    if (type == Selection::Type::SingleListItem) {
      ListItem& item = *selection.firstListItem();
      const ShownList shown = shownList(view);
      if (shown.tag == "services") {
        Menu& m = this->menu("mnuServices");
        m["mnuStartService"].setActive(false);
        m["mnuStopService"].setActive(false);
        if (item.tag == "running") m["mnuStopService"].setActive(true);
        if (item.tag == "stopped") m["mnuStartService"].setActive(true);
        menu.AddMenu(m);
      } else if (shown.tag == "mailboxes") {
        // "Enabled" offers Disable; any other text, Enable.
        Menu& m = this->menu("mnuMailbox");
        either(m, "mnuMailboxDisable", "mnuMailboxEnable", item.subItem(4) == "Enabled");
        menu.AddMenu(m);
      } else if (shown.tag == "domains") {
        Menu& m = this->menu("mnuDomain");
        either(m, "mnuDomainEnable", "mnuDomainDisable", item.subItem(2) == "Disabled");
        menu.AddMenu(m);
      } else if (shown.tag == "managementagents") {
        Menu& m = this->menu("mnuAgents");
        either(m, "mnuAgentsEnable", "mnuAgentsDisable", item.subItem(1) == "Disabled");
        menu.AddMenu(m);
      } else if (shown.tag == "directorymembers") {
        menu.AddMenu(this->menu("mnuDirectoryEdit"));
      }
      if (shown.displayString == "lvwQuarantine") menu.AddMenu(this->menu("mnuQuarantine"));
    }
    if (type == Selection::Type::MultipleListItems && shownList(view).displayString == "lvwQuarantine")
      menu.AddMenu(this->menu("mnuQuarantine"));
    if (type != Selection::Type::SingleScopeItem) return;

    ScopeItem& item = *selection.firstScopeItem();
    const std::string& key = item.key();
    const std::string& tag = item.tag;
    if (key == "Static Node" && config_.number(Setting::RemoteAdministrationEnabled, "") != 0)
      menu.AddMenu(this->menu("mnuClusterConnect"));
    if (key == "nodServers" && !CurrentHost.empty()) menu.AddMenu(this->menu("mnuAddHost"));
    if (tag == "postoffice") {
      Menu& m = this->menu("mnuPostOffice");
      either(m, "mnuPostOfficeEnable", "mnuPostOfficeDisable", item.subItem(2) == "Disabled");
      menu.AddMenu(m);
    } else if (tag == "nodDiagnose") {
      menu.AddMenu(this->menu("mnuDiag"));
    } else if (tag == "nodManagement") {
      // The management service of this machine, whatever host is administered;
      // a state other than stopped, running or paused keeps the last build's.
      Menu& m = this->menu("mnuManagementService");
      const int32_t state = services_.getServiceState(zv::services::kManagementService);
      if (state == 1) {
        m["mnuManagementServiceStart"].setActive(true);
        m["mnuManagementServiceStop"].setActive(false);
      } else if (state == 4) {
        m["mnuManagementServiceStart"].setActive(false);
        m["mnuManagementServiceStop"].setActive(true);
      } else if (state == 7) {
        m["mnuManagementServiceStart"].setActive(false);
        m["mnuManagementServiceStop"].setActive(false);
      }
      menu.AddMenu(m);
    }
    if (tabField(tag, 1) == "<group>") {
      Menu& m = this->menu("mnuGroup");
      either(m, "mnuGroupEnable", "mnuGroupDisable", item.subItem(2) == "Disabled");
      menu.AddMenu(m);
    }
  });
}

void Zelvane::Views_AddViewMenuItems(View&, Selection&, ContextMenu&) {}

}  // namespace zv::console
