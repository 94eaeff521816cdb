/*
 * Maps the dialogs' row numbers, counted from 1, to the rows of a list control, counted from 0,
 * and keeps selection and move buttons in step. The buttons follow the selection, so they are
 * updated after it or the row count changes.
 */
#include "admin/filtering/filter_list_rows.h"


namespace zv::filtering {

using zv::console::Control;

std::string StatusText(int32_t status) { return status == 0 ? "Disabled" : "Enabled"; }

int SelectedIndex(const Control& list) {
  const auto& rows = list.rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selected) return static_cast<int>(i) + 1;
  return 0;
}

void SelectRow(Control& list, int index) {
  auto& rows = list.rows();
  for (size_t i = 0; i < rows.size(); ++i) rows[i].selected = static_cast<int>(i) + 1 == index;
}

void UpdateMoveButtons(Control& list) {
  Control& up = list.surface().control("cmdUp");
  Control& down = list.surface().control("cmdDown");
  const int selected = SelectedIndex(list);
  const int count = static_cast<int>(list.rows().size());
  down.setEnabled(selected != 0 && selected != count);
  up.setEnabled(selected != 0 && selected != 1);
}

// Only key and cells are exchanged; the selected mark stays at its position. An index of 0 or past
// the end makes at() throw before anything is changed.
void ListSwap(Control& list, int itemIndex1, int itemIndex2) {
  auto& rows = list.rows();
  Control::Row& first = rows.at(itemIndex1 - 1);
  Control::Row& second = rows.at(itemIndex2 - 1);
  const std::string keptKey = first.key;
  const std::vector<std::string> keptCells = first.cells;
  const std::string secondKey = second.key;
  second.key = "X1X";
  first.key = secondKey;
  first.cells = second.cells;
  second.key = keptKey;
  second.cells = keptCells;
}

}  // namespace zv::filtering
