// The "DNS Blacklisting" page (ppgDNSBlacklists), this machine's only: DNS
// blacklisting of connections and URL blacklisting of message bodies, each
// switched on, its action, and the services it uses (by display name: the
// "Status" and "SURBL Status" flags of every service, rewritten at apply,
// then the processing order rebuilt).
#include "admin/console/list_editor.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/dns_blacklist.h"
#include "common/settings/tables/smtp.h"
#include "platform/registry.h"

namespace zv::console::ext {

namespace {

// Edits two blacklist setups side by side, one for connecting addresses and one for links in
// message bodies. The rows load from top to bottom: the action combos get their entries first,
// then the stored values select among them, then each list is filled from the services whose flag
// is set. Adding and removing only changes the lists on the page. Apply turns each list back into
// a flag on every service and rebuilds the processing order last. The empty server argument used
// throughout addresses this machine.
class ppgDNSBlacklists : public SmtpPage {
 public:
  ppgDNSBlacklists()
      : SmtpPage("ppgDNSBlacklists", kControls, "zvhelp.chm::/smtprdns.htm",
                 {.loading = {.text = "Error reading blacklist options"},
                  .saving = {.text = "Error saving blacklist settings: "}}),
        addresses_(*this, editor("lstDNSBlacklist", "cmdAddRBL", "cmdRemoveRBL")),
        domains_(*this, editor("lstSURBLBlacklist", "cmdAddSURBL", "cmdRemoveSURBL")) {
    onClick("chkEnableRBL", [this] {
      Changed(true);
      Enable({&control("cboRBLAction"), &lstDNSBlacklist, &control("cmdAddRBL")}, true);
      // Remove is left out of the group above because it needs a highlighted row: index 0 or
      // higher turns it on, -1 keeps it off.
      control("cmdRemoveRBL").setEnabled(lstDNSBlacklist.listIndex() >= 0);
    });
    onClick("chkEnableXBL", [this] {
      Changed(true);
      Enable({&control("cboXBLAction"), &lstSURBLBlacklist}, true);
      control("cmdRemoveSURBL").setEnabled(lstSURBLBlacklist.listIndex() >= 0);
    });
    for (const char* box : {"cboRBLAction", "cboXBLAction"}) onClick(box, [this] { Changed(true); });
    onClick("cmdConfigure", [this] { frmBlacklistEdit::EditLists(ui(), smtp(), ""); });
    namespace sm = settings::smtp;
    // The switches, the actions and the lists are this machine's.
    Bind({
        {.load =
             [this] {
               // This row must stay ahead of the two action rows, because they select by index and
               // the entries have to exist by then. It has nothing to store, hence no apply.
               Control& rbl = control("cboRBLAction");
               for (const char* item : {"Don't accept the email", "Mark the email as spam"}) rbl.addItem(item);
               // Entry 0 is the fallback that stands when the action row below does not pick
               // another.
               rbl.setListIndex(0);
               Control& xbl = control("cboXBLAction");
               // The position of these entries is their meaning to the code: the switch in the
               // load below and kModes in its apply both depend on this order.
               for (const char* item : {"Mark the email as spam", "Don't accept the email", "Replace the link"})
                 xbl.addItem(item);
               xbl.setListIndex(0);
             },
         .applies = false},
        {.control = "chkEnableRBL", .setting = &settings::dns_blacklist::Enabled,
         .load = [this] { control("chkEnableRBL").setChecked(smtp().GetDNSBlacklistingEnabled() != 0); },
         .apply = [this] { smtp().SetDNSBlacklistingEnabled(OnOff(control("chkEnableRBL"))); }},
        {.control = "cboRBLAction", .setting = &sm::RDNSHandlingMode,
         .load =
             [this] {
               // Only 1 needs a step, since entry 0 is already selected. Any other stored value,
               // such as 5, therefore shows as "Don't accept the email" and is written back as 0
               // at apply.
               if (smtp().number("RDNSHandlingMode", "") == 1) control("cboRBLAction").setListIndex(1);
             },
         .apply =
             [this] {
               // Index 1 stores 1; index 0 and a combo without a selection both store 0.
               smtp().setNumber("RDNSHandlingMode", control("cboRBLAction").listIndex() == 1 ? 1 : 0, "");
             }},
        {.control = "chkEnableXBL", .setting = &sm::URISBLStatus,
         .load = [this] { control("chkEnableXBL").setChecked(smtp().GetURISBLStatus() != 0); },
         .apply = [this] { smtp().SetURISBLStatus(OnOff(control("chkEnableXBL"))); }},
        // The entries mean 3 (spam), 0 (refuse) and 2 (replace the link).
        {.control = "cboXBLAction", .setting = &sm::URISBLMode,
         .load =
             [this] {
               Control& xbl = control("cboXBLAction");
               // The stored numbers do not follow the order of the entries, so each is mapped by
               // hand. An unlisted value such as 1 keeps entry 0, and apply then stores it as 3.
               switch (smtp().number("URISBLMode", "")) {
                 case 0: xbl.setListIndex(1); break;
                 case 2: xbl.setListIndex(2); break;
                 case 3: xbl.setListIndex(0); break;
                 default: break;
               }
             },
         .apply =
             [this] {
               // Indexed by combo entry and the inverse of the switch above: entry 0 gives 3,
               // entry 1 gives 0, entry 2 gives 2. A new entry needs a change in the item list,
               // the switch, this table and the bound check below.
               static constexpr int32_t kModes[] = {3, 0, 2};
               const int mode = control("cboXBLAction").listIndex();
               // With no selection the index is -1; falling back to entry 0 stores 3 and avoids
               // reading outside the array.
               smtp().setNumber("URISBLMode", kModes[mode >= 0 && mode < 3 ? mode : 0], "");
             }},
        {.load =
             [this] {
               // The second argument picks the flag: false for connection checks, true for URL
               // checks.
               fill(lstDNSBlacklist, false);
               fill(lstSURBLBlacklist, true);
             },
         .apply =
             [this] {
               storeList(lstDNSBlacklist, false);
               storeList(lstSURBLBlacklist, true);
               // Has to follow both storeList calls, so that the order is rebuilt from the new
               // flags and not from the old ones.
               smtp().RebuildDNSBlacklistProcessingOrder("");
             }},
        RestartRow(MsgIcon::Information),
    });
  }

