// The dialogs that act on a whole postoffice of CurrentHost: "New Post
// Office" (its checks in order, then the postoffice and its postmaster),
// "Edit Default Message" (the welcome message the mailbox front copies into
// every new mailbox) and "Set Quota" (one limit for all its mailboxes).
#include <optional>
#include <stdexcept>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/automation/variant.h"
#include "platform/change_batch.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::Variant;
namespace ops = operations;

// ---- New Post Office --------------------------------------------------------

class NewPostOfficeForm : public Form {
 public:
  explicit NewPostOfficeForm(Zelvane& console) : Form("frmNewPostOffice", "New Post Office", kControls), console_(console) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }
  void Load() override { IsTabKeyPressed(); }

  bool created = false;
  std::string createdName;

 private:
  void warn(const char* message, Control& focus) {
    ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Warning, "Error");
    focus.setFocus();
  }

  void cmdOK_Click() {
    ReportErrors(ui(), {.prefix = "Error creating mailbox: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const std::string name = text::trimBlanks(txtPostOffice.text());
      // An empty name is left to the third check.
      if (!name.empty() && !IsValidMailboxName(name)) return warn("Not a valid post office name.", txtPostOffice);
      if (zv::path::upperCase(name) == "SYSTEM")
        return warn("'SYSTEM' is an invalid post office name. Please select another", txtPostOffice);
      if (name.empty()) return warn("You need to enter a postoffice name.", txtPostOffice);
      if (txtPassword.text() != txtConfirmPassword.text()) {
        txtPassword.setText("");
        txtConfirmPassword.setText("");
        return warn("Your passwords need to match.", txtPassword);
      }
      if (text::trimBlanks(txtPassword.text()).empty()) return warn("You need to enter a password.", txtPassword);
      ModMain main(ui(), console_.CurrentHost);
      if (main.PostofficeExists(name))
        return warn("That postoffice has already been created. Please use another name.", txtPostOffice);

      // Each routine has shown its own message when it fails; the dialog
      // then stays open and hands no name back.
      if (!main.CreatePostoffice(name, console_.CurrentHost)) return;
      int32_t limit = console_.config().number(Setting::DefaultMailboxQuota, console_.CurrentHost);
      if (limit == 0) limit = -1;
      if (!main.CreateMailbox(name, "postmaster", txtPassword.text(), limit, "ADMIN")) return;
      createdName = name;
      created = true;
      Unload();
    });
  }

  Zelvane& console_;
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label3", .kind = ControlKind::Label,
       .label = "Zelvane requires post offices to deliver mail to and from. A post office is typically named to "
                "represent the company or business unit that will use it to store e-mail.",
       .frame = {12, 12, 360, 44}},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "The name should typically be shorter than 20 characters and contain no spaces and none of the "
                "characters @ : [ ] * ? / \\",
       .frame = {12, 60, 360, 32}},
      {.name = "txtPostOffice", .kind = ControlKind::Text, .label = "New post office name:",
       .frame = {150, 98, 220, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "Label4", .kind = ControlKind::Label,
       .label = "A default mailbox called postmaster is created as the administrator's mailbox of the post office. "
                "Enter its password:",
       .frame = {12, 128, 360, 32}},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {150, 166, 160, 20},
       .maxLength = 64, .password = true},
      {.name = "txtConfirmPassword", .kind = ControlKind::Text, .label = "Confirm Password:",
       .frame = {150, 192, 160, 20}, .maxLength = 64, .password = true},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {212, 226, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {296, 226, 76, 24},
       .isCancel = true},
  };
  Control& txtPostOffice = control("txtPostOffice");
  Control& txtPassword = control("txtPassword");
  Control& txtConfirmPassword = control("txtConfirmPassword");
};

// ---- Edit Default Message ---------------------------------------------------

