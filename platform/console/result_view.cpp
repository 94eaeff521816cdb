// List views and result views.
#include "platform/console/result_view.h"

#include "platform/console/errors.h"

namespace zv::console {

// Keeps a pointer to the definition, which has to outlive the list. The columns are copied, so
// changing them here leaves the definition as it was.
ListView::ListView(const ListViewDef& definition)
    : tag(definition.tag),
      multiSelect(definition.multiSelect),
      sorted(definition.sorted),
      sortKey(definition.sortKey),
      sortDescending(definition.sortDescending),
      definition_(&definition) {
  for (const auto& column : definition.columns) columns.push_back({column.key, column.text, column.width, {}});
}

ListItem& ListView::Add(std::string key, std::string text, std::string icon) {
  std::string form = keyForm(key);
  // Checked before anything is stored, so a duplicate leaves the list as it was. A key whose form
  // is empty is not indexed: many such rows may be added, but find and Remove cannot reach them.
  if (!form.empty() && byKey_.count(form)) raiseDuplicateKey(key);
  auto item = std::make_shared<ListItem>(std::move(key), std::move(text), node_.lock(),
                                         static_cast<int>(items_.size()) + 1);
  item->icon = std::move(icon);
  if (!form.empty()) byKey_.emplace(std::move(form), item.get());
  items_.push_back(item);
  return *item;
}

void ListView::Remove(std::string_view key) {
  auto found = byKey_.find(keyForm(key));
  if (found == byKey_.end()) throw ConsoleError(kErrorNotFound, "Element not found");
  ListItem* gone = found->second;
  byKey_.erase(found);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == gone) {
      items_.erase(items_.begin() + static_cast<long>(i));
      break;
    }
  // Indexes stay 1 to n without gaps: after removing row 2 of 3, the last row becomes 2. Add
  // numbers by size, so without this the next row would also get 3.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setIndex(static_cast<int>(i) + 1);
}

void ListView::Clear() {
  items_.clear();
  // The map holds plain pointers to items owned by items_, so the two are emptied together.
  byKey_.clear();
}

ListItem* ListView::find(std::string_view key) const {
  auto found = byKey_.find(keyForm(key));
  return found == byKey_.end() ? nullptr : found->second;
}

// A virtual list holds no items, so its count is the number it was given.
int ListView::count() const { return virtual_ ? itemCount_ : static_cast<int>(items_.size()); }

void ListView::setVirtual(bool on) {
  virtual_ = on;
  if (on) Clear();
}

// The rows must be the same items in another order. byKey_ is not rebuilt and would keep pointing
// at an item left out.
void ListView::reorder(std::vector<std::shared_ptr<ListItem>> rows) {
  items_ = std::move(rows);
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setIndex(static_cast<int>(i) + 1);
}

// The node must already be owned by a shared_ptr, or shared_from_this throws, so this cannot run
// in the node's constructor. Either definition may be null, and one that is given has to outlive
// the view.
ResultView::ResultView(ScopeItem& node, ViewKind kind, std::string displayString, const ListViewDef* list,
                       const TaskpadDef* taskpad)
    : node_(std::static_pointer_cast<ScopeItem>(node.shared_from_this())),
      kind_(kind),
      displayString_(std::move(displayString)),
      taskpad_(taskpad) {
  if (list) {
    list_ = std::make_unique<ListView>(*list);
    // Set before rows are added, because Add hands each item the node it finds here.
    list_->node_ = node_;
  }
}

ListView& ResultView::listView() {
  if (!list_) throw ConsoleError(kErrorInvalidCall, "The result view of " + node_->displayName + " is not a list");
  return *list_;
}

const TaskpadDef& ResultView::taskpad() const {
  if (!taskpad_) throw ConsoleError(kErrorInvalidCall, "The result view of " + node_->displayName + " is not a taskpad");
  return *taskpad_;
}

}  // namespace zv::console