 private:
  // The two flags are separate, so one service can appear in both lists. Only a flag of exactly 1
  // counts as selected. Rows hold display names, which storeList later matches against the
  // services again.
  void fill(Control& list, bool urls) {
    list.clearItems();
    for (const std::string& key : BlacklistServiceKeys(ui()))
      if ((urls ? smtp().GetDNSBlacklistSURBLStatus(key, "") : smtp().GetDNSBlacklistStatus(key, "")) == 1)
        list.addItem(smtp().GetDNSBlacklistName(key));
    if (list.listCount() > 0) list.setListIndex(0);
  }

  // Rewrites the flag of each service, not just of the listed ones, because a removed row leaves
  // no other trace. With two services and only the second in the list, the first gets 0 and the
  // second 1. An empty list thus switches all of them off.
  void storeList(const Control& list, bool urls) {
    // Without the parent key there is no service to flag, so the list is not stored; the caller
    // gets no result and carries on with its next step.
    if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, kDnsBlacklistKey)) {
      ui().MsgBox("Not configured for any blacklists.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
    for (const std::string& key : zv::reg::subkeys(zv::reg::Hive::LocalMachine, kDnsBlacklistKey)) {
      // findItem gives the row, so 0 is a hit and only a negative value means the service is not
      // listed. Matching goes by display name, so two services with the same name would get the
      // same flag.
      const int32_t on = list.findItem(smtp().GetDNSBlacklistName(key)) >= 0 ? 1 : 0;
      if (urls) smtp().SetDNSBlacklistSURBLStatus(key, on, "");
      else smtp().SetDNSBlacklistStatus(key, on, "");
    }
  }

  // A list of blacklists: each named once, chosen in the selection dialog.
  ListEditorSpec editor(const char* list, const char* add, const char* remove) {
    // Runs while the page's members are still being built, so it may only pass on its arguments
    // and capture this; the callbacks read the page later. No store or drop callback is given,
    // which is why edits stay in the list until apply. A cancelled selection dialog returns "".
    return {.list = list,
            .add = add,
            .remove = remove,
            .ask = [this] { return frmBlacklistSelection::SelectBlacklist(ui(), smtp(), ""); },
            .unique = true,
            .selectionEnablesRemove = true,
            .edited = [this] { Changed(); }};
  }

  // Both Remove buttons start disabled, since no row is highlighted before the lists are filled.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 8, 400, 170}},
      {.name = "chkEnableRBL", .kind = ControlKind::Check, .label = "Enable DNS blacklisting",
       .frame = {16, 8, 200, 20}, .container = "Frame1"},
      {.name = "Label3", .kind = ControlKind::Label,
       .label = "DNS blacklists checks IP address of connections against a DNS blacklist to determine whether the "
                "email is spam.",
       .frame = {16, 30, 380, 32}, .container = "Frame1"},
      {.name = "cboRBLAction", .kind = ControlKind::Combo, .label = "Action when detected:",
       .frame = {150, 66, 240, 20}, .container = "Frame1"},
      {.name = "Label5", .kind = ControlKind::Label, .label = "Selected DNS blacklists:", .frame = {16, 92, 200, 16},
       .container = "Frame1"},
      {.name = "lstDNSBlacklist", .kind = ControlKind::List, .label = "Selected DNS blacklists:",
       .frame = {16, 110, 280, 54}, .container = "Frame1"},
      {.name = "cmdAddRBL", .kind = ControlKind::Button, .label = "Add...", .frame = {306, 110, 84, 24},
       .container = "Frame1"},
      {.name = "cmdRemoveRBL", .kind = ControlKind::Button, .label = "Remove", .frame = {306, 140, 84, 24},
       .enabled = false, .container = "Frame1"},
      {.name = "Frame2", .kind = ControlKind::Frame, .frame = {8, 186, 400, 170}},
      {.name = "chkEnableXBL", .kind = ControlKind::Check, .label = "Enable URL Blacklisting",
       .frame = {16, 8, 200, 20}, .container = "Frame2"},
      {.name = "Label4", .kind = ControlKind::Label,
       .label = "URL filtering will check URLs in the body of emails against DNS blacklists to determine whether "
                "it is spam.",
       .frame = {16, 30, 380, 32}, .container = "Frame2"},
      {.name = "cboXBLAction", .kind = ControlKind::Combo, .label = "Action when detected:",
       .frame = {150, 66, 240, 20}, .container = "Frame2"},
      {.name = "Label6", .kind = ControlKind::Label, .label = "Selected URL blacklists:", .frame = {16, 92, 200, 16},
       .container = "Frame2"},
      {.name = "lstSURBLBlacklist", .kind = ControlKind::List, .label = "Selected URL blacklists:",
       .frame = {16, 110, 280, 54}, .container = "Frame2"},
      {.name = "cmdAddSURBL", .kind = ControlKind::Button, .label = "Add...", .frame = {306, 110, 84, 24},
       .container = "Frame2"},
      {.name = "cmdRemoveSURBL", .kind = ControlKind::Button, .label = "Remove", .frame = {306, 140, 84, 24},
       .enabled = false, .container = "Frame2"},
      {.name = "cmdConfigure", .kind = ControlKind::Button, .label = "Configure blacklists...",
       .frame = {8, 364, 160, 24}},
  };
  // A reference to the control itself, so the page's load and apply code and the list editor work
  // on the same rows.
  Control& lstDNSBlacklist = control("lstDNSBlacklist");
  Control& lstSURBLBlacklist = control("lstSURBLBlacklist");
  // Two editors from one recipe, each bound to its own list and pair of buttons, so adding to one
  // list leaves the other alone.
  ListEditor addresses_;
  ListEditor domains_;
};

}  // namespace

// The only way for other code to get this page, whose class is local to this source file.
std::unique_ptr<PropertyPage> MakeDNSBlacklistsPage() { return std::make_unique<ppgDNSBlacklists>(); }

}  // namespace zv::console::ext
