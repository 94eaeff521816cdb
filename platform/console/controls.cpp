// Controls, the surfaces that hold them, and modal forms.
#include "platform/console/controls.h"

#include <algorithm>

#include "platform/console/errors.h"

namespace zv::console {
namespace {

// Deep enough for handlers that set each other, shallow enough to stop a loop.
constexpr int kMaxEventDepth = 16;

// Turns a label into the text the user sees: a single & is dropped, while && yields one & and the
// second is skipped. "&Save && Close" becomes "Save & Close"; an & at the very end is dropped too.
std::string withoutAccessKey(std::string_view label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += label[i];
  }
  return out;
}

}  // namespace

Control::Control(ControlSurface& surface, const ControlSpec& spec, int order)
    : surface_(surface),
      spec_(spec),
      order_(order),
      caption_(spec.label),
      text_(spec.text),
      columns_(spec.columns),
      enabled_(spec.enabled),
      visible_(spec.visible),
      locked_(spec.locked),
      maxLength_(spec.maxLength),
      interval_(spec.interval) {
  // Filling through addItem keeps the three entry vectors the same length, and no event is raised
  // while the control is being built.
  for (const auto& entry : spec.items) addItem(entry);
}

void Control::setText(std::string text) {
  // Setting the same text raises no Change, which lets two handlers that copy text to each other
  // come to rest.
  if (text == text_) return;
  text_ = std::move(text);
  // A combo's typed text that is not its entry leaves no entry chosen, so
  // choosing that entry again is a change.
  if (spec_.kind == ControlKind::Combo && listIndex_ >= 0 && items_[static_cast<size_t>(listIndex_)] != text_)
    listIndex_ = -1;
  // The position counts bytes of text_ and may equal its size, so shorter text pulls it back to
  // the end before handlers see the control.
  if (selStart_ > static_cast<int>(text_.size())) selStart_ = static_cast<int>(text_.size());
  fire(ControlEvent::Change);
}

void Control::setSelStart(int at) {
  selStart_ = std::clamp(at, 0, static_cast<int>(text_.size()));
}

void Control::setChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  fire(ControlEvent::Click);
}

void Control::addItem(std::string text, int64_t data) {
  items_.push_back(std::move(text));
  itemData_.push_back(data);
  itemSelected_.push_back(false);
}

// Entry text, data and selected flag share one index, so all three vectors are erased together. No
// event is raised.
void Control::removeItem(int index) {
  if (index < 0 || index >= listCount()) throw ConsoleError(kErrorInvalidCall, "Invalid entry index");
  items_.erase(items_.begin() + index);
  itemData_.erase(itemData_.begin() + index);
  itemSelected_.erase(itemSelected_.begin() + index);
  // The chosen entry keeps its identity: with entry 3 chosen, removing entry 1 makes it 2, and
  // removing entry 3 itself leaves -1, none chosen.
  if (listIndex_ == index) listIndex_ = -1;
  else if (listIndex_ > index) --listIndex_;
}

void Control::clearItems() {
  items_.clear();
  itemData_.clear();
  itemSelected_.clear();
  listIndex_ = -1;
  // Without typing, the text is only a copy of the chosen entry and goes with it; an editable
  // combo keeps what was typed.
  if (spec_.kind == ControlKind::Combo && !spec_.editable) text_.clear();
}

const std::string& Control::item(int index) const {
  if (index < 0 || index >= listCount()) throw ConsoleError(kErrorInvalidCall, "Invalid entry index");
  return items_[static_cast<size_t>(index)];
}

int64_t Control::itemData(int index) const {
  if (index < 0 || index >= listCount()) throw ConsoleError(kErrorInvalidCall, "Invalid entry index");
  return itemData_[static_cast<size_t>(index)];
}

int Control::findItem(std::string_view text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == text) return static_cast<int>(i);
  return -1;
}

int Control::buttonIndex(std::string_view name) const {
  // An empty name is refused here so that it cannot match a button declared without a name.
  if (spec_.kind != ControlKind::Option || name.empty()) return -1;
  for (size_t i = 0; i < spec_.buttons.size(); ++i)
    if (spec_.buttons[i] == name) return static_cast<int>(i);
  return -1;
}

// An index of -1 clears the choice. Choosing the current index again does nothing; any real change
// raises Click, including a change to -1.
void Control::setListIndex(int index) {
  if (index < -1 || index >= listCount()) throw ConsoleError(kErrorInvalidCall, "Invalid entry index");
  if (index == listIndex_) return;
  listIndex_ = index;
  // Assigned directly rather than through setText, so choosing an entry raises Click but not
  // Change.
  if (spec_.kind == ControlKind::Combo) text_ = index >= 0 ? items_[static_cast<size_t>(index)] : std::string();
  // In a plain single-choice list the flags mirror the index. Lists with multiple selection or
  // check boxes keep their flags, which are set by setItemSelected.
  if (spec_.kind == ControlKind::List && !spec_.multiSelect && !spec_.checkBoxes) {
    std::fill(itemSelected_.begin(), itemSelected_.end(), false);
    if (index >= 0) itemSelected_[static_cast<size_t>(index)] = true;
  }
  fire(ControlEvent::Click);
}

bool Control::itemSelected(int index) const {
  if (index < 0 || index >= listCount()) throw ConsoleError(kErrorInvalidCall, "Invalid entry index");
  return itemSelected_[static_cast<size_t>(index)];
}

