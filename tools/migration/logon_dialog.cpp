#include "tools/migration/logon_dialog.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "platform/console/ui.h"
#include "tools/migration/odbc_admin.h"

namespace zv::migration {
namespace {

using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// Sorted lists order their entries without regard to case.
bool sortedBefore(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

const std::vector<ControlSpec>& logonControls() {
  static const std::vector<ControlSpec> controls = {
      {.name = "fraStep3", .kind = ControlKind::Frame, .label = "Connection Values", .frame = {8, 8, 400, 300}},
      {.name = "txtUID", .kind = ControlKind::Text, .label = "&UID:", .frame = {100, 28, 290, 20}, .container = "fraStep3"},
      {.name = "txtPWD", .kind = ControlKind::Text, .label = "&Password:", .frame = {100, 56, 290, 20},
       .password = true, .container = "fraStep3"},
      {.name = "chkIS", .kind = ControlKind::Check, .label = "Use Integrated Security", .frame = {100, 84, 290, 20},
       .container = "fraStep3"},
      {.name = "cboDSNList", .kind = ControlKind::Combo, .label = "&DSN:", .frame = {100, 112, 290, 20},
       .container = "fraStep3"},
      {.name = "txtDatabase", .kind = ControlKind::Text, .label = "Data&base:", .frame = {100, 140, 290, 20},
       .container = "fraStep3"},
      {.name = "cboDrivers", .kind = ControlKind::Combo, .label = "Dri&ver:", .frame = {100, 168, 290, 20},
       .enabled = false, .container = "fraStep3"},
      {.name = "txtServer", .kind = ControlKind::Text, .label = "&Server:", .frame = {100, 196, 290, 20},
       .enabled = false, .container = "fraStep3"},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Note: If using Integrated Security, it is important that you consider the security implicatons of "
                "the programs accessing the database. Specifically, WebMail and WebAdmin services run as the "
                "IZV_ADMIN user and this user will need to be granted access to the database. If you do not do this, "
                "your users will be unable to login to webmail/webadmin.",
       .frame = {16, 224, 384, 76}, .container = "fraStep3"},
      {.name = "lstDriverDLLs", .kind = ControlKind::List, .label = "", .frame = {0, 0, 0, 0}, .visible = false},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "&OK", .frame = {244, 318, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {330, 318, 76, 24},
       .isCancel = true},
  };
  return controls;
}

bool likeAt(std::string_view text, size_t t, std::string_view pattern, size_t p) {
  while (p < pattern.size()) {
    char c = pattern[p];
    if (c == '*') {
      for (size_t k = t; k <= text.size(); ++k)
        if (likeAt(text, k, pattern, p + 1)) return true;
      return false;
    }
    if (t >= text.size()) return false;
    if (c == '?') {
      ++t;
      ++p;
    } else if (c == '#') {
      if (!std::isdigit(static_cast<unsigned char>(text[t]))) return false;
      ++t;
      ++p;
    } else if (c == '[') {
      size_t close = pattern.find(']', p + 1);
      if (close == std::string_view::npos) return false;
      std::string_view set = pattern.substr(p + 1, close - p - 1);
      bool negate = !set.empty() && set.front() == '!';
      if (negate) set.remove_prefix(1);
      bool in = false;
      for (size_t i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set[i + 1] == '-') {
          in = in || (text[t] >= set[i] && text[t] <= set[i + 2]);
          i += 2;
        } else {
          in = in || text[t] == set[i];
        }
      }
      if (in == negate) return false;
      ++t;
      p = close + 1;
    } else {
      if (text[t] != c) return false;
      ++t;
      ++p;
    }
  }
  return t == text.size();
}

}  // namespace

bool likeMatch(std::string_view text, std::string_view pattern) { return likeAt(text, 0, pattern, 0); }

int FindListIndexLike(const zv::console::Control& list, std::string_view pattern) {
  for (int i = 0; i < list.listCount(); ++i)
    if (likeMatch(list.item(i), pattern)) return i;
  return -1;
}

int FindListIndexContaining(const zv::console::Control& list, std::string_view text) {
  for (int i = 0; i < list.listCount(); ++i)
    if (list.item(i).find(text) != std::string::npos) return i;
  return -1;
}

frmODBCLogon::frmODBCLogon(MigrationTool& tool)
    : Form("frmODBCLogon", "Configuration Provider Details", logonControls()), tool_(tool) {
  onClick("cboDSNList", [this] {
    bool none = control("cboDSNList").text() == "(None)";
    control("txtServer").setEnabled(none);
    control("cboDrivers").setEnabled(none);
  });
  onClick("chkIS", [this] {
    bool integrated = control("chkIS").checked();
    control("txtUID").setEnabled(!integrated);
    control("txtPWD").setEnabled(!integrated);
  });
  onClick("cmdOK", [this] {
    ConnectionValues& values = tool_.connection;
    values.Username = control("txtUID").text();
    values.Password = control("txtPWD").text();
    values.Host = control("txtServer").text();
    values.Database = control("txtDatabase").text();
    zv::console::Control& drivers = control("cboDrivers");
    values.Driver = drivers.text();
    int chosen = drivers.listIndex();
    zv::console::Control& files = control("lstDriverDLLs");
    values.DriverFile = chosen >= 0 && chosen < files.listCount() ? files.item(chosen) : std::string();
    values.TrustedConnection = control("chkIS").checked() ? 1 : 0;
    values.Cancelled = false;
    Unload();
  });
  onClick("cmdCancel", [this] {
    tool_.connection.Cancelled = true;
    Unload();
  });
}

void frmODBCLogon::insertFirst(zv::console::Control& list, const std::string& text) {
  std::vector<std::string> items;
  for (int i = 0; i < list.listCount(); ++i) items.push_back(list.item(i));
  list.clearItems();
  list.addItem(text);
  for (std::string& item : items) list.addItem(std::move(item));
}

void frmODBCLogon::GetDSNsAndDrivers() {
  zv::console::Control& sources = control("cboDSNList");
  std::vector<std::string> names = dataSourceNames();
  names.push_back("(None)");
  std::stable_sort(names.begin(), names.end(), sortedBefore);
  for (const std::string& name : names) sources.addItem(name);

  zv::console::Control& drivers = control("cboDrivers");
  zv::console::Control& files = control("lstDriverDLLs");
  drivers.clearItems();
  files.clearItems();
  auto installed = installedDrivers();
  if (!installed) {
    tool_.ui().MsgBox("Cannot open key", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
    return;
  }
  // The file of each driver stays beside its entry of the sorted list.
  std::stable_sort(installed->begin(), installed->end(),
                   [](const InstalledDriver& a, const InstalledDriver& b) { return sortedBefore(a.name, b.name); });
  for (const InstalledDriver& driver : *installed) {
    drivers.addItem(driver.name);
    files.addItem(driver.file);
  }
  sources.setListIndex(-1);
  sources.setListIndex(0);
}

}  // namespace zv::migration
