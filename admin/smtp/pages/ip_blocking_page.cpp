// The "IP Blocking" page (ppgIPBlocklist: addresses reported as sending
// spam refused, the reports that block one, the hours a block lasts, stored
// in minutes), on the sheet's server. Its numbers are 16-bit (CInt); a
// stored 0 reads and writes as the default. The check box takes a stored 0,
// 1 or 2 (2 shows ticked and counts as ticked); any other value fails the
// load.
#include <cmath>
#include <cstdio>

#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/smtp.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"

namespace zv::console::ext {
namespace {

using automation::Variant;

// The hours of a number of minutes in the user's number format (1.5).
std::string hours(int32_t minutes) {
  // Large enough for every int32_t: 15 significant digits plus sign, point and leading zeros stay
  // well under 32 characters.
  char text[32];
  // Dividing by 60.0 keeps the fraction, where an integer division would show 90 minutes as 1
  // instead of 1.5. The format drops trailing zeros, so 300 gives "5", and 100 gives
  // "1.66666666666667".
  std::snprintf(text, sizeof text, "%.15g", minutes / 60.0);
  return text;
}

// value_ carries the setting from load to save, and follow enables the boxes by it. The two
// buttons stand outside this cycle: they work on single addresses straight away and neither mark
// the page as changed nor wait for a save.
class ppgIPBlocklist : public SmtpPage {
 public:
  ppgIPBlocklist()
      : SmtpPage("ppgIPBlocklist", kControls, "zvhelp.chm::/smtpoptions.htm",
                 {.loading = {.text = "Error loading IP blocking options:"},
                  .saving = {.text = "Error saving IP Blocking options:"}}) {
    // Before loading is finished a click must not replace the stored number. Later it sets value_
    // first, because follow reads value_ and not the box.
    onClick("chkBlockedIPStatus", [this] {
      if (!loaded_) return;
      value_ = chkBlockedIPStatus.checked() ? 1 : 0;
      follow();
      SetChanged();
    });
    for (const char* box : {"txtNumReports", "txtExpiry"}) onChange(box, [this] { Changed(); });
    // An empty answer means there is no address to act on, so nothing is removed. Otherwise the
    // removal goes ahead from here, and leaving the page without saving doesn't take it back.
    onClick("cmdIPRemove", [this] {
      const std::string address =
          frmAddIP::GetIP(ui(), false, "Enter the IP address you wish to remove:", "Remove IP Address");
      if (!address.empty()) frmSpamReport::RemoveIP(ui(), address);
    });
    // Asks in the same way as the removal but only opens the report; an empty answer ends it.
    onClick("cmdViewReports", [this] {
      const std::string address = frmAddIP::GetIP(
          ui(), false, "Enter the IP address that you wish to view the details for:", "Select IP Address");
      if (!address.empty()) frmSpamReportView::ViewReport(ui(), address);
    });
    namespace sm = settings::smtp;
    Bind({
        // The block files are this machine's: no tools for another server.
        {.load = [this] { if (remote()) Enable({&control("cmdIPRemove"), &control("cmdViewReports")}, false); },
         .applies = false},
        {.control = "chkBlockedIPStatus", .setting = &sm::BlockReportedIPAddresses,
         .load =
             [this] {
               // Has to run before the txtExpiry row, whose .after calls follow. The save tests
               // for anything other than 0, so a stored 2 is written back as 1 even without a
               // click.
               value_ = CheckBoxValue(store().number(settings::smtp::BlockReportedIPAddresses));
               chkBlockedIPStatus.setChecked(value_ != 0);
             },
         .apply = [this] { store().setNumber(settings::smtp::BlockReportedIPAddresses, value_ != 0 ? 1 : 0); }},
        {.control = "txtNumReports", .setting = &sm::ReportedIPAddressThreshold,
         .load =
             [this] {
               // Replaces only 0: a stored 8 shows 8, a stored 0 shows 5. The store itself isn't
               // touched until the page is saved.
               const int32_t threshold = store().number(settings::smtp::ReportedIPAddressThreshold);
               txtNumReports.setText(std::to_string(threshold == 0 ? 5 : threshold));
             },
         .apply =
             [this] {
               // Not tied to the check box, so the threshold is stored even when blocking is off.
               // An entry of 0 becomes 5.
               const int16_t threshold = BoxInteger(txtNumReports.text());
               store().setNumber(settings::smtp::ReportedIPAddressThreshold, threshold == 0 ? 5 : threshold);
             }},
        {.control = "txtExpiry", .setting = &sm::ReportedIPAddressExpirationTime,
         .load =
             [this] {
               // The default is applied in minutes, before the conversion: a stored 0 becomes 300
               // and is shown as 5 hours.
               const int32_t expiry = store().number(settings::smtp::ReportedIPAddressExpirationTime);
               txtExpiry.setText(hours(expiry == 0 ? 300 : expiry));
             },
         .apply =
             [this] {
               // 16-bit arithmetic: more than 546 hours overflow.
               const int16_t minutes = Variant::longValue(BoxInteger(txtExpiry.text()) * 60).toInteger();
               // The product is formed in a wider type and then narrowed to 16 bits, where the
               // limit is 32767: 546 hours give 32760 minutes and fit, 547 would give 32820 and
               // don't. An entry of 0 hours is still 0 after multiplying and is stored as 300.
               store().setNumber(settings::smtp::ReportedIPAddressExpirationTime, minutes == 0 ? 300 : minutes);
             },
         .after = [this] { follow(); }},
    });
  }

