// ppgMailboxMappings, the Addresses tab: the addresses mapped to the mailbox
// ("[SMTP:<address>]" to "[SF:<postoffice>/<mailbox>]"), added and removed
// at once, whatever the sheet does afterwards; and the reply-to address and
// friendly name, two mailbox options written on apply.
#include <algorithm>

#include "admin/console/error_report.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/automation/variant.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::Variant;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class ppgMailboxMappings : public ConsolePage {
 public:
  explicit ppgMailboxMappings(Zelvane& console)
      : ConsolePage(console, "ppgMailboxMappings", kControls, "zvhelp.chm::/mailboxaddresses.htm") {
    onChange("txtFriendlyName", [this] { markChanged(); });
    onChange("cboDefault", [this] { markChanged(); });
    onClick("cboDefault", [this] { markChanged(); });
    onClick("lstMappings", [this] { cmdRemove.setEnabled(lstMappings.listIndex() >= 0); });
    onClick("cmdAddMapping", [this] { addAddress(); });
    onClick("cmdRemove", [this] { removeAddress(); });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "IMMCPropertyPage_Initialize:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      context_ = &context;
      mailbox_ = context["mailbox"];
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      // A mailbox still to be made has no addresses and no options yet.
      if (mailbox_.empty()) {
        loaded_ = true;
        return;
      }
      std::vector<std::string> replyAddresses;
      BoundObject map("ZVAOAM.AddressMap", host_);
      setFilter(map, "");
      for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
        const std::string source = map.text("SourceAddress");
        lstMappings.addItem(source);
        replyAddresses.push_back(GetSMTPAddress(source));
        setFilter(map, "");
      }
      setReplyAddresses(std::move(replyAddresses));
      BoundObject option = boundOption(host_);
      option.setNumber("Scope", 2);
      option.setText("Query", postoffice_ + "/" + mailbox_);
      option.setText("ValueName", "ReplyAddress");
      option.call("GetOption");
      cboDefault.setText(option.text("Value"));
      option.setText("ValueName", "DisplayName");
      option.setText("Value", "");
      option.call("GetOption");
      txtFriendlyName.setText(option.text("Value"));
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving config:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      // Both become lines of the mailbox's options and of the mail it sends.
      // Written for the mailbox General made in this apply, never for an
      // empty name (the options of "<postoffice>/" are the postoffice's).
      if (!hasMailbox()) return;
      if (!isSingleLine(cboDefault.text()) || !isSingleLine(txtFriendlyName.text()))
        return refuse("Error saving config:The reply-to address and the friendly name must each be a single line.",
                      MsgIcon::Error, "Error", isSingleLine(cboDefault.text()) ? &txtFriendlyName : &cboDefault);
      BoundObject option = boundOption(host_);
      option.setNumber("Scope", 2);
      option.setText("Query", postoffice_ + "/" + mailbox_);
      option.setText("ValueName", "ReplyAddress");
      option.setText("Value", cboDefault.text());
      option.call("SetOption");
      option.setText("ValueName", "DisplayName");
      option.setText("Value", trimmed(txtFriendlyName.text()));
      option.call("SetOption");
    });
  }

 private:
  std::string target() const { return SFAddressOf(postoffice_, mailbox_); }

  // The mailbox the page works on: on the new-mailbox sheet the name General
  // stored once it made the mailbox.
  bool hasMailbox() {
    if (mailbox_.empty() && context_) mailbox_ = (*context_)["mailbox"];
    return !mailbox_.empty();
  }

  void setFilter(BoundObject& map, const std::string& source) const {
    map.setText("Account", postoffice_);
    map.setText("DestinationAddress", target());
    map.setText("Scope", "");
    map.setText("SourceAddress", source);
  }

  // The reply-to list is sorted, as the combo box sorts its entries.
  void setReplyAddresses(std::vector<std::string> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
      return zv::path::upperCase(a) < zv::path::upperCase(b);
    });
    const std::string typed = cboDefault.text();
    cboDefault.clearItems();
    for (auto& entry : entries) cboDefault.addItem(std::move(entry));
    cboDefault.setText(typed);
  }

  void addAddress() {
    ReportErrors(ui(), {.prefix = "Error adding address map for mailbox: ", .icon = MsgIcon::Error, .title = "Error"},
                 [&] {
      if (!hasMailbox()) {
        ui().MsgBox("The mailbox is made when the sheet is applied: add its addresses then.", MsgButtons::Ok,
                    MsgIcon::Information, "Add Email");
        return;
      }
      const std::string address = frmMapping::AddMapping(snapIn(), postoffice_, host_);
      if (address.empty()) return;
      std::string account, destination;
      if (operations().GetAddressMapping(address, account, destination)) {
        ui().MsgBox("The email address you wish to add is already being used in postoffice " + account +
                        " (mapped to: " + destination + ").",
                    MsgButtons::Ok, MsgIcon::Warning, "Error");
        return;
      }
      std::vector<std::string> entries;
      for (int i = 0; i < cboDefault.listCount(); ++i) entries.push_back(cboDefault.item(i));
      entries.push_back(address);
      setReplyAddresses(std::move(entries));
      lstMappings.addItem(SMTPAddressOf(address));
      BoundObject map("ZVAOAM.AddressMap", host_);
      setFilter(map, SMTPAddressOf(address));
      map.call("AddAddressMap");
    });
  }

  // The entry is first given marker addresses, then removed by them.
  void removeAddress() {
    ReportErrors(ui(), {.prefix = "Error removing address map for mailbox: ", .icon = MsgIcon::Error, .title = "Error"},
                 [&] {
      const int selected = lstMappings.listIndex();
      if (selected >= 0) {
        const std::string source = lstMappings.item(selected);
        const std::string markerSource = "[SMTP:___~@" + mailbox_ + "]";
        const std::string markerTarget = "[SF:___~" + postoffice_ + "/toremove]";
        BoundObject map("ZVAOAM.AddressMap", host_);
        setFilter(map, source);
        map.call("EditAddressMap", {Variant::text(postoffice_), Variant::text(markerSource),
                                    Variant::text(markerTarget), Variant::text("")});
        map.setText("Account", postoffice_);
        map.setText("DestinationAddress", markerTarget);
        map.setText("Scope", "");
        map.setText("SourceAddress", markerSource);
        map.call("RemoveAddressMap");
        lstMappings.removeItem(selected);
      }
    });
    cmdRemove.setEnabled(false);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtFriendlyName", .kind = ControlKind::Text, .label = "Friendly Name:", .frame = {120, 12, 220, 20}},
      {.name = "cboDefault", .kind = ControlKind::Combo, .label = "Reply To Address:", .frame = {120, 40, 220, 20},
       .editable = true},
      {.name = "lstMappings", .kind = ControlKind::List, .label = "Email Addresses for Mailbox:",
       .frame = {12, 92, 328, 200}},
      {.name = "cmdAddMapping", .kind = ControlKind::Button, .label = "Add Email...", .frame = {168, 300, 84, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {256, 300, 84, 24},
       .enabled = false},
  };

  Control& txtFriendlyName = control("txtFriendlyName");
  Control& cboDefault = control("cboDefault");
  Control& lstMappings = control("lstMappings");
  Control& cmdRemove = control("cmdRemove");

  PageContextDictionary* context_ = nullptr;
  std::string mailbox_, postoffice_, host_;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgMailboxMappings);

}  // namespace zv::console
