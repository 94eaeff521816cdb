// JSON of the host model.
#include "platform/console/model_json.h"

#include "platform/paths.h"
#include "platform/utf8.h"

namespace zv::console {
namespace {

// A URL view shows a page the host reads; one this large is cut.
constexpr size_t kMaxPageBytes = 4 * 1024 * 1024;

using Members = std::vector<std::pair<std::string, Json>>;

// Gives the numeric members below one spelling; int arguments widen to int64_t here.
Json integer(int64_t n) { return Json::fromInteger(n); }

// The word each kind carries in a reply. The switch has no default, so a compiler that warns about
// unhandled enumerators can point at a new kind, while a value outside the enumeration falls
// through to "label".
const char* kindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "label";
    case ControlKind::Text: return "text";
    case ControlKind::Check: return "check";
    case ControlKind::Option: return "option";
    case ControlKind::Button: return "button";
    case ControlKind::Combo: return "combo";
    case ControlKind::List: return "list";
    case ControlKind::ListView: return "listview";
    case ControlKind::Tree: return "tree";
    case ControlKind::Frame: return "frame";
    case ControlKind::Date: return "date";
    case ControlKind::Bar: return "bar";
    case ControlKind::Link: return "link";
    case ControlKind::Image: return "image";
    case ControlKind::Timer: return "timer";
  }
  return "label";
}

// The word for the menu group an entry belongs to; menuJson passes it on without further checks. A
// value outside the enumeration reads as "top".
const char* groupName(ContextMenu::Group group) {
  switch (group) {
    case ContextMenu::Group::New: return "new";
    case ContextMenu::Group::Task: return "task";
    case ContextMenu::Group::Top: return "top";
    case ContextMenu::Group::View: return "view";
  }
  return "top";
}

// One string for each cell, in the order given. Both tree rows and list view rows are built with
// it, so their cells have the same shape.
Json cellsJson(const std::vector<std::string>& cells) {
  Json out = Json::array();
  out.items.reserve(cells.size());
  for (const auto& cell : cells) out.items.push_back(textJson(cell));
  return out;
}

// Turns the flat row list into nested rows. Each call scans all rows for those whose parent is the
// given key, then calls itself with the key of each match. Rows a (parent ""), b (parent a) and c
// (parent "") give a with child b, then c. Siblings keep the order of control.rows(), and a row
// whose parent key is never reached is left out. An empty parent marks a top row, so row keys must
// not be empty.
Json treeRowsJson(const Control& control, const std::string& parent) {
  Json out = Json::array();
  for (const auto& row : control.rows()) {
    if (row.parent != parent) continue;
    Members m{{"key", textJson(row.key)}, {"cells", cellsJson(row.cells)}, {"checked", Json::fromBool(row.checked)}};
    // Written only when true, so a missing member means not selected; "checked" is written either
    // way.
    if (row.selected) m.emplace_back("selected", Json::fromBool(true));
    m.emplace_back("children", treeRowsJson(control, row.key));
    out.items.push_back(Json::object(std::move(m)));
  }
  return out;
}

// The kinds whose entries controlJson reads through listCount, item and listIndex. Other kinds get
// an empty items array and selected -1.
bool hasEntries(ControlKind kind) {
  return kind == ControlKind::Option || kind == ControlKind::Combo || kind == ControlKind::List;
}

// Decides between one choice and several. valueJson and controlJson both ask it, so "value" and
// "selected" are either both arrays or both single values.
bool multiEntries(const Control& control) {
  return control.kind() == ControlKind::List && (control.spec().multiSelect || control.spec().checkBoxes);
}

// The value of a control, as text even for numbers and check boxes: a ticked box is "1" and a bar
// at 40 is "40". Only a list that allows several choices gives an array, holding the texts of its
// chosen entries.
Json valueJson(const Control& control) {
  switch (control.kind()) {
    case ControlKind::Text:
      // An empty password box stays "", so a front end can tell whether something was typed
      // without getting the text.
      if (control.password()) return Json::fromText(control.text().empty() ? "" : Control::kPasswordMarker);
      return textJson(control.text());
    case ControlKind::Check: return Json::fromText(control.checked() ? "1" : "0");
    case ControlKind::Combo: return textJson(control.text());
    case ControlKind::Option:
    case ControlKind::List:
      if (multiEntries(control)) {
        Json out = Json::array();
        for (int i = 0; i < control.listCount(); ++i)
          if (control.itemSelected(i)) out.items.push_back(textJson(control.item(i)));
        return out;
      }
      // A negative index means nothing is chosen. It must be tested first, or item would be asked
      // for an entry that does not exist.
      return control.listIndex() >= 0 ? textJson(control.item(control.listIndex())) : Json::fromText("");
    case ControlKind::Date:
    case ControlKind::Link: return textJson(control.text());
    case ControlKind::Bar: return Json::fromText(std::to_string(control.value()));
    // Labels, buttons, frames and the like have no value of their own. Trees and list views also
    // end here, since their contents travel in "rows".
    default: return Json::fromText("");
  }
}

}  // namespace

