// Result views: what the right-hand pane shows for a selected node. A snap-in
// declares list view definitions (columns whose key's first letter says how
// they sort, an item node-type GUID that extensions attach to), taskpads and
// URL views; a selected node gets a ResultView made from its view's
// definition, which the owner's ResultViews_Initialize fills. A list holds
// rows up front (loaded mode) or only a count, its rows coming from the
// owner's GetVirtualItem events as they are asked for (virtual mode).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/console/items.h"

namespace zv::console {

struct ColumnSpec {
  std::string key{};  // "t1", "n2", "d3": text, number, date
  std::string text{};
  int width = 100;
};

struct ListViewDef {
  std::string name{};  // lvwMailboxes
  std::string itemTypeGuid{};
  std::vector<ColumnSpec> columns{};
  std::string tag{};  // the design-time list tag
  std::string viewMenuText{};
  bool multiSelect = false;
  // Sorted by the console after each load, as the designer's Sorted switch.
  bool sorted = false;
  int sortKey = 1;
  bool sortDescending = false;
};

struct TaskDef {
  std::string key{};
  std::string text{};
  std::string help{};
  int glyph = 0;
  std::string address{};  // a task that opens an address instead of telling the snap-in
};

struct TaskpadDef {
  std::string name{};  // padMachine
  std::string title{};
  std::string description{};
  std::vector<TaskDef> tasks{};
};

struct UrlViewDef {
  std::string name{};
  std::string address{};  // "" when the snap-in supplies it
};

struct ColumnHeader {
  enum class Alignment { Left, Right, Center };
  std::string key{};
  std::string text{};
  int width = 100;
  Alignment alignment = Alignment::Left;
};

class ListView {
 public:
  explicit ListView(const ListViewDef& definition);

  const ListViewDef& definition() const { return *definition_; }
  std::vector<ColumnHeader> columns;
  std::string tag;
  bool multiSelect = false;
  bool sorted = false;
  int sortKey = 1;
  bool sortDescending = false;

  // Loaded mode. A key already in the list raises 9511.
  ListItem& Add(std::string key, std::string text, std::string icon = "");
  void Remove(std::string_view key);
  void Clear();
  ListItem* find(std::string_view key) const;
  const std::vector<std::shared_ptr<ListItem>>& items() const { return items_; }
  // Loaded mode: the rows held; virtual mode: the count set.
  int count() const;

  // Virtual mode keeps only a count.
  bool virtualMode() const { return virtual_; }
  void setVirtual(bool on);
  void SetItemCount(int count) { itemCount_ = count < 0 ? 0 : count; }

  // Reorders the held rows (the console's sort).
  void reorder(std::vector<std::shared_ptr<ListItem>> rows);

 private:
  friend class ResultView;
  const ListViewDef* definition_;
  std::weak_ptr<ScopeItem> node_;  // the view holds the node
  std::vector<std::shared_ptr<ListItem>> items_;
  std::unordered_map<std::string, ListItem*> byKey_;
  bool virtual_ = false;
  int itemCount_ = 0;
};

// Made and held by its node; the node lets go of it when it leaves the tree.
class ResultView {
 public:
  using ViewKind = ScopeItem::ViewKind;
  ResultView(ScopeItem& node, ViewKind kind, std::string displayString, const ListViewDef* list,
             const TaskpadDef* taskpad);

  ScopeItem& scopeItem() const { return *node_; }
  SnapIn& owner() const { return node_->owner(); }
  ViewKind kind() const { return kind_; }
  // The definition's name, or the address of a URL view.
  const std::string& displayString() const { return displayString_; }
  bool hasList() const { return list_ != nullptr; }
  ListView& listView();
  const TaskpadDef& taskpad() const;

  std::string descriptionBarText;
  void SetDescBarText(std::string text) { descriptionBarText = std::move(text); }

  // The node's children in the order the last sort left them (empty: the
  // tree's order).
  std::vector<std::weak_ptr<ScopeItem>> sortedScopeRows;

 private:
  std::shared_ptr<ScopeItem> node_;
  ViewKind kind_;
  std::string displayString_;
  std::unique_ptr<ListView> list_;
  const TaskpadDef* taskpad_;
};

}  // namespace zv::console
