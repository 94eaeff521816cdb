// The front ends' actions on controls.
#include "platform/console/user_input.h"

#include "platform/console/console_model.h"
#include "platform/console/errors.h"

namespace zv::console {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void requireUsable(const Control& control) {
  if (!control.visible()) throw RequestError("the control " + quoted(control.name()) + " is not shown");
  if (!control.enabled()) throw RequestError("the control " + quoted(control.name()) + " is disabled");
}

std::string textOf(const Control& control, const Json& value) {
  switch (value.kind) {
    case Json::Kind::String: return value.text;
    case Json::Kind::Number:
      if (value.isInteger) return std::to_string(value.integer);
      break;
    case Json::Kind::Boolean: return value.boolean ? "1" : "0";
    default: break;
  }
  throw RequestError("the control " + quoted(control.name()) + " takes a text");
}

std::string typed(const Control& control, std::string text) {
  std::string out;
  for (char c : text) {
    if (!control.spec().multiLine && (c == '\r' || c == '\n')) continue;
    if (control.spec().keys == KeyFilter::Digits && (c < '0' || c > '9')) continue;
    if (control.spec().keys == KeyFilter::NoSpaces && c == ' ') continue;
    out += c;
  }
  if (control.maxLength() > 0 && out.size() > static_cast<size_t>(control.maxLength()))
    out.resize(static_cast<size_t>(control.maxLength()));
  return out;
}

bool isDateText(std::string_view text) {
  auto digits = [&](size_t at, size_t n) {
    for (size_t i = at; i < at + n; ++i)
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  bool date = text.size() >= 10 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2);
  if (!date) return false;
  if (text.size() == 10) return true;
  return text.size() == 19 && text[10] == ' ' && digits(11, 2) && text[13] == ':' && digits(14, 2) && text[16] == ':' &&
         digits(17, 2);
}

int entryIndex(const Control& control, const std::string& text) {
  int index = control.findItem(text);
  if (index < 0) throw RequestError("the control " + quoted(control.name()) + " has no entry " + quoted(text));
  return index;
}

std::vector<std::string> textsOf(const Control& control, const Json& value) {
  std::vector<std::string> out;
  for (const auto& item : value.items) out.push_back(textOf(control, item));
  return out;
}

void selectRows(Control& control, const std::vector<std::string>& keys, bool tick) {
  std::vector<Control::Row*> wanted;
  for (const auto& key : keys) {
    Control::Row* row = control.findRow(key);
    if (!row) throw RequestError("the control " + quoted(control.name()) + " has no row " + quoted(key));
    wanted.push_back(row);
  }
  auto in = [&](const Control::Row& row) {
    for (const Control::Row* w : wanted)
      if (w == &row) return true;
    return false;
  };
  for (auto& row : control.rows()) {
    if (tick) control.setRowChecked(row, in(row));
    else row.selected = in(row);
  }
}

}  // namespace

