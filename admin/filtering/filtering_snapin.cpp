// ZVAdminFiltering: the snap-in class Filtering. It has no node of its own
// at the top: it adds the "Filters" node under the console's server node
// (the server's own filters as rows, their menus, Delete and Refresh) and a
// "Filters" page to the sheets of postoffices and mailboxes.
//
// Every command works on the server's own list of CurrentHost, which comes
// from the SERVER_NAME of the node expanded. Enable, Disable and Delete ask
// that server's filter engine to reload; nothing else does. A row's key and
// tag are "FILTER-" + FilterEntryID; a row of another form is left alone.
#include "admin/common/list_compare.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filtering_dialogs.h"
#include "platform/console/console.h"
#include "platform/names.h"

namespace zv::filtering {

using namespace zv::console;
namespace nt = zv::console::nodetypes;

namespace {

constexpr char kSnapIn[] = "{0F1A3C52-7D4E-4B8A-9E61-2C5B8D7F4A19}";
constexpr char kFilteringNode[] = "{9B5C09E5-F5FD-4325-8B9A-4B5DBA33E89D}";
constexpr char kFilterListGuid[] = "{A5F7BB86-23B8-46CA-9807-25F9EE2F69A8}";
constexpr char kEnabledIcon[] = "7";
constexpr char kDisabledIcon[] = "6";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The FilterEntryID of a row's key or tag, "" for any other text.
std::string filterOf(const std::string& keyOrTag) {
  if (GetField(keyOrTag, "-", 1) != "FILTER") return {};
  std::string id = GetField(keyOrTag, "-", 2);
  return zv::names::isValidComponent(id) ? id : std::string();
}

class Filtering : public SnapIn {
 public:
  explicit Filtering(SnapInInfo info) : SnapIn(std::move(info)) {
    DeclareNodeType({.name = "nodFiltering", .guid = kFilteringNode, .displayName = "Filters", .icon = "1",
                     .defaultView = "lvwFilters", .tag = "filters"});
    DeclareListView({.name = "lvwFilters", .itemTypeGuid = kFilterListGuid,
                     .columns = {{"1", "Filter", 300}, {"2", "Status", 300}}, .tag = "filter"});
    Menu& node = DeclareMenu("mnuFilterNode", {{"mnuFilterAdd", "New Filter..."}});
    Menu& filter = DeclareMenu("mnuFilter", {{"mnuFilterEnable", "Enable"},
                                             {"mnuFilterDisable", "Disable"},
                                             {"mnuManage", "Manage..."},
                                             {"mnuRename", "Rename..."},
                                             {"mnuOrderFilters", "Order Filters..."}});
    node["mnuFilterAdd"].onClick = [this](Selection&) { mnuFilterAdd_Click(); };
    filter["mnuFilterEnable"].onClick = [this](Selection& s) { setStatus(s, 1); };
    filter["mnuFilterDisable"].onClick = [this](Selection& s) { setStatus(s, 0); };
    filter["mnuManage"].onClick = [this](Selection& s) { mnuManage_Click(s); };
    filter["mnuRename"].onClick = [this](Selection& s) { mnuRename_Click(s); };
    filter["mnuOrderFilters"].onClick = [this](Selection&) { mnuOrderFilters_Click(); };
  }

  // ---- The console's nodes and sheets.

  void ExtensionSnapIn_Expand(const DataObject& data, ScopeItem& node) override {
    ReportErrors(ui(), {}, [&] {
      if (data.TestFormat(nt::kServerName)) {
        CurrentHost = data.GetData(nt::kServerName);
        SetAdministeredHost(CurrentHost);
      }
      if (node.nodeType().guid != nt::kMachine) return;
      AddScopeItem(node, "nodFiltering", "nodFiltering");
    });
  }

