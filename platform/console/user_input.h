// What a user does to a control, as the front ends ask it (set, press,
// activate): the value is checked as a user would be held to it (a locked or
// disabled box takes nothing, typed text passes the key filter and the
// length), then set, which raises the control's events as typing or a click
// would. What a user cannot do is a RequestError; a handler's error is a
// fault of the console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/controls.h"
#include "platform/json_text.h"

namespace zv::console {

class Console;

// value: a text ("0"/"1" for a check box, an entry's text for an option
// group, combo or list), a list of texts (the ticked entries of a check-box
// list, the rows of a multi-select list), or {"caret": n} for a text box.
// as: the name the control was asked by; an option button's own name takes
// "1", which chooses that button ("0" leaves a button that is not chosen).
void userSet(Console& console, Control& control, const Json& value, std::string_view as = {});
// A button's click, a check box toggled, or an option button (asked by its
// own name) chosen.
void userPress(Console& console, Control& control, std::string_view as = {});
// A click on a column header of a list view: column is its header text or
// its number from 1.
void userColumnClick(Console& console, Control& control, const Json& column);
// A double click on rows of a list, list view or tree.
void userActivate(Console& console, Control& control, const std::vector<std::string>& rows);

}  // namespace zv::console
