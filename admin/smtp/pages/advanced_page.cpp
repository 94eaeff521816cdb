// ppgAdvSMTPOptions, the "Advanced SMTP" page: the alternate catch-all
// header, the header fixing of authenticated senders and the ten optional
// SMTP commands (the "commands" key, one value per command). Only the
// header fixing and the commands need a restart.
#include <algorithm>

#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// The list sorts its entries: shown and written in this order.
std::vector<std::string> sortedCommands() {
  std::vector<std::string> names(std::begin(kSmtpCommands), std::end(kSmtpCommands));
  std::sort(names.begin(), names.end());
  return names;
}

class ppgAdvSMTPOptions : public SmtpPage {
 public:
  ppgAdvSMTPOptions()
      : SmtpPage("ppgAdvSMTPOptions", kControls, "zvhelp.chm::/smtpadvanced.htm",
                 {.loading = {.text = "IMMCPropertyPage_Initialize:AdvSMTP:"},
                  .saving = {.text = "Error saving advanced SMTP options: "}}) {
    onClick("chkCatchallHeader", [this] {
      Changed();
      followHeader();
    });
    onChange("txtHeader", [this] { Changed(); });
    onClick("chkFixHeaders", [this] { Changed(true); });
    onItemCheck("lstSMTPCommands", [this] { Changed(true); });
    namespace sm = settings::smtp;
    Bind({
        {.control = "txtHeader", .setting = &sm::AlternateCatchAllHeader, .shown = Shown::Text},
        {.control = "chkCatchallHeader", .setting = &sm::AlternateCatchAllHeaderEnabled, .shown = Shown::Check,
         .after = [this] { followHeader(); }},
        {.control = "chkFixHeaders", .setting = &sm::FixAuthenticatedSenderHeaders, .shown = Shown::Check},
        // The commands key, one value per entry of the list.
        {.load =
             [this] {
               lstSMTPCommands.clearItems();
               for (const std::string& command : sortedCommands()) lstSMTPCommands.addItem(command);
               for (int i = 0; i < lstSMTPCommands.listCount(); ++i)
                 lstSMTPCommands.setItemSelected(i,
                                                 smtp().GetSMTPCommandAllowed(lstSMTPCommands.item(i), server_) == 1);
               lstSMTPCommands.setListIndex(0);
             },
         .apply =
             [this] {
               for (int i = 0; i < lstSMTPCommands.listCount(); ++i)
                 smtp().SetSMTPCommandAllowed(lstSMTPCommands.item(i), lstSMTPCommands.itemSelected(i) ? 1 : 0,
                                              server_);
             }},
        RestartRow(MsgIcon::Information),
    });
  }

 private:
  void followHeader() { txtHeader.setEnabled(chkCatchallHeader.checked()); }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraCatchall", .kind = ControlKind::Frame, .label = "Alternate catch-all header",
       .frame = {8, 8, 350, 110}},
      {.name = "lblCatchall", .kind = ControlKind::Label,
       .label = "By default the addressees for a message going to the catch-all address is written to the Received "
                "header. You can specify your own header item to write to.",
       .frame = {16, 24, 334, 42}, .container = "fraCatchall"},
      {.name = "chkCatchallHeader", .kind = ControlKind::Check, .label = "Enable alternate catch-all header",
       .frame = {16, 68, 300, 20}, .container = "fraCatchall"},
      {.name = "lblHeader", .kind = ControlKind::Label, .label = "Header:", .frame = {16, 92, 60, 16},
       .container = "fraCatchall"},
      {.name = "txtHeader", .kind = ControlKind::Text, .label = "Header:", .frame = {80, 90, 260, 20},
       .container = "fraCatchall"},
      {.name = "fraHeaderFixing", .kind = ControlKind::Frame, .label = "Header Fixing", .frame = {8, 126, 350, 84}},
      {.name = "lblHeaderFixing", .kind = ControlKind::Label,
       .label = "Some servers require a valid Message-ID and Date header for emails in order for them to be "
                "accepted. These are not always created by the email client.",
       .frame = {16, 142, 334, 42}, .container = "fraHeaderFixing"},
      {.name = "chkFixHeaders", .kind = ControlKind::Check,
       .label = "Add required headers for authenticated senders if needed", .frame = {16, 184, 330, 20},
       .container = "fraHeaderFixing"},
      {.name = "lblSMTPCommands", .kind = ControlKind::Label, .label = "Allowed SMTP Commands:",
       .frame = {8, 220, 200, 16}},
      {.name = "lstSMTPCommands", .kind = ControlKind::List, .label = "Allowed SMTP Commands:",
       .frame = {8, 238, 200, 150}, .checkBoxes = true},
  };
  Control& chkCatchallHeader = control("chkCatchallHeader");
  Control& txtHeader = control("txtHeader");
  Control& chkFixHeaders = control("chkFixHeaders");
  Control& lstSMTPCommands = control("lstSMTPCommands");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeAdvancedPage() { return std::make_unique<ppgAdvSMTPOptions>(); }

}  // namespace zv::console::ext
