// ppgDelivery, the "Delivery" page: the four retry intervals, the failed
// message lifetime, the delay notifications and the non-delivery receipts.
// "No Delay Notification Generation" carries both the option and the
// one-notification box: 1 never, 0 send, 2 send once; any other value
// selects neither option, and apply then writes neither delay value. It
// never needs a restart.
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"

namespace zv::console::ext {
namespace {

constexpr char kNoDelay[] = "Never send delivery delay notifications";
constexpr char kSendDelay[] = "Send delay notifications after";

ControlSpec retryBox(const char* name, const char* label, int top) {
  return {.name = name, .kind = ControlKind::Text, .label = label, .frame = {170, top, 60, 20},
          .keys = KeyFilter::Digits, .container = "fraRetries"};
}

class ppgDelivery : public SmtpPage {
 public:
  ppgDelivery() : SmtpPage("ppgDelivery", kControls, "zvhelp.chm::/smtpdelivery.htm") {
    for (const char* box :
         {"txtFirstRetry", "txtSecondRetry", "txtThirdRetry", "txtOtherRetries", "txtFailedMessageLifetime",
          "txtDelayTime"})
      onChange(box, [this] { Changed(); });
    for (const char* box : {"chkOneRetry", "chkNoNDR"}) onClick(box, [this] { Changed(); });
    onClick("optDelay", [this] {
      Changed();
      followDelay();
    });
  }

  void Initialize(PageData& data) override {
    Bind(data);
    txtFirstRetry.setText(std::to_string(number("FirstMessageRetryInterval")));
    txtSecondRetry.setText(std::to_string(number("SecondMessageRetryInterval")));
    txtThirdRetry.setText(std::to_string(number("ThirdMessageRetryInterval")));
    txtOtherRetries.setText(std::to_string(number("SubsequentMessageRetryInterval")));
    txtFailedMessageLifetime.setText(std::to_string(number("OutboundFailedMessageLifetime")));
    const int32_t mode = number("NoDelayNotificationGeneration");
    optDelay.setListIndex(mode == 1 ? 0 : mode == 0 || mode == 2 ? 1 : -1);
    chkOneRetry.setChecked(mode == 2);
    txtDelayTime.setText(std::to_string(number("DelayNotificationTime")));
    followDelay();
    chkNoNDR.setChecked(number("SMTPNoNDRGeneration") == 1);
    loaded_ = true;
  }

  void ApplyChanges() override {
    if (!bound()) return;
    for (Control* box : {&txtFirstRetry, &txtSecondRetry, &txtThirdRetry, &txtOtherRetries})
      if (!IsNumber(box->text())) return Refuse(*box, "You need to enter a valid retry value.", MsgIcon::Warning, "Error");
    try {
      setNumber("FirstMessageRetryInterval", BoxNumber(txtFirstRetry));
      setNumber("SecondMessageRetryInterval", BoxNumber(txtSecondRetry));
      setNumber("ThirdMessageRetryInterval", BoxNumber(txtThirdRetry));
      setNumber("SubsequentMessageRetryInterval", BoxNumber(txtOtherRetries));
      setNumber("OutboundFailedMessageLifetime", BoxNumber(txtFailedMessageLifetime));
      setNumber("SMTPNoNDRGeneration", OnOff(chkNoNDR));
      if (optDelay.listIndex() == 0) {
        setNumber("NoDelayNotificationGeneration", 1);
      } else if (optDelay.listIndex() == 1) {
        setNumber("DelayNotificationTime", BoxNumber(txtDelayTime));
        setNumber("NoDelayNotificationGeneration", chkOneRetry.checked() ? 2 : 0);
      }
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving delivery options:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

 private:
  // "Never" greys the delay box and the one-notification box; anything else leaves them on.
  void followDelay() { Enable({&txtDelayTime, &chkOneRetry}, optDelay.listIndex() != 0); }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraRetries", .kind = ControlKind::Frame, .label = "Retries", .frame = {8, 8, 350, 150}},
      retryBox("txtFirstRetry", "First retry:", 24),
      retryBox("txtSecondRetry", "Second retry:", 50),
      retryBox("txtThirdRetry", "Third retry:", 76),
      retryBox("txtOtherRetries", "Subsequent retries:", 102),
      retryBox("txtFailedMessageLifetime", "Failed message lifetime:", 128),
      {.name = "fraDelay", .kind = ControlKind::Frame, .label = "Delay Notifications", .frame = {8, 166, 350, 100}},
      {.name = "optDelay", .kind = ControlKind::Option, .frame = {16, 182, 240, 48}, .items = {kNoDelay, kSendDelay},
       .container = "fraDelay"},
      {.name = "txtDelayTime", .kind = ControlKind::Text, .label = "minutes", .frame = {260, 206, 50, 20},
       .text = "0", .keys = KeyFilter::Digits, .container = "fraDelay"},
      {.name = "chkOneRetry", .kind = ControlKind::Check, .label = "Only send one delay notification",
       .frame = {32, 236, 280, 20}, .container = "fraDelay"},
      {.name = "fraFailure", .kind = ControlKind::Frame, .label = "Failure Notifications", .frame = {8, 274, 350, 48}},
      {.name = "chkNoNDR", .kind = ControlKind::Check, .label = "Do not generate Non-delivery Receipts",
       .frame = {16, 292, 300, 20}, .container = "fraFailure"},
  };
  Control& txtFirstRetry = control("txtFirstRetry");
  Control& txtSecondRetry = control("txtSecondRetry");
  Control& txtThirdRetry = control("txtThirdRetry");
  Control& txtOtherRetries = control("txtOtherRetries");
  Control& txtFailedMessageLifetime = control("txtFailedMessageLifetime");
  Control& optDelay = control("optDelay");
  Control& txtDelayTime = control("txtDelayTime");
  Control& chkOneRetry = control("chkOneRetry");
  Control& chkNoNDR = control("chkNoNDR");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeDeliveryPage() { return std::make_unique<ppgDelivery>(); }

}  // namespace zv::console::ext