// Skips the leading ASCII bytes first, because they need no decoding. For "café" in UTF-8, i stops
// at 3, "caf" is copied as it is and only the last character is decoded and appended again.
// Decoding takes i by reference and moves it on; the loop has no other step.
Json textJson(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  // Pure ASCII, the empty string included, is already valid and is copied whole.
  if (i == text.size()) return Json::fromText(std::string(text));
  std::string out(text.substr(0, i));
  while (i < text.size()) zv::utf8::append(out, zv::utf8::decode(text, i));
  return Json::fromText(std::move(out));
}

Json nodeSummaryJson(const ScopeItem& item) {
  return Json::object({{"name", textJson(item.displayName)},
                       {"key", textJson(item.key())},
                       {"type", textJson(item.nodeType().name)},
                       {"tag", textJson(item.tag)},
                       {"icon", textJson(item.icon)}});
}

// Adds to the summary, so the summary's members come first and a change there also shows here and
// in treeJson.
Json nodeJson(const ScopeItem& item) {
  Json out = nodeSummaryJson(item);
  Json data = Json::object();
  for (const auto& [format, value] : item.data.formats()) data.members.emplace_back(format, textJson(value));
  out.members.emplace_back("data", std::move(data));
  return out;
}

// Walks the whole subtree. "expanded" is reported but not tested, so the children of a collapsed
// node are in the reply too.
Json treeJson(const ScopeItem& item) {
  Json out = nodeSummaryJson(item);
  out.members.emplace_back("expanded", Json::fromBool(item.expanded()));
  Json children = Json::array();
  for (const auto& child : item.children()) children.items.push_back(treeJson(*child));
  out.members.emplace_back("children", std::move(children));
  return out;
}

// The switch writes the members that belong to the kind of view, and the status and description
// texts follow for every kind. first and count matter only to a list; the other kinds ignore them.
Json viewJson(Console& console, ResultView& view, int first, int count) {
  using ViewKind = ScopeItem::ViewKind;
  Members m;
  switch (view.kind()) {
    case ViewKind::List: {
      ListView& list = view.listView();
      m.emplace_back("kind", Json::fromText("list"));
      m.emplace_back("name", textJson(view.displayString()));
      m.emplace_back("tag", textJson(list.tag));
      Json columns = Json::array();
      for (const auto& column : list.columns)
        columns.items.push_back(Json::object({{"key", textJson(column.key)}, {"text", textJson(column.text)}}));
      m.emplace_back("columns", std::move(columns));
      // A list without column definitions still shows its first cell: 0 columns count as 1, 3 stay
      // 3.
      int columnCount = std::max<int>(1, static_cast<int>(list.columns.size()));
      Json rows = Json::array();
      // Only the rows asked for are fetched, so a long list can be read in pieces.
      auto items = console.Rows(view, first, count);
      rows.items.reserve(items.size());
      for (const auto& item : items) {
        Json cells = Json::array();
        cells.items.reserve(static_cast<size_t>(columnCount));
        // Cells are numbered from 1, not 0. One is written for each column, so a row's cells line
        // up with "columns" by position.
        for (int c = 1; c <= columnCount; ++c) cells.items.push_back(textJson(item->cell(c)));
        Members row{{"key", textJson(item->key())},
                    {"tag", textJson(item->tag)},
                    {"icon", textJson(item->icon)},
                    {"cells", std::move(cells)}};
        // Marks a row that stands for a node of the tree; other rows lack the member.
        if (item->isScopeItem()) row.emplace_back("node", Json::fromBool(true));
        rows.items.push_back(Json::object(std::move(row)));
      }
      m.emplace_back("rows", std::move(rows));
      // Counted for the whole view, not for the rows in this reply, so a front end that asked for
      // 50 rows can see how many there are to page through.
      m.emplace_back("count", integer(console.RowCount(view)));
      // A start below 1 is reported as 1, so a request for 0 or -5 comes back with first 1.
      m.emplace_back("first", integer(first < 1 ? 1 : first));
      m.emplace_back("virtual", Json::fromBool(list.virtualMode()));
      m.emplace_back("multiSelect", Json::fromBool(list.multiSelect));
      break;
    }
    case ViewKind::Taskpad: {
      const TaskpadDef& pad = view.taskpad();
      m.emplace_back("kind", Json::fromText("taskpad"));
      m.emplace_back("name", textJson(pad.name));
      m.emplace_back("title", textJson(pad.title));
      m.emplace_back("taskpadDescription", textJson(pad.description));
      Json tasks = Json::array();
      for (const auto& task : pad.tasks)
        tasks.items.push_back(Json::object(
            {{"key", textJson(task.key)}, {"text", textJson(task.text)}, {"help", textJson(task.help)}}));
      m.emplace_back("tasks", std::move(tasks));
      break;
    }
    // The address is reported in "file" whatever it is, but only one that starts with '/' is read
    // from disk. For other addresses "html" stays empty.
    case ViewKind::Url: {
      m.emplace_back("kind", Json::fromText("url"));
      m.emplace_back("file", textJson(view.displayString()));
      std::string html;
      const std::string& address = view.displayString();
      if (!address.empty() && address.front() == '/' && zv::path::readFile(address, html) && html.size() > kMaxPageBytes)
        html.resize(kMaxPageBytes);
      // The cut counts bytes and may split a multi-byte character at the end. textJson turns the
      // broken rest into U+FFFD, so the reply stays valid.
      m.emplace_back("html", textJson(html));
      break;
    }
    case ViewKind::None: m.emplace_back("kind", Json::fromText("none")); break;
  }
  // The status text comes from the console's own view, whereas the description comes from the view
  // passed in.
  m.emplace_back("status", textJson(console.view().statusBarText));
  m.emplace_back("description", textJson(view.descriptionBarText));
  return Json::object(std::move(m));
}

