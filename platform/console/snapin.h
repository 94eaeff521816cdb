// A snap-in: the class a console or extension library provides. Its
// constructor declares node types, views and menus (and does nothing else:
// registration builds one to read them); the host raises its events, named
// as the console's handlers are named, on the session's UI thread one at a time. Every
// event has a default that does nothing.
//
// A library exports its snap-ins with ZV_CONSOLE_SNAPINS (below): the host
// finds them through the registry (snapin_catalog.h) and loads the console
// and, for each node type it shows, the extensions registered for its GUID.
#pragma once

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/items.h"
#include "platform/console/menus.h"
#include "platform/console/property_sheet.h"
#include "platform/console/result_view.h"
#include "platform/export.h"

namespace zv::console {

class Console;
class Ui;
class View;

enum class ExtensionKind { NameSpace, PropertySheet, ContextMenu };

struct ExtensionSpec {
  std::string nodeTypeGuid{};
  ExtensionKind kind = ExtensionKind::NameSpace;
};

// What a library registers for one snap-in.
struct SnapInInfo {
  std::string guid{};  // "{...}"
  std::string name{};  // "Zelvane Management"
  std::string description{};
  std::string provider{};
  std::string version{};
  std::string helpFile{};
  bool standalone = false;  // a console with a static node of its own; else an extension only
  std::vector<ExtensionSpec> extends{};
};

class SnapIn {
 public:
  explicit SnapIn(SnapInInfo info) : info_(std::move(info)) {}
  virtual ~SnapIn() = default;
  SnapIn(const SnapIn&) = delete;
  SnapIn& operator=(const SnapIn&) = delete;

  const SnapInInfo& info() const { return info_; }

  // The server this snap-in administers ("" or "LOCALHOST": this machine).
  std::string CurrentHost;
  // The front ends' host request, as the remote-login dialog ends: the
  // default only sets CurrentHost.
  virtual void ChangeHost(const std::string& host) { CurrentHost = host; }

  // ---- What the constructor declares.
  void DeclareStaticNode(NodeTypeSpec type);  // the top node of a console
  void DeclareNodeType(NodeTypeSpec type);
  void DeclareListView(ListViewDef view);
  void DeclareTaskpad(TaskpadDef pad);
  void DeclareUrlView(UrlViewDef view);
  Menu& DeclareMenu(std::string name, const std::vector<MenuItemSpec>& items);

  const NodeTypeSpec* staticNodeType() const { return staticNode_.get(); }
  const NodeTypeSpec* findNodeType(std::string_view name) const;
  const NodeTypeSpec* findNodeTypeByGuid(std::string_view guid) const;
  const std::vector<std::unique_ptr<NodeTypeSpec>>& nodeTypes() const { return nodeTypes_; }
  const ListViewDef* findListView(std::string_view name) const;
  const TaskpadDef* findTaskpad(std::string_view name) const;
  const UrlViewDef* findUrlView(std::string_view name) const;
  Menu& menu(std::string_view name);

  // ---- What handlers use (valid once the console has loaded the snap-in).
  Console& console() const;
  View& view() const;
  Ui& ui() const;
  // A scope item of this snap-in anywhere in the tree, depth first (null when none).
  ScopeItem* FindScopeItem(std::string_view key) const;
  // A scope item of one of this snap-in's node types under parent (9511 on a
  // key already used by a sibling).
  ScopeItem& AddScopeItem(ScopeItem& parent, std::string_view nodeTypeName, std::string key = "",
                          std::string displayName = "");

  // ---- Events of the snap-in.
  virtual void SnapIn_Initialize() {}
  virtual void SnapIn_Load() {}
  virtual void SnapIn_Unload() {}
  virtual void SnapIn_Help() {}

  // ---- Events of its scope items.
  virtual void ScopeItems_Expand(ScopeItem& item) { (void)item; }
  virtual void ScopeItems_Help(ScopeItem& item) { (void)item; }
  virtual void ScopeItems_PropertyChanged(ScopeItem& item, const std::string& data) { (void)item, (void)data; }
  // May change the view a node is about to show (kind and display string).
  virtual void ScopePaneItems_GetResultViewInfo(ScopeItem& item, ScopeItem::ViewKind& kind,
                                                std::string& displayString) {
    (void)item, (void)kind, (void)displayString;
  }

  // ---- Events of the result views of its nodes.
  virtual void ResultViews_Initialize(ResultView& view) { (void)view; }
  virtual void ResultViews_Activate(ResultView& view) { (void)view; }
  virtual void ResultViews_Deactivate(ResultView& view, bool& keep) { (void)view, (void)keep; }
  virtual void ResultViews_Help(ResultView& view, Item* item) { (void)view, (void)item; }
  // result comes in as the console's own text comparison (-1, 0, 1) of the
  // two cells; leave it to keep that order.
  virtual void ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) {
    (void)view, (void)a, (void)b, (void)column, (void)result;
  }
  // A virtual row the console needs: display fills what is shown; data also
  // the row's data object (selection, sheets, extensions).
  virtual void ResultViews_GetVirtualItemDisplayInfo(ResultView& view, ListItem& item) { (void)view, (void)item; }
  virtual void ResultViews_GetVirtualItemData(ResultView& view, ListItem& item) { (void)view, (void)item; }
  virtual void ResultViews_ListItemDblClick(ResultView& view, ListItem& item, bool& defaultAction) {
    (void)view, (void)item, (void)defaultAction;
  }
  virtual void ResultViews_PropertyChanged(ResultView& view, ListItem& item, const std::string& data) {
    (void)view, (void)item, (void)data;
  }
  virtual void ResultViews_TaskClick(ResultView& view, const TaskDef& task) { (void)view, (void)task; }

