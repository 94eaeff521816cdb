// ZVAdminAV: the node "Filters" below every server node, with "Zelvane
// Message Filter" (the Bayesian and antivirus plug-ins, each enabled and
// disabled from its menu, and their sheets) and its "Logs" (the report logs
// of the filter plug-in, MTAFILTER*, and of the antivirus plug-in, ZVAVGEN*).
// Registered under the MTA node's type too, where it adds no pages.
//
// Each Filters node keeps the server it hangs under (its SERVER_NAME, the
// server node's display name) and everything below it works on that
// server: the plug-in switches, the log folders and every page of its
// sheets (the page context's "host"). A remote server's log folders are
// listed through the remote listing; its files are neither opened nor
// deleted from here. A log row's key is its file name inside the node's
// folder; a double click shows it in the read-only viewer.
//
// When the snap-in loads, this machine's two address lists of the Bayesian
// training lose their ";" separators for ",".
#include "admin/common/list_compare.h"
#include "admin/common/remote_folder_listing.h"
#include "admin/console/console_node_types.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/ui_messages.h"
#include "admin/retrieval-av/av/av_config.h"
#include "admin/retrieval-av/av/av_pages.h"
#include "admin/services/frame/folder_listing.h"
#include "admin/services/frame/service_extension.h"
#include "platform/console/console.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

namespace nt = nodetypes;

constexpr char kSnapIn[] = "{8F3C1B52-7D4E-4A61-9E2B-5C0D8A7F3E19}";
constexpr char kMTANode[] = "{877C9B74-69C9-4356-8429-153E16D16A39}";
// These two names serve as row key, shown text and second tag field of the plug-in rows. The
// double click, menu, verb and page code all compare that tag field with them.
constexpr char kBayesian[] = "ZVBayesianFilter";
constexpr char kAntivirus[] = "ZVAVFilter";

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned. "nodLogAV" begins with "nodLog"; "nodZVFilterLogs" does not.
bool beginsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The constructor declares the tree, lists and menus, and SnapIn_Load creates the settings objects
// the later handlers use, so config_ must exist before a view is filled or a menu item clicked.
// Handlers find their server through ServerOf, and refreshing the view after a change makes
// ResultViews_Initialize read everything again.
class AvExtension : public SnapIn {
 public:
  explicit AvExtension(SnapInInfo info) : SnapIn(std::move(info)) {
    // Node type and view names are plain strings that the handlers below compare literally, so
    // renaming one here means changing each comparison too. Children may be named before their own
    // type is declared.
    DeclareNodeType({.name = "nodFilters", .guid = "{FD574924-2EEA-49B8-AF46-84F6DBC19550}",
                     .displayName = "Filters", .icon = "1", .defaultView = "lvwFilters", .tag = "nodFilters",
                     .children = {"nodZVFilter"}, .hasChildren = true});
    DeclareNodeType({.name = "nodZVFilter", .guid = "{3D5D5459-D341-49BE-BC9A-6EFAB52C9E63}",
                     .displayName = "Zelvane Message Filter", .icon = "3", .defaultView = "lvwZVFilterSubs",
                     .children = {"nodZVFilterLogs"}, .hasChildren = true});
    DeclareNodeType({.name = "nodZVFilterLogs", .guid = "{3B8DF9E3-5AF3-40B5-97ED-FEC07432F5BA}",
                     .displayName = "Logs", .icon = "3", .defaultView = "lvwLogs",
                     .children = {"nodLogFilters", "nodLogAV"}, .hasChildren = true});
    DeclareNodeType({.name = "nodLogFilters", .guid = "{32C8F5BD-2CB4-4B64-B990-FCF2DE95E0C3}",
                     .displayName = "Filters", .icon = "3", .defaultView = "lvwFilterLogs"});
    DeclareNodeType({.name = "nodLogAV", .guid = "{5F2FD0F3-C72A-4CB4-A7F6-FDA3CBB46CFD}",
                     .displayName = "Antivirus", .icon = "3", .defaultView = "lvwAVLogs"});
    DeclareListView({.name = "lvwFilters", .itemTypeGuid = "{8A8A816A-0C7D-4A9C-870B-C41F969859E6}",
                     .columns = {{"t1", "Name", 200}}});
    DeclareListView({.name = "lvwZVFilterSubs", .itemTypeGuid = "{D6EAB024-1CC6-4867-92E0-ECC5B11C12C4}",
                     .columns = {{"t1", "Status", 100}, {"t2", "Description", 400}}});
    DeclareListView({.name = "lvwLogs", .itemTypeGuid = "{77D519E6-AE2F-4AC1-A5FC-4BBA30DD8C05}",
                     .columns = {{"t1", "Name", 300}}});
    // Both log lists take their columns from FileListView and differ only in name and GUID.
    DeclareListView(FileListView("lvwFilterLogs", "{8E6CFFCA-6427-4CC5-B7DE-BAC39227A646}"));
    DeclareListView(FileListView("lvwAVLogs", "{F157254C-DB47-4754-B5CF-F9A669548F3C}"));
    // Item names must be the menu's name followed by "Enable" or "Disable", because
    // Views_AddTopMenuItems builds them that way. In the handlers the flag picks the plug-in (true
    // for Bayesian) and the number is the status to store.
    Menu& bayes = DeclareMenu("mnuBayesFilter", {{"mnuBayesFilterEnable", "Enable"}, {"mnuBayesFilterDisable", "Disable"}});
    bayes["mnuBayesFilterEnable"].onClick = [this](Selection& s) { setStatus(s, true, 1); };
    bayes["mnuBayesFilterDisable"].onClick = [this](Selection& s) { setStatus(s, true, 0); };
    Menu& av = DeclareMenu("mnuAVFilter", {{"mnuAVFilterEnable", "Enable"}, {"mnuAVFilterDisable", "Disable"}});
    av["mnuAVFilterEnable"].onClick = [this](Selection& s) { setStatus(s, false, 1); };
    av["mnuAVFilterDisable"].onClick = [this](Selection& s) { setStatus(s, false, 0); };
  }

