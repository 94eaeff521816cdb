// Menus, the selection they act on, and the console verbs. A snap-in declares
// its menus once (a parent with its items); the items live as long as the
// snap-in, so a state set while one context menu is built stays until a later
// build changes it. An item that does not apply is made inactive (not
// enabled, grayed), never hidden, and the front ends list it as such.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/items.h"

namespace zv::console {

class Menu;
class SnapIn;

// The standard verbs, numbered as the console numbers them.
enum class Verb { Delete = 32771, Properties = 32772, Refresh = 32774 };

class ConsoleVerbs {
 public:
  void enable(Verb verb, bool on = true);
  bool enabled(Verb verb) const;

 private:
  bool delete_ = false, properties_ = false, refresh_ = false;
};


// What the user has selected when a menu, verb or task acts.
class Selection {
 public:
  enum class Type { None, SingleScopeItem, SingleListItem, MultipleListItems, Mixed };

  Type type() const;
  const std::vector<std::shared_ptr<ScopeItem>>& scopeItems() const { return scopeItems_; }
  const std::vector<std::shared_ptr<ListItem>>& listItems() const { return listItems_; }
  ScopeItem* firstScopeItem() const { return scopeItems_.empty() ? nullptr : scopeItems_.front().get(); }
  ListItem* firstListItem() const { return listItems_.empty() ? nullptr : listItems_.front().get(); }
  // The data object of the first selected item (what extensions read).
  const DataObject* dataObject() const;
  // The node whose result pane the rows were selected in (the selected
  // scope item itself for a scope selection).
  ScopeItem* viewNode() const { return viewNode_.get(); }

  void addScopeItem(std::shared_ptr<ScopeItem> item) { scopeItems_.push_back(std::move(item)); }
  void addListItem(std::shared_ptr<ListItem> item) { listItems_.push_back(std::move(item)); }
  void setViewNode(std::shared_ptr<ScopeItem> node) { viewNode_ = std::move(node); }

  // The verbs Views_Select enabled when the selection was made.
  ConsoleVerbs verbs;

 private:
  std::vector<std::shared_ptr<ScopeItem>> scopeItems_;
  std::vector<std::shared_ptr<ListItem>> listItems_;
  std::shared_ptr<ScopeItem> viewNode_;
};

struct MenuItemSpec {
  std::string name{};
  std::string caption{};
  std::string statusBarText{};
};

class MenuItem {
 public:
  MenuItem(Menu& menu, const MenuItemSpec& spec)
      : name(spec.name), caption(spec.caption), statusBarText(spec.statusBarText), menu_(&menu) {}

  std::string name;
  std::string caption;
  std::string statusBarText;
  bool visible = true;
  bool enabled = true;
  bool grayed = false;
  bool checked = false;
  bool isDefault = false;

  // Active: enabled and not grayed; inactive: the reverse.
  void setActive(bool active) {
    enabled = active;
    grayed = !active;
  }
  bool active() const { return enabled && !grayed; }

  // Its Click handler; without one the owner's MenuClick runs.
  std::function<void(Selection&)> onClick;

  Menu& menu() const { return *menu_; }

 private:
  Menu* menu_;
};

class Menu {
 public:
  Menu(SnapIn& owner, std::string name, const std::vector<MenuItemSpec>& items);
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  const std::string& name() const { return name_; }
  SnapIn& owner() const { return *owner_; }
  MenuItem& item(std::string_view name);
  MenuItem& operator[](std::string_view name) { return item(name); }
  std::vector<MenuItem>& items() { return items_; }

 private:
  SnapIn* owner_;
  std::string name_;
  std::vector<MenuItem> items_;
};

// One context menu being built: the menus the handlers add, each under the
// group of the event that added it.
class ContextMenu {
 public:
  enum class Group { New, Task, Top, View };
  struct Entry {
    MenuItem* item;
    Group group;
  };

  // Adds the menu's visible items under the group being built.
  void AddMenu(Menu& menu);
  const std::vector<Entry>& entries() const { return entries_; }
  MenuItem* find(std::string_view name) const;

  void setGroup(Group group) { group_ = group; }

 private:
  Group group_ = Group::Top;
  std::vector<Entry> entries_;
};

}  // namespace zv::console
