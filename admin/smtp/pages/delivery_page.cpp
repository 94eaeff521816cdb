// ppgDelivery, the "Delivery" page: the four retry intervals, the failed
// message lifetime, the delay notifications and the non-delivery receipts.
// "No Delay Notification Generation" carries both the option and the
// one-notification box: 1 never, 0 send, 2 send once; any other value
// selects neither option, and apply then writes neither delay value. It
// never needs a restart.
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// Ties the delivery settings to their boxes through a table of rows, most of which only name a
// control, a setting and how it is shown. The delay option is the exception: one stored number
// covers two controls, so its row has its own load and apply code. Edits only mark the page as
// changed, and values are stored at apply. The greying of the delay controls is brought up to date
// after that row's step and on each click on the option.
constexpr char kNoDelay[] = "Never send delivery delay notifications";
// The order of the two texts in optDelay's items makes index 0 "never" and index 1 "send". Load,
// apply, the delayed condition and followDelay all rely on those numbers.
constexpr char kSendDelay[] = "Send delay notifications after";

// Gives the boxes in the Retries frame the same column, size and digit filter, so only name, label
// and height differ. The lifetime box is built here too, though it is not among the boxes checked
// as retry values.
ControlSpec retryBox(const char* name, const char* label, int top) {
  return {.name = name, .kind = ControlKind::Text, .label = label, .frame = {170, top, 60, 20},
          .keys = KeyFilter::Digits, .container = "fraRetries"};
}

bool isNumber(const Control& box) { return IsNumber(box.text()); }

class ppgDelivery : public SmtpPage {
 public:
  ppgDelivery()
      : SmtpPage("ppgDelivery", kControls, "zvhelp.chm::/smtpdelivery.htm",
                 {.loading = {.caught = false}, .saving = {.text = "Error saving delivery options:"}}) {
    for (const char* box :
         {"txtFirstRetry", "txtSecondRetry", "txtThirdRetry", "txtOtherRetries", "txtFailedMessageLifetime",
          "txtDelayTime"})
      onChange(box, [this] { Changed(); });
    for (const char* box : {"chkOneRetry", "chkNoNDR"}) onClick(box, [this] { Changed(); });
    // The greying follows the click at once; waiting for apply would leave the delay box editable
    // under "never".
    onClick("optDelay", [this] {
      Changed();
      followDelay();
    });
    namespace sm = settings::smtp;
    // One check per retry box, all with the same message; each names its own control, so a failure
    // can be traced to the box that caused it. They hang on a row of their own that loads nothing,
    // placed ahead of the rows that store values.
    std::vector<RowCheck> retries;
    for (const char* box : {"txtFirstRetry", "txtSecondRetry", "txtThirdRetry", "txtOtherRetries"})
      retries.push_back({.passes = isNumber, .message = "You need to enter a valid retry value.", .title = "Error",
                         .control = box});
    // True only for "send". With "never" or with no option selected the minutes are not stored, so
    // the earlier delay time stays in the settings.
    auto delayed = [this] { return optDelay.listIndex() == 1; };
    Bind({
        {.checks = retries, .loads = false},
        {.control = "txtFirstRetry", .setting = &sm::FirstMessageRetryInterval, .shown = Shown::Number},
        {.control = "txtSecondRetry", .setting = &sm::SecondMessageRetryInterval, .shown = Shown::Number},
        {.control = "txtThirdRetry", .setting = &sm::ThirdMessageRetryInterval, .shown = Shown::Number},
        {.control = "txtOtherRetries", .setting = &sm::SubsequentMessageRetryInterval, .shown = Shown::Number},
        {.control = "txtFailedMessageLifetime", .setting = &sm::OutboundFailedMessageLifetime,
         .shown = Shown::Number},
        {.control = "chkNoNDR", .setting = &sm::NoNDRGeneration, .shown = Shown::Check},
        {.control = "txtDelayTime", .setting = &sm::DelayNotificationTime, .shown = Shown::Number, .when = delayed},
        // 1 never, 0 send, 2 send once; any other value selects neither option.
        {.load =
             [this] {
               const int32_t mode = store().number(settings::smtp::NoDelayNotificationGeneration);
               // A stored 2 gives index 1 with the box ticked, 0 gives index 1 unticked, and 1
               // gives index 0 unticked. A value such as 7 gives -1, which leaves both options
               // clear.
               optDelay.setListIndex(mode == 1 ? 0 : mode == 0 || mode == 2 ? 1 : -1);
               chkOneRetry.setChecked(mode == 2);
             },
         .apply =
             [this] {
               // The reverse of the load above: "send" writes 2 with the box ticked and 0 without.
               // Index -1 passes both branches, so an unknown stored value survives a save. Under
               // "never" the tick of the greyed box is ignored, and since 1 loads as unticked it
               // is gone the next time the page loads.
               if (optDelay.listIndex() == 0) store().setNumber(settings::smtp::NoDelayNotificationGeneration, 1);
               else if (optDelay.listIndex() == 1)
                 store().setNumber(settings::smtp::NoDelayNotificationGeneration, chkOneRetry.checked() ? 2 : 0);
             },
         .after = [this] { followDelay(); }},
    });
  }

 private:
  // "Never" greys the delay box and the one-notification box; anything else leaves them on.
  void followDelay() { Enable({&txtDelayTime, &chkOneRetry}, optDelay.listIndex() != 0); }

  // optDelay is a single control that holds both option buttons, which is why the code asks for
  // its listIndex and not for the state of two buttons.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraRetries", .kind = ControlKind::Frame, .label = "Retries", .frame = {8, 8, 350, 150}},
      retryBox("txtFirstRetry", "First retry:", 24),
      retryBox("txtSecondRetry", "Second retry:", 50),
      retryBox("txtThirdRetry", "Third retry:", 76),
      retryBox("txtOtherRetries", "Subsequent retries:", 102),
      retryBox("txtFailedMessageLifetime", "Failed message lifetime:", 128),
      {.name = "fraDelay", .kind = ControlKind::Frame, .label = "Delay Notifications", .frame = {8, 166, 350, 100}},
      {.name = "optDelay", .kind = ControlKind::Option, .frame = {16, 182, 240, 48}, .items = {kNoDelay, kSendDelay},
       .buttons = {"optNoDelay", "optSendDelay"}, .container = "fraDelay"},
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
  // The constructor's lambdas use these references through the page; they are bound before the
  // constructor body runs, so the rows can rely on them.
  Control& optDelay = control("optDelay");
  Control& txtDelayTime = control("txtDelayTime");
  Control& chkOneRetry = control("chkOneRetry");
  Control& chkNoNDR = control("chkNoNDR");
};

}  // namespace

// Hands the caller ownership of a new page under its base type, so the class itself can stay
// local.
std::unique_ptr<PropertyPage> MakeDeliveryPage() { return std::make_unique<ppgDelivery>(); }

}  // namespace zv::console::ext