// Keeps the menu's order and includes disabled entries, which carry enabled false; a front end
// decides how to show them.
Json menuJson(const ContextMenu& menu) {
  Json items = Json::array();
  for (const auto& entry : menu.entries())
    items.items.push_back(Json::object({{"name", textJson(entry.item->name)},
                                        {"caption", textJson(entry.item->caption)},
                                        {"group", Json::fromText(groupName(entry.group))},
                                        {"enabled", Json::fromBool(entry.item->active())},
                                        {"checked", Json::fromBool(entry.item->checked)}}));
  return items;
}

// Writes the members shared by the kinds first, then those of particular kinds, then the options.
// Options are written only when set, so a front end must read a missing one as off, empty or
// unlimited.
Json controlJson(const Control& control) {
  const ControlSpec& spec = control.spec();
  Members m{{"name", textJson(control.name())},
            {"kind", Json::fromText(kindName(control.kind()))},
            {"label", textJson(control.caption())},
            {"value", valueJson(control)},
            {"enabled", Json::fromBool(control.enabled())},
            {"visible", Json::fromBool(control.visible())},
            {"locked", Json::fromBool(control.locked())}};
  // Every control has items and selected; only option groups, combos and
  // lists fill them.
  Json items = Json::array();
  if (hasEntries(control.kind()))
    for (int i = 0; i < control.listCount(); ++i) items.items.push_back(textJson(control.item(i)));
  m.emplace_back("items", std::move(items));
  // A check-box list also names its ticked entries.
  if (control.kind() == ControlKind::List && spec.checkBoxes) {
    // Holds the texts of the ticked entries, while "selected" below holds their positions.
    Json checked = Json::array();
    for (int i = 0; i < control.listCount(); ++i)
      if (control.itemSelected(i)) checked.items.push_back(textJson(control.item(i)));
    m.emplace_back("checked", std::move(checked));
  }
  // Positions count from 0. A multi-select list of a, b and c with a and c chosen gives selected
  // [0, 2] and value ["a", "c"].
  if (multiEntries(control)) {
    Json selected = Json::array();
    for (int i = 0; i < control.listCount(); ++i)
      if (control.itemSelected(i)) selected.items.push_back(integer(i));
    m.emplace_back("selected", std::move(selected));
  } else {
    // A single number here: the chosen position, or -1 for a kind without entries.
    m.emplace_back("selected", integer(hasEntries(control.kind()) ? control.listIndex() : -1));
  }
  if (control.kind() == ControlKind::ListView) {
    Json columns = Json::array();
    for (const auto& column : control.columns()) columns.items.push_back(textJson(column));
    m.emplace_back("columns", std::move(columns));
    Json rows = Json::array();
    // List view rows stay flat: the parent key is not looked at, and no children are written,
    // unlike in a tree.
    for (const auto& row : control.rows()) {
      Members r{{"key", textJson(row.key)}, {"cells", cellsJson(row.cells)}, {"checked", Json::fromBool(row.checked)}};
      if (row.selected) r.emplace_back("selected", Json::fromBool(true));
      rows.items.push_back(Json::object(std::move(r)));
    }
    m.emplace_back("rows", std::move(rows));
  }
  // The empty parent key starts the walk at the top rows.
  if (control.kind() == ControlKind::Tree) m.emplace_back("rows", treeRowsJson(control, ""));
  if (control.kind() == ControlKind::Bar) {
    // A bar's value is sent as text; these two bounds give it a scale.
    m.emplace_back("minimum", integer(control.minimum));
    m.emplace_back("maximum", integer(control.maximum));
  }
  const Frame& f = spec.frame;
  // Read by position: left, top, width, height.
  m.emplace_back("frame", Json::array({integer(f.left), integer(f.top), integer(f.width), integer(f.height)}));
  m.emplace_back("order", integer(control.order()));
  if (control.password()) m.emplace_back("password", Json::fromBool(true));
  if (spec.multiLine) m.emplace_back("multiLine", Json::fromBool(true));
  // Zero or less is left out, which means no limit is reported.
  if (control.maxLength() > 0) m.emplace_back("maxLength", integer(control.maxLength()));
  if (spec.editable) m.emplace_back("editable", Json::fromBool(true));
  if (spec.multiSelect) m.emplace_back("multiSelect", Json::fromBool(true));
  if (spec.checkBoxes) m.emplace_back("checkBoxes", Json::fromBool(true));
  if (spec.isDefault) m.emplace_back("default", Json::fromBool(true));
  if (spec.isCancel) m.emplace_back("cancel", Json::fromBool(true));
  if (!spec.container.empty()) m.emplace_back("container", textJson(spec.container));
  if (spec.keys == KeyFilter::Digits) m.emplace_back("keys", Json::fromText("digits"));
  return Json::object(std::move(m));
}