void userSet(Console& console, Control& control, const Json& value, std::string_view as) {
  requireUsable(control);
  const std::string event = control.name();
  // A button named as its group is the group while the value is an entry's text.
  const int button = control.buttonIndex(as);
  const bool asGroup = as == event && !(value.kind == Json::Kind::String && (value.text == "0" || value.text == "1"));
  if (button >= 0 && !asGroup) {
    std::string text = textOf(control, value);
    if (text != "0" && text != "1") throw RequestError("the option button " + quoted(as) + " takes 1 (or 0)");
    if (text == "0") {
      if (control.listIndex() == button)
        throw RequestError("the option button " + quoted(as) + " is left by choosing another of " + quoted(event));
      return;
    }
    if (control.locked()) throw RequestError("the control " + quoted(event) + " is locked");
    console.call(event + "_Click", [&] { control.setListIndex(button); });
    return;
  }
  switch (control.kind()) {
    case ControlKind::Text: {
      if (control.locked()) throw RequestError("the control " + quoted(control.name()) + " is locked");
      if (const Json* caret = value.member("caret")) {
        if (caret->kind != Json::Kind::Number) throw RequestError("a caret is a number");
        control.setSelStart(static_cast<int>(caret->integer));
        return;
      }
      std::string text = textOf(control, value);
      if (control.password() && text == Control::kPasswordMarker) return;
      text = typed(control, std::move(text));
      console.call(event + "_Change", [&] { control.setText(std::move(text)); });
      return;
    }
    case ControlKind::Check: {
      std::string text = textOf(control, value);
      if (text != "0" && text != "1") throw RequestError("the check box " + quoted(control.name()) + " takes 0 or 1");
      console.call(event + "_Click", [&] { control.setChecked(text == "1"); });
      return;
    }
    case ControlKind::Option: {
      int index = entryIndex(control, textOf(control, value));
      console.call(event + "_Click", [&] { control.setListIndex(index); });
      return;
    }
    case ControlKind::Combo: {
      std::string text = textOf(control, value);
      int index = control.findItem(text);
      if (index >= 0) {
        console.call(event + "_Click", [&] { control.setListIndex(index); });
      } else if (control.spec().editable) {
        console.call(event + "_Change", [&] { control.setText(typed(control, text)); });
      } else {
        entryIndex(control, text);
      }
      return;
    }
    case ControlKind::List: {
      bool many = control.spec().multiSelect || control.spec().checkBoxes;
      if (value.kind == Json::Kind::Array) {
        if (!many) throw RequestError("the list " + quoted(control.name()) + " takes one entry");
        std::vector<int> wanted;
        for (const auto& text : textsOf(control, value)) wanted.push_back(entryIndex(control, text));
        console.call(event + (control.spec().checkBoxes ? "_ItemCheck" : "_Click"), [&] {
          for (int i = 0; i < control.listCount(); ++i) {
            bool on = false;
            for (int w : wanted) on = on || w == i;
            control.setItemSelected(i, on);
          }
          if (!control.spec().checkBoxes) control.fire(ControlEvent::Click);
        });
        return;
      }
      int index = entryIndex(control, textOf(control, value));
      console.call(event + "_Click", [&] {
        if (many && !control.spec().checkBoxes)
          for (int i = 0; i < control.listCount(); ++i) control.setItemSelected(i, i == index);
        control.setListIndex(index);
      });
      return;
    }
    case ControlKind::ListView:
    case ControlKind::Tree: {
      std::vector<std::string> keys =
          value.kind == Json::Kind::Array ? textsOf(control, value) : std::vector<std::string>{textOf(control, value)};
      bool tick = value.kind == Json::Kind::Array && control.spec().checkBoxes;
      if (!tick && keys.size() > 1 && !control.spec().multiSelect)
        throw RequestError("the list " + quoted(control.name()) + " takes one row");
      console.call(event + (tick ? "_ItemCheck" : "_Click"), [&] {
        selectRows(control, keys, tick);
        if (!tick) control.fire(ControlEvent::Click);
      });
      return;
    }
    case ControlKind::Date: {
      std::string text = textOf(control, value);
      if (!isDateText(text))
        throw RequestError("the date " + quoted(control.name()) + " takes YYYY-MM-DD (or YYYY-MM-DD HH:MM:SS)");
      console.call(event + "_Change", [&] { control.setText(text); });
      return;
    }
    default: throw RequestError("the control " + quoted(control.name()) + " cannot be set");
  }
}

void userPress(Console& console, Control& control, std::string_view as) {
  if (control.buttonIndex(as) >= 0) {
    userSet(console, control, Json::fromText("1"), as);
    return;
  }
  requireUsable(control);
  const std::string event = control.name() + "_Click";
  switch (control.kind()) {
    case ControlKind::Button:
    case ControlKind::Link: console.call(event, [&] { control.fire(ControlEvent::Click); }); return;
    case ControlKind::Check: console.call(event, [&] { control.setChecked(!control.checked()); }); return;
    default: throw RequestError("the control " + quoted(control.name()) + " cannot be pressed");
  }
}

void userColumnClick(Console& console, Control& control, const Json& column) {
  requireUsable(control);
  if (control.kind() != ControlKind::ListView)
    throw RequestError("the control " + quoted(control.name()) + " has no columns");
  int index = -1;
  if (column.kind == Json::Kind::Number && column.isInteger) index = static_cast<int>(column.integer) - 1;
  else if (column.kind == Json::Kind::String)
    for (size_t i = 0; i < control.columns().size(); ++i)
      if (control.columns()[i] == column.text) index = static_cast<int>(i);
  if (index < 0 || index >= static_cast<int>(control.columns().size()))
    throw RequestError("the list " + quoted(control.name()) + " has no such column");
  console.call(control.name() + "_ColumnClick", [&] { control.fire(ControlEvent::ColumnClick, index); });
}

void userActivate(Console& console, Control& control, const std::vector<std::string>& rows) {
  requireUsable(control);
  if (rows.size() != 1) throw RequestError("a double click takes one row");
  const std::string event = control.name() + "_DblClick";
  switch (control.kind()) {
    case ControlKind::List: {
      int index = entryIndex(control, rows.front());
      console.call(event, [&] {
        control.setListIndex(index);
        control.fire(ControlEvent::DblClick, index);
      });
      return;
    }
    case ControlKind::ListView:
    case ControlKind::Tree: {
      Control::Row* row = control.findRow(rows.front());
      if (!row) throw RequestError("the control " + quoted(control.name()) + " has no row " + quoted(rows.front()));
      int index = static_cast<int>(row - control.rows().data());
      console.call(event, [&] {
        for (auto& r : control.rows()) r.selected = &r == row;
        control.fire(ControlEvent::DblClick, index);
      });
      return;
    }
    default: throw RequestError("the control " + quoted(control.name()) + " has no rows");
  }
}

}  // namespace zv::console
