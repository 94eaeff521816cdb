// ppgMailboxContactProperties, the Contact Details tab: the mailbox's
// contact card (its own entry in the VCF sink, "VCF://<po>/<mailbox>/
// $VCFROOT/[<mailbox>]") and whether the postoffice's global directory
// lists it. The card goes through the directory front's entry exports,
// publishing and withdrawing through ZVAODP.Directory, both on CurrentHost.
#include "admin/console/mod_directory.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"

namespace zv::console {
namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string MakeExternalAddress(const std::string& address) {
  if (address.rfind("[SMTP:", 0) != 0) return address;
  return address.size() <= 6 ? "" : address.substr(6, address.size() - 7);
}

// A box, the property it shows and the ones it is written to.
struct CardField {
  const char* box;
  const char* property;
};

// In the order the page reads them.
constexpr CardField kFields[] = {
    {"txtDisplayName", "PR_SUBJECT"},
    {"txtMailAddress", "PR_EMAIL_ADDRESS"},
    {"txtDepartment", "PR_DEPARTMENT_NAME"},
    {"txtPhoneW", "PR_OFFICE_TELEPHONE_NUMBER"},
    {"txtPhoneH", "PR_HOME_TELEPHONE_NUMBER"},
    {"txtPhoneM", "PR_CELLULAR_TELEPHONE_NUMBER"},
    {"txtGivenName", "PR_GIVEN_NAME"},
    {"txtSurname", "PR_SURNAME"},
    {"txtNickName", "PR_NICKNAME"},
    {"txtMiddleName", "PR_MIDDLE_NAME"},
    {"txtCompany", "PR_COMPANY_NAME"},
};
constexpr size_t kFieldCount = std::size(kFields);

class ppgMailboxContactProperties : public ConsolePage {
 public:
  explicit ppgMailboxContactProperties(Zelvane& console)
      : ConsolePage(console, "ppgMailboxContactProperties", kControls, "zvhelp.chm::/mailboxcontactdetails.htm") {
    for (const CardField& field : kFields) onChange(field.box, [this] { markChanged(); });
    onClick("chkPublish", [this] { markChanged(); });
  }

  // No handler of its own: an error ends it and goes to the sheet.
  void Initialize(PageData& data) override {
    loaded_ = false;
    auto& context = data.as<PageContextDictionary>();
    mailbox_ = context["mailbox"];
    postoffice_ = context["postoffice"];
    DirectoryFront front(snapIn().CurrentHost);
    front.ClearEntry();
    locator_ = "VCF://" + postoffice_ + "/" + mailbox_ + "/$VCFROOT/[" + mailbox_ + "]";
    entryId_ = "[" + mailbox_ + "]";
    publishing_ = 0;
    front.ClearFilter();
    front.SetFilterProperty("POSTOFFICE", postoffice_);
    front.SetFilterProperty("DLID", locator_);
    int32_t found = front.GetEntry();
    if (found != 0) publishing_ = 1;
    else found = front.OpenEntry(locator_, "");
    if (found != 0) {
      for (size_t i = 0; i < kFieldCount; ++i) values_[i] = front.GetEntryProperty("", kFields[i].property);
      const std::string id = front.GetEntryProperty("", "DIRECTORYID");
      if (!id.empty()) entryId_ = id;
    }
    for (size_t i = 0; i < kFieldCount; ++i) {
      Control& box = control(kFields[i].box);
      box.setText(std::string(kFields[i].box) == "txtMailAddress" ? MakeExternalAddress(values_[i]) : values_[i]);
    }
    chkPublish.setChecked(publishing_ == 1);
    txtGivenName.setFocus();
    SetChanged(false);
    loaded_ = true;
  }

