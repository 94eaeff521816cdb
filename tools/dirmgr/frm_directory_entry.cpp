// The directory entry editor.
#include "tools/dirmgr/frm_directory_entry.h"

#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/console/ui.h"
#include "tools/dirmgr/directory_entry_api.h"
#include "tools/dirmgr/form_directory.h"
#include "tools/dirmgr/local_object.h"

namespace zv::dirmgr {

namespace {

using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// The contact properties: the front's name, the field, its label and the
// dialog's property, in the order they are written.
struct ContactField {
  const char* property;
  const char* control;
  const char* label;
  const char* caption;
  std::string FrmDirectoryEntry::*member;
};
const ContactField kContactFields[] = {
    {"PR_GIVEN_NAME", "TxtGivenName", "lblFirstName", "First Name:", &FrmDirectoryEntry::GivenName},
    {"PR_MIDDLE_NAME", "TxtMiddleName", "lblMiddleName", "Middle Name:", &FrmDirectoryEntry::MiddleName},
    {"PR_SURNAME", "TxtSurname", "lblSurname", "Surname:", &FrmDirectoryEntry::Surname},
    {"PR_NICKNAME", "txtNickName", "lblNickName", "Nick Name:", &FrmDirectoryEntry::NickName},
    {"PR_OFFICE_TELEPHONE_NUMBER", "txtPhoneW", "lblPhoneW", "Phone (Work):", &FrmDirectoryEntry::PhoneW},
    {"PR_CELLULAR_TELEPHONE_NUMBER", "txtPhoneM", "lblPhoneM", "Phone (Mobile):", &FrmDirectoryEntry::PhoneM},
    {"PR_HOME_TELEPHONE_NUMBER", "txtPhoneH", "lblPhoneH", "Phone (Home):", &FrmDirectoryEntry::PhoneH},
    {"PR_DEPARTMENT_NAME", "txtDepartment", "lblDepartment", "Department:", &FrmDirectoryEntry::DepartmentName},
    {"PR_COMPANY_NAME", "txtCompany", "lblCompany", "Company:", &FrmDirectoryEntry::Company},
};
// The order in which a look-up reads them.
const char* const kContactReadOrder[] = {"PR_DEPARTMENT_NAME", "PR_OFFICE_TELEPHONE_NUMBER", "PR_HOME_TELEPHONE_NUMBER",
                                         "PR_CELLULAR_TELEPHONE_NUMBER", "PR_GIVEN_NAME", "PR_SURNAME",
                                         "PR_NICKNAME", "PR_MIDDLE_NAME", "PR_COMPANY_NAME"};

constexpr char kValidationText[] =
    "You need to supply a the Display Name and E-Mail address in order to create a directory entry.";
constexpr char kValidationTitle[] = "Data Validation Error";
constexpr char kDefaultCaption[] = "Directory Entry";

std::vector<ControlSpec> controlTable() {
  std::vector<ControlSpec> controls = {
      {.name = "TabStrip1", .kind = ControlKind::Frame, .label = "General", .frame = {8, 8, 432, 344}},
      {.name = "pnlGeneral", .kind = ControlKind::Frame, .label = "", .frame = {16, 32, 416, 112},
       .container = "TabStrip1"},
      {.name = "lstDirectory", .kind = ControlKind::Combo, .label = "Directory:", .frame = {120, 44, 300, 21},
       .container = "pnlGeneral"},
      {.name = "txtDisplayName", .kind = ControlKind::Text, .label = "Display Name:", .frame = {120, 76, 300, 21},
       .container = "pnlGeneral"},
      {.name = "TxtMailAddress", .kind = ControlKind::Text, .label = "Mail Address:", .frame = {120, 108, 300, 21},
       .container = "pnlGeneral"},
      {.name = "fmDirPropGen", .kind = ControlKind::Frame, .label = "", .frame = {16, 152, 416, 192},
       .container = "TabStrip1"},
  };
  int row = 0;
  for (const ContactField& field : kContactFields) {
    int left = row % 2 == 0 ? 24 : 228;
    int top = 164 + (row / 2) * 34;
    controls.push_back({.name = field.label, .kind = ControlKind::Label, .label = field.caption,
                        .frame = {left, top, 90, 16}, .container = "fmDirPropGen"});
    controls.push_back({.name = field.control, .kind = ControlKind::Text, .frame = {left + 92, top, 104, 21},
                        .container = "fmDirPropGen"});
    ++row;
  }
  controls.push_back({.name = "CmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {264, 360, 84, 24}});
  // The default button: Enter cancels.
  controls.push_back({.name = "CmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {356, 360, 84, 24},
                      .isDefault = true, .isCancel = true});
  return controls;
}

bool hasControlCharacter(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// CR, LF and NUL would end the address's record line or text; "<" and ">"
// would end its element in the property string the directory front builds.
bool isAcceptableAddress(const std::string& address) {
  return address.find_first_of(std::string("\r\n<>\0", 5)) == std::string::npos;
}

}  // namespace

FrmDirectoryEntry::FrmDirectoryEntry() : Form("frmDirectoryEntry", kDefaultCaption, controlTable()) {
  onClick("CmdOK", [this] { ok(); });
  onClick("CmdCancel", [this] {
    Status = 0;
    Unload();
  });
}

void FrmDirectoryEntry::Load() {
  Status = 0;
  caption = kDefaultCaption;
  for (zv::console::Control* field : controls()) {
    if (field->kind() == ControlKind::Text) field->setText("");
    if (field->kind() == ControlKind::Combo) field->clearItems();
    field->setEnabled(field->spec().enabled);
  }
  control("fmDirPropGen").setVisible(SinkMode());
  FormSet();
}

void FrmDirectoryEntry::FormSet() {
  zv::console::Control& list = control("lstDirectory");
  try {
    LoadPostoffices(list);
  } catch (const std::exception& error) {
    ReportRunTimeError(ui(), error);
  }
  auto selectAccount = [&] {
    if (list.listCount() > 0) list.setListIndex(FindListIndex(list, Account + " *").value_or(0));
  };
  try {
    if (Mode == "Add") {
      selectAccount();
      caption = "Add Directory Entry";
      SetFieldStatus(true);
    } else if (Mode == "Edit" || Mode == "Remove") {
      selectAccount();
      caption = Mode == "Edit" ? "Edit Directory Entry" : "Remove Directory Entry";
      SetFieldStatus(Mode == "Edit");
      list.setEnabled(false);
      int found = GetDirectoryEntry();
      if (found != 0) SetFormFields();
      if (found == 2) SetExtendedFieldStatus(false);
    } else if (list.listCount() > 0) {
      list.setListIndex(0);
    }
  } catch (const std::exception& error) {
    ReportRunTimeError(ui(), error);
  }
}

int FrmDirectoryEntry::GetDirectoryEntry() {
  if (SinkMode()) {
    entries::ClearFilter();
    entries::SetFilterProperty("POSTOFFICE", Account);
    if (!DirectoryEntryID.empty())
      entries::SetFilterProperty("DIRECTORYID", DirectoryEntryID);
    else
      entries::SetFilterProperty("DISPLAYNAME", DisplayName);
    int found = entries::GetEntry();
    GetExtendedProps();
    return found;
  }
  LocalObject directory("ZVAODP.Directory");
  directory.setText("Account", Account);
  directory.setText("DirectoryEntryID", DirectoryEntryID);
  directory.setText("DirectoryLocatorID", "");
  directory.setText("DisplayName", DisplayName);
  directory.setNumber("EntryType", -1);
  directory.setText("MailAddress", "");
  int found = directory.call("GetDirectory");
  if (found == 1) {
    Account = directory.text("Account");
    DisplayName = directory.text("DisplayName");
    DirectoryEntryID = directory.text("DirectoryEntryID");
    DirectoryLocatorID = directory.text("DirectoryLocatorID");
    EntryType = directory.number("EntryType");
    MailAddress = MakeExternalAddress(directory.text("MailAddress"));
  }
  return found;
}

int FrmDirectoryEntry::AddDirectoryEntry() {
  FormGet();
  if (SinkMode()) {
    entries::ClearEntry();
    SetExtendedProps();
    return entries::CreateEntry();
  }
  LocalObject directory("ZVAODP.Directory");
  directory.setText("Account", Account);
  directory.setText("DirectoryEntryID", "");
  directory.setText("DirectoryLocatorID", "");
  directory.setText("DisplayName", DisplayName);
  directory.setNumber("EntryType", 0);
  directory.setText("MailAddress", MakeInternalAddress(MailAddress));
  return directory.call("AddDirectory");
}

bool FrmDirectoryEntry::matchesWholePostoffice() const { return DirectoryEntryID.empty() && DisplayName.empty(); }

int FrmDirectoryEntry::EditDirectoryEntry() {
  if (matchesWholePostoffice()) return 0;
  if (SinkMode()) {
    entries::ClearFilter();
    entries::SetFilterProperty("POSTOFFICE", Account);
    if (!DirectoryEntryID.empty())
      entries::SetFilterProperty("DIRECTORYID", DirectoryEntryID);
    else
      entries::SetFilterProperty("DISPLAYNAME", DisplayName);
    entries::GetEntry();
    SetExtendedProps();
    return entries::Commit();
  }
  using automation::Variant;
  LocalObject directory("ZVAODP.Directory");
  directory.setText("Account", Account);
  directory.setText("DirectoryEntryID", DirectoryEntryID);
  directory.setText("DirectoryLocatorID", DirectoryLocatorID);
  directory.setText("DisplayName", DisplayName);
  directory.setNumber("EntryType", -1);
  directory.setText("MailAddress", MakeInternalAddress(MailAddress));
  return directory.call("EditDirectory",
                        {Variant::text(DirectoryEntryID), Variant::longValue(EntryType), Variant::text(DirectoryLocatorID),
                         Variant::text(PostofficeOfItem(control("lstDirectory"))),
                         Variant::text(MakeInternalAddress(control("TxtMailAddress").text())),
                         Variant::text(control("txtDisplayName").text())});
}

int FrmDirectoryEntry::RemoveDirectoryEntry() {
  if (matchesWholePostoffice()) return 0;
  if (SinkMode()) {
    // The entry the look-up at opening made current is the one the front
    // deletes from its sink.
    entries::ClearFilter();
    entries::SetFilterProperty("POSTOFFICE", Account);
    if (!DirectoryEntryID.empty())
      entries::SetFilterProperty("DIRECTORYID", DirectoryEntryID);
    else
      entries::SetFilterProperty("DISPLAYNAME", DisplayName);
    return entries::DeleteEntry();
  }
  LocalObject directory("ZVAODP.Directory");
  directory.setText("Account", Account);
  directory.setText("DirectoryEntryID", DirectoryEntryID);
  directory.setText("DirectoryLocatorID", "");
  directory.setText("DisplayName", DisplayName);
  directory.setNumber("EntryType", -1);
  directory.setText("MailAddress", MakeInternalAddress(MailAddress));
  return directory.call("RemoveDirectory");
}

int FrmDirectoryEntry::ValidateData() {
  const std::string& name = control("txtDisplayName").text();
  const std::string& address = control("TxtMailAddress").text();
  if (!name.empty() && !address.empty() && !hasControlCharacter(name) && isAcceptableAddress(address)) return 1;
  ui().MsgBox(kValidationText, MsgButtons::Ok, MsgIcon::Information, kValidationTitle);
  return 0;
}

void FrmDirectoryEntry::FormGet() {
  MailAddress = control("TxtMailAddress").text();
  DisplayName = control("txtDisplayName").text();
  Account = PostofficeOfItem(control("lstDirectory"));
  for (const ContactField& field : kContactFields) this->*field.member = control(field.control).text();
}

void FrmDirectoryEntry::SetFormFields() {
  control("TxtMailAddress").setText(MakeExternalAddress(MailAddress));
  control("txtDisplayName").setText(DisplayName);
  for (const ContactField& field : kContactFields) control(field.control).setText(this->*field.member);
}

void FrmDirectoryEntry::SetFieldStatus(bool enabled) {
  for (const char* name : {"TxtMailAddress", "txtDisplayName", "lstDirectory"}) control(name).setEnabled(enabled);
  SetExtendedFieldStatus(enabled);
}

void FrmDirectoryEntry::SetExtendedFieldStatus(bool enabled) {
  for (const ContactField& field : kContactFields) {
    control(field.control).setEnabled(enabled);
    control(field.label).setEnabled(enabled);
  }
}

void FrmDirectoryEntry::SetExtendedProps() {
  entries::SetProperty("", "POSTOFFICE", Account);
  entries::SetProperty("", "DISPLAYNAME", control("txtDisplayName").text());
  // As typed, without its wrapper: the front wraps it.
  entries::SetProperty("", "EMAIL", control("TxtMailAddress").text());
  for (const ContactField& field : kContactFields)
    entries::SetProperty("", field.property, control(field.control).text());
}

void FrmDirectoryEntry::GetExtendedProps() {
  Account = entries::GetEntryProperty("", "POSTOFFICE");
  DisplayName = entries::GetEntryProperty("", "DISPLAYNAME");
  MailAddress = entries::GetEntryProperty("", "EMAIL");
  for (const char* property : kContactReadOrder)
    for (const ContactField& field : kContactFields)
      if (std::string_view(field.property) == property) this->*field.member = entries::GetEntryProperty("", property);
}

std::string FrmDirectoryEntry::MakeExternalAddress(const std::string& address) {
  if (!address.starts_with("[SMTP:")) return address;
  std::string inner = address.substr(6);
  if (!inner.empty()) inner.pop_back();
  return inner;
}

std::string FrmDirectoryEntry::MakeInternalAddress(const std::string& address) {
  if (address.starts_with("[SMTP:") || address.empty()) return address;
  return "[SMTP:" + address + "]";
}

void FrmDirectoryEntry::ok() {
  try {
    if (Mode == "Add") {
      if (ValidateData() == 0) return;
      FormGet();
      Status = AddDirectoryEntry();
    } else if (Mode == "Edit") {
      if (ValidateData() == 0) return;
      Status = EditDirectoryEntry();
    } else if (Mode == "Remove") {
      FormGet();
      Status = RemoveDirectoryEntry();
    }
  } catch (const std::exception& error) {
    ReportRunTimeError(ui(), error);
    return;
  }
  if (Status == 1) {
    Unload();
    return;
  }
  ui().MsgBox("Unable to " + Mode + " Directory Entry", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
}

}  // namespace zv::dirmgr
