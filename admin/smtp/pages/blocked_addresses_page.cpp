// The "Blocked Addresses" page (ppgBlockedAddresses): address maps
// [SMTP:x] -> [SF:SYSTEM/BLOCKED] of account SYSTEM, status 2, added and
// removed at once.
#include <strings.h>

#include "admin/console/address_text.h"
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/list_editor.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_checks.h"

namespace zv::console::ext {
namespace {

// Shows the blocked addresses and edits them straight in the address maps, so nothing waits for
// the page to be applied. The list editor drives the work through callbacks: it asks for an
// address, has blockable check it, has block store it, and removes a map when a row is dropped.
// Loading walks the maps by status, and that status ties it to block, which writes the same
// number. Each load or add builds its own map object for the page's server.
class ppgBlockedAddresses : public SmtpPage {
 public:
  ppgBlockedAddresses()
      : SmtpPage("ppgBlockedAddresses", kControls, "zvhelp.chm::/smtpblockedaddresses.htm",
                 {.loading = {}, .saving = {}}),
        editor_(*this,
                {.list = "lstBlocked",
                 .add = "cmdAdd",
                 .remove = "cmdRemove",
                 .ask = [this] { return frmRedirectionAddress::GetAddress(ui(), "Enter an email-address to block:",
                                                                         "Block address"); },
                 .accept = [this](const std::string& address) { return blockable(address); },
                 .store = [this](const std::string& address) { return block(address); },
                 // Not reported: a map that stays shows again at the next opening.
                 .drop =
                     [this](const std::string& address) {
                       try {
                         // The address goes in bare, in the form the list rows hold, without the
                         // [SMTP:...] wrapper that block adds for itself.
                         RemoveAddressMapping(address, server_);
                       } catch (const std::exception&) {
                       }
                     },
                 .confirm = "Are you sure you wish to remove the address selected in the list above?",
                 .confirmTitle = "Remove address",
                 .failed =
                     [this](const std::exception& e) { ui().MsgBox(e.what(), MsgButtons::Ok, MsgIcon::Error, "Error"); }}) {
    // The blocked addresses are maps of the address map, not settings.
    Bind({{.load = [this] { loadBlocked(); }, .applies = false}});
  }

 private:
  void loadBlocked() {
    // One object serves the whole walk, because FindNextAddressMap carries on the search that
    // FindFirstAddressMap began on it.
    BoundObject map = addressMap();
    // The fields serve both as search terms and as the place where a found map is read. Only
    // Status gets a value, so the search rests on 2, the status that block writes.
    auto filter = [&] {
      for (const char* name : {"Account", "DestinationAddress", "Scope", "SourceAddress"}) map.setText(name, "");
      map.setNumber("Status", 2);
    };
    filter();
    // Only a return of 1 means a map was found; anything else ends the walk, and with no blocked
    // address the body never runs.
    for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
      // The source address must be read before filter() runs, which blanks that field for the next
      // search.
      lstBlocked.addItem(StripSMTPAddress(map.text("SourceAddress")));
      filter();
    }
  }

  BoundObject addressMap() const {
    // strcasecmp gives 0 on a match, so "localhost" in any case passes false and any other server
    // name passes true.
    return BoundObject("ZVAOAM.AddressMap", server_, strcasecmp(server_.c_str(), "LOCALHOST") != 0);
  }

  // The checks run from cheap to costly and the first failure ends them. The syntax check has to
  // come first, because the domain check relies on there being a part after the "@".
  bool blockable(const std::string& address) {
    // Returns false so that each failed check can show its message and reject the address in one
    // statement.
    auto warn = [this](const std::string& text, const char* title) {
      ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, title);
      return false;
    };
    if (!CheckEmailAddressSyntax(address)) return warn("You need to enter a valid email address.", "Warning");
    if (!DomainExists(GetField(address, "@", 2), server_))
      return warn("You can only add blocked addresses for local domains.", "Warning");
    // Filled by GetAddressMapping when it finds a map, and used only to tell the administrator
    // where the address is in use.
    std::string postoffice, destination;
    if (GetAddressMapping(address, server_, postoffice, destination))
      return warn("The email address you wish to add is already being used in postoffice " + postoffice +
                      " (mapped to: " + destination + "). If you wish to block this address please " +
                      "remove the address from the postoffice first.",
                  "Error");
    return true;
  }

  bool block(const std::string& address) {
    BoundObject map = addressMap();
    map.setText("Account", "SYSTEM");
    map.setText("SourceAddress", "[SMTP:" + address + "]");
    map.setText("DestinationAddress", "[SF:SYSTEM/BLOCKED]");
    map.setText("Scope", "");
    map.setNumber("Status", 2);
    if (map.call("AddAddressMap") == 1) return true;
    ui().MsgBox("Failed to add blocked address", MsgButtons::Ok, MsgIcon::Error, "Error");
    return false;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Blocked SMTP Addresses", .frame = {8, 8, 350, 300}},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "These addresses will be blocked by the SMTP service. Only addresses for local domains will be "
                "accepted.",
       .frame = {16, 24, 330, 32}, .container = "Frame1"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "SMTP Addresses:", .frame = {16, 62, 200, 16},
       .container = "Frame1"},
      {.name = "lstBlocked", .kind = ControlKind::List, .label = "SMTP Addresses:", .frame = {16, 80, 230, 210},
       .container = "Frame1"},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {256, 80, 84, 24},
       .container = "Frame1"},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {256, 110, 84, 24},
       .container = "Frame1"},
  };
  Control& lstBlocked = control("lstBlocked");
  // Its callbacks capture the page, and it finds its list and buttons by name, so those names must
  // match the entries in kControls.
  ListEditor editor_;
};

}  // namespace

// The page class is local to this source file, so other code can create it only through this
// function.
std::unique_ptr<PropertyPage> MakeBlockedAddressesPage() { return std::make_unique<ppgBlockedAddresses>(); }

}  // namespace zv::console::ext
