// The host model as the front ends see it: JSON of nodes, result views,
// menus, controls, forms and sheets, in the reply shapes of the request
// protocol. A password box's value is never its text (Control::kPasswordMarker).
#pragma once

#include <string>
#include <string_view>

#include "platform/console/console_model.h"
#include "platform/json_text.h"

namespace zv::console {

// A text member for a reply: malformed UTF-8 becomes U+FFFD, so a reply is
// always valid JSON text whatever bytes a store holds.
Json textJson(std::string_view text);

Json nodeSummaryJson(const ScopeItem& item);  // {name, key, type, tag}
Json nodeJson(const ScopeItem& item);         // ... and data
Json treeJson(const ScopeItem& item);         // ... and expanded, children
// first, count: the rows asked for (count -1: all).
Json viewJson(Console& console, ResultView& view, int first = 1, int count = -1);
Json menuJson(const ContextMenu& menu);
Json controlJson(const Control& control);
Json formJson(const Form& form);
Json sheetJson(const PropertySheet& sheet);

}  // namespace zv::console