  void ExtensionSnapIn_CreatePropertyPages(const DataObject& data, PropertySheet& sheet) override {
    ReportErrors(ui(), {.prefix = "Error adding the filtering property pages:", .icon = MsgIcon::Error,
                        .title = "Error"}, [&] {
      auto context = std::make_shared<PageContextDictionary>();
      if (data.TestFormat(nt::kPositionDetail)) {
        const std::string detail = data.GetData(nt::kPositionDetail);
        context->Add("postoffice", GetField(detail, "\t", 1));
        context->Add("mailbox", GetField(detail, "\t", 2));
        context->Add("host", GetField(detail, "\t", 3));
        sheet.AddPage(MakeMailboxFiltersPage(), "Filters", context);
      }
      if (data.TestFormat(nt::kPostofficeName)) {
        const std::string name = data.GetData(nt::kPostofficeName);
        context->Add("postoffice", GetField(name, "\t", 1));
        context->Add("host", GetField(name, "\t", 2));
        sheet.AddPage(MakePostofficeFiltersPage(), "Filters", context);
      }
    });
  }

  // ---- The filter list.

  void ResultViews_Initialize(ResultView& view) override {
    ReportErrors(ui(), {.prefix = "ResultViews_Initialize: "}, [&] {
      if (&view.scopeItem().owner() == this && view.scopeItem().nodeType().name == "nodFiltering")
        DisplayFilterList(view, "", "");
    });
  }

  void ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) override {
    ReportErrors(ui(), {.prefix = "ResultViews_CompareItems: "}, [&] {
      zv::console::ext::CompareItems(view, a, b, column, result);
    });
  }