  // ---- Events of the view (menus, verbs, sheets) for selections of its items.
  virtual void Views_AddNewMenuItems(View& view, Selection& selection, ContextMenu& menu) {
    (void)view, (void)selection, (void)menu;
  }
  virtual void Views_AddTaskMenuItems(View& view, Selection& selection, ContextMenu& menu) {
    (void)view, (void)selection, (void)menu;
  }
  virtual void Views_AddTopMenuItems(View& view, Selection& selection, ContextMenu& menu) {
    (void)view, (void)selection, (void)menu;
  }
  virtual void Views_AddViewMenuItems(View& view, Selection& selection, ContextMenu& menu) {
    (void)view, (void)selection, (void)menu;
  }
  virtual void Views_Select(View& view, Selection& selection, bool selected, ConsoleVerbs& verbs) {
    (void)view, (void)selection, (void)selected, (void)verbs;
  }
  virtual void Views_Refresh(View& view, Selection& selection) { (void)view, (void)selection; }
  virtual void Views_Delete(View& view, Selection& selection) { (void)view, (void)selection; }
  virtual void Views_QueryPagesFor(View& view, Selection& selection, bool& hasPages) {
    (void)view, (void)selection, (void)hasPages;
  }
  virtual void Views_CreatePropertyPages(View& view, Selection& selection, PropertySheet& sheet) {
    (void)view, (void)selection, (void)sheet;
  }
  // A menu item without a Click handler of its own.
  virtual void MenuClick(MenuItem& item, Selection& selection) { (void)item, (void)selection; }

  // ---- Events of an extension, for the console's nodes and rows it extends.
  virtual void ExtensionSnapIn_Expand(const DataObject& data, ScopeItem& node) { (void)data, (void)node; }
  virtual void ExtensionSnapIn_QueryPagesFor(const DataObject& data, bool& hasPages) { (void)data, (void)hasPages; }
  virtual void ExtensionSnapIn_CreatePropertyPages(const DataObject& data, PropertySheet& sheet) {
    (void)data, (void)sheet;
  }
  virtual void ExtensionSnapIn_AddNewMenuItems(const DataObject& data, ContextMenu& menu) { (void)data, (void)menu; }
  virtual void ExtensionSnapIn_AddTaskMenuItems(const DataObject& data, ContextMenu& menu) { (void)data, (void)menu; }
  virtual void ExtensionSnapIn_AddTopMenuItems(const DataObject& data, ContextMenu& menu) { (void)data, (void)menu; }

 private:
  friend class Console;
  SnapInInfo info_;
  Console* console_ = nullptr;
  std::unique_ptr<NodeTypeSpec> staticNode_;
  std::vector<std::unique_ptr<NodeTypeSpec>> nodeTypes_;
  std::vector<std::unique_ptr<ListViewDef>> listViews_;
  std::vector<std::unique_ptr<TaskpadDef>> taskpads_;
  std::vector<std::unique_ptr<UrlViewDef>> urlViews_;
  std::vector<std::unique_ptr<Menu>> menus_;
};

// The layout of the classes a library and the host share: a library built
// from other headers is refused.
inline constexpr int kConsoleModelVersion = 1;

// The exports of a library.
using SnapInFactory = SnapIn* (*)(const char* guid);
inline constexpr char kSnapInFactoryExport[] = "CreateConsoleSnapIn";
inline constexpr char kModelVersionExport[] = "ConsoleModelVersion";
inline constexpr char kRegisterExport[] = "DllRegisterServer";
inline constexpr char kUnregisterExport[] = "DllUnregisterServer";

// Registration of the snap-ins of a library (used by ZV_CONSOLE_SNAPINS):
// each snap-in made by factory has its node types written beside the
// registration. 0 on success.
int32_t registerSnapIns(const SnapInInfo* infos, size_t count, SnapInFactory factory, const void* inLibrary);
int32_t unregisterSnapIns(const SnapInInfo* infos, size_t count);

}  // namespace zv::console

// In one source file of a library: its snap-ins' registrations (an array of
// SnapInInfo) and a factory SnapIn* (const char* guid) that makes one.
#define ZV_CONSOLE_SNAPINS(infos, factory)                                                            \
  ZV_EXTERN_C int32_t ConsoleModelVersion() { return zv::console::kConsoleModelVersion; }             \
  ZV_EXTERN_C zv::console::SnapIn* CreateConsoleSnapIn(const char* guid) {                            \
    try {                                                                                             \
      return factory(guid);                                                                           \
    } catch (...) {                                                                                   \
      return nullptr;                                                                                 \
    }                                                                                                 \
  }                                                                                                   \
  ZV_EXTERN_C int32_t DllRegisterServer() {                                                           \
    return zv::console::registerSnapIns(std::data(infos), std::size(infos), &CreateConsoleSnapIn,     \
                                        reinterpret_cast<const void*>(&DllRegisterServer));           \
  }                                                                                                   \
  ZV_EXTERN_C int32_t DllUnregisterServer() {                                                         \
    return zv::console::unregisterSnapIns(std::data(infos), std::size(infos));                        \
  }
