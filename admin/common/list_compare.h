// The comparator of the extensions' file lists (ResultViews_CompareItems):
// the text of each item in the sorted column (a scope node's display name)
// is compared by the first letter of the column's key:
//   "n"  both numbers: -1, 0 or 1 by value; either not a number: -1
//   "d"  both dates (the console's YYYY-MM-DD[ HH:MM:SS]): -1, 0 or 1 by
//        date; either not a date: -1
//   "t"  -1, 0 or 1 by the texts without regard to case
//   other keys leave result as it came (the console's own order)
// In its strict form the rule is no order (a text outside its kind always
// ranks first): the host's merge sort stays within its bounds whatever it
// answers.
#pragma once

#include <string>

#include "platform/console/result_view.h"

namespace zv::console::ext {

// Numbers as the lists show them: an optional sign, digits, an optional
// fraction and exponent, blanks around.
bool IsNumericText(const std::string& text, double& value);
// The console's date form, with or without its time.
bool IsDateText(const std::string& text, long long& ordinal);

void CompareItems(ResultView& view, Item& a, Item& b, int column, int& result);

}  // namespace zv::console::ext
