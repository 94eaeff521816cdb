// The SMTP sheet's pages and the dialogs they open.
//
// PAGE LIFE (SmtpPage). Initialize takes the sheet's clsPPG and its Domain
// as the server, clears the loaded and restart flags and fills the controls
// through the SMTP settings (smtp_settings.h) for that server; events raised
// while filling mark nothing, but their enabling logic runs. After loading,
// an edit marks the page changed (and sets the restart flag where the page
// says so). Apply runs the page's checks and writes in its order; a refused
// check shows its box, marks the page changed, moves the focus and stops,
// and what was written before stays written. A page that announces restarts
// shows "The changes you have made require a restart of the SMTP service
// before they become active." once per sheet (clsPPG SMTPDone), when its
// restart flag is set; the flag is never cleared.
//
// Pages, by class: ppgSMTPOptions (General), ppgAdvSMTPOptions (Advanced
// SMTP), ppgDelivery, ppgSmartHost, ppgLogging, ppgSPF, ppgAuthentication
// (Relay), ppgSecurityv2 (Security), ppgInboundv2 (Inbound), ppgOutbound,
// ppgIPBlocklist (IP Blocking), ppgGreylisting, ppgWhitelist,
// ppgBlockedAddresses, ppgDNSBlacklists (this machine's sheet only).
//
// Dialogs:
//   frmAddIP.GetIP             an IPv4 address (or pattern) typed and checked
//   frmDomainLiterals          "Local IP Addresses", written at its OK
//   frmAccessControl           the "SMTP" (CONNECT) and "RELAY" exception
//                              lists of ZVAOSM.Access and their defaults,
//                              every change stored at once
//   frmAuthenticationMethod    the relay page's method and fixed account
//   frmRelayWarning            asks before relay is turned off
//   frmSpamReport(View)        an address's spam block files removed or shown
//   frmRedirectionAddress      one e-mail address
//   frmBlacklistSelection      one of this machine's DNS blacklist services
//   frmBlacklistEdit           the services defined, edited and removed
//
// Stored passwords ("Outbound Password", "SMTP Connector Password") sit in
// password boxes, whose text never leaves the host: a front end sees only
// that one is set, and an apply without typing writes the stored one again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console/property_sheet.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

class SMTPConnectorSettings;

// The page of a class name; null for a class this folder does not build.
std::unique_ptr<PropertyPage> MakeSmtpPage(const std::string& pageClass);

struct frmAddIP {
  // The trimmed address, or "" when cancelled.
  static std::string GetIP(Ui& ui, bool allowWildcards, const std::string& caption = "",
                           const std::string& title = "");
};

struct frmDomainLiterals {
  static void SetLiterals(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& host);
};

struct frmAccessControl {
  static void SetAccess(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& listType,
                        const std::string& server);
  static void SetIPs(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& server);
};

struct frmAuthenticationMethod {
  // 1, 2 or 3 after OK (3 hands back the user name and password as typed);
  // 0 otherwise, the arguments left as they were.
  static int16_t GetAuthentication(Ui& ui, int32_t method, std::string& userName, std::string& password);
};

struct frmRelayWarning {
  static bool TurnOffRelay(Ui& ui);
};

// The block files of one address on this machine.
struct frmSpamReport {
  static void RemoveIP(Ui& ui, const std::string& address);
  // 1 when the system block file was there and is gone.
  static int32_t RemoveIPFromBlockList(Ui& ui, const std::string& address);
};

struct frmSpamReportView {
  static void ViewReport(Ui& ui, const std::string& address);
};

struct frmRedirectionAddress {
  // The address typed, after OK; "" when cancelled.
  static std::string GetAddress(Ui& ui, const std::string& prompt, const std::string& title);
};

// The DNS blacklist services, always in this machine's registry (server ""
// for the values that take one).
struct frmBlacklistSelection {
  // The chosen service's name; "" when none was chosen.
  static std::string SelectBlacklist(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& server);
};

struct frmBlacklistEdit {
  static void EditLists(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& server);
};

}  // namespace zv::console::ext