  void ApplyChanges() override {
    bool changed = chkPublish.checked() != (publishing_ == 1);
    for (size_t i = 0; i < kFieldCount; ++i)
      if (trimmed(control(kFields[i].box).text()) != values_[i]) changed = true;
    if (!changed) return;
    if (txtMailAddress.text().empty() || txtDisplayName.text().empty()) {
      SetChanged();
      ui().MsgBox("You need to supply a Display Name and E-Mail address in order to create a directory entry.",
                  MsgButtons::Ok, MsgIcon::Information, "Error");
      return;
    }
    DirectoryFront front(snapIn().CurrentHost);
    front.ClearFilter();
    front.SetFilterProperty("POSTOFFICE", postoffice_);
    front.SetFilterProperty("MAILBOX", mailbox_);
    front.SetFilterProperty("DIRECTORYID", entryId_);
    // A mailbox not published keeps its own entry; it is opened again, as
    // another sheet may have opened another entry since.
    if (front.GetEntry() == 0) front.OpenEntry(locator_, "");
    for (size_t i = 0; i < kFieldCount; ++i) values_[i] = control(kFields[i].box).text();
    publishing_ = chkPublish.checked() ? 1 : 0;
    const std::string& displayName = txtDisplayName.text();
    const std::string& mailAddress = txtMailAddress.text();
    const std::pair<const char*, std::string> properties[] = {
        {"POSTOFFICE", postoffice_},
        {"MAILBOX", mailbox_},
        {"DIRECTORYID", entryId_},
        {"DISPLAYNAME", displayName},
        {"EMAIL", mailAddress},
        {"PR_SUBJECT", displayName},
        {"PR_EMAIL_ADDRESS", mailAddress},
        {"PR_GIVEN_NAME", txtGivenName.text()},
        {"PR_MIDDLE_NAME", txtMiddleName.text()},
        {"PR_SURNAME", txtSurname.text()},
        {"PR_NICKNAME", txtNickName.text()},
        {"PR_OFFICE_TELEPHONE_NUMBER", txtPhoneW.text()},
        {"PR_CELLULAR_TELEPHONE_NUMBER", txtPhoneM.text()},
        {"PR_HOME_TELEPHONE_NUMBER", txtPhoneH.text()},
        {"PR_DEPARTMENT_NAME", txtDepartment.text()},
        {"PR_COMPANY_NAME", txtCompany.text()},
    };
    for (const auto& [name, value] : properties) front.SetProperty("", name, value);
    BoundObject directory("ZVAODP.Directory", snapIn().CurrentHost);
    directory.setText("Account", postoffice_);
    directory.setText("DirectoryLocatorID", locator_);
    directory.setText("DirectoryEntryID", entryId_);
    if (publishing_ == 1) {
      directory.setText("DisplayName", displayName);
      directory.setText("MailAddress", "[SMTP:" + mailAddress + "]");
      directory.setNumber("EntryType", 0);
      directory.call("AddDirectory");
    } else {
      directory.setText("DisplayName", "");
      directory.setText("MailAddress", "");
      directory.setNumber("EntryType", -1);
      directory.call("RemoveDirectory");
    }
    status_ = front.Commit();
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fmDirPropGen", .kind = ControlKind::Frame, .label = "General Properties", .frame = {8, 8, 340, 330}},
      {.name = "txtGivenName", .kind = ControlKind::Text, .label = "First Name:", .frame = {120, 24, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtMiddleName", .kind = ControlKind::Text, .label = "Middle Name:", .frame = {120, 50, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtSurname", .kind = ControlKind::Text, .label = "Surname:", .frame = {120, 76, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtNickName", .kind = ControlKind::Text, .label = "Nickname:", .frame = {120, 102, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtPhoneW", .kind = ControlKind::Text, .label = "Phone (Work):", .frame = {120, 128, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtPhoneM", .kind = ControlKind::Text, .label = "Phone (Mobile):", .frame = {120, 154, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtPhoneH", .kind = ControlKind::Text, .label = "Phone (Home):", .frame = {120, 180, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtCompany", .kind = ControlKind::Text, .label = "Company:", .frame = {120, 206, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtDepartment", .kind = ControlKind::Text, .label = "Department:", .frame = {120, 232, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtMailAddress", .kind = ControlKind::Text, .label = "Primary E-Mail:", .frame = {120, 258, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "txtDisplayName", .kind = ControlKind::Text, .label = "Display Name:", .frame = {120, 284, 210, 20},
       .container = "fmDirPropGen"},
      {.name = "chkPublish", .kind = ControlKind::Check, .label = "Publish in Global Directory",
       .frame = {16, 308, 220, 20}, .container = "fmDirPropGen"},
  };

  Control& txtGivenName = control("txtGivenName");
  Control& txtMiddleName = control("txtMiddleName");
  Control& txtSurname = control("txtSurname");
  Control& txtNickName = control("txtNickName");
  Control& txtPhoneW = control("txtPhoneW");
  Control& txtPhoneM = control("txtPhoneM");
  Control& txtPhoneH = control("txtPhoneH");
  Control& txtCompany = control("txtCompany");
  Control& txtDepartment = control("txtDepartment");
  Control& txtMailAddress = control("txtMailAddress");
  Control& txtDisplayName = control("txtDisplayName");
  Control& chkPublish = control("chkPublish");

  std::string mailbox_, postoffice_, locator_, entryId_;
  std::string values_[kFieldCount];
  int32_t publishing_ = 0;
  int32_t status_ = 0;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailboxContactProperties);

}  // namespace zv::console
