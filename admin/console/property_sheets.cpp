// Which selections have a property sheet. The pages and the sheets' page
// context are added by the page table; the extensions add theirs to any
// sheet of their node types.
#include "admin/console/snapin_text.h"
#include "admin/console/zelvane_snapin.h"

namespace zv::console {

using text::endsWith;
using text::tabField;

void Zelvane::Views_QueryPagesFor(View& view, Selection& selection, bool& hasPages) {
  try {
    hasPages = false;
    ScopeItem* shown = view.scopePaneItem();
    const std::string k = shown ? nodeName(*shown) : "";
    if (!selection.listItems().empty()) {
      if (endsWith(k, "nodDomains") || endsWith(k, "nodMailboxes") || endsWith(k, "nodGroups")) hasPages = true;
      // An agent's properties are its settings dialog, not a sheet.
      if (tabField(k, 1) == "nodManagement") ShowAgentSettings(selection.firstListItem()->tag);
    }
    if (selection.type() != Selection::Type::SingleScopeItem) return;
    ScopeItem& item = *selection.firstScopeItem();
    const std::string& key = item.key();
    const std::string parent = item.parent() ? item.parent()->displayName : "";
    if (key == "nodMachine" || endsWith(key, "nodDomains") || parent == "Post Offices" ||
        endsWith(key, "nodMailboxes") || parent == "Groups" || endsWith(key, "nodGroups") || item.tag == "nodServer" ||
        item.tag == "nodManagement")
      hasPages = true;
  } catch (const std::exception& e) {
    ui().MsgBox(std::string("Views_QueryPagesFor: ") + e.what());
  }
}

void Zelvane::Views_CreatePropertyPages(View&, Selection&, PropertySheet&) {}

}  // namespace zv::console
