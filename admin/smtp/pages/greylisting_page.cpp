// The "Greylisting" page (ppgGreylisting): on or off and the minutes before
// a message must be retried, on the sheet's server. The minutes are 16-bit
// (CInt); a stored 0 reads and writes as 60. The check box takes a stored 0,
// 1 or 2 (2 shows ticked but writes 0); any other value fails the load.
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// value_ and not the check box holds the setting between load and save, because a box can't tell a
// stored 2 from a 1. The chkGreylist row must stay ahead of the txtExpiry row, whose load reads
// value_ to decide whether the minutes can be edited.
class ppgGreylisting : public SmtpPage {
 public:
  ppgGreylisting()
      : SmtpPage("ppgGreylisting", kControls, "zvhelp.chm::/smtpoptions.htm",
                 {.loading = {}, .saving = {.text = "Error saving greylisting options:"}}) {
    // Clicks before loading is finished are ignored, so value_ keeps the stored number. Afterwards
    // a click leaves only 0 or 1 in it.
    onClick("chkGreylist", [this] {
      if (!loaded_) return;
      value_ = chkGreylist.checked() ? 1 : 0;
      txtExpiry.setEnabled(value_ != 0);
      SetChanged();
    });
    onChange("txtExpiry", [this] { Changed(); });
    namespace sm = settings::smtp;
    Bind({
        {.control = "chkGreylist", .setting = &sm::GreylistIPAddresses,
         .load =
             [this] {
               // With a stored 2 the box is ticked, yet the save tests for exactly 1 and writes 0.
               // Unticking and ticking the box again makes value_ 1, and then 1 is written.
               value_ = CheckBoxValue(store().number(settings::smtp::GreylistIPAddresses));
               chkGreylist.setChecked(value_ != 0);
             },
         .apply = [this] { store().setNumber(settings::smtp::GreylistIPAddresses, value_ == 1 ? 1 : 0); }},
        // A stored 0 reads and writes as 60.
        {.control = "txtExpiry", .setting = &sm::GreylistEntryExpirationTime,
         .load =
             [this] {
               const int32_t expiry = store().number(settings::smtp::GreylistEntryExpirationTime);
               txtExpiry.setText(std::to_string(expiry == 0 ? 60 : expiry));
               txtExpiry.setEnabled(value_ != 0);
             },
         .apply =
             [this] {
               // Runs whether or not greylisting is on, so the minutes are kept while the box is
               // disabled. Typing 15 stores 15, typing 0 stores 60.
               const int16_t expiry = BoxInteger(txtExpiry.text());
               store().setNumber(settings::smtp::GreylistEntryExpirationTime, expiry == 0 ? 60 : expiry);
             }},
    });
  }

 private:
  // The initial "60" of txtExpiry repeats the default used in the load and in the save; change all
  // three together.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblIPBlockCaption", .kind = ControlKind::Label,
       .label = "Greylisting IP addresses allows spam to be reduced by forcing the sending server to resend emails "
                "after an initial delay.",
       .frame = {8, 8, 350, 44}},
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 56, 350, 70}},
      {.name = "chkGreylist", .kind = ControlKind::Check, .label = "Enable Greylisting", .frame = {16, 68, 300, 20},
       .container = "Frame1"},
      {.name = "lblExpiry", .kind = ControlKind::Label, .label = "Messages must be retried after  ",
       .frame = {32, 96, 180, 16}, .container = "Frame1"},
      {.name = "txtExpiry", .kind = ControlKind::Text, .label = "Messages must be retried after",
       .frame = {214, 94, 50, 20},
       .text = "60", .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "lblExpiryUnit", .kind = ControlKind::Label, .label = "minutes", .frame = {270, 96, 60, 16},
       .container = "Frame1"},
  };
  Control& chkGreylist = control("chkGreylist");
  Control& txtExpiry = control("txtExpiry");
  // Set by the load and by clicks on chkGreylist, and read by both rows.
  int32_t value_ = 0;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeGreylistingPage() { return std::make_unique<ppgGreylisting>(); }

}  // namespace zv::console::ext