  void SnapIn_Load() override {
    registry_ = std::make_unique<ServiceRegistry>(kFilterRegistry, MessagesOn(ui()), kAvLibrary);
    // FilterConfig keeps a pointer to the registry object, so that object has to be created first.
    config_ = std::make_unique<FilterConfig>(*registry_);
    // The training lists are separated by ",".
    for (auto [get, set] : {std::pair{&FilterConfig::GetKnownSpammerAddresses, &FilterConfig::SetKnownSpammerAddresses},
                            std::pair{&FilterConfig::GetGoodMailAddresses, &FilterConfig::SetGoodMailAddresses}}) {
      // The empty host means this machine. A failed read gives an empty list, which holds no ";"
      // and is therefore never written back.
      std::string list = ((*config_).*get)("");
      if (list.find(';') == std::string::npos) continue;
      // "a;b" becomes "a,b" in place. On the next load the list has no ";" left and is skipped, so
      // the registry is written only when something changes.
      for (char& c : list)
        if (c == ';') c = ',';
      ((*config_).*set)(list, "");
    }
  }

  void ExtensionSnapIn_Expand(const DataObject&, ScopeItem& node) override {
    ReportErrors(ui(), {.prefix = "Error loading extension: ", .title = kAvLibrary}, [&] {
      if (node.displayName == "Connectors") return;
      ScopeItem& filters = AddScopeItem(node, "nodFilters", "nodFilters");
      // ServerOf reads this value back for everything below the node, so it has to be set on the
      // new Filters node itself.
      filters.data.SetData(node.displayName, nt::kServerName);
      // This is overwritten at each expansion: after servers A and B were expanded it names B,
      // even while the user works below A. It therefore serves only as the fallback where no
      // Filters node can be found.
      CurrentHost = node.displayName;
    });
  }

  // The server of a node below a Filters node.
  std::string ServerOf(const ScopeItem& item) const {
    // The walk starts at the item itself, so a Filters node finds its own server; from nodLogAV it
    // climbs through nodZVFilterLogs and nodZVFilter. The owner test comes first so that another
    // snap-in's node of the same name is not taken for ours.
    for (const ScopeItem* node = &item; node; node = node->parent())
      if (&node->owner() == this && node->nodeType().name == "nodFilters") return node->data.GetData(nt::kServerName);
    return CurrentHost;
  }

