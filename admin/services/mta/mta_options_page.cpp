// The MTA sheet's "General" page.
#include "admin/services/frame/logging_page.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/mta/mta_pages.h"
#include "common/settings/tables/transfer_agent.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

// The page's block of log controls, as the logging pages have it.
const LoggingVariant kMtaLogging{"ZVAdminMTA", mtaSchema, kServiceRegistry, false, "", "", "",
                                 "Advanced Logging", "", "zvhelp.chm::/mtaoptions.htm",
                                 LoggingVariant::Apply::Connector};

// Lays out and runs the MTA page, which joins its own fields with a block of log controls shared
// with the logging pages. This function supplies the controls, and the page's constructor binds
// them to settings through ordered rows. LoggingBlock adds the rows for the log levels and
// folders. The block's controls and the LoggingBlock are both made from kMtaLogging and must stay
// so, since one works on what the other lays out.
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
  // 170 is the top of the log block: Frame1 starts at 62 and is 100 high, so it ends at 162 and
  // leaves a gap of 8. If Frame1 grows, this number has to grow with it. The specs are moved out
  // of a temporary list that is not used again.
  for (ControlSpec& spec : LoggingBlockControls(kMtaLogging, 170)) list.push_back(std::move(spec));
  return list;
}

// The text is tested before it is converted, so ToLong sees only numbers. "0" and "abc" both fail,
// with one message for the two.
bool isCount(const Control& box) { return IsNumber(box.text()) && ToLong(box.text()) != 0; }
// Lets "0" through, unlike isCount, so that the deliver time can refuse 0 with a message of its
// own.
bool isNumber(const Control& box) { return IsNumber(box.text()); }

// Every edit on this page is reported with Changed(true), so any of them leads to the restart
// notice. The checks come early in the row table, ahead of the first write.
class ppgMTAOptions : public SettingsPage {
 public:
  ppgMTAOptions()
      : SettingsPage("ppgMTAOptions", pageControls(), "zvhelp.chm::/mtaoptions.htm", kServiceRegistry, "ZVAdminMTA",
                     mtaSchema(),
                     {.loading = PlainError("ZVAdminMTA", "IMMCPropertyPage_Initialize:General:"),
                      .saving = {.text = "Error saving MTA settings:"}}),
        logs_(*this, kMtaLogging) {
    logs_.onChanged = [this] { Changed(true); };
    onClick("chkPickup", [this] {
      Changed(true);
      followPickup();
    });
    onClick("chkPickupOrder", [this] { Changed(true); });
    for (const char* box : {"txtInboundTime", "txtThreads", "txtProgram"}) onChange(box, [this] { Changed(true); });
    // Choosing a file only fills the box; the setting is written on Apply like a typed command.
    onClick("cmdBrowse", [this] {
      FileChoice choice;
      choice.filter = "All Files (*.*)|*.*";
      choice.initial = txtProgram.text();
      const std::string file = ui().ChooseFile(choice);
      // An empty result means no file was chosen: the old command stays and the page is not marked
      // as changed.
      if (file.empty()) return;
      txtProgram.setText(file);
      Changed(true);
    });
    namespace mta = settings::transfer_agent;
    // The order carries the checks. The boxes are trimmed first, then the thread count is checked
    // by a row that has no setting, then the deliver time is checked and written. With 65 threads,
    // or with 10 threads and a deliver time of 0, Apply thus stops before anything is stored. 64
    // threads still pass. The thread count itself is written by its second row, near the end.
    Bind({
        {.load =
             [this] {
               // The file dialog shows this machine's files, while the command is meant for the
               // server; for a remote one the path has to be typed.
               if (remote()) cmdBrowse.setVisible(false);
             },
         .applies = false},
        {.apply =
             [this] {
               // The trimmed text goes back into the boxes, so the checks and the later writes see
               // the same value: " 12 " becomes "12".
               txtThreads.setText(TrimBlanks(txtThreads.text()));
               txtInboundTime.setText(TrimBlanks(txtInboundTime.text()));
             },
         .loads = false},
        {.control = "txtThreads",
         .checks = {{.passes = isCount, .message = "You need to enter a valid thread count", .title = "Error"},
                    {.passes = [](const Control& box) { return ToLong(box.text()) <= 64; },
                     .message = "Thread count for MTA should not be greater than 64",
                     .title = "Error"}},
         .loads = false},
        {.control = "txtInboundTime",
         .setting = &mta::InboundCommandMessageMaxDeliverTime,
         .shown = Shown::Number,
         .checks = {{.passes = isNumber, .message = "You need to enter a valid max deliver time", .title = "Error"},
                    {.passes = [](const Control& box) { return ToLong(box.text()) != 0; },
                     .message = "You need to enter a value other than 0 for the max deliver time.",
                     .title = "Error"}}},
        // 0 off, 1 before the filters, 2 after them.
        {.load =
             [this] {
               // One number fills two boxes: 2 checks both, 1 only the first, 0 or less neither. A
               // stored 3 checks the first alone, so the next Apply writes 1.
               const int32_t pickup = settings().number(mta::PickupEventEnabled, server_);
               chkPickup.setChecked(pickup >= 1);
               chkPickupOrder.setChecked(pickup == 2);
               followPickup();
             },
         .apply =
             [this] {
               // Pickup off wins over the order box: with the order checked but pickup clear, 0 is
               // stored, and the order shows as unchecked at the next load.
               settings().setNumber(mta::PickupEventEnabled,
                                    !chkPickup.checked() ? 0 : chkPickupOrder.checked() ? 2 : 1, server_);
               txtProgram.setEnabled(chkPickup.checked());
               chkPickupOrder.setEnabled(chkPickup.checked());
             }},
        {.control = "txtProgram", .setting = &mta::PickupEventCommand, .shown = Shown::Text},
        {.load = [this] { logs_.Load(settings(), server_); }, .applies = false},
        logs_.activityRow(),
        logs_.debugRow(),
        logs_.activityFolderRow(),
        logs_.debugFolderRow(),
        {.control = "txtThreads", .setting = &mta::MaximumTransferThreads, .shown = Shown::Number},
        {.apply =
             [this] {
               // Uses the SMTPDone flag of the sheet's context. As the last row it runs after the
               // settings have been written.
               RestartNotice(
                   context_->SMTPDone,
                   "The changes you have made require a restart of the MTA service before they become active.",
                   MsgIcon::Information, "Service restart needed");
             },
         .loads = false},
    });
  }

 private:
  // Called on loading and on each click, so the boxes match the check box from the start. Greying
  // leaves the command text in place, and its row still stores it while pickup is off.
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
  // Takes the page itself, so it relies on the base class having made the controls already. Its
  // onChanged is set in the constructor body and is how edits in the block reach Changed.
  LoggingBlock logs_;
};

}  // namespace

// The one way to obtain the page from outside this file; the caller owns the result.
std::unique_ptr<PropertyPage> MakeMtaOptionsPage() { return std::make_unique<ppgMTAOptions>(); }

}  // namespace zv::console::ext
