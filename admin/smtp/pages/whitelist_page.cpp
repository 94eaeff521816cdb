// The "Whitelist" page (ppgWhitelist): the switch and the entries of the
// "White List" key, one REG_DWORD value named after each entry, rewritten
// whole at apply.
//
// The entries are the values of one key, which the remote settings object
// cannot list: for another server the page keeps the switch and says where
// the list is edited, and never lists or clears this machine's key.
#include <stdexcept>

#include "admin/console/list_editor.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/smtp.h"
#include "platform/registry.h"

namespace zv::console::ext {
namespace {

using zv::reg::Hive;

const std::string kWhiteListKey = std::string(kSmtpKey) + "\\White List";

// ".reg" quoting of a value name.
std::string RegName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// This machine's key cleared and the entries written as REG_DWORD 0, in
// their order, in one write of the key: a long list is not rewritten once
// per value, and a failure leaves the key as it was.
void ReplaceWhiteList(const std::vector<std::string>& entries) {
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + kWhiteListKey + "]\n";
  if (zv::reg::keyExists(Hive::LocalMachine, kWhiteListKey))
    for (const auto& value : zv::reg::values(Hive::LocalMachine, kWhiteListKey)) text += RegName(value.name) + "=-\n";
  for (const std::string& entry : entries) text += RegName(entry) + "=dword:00000000\n";
  std::string error;
  if (!zv::reg::importRegText(text, &error)) throw std::runtime_error(error);
}

class ppgWhitelist : public SmtpPage {
 public:
  ppgWhitelist()
      : SmtpPage("ppgWhitelist", kControls, "zvhelp.chm::/smtpwhitelist.htm",
                 {.loading = {.caught = false}, .saving = {.text = "Error saving whitelist options:"}}),
        editor_(*this, {.list = "lstAddresses",
                        .add = "cmdAdd",
                        .remove = "cmdRemove",
                        .ask = [this] { return frmAddIP::GetIP(ui(), true); },
                        .confirm = "Are you sure you wish to remove the selected IP address?",
                        .confirmTitle = "Remove IP address",
                        .edited = [this] { Changed(); }}) {
    onClick("chkEnabled", [this] {
      follow();
      Changed();
    });
    Bind({
        {.control = "chkEnabled", .setting = &settings::smtp::IPWhiteListingStatus, .shown = Shown::Check},
        // The entries of this machine's key; another server's are edited there.
        {.load =
             [this] {
               if (remote()) {
                 for (const char* name : {"Label1", "lstAddresses", "cmdAdd", "cmdRemove"})
                   control(name).setVisible(false);
                 control("lblRemote").setVisible(true);
               } else if (zv::reg::keyExists(Hive::LocalMachine, kWhiteListKey)) {
                 for (const auto& value : zv::reg::values(Hive::LocalMachine, kWhiteListKey))
                   lstAddresses.addItem(value.name);
               }
               follow();
             },
         .apply =
             [this] {
               std::vector<std::string> entries;
               for (int i = 0; i < lstAddresses.listCount(); ++i) entries.push_back(lstAddresses.item(i));
               ReplaceWhiteList(entries);
             },
         .when = [this] { return !remote(); }},
    });
  }

 private:
  void follow() { Enable({&lstAddresses, &control("cmdAdd"), &control("cmdRemove")}, chkEnabled.checked()); }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 8, 350, 300}},
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = "Enable Whitelist", .frame = {16, 20, 200, 20},
       .container = "Frame1"},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "Whitelisted IP addresses are not checked for reverse DNS blacklisting, PTR records or SPF and will "
                "not be auto-banned.",
       .frame = {16, 44, 330, 32}, .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label, .label = "IP Addresses:", .frame = {16, 82, 200, 16},
       .container = "Frame1"},
      {.name = "lstAddresses", .kind = ControlKind::List, .label = "IP Addresses:", .frame = {16, 100, 230, 190},
       .container = "Frame1"},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {256, 100, 84, 24},
       .container = "Frame1"},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {256, 130, 84, 24},
       .container = "Frame1"},
      {.name = "lblRemote", .kind = ControlKind::Label,
       .label = "The whitelisted addresses of another server are edited on that server.", .frame = {16, 82, 330, 32},
       .visible = false, .container = "Frame1"},
  };
  Control& chkEnabled = control("chkEnabled");
  Control& lstAddresses = control("lstAddresses");
  ListEditor editor_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeWhitelistPage() { return std::make_unique<ppgWhitelist>(); }

}  // namespace zv::console::ext