  void ResultViews_ListItemDblClick(ResultView&, ListItem& item, bool&) override {
    ReportErrors(ui(), {.prefix = "Error trying to edit filter: "}, [&] {
      const std::string id = filterOf(item.tag);
      if (id.empty()) return;
      frmManage::EditFilter(ui(), id, "", "", CurrentHost);
      RefreshCurrentView();
    });
  }

  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override {
    ReportErrors(ui(), {.prefix = "Error selecting item: "}, [&] {
      const auto type = selection.type();
      if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) && selected &&
          view.scopePaneItem())
        verbs.enable(Verb::Refresh);
      if (type == Selection::Type::SingleListItem && view.scopePaneItem() &&
          view.scopePaneItem()->key().starts_with("nodFiltering"))
        verbs.enable(Verb::Delete);
    });
  }

  void Views_Delete(View& view, Selection& selection) override {
    ReportErrors(ui(), {.prefix = "Error deleting item:"}, [&] {
      if (selection.type() != Selection::Type::SingleListItem || !view.scopePaneItem() ||
          !endsWith(view.scopePaneItem()->key(), "nodFiltering"))
        return;
      const ListItem& row = *selection.firstListItem();
      if (ui().MsgBox("Are you sure you wish to delete the filter '" + row.text + "'?", MsgButtons::YesNo,
                      MsgIcon::Error, "Delete") != MsgAnswer::Yes)
        return;
      const std::string id = filterOf(row.key());
      if (id.empty()) return;
      RemoveFilter(id, "", "", CurrentHost);
      RequestFilterReload(CurrentHost);
      RefreshCurrentView();
    });
  }

  void Views_Refresh(View&, Selection& selection) override {
    ReportErrors(ui(), {.prefix = "Error refreshing view: "}, [&] {
      const auto type = selection.type();
      if (type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) RefreshCurrentView();
    });
  }

  void Views_QueryPagesFor(View&, Selection&, bool& hasPages) override { hasPages = false; }

  // ---- Menus.

  void Views_AddNewMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    ReportErrors(ui(), {.prefix = "Views_AddNewMenuItems: "}, [&] {
      if (selection.type() == Selection::Type::SingleScopeItem && selection.firstScopeItem()->tag == "filters")
        menu.AddMenu(this->menu("mnuFilterNode"));
    });
  }

  void Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) override {
    ResultView* shown = view.resultView();
    if (!shown || !shown->hasList() || shown->listView().tag != "filter") return;
    Menu& filter = this->menu("mnuFilter");
    const auto type = selection.type();
    if (type == Selection::Type::SingleListItem) {
      for (const char* name : {"mnuFilterEnable", "mnuFilterDisable", "mnuManage", "mnuRename"})
        filter[name].visible = true;
      filter["mnuFilterEnable"].setActive(false);
      filter["mnuFilterDisable"].setActive(false);
      if (selection.firstListItem()->subItem(2) == "Enabled") filter["mnuFilterDisable"].setActive(true);
      else filter["mnuFilterEnable"].setActive(true);
      menu.AddMenu(filter);
    } else if (type == Selection::Type::SingleScopeItem && selection.firstScopeItem()->tag == "filters") {
      for (const char* name : {"mnuFilterEnable", "mnuFilterDisable", "mnuManage", "mnuRename"})
        filter[name].visible = false;
      menu.AddMenu(filter);
    }
  }

 private:
  void DisplayFilterList(ResultView& view, const std::string& postoffice, const std::string& mailbox) {
    ReportErrors(ui(), {.prefix = "Error displaying filter list:"}, [&] {
      ListView& list = view.listView();
      for (const FilterEntry& filter : ListFilters(postoffice, mailbox, CurrentHost)) {
        const std::string key = "FILTER-" + filter.filterEntryID;
        ListItem& row = list.Add(key, filter.description, filter.status == 1 ? kEnabledIcon : kDisabledIcon);
        row.tag = key;
        row.setSubItem(1, filter.description);
        row.setSubItem(2, filter.status == 1 ? "Enabled" : "Disabled");
      }
    });
  }

  void RefreshCurrentView() {
    if (view().scopePaneItem()) view().Refresh();
  }

  // The selected row's filter, "" when the selection holds none.
  static std::string selectedFilter(const Selection& selection) {
    const ListItem* row = selection.firstListItem();
    return row ? filterOf(row->tag) : std::string();
  }

  void mnuFilterAdd_Click() {
    ReportErrors(ui(), {.prefix = "AddNew Error: ", .title = "Filtering"}, [&] {
      std::string name;
      if (frmFilterItem::AddFilter(ui(), name, "", "", CurrentHost)) RefreshCurrentView();
    });
  }

  void setStatus(Selection& selection, int32_t status) {
    const std::string id = selectedFilter(selection);
    if (id.empty()) return;
    SetFilterStatus(id, status, "", "", CurrentHost);
    RequestFilterReload(CurrentHost);
    RefreshCurrentView();
  }

  void mnuManage_Click(Selection& selection) {
    const std::string id = selectedFilter(selection);
    if (id.empty()) return;
    frmManage::EditFilter(ui(), id, "", "", CurrentHost);
  }

  void mnuRename_Click(Selection& selection) {
    const std::string id = selectedFilter(selection);
    if (id.empty()) return;
    frmFilterItem::ShowProperties(ui(), id, CurrentHost);
    RefreshCurrentView();
  }

  void mnuOrderFilters_Click() {
    frmFilters::OrderFilters(ui(), CurrentHost);
    RefreshCurrentView();
  }
};

}  // namespace

const SnapInInfo kFilteringSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane Filtering Administration",
     .description = "Zelvane Filtering Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .extends = {{nt::kMachine, ExtensionKind::NameSpace},
                 {nt::kPostOffice, ExtensionKind::NameSpace},
                 {nt::kPostOffice, ExtensionKind::PropertySheet},
                 {nt::kMailboxItem, ExtensionKind::PropertySheet},
                 {nt::kPostofficesItem, ExtensionKind::PropertySheet}}},
};

SnapIn* makeFilteringSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new Filtering(kFilteringSnapIns[0]);
}

}  // namespace zv::filtering

ZV_CONSOLE_SNAPINS(zv::filtering::kFilteringSnapIns, zv::filtering::makeFilteringSnapIn)
