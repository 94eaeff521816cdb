// ppgSMTPOptions, the "General" page: the local domain, the host name, the
// DNS servers, the notification sender and the NTLM and CRAM-MD5 entries of
// the SASL list ("Code" of Extensions\AUTH, on the sheet's server, with
// "CRAM-MD5 Authentication Enabled" beside it).
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_checks.h"
#include "admin/smtp/smtp_queue.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// Blanks at either end don't count against a name, so " example.com " passes; the rows that store
// the two names carry .trimmed to match. A blank box fails here as well, but notBlank stands ahead
// of this check in both lists, with a message of its own.
bool isDomain(const Control& box) {
  const std::string name = TrimBlanks(box.text());
  return !name.empty() && IsValidDomainName(name);
}

// Each text box appears twice in the rows: first with checks only and .loads off, then with the
// setting it shows and stores. Keep the two groups apart when adding a box, since a check placed
// among the storing rows could refuse a page that is already half written. An empty txtDNS is
// accepted, as its one check looks for a comma and nothing else.
class ppgSMTPOptions : public SmtpPage {
 public:
  // The base class gets kControls first, then the Control references below are bound, and only
  // then does this body run. That order is what lets the body hand chkNTLM and chkCRAM to
  // mechanism.
  ppgSMTPOptions()
      : SmtpPage("ppgSMTPOptions", kControls, "zvhelp.chm::/smtpgeneral.htm",
                 {.loading = {.text = "Error getting advanced SMTP options:"},
                  .saving = {.text = "Error saving advanced SMTP options:"}}) {
    // Passing true marks the edit as one that takes effect only after a restart.
    for (const char* box : {"txtLocalDomainName", "txtHostname", "txtDNS", "txtBadMailAddress"})
      onChange(box, [this] { Changed(true); });
    for (const char* box : {"chkNTLM", "chkCRAM"}) onClick(box, [this] { Changed(true); });
    auto notBlank = [](const Control& box) { return !TrimBlanks(box.text()).empty(); };
    // Works on its own copy of the check and returns it, so icon and title are set in one place
    // for the refusals of all four boxes.
    auto refusal = [](RowCheck check) {
      check.icon = MsgIcon::Warning;
      check.title = "Error";
      return check;
    };
    namespace sm = settings::smtp;
    // Every check comes before the first write.
    Bind({
        {.control = "txtLocalDomainName",
         .checks = {refusal({.passes = notBlank, .message = "You need to enter a local domain name."}),
                    refusal({.passes = isDomain,
                             .message = "You need to enter a valid domain name for the Local Domain Name."})},
         .loads = false},
        {.control = "txtHostname",
         .checks = {refusal({.passes = notBlank, .message = "You need to enter a default mail domain name."}),
                    refusal({.passes = isDomain, .message = "The host name needs to be a valid domain name."})},
         .loads = false},
        {.control = "txtDNS",
         .checks = {refusal({.passes = [](const Control& box) { return box.text().find(',') == std::string::npos; },
                             .message = "Invalid DNS server address. If you have multiple addresses, separate them "
                                        "with a space."})},
         .loads = false},
        {.control = "txtBadMailAddress",
         .checks = {refusal({.passes = notBlank,
                             .messageOf =
                                 [this] {
                                   return "You need to enter the sender email address of notification messages "
                                          "(usually postmaster@" +
                                          txtLocalDomainName.text() + ")";
                                 }}),
                    refusal({.passes = [](const Control& box) { return IsValidEmailAddress(box.text()); },
                             .message = "The notification sender email address is not valid."}),
                    refusal({.passes =
                                 [this](const Control& box) {
                                   // The call has to have somewhere to put its two results, but
                                   // they are dropped: only whether server_ has a mapping for the
                                   // address decides the check.
                                   std::string postoffice, destination;
                                   return GetAddressMapping(box.text(), server_, postoffice, destination);
                                 },
                             .message = "The notification email address must be a valid address that has been "
                                        "configured for one of the local domains hosted within this Zelvane "
                                        "server."})},
         .loads = false},
        {.control = "txtLocalDomainName", .setting = &sm::LocalDomainName, .shown = Shown::Text, .trimmed = true},
        {.control = "txtHostname", .setting = &sm::HostName, .shown = Shown::Text, .trimmed = true},
        {.control = "txtDNS", .setting = &sm::LocalDNSServerList, .shown = Shown::Text},
        {.control = "txtBadMailAddress", .setting = &sm::BadMailNotificationSenderAddress, .shown = Shown::Text},
        mechanism(chkNTLM, "NTLM"),
        mechanism(chkCRAM, "CRAM-MD5"),
        {.control = "chkCRAM", .setting = &sm::CRAMMD5AuthenticationEnabled, .shown = Shown::Check,
         .loads = false},
        RestartRow(MsgIcon::Warning),
    });
  }

