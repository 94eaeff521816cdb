// ppgSMTPOptions, the "General" page: the local domain, the host name, the
// DNS servers, the notification sender and the NTLM and CRAM-MD5 entries of
// the SASL list ("Code" of Extensions\AUTH, on the sheet's server, with
// "CRAM-MD5 Authentication Enabled" beside it).
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_checks.h"
#include "admin/smtp/smtp_queue.h"

namespace zv::console::ext {
namespace {

class ppgSMTPOptions : public SmtpPage {
 public:
  ppgSMTPOptions() : SmtpPage("ppgSMTPOptions", kControls, "zvhelp.chm::/smtpgeneral.htm") {
    for (const char* box : {"txtLocalDomainName", "txtHostname", "txtDNS", "txtBadMailAddress"})
      onChange(box, [this] { Changed(true); });
    for (const char* box : {"chkNTLM", "chkCRAM"}) onClick(box, [this] { Changed(true); });
  }

  void Initialize(PageData& data) override {
    try {
      Bind(data);
      txtLocalDomainName.setText(text("LocalDomainName"));
      txtHostname.setText(text("SMTPHostName"));
      txtDNS.setText(text("LocalDNSServerList"));
      txtBadMailAddress.setText(text("BadMailNotificationSenderAddress"));
      chkNTLM.setChecked(smtp().HasAuthMechanism("NTLM", server_));
      chkCRAM.setChecked(smtp().HasAuthMechanism("CRAM-MD5", server_));
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error getting advanced SMTP options:") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error");
    }
  }

  void ApplyChanges() override {
    if (!bound()) return;
    const std::string domain = TrimBlanks(txtLocalDomainName.text());
    const std::string host = TrimBlanks(txtHostname.text());
    const std::string& address = txtBadMailAddress.text();
    auto refuse = [this](Control& box, const std::string& message) {
      Refuse(box, message, MsgIcon::Warning, "Error");
    };
    try {
      if (domain.empty()) return refuse(txtLocalDomainName, "You need to enter a local domain name.");
      if (!IsValidDomainName(domain))
        return refuse(txtLocalDomainName, "You need to enter a valid domain name for the Local Domain Name.");
      if (host.empty()) return refuse(txtHostname, "You need to enter a default mail domain name.");
      if (!IsValidDomainName(host)) return refuse(txtHostname, "The host name needs to be a valid domain name.");
      if (txtDNS.text().find(',') != std::string::npos)
        return refuse(txtDNS,
                      "Invalid DNS server address. If you have multiple addresses, separate them with a space.");
      if (TrimBlanks(address).empty())
        return refuse(txtBadMailAddress,
                      "You need to enter the sender email address of notification messages (usually postmaster@" +
                          txtLocalDomainName.text() + ")");
      if (!IsValidEmailAddress(address))
        return refuse(txtBadMailAddress, "The notification sender email address is not valid.");
      std::string postoffice, destination;
      if (!GetAddressMapping(address, server_, postoffice, destination))
        return refuse(txtBadMailAddress,
                      "The notification email address must be a valid address that has been configured for one of "
                      "the local domains hosted within this Zelvane server.");
      setText("LocalDomainName", domain);
      setText("SMTPHostName", host);
      setText("LocalDNSServerList", txtDNS.text());
      setText("BadMailNotificationSenderAddress", address);
      if (chkNTLM.checked()) smtp().AddAuthMechanism("NTLM", server_);
      else smtp().RemoveAuthMechanism("NTLM", server_);
      if (chkCRAM.checked()) smtp().AddAuthMechanism("CRAM-MD5", server_);
      else smtp().RemoveAuthMechanism("CRAM-MD5", server_);
      setNumber("CRAMMD5AuthenticationEnabled", OnOff(chkCRAM));
      RestartNotice(MsgIcon::Warning);
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving advanced SMTP options:") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error");
    }
  }

 private:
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
