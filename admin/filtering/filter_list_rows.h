// The rows of the filter lists inside the order dialog and the Filters
// pages (key: the FilterEntryID; cells: name and status text), counted
// from 1 as the dialogs count them.
//   StatusText         "Disabled" for 0, "Enabled" for any other status
//   SelectedIndex      the selected row, 0 when none
//   SelectRow          that row alone selected
//   UpdateMoveButtons  cmdDown unless the selected row is the last, cmdUp
//                      unless it is the first; both off without one
//   ListSwap           exchanges text, key and status of two rows (the
//                      second holds "X1X" meanwhile, so no two rows share
//                      a key)
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/controls.h"

namespace zv::filtering {

std::string StatusText(int32_t status);
int SelectedIndex(const zv::console::Control& list);
void SelectRow(zv::console::Control& list, int index);
void UpdateMoveButtons(zv::console::Control& list);
void ListSwap(zv::console::Control& list, int itemIndex1, int itemIndex2);

}  // namespace zv::filtering
