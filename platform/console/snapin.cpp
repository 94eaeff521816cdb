// What a snap-in declares, and the helpers its handlers use.
#include "platform/console/snapin.h"

#include "platform/console/console_model.h"
#include "platform/console/errors.h"

namespace zv::console {
namespace {

// Stores what a snap-in's constructor declares and answers lookups by name, GUID or key. Each
// declaration is moved into a heap object held by a unique_ptr, so pointers and references handed
// out stay valid while the vectors grow. The definition lookups return null for an unknown name,
// but menu throws, as do console, view and ui while no console is set. FindScopeItem walks the
// console's live tree, and keyForm is applied to both sides of its key comparison.
template <class T>
const T* findByName(const std::vector<std::unique_ptr<T>>& all, std::string_view name) {
  for (const auto& one : all)
    if (one->name == name) return one.get();
  return nullptr;
}

ScopeItem* findDepthFirst(ScopeItem& at, const SnapIn& owner, const std::string& form) {
  // The owner is checked as well as the key, since nodes of other snap-ins may stand in the same
  // tree. A foreign node is passed over, but its children are still searched.
  if (&at.owner() == &owner && keyForm(at.key()) == form) return &at;
  for (const auto& child : at.children())
    if (ScopeItem* found = findDepthFirst(*child, owner, form)) return found;
  return nullptr;
}

}  // namespace

// A second call replaces the first static node and ends the life of pointers to it.
void SnapIn::DeclareStaticNode(NodeTypeSpec type) { staticNode_ = std::make_unique<NodeTypeSpec>(std::move(type)); }

void SnapIn::DeclareNodeType(NodeTypeSpec type) { nodeTypes_.push_back(std::make_unique<NodeTypeSpec>(std::move(type))); }

void SnapIn::DeclareListView(ListViewDef view) { listViews_.push_back(std::make_unique<ListViewDef>(std::move(view))); }

void SnapIn::DeclareTaskpad(TaskpadDef pad) { taskpads_.push_back(std::make_unique<TaskpadDef>(std::move(pad))); }

void SnapIn::DeclareUrlView(UrlViewDef view) { urlViews_.push_back(std::make_unique<UrlViewDef>(std::move(view))); }

Menu& SnapIn::DeclareMenu(std::string name, const std::vector<MenuItemSpec>& items) {
  menus_.push_back(std::make_unique<Menu>(*this, std::move(name), items));
  return *menus_.back();
}

const NodeTypeSpec* SnapIn::findNodeType(std::string_view name) const {
  if (staticNode_ && staticNode_->name == name) return staticNode_.get();
  return findByName(nodeTypes_, name);
}

const NodeTypeSpec* SnapIn::findNodeTypeByGuid(std::string_view guid) const {
  // The static node is held apart from nodeTypes_, so it needs its own test, and it wins when both
  // carry the GUID.
  if (staticNode_ && keyForm(staticNode_->guid) == keyForm(guid)) return staticNode_.get();
  for (const auto& type : nodeTypes_)
    if (keyForm(type->guid) == keyForm(guid)) return type.get();
  return nullptr;
}

const ListViewDef* SnapIn::findListView(std::string_view name) const { return findByName(listViews_, name); }
const TaskpadDef* SnapIn::findTaskpad(std::string_view name) const { return findByName(taskpads_, name); }
const UrlViewDef* SnapIn::findUrlView(std::string_view name) const { return findByName(urlViews_, name); }

Menu& SnapIn::menu(std::string_view name) {
  for (auto& m : menus_)
    if (m->name() == name) return *m;
  throw ConsoleError(kErrorNotFound, "No menu " + std::string(name));
}

Console& SnapIn::console() const {
  if (!console_) throw ConsoleError(kErrorInvalidCall, info_.name + " is not loaded");
  return *console_;
}

View& SnapIn::view() const { return console().view(); }

Ui& SnapIn::ui() const { return console().ui(); }

ScopeItem* SnapIn::FindScopeItem(std::string_view key) const {
  // Without a console, or before it has loaded, the answer is null and not an exception.
  if (!console_ || !console_->loaded()) return nullptr;
  return findDepthFirst(console_->root(), *this, keyForm(key));
}

ScopeItem& SnapIn::AddScopeItem(ScopeItem& parent, std::string_view nodeTypeName, std::string key,
                                std::string displayName) {
  return parent.AddChild(*this, nodeTypeName, std::move(key), std::move(displayName));
}

}  // namespace zv::console