class DefaultMessageForm : public Form {
 public:
  DefaultMessageForm() : Form("frmDefaultMessage", "Edit Default Message", kControls) {
    onClick("cmdSave", [this] {
      saved = true;
      message = txtMessage.text();
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  bool saved = false;
  std::string message;
  Control& txtMessage = control("txtMessage");

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Default message for new mailboxes:",
       .frame = {12, 12, 300, 16}},
      {.name = "txtMessage", .kind = ControlKind::Text, .frame = {12, 32, 520, 360}, .multiLine = true},
      // Not the default button: Enter starts a new line in the box.
      {.name = "cmdSave", .kind = ControlKind::Button, .label = "OK", .frame = {372, 404, 76, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {456, 404, 76, 24},
       .isCancel = true},
  };
};

// ---- Set Quota --------------------------------------------------------------

constexpr const char* kUnlimited = "Unlimited";
constexpr const char* kQuota = "Quota";

class SetQuotaForm : public Form {
 public:
  SetQuotaForm() : Form("frmSetQuota", "Set Quota", kControls) {
    onClick("optQuota", [this] { txtQuota.setEnabled(optQuota.listIndex() == 1); });
    onClick("cmdSet", [this] { cmdSet_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }
  void Load() override { IsTabKeyPressed(); }

  std::string postoffice, host;
  Control& lblInfo = control("lblInfo");
  Control& optQuota = control("optQuota");
  Control& txtQuota = control("txtQuota");

 private:
  struct Found {
    std::string postoffice, mailbox, redirectAddress;
    int32_t redirectStatus, status, size;
  };

  void cmdSet_Click() {
    int32_t limit = -1;
    if (optQuota.listIndex() == 1) {
      const std::optional<int32_t> typed = textToNumber(txtQuota.text());
      if (!typed) return refuse("You must enter a valid quota amount.");
      if (*typed == 0) return refuse("You must enter a valid quota amount greater than zero.");
      limit = *typed;
    }
    // Every mailbox is listed before the first edit, so an edit never runs
    // under the provider's open search.
    std::vector<Found> mailboxes;
    BoundObject box("ZVAOPO.Mailbox", host);
    auto query = [&] {
      box.setText("Postoffice", postoffice);
      box.setText("Mailbox", "");
      box.setText("RedirectAddress", "");
      for (const char* n : {"Limit", "RedirectStatus", "Status"}) box.setNumber(n, -1);
      // No store keeps the size an edit is given: -2 leaves out the size of
      // mailboxes without a quota, which the front reads from their folders.
      box.setNumber("Size", -2);
    };
    query();
    for (int32_t found = box.call("FindFirstMailbox"); found == 1; found = box.call("FindNextMailbox")) {
      mailboxes.push_back({box.text("Postoffice"), box.text("Mailbox"), box.text("RedirectAddress"),
                           box.number("RedirectStatus"), box.number("Status"), box.number("Size")});
      query();
    }
    size_t refused = 0;
    // The mailbox table is rewritten once for all the edits.
    zv::batch::Scope batch;
    for (const Found& m : mailboxes) {
      // The record to edit is the one the object's fields match; the
      // arguments are its new values.
      box.setText("Postoffice", m.postoffice);
      box.setText("Mailbox", m.mailbox);
      box.setText("RedirectAddress", m.redirectAddress);
      box.setNumber("RedirectStatus", m.redirectStatus);
      box.setNumber("Status", m.status);
      box.setNumber("Limit", -1);
      box.setNumber("Size", m.size);
      const int32_t edited =
          box.call("EditMailbox", {Variant::text(m.postoffice), Variant::text(m.mailbox), Variant::text(m.redirectAddress),
                                   Variant::longValue(m.redirectStatus), Variant::longValue(m.status),
                                   Variant::longValue(limit), Variant::longValue(m.size)});
      if (edited != 1) ++refused;
    }
    if (!batch.Commit()) refused = mailboxes.size();
    if (refused > 0)
      ui().MsgBox(std::to_string(refused) + " of " + std::to_string(mailboxes.size()) +
                      " mailboxes could not be given the new quota.",
                  MsgButtons::Ok, MsgIcon::Warning, "Set Quota");
    Unload();
  }

  void refuse(const char* message) {
    ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Warning, "Warning");
    txtQuota.setFocus();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblInfo", .kind = ControlKind::Label, .frame = {12, 12, 300, 32}},
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Set quotas", .frame = {12, 50, 300, 84}},
      {.name = "optQuota", .kind = ControlKind::Option, .frame = {24, 68, 120, 52}, .items = {kUnlimited, kQuota},
       .buttons = {"optUnlimited", "optQuota"}, .container = "Frame1"},
      {.name = "txtQuota", .kind = ControlKind::Text, .frame = {150, 94, 80, 20}, .text = "0", .maxLength = 8,
       .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "kilobytes", .frame = {236, 96, 70, 16},
       .container = "Frame1"},
      {.name = "cmdSet", .kind = ControlKind::Button, .label = "OK", .frame = {152, 146, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 146, 76, 24},
       .isCancel = true},
  };
};

}  // namespace

bool frmNewPostOffice::CreateNewPostOffice(Zelvane& console, std::string& postoffice) {
  NewPostOfficeForm form(console);
  form.created = false;
  console.ui().ShowModal(form);
  postoffice = form.createdName;
  return form.created;
}

void frmDefaultMessage::EditMessage(Zelvane& console, const std::string& postoffice) {
  Ui& ui = console.ui();
  // The file lies on the administered machine: a remote host's path means
  // nothing here.
  if (IsRemoteHost(console.CurrentHost)) {
    ui.MsgBox("The default message can only be edited on the server itself.", MsgButtons::Ok, MsgIcon::Information,
              "Edit Default Message");
    return;
  }
  ops::requireComponent(postoffice);
  const std::string folder = ops::postofficeConfigFolder(console.config(), console.CurrentHost, postoffice);
  // Found in any case; a new one takes the spelling the mailbox front copies.
  const std::string path = zv::path::resolve(zv::path::join(folder, "DEFAULT.MAI"));
  DefaultMessageForm form;
  if (ops::isFile(path)) {
    std::string text;
    // A file that cannot be read is the caller's error: nothing is shown or written.
    if (!zv::path::readFile(path, text)) throw std::runtime_error(zv::path::errorText(zv::path::lastError()));
    form.txtMessage.setText(std::move(text));
  }
  form.saved = false;
  ui.ShowModal(form);
  if (!form.saved) return;
  if (!zv::path::writeFileAtomic(path, form.message))
    ui.MsgBox("Error: " + zv::path::errorText(zv::path::lastError()));
}

void frmSetQuota::SetQuotas(Zelvane& console, const std::string& postoffice, const std::string& host) {
  SetQuotaForm form;
  form.postoffice = postoffice;
  form.host = host;
  form.lblInfo.setCaption(postoffice.empty()
                              ? "This will reset the quotas for all mailboxes on the server."
                              : "This will reset the quotas for all mailboxes for the postoffice " + postoffice + ".");
  // The default of the console's own host, whatever host was passed.
  const int32_t quota = console.config().number(Setting::DefaultMailboxQuota, console.CurrentHost);
  form.optQuota.setListIndex(quota != 0 ? 1 : 0);
  form.txtQuota.setEnabled(quota != 0);
  if (quota != 0) form.txtQuota.setText(std::to_string(quota));
  console.ui().ShowModal(form);
}

}  // namespace zv::console
