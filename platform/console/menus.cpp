// Menus, context menus, selections and verbs.
#include "platform/console/menus.h"

#include "platform/console/errors.h"

namespace zv::console {

Selection::Type Selection::type() const {
  if (scopeItems_.empty() && listItems_.empty()) return Type::None;
  if (!scopeItems_.empty() && !listItems_.empty()) return Type::Mixed;
  if (scopeItems_.size() == 1) return Type::SingleScopeItem;
  if (!scopeItems_.empty()) return Type::Mixed;
  return listItems_.size() == 1 ? Type::SingleListItem : Type::MultipleListItems;
}

const DataObject* Selection::dataObject() const {
  if (!scopeItems_.empty()) return &scopeItems_.front()->data;
  if (!listItems_.empty()) return &listItems_.front()->data;
  return nullptr;
}

Menu::Menu(SnapIn& owner, std::string name, const std::vector<MenuItemSpec>& items)
    : owner_(&owner), name_(std::move(name)) {
  items_.reserve(items.size());
  for (const auto& spec : items) items_.emplace_back(*this, spec);
}

MenuItem& Menu::item(std::string_view name) {
  for (auto& i : items_)
    if (i.name == name) return i;
  throw ConsoleError(kErrorNotFound, name_ + " has no item " + std::string(name));
}

void ContextMenu::AddMenu(Menu& menu) {
  for (auto& item : menu.items())
    if (item.visible) entries_.push_back({&item, group_});
}

MenuItem* ContextMenu::find(std::string_view name) const {
  for (const auto& entry : entries_)
    if (entry.item->name == name) return entry.item;
  return nullptr;
}

void ConsoleVerbs::enable(Verb verb, bool on) {
  switch (verb) {
    case Verb::Delete: delete_ = on; break;
    case Verb::Properties: properties_ = on; break;
    case Verb::Refresh: refresh_ = on; break;
  }
}

bool ConsoleVerbs::enabled(Verb verb) const {
  switch (verb) {
    case Verb::Delete: return delete_;
    case Verb::Properties: return properties_;
    case Verb::Refresh: return refresh_;
  }
  return false;
}

}  // namespace zv::console
