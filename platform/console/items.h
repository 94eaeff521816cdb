// Scope nodes and list rows. A snap-in declares node types (name, GUID,
// display name, icon, default view, tag, the children made with it); the
// scope tree holds ScopeItems of those types, each with a key unique among
// its siblings, a tag, sub-items for its row in its parent's list and a data
// object whose named formats the extensions read (SERVER_NAME, ...). List
// rows are ListItems with the same key, tag, sub-items and data.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zv::console {

class Console;
class SnapIn;
class ResultView;

struct NodeTypeSpec {
  std::string name{};         // nodPostOffices; the key of a node made with its parent
  std::string guid{};         // "{5721B774-3372-4479-BD11-9BB65A803920}"
  std::string displayName{};  // "Post Offices"
  std::string icon{};
  std::string defaultView{};  // a list view, taskpad or URL view definition's name; "" for none
  std::string tag{};
  std::vector<std::string> children{};  // node types made under it when it is first expanded, in order
  bool hasChildren = false;           // shown expandable
};

// Named text formats of a node or row, as the extensions read them.
class DataObject {
 public:
  void SetData(std::string_view value, std::string_view format);
  bool TestFormat(std::string_view format) const;
  // "" when the format is not offered.
  std::string GetData(std::string_view format) const;
  const std::vector<std::pair<std::string, std::string>>& formats() const { return formats_; }

 private:
  std::vector<std::pair<std::string, std::string>> formats_;
};

// What scope nodes and list rows share.
class Item : public std::enable_shared_from_this<Item> {
 public:
  virtual ~Item() = default;

  // Keys are compared without regard to ASCII case, as collection keys are.
  const std::string& key() const { return key_; }
  // A list row's text; a scope node's display name.
  virtual const std::string& label() const = 0;
  virtual bool isScopeItem() const = 0;

  std::string tag;
  std::string icon;
  DataObject data;

  // Sub-item n is shown under column n (1-based).
  void setSubItem(int column, std::string text);
  bool hasSubItem(int column) const;
  const std::string& subItem(int column) const;  // "" when not set
  void clearSubItems() { subItems_.clear(); }
  // What column n shows: its sub-item, else (column 1) the label.
  const std::string& cell(int column) const;
  int subItemCount() const { return static_cast<int>(subItems_.size()); }

 protected:
  explicit Item(std::string key) : key_(std::move(key)) {}
  void setItemKey(std::string key) { key_ = std::move(key); }

 private:
  std::string key_;
  std::vector<std::pair<bool, std::string>> subItems_;
};

class ScopeItem final : public Item {
 public:
  ScopeItem(Console& console, SnapIn& owner, const NodeTypeSpec& type, std::string key);

  const std::string& label() const override { return displayName; }
  bool isScopeItem() const override { return true; }

  std::string displayName;
  // Expandable; set from the node type, a loader may change it.
  bool hasChildren = false;

  const NodeTypeSpec& nodeType() const { return *type_; }
  SnapIn& owner() const { return *owner_; }
  Console& console() const { return *console_; }
  ScopeItem* parent() const { return parent_; }
  const std::vector<std::shared_ptr<ScopeItem>>& children() const { return children_; }
  // The child of that key, null when there is none.
  ScopeItem* child(std::string_view key) const;
  bool expanded() const { return expanded_; }
  // False once it was taken out of the tree.
  bool inTree() const { return inTree_; }

  // A child of a node type of owner: display name and tag from the type
  // unless given. A key already used by a sibling raises 9511.
  ScopeItem& AddChild(SnapIn& owner, std::string_view nodeTypeName, std::string key = "",
                      std::string displayName = "");
  void RemoveChild(std::string_view key);
  // Removes every child; the node counts as not expanded again.
  void RemoveChildren();

  // A page's notification ("newmailbox"): the owner's ScopeItems_PropertyChanged
  // runs once the current event has ended.
  void PropertyChanged(std::string data);

  // The view this node shows when it is selected: a definition's name (list
  // or taskpad) or, for a URL view, the address.
  enum class ViewKind { None, List, Taskpad, Url };
  ViewKind viewKind() const { return viewKind_; }
  const std::string& viewName() const { return viewName_; }
  // Shows another view for this node; when it is the selected node the
  // result pane shows it now.
  void DisplayNewResultView(std::string displayString, ViewKind kind);
  // The result view made when it was last shown (null before).
  ResultView* resultView() const { return resultView_.get(); }
  std::shared_ptr<ResultView> resultViewRef() const { return resultView_; }

  // The depth-first path of display names from the top node.
  std::vector<std::string> path() const;

 private:
  friend class Console;
  friend class View;
  void setViewDefaults();
  void detach();

  Console* console_;
  SnapIn* owner_;
  const NodeTypeSpec* type_;
  ScopeItem* parent_ = nullptr;
  std::vector<std::shared_ptr<ScopeItem>> children_;
  std::unordered_map<std::string, ScopeItem*> childrenByKey_;  // upper-cased keys
  bool expanded_ = false;
  bool inTree_ = true;
  ViewKind viewKind_ = ViewKind::None;
  std::string viewName_;
  std::shared_ptr<ResultView> resultView_;
};

class ListItem final : public Item {
 public:
  ListItem(std::string key, std::string text, std::shared_ptr<ScopeItem> node, int index)
      : Item(std::move(key)), text(std::move(text)), node_(std::move(node)), index_(index) {}

  const std::string& label() const override { return text; }
  bool isScopeItem() const override { return false; }

  std::string text;
  // A virtual row's key, given by the events that fill it (a loaded row's
  // key is fixed when it is added).
  void setKey(std::string key) { setItemKey(std::move(key)); }
  // 1-based place in its list (for a virtual row, the row asked for).
  int index() const { return index_; }
  void setIndex(int index) { index_ = index; }

  // The node whose list holds the row (null when it is gone).
  std::shared_ptr<ScopeItem> node() const { return node_.lock(); }
  // A page's notification: the owner's ResultViews_PropertyChanged runs once
  // the current event has ended.
  void PropertyChanged(std::string data);

 private:
  std::weak_ptr<ScopeItem> node_;
  int index_;
};

// Upper-cased ASCII, the form keys are compared in.
std::string keyForm(std::string_view key);

}  // namespace zv::console
