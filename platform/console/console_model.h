// The console: the loaded snap-ins, the scope tree, the view (selected node,
// result pane, status bar), open property sheets, and the user's actions
// that the front ends drive (expand, select, menus, tasks, verbs, sheets).
// Everything here runs on one thread, the session's UI thread
// (console_host.h); nothing is locked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/items.h"
#include "platform/console/menus.h"
#include "platform/console/property_sheet.h"
#include "platform/console/result_view.h"
#include "platform/console/snapin.h"

namespace zv::console {

class Console;
class Ui;

// Where snap-ins come from: the registry and the platform loader
// (snapin_catalog.h), or the tests' own.
class SnapInProvider {
 public:
  virtual ~SnapInProvider() = default;
  // The console to load when none is named ("" when none is registered).
  virtual std::string consoleGuid() = 0;
  // A new snap-in; null with why set when it cannot be made.
  virtual std::unique_ptr<SnapIn> create(std::string_view guid, std::string& why) = 0;
  // The snap-ins registered to extend a node type, in a stable order.
  virtual std::vector<std::string> extensionsOf(std::string_view nodeTypeGuid, ExtensionKind kind) = 0;
};

// The console window: the node selected in the scope pane, its result view,
// the status bar, and the property sheet provider.
class View {
 public:
  explicit View(Console& console) : console_(console) {}

  ScopeItem* scopePaneItem() const { return current_.get(); }
  ResultView* resultView() const { return current_ ? current_->resultView() : nullptr; }

  // As a click on the node: its result view is made (ResultViews_Initialize)
  // and shown (ResultViews_Activate), then Views_Select tells its owner.
  void SelectScopeItem(ScopeItem& item);
  // The same with another view than the node's own (a web page, a taskpad).
  void SelectScopeItem(ScopeItem& item, std::string displayString, ScopeItem::ViewKind kind);
  // Shows the selected node's view again, so its loaders run again; nothing
  // without a selected node.
  void Refresh();

  std::string statusBarText;
  void SetStatusBarText(std::string text) { statusBarText = std::move(text); }

  // A sheet for a scope item or a list row: the owner's pages
  // (Views_CreatePropertyPages), then the property-sheet extensions' of its
  // node type, shown on the first page. Null when no page was added.
  PropertySheet* OpenPropertySheet(std::string title, ScopeItem& item);
  PropertySheet* OpenPropertySheet(std::string title, ListItem& item);

 private:
  friend class Console;
  friend class ScopeItem;
  void show(ScopeItem& item);

  Console& console_;
  std::shared_ptr<ScopeItem> current_;
};

class Console {
 public:
  Console(Ui& ui, SnapInProvider& provider);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Loads the console snap-in (the provider's when guid is empty) and makes
  // its top node. A RequestError when it cannot be loaded.
  void Load(std::string_view guid = "");
  bool loaded() const { return primary_ != nullptr; }
  // Runs SnapIn_Unload of every loaded snap-in, the last loaded first.
  void Unload();

  SnapIn& primary() const;
  ScopeItem& root() const;
  View& view() { return view_; }
  Ui& ui() const { return ui_; }

  // ---- The user's actions (the front ends). Unknown nodes, rows and names
  // are RequestErrors.
  // The node of a path of display names from the top node, expanding the
  // nodes on the way.
  ScopeItem& Resolve(const std::vector<std::string>& path);
  void Expand(ScopeItem& item);
  void Select(ScopeItem& item) { view_.SelectScopeItem(item); }
  // column: 1-based.
  void Sort(ResultView& view, int column, bool descending);
  // A right-click or double-click target: the node itself, or rows of its
  // list (the node is selected first when its list is not the one shown).
  struct RowRef {
    std::string text;  // an item key, else the exact text of the first column
    int index = 0;     // or a 1-based row number (virtual lists)
  };
  // Both raise Views_Select: the selection's verbs are what it enabled.
  Selection SelectNode(ScopeItem& item);
  Selection SelectRows(ScopeItem& node, const std::vector<RowRef>& rows);
  ContextMenu BuildMenu(Selection& selection);
  void ClickMenuItem(Selection& selection, std::string_view itemName);
  void ClickTask(ScopeItem& node, std::string_view taskKey);
  void Activate(Selection& selection);
  // Delete, Refresh or Properties (the sheet opened, or null); a verb the
  // selection did not enable is a RequestError.
  PropertySheet* RunVerb(Selection& selection, Verb verb);

  // The rows of a list, scope nodes first; virtual rows come from the
  // owner's ResultViews_GetVirtualItemDisplayInfo, only those asked for.
  std::vector<std::shared_ptr<Item>> Rows(ResultView& view, int first = 1, int count = -1);
  int RowCount(ResultView& view);
  // A virtual row made through the owner's events (withData: its data object too).
  std::shared_ptr<ListItem> VirtualRow(ResultView& view, int index, bool withData);

  // ---- Sheets.
  PropertySheet* sheet(int id) const;
  // The last sheet opened since the last take (for the reply that opened it).
  PropertySheet* takeOpenedSheet();
  // Forgets the sheets that were closed (once their reply is written).
  void pruneSheets();
  // The address a task opened (taskpad tasks with an address), once.
  std::string takeOpenedAddress();

  // ---- For the model.
  SnapIn* snapIn(std::string_view guid);
  std::vector<SnapIn*> extensions(std::string_view nodeTypeGuid, ExtensionKind kind);
  // Runs fn after the current event, as a posted message (property changes).
  void post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }
  void runPosted();
  // Runs one handler: its errors become faults ("event: description").
  void call(std::string_view event, const std::function<void()>& handler);
  void fault(std::string text) { faults_.push_back(std::move(text)); }
  std::vector<std::string> takeFaults();
  int nextSurfaceId() { return ++surfaceIds_; }
  PropertySheet& newSheet(std::string title, std::shared_ptr<ScopeItem> item,
                          std::vector<std::shared_ptr<ListItem>> rows);
  void nodeRemoved(ScopeItem& item);
  const ListViewDef* listViewFor(const ScopeItem& item, std::string_view name) const;

 private:
  friend class View;
  void attach(SnapIn& snapIn);
  SnapIn& ownerOf(const Selection& selection) const;
  std::string typeGuidOf(const Selection& selection) const;
  void fillSelection(Selection& selection);
  PropertySheet* openSheet(std::string title, Selection& selection, SnapIn& owner, const std::string& typeGuid,
                           const DataObject* data);

  Ui& ui_;
  SnapInProvider& provider_;
  View view_;
  std::vector<std::unique_ptr<SnapIn>> snapIns_;  // the console first, in load order
  std::vector<std::string> failedGuids_;
  SnapIn* primary_ = nullptr;
  std::shared_ptr<ScopeItem> root_;
  std::vector<std::unique_ptr<PropertySheet>> sheets_;
  PropertySheet* opened_ = nullptr;
  std::string openedAddress_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::string> faults_;
  int surfaceIds_ = 0;
};

}  // namespace zv::console