namespace {

// An option group's buttons that have names of their own follow it, each
// read as 1 (chosen) or 0; the group draws them.
void appendOptionButtons(Json& out, const Control& group) {
  const auto& names = group.spec().buttons;
  // Stops at the shorter of the two lists: three names over two entries give two records, so item
  // is never asked for a missing entry.
  for (size_t i = 0; i < names.size() && i < static_cast<size_t>(group.listCount()); ++i) {
    const int index = static_cast<int>(i);
    out.items.push_back(Json::object({{"name", textJson(names[i])},
                                      {"kind", Json::fromText("optionbutton")},
                                      {"group", textJson(group.name())},
                                      {"label", textJson(group.item(index))},
                                      {"value", Json::fromText(group.listIndex() == index ? "1" : "0")},
                                      {"enabled", Json::fromBool(group.enabled())},
                                      {"visible", Json::fromBool(group.visible())}}));
  }
}

// Lists a surface's controls in their own order. Timers are left out, having nothing to show, and
// an option group's named buttons come directly after the group. Forms and sheet pages share this,
// so both list controls alike.
Json controlsJson(const ControlSurface& surface) {
  Json out = Json::array();
  for (const Control* control : surface.controls()) {
    if (control->kind() == ControlKind::Timer) continue;
    out.items.push_back(controlJson(*control));
    if (control->kind() == ControlKind::Option) appendOptionButtons(out, *control);
  }
  return out;
}

}  // namespace

Json formJson(const Form& form) {
  Members m{{"id", integer(form.id())},
            {"name", textJson(form.name())},
            {"title", textJson(form.caption)},
            {"controls", controlsJson(form)}};
  // Without a focused control the member is missing rather than empty.
  if (form.focus()) m.emplace_back("focus", textJson(form.focus()->name()));
  return Json::object(std::move(m));
}

// Describes the sheet and each tab. A page that is not yet initialised is listed with its title
// and an empty controls array, so the tab can be drawn before its controls are ready; changed and
// helpTopic are read from the page in either case.
Json sheetJson(const PropertySheet& sheet) {
  Json pages = Json::array();
  for (const auto& tab : sheet.tabs()) {
    Members m{{"title", textJson(tab.title)},
              {"initialised", Json::fromBool(tab.initialised)},
              {"changed", Json::fromBool(tab.page->changed())},
              {"controls", tab.initialised ? controlsJson(*tab.page) : Json::array()}};
    // The same rule as for the controls: focus is asked only of an initialised page.
    if (tab.initialised && tab.page->focus()) m.emplace_back("focus", textJson(tab.page->focus()->name()));
    if (!tab.page->helpTopic.empty()) m.emplace_back("help", textJson(tab.page->helpTopic));
    pages.items.push_back(Json::object(std::move(m)));
  }
  // A position from 0 into tabs(), negative when no page is active. The reply gives the page's
  // title instead, and "" for none, so the index must be tested before it is cast to size_t.
  int active = sheet.activePage();
  return Json::object({{"id", integer(sheet.id())},
                       {"title", textJson(sheet.title())},
                       {"active", active >= 0 ? textJson(sheet.tabs()[static_cast<size_t>(active)].title) : Json::fromText("")},
                       {"open", Json::fromBool(sheet.isOpen())},
                       {"pages", std::move(pages)}});
}

}  // namespace zv::console