 private:
  // A mechanism of the SASL list as a check box.
  BoundRow mechanism(Control& box, const char* name) {
    // The row names neither a control nor a setting, because the state is one entry in a list and
    // not a value of its own. The box is captured by reference and the name as a bare pointer, so
    // pass a control of this page and a string literal. For CRAM-MD5 a further row writes the
    // separate flag with .loads off: the tick comes from the list alone, and saving brings the
    // flag into line with it.
    return {.load = [this, &box, name] { box.setChecked(smtp().HasAuthMechanism(name, server_)); },
            .apply = [this, &box, name] {
              // Goes by the box as it is now, without comparing it with what was loaded, so an
              // unticked box asks for removal even if it was never ticked.
              if (box.checked()) smtp().AddAuthMechanism(name, server_);
              else smtp().RemoveAuthMechanism(name, server_);
            }};
  }

  // The names are the keys that control(), the handlers and the rows look up, so a rename has to
  // be made in all of them. Positions count from the page and not from the container:
  // fraAuthentication starts at 256 and its boxes sit at 274 and 298, so moving a frame means
  // moving its contents too.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraGeneral", .kind = ControlKind::Frame, .label = "General", .frame = {8, 8, 340, 240}},
      {.name = "lblLocalDomainName", .kind = ControlKind::Label, .label = "Local Domain Name (e.g. example.com):",
       .frame = {16, 24, 320, 16}, .container = "fraGeneral"},
      {.name = "txtLocalDomainName", .kind = ControlKind::Text, .label = "Local Domain Name (e.g. example.com):",
       .frame = {16, 42, 320, 20}, .container = "fraGeneral"},
      {.name = "lblHostname", .kind = ControlKind::Label,
       .label = "Default mail domain name (e.g. mail.example.com):", .frame = {16, 70, 320, 16},
       .container = "fraGeneral"},
      {.name = "txtHostname", .kind = ControlKind::Text, .label = "Default mail domain name (e.g. mail.example.com):",
       .frame = {16, 88, 320, 20}, .container = "fraGeneral"},
      {.name = "lblDNS", .kind = ControlKind::Label,
       .label = "DNS Address(es). If entering multiple, separate each entry with a space:",
       .frame = {16, 116, 320, 28}, .container = "fraGeneral"},
      {.name = "txtDNS", .kind = ControlKind::Text,
       .label = "DNS Address(es). If entering multiple, separate each entry with a space:",
       .frame = {16, 146, 320, 20}, .container = "fraGeneral"},
      {.name = "lblBadMailAddress", .kind = ControlKind::Label,
       .label = "Specify the email address when sending notifications. This address must be a local address:",
       .frame = {16, 174, 320, 28}, .container = "fraGeneral"},
      {.name = "txtBadMailAddress", .kind = ControlKind::Text,
       .label = "Specify the email address when sending notifications. This address must be a local address:",
       .frame = {16, 204, 320, 20}, .container = "fraGeneral"},
      {.name = "fraAuthentication", .kind = ControlKind::Frame, .label = "Authentication Types",
       .frame = {8, 256, 340, 72}},
      {.name = "chkNTLM", .kind = ControlKind::Check, .label = "Enable NTLM authentication",
       .frame = {16, 274, 300, 20}, .container = "fraAuthentication"},
      {.name = "chkCRAM", .kind = ControlKind::Check, .label = "Enable CRAM-MD5 authentication",
       .frame = {16, 298, 300, 20}, .container = "fraAuthentication"},
  };
  // These references point at controls the base class built from kControls, so they are valid only
  // after its constructor has run.
  Control& txtLocalDomainName = control("txtLocalDomainName");
  Control& txtHostname = control("txtHostname");
  Control& txtDNS = control("txtDNS");
  Control& txtBadMailAddress = control("txtBadMailAddress");
  Control& chkNTLM = control("chkNTLM");
  Control& chkCRAM = control("chkCRAM");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeGeneralPage() { return std::make_unique<ppgSMTPOptions>(); }

}  // namespace zv::console::ext
