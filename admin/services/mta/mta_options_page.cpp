// The MTA sheet's "General" page.
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/mta/mta_pages.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

// The page's block of log controls, as the logging pages have it.
const LoggingVariant kMtaLogging{"ZVAdminMTA", mtaSchema, kServiceRegistry, false, "", "", "",
                                 "Advanced Logging", "", "zvhelp.chm::/mtaoptions.htm",
                                 LoggingVariant::Apply::Connector};

std::vector<ControlSpec> pageControls() {
  std::vector<ControlSpec> list = {
      {.name = "lblInboundTime", .kind = ControlKind::Label, .label = "Inbound mail max deliver time:",
       .frame = {8, 10, 180, 16}},
      {.name = "txtInboundTime", .kind = ControlKind::Text, .label = "Inbound mail max deliver time:",
       .frame = {192, 8, 50, 20}, .keys = KeyFilter::Digits},
      {.name = "lblHours", .kind = ControlKind::Label, .label = "hours", .frame = {248, 10, 50, 16}},
      {.name = "lblThreads", .kind = ControlKind::Label, .label = "Maximum send threads:", .frame = {8, 36, 180, 16}},
      {.name = "txtThreads", .kind = ControlKind::Text, .label = "Maximum send threads:", .frame = {192, 34, 50, 20},
       .keys = KeyFilter::Digits},
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 62, 360, 100}},
      {.name = "chkPickup", .kind = ControlKind::Check, .label = "Enable pickup event", .frame = {16, 70, 200, 20},
       .container = "Frame1"},
      {.name = "lblProgram", .kind = ControlKind::Label, .label = "Program to execute on mail file:",
       .frame = {16, 94, 240, 16}, .container = "Frame1"},
      {.name = "txtProgram", .kind = ControlKind::Text, .label = "Program to execute on mail file:",
       .frame = {16, 112, 250, 20}, .container = "Frame1"},
      {.name = "cmdBrowse", .kind = ControlKind::Button, .label = "Browse...", .frame = {274, 110, 80, 24},
       .container = "Frame1"},
      {.name = "chkPickupOrder", .kind = ControlKind::Check, .label = "Process pickup after filters instead of before",
       .frame = {16, 138, 330, 20}, .container = "Frame1"},
  };
  for (ControlSpec& spec : LoggingBlockControls(kMtaLogging, 170)) list.push_back(std::move(spec));
  return list;
}

class ppgMTAOptions : public SettingsPage {
 public:
  ppgMTAOptions()
      : SettingsPage("ppgMTAOptions", pageControls(), "zvhelp.chm::/mtaoptions.htm", kServiceRegistry, "ZVAdminMTA",
                     mtaSchema()),
        logs_(*this, kMtaLogging) {
    logs_.onChanged = [this] { Changed(true); };
    onClick("chkPickup", [this] {
      Changed(true);
      followPickup();
    });
    onClick("chkPickupOrder", [this] { Changed(true); });
    for (const char* box : {"txtInboundTime", "txtThreads", "txtProgram"}) onChange(box, [this] { Changed(true); });
    onClick("cmdBrowse", [this] {
      FileChoice choice;
      choice.filter = "All Files (*.*)|*.*";
      choice.initial = txtProgram.text();
      const std::string file = ui().ChooseFile(choice);
      if (file.empty()) return;
      txtProgram.setText(file);
      Changed(true);
    });
  }

  void Initialize(PageData& data) override {
    try {
      Bind(data);
      restart_ = false;
      const ServiceSettings& s = settings();
      if (remote()) cmdBrowse.setVisible(false);
      txtInboundTime.setText(std::to_string(s.number("Inbound Command Message Max Deliver Time", server_)));
      const int32_t pickup = s.number("Pickup Event Enabled", server_);
      chkPickup.setChecked(pickup >= 1);
      chkPickupOrder.setChecked(pickup == 2);
      followPickup();
      txtProgram.setText(s.text("Pickup Event Command", server_));
      logs_.Load(s, server_);
      txtThreads.setText(std::to_string(s.number("Maximum Transfer Threads", server_)));
      loaded_ = true;
    } catch (const std::exception& e) {
      Plain(std::string("IMMCPropertyPage_Initialize:General:") + e.what());
    }
  }

  void ApplyChanges() override {
    if (!settings_) return;
    const ServiceSettings& s = settings();
    try {
      txtThreads.setText(TrimBlanks(txtThreads.text()));
      txtInboundTime.setText(TrimBlanks(txtInboundTime.text()));
      if (!IsNumber(txtThreads.text()) || ToLong(txtThreads.text()) == 0)
        return Refuse(txtThreads, "You need to enter a valid thread count", MsgIcon::Warning, "Error");
      const int32_t threads = ToLong(txtThreads.text());
      if (threads > 64)
        return Refuse(txtThreads, "Thread count for MTA should not be greater than 64", MsgIcon::Warning, "Error");
      if (!IsNumber(txtInboundTime.text()))
        return Refuse(txtInboundTime, "You need to enter a valid max deliver time", MsgIcon::Warning, "Error");
      const int32_t hours = ToLong(txtInboundTime.text());
      if (hours == 0)
        return Refuse(txtInboundTime, "You need to enter a value other than 0 for the max deliver time.",
                      MsgIcon::Warning, "Error");
      s.setNumber("Inbound Command Message Max Deliver Time", hours, server_);
      s.setNumber("Pickup Event Enabled", !chkPickup.checked() ? 0 : chkPickupOrder.checked() ? 2 : 1, server_);
      txtProgram.setEnabled(chkPickup.checked());
      chkPickupOrder.setEnabled(chkPickup.checked());
      s.setText("Pickup Event Command", txtProgram.text(), server_);
      logs_.writeActivityEnabled(s);
      logs_.writeDebugEnabled(s);
      logs_.writeFolders(s);
      s.setNumber("Maximum Transfer Threads", threads, server_);
      RestartNotice(context_->SMTPDone,
                    "The changes you have made require a restart of the MTA service before they become active.",
                    MsgIcon::Information, "Service restart needed");
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving MTA settings:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

 private:
  void followPickup() {
    txtProgram.setEnabled(chkPickup.checked());
    cmdBrowse.setEnabled(chkPickup.checked());
    chkPickupOrder.setEnabled(chkPickup.checked());
  }

  Control& txtInboundTime = control("txtInboundTime");
  Control& txtThreads = control("txtThreads");
  Control& chkPickup = control("chkPickup");
  Control& txtProgram = control("txtProgram");
  Control& cmdBrowse = control("cmdBrowse");
  Control& chkPickupOrder = control("chkPickupOrder");
  LoggingBlock logs_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeMtaOptionsPage() { return std::make_unique<ppgMTAOptions>(); }

}  // namespace zv::console::ext