  void ResultViews_Initialize(ResultView& view) override {
    ReportErrors(ui(), {.prefix = "Error loading details: ", .title = kAvLibrary}, [&] {
      // Views without a list have nothing to fill. Nodes other than the message filter and the two
      // log nodes fall through the branches below and get no rows from here.
      if (!view.hasList()) return;
      const std::string node = view.scopeItem().nodeType().name;
      const std::string server = ServerOf(view.scopeItem());
      if (node == "nodZVFilter") {
        ListFilterPlugins(view, server);
      } else if (node == "nodLogFilters" || node == "nodLogAV") {
        const std::string folder = logFolder(node, server);
        // The prefix keeps the two nodes' lists apart even when both plug-ins log to the same
        // folder.
        const std::string prefix = node == "nodLogFilters" ? "MTAFILTER" : "ZVAVGEN";
        // Both listings are given "logitems", the tag by which the double click and the Delete
        // verb recognise log rows. The local one also asks for it in each row's tag, where
        // Views_Select reads it as the first field.
        if (IsRemoteHost(server))
          ListRemoteFolder(ui(), view, server, folder, prefix, "4", "logitems", true);
        else
          ListLocalFolder(ui(), view, folder, prefix, "4", "logitems", true, {.tagWithListTag = true});
      }
    });
  }

