// Data objects, scope nodes and list rows.
#include "platform/console/items.h"

#include <algorithm>

#include "platform/console/console_model.h"
#include "platform/console/errors.h"
#include "platform/console/snapin.h"

namespace zv::console {

std::string keyForm(std::string_view key) {
  std::string out(key);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void DataObject::SetData(std::string_view value, std::string_view format) {
  for (auto& [name, text] : formats_)
    if (name == format) {
      text = value;
      return;
    }
  formats_.emplace_back(std::string(format), std::string(value));
}

bool DataObject::TestFormat(std::string_view format) const {
  for (const auto& entry : formats_)
    if (entry.first == format) return true;
  return false;
}

std::string DataObject::GetData(std::string_view format) const {
  for (const auto& [name, text] : formats_)
    if (name == format) return text;
  return {};
}

void Item::setSubItem(int column, std::string text) {
  if (column < 1) throw ConsoleError(kErrorInvalidCall, "Sub-items are counted from 1");
  if (subItems_.size() < static_cast<size_t>(column)) subItems_.resize(static_cast<size_t>(column));
  subItems_[static_cast<size_t>(column - 1)] = {true, std::move(text)};
}

bool Item::hasSubItem(int column) const {
  return column >= 1 && static_cast<size_t>(column) <= subItems_.size() && subItems_[static_cast<size_t>(column - 1)].first;
}

const std::string& Item::subItem(int column) const {
  static const std::string empty;
  return hasSubItem(column) ? subItems_[static_cast<size_t>(column - 1)].second : empty;
}

const std::string& Item::cell(int column) const {
  if (hasSubItem(column)) return subItem(column);
  if (column == 1) return label();
  static const std::string empty;
  return empty;
}

ScopeItem::ScopeItem(Console& console, SnapIn& owner, const NodeTypeSpec& type, std::string key)
    : Item(std::move(key)), console_(&console), owner_(&owner), type_(&type) {
  displayName = type.displayName;
  tag = type.tag;
  icon = type.icon;
  hasChildren = type.hasChildren || !type.children.empty();
  setViewDefaults();
}

void ScopeItem::setViewDefaults() {
  viewName_ = type_->defaultView;
  if (viewName_.empty()) viewKind_ = ViewKind::None;
  else if (owner_->findListView(viewName_)) viewKind_ = ViewKind::List;
  else if (owner_->findTaskpad(viewName_)) viewKind_ = ViewKind::Taskpad;
  else if (const UrlViewDef* url = owner_->findUrlView(viewName_)) {
    viewKind_ = ViewKind::Url;
    viewName_ = url->address;
  } else {
    viewKind_ = ViewKind::None;
  }
}

ScopeItem* ScopeItem::child(std::string_view key) const {
  auto found = childrenByKey_.find(keyForm(key));
  return found == childrenByKey_.end() ? nullptr : found->second;
}

ScopeItem& ScopeItem::AddChild(SnapIn& owner, std::string_view nodeTypeName, std::string key, std::string name) {
  const NodeTypeSpec* type = owner.findNodeType(nodeTypeName);
  if (!type) throw ConsoleError(kErrorNotFound, "No node type " + std::string(nodeTypeName));
  if (key.empty()) key = type->name;
  std::string form = keyForm(key);
  if (childrenByKey_.count(form)) raiseDuplicateKey(key);
  auto item = std::make_shared<ScopeItem>(*console_, owner, *type, std::move(key));
  if (!name.empty()) item->displayName = std::move(name);
  item->parent_ = this;
  childrenByKey_.emplace(std::move(form), item.get());
  children_.push_back(item);
  return *item;
}

void ScopeItem::detach() {
  inTree_ = false;
  // The view holds its node: letting go of it ends that cycle.
  resultView_.reset();
  console_->nodeRemoved(*this);
  for (auto& c : children_) c->detach();
}

void ScopeItem::RemoveChild(std::string_view key) {
  auto found = childrenByKey_.find(keyForm(key));
  if (found == childrenByKey_.end()) throw ConsoleError(kErrorNotFound, "No child " + std::string(key));
  ScopeItem* gone = found->second;
  childrenByKey_.erase(found);
  auto at = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == gone; });
  std::shared_ptr<ScopeItem> keep = *at;
  children_.erase(at);
  keep->detach();
  keep->parent_ = nullptr;
}

void ScopeItem::RemoveChildren() {
  auto gone = std::move(children_);
  children_.clear();
  childrenByKey_.clear();
  expanded_ = false;
  for (auto& c : gone) {
    c->detach();
    c->parent_ = nullptr;
  }
}

void ScopeItem::PropertyChanged(std::string data) {
  auto self = std::static_pointer_cast<ScopeItem>(shared_from_this());
  console_->post([self, data] {
    if (!self->inTree()) return;
    self->console().call("ScopeItems_PropertyChanged",
                         [&] { self->owner().ScopeItems_PropertyChanged(*self, data); });
  });
}

void ScopeItem::DisplayNewResultView(std::string displayString, ViewKind kind) {
  viewKind_ = kind;
  viewName_ = std::move(displayString);
  if (console_->view().scopePaneItem() == this) console_->view().show(*this);
}

std::vector<std::string> ScopeItem::path() const {
  std::vector<std::string> out;
  for (const ScopeItem* at = this; at; at = at->parent_) out.push_back(at->displayName);
  std::reverse(out.begin(), out.end());
  return out;
}

void ListItem::PropertyChanged(std::string data) {
  auto self = std::static_pointer_cast<ListItem>(shared_from_this());
  auto node = self->node();
  if (!node) return;
  node->console().post([self, data] {
    auto node = self->node();
    if (!node || !node->inTree() || !node->resultView()) return;
    ResultView& view = *node->resultView();
    node->console().call("ResultViews_PropertyChanged",
                         [&] { view.owner().ResultViews_PropertyChanged(view, *self, data); });
  });
}

}  // namespace zv::console