void Control::setItemSelected(int index, bool on) {
  if (index < 0 || index >= listCount()) throw ConsoleError(kErrorInvalidCall, "Invalid entry index");
  if (itemSelected_[static_cast<size_t>(index)] == on) return;
  itemSelected_[static_cast<size_t>(index)] = on;
  if (spec_.checkBoxes) fire(ControlEvent::ItemCheck, index);
}

// The returned reference is into rows_, so use it before another row is added, as growth can move
// the rows.
Control::Row& Control::addRow(std::string key, std::vector<std::string> cells, std::string parent) {
  Row row;
  row.key = std::move(key);
  row.cells = std::move(cells);
  row.parent = std::move(parent);
  rows_.push_back(std::move(row));
  return rows_.back();
}

// Keys are tried over all rows first, so a later row's key wins over an earlier row's equal first
// cell.
Control::Row* Control::findRow(std::string_view keyOrText) {
  for (auto& row : rows_)
    if (row.key == keyOrText) return &row;
  for (auto& row : rows_)
    if (!row.cells.empty() && row.cells.front() == keyOrText) return &row;
  return nullptr;
}

Control::Row* Control::selectedRow() {
  for (auto& row : rows_)
    if (row.selected) return &row;
  return nullptr;
}

void Control::setRowChecked(Row& row, bool on) {
  if (row.checked == on) return;
  row.checked = on;
  // The row's 0-based index is its distance from the start of rows_, so the row passed in must be
  // an element of that container.
  fire(ControlEvent::ItemCheck, static_cast<int>(&row - rows_.data()));
}

void Control::setFocus() { surface_.setFocus(this); }

void Control::on(ControlEvent event, std::function<void()> handler) {
  handlers_.emplace_back(event, std::move(handler));
}

// Runs the handlers for one event in the order they were added. Handlers may cause further events
// on the same control; firing_ counts that nesting, and a call arriving at depth 16 throws before
// changing any state.
void Control::fire(ControlEvent event, int item) {
  if (firing_ >= kMaxEventDepth)
    throw ConsoleError(kErrorInvalidCall, "The events of " + spec_.name + " set each other without end");
  ++firing_;
  // The outer event's item is put back afterwards: if the handler for item 2 checks item 5, the
  // inner handlers see 5 and the outer ones then see 2 again.
  int outerItem = eventItem_;
  eventItem_ = item;
  try {
    for (auto& [kind, handler] : handlers_)
      if (kind == event) handler();
  } catch (...) {
    eventItem_ = outerItem;
    --firing_;
    throw;
  }
  eventItem_ = outerItem;
  --firing_;
}

ControlSurface::ControlSurface(std::string name, const std::vector<ControlSpec>& controls) : name_(std::move(name)) {
  int position = 0;
  for (const auto& spec : controls) {
    ++position;
    for (const auto& existing : controls_)
      if (existing.name() == spec.name)
        throw ConsoleError(kErrorDuplicateKey, name_ + " declares the control " + spec.name + " twice");
    // A positive order from the spec wins; otherwise the 1-based place in the declaration is used,
    // so a third control with order 0 gets 3.
    controls_.emplace_back(*this, spec, spec.order > 0 ? spec.order : position);
  }
}

// For names that must exist: a miss throws, whereas findControl returns null.
Control& ControlSurface::control(std::string_view name) {
  for (auto& c : controls_)
    if (c.name() == name) return c;
  throw ConsoleError(kErrorNotFound, name_ + " has no control " + std::string(name));
}

// Looks in three passes, each over all controls: control name, then option button name, then label
// without its access key. An earlier pass wins wherever its control stands.
Control* ControlSurface::findControl(std::string_view nameOrLabel) {
  for (auto& c : controls_)
    if (c.name() == nameOrLabel) return &c;
  for (auto& c : controls_)
    if (c.buttonIndex(nameOrLabel) >= 0) return &c;
  // A box is found by the label drawn beside it before a caption alone.
  Control* caption = nullptr;
  for (auto& c : controls_) {
    if (c.caption().empty() || withoutAccessKey(c.caption()) != nameOrLabel) continue;
    if (c.kind() != ControlKind::Label && c.kind() != ControlKind::Frame) return &c;
    if (!caption) caption = &c;
  }
  return caption;
}

std::vector<Control*> ControlSurface::controls() {
  std::vector<Control*> out;
  for (auto& c : controls_) out.push_back(&c);
  // The sort is stable, so controls with equal order stay as declared.
  std::stable_sort(out.begin(), out.end(), [](const Control* a, const Control* b) { return a->order() < b->order(); });
  return out;
}

std::vector<const Control*> ControlSurface::controls() const {
  std::vector<const Control*> out;
  for (auto& c : controls_) out.push_back(&c);
  std::stable_sort(out.begin(), out.end(), [](const Control* a, const Control* b) { return a->order() < b->order(); });
  return out;
}

Ui& ControlSurface::ui() const {
  if (!ui_) throw ConsoleError(kErrorInvalidCall, name_ + " is not shown");
  return *ui_;
}

void ControlSurface::on(std::string_view control, ControlEvent event, std::function<void()> handler) {
  this->control(control).on(event, std::move(handler));
}

void Form::Unload() {
  if (!open_) return;
  // Cleared before Unloaded runs, so an Unload called from there returns at once instead of
  // recursing.
  open_ = false;
  Unloaded();
}

// When several timers are running, the first in control order is returned; a disabled one or one
// with interval 0 does not count.
Control* Form::activeTimer() {
  for (Control* c : controls())
    if (c->kind() == ControlKind::Timer && c->enabled() && c->interval() > 0) return c;
  return nullptr;
}

void Form::beginShow(int id) {
  id_ = id;
  open_ = true;
}

}  // namespace zv::console
