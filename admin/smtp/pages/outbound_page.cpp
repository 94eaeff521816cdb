// ppgOutbound, the "Outbound" page: send threads, the remote time-out, the
// queue's poll interval, the outbound size limit and the address outbound
// connections are bound to ("(Default)" or one of this machine's IPv4
// addresses). Checks come before any write. With no entry chosen (a stored
// address this machine does not have) both binding values stay as stored.
// The size limit and the address need a restart.
#include "admin/console/console_utilities.h"
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

constexpr char kDefault[] = "(Default)";

bool isNumber(const Control& box) { return IsNumber(box.text()); }
bool isNotZero(const Control& box) { return BoxNumber(box) != 0; }

class ppgOutbound : public SmtpPage {
 public:
  ppgOutbound()
      : SmtpPage("ppgOutbound", kControls, "zvhelp.chm::/smtpoutgoing.htm",
                 {.loading = {.text = "Error in loading outbound SMTP settings:"},
                  .saving = {.text = "Error saving advanced SMTP options: "}}) {
    onClick("cboIP", [this] { Changed(true); });
    onClick("chkLimitOutboundMessageSize", [this] {
      Changed(true);
      followSize();
    });
    onChange("txtOutboundMessageSize", [this] { Changed(true); });
    for (const char* box : {"txtSMTPMaxSendThreads", "txtSMTPTimeout", "txtQueueTime"})
      onChange(box, [this] { Changed(); });
    auto refusal = [](RowCheck check) {
      check.title = "Error";
      return check;
    };
    namespace sm = settings::smtp;
    // Every check comes before the first write.
    Bind({
        {.checks = {refusal({.passes = isNumber, .message = "You need to enter the number of send threads for SMTP.",
                             .control = "txtSMTPMaxSendThreads"}),
                    refusal({.passes = isNotZero, .message = "You need to have at least one send thread for SMTP.",
                             .control = "txtSMTPMaxSendThreads"}),
                    refusal({.passes = [](const Control& box) { return isNumber(box) && isNotZero(box); },
                             .message = "You need to enter a valid maximum message size.",
                             .control = "txtOutboundMessageSize",
                             .when = [this] { return chkLimitOutboundMessageSize.checked(); }}),
                    refusal({.passes = isNumber, .message = "You need to enter the poll interval.",
                             .control = "txtQueueTime"}),
                    refusal({.passes = isNotZero,
                             .message = "You need to have at least one second between poll intervals.",
                             .control = "txtQueueTime"})},
         .loads = false},
        {.control = "txtSMTPMaxSendThreads", .setting = &sm::MaximumSendThreads, .shown = Shown::Number},
        {.control = "txtSMTPTimeout", .setting = &sm::CommandTimeout, .shown = Shown::Number},
        {.control = "txtQueueTime", .setting = &sm::OutgoingPollInterval, .shown = Shown::Number},
        {.control = "txtOutboundMessageSize", .setting = &sm::MaximumOutboundMessageSize, .shown = Shown::Number},
        {.control = "chkLimitOutboundMessageSize", .setting = &sm::LimitOutboundMessageSize, .shown = Shown::Check,
         .after = [this] { followSize(); }},
        // "(Default)" or one of this machine's addresses; with none chosen both values stay.
        {.load =
             [this] {
               cboIP.clearItems();
               cboIP.addItem(kDefault);
               const auto addresses = GetHostIPAddresses(ui());
               if (!addresses) throw std::runtime_error("This machine's addresses cannot be listed.");
               for (const std::string& address : *addresses) cboIP.addItem(address);
               if (store().number(settings::smtp::ForceOutboundInterface) != 0) {
                 const std::string stored = store().text(settings::smtp::OutboundInterface);
                 int chosen = -1;
                 for (int i = 0; i < cboIP.listCount(); ++i)
                   if (cboIP.item(i) == stored) chosen = i;
                 cboIP.setListIndex(chosen);
               } else {
                 cboIP.setListIndex(0);
               }
             },
         .apply =
             [this] {
               if (cboIP.listIndex() == 0) {
                 store().setNumber(settings::smtp::ForceOutboundInterface, 0);
               } else if (cboIP.listIndex() > 0) {
                 store().setNumber(settings::smtp::ForceOutboundInterface, 1);
                 store().setText(settings::smtp::OutboundInterface, cboIP.item(cboIP.listIndex()));
               }
             }},
        RestartRow(MsgIcon::Information),
    });
  }

