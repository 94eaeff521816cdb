// The console: snap-ins, the scope tree, the view and the user's actions.
#include "platform/console/console_model.h"

#include <algorithm>
#include <cstdint>

#include "platform/console/errors.h"
#include "platform/console/ui.h"

namespace zv::console {
namespace {

// A loop of property changes that post each other is cut off here.
constexpr int kMaxPostedRounds = 64;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Joins at most upTo names, so an error can name the part of a path that was found: {"A", "B",
// "C"} with 2 gives "A / B".
std::string joinPath(const std::vector<std::string>& path, size_t upTo) {
  std::string out;
  for (size_t i = 0; i < upTo && i < path.size(); ++i) {
    if (i) out += " / ";
    out += path[i];
  }
  return out;
}

// Compares the key forms, so texts with the same form tie. The result is exactly -1, 0 or 1, the
// default that Sort() offers to the handlers.
int textCompare(const std::string& a, const std::string& b) {
  int r = keyForm(a).compare(keyForm(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// A stable merge sort that stays within its bounds whatever the comparison
// answers (the handlers' rules need not be consistent).
template <class T, class Compare>
void mergeSort(std::vector<T>& rows, Compare compare) {
  // Works bottom up: runs of 1, 2, 4 and so on are merged in pairs into the buffer, which then
  // changes places with the rows.
  std::vector<T> buffer(rows.size());
  for (size_t width = 1; width < rows.size(); width *= 2) {
    for (size_t left = 0; left < rows.size(); left += 2 * width) {
      // Both ends are clamped for a short tail. With 5 rows and width 2, the second pass has left
      // 4, mid 5 and right 5, so the last row is just copied.
      size_t mid = std::min(left + width, rows.size());
      size_t right = std::min(left + 2 * width, rows.size());
      // The right row goes first only when it compares strictly less, so ties keep their order.
      size_t i = left, j = mid, k = left;
      while (i < mid && j < right) buffer[k++] = compare(*rows[j], *rows[i]) < 0 ? rows[j++] : rows[i++];
      while (i < mid) buffer[k++] = rows[i++];
      while (j < right) buffer[k++] = rows[j++];
    }
    rows.swap(buffer);
  }
}

}  // namespace

// ---- View

void View::show(ScopeItem& item) {
  // The handlers called below may remove the node from the tree; this reference keeps it alive
  // until the end.
  auto keep = std::static_pointer_cast<ScopeItem>(item.shared_from_this());
  // Showing the same node again, as Refresh() does, raises no Deactivate.
  if (current_ && current_ != keep && current_->resultView()) {
    // A reference of its own, since the handler may change current_ while the old node is still in
    // use.
    auto old = current_;
    bool keepView = true;
    console_.call("ResultViews_Deactivate",
                  [&] { old->owner().ResultViews_Deactivate(*old->resultView(), keepView); });
  }
  current_ = keep;
  statusBarText.clear();
  // Kind and name start as the node's own and are local copies: what the handler makes of them
  // holds for this showing and leaves the node's settings alone.
  ScopeItem::ViewKind kind = item.viewKind();
  std::string display = item.viewName();
  console_.call("ScopePaneItems_GetResultViewInfo",
                [&] { item.owner().ScopePaneItems_GetResultViewInfo(item, kind, display); });
  const ListViewDef* list = kind == ScopeItem::ViewKind::List ? console_.listViewFor(item, display) : nullptr;
  const TaskpadDef* pad = kind == ScopeItem::ViewKind::Taskpad ? item.owner().findTaskpad(display) : nullptr;
  // A name the owner has not declared shows an empty view instead of failing the request.
  if (kind == ScopeItem::ViewKind::List && !list) kind = ScopeItem::ViewKind::None;
  if (kind == ScopeItem::ViewKind::Taskpad && !pad) kind = ScopeItem::ViewKind::None;
  auto view = std::make_shared<ResultView>(item, kind, display, list, pad);
  // The node refers to its view, and the local reference keeps the view alive through Initialize
  // and Activate even if a handler shows something else meanwhile.
  item.resultView_ = view;
  console_.call("ResultViews_Initialize", [&] { item.owner().ResultViews_Initialize(*view); });
  // Sorting waits until Initialize has filled the list. Virtual lists are left out because Sort()
  // refuses them with a RequestError.
  if (view->hasList() && view->listView().sorted && !view->listView().virtualMode())
    console_.Sort(*view, view->listView().sortKey, view->listView().sortDescending);
  console_.call("ResultViews_Activate", [&] { item.owner().ResultViews_Activate(*view); });
}

void View::SelectScopeItem(ScopeItem& item) {
  auto keep = std::static_pointer_cast<ScopeItem>(item.shared_from_this());
  // Its list shows its children, so they are made first.
  if (item.hasChildren) console_.Expand(item);
  show(item);
  // Views_Select comes after show(), so the handler finds the node current and its result view in
  // place.
  Selection selection;
  selection.addScopeItem(keep);
  selection.setViewNode(keep);
  console_.call("Views_Select", [&] { item.owner().Views_Select(*this, selection, true, selection.verbs); });
}

// Kind and name are stored on the node, so a later show() or Refresh() starts from them too.
void View::SelectScopeItem(ScopeItem& item, std::string displayString, ScopeItem::ViewKind kind) {
  item.viewKind_ = kind;
  item.viewName_ = std::move(displayString);
  SelectScopeItem(item);
}

void View::Refresh() {
  // A node that has left the tree is not shown again. Otherwise show() builds a new ResultView,
  // and the handlers fill it from the start.
  if (current_ && current_->inTree()) show(*current_);
}

PropertySheet* View::OpenPropertySheet(std::string title, ScopeItem& item) {
  Selection selection;
  selection.addScopeItem(std::static_pointer_cast<ScopeItem>(item.shared_from_this()));
  // With nothing shown yet, the item serves as its own view node.
  selection.setViewNode(current_ ? current_ : selection.scopeItems().front());
  return console_.openSheet(std::move(title), selection, item.owner(), item.nodeType().guid, &item.data);
}

PropertySheet* View::OpenPropertySheet(std::string title, ListItem& item) {
  auto node = item.node();
  // A row whose node is gone has no owner to ask for pages, so no sheet opens.
  if (!node) return nullptr;
  Selection selection;
  selection.addListItem(std::static_pointer_cast<ListItem>(item.shared_from_this()));
  selection.setViewNode(node);
  return console_.openSheet(std::move(title), selection, node->owner(), console_.typeGuidOf(selection), &item.data);
}

// ---- Console

Console::Console(Ui& ui, SnapInProvider& provider) : ui_(ui), provider_(provider), view_(*this) {}

Console::~Console() { Unload(); }

void Console::Load(std::string_view guid) {
  // An empty guid means the console the provider names; if that is empty too, the load is refused.
  std::string wanted(guid.empty() ? provider_.consoleGuid() : std::string(guid));
  if (wanted.empty()) throw RequestError("no console snap-in is registered");
  SnapIn* console = snapIn(wanted);
  if (!console) {
    // There may be no fault to quote: takeFaults() empties the list, and snapIn() records a failed
    // guid only the first time.
    std::string why = faults_.empty() ? "" : ": " + faults_.back();
    throw RequestError("the console snap-in " + wanted + " cannot be loaded" + why);
  }
  // Checked before primary_ and root_ are set, so a first load refused here leaves no half-made
  // console behind.
  if (!console->staticNodeType()) throw RequestError("the snap-in " + wanted + " has no top node of its own");
  primary_ = console;
  root_ = std::make_shared<ScopeItem>(*this, *console, *console->staticNodeType(), "Static Node");
  if (root_->displayName.empty()) root_->displayName = console->info().name;
}

void Console::Unload() {
  // The snap-in loaded last is unloaded first, while the tree and the sheets still exist for its
  // handler.
  for (auto it = snapIns_.rbegin(); it != snapIns_.rend(); ++it) {
    SnapIn& one = **it;
    try {
      call("SnapIn_Unload", [&] { one.SnapIn_Unload(); });
    } catch (const SessionEnded&) {
    }
  }
  sheets_.clear();
  posted_.clear();
  // With no current node, nodeRemoved() returns at once instead of moving the view up through a
  // tree that is being taken down.
  view_.current_.reset();
  if (root_) {
    root_->RemoveChildren();
    root_->detach();
  }
  root_.reset();
  // The snap-ins go after the nodes, which refer to them as owners. A second Unload(), such as the
  // destructor's, finds the lists empty.
  snapIns_.clear();
  primary_ = nullptr;
}

SnapIn& Console::primary() const {
  if (!primary_) throw RequestError("no console is loaded");
  return *primary_;
}

ScopeItem& Console::root() const {
  if (!root_) throw RequestError("no console is loaded");
  return *root_;
}

// Returns the snap-in already loaded under this guid, or creates it. Guids are compared in key
// form. One that failed before returns null without another try or another fault.
SnapIn* Console::snapIn(std::string_view guid) {
  std::string form = keyForm(guid);
  for (auto& one : snapIns_)
    if (keyForm(one->info().guid) == form) return one.get();
  for (const auto& failed : failedGuids_)
    if (failed == form) return nullptr;
  std::string why;
  std::unique_ptr<SnapIn> made = provider_.create(guid, why);
  if (!made) {
    failedGuids_.push_back(form);
    fault("the snap-in " + std::string(guid) + " cannot be loaded: " + why);
    return nullptr;
  }
  SnapIn& loaded = *made;
  // Listed before its events run, so that a handler which leads back to this guid finds this
  // instance and no second one is made. Moving the pointer does not move the snap-in, so the
  // reference stays valid.
  snapIns_.push_back(std::move(made));
  attach(loaded);
  return &loaded;
}

void Console::attach(SnapIn& one) {
  // Set first, because the two events may already use the console.
  one.console_ = this;
  call("SnapIn_Initialize", [&] { one.SnapIn_Initialize(); });
  call("SnapIn_Load", [&] { one.SnapIn_Load(); });
}

// Loads extensions on first need, which can raise their Initialize and Load events in the middle
// of the caller's work. Those that cannot be loaded are left out; their fault is already recorded.
std::vector<SnapIn*> Console::extensions(std::string_view nodeTypeGuid, ExtensionKind kind) {
  std::vector<SnapIn*> out;
  if (nodeTypeGuid.empty()) return out;
  for (const auto& guid : provider_.extensionsOf(nodeTypeGuid, kind))
    if (SnapIn* one = snapIn(guid)) out.push_back(one);
  return out;
}

// Runs a handler and turns what escapes it into a fault, so the caller goes on with its next step.
// SessionEnded and RequestError pass through, because they must end the whole request. A
// ConsoleError keeps its number, as in "Views_Delete: (9511) ...", and so is caught ahead of
// std::exception.
void Console::call(std::string_view event, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const SessionEnded&) {
    throw;
  } catch (const RequestError&) {
    throw;
  } catch (const ConsoleError& e) {
    fault(std::string(event) + ": (" + std::to_string(e.number()) + ") " + e.what());
  } catch (const std::exception& e) {
    fault(std::string(event) + ": " + e.what());
  } catch (...) {
    fault(std::string(event) + ": an unknown error");
  }
}

std::vector<std::string> Console::takeFaults() {
  std::vector<std::string> out;
  out.swap(faults_);
  return out;
}

void Console::runPosted() {
  for (int round = 0; round < kMaxPostedRounds && !posted_.empty(); ++round) {
    // The batch is moved out first, since a function may post more while it runs; those wait for
    // the next round. A change that posts itself again runs 64 times and is then dropped with a
    // fault.
    auto now = std::move(posted_);
    posted_.clear();
    for (auto& fn : now) fn();
  }
  if (!posted_.empty()) {
    posted_.clear();
    fault("property changes kept posting each other; the rest were dropped");
  }
}

void Console::nodeRemoved(ScopeItem& item) {
  if (view_.current_.get() != &item) return;
  // The view falls back to the nearest ancestor still in the tree, or to no node when there is
  // none. No event is raised for this.
  ScopeItem* at = item.parent();
  while (at && !at->inTree()) at = at->parent();
  view_.current_ = at ? std::static_pointer_cast<ScopeItem>(at->shared_from_this()) : nullptr;
}

const ListViewDef* Console::listViewFor(const ScopeItem& item, std::string_view name) const {
  return item.owner().findListView(name);
}

// Walks display names from the top node down, comparing them exactly. Nodes on the way are
// expanded, so a path works before anyone has opened them, but handlers may run. Among siblings of
// the same name the first one wins.
ScopeItem& Console::Resolve(const std::vector<std::string>& path) {
  if (path.empty()) throw RequestError("the path is empty");
  ScopeItem& top = root();
  if (path.front() != top.displayName)
    throw RequestError("no node " + quoted(path.front()) + " at the top (the top node is " + quoted(top.displayName) + ")");
  ScopeItem* at = &top;
  for (size_t i = 1; i < path.size(); ++i) {
    Expand(*at);
    ScopeItem* next = nullptr;
    for (const auto& child : at->children())
      if (child->displayName == path[i]) {
        next = child.get();
        break;
      }
    // Only the names before the missing one are listed: if path[2] is not found, the message shows
    // the first two as the parent.
    if (!next) throw RequestError("no node " + quoted(path[i]) + " under " + joinPath(path, i));
    at = next;
  }
  return *at;
}

void Console::Expand(ScopeItem& item) {
  if (item.expanded_) return;
  auto keep = std::static_pointer_cast<ScopeItem>(item.shared_from_this());
  // Set before the handlers run, so that one which expands the same node again returns at once. It
  // stays set when a handler faults, and the expansion is not repeated.
  item.expanded_ = true;
  // A node the snap-in filled itself after emptying it (a new login's tree)
  // already holds its declared children.
  for (const auto& childType : item.nodeType().children)
    if (!item.child(childType)) call("ScopeItems_Expand", [&] { item.AddChild(item.owner(), childType); });
  // The owner's own handler runs after the declared children are in place and before the
  // extensions.
  call("ScopeItems_Expand", [&] { item.owner().ScopeItems_Expand(item); });
  for (SnapIn* extension : extensions(item.nodeType().guid, ExtensionKind::NameSpace)) {
    // An owner that extends its own node type is not called twice, and once a handler has removed
    // the node the remaining extensions are passed over.
    if (extension == &item.owner() || !item.inTree()) continue;
    call("ExtensionSnapIn_Expand", [&] { extension->ExtensionSnapIn_Expand(item.data, item); });
  }
}

// Sorts child nodes and list rows separately, so the nodes stay above the rows. Columns count from
// 1.
void Console::Sort(ResultView& view, int column, bool descending) {
  ListView& list = view.listView();
  if (list.virtualMode()) throw RequestError("the list of " + quoted(view.scopeItem().displayName) + " is virtual and is not sorted");
  if (column < 1 || column > static_cast<int>(list.columns.size()))
    throw RequestError("the list of " + quoted(view.scopeItem().displayName) + " has no column " + std::to_string(column));
  list.sorted = true;
  list.sortKey = column;
  list.sortDescending = descending;
  SnapIn& owner = view.owner();
  bool faulted = false;
  auto compare = [&](Item& a, Item& b) {
    // The text comparison is the default; the owner's handler may replace it. A handler that
    // throws leaves the result as it stands, and only its first fault in a sort is recorded, as it
    // would otherwise repeat for every pair compared.
    int result = textCompare(a.cell(column), b.cell(column));
    try {
      owner.ResultViews_CompareItems(view, a, b, column, result);
    } catch (const SessionEnded&) {
      throw;
    } catch (const std::exception& e) {
      if (!faulted) fault(std::string("ResultViews_CompareItems: ") + e.what());
      faulted = true;
    }
    // Cut to -1, 0 or 1 before the sign is turned, since negating the smallest int would overflow.
    // Ties stay 0, so equal rows keep their order when descending too.
    if (result < 0) result = -1;
    if (result > 0) result = 1;
    return descending ? -result : result;
  };
  std::vector<std::shared_ptr<ScopeItem>> scopeRows(view.scopeItem().children().begin(),
                                                    view.scopeItem().children().end());
  mergeSort(scopeRows, compare);
  view.sortedScopeRows.assign(scopeRows.begin(), scopeRows.end());
  // A copy is sorted and handed over at the end, so a session that ends during the comparisons
  // leaves the list's order untouched.
  std::vector<std::shared_ptr<ListItem>> rows = list.items();
  mergeSort(rows, compare);
  list.reorder(std::move(rows));
}

namespace {

// Gives the child nodes shown above the list rows, in sorted order while that still matches the
// tree. With 3 sorted rows and a fourth child added, the sizes differ and the children's own order
// is used.
std::vector<std::shared_ptr<ScopeItem>> scopeRowsOf(ResultView& view) {
  std::vector<std::shared_ptr<ScopeItem>> out;
  if (view.listView().virtualMode() || !view.listView().showScopeItems) return out;
  const auto& children = view.scopeItem().children();
  if (view.sortedScopeRows.size() == children.size()) {
    for (const auto& weak : view.sortedScopeRows) {
      auto row = weak.lock();
      // Equal sizes are not enough: one child removed and another added also gives 3 and 3. A row
      // that is gone or has moved discards the sorted order.
      if (!row || !row->inTree() || row->parent() != &view.scopeItem()) {
        out.clear();
        break;
      }
      out.push_back(row);
    }
    if (out.size() == children.size()) return out;
  }
  out.assign(children.begin(), children.end());
  return out;
}

}  // namespace

// Counts as Rows() does, without building rows. Child nodes count only in a loaded list that shows
// them.
int Console::RowCount(ResultView& view) {
  if (!view.hasList()) return 0;
  ListView& list = view.listView();
  if (list.virtualMode() || !list.showScopeItems) return list.count();
  return static_cast<int>(view.scopeItem().children().size()) + list.count();
}

// Makes a fresh row on each call and lets the owner fill it; nothing is cached. The index counts
// from 1. If the handler faults, the row is returned as far as it was filled.
std::shared_ptr<ListItem> Console::VirtualRow(ResultView& view, int index, bool withData) {
  auto row = std::make_shared<ListItem>("", "", std::static_pointer_cast<ScopeItem>(view.scopeItem().shared_from_this()),
                                        index);
  SnapIn& owner = view.owner();
  if (withData)
    call("ResultViews_GetVirtualItemData", [&] { owner.ResultViews_GetVirtualItemData(view, *row); });
  else
    call("ResultViews_GetVirtualItemDisplayInfo", [&] { owner.ResultViews_GetVirtualItemDisplayInfo(view, *row); });
  return row;
}

// Rows count from 1, child nodes first, and a negative count means up to the end. With 2 nodes and
// 3 list rows, first 2 and count 3 give last 4: the second node, then items 0 and 1.
std::vector<std::shared_ptr<Item>> Console::Rows(ResultView& view, int first, int count) {
  std::vector<std::shared_ptr<Item>> out;
  if (!view.hasList()) return out;
  ListView& list = view.listView();
  auto scopeRows = scopeRowsOf(view);
  int total = static_cast<int>(scopeRows.size()) + list.count();
  // Only the start is moved; the count still applies from row 1.
  if (first < 1) first = 1;
  // A page asked for past the end of the int range ends at the list's end.
  const int64_t pageEnd = static_cast<int64_t>(first) + count - 1;
  int last = count < 0 ? total : static_cast<int>(std::min<int64_t>(total, pageEnd));
  int scopeCount = static_cast<int>(scopeRows.size());
  for (int i = first; i <= last; ++i) {
    if (i <= scopeCount) out.push_back(scopeRows[static_cast<size_t>(i - 1)]);
    else if (list.virtualMode()) out.push_back(VirtualRow(view, i - scopeCount, false));
    else out.push_back(list.items()[static_cast<size_t>(i - scopeCount - 1)]);
  }
  return out;
}

// A selected node answers for itself, a list row through the node whose list holds it. With
// neither, the primary snap-in is asked, and primary() throws if no console is loaded.
SnapIn& Console::ownerOf(const Selection& selection) const {
  if (ScopeItem* item = selection.firstScopeItem()) return item->owner();
  if (ScopeItem* node = selection.viewNode()) return node->owner();
  return primary();
}

std::string Console::typeGuidOf(const Selection& selection) const {
  if (ScopeItem* item = selection.firstScopeItem()) return item->nodeType().guid;
  ScopeItem* node = selection.viewNode();
  if (node && node->resultView() && node->resultView()->hasList())
    return node->resultView()->listView().definition().itemTypeGuid;
  // An empty guid makes extensions() return none.
  return {};
}

// The handler sets the selection's verbs here, and RunVerb() later refuses any verb that is not
// enabled.
void Console::fillSelection(Selection& selection) {
  SnapIn& owner = ownerOf(selection);
  call("Views_Select", [&] { owner.Views_Select(view_, selection, true, selection.verbs); });
}

Selection Console::SelectNode(ScopeItem& item) {
  Selection selection;
  auto keep = std::static_pointer_cast<ScopeItem>(item.shared_from_this());
  selection.addScopeItem(keep);
  // The view does not move: the node shown stays the view node, which lets Activate() tell a
  // selected child from the node on display.
  selection.setViewNode(view_.current_ ? view_.current_ : keep);
  fillSelection(selection);
  return selection;
}

Selection Console::SelectRows(ScopeItem& node, const std::vector<RowRef>& refs) {
  if (refs.empty()) return SelectNode(node);
  // Rows exist only in a view, so the node is shown first unless its list is already on display.
  if (view_.scopePaneItem() != &node || !node.resultView() || !node.resultView()->hasList()) Select(node);
  // Showing the node ran handlers, which may have removed it.
  if (!node.inTree()) throw RequestError("the node " + quoted(node.displayName) + " is gone");
  // Held by reference, because fetching virtual rows below runs handlers that could replace the
  // node's view.
  std::shared_ptr<ResultView> view = node.resultViewRef();
  if (!view || !view->hasList()) throw RequestError(quoted(node.displayName) + " shows no list");
  ListView& list = view->listView();
  auto scopeRows = scopeRowsOf(*view);
  int scopeCount = static_cast<int>(scopeRows.size());
  Selection selection;
  selection.setViewNode(std::static_pointer_cast<ScopeItem>(node.shared_from_this()));
  for (const auto& ref : refs) {
    std::shared_ptr<Item> found;
    // A positive index uses the numbering of Rows(): with 2 child nodes, row 3 is the first list
    // item.
    if (ref.index > 0) {
      if (ref.index > scopeCount + list.count())
        throw RequestError("the list of " + quoted(node.displayName) + " has no row " + std::to_string(ref.index));
      if (ref.index <= scopeCount) found = scopeRows[static_cast<size_t>(ref.index - 1)];
      else if (list.virtualMode()) found = VirtualRow(*view, ref.index - scopeCount, true);
      else found = list.items()[static_cast<size_t>(ref.index - scopeCount - 1)];
    } else {
      // Without an index the text is tried as a key first, in key form, on nodes and then on list
      // rows. Only then is it compared exactly with the first column, so a key match wins over a
      // row that merely shows the same text.
      std::string form = keyForm(ref.text);
      for (const auto& row : scopeRows)
        if (keyForm(row->key()) == form) {
          found = row;
          break;
        }
      if (!found && !list.virtualMode())
        if (ListItem* item = list.find(ref.text)) found = item->shared_from_this();
      if (!found && !list.virtualMode()) {
        for (const auto& row : scopeRows)
          if (row->cell(1) == ref.text) {
            found = row;
            break;
          }
        if (!found)
          for (const auto& row : list.items())
            if (row->cell(1) == ref.text) {
              found = row;
              break;
            }
      }
      // A virtual list has no rows to search, so they are asked for one by one, with display data
      // only. The match is fetched again with its full data. A miss costs one event per row.
      if (!found && list.virtualMode()) {
        for (int i = 1; i <= list.count() && !found; ++i) {
          auto row = VirtualRow(*view, i, false);
          if (keyForm(row->key()) == form || row->cell(1) == ref.text) found = VirtualRow(*view, i, true);
        }
      }
    }
    if (!found) throw RequestError("no row " + quoted(ref.text) + " in the list of " + quoted(node.displayName));
    if (found->isScopeItem()) selection.addScopeItem(std::static_pointer_cast<ScopeItem>(found));
    else selection.addListItem(std::static_pointer_cast<ListItem>(found));
  }
  // Checked before Views_Select, so the owner is not asked about a selection its list does not
  // allow.
  if (refs.size() > 1 && !list.multiSelect)
    throw RequestError("the list of " + quoted(node.displayName) + " takes one row at a time");
  fillSelection(selection);
  return selection;
}

// Builds the menu group by group, the owner first and then the extensions, so setGroup() has to
// come before the handlers whose items belong there. The View group is filled by the owner alone.
ContextMenu Console::BuildMenu(Selection& selection) {
  ContextMenu menu;
  SnapIn& owner = ownerOf(selection);
  const DataObject* data = selection.dataObject();
  std::vector<SnapIn*> others;
  // The owner has its own events, so it is not asked a second time as an extension.
  for (SnapIn* extension : extensions(typeGuidOf(selection), ExtensionKind::ContextMenu))
    if (extension != &owner) others.push_back(extension);
  // Extension handlers take a reference, so a selection without data offers them an empty object.
  static const DataObject none;
  const DataObject& offered = data ? *data : none;

  menu.setGroup(ContextMenu::Group::Top);
  call("Views_AddTopMenuItems", [&] { owner.Views_AddTopMenuItems(view_, selection, menu); });
  for (SnapIn* extension : others)
    call("ExtensionSnapIn_AddTopMenuItems", [&] { extension->ExtensionSnapIn_AddTopMenuItems(offered, menu); });
  menu.setGroup(ContextMenu::Group::New);
  call("Views_AddNewMenuItems", [&] { owner.Views_AddNewMenuItems(view_, selection, menu); });
  for (SnapIn* extension : others)
    call("ExtensionSnapIn_AddNewMenuItems", [&] { extension->ExtensionSnapIn_AddNewMenuItems(offered, menu); });
  menu.setGroup(ContextMenu::Group::Task);
  call("Views_AddTaskMenuItems", [&] { owner.Views_AddTaskMenuItems(view_, selection, menu); });
  for (SnapIn* extension : others)
    call("ExtensionSnapIn_AddTaskMenuItems", [&] { extension->ExtensionSnapIn_AddTaskMenuItems(offered, menu); });
  menu.setGroup(ContextMenu::Group::View);
  call("Views_AddViewMenuItems", [&] { owner.Views_AddViewMenuItems(view_, selection, menu); });
  return menu;
}

void Console::ClickMenuItem(Selection& selection, std::string_view itemName) {
  // Built anew for the click, so the item must exist and be active now, whatever menu the front
  // end last showed.
  ContextMenu menu = BuildMenu(selection);
  MenuItem* item = menu.find(itemName);
  if (!item) throw RequestError("no menu item " + quoted(itemName) + " for this selection");
  if (!item->active()) throw RequestError("the menu item " + quoted(itemName) + " is inactive");
  // Faults carry the item's name: an item "mnuDelete" reports as "mnuDelete_Click". An item
  // without its own onClick goes to the snap-in that owns its menu.
  call(item->name + "_Click", [&] {
    if (item->onClick) item->onClick(selection);
    else item->menu().owner().MenuClick(*item, selection);
  });
}

void Console::ClickTask(ScopeItem& node, std::string_view taskKey) {
  if (view_.scopePaneItem() != &node || !node.resultView() ||
      node.resultView()->kind() != ScopeItem::ViewKind::Taskpad)
    Select(node);
  // The reference keeps the view alive if the task's handler shows another one.
  std::shared_ptr<ResultView> view = node.resultViewRef();
  if (!view || view->kind() != ScopeItem::ViewKind::Taskpad)
    throw RequestError(quoted(node.displayName) + " shows no taskpad");
  const TaskpadDef& pad = view->taskpad();
  for (const auto& task : pad.tasks)
    if (task.key == taskKey) {
      // A task with an address raises no event; the address waits for takeOpenedAddress().
      if (!task.address.empty()) {
        openedAddress_ = task.address;
        return;
      }
      call("ResultViews_TaskClick", [&] { view->owner().ResultViews_TaskClick(*view, task); });
      return;
    }
  throw RequestError("no task " + quoted(taskKey) + " on the taskpad of " + quoted(node.displayName));
}

void Console::Activate(Selection& selection) {
  // A child node picked in another node's list is opened. The node already on display is not a row
  // and falls through to the refusal.
  if (selection.type() == Selection::Type::SingleScopeItem && selection.viewNode() &&
      selection.firstScopeItem() != selection.viewNode()) {
    Select(*selection.firstScopeItem());
    return;
  }
  if (selection.type() != Selection::Type::SingleListItem) throw RequestError("a double click takes one row");
  ScopeItem* node = selection.viewNode();
  // Holds the view through the handler, which may refresh or replace it.
  std::shared_ptr<ResultView> keep = node ? node->resultViewRef() : nullptr;
  if (!keep) throw RequestError("the row's list is gone");
  ResultView& view = *keep;
  ListItem& item = *selection.firstListItem();
  bool defaultAction = true;
  call("ResultViews_ListItemDblClick", [&] { view.owner().ResultViews_ListItemDblClick(view, item, defaultAction); });
}

// Delete and Refresh only raise their event and return null. Properties returns the opened sheet,
// or null when nobody offers pages.
PropertySheet* Console::RunVerb(Selection& selection, Verb verb) {
  static const char* const names[] = {"delete", "properties", "refresh"};
  const char* name = verb == Verb::Delete ? names[0] : verb == Verb::Properties ? names[1] : names[2];
  if (!selection.verbs.enabled(verb)) throw RequestError(std::string("the verb ") + quoted(name) + " is not enabled for this selection");
  SnapIn& owner = ownerOf(selection);
  switch (verb) {
    case Verb::Delete:
      call("Views_Delete", [&] { owner.Views_Delete(view_, selection); });
      return nullptr;
    case Verb::Refresh:
      call("Views_Refresh", [&] { owner.Views_Refresh(view_, selection); });
      return nullptr;
    case Verb::Properties: break;
  }
  bool hasPages = false;
  call("Views_QueryPagesFor", [&] { owner.Views_QueryPagesFor(view_, selection, hasPages); });
  std::string typeGuid = typeGuidOf(selection);
  static const DataObject none;
  const DataObject* data = selection.dataObject();
  // The extensions are asked only when the owner has no pages, because a single provider is enough
  // to open the sheet; openSheet() then collects pages from all of them.
  if (!hasPages)
    for (SnapIn* extension : extensions(typeGuid, ExtensionKind::PropertySheet))
      if (extension != &owner)
        call("ExtensionSnapIn_QueryPagesFor",
             [&] { extension->ExtensionSnapIn_QueryPagesFor(data ? *data : none, hasPages); });
  if (!hasPages) return nullptr;
  std::string title;
  if (ScopeItem* item = selection.firstScopeItem()) title = item->displayName;
  else if (ListItem* item = selection.firstListItem()) title = item->text;
  return openSheet(title, selection, owner, typeGuid, data);
}

PropertySheet& Console::newSheet(std::string title, std::shared_ptr<ScopeItem> item,
                                 std::vector<std::shared_ptr<ListItem>> rows) {
  // The sheets are held by pointer, so references to one stay valid when the list grows.
  sheets_.push_back(std::make_unique<PropertySheet>(*this, nextSurfaceId(), std::move(title), std::move(item), std::move(rows)));
  return *sheets_.back();
}

PropertySheet* Console::openSheet(std::string title, Selection& selection, SnapIn& owner, const std::string& typeGuid,
                                  const DataObject* data) {
  // Null for a selection of list rows only; the rows are passed beside it.
  std::shared_ptr<ScopeItem> item = selection.scopeItems().empty() ? nullptr : selection.scopeItems().front();
  PropertySheet& sheet = newSheet(std::move(title), item, selection.listItems());
  call("Views_CreatePropertyPages", [&] { owner.Views_CreatePropertyPages(view_, selection, sheet); });
  static const DataObject none;
  for (SnapIn* extension : extensions(typeGuid, ExtensionKind::PropertySheet))
    if (extension != &owner)
      call("ExtensionSnapIn_CreatePropertyPages",
           [&] { extension->ExtensionSnapIn_CreatePropertyPages(data ? *data : none, sheet); });
  // With no page added there is nothing to show, so the new sheet is removed again and null tells
  // the caller.
  if (sheet.tabs().empty()) {
    sheets_.pop_back();
    return nullptr;
  }
  // Pages are initialised when first shown, so the first one is filled before the sheet is
  // announced through opened_.
  sheet.ShowPage(0);
  opened_ = &sheet;
  return &sheet;
}

// A closed sheet stays in the list until pruneSheets(), so it has to be skipped here.
PropertySheet* Console::sheet(int id) const {
  for (const auto& one : sheets_)
    if (one->id() == id && one->isOpen()) return one.get();
  return nullptr;
}

// Hands out the sheet opened last, once; the next call gives null until another opens.
PropertySheet* Console::takeOpenedSheet() {
  PropertySheet* out = opened_;
  opened_ = nullptr;
  return out;
}

void Console::pruneSheets() {
  // Cleared before the erase, which would otherwise leave it pointing at a destroyed sheet.
  if (opened_ && !opened_->isOpen()) opened_ = nullptr;
  sheets_.erase(std::remove_if(sheets_.begin(), sheets_.end(), [](const auto& one) { return !one->isOpen(); }),
                sheets_.end());
}

std::string Console::takeOpenedAddress() {
  std::string out;
  // The swap empties the member, so an address is reported once.
  out.swap(openedAddress_);
  return out;
}

}  // namespace zv::console
