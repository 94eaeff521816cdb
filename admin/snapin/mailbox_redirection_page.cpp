// ppgMailboxRedirection, the Redirection tab: the Internet addresses a
// mailbox's mail goes to, with or without a copy kept, as the two redirection
// fields of its record ("[SMTP:a];[SMTP:b]" and 0, 1 or 2); and the address
// dialog frmRedirectionAddress that the page and the blocked-address command
// ask with.
#include "admin/console/error_report.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/automation/variant.h"

namespace zv::console {
namespace {

using automation::Variant;

// The record holds 512 bytes with their NUL.
constexpr size_t kRedirectAddressRoom = 512;

class RedirectionAddressForm : public Form {
 public:
  RedirectionAddressForm() : Form("frmRedirectionAddress", "Add Redirection Address", kControls) {
    onClick("cmdOK", [this] {
      const std::string typed = txtAddress.text();
      if (typed.empty()) return warn("You need to enter an address.");
      if (!IsValidEmailAddress(typed)) return warn("Not a valid email address.");
      result = typed;
      Unload();
    });
    onClick("cmdCancel", [this] {
      result.clear();
      Unload();
    });
  }
  void Load() override { IsTabKeyPressed(); }

  std::string result;
  Control& lblDescription = control("lblDescription");

 private:
  void warn(const char* message) {
    ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Warning, "Error");
    txtAddress.setFocus();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblDescription", .kind = ControlKind::Label, .label = "Enter e-mail address for redirection:",
       .frame = {12, 12, 300, 16}},
      {.name = "txtAddress", .kind = ControlKind::Text, .frame = {12, 32, 300, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {152, 64, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 64, 76, 24},
       .isCancel = true},
  };
  Control& txtAddress = control("txtAddress");
};

class ppgMailboxRedirection : public ConsolePage {
 public:
  explicit ppgMailboxRedirection(Zelvane& console)
      : ConsolePage(console, "ppgMailboxRedirection", kControls, "zvhelp.chm::/mailboxredirection.htm") {
    onClick("chkRedirect", [this] {
      markChanged();
      enableList(chkRedirect.checked());
    });
    onClick("chkKeepCopy", [this] { markChanged(); });
    onClick("lstRedirections", [this] {
      if (lstRedirections.listIndex() >= 0) cmdRemove.setEnabled(true);
    });
    onClick("cmdAdd", [this] {
      const std::string address = frmRedirectionAddress::GetAddress(snapIn(), "", "");
      if (address.empty()) return;
      lstRedirections.addItem(address);
      markChanged();
    });
    onClick("cmdRemove", [this] {
      const int selected = lstRedirections.listIndex();
      if (selected < 0) return;
      if (ui().MsgBox("Are you sure you wish to remove the selected email address from the list?", MsgButtons::YesNo,
                      MsgIcon::None, "Remove address") != MsgAnswer::Yes)
        return;
      lstRedirections.removeItem(selected);
      cmdRemove.setEnabled(false);
      markChanged();
    });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading redirection settings:"}, [&] {
      loaded_ = false;
      cmdRemove.setEnabled(false);
      auto& context = data.as<PageContextDictionary>();
      context_ = &context;
      mailbox_ = context["mailbox"];
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      std::string stored;
      // A mailbox still to be made has no redirection yet (an empty name
      // would read the postoffice's first mailbox).
      const int32_t status =
          mailbox_.empty() ? 0 : config().getMailboxRedirection(postoffice_, mailbox_, stored, host_);
      chkRedirect.setChecked(status == 1 || status == 2);
      enableList(status == 1 || status == 2);
      chkKeepCopy.setChecked(status == 2);
      for (size_t start = 0; !stored.empty();) {
        const size_t end = stored.find(';', start);
        lstRedirections.addItem(GetSMTPAddress(stored.substr(start, end == std::string::npos ? end : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving details:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      if (chkRedirect.checked() && lstRedirections.listCount() == 0)
        return refuse("You need to enter an email to redirect to.", MsgIcon::Warning, "Warning!");
      // On the new-mailbox sheet the name is there once General made the
      // mailbox in this apply; before that there is nothing to write to (an
      // empty name would match every mailbox of the postoffice).
      if (mailbox_.empty() && context_) mailbox_ = (*context_)["mailbox"];
      if (mailbox_.empty()) return;
      BoundObject box("ZVAOPO.Mailbox", host_);
      operations::setMailboxQuery(box, postoffice_, mailbox_);
      box.call("GetMailbox");
      std::string joined;
      for (int i = 0; i < lstRedirections.listCount(); ++i) {
        if (i > 0) joined += ";";
        joined += SMTPAddressOf(lstRedirections.item(i));
      }
      if (joined.size() >= kRedirectAddressRoom)
        return refuse(
            "You have reach the maximum number of redirections for a mailbox. If you need more, you can use a group "
            "instead.",
            MsgIcon::Warning, "Warning");
      const int32_t status = !chkRedirect.checked() ? 0 : chkKeepCopy.checked() ? 2 : 1;
      box.call("EditMailbox", {Variant::text(postoffice_), Variant::text(mailbox_), Variant::text(joined),
                               Variant::longValue(status), Variant::longValue(box.number("Status")),
                               Variant::longValue(box.number("Limit")), Variant::longValue(box.number("Size"))});
    });
  }

 private:
  void enableList(bool on) {
    for (Control* c : {&chkKeepCopy, &cmdAdd, &cmdRemove, &lstRedirections}) c->setEnabled(on);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraRedirect", .kind = ControlKind::Frame, .frame = {8, 8, 340, 250}},
      {.name = "chkRedirect", .kind = ControlKind::Check, .label = "Redirect this mailbox to:",
       .frame = {16, 8, 200, 20}, .container = "fraRedirect"},
      {.name = "lblCurrent", .kind = ControlKind::Label, .label = "Current Redirections:", .frame = {16, 36, 200, 16},
       .container = "fraRedirect"},
      {.name = "lstRedirections", .kind = ControlKind::List, .frame = {16, 56, 230, 150}, .container = "fraRedirect"},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {254, 56, 84, 24},
       .container = "fraRedirect"},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove...", .frame = {254, 86, 84, 24},
       .container = "fraRedirect"},
      {.name = "chkKeepCopy", .kind = ControlKind::Check, .label = "Keep a copy of the message in mailbox",
       .frame = {16, 216, 300, 20}, .container = "fraRedirect"},
  };

  Control& chkRedirect = control("chkRedirect");
  Control& lstRedirections = control("lstRedirections");
  Control& cmdAdd = control("cmdAdd");
  Control& cmdRemove = control("cmdRemove");
  Control& chkKeepCopy = control("chkKeepCopy");

  PageContextDictionary* context_ = nullptr;
  std::string mailbox_, postoffice_, host_;
};

}  // namespace

std::string frmRedirectionAddress::GetAddress(Zelvane& console, const std::string& description,
                                              const std::string& caption) {
  RedirectionAddressForm form;
  form.result.clear();
  if (!description.empty()) form.lblDescription.setCaption(description);
  if (!caption.empty()) form.caption = caption;
  console.ui().ShowModal(form);
  return form.result;
}

ZV_CONSOLE_PAGE(ppgMailboxRedirection);

}  // namespace zv::console
