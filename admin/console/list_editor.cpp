// The add/remove list editor.
#include "admin/console/list_editor.h"

namespace zv::console {

ListEditor::ListEditor(ControlSurface& surface, ListEditorSpec spec)
    : surface_(surface),
      spec_(std::move(spec)),
      list_(surface.control(spec_.list)),
      remove_(surface.control(spec_.remove)) {
  surface.control(spec_.add).on(ControlEvent::Click, [this] { Add(); });
  remove_.on(ControlEvent::Click, [this] { Remove(); });
  if (spec_.selectionEnablesRemove)
    list_.on(ControlEvent::Click, [this] {
      if (list_.listIndex() >= 0) remove_.setEnabled(true);
    });
}

void ListEditor::Add() {
  if (!spec_.failed) return add();
  try {
    add();
  } catch (const std::exception& error) {
    spec_.failed(error);
  }
}

void ListEditor::Remove() {
  if (!spec_.failed) return remove();
  try {
    remove();
  } catch (const std::exception& error) {
    spec_.failed(error);
  }
}

void ListEditor::add() {
  if (spec_.before) spec_.before();
  const std::string entry = spec_.ask();
  if (entry.empty()) return;
  if (spec_.accept && !spec_.accept(entry)) return;
  if (!spec_.unique || list_.findItem(entry) < 0) {
    if (spec_.store && !spec_.store(entry)) return;
    list_.addItem(entry);
  }
  if (spec_.edited) spec_.edited();
}

void ListEditor::remove() {
  if (spec_.before) spec_.before();
  const int selected = list_.listIndex();
  if (selected < 0) return;
  if (!spec_.confirm.empty() &&
      surface_.ui().MsgBox(spec_.confirm, MsgButtons::YesNo, spec_.confirmIcon, spec_.confirmTitle) != MsgAnswer::Yes)
    return;
  if (spec_.drop) spec_.drop(list_.item(selected));
  list_.removeItem(selected);
  if (spec_.removeDisablesRemove) remove_.setEnabled(false);
  if (spec_.edited) spec_.edited();
}

}  // namespace zv::console
