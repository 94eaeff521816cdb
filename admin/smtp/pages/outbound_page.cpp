// ppgOutbound, the "Outbound" page: send threads, the remote time-out, the
// queue's poll interval, the outbound size limit and the address outbound
// connections are bound to ("(Default)" or one of this machine's IPv4
// addresses). Checks come before any write. With no entry chosen (a stored
// address this machine does not have) both binding values stay as stored.
// The size limit and the address need a restart.
#include "admin/console/console_utilities.h"
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"

namespace zv::console::ext {
namespace {

constexpr char kDefault[] = "(Default)";

class ppgOutbound : public SmtpPage {
 public:
  ppgOutbound() : SmtpPage("ppgOutbound", kControls, "zvhelp.chm::/smtpoutgoing.htm") {
    onClick("cboIP", [this] { Changed(true); });
    onClick("chkLimitOutboundMessageSize", [this] {
      Changed(true);
      followSize();
    });
    onChange("txtOutboundMessageSize", [this] { Changed(true); });
    for (const char* box : {"txtSMTPMaxSendThreads", "txtSMTPTimeout", "txtQueueTime"})
      onChange(box, [this] { Changed(); });
  }

  void Initialize(PageData& data) override {
    try {
      Bind(data);
      txtSMTPMaxSendThreads.setText(std::to_string(number("SMTPMaximumSendThreads")));
      txtSMTPTimeout.setText(std::to_string(number("SMTPCommandTimeout")));
      txtQueueTime.setText(std::to_string(number("OutgoingPollInterval")));
      txtOutboundMessageSize.setText(std::to_string(number("MaximumOutboundMessageSize")));
      chkLimitOutboundMessageSize.setChecked(number("LimitOutboundMessageSize") == 1);
      followSize();
      cboIP.clearItems();
      cboIP.addItem(kDefault);
      const auto addresses = GetHostIPAddresses(ui());
      if (!addresses) throw std::runtime_error("This machine's addresses cannot be listed.");
      for (const std::string& address : *addresses) cboIP.addItem(address);
      if (number("ForceOutboundInterface") != 0) {
        const std::string stored = text("OutboundInterface");
        int chosen = -1;
        for (int i = 0; i < cboIP.listCount(); ++i)
          if (cboIP.item(i) == stored) chosen = i;
        cboIP.setListIndex(chosen);
      } else {
        cboIP.setListIndex(0);
      }
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error in loading outbound SMTP settings:") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error");
    }
  }

  void ApplyChanges() override {
    if (!bound()) return;
    auto refuse = [this](Control& box, const char* message) { Refuse(box, message, MsgIcon::Warning, "Error"); };
    try {
      if (!IsNumber(txtSMTPMaxSendThreads.text()))
        return refuse(txtSMTPMaxSendThreads, "You need to enter the number of send threads for SMTP.");
      if (BoxNumber(txtSMTPMaxSendThreads) == 0)
        return refuse(txtSMTPMaxSendThreads, "You need to have at least one send thread for SMTP.");
      if (chkLimitOutboundMessageSize.checked() &&
          (!IsNumber(txtOutboundMessageSize.text()) || BoxNumber(txtOutboundMessageSize) == 0))
        return refuse(txtOutboundMessageSize, "You need to enter a valid maximum message size.");
      if (!IsNumber(txtQueueTime.text())) return refuse(txtQueueTime, "You need to enter the poll interval.");
      if (BoxNumber(txtQueueTime) == 0)
        return refuse(txtQueueTime, "You need to have at least one second between poll intervals.");
      setNumber("SMTPMaximumSendThreads", BoxNumber(txtSMTPMaxSendThreads));
      setNumber("SMTPCommandTimeout", BoxNumber(txtSMTPTimeout));
      setNumber("OutgoingPollInterval", BoxNumber(txtQueueTime));
      setNumber("MaximumOutboundMessageSize", BoxNumber(txtOutboundMessageSize));
      setNumber("LimitOutboundMessageSize", OnOff(chkLimitOutboundMessageSize));
      if (cboIP.listIndex() == 0) {
        setNumber("ForceOutboundInterface", 0);
      } else if (cboIP.listIndex() > 0) {
        setNumber("ForceOutboundInterface", 1);
        setText("OutboundInterface", cboIP.item(cboIP.listIndex()));
      }
      RestartNotice(MsgIcon::Information);
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving advanced SMTP options: ") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error");
    }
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
