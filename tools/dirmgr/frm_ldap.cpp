// The sink entries dialog.
#include "tools/dirmgr/frm_ldap.h"

#include <unordered_set>

#include "platform/console/ui.h"
#include "tools/dirmgr/directory_entry_api.h"
#include "tools/dirmgr/form_directory.h"

namespace zv::dirmgr {

namespace {

using zv::console::ControlKind;

const std::vector<zv::console::ControlSpec> kControls = {
    {.name = "lblLDAP", .kind = ControlKind::Label, .label = "LDAP Entries defined for Postoffice Organization Unit:",
     .frame = {8, 8, 420, 16}},
    {.name = "lvLDAP", .kind = ControlKind::ListView, .label = "", .frame = {8, 28, 420, 200},
     .columns = {"Given Name", "Surname", "URI"}},
    {.name = "CmdOK", .kind = ControlKind::Button, .label = "&Import", .frame = {252, 236, 84, 24}},
    {.name = "CmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {344, 236, 84, 24},
     .isDefault = true, .isCancel = true},
};

}  // namespace

FrmLDAP::FrmLDAP() : Form("frmLDAP", "LDAP Entries", kControls) {
  onClick("CmdOK", [this] {
    ui().MsgBox("Feature Not Yet available", zv::console::MsgButtons::Ok, zv::console::MsgIcon::None, kProgramTitle);
  });
  onClick("CmdCancel", [this] { Unload(); });
}

void FrmLDAP::Load() {
  control("lvLDAP").clearRows();
  try {
    ListEntries();
  } catch (const std::exception& error) {
    ReportRunTimeError(ui(), error);
  }
}

void FrmLDAP::ListEntries() {
  zv::console::Control& list = control("lvLDAP");
  entries::ClearFilter();
  // The postoffice chooses the sink.
  entries::SetFilterProperty("POSTOFFICE", Postoffice);
  std::unordered_set<std::string> keys;
  for (int more = entries::SinkFindFirstEntry(); more == 1; more = entries::SinkFindNextEntry()) {
    std::string uri = entries::GetEntryProperty("", "PRS_DLID");
    std::string given = entries::GetEntryProperty("", "PR_GIVEN_NAME");
    std::string surname = entries::GetEntryProperty("", "PR_SURNAME");
    std::string key = uri.empty() || keys.count(uri) > 0 ? "#" + std::to_string(list.rows().size() + 1) : uri;
    keys.insert(key);
    list.addRow(key, {given, surname, uri});
  }
  entries::SinkFindClose();
}

}  // namespace zv::dirmgr