 private:
  void followSize() { txtOutboundMessageSize.setEnabled(chkLimitOutboundMessageSize.checked()); }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraAdvanced", .kind = ControlKind::Frame, .label = "Advanced", .frame = {8, 8, 350, 96}},
      {.name = "lblSendThreads", .kind = ControlKind::Label, .label = "Maximum number of send threads:",
       .frame = {16, 26, 200, 16}, .container = "fraAdvanced"},
      {.name = "txtSMTPMaxSendThreads", .kind = ControlKind::Text, .label = "Maximum number of send threads:",
       .frame = {220, 24, 60, 20}, .maxLength = 5, .keys = KeyFilter::Digits, .container = "fraAdvanced"},
      {.name = "lblTimeout", .kind = ControlKind::Label, .label = "Timeout for remote mailservers:",
       .frame = {16, 50, 200, 16}, .container = "fraAdvanced"},
      {.name = "txtSMTPTimeout", .kind = ControlKind::Text, .label = "Timeout for remote mailservers:",
       .frame = {220, 48, 60, 20}, .keys = KeyFilter::Digits, .container = "fraAdvanced"},
      {.name = "lblTimeoutUnit", .kind = ControlKind::Label, .label = "seconds", .frame = {286, 50, 60, 16},
       .container = "fraAdvanced"},
      {.name = "lblQueueTime", .kind = ControlKind::Label, .label = "Outbound queue poll interval:",
       .frame = {16, 74, 200, 16}, .container = "fraAdvanced"},
      {.name = "txtQueueTime", .kind = ControlKind::Text, .label = "Outbound queue poll interval:",
       .frame = {220, 72, 60, 20}, .keys = KeyFilter::Digits, .container = "fraAdvanced"},
      {.name = "lblQueueUnit", .kind = ControlKind::Label, .label = "seconds", .frame = {286, 74, 60, 16},
       .container = "fraAdvanced"},
      {.name = "fraSize", .kind = ControlKind::Frame, .frame = {8, 112, 350, 56}},
      {.name = "chkLimitOutboundMessageSize", .kind = ControlKind::Check, .label = "Limit outbound message size",
       .frame = {16, 116, 240, 20}, .container = "fraSize"},
      {.name = "lblMaximum", .kind = ControlKind::Label, .label = "Maximum:", .frame = {16, 142, 70, 16},
       .container = "fraSize"},
      {.name = "txtOutboundMessageSize", .kind = ControlKind::Text, .label = "Maximum:", .frame = {90, 140, 100, 20},
       .keys = KeyFilter::Digits, .container = "fraSize"},
      {.name = "lblBytes", .kind = ControlKind::Label, .label = "bytes", .frame = {196, 142, 60, 16},
       .container = "fraSize"},
      {.name = "fraBinding", .kind = ControlKind::Frame, .label = "Outbound IP Binding", .frame = {8, 176, 350, 84}},
      {.name = "lblBinding", .kind = ControlKind::Label,
       .label = "You can bind the outbound SMTP service to a particular IP address configured on your server.",
       .frame = {16, 192, 330, 30}, .container = "fraBinding"},
      {.name = "lblAddress", .kind = ControlKind::Label, .label = "Address:", .frame = {16, 230, 60, 16},
       .container = "fraBinding"},
      {.name = "cboIP", .kind = ControlKind::Combo, .label = "Address:", .frame = {80, 228, 180, 20},
       .container = "fraBinding"},
  };
  Control& txtSMTPMaxSendThreads = control("txtSMTPMaxSendThreads");
  Control& txtSMTPTimeout = control("txtSMTPTimeout");
  Control& txtQueueTime = control("txtQueueTime");
  Control& chkLimitOutboundMessageSize = control("chkLimitOutboundMessageSize");
  Control& txtOutboundMessageSize = control("txtOutboundMessageSize");
  Control& cboIP = control("cboIP");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeOutboundPage() { return std::make_unique<ppgOutbound>(); }

}  // namespace zv::console::ext