 private:
  // Called after the last row has loaded and on each accepted click. It goes by value_, so a
  // stored 2 leaves the boxes enabled like a 1. The labels are looked up by name because they have
  // no member of their own.
  void follow() {
    Enable({&txtNumReports, &txtExpiry, &control("lblNumReports"), &control("lblNumReportsExplain"),
            &control("lblExpiry"), &control("lblExpiryUnit")},
           value_ != 0);
  }

  // Both boxes start with "5", but they mean different things: 5 reports, and 5 hours, which the
  // rows hold as 300 minutes. A new default has to be changed here, in the load and in the save.
  // The buttons' names are used by the handlers and by the row that disables them for a remote
  // server.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblIPBlockCaption", .kind = ControlKind::Label,
       .label = "Web mail users can report messages as being spam. The IP address of the party sending such "
                "messages is then recorded, and the SMTP connector can be configured to refuse mail from such IP "
                "addresses.",
       .frame = {8, 8, 350, 56}},
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 68, 350, 96}},
      {.name = "chkBlockedIPStatus", .kind = ControlKind::Check,
       .label = "Refuse e-mail from IP Addresses reported as sending spam", .frame = {16, 80, 330, 20},
       .container = "Frame1"},
      {.name = "lblNumReports", .kind = ControlKind::Label, .label = "Reports required:", .frame = {32, 108, 110, 16},
       .container = "Frame1"},
      {.name = "txtNumReports", .kind = ControlKind::Text, .label = "Reports required:", .frame = {146, 106, 50, 20},
       .text = "5", .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "lblNumReportsExplain", .kind = ControlKind::Label, .label = "(number of reports required to block)",
       .frame = {202, 108, 150, 16}, .container = "Frame1"},
      {.name = "lblExpiry", .kind = ControlKind::Label, .label = "Expire after:", .frame = {32, 134, 110, 16},
       .container = "Frame1"},
      {.name = "txtExpiry", .kind = ControlKind::Text, .label = "Expire after:", .frame = {146, 132, 50, 20},
       .text = "5", .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "lblExpiryUnit", .kind = ControlKind::Label, .label = "hours", .frame = {202, 134, 60, 16},
       .container = "Frame1"},
      {.name = "Frame2", .kind = ControlKind::Frame, .label = "Blocked Address Management", .frame = {8, 172, 350, 90}},
      {.name = "cmdIPRemove", .kind = ControlKind::Button, .label = "&Remove IP...", .frame = {16, 190, 100, 24},
       .container = "Frame2"},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Remove an IP address that is being blocked.",
       .frame = {124, 194, 226, 16}, .container = "Frame2"},
      {.name = "cmdViewReports", .kind = ControlKind::Button, .label = "&View Report...", .frame = {16, 224, 100, 24},
       .container = "Frame2"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "View the details of an IP address that was blocked.",
       .frame = {124, 228, 226, 16}, .container = "Frame2"},
  };
  // Bound once the base class has built the controls, and so ready for the handlers and rows set
  // up in the constructor.
  Control& chkBlockedIPStatus = control("chkBlockedIPStatus");
  Control& txtNumReports = control("txtNumReports");
  Control& txtExpiry = control("txtExpiry");
  int32_t value_ = 0;  // the check box's value (2 shows as ticked)
};

}  // namespace

std::unique_ptr<PropertyPage> MakeIPBlockingPage() { return std::make_unique<ppgIPBlocklist>(); }

}  // namespace zv::console::ext