  void ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) override {
    ReportErrors(ui(), {.prefix = "ResultViews_CompareItems: ", .title = kAvLibrary}, [&] {
      CompareItems(view, a, b, column, result);
    });
  }

  void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool&) override {
    ReportErrors(ui(), {.prefix = "ResultViews_ListItemDblClick: ", .title = kAvLibrary}, [&] {
      // Fields count from 1: "ZVFilter", a tab and "ZVAVFilter" give "ZVAVFilter" here. A log row
      // matches neither name and goes on to the viewer part.
      const std::string kind = GetField(item.tag, "\t", 2);
      if (kind == kBayesian || kind == kAntivirus) {
        // The parameter hides the member function of the same name, hence the explicit this.
        this->view().OpenPropertySheet("General", item);
        return;
      }
      const std::string server = ServerOf(view.scopeItem());
      if (view.listView().tag != "logitems" || IsRemoteHost(server)) return;
      const std::string folder = logFolder(view.scopeItem().nodeType().name, server);
      zv::path::DirEntry entry;
      // The key must pass as a single name before it is joined to the folder. The file is looked
      // up again because it may have been deleted or replaced by a folder since the list was
      // filled; in that case the double click does nothing.
      if (!zv::names::isValidComponent(item.key()) || !IsListableFolder(folder) ||
          !zv::path::stat(zv::path::join(folder, item.key()), entry) || entry.isDirectory)
        return;
      ui().ViewFile(folder, item.key(), item.key());
    });
  }

  void Views_AddTopMenuItems(View&, Selection& selection, ContextMenu& menu) override {
    ReportErrors(ui(), {.prefix = "Err (Views_AddTopMenuItems): ", .title = kAvLibrary}, [&] {
      if (selection.type() != Selection::Type::SingleListItem) return;
      const ListItem& item = *selection.firstListItem();
      const std::string kind = GetField(item.tag, "\t", 2);
      // Null for rows that belong to neither plug-in, which then get no extra menu.
      const char* name = kind == kBayesian ? "mnuBayesFilter" : kind == kAntivirus ? "mnuAVFilter" : nullptr;
      if (!name) return;
      Menu& items = this->menu(name);
      const std::string prefix = name;
      MenuItem& enable = items[prefix + "Enable"];
      MenuItem& disable = items[prefix + "Disable"];
      // The menu object is kept between openings, so both items are first reset; otherwise the
      // state from the last row would remain.
      enable.setActive(false);
      disable.setActive(false);
      // The choice rests on the text shown in the Status column, not on a new registry read. It
      // must match the "Enabled" that ListFilterPlugins writes; other text offers Enable.
      if (item.subItem(1) != "Enabled") enable.setActive(true);
      else disable.setActive(true);
      menu.AddMenu(items);
    });
  }

  void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) override {
    ReportErrors(ui(), {.prefix = "Views_Select: ", .title = kAvLibrary}, [&] {
      const auto type = selection.type();
      if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) && selected &&
          view.scopePaneItem())
        verbs.enable(Verb::Refresh);
      if (type == Selection::Type::SingleScopeItem) {
        const std::string node = selection.firstScopeItem()->nodeType().name;
        if (node == "nodFilters" || node == "nodZVFilter") verbs.enable(Verb::Properties);
      } else if (type == Selection::Type::SingleListItem || type == Selection::Type::MultipleListItems) {
        // In a multiple selection the first row stands for all of them, which works because one
        // list holds rows of one kind.
        const ListItem& first = *selection.firstListItem();
        const std::string kind = GetField(first.tag, "\t", 2);
        if (type == Selection::Type::SingleListItem && (kind == kBayesian || kind == kAntivirus))
          verbs.enable(Verb::Properties);
        // The node may be null, so it is tested before ServerOf gets a reference to it. Delete
        // stays off for a remote server, matching DeleteFilterLogFile, which refuses remote hosts.
        const ScopeItem* shown = selection.viewNode();
        if (GetField(first.tag, "\t", 1) == "logitems" && shown && !IsRemoteHost(ServerOf(*shown)))
          verbs.enable(Verb::Delete);
      }
    });
  }

  void Views_QueryPagesFor(View&, Selection& selection, bool& hasPages) override {
    ReportErrors(ui(), {.prefix = "Views_QueryPagesFor: ", .title = kAvLibrary}, [&] {
      // Asking the same function that builds the sheet keeps the two answers in step: Properties
      // is announced exactly when at least one page would be added.
      hasPages = !pagesFor(selection).empty();
    });
  }

  void Views_CreatePropertyPages(View&, Selection& selection, PropertySheet& sheet) override {
    try {
      // The view's node comes first because a selected plug-in row is a list item, and its server
      // is known only through the node whose list shows it.
      const ScopeItem* node = selection.viewNode() ? selection.viewNode() : selection.firstScopeItem();
      const std::string server = node ? ServerOf(*node) : CurrentHost;
      for (const std::string& page : pagesFor(selection)) {
        // Each page gets its own context object, so what one page stores there does not reach
        // another; only the host is the same in all of them.
        auto context = std::make_shared<PageContextDictionary>();
        (*context)["host"] = server;
        // These names must match the ones pagesFor returns; a name without a branch here is passed
        // over silently.
        if (page == "ppgGeneral") sheet.AddPage(MakeGeneralPage(), "General", context);
        else if (page == "ppgPlugins") sheet.AddPage(MakePluginsPage(), "General", context);
        else if (page == "ppgBayesian") sheet.AddPage(MakeBayesianPage(), "General", context);
        else if (page == "ppgTraining") sheet.AddPage(MakeTrainingPage(), "Auto-training", context);
        else if (page == "ppgAV") sheet.AddPage(MakeAntivirusPage(), "General", context);
      }
    } catch (const std::exception&) {
      // Errors while adding pages are ignored.
    }
  }

  void Views_Delete(View& view, Selection& selection) override {
    ReportErrors(ui(), {.prefix = "Views_Delete:", .title = kAvLibrary}, [&] {
      ScopeItem* shown = view.scopePaneItem();
      // Only nodLogFilters and nodLogAV pass. The check matters because the node name later
      // selects the folder the file is deleted from.
      if (!shown || !beginsWith(shown->nodeType().name, "nodLog")) return;
      const std::string node = shown->nodeType().name;
      const std::string server = ServerOf(*shown);
      const auto type = selection.type();
      if (type == Selection::Type::SingleListItem) {
        if (ui().MsgBox("Are you sure you want to delete this log file?", MsgButtons::YesNo, MsgIcon::Warning,
                        kAvLibrary) != MsgAnswer::Yes)
          return;
        // The row's key is the file name. The view is refreshed only after success, since a failed
        // deletion leaves the list as it was.
        if (DeleteFilterLogFile(*config_, node, selection.firstListItem()->key(), server) == 1) {
          if (view.resultView()) view.Refresh();
        } else {
          box("Unable to delete log file.");
        }
        return;
      }
      if (type != Selection::Type::MultipleListItems) return;
      if (ui().MsgBox("Are you sure you wish to delete these log files?", MsgButtons::OkCancel, MsgIcon::None,
                      "Delete") != MsgAnswer::Ok)
        return;
      bool failed = false;
      // A failure does not stop the loop: with three files and the second one locked, the first
      // and third are still deleted and one message covers the failure.
      for (const auto& item : selection.listItems())
        if (DeleteFilterLogFile(*config_, node, item->key(), server) != 1) failed = true;
      if (failed) box("Could not delete all the log files you selected. They may be in use.");
      // Refreshed even after a failure, because some of the files may be gone.
      if (view.resultView()) view.Refresh();
    });
  }

  void Views_Refresh(View&, Selection& selection) override {
    ReportErrors(ui(), {.prefix = "Views_Refresh: ", .title = kAvLibrary}, [&] {
      const auto type = selection.type();
      if ((type == Selection::Type::SingleScopeItem || type == Selection::Type::SingleListItem) &&
          view().scopePaneItem())
        view().Refresh();
    });
  }

  // The MTA node's sheet gets no pages from here.
  void ExtensionSnapIn_CreatePropertyPages(const DataObject&, PropertySheet&) override {}

 private:
  void box(const std::string& text) { ui().MsgBox(text, MsgButtons::Ok, MsgIcon::None, kAvLibrary); }

  // DeleteFilterLogFile holds the same pairing of node and folder. Both must change together, or a
  // file listed from one folder would be looked up for deletion in another.
  std::string logFolder(const std::string& node, const std::string& server) const {
    if (node == "nodLogFilters") return config_->GetFilterActivityLogDirectory(server);
    if (node == "nodLogAV") return config_->GetAntivirusActivityLogDirectory(server);
    return {};
  }

  void ListFilterPlugins(ResultView& view, const std::string& server) {
    ListView& list = view.listView();
    list.Clear();
    // Sorting is off so the rows stay in the order they are added, Bayesian first.
    list.sorted = false;
    // This list tag differs from "logitems", so a double click here can never reach the file
    // viewer.
    list.tag = "ZVFilter";
    list.showScopeItems = false;
    AlignNumberColumns(list);
    ReportErrors(ui(), {.title = kAvLibrary}, [&] {
      const struct {
        const char* key;
        int32_t status;
        const char* description;
      } rows[] = {{kBayesian, config_->GetBayesianFilteringStatus(server), "Zelvane Bayesian Filter"},
                  {kAntivirus, config_->GetAntivirusStatus(server), "Zelvane Antivirus Filter"}};
      for (const auto& row : rows) {
        ListItem& item = list.Add(row.key, row.key);
        // The first field names the list and the second the plug-in; pagesFor needs both, the menu
        // and the double click only the second.
        item.tag = std::string("ZVFilter\t") + row.key;
        // Only 1 counts as enabled. A stored 2, or the 0 that a failed read gives, shows as
        // "Disabled", and the menu then offers Enable.
        item.setSubItem(1, row.status == 1 ? "Enabled" : "Disabled");
        item.setSubItem(2, row.description);
      }
    });
  }

  std::vector<std::string> pagesFor(Selection& selection) const {
    const auto type = selection.type();
    if (type == Selection::Type::SingleScopeItem) {
      const ScopeItem& node = *selection.firstScopeItem();
      // Nodes of other snap-ins get no pages even if their type has the same name as one of ours.
      if (&node.owner() != this) return {};
      if (node.nodeType().name == "nodFilters") return {"ppgGeneral"};
      if (node.nodeType().name == "nodZVFilter") return {"ppgPlugins"};
    } else if (type == Selection::Type::SingleListItem) {
      const std::string kind = GetField(selection.firstListItem()->tag, "\t", 2);
      if (GetField(selection.firstListItem()->tag, "\t", 1) != "ZVFilter") return {};
      // Pages are added to the sheet in this order, General before Auto-training.
      if (kind == kBayesian) return {"ppgBayesian", "ppgTraining"};
      if (kind == kAntivirus) return {"ppgAV"};
    }
    return {};
  }

  void setStatus(Selection& selection, bool bayesian, int32_t value) {
    const ScopeItem* shown = selection.viewNode();
    const std::string server = shown ? ServerOf(*shown) : CurrentHost;
    // The value is stored before the refresh, because the refresh reads the status again to fill
    // the list. If the write fails, the row therefore shows the status that is still stored.
    if (bayesian) config_->SetBayesianFilteringStatus(value, server);
    else config_->SetAntivirusStatus(value, server);
    if (view().scopePaneItem()) view().Refresh();
  }

  // Declared before config_ so that it is destroyed after it; config_ points into this object.
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<FilterConfig> config_;
};

}  // namespace

// Below a server node the snap-in adds tree nodes; for the MTA node it is registered for the
// property sheet only. The GUID here has to stay the one makeAvSnapIn compares with, or the
// registered snap-in could not be created.
const SnapInInfo kAvSnapIns[1] = {
    {.guid = kSnapIn,
     .name = "Zelvane AV Administration",
     .description = "Zelvane AV Administration",
     .provider = "Zelvane",
     .version = "1.0",
     .extends = {{nt::kServer, ExtensionKind::NameSpace}, {kMTANode, ExtensionKind::PropertySheet}}},
};

// Returns null for a GUID other than this snap-in's. Both sides go through keyForm, so they are
// compared in the same form. The new object is not kept here; the caller receives the only pointer
// to it.
SnapIn* makeAvSnapIn(const char* guid) {
  if (keyForm(guid) != keyForm(kSnapIn)) return nullptr;
  return new AvExtension(kAvSnapIns[0]);
}

}  // namespace zv::console::ext

ZV_CONSOLE_SNAPINS(zv::console::ext::kAvSnapIns, zv::console::ext::makeAvSnapIn)
