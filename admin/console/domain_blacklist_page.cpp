// ppgDomainBlacklist, the Blacklist tab of a domain's sheet: the sender
// domains barred from mailing the domain, replaced whole on apply.
// frmDomainAdd ("Add Domain") asks for one name.
//
// An empty domain name is never used as a filter: in the provider's query
// it matches every entry of the postoffice. On the new-domain sheet the tab
// starts empty and, at apply, takes the name General stored once it made
// the domain in the same apply; without one nothing is written.
#include "admin/console/console_page.h"
#include "admin/console/property_pages.h"

namespace zv::console {
namespace {

// Asks for one domain name. The form closes through OK only with a name that passes
// IsValidDomainName; otherwise it stays open with the text kept for correction.
class DomainAddForm : public Form {
 public:
  DomainAddForm() : Form("frmDomainAdd", "Add Domain", kControls) {
    onClick("cmdOK", [this] {
      if (!IsValidDomainName(txtIP.text())) {
        ui().MsgBox("This is not a valid domain name. Please change.", MsgButtons::Ok, MsgIcon::Warning, "Error");
        txtIP.setFocus();
        return;
      }
      result = txtIP.text();
      Unload();
    });
    onClick("cmdCancel", [this] {
      result.clear();
      Unload();
    });
  }
  void Load() override { IsTabKeyPressed(); }

  // Read by GetDomain after the form has closed; empty unless OK accepted a name.
  std::string result;

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Enter the domain name you wish to blacklist.",
       .frame = {12, 12, 300, 20}},
      {.name = "txtIP", .kind = ControlKind::Text, .frame = {12, 40, 300, 20}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {152, 72, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 72, 76, 24},
       .isCancel = true},
  };
  Control& txtIP = control("txtIP");
};

// Edits work on lstDomains alone; the provider is touched only by the load in Initialize and the
// rewrite in ApplyChanges. Two flags link them: loaded_ lets edits count, and unchanged_ lets an
// apply without edits return at once.
class ppgDomainBlacklist : public ConsolePage {
 public:
  explicit ppgDomainBlacklist(Zelvane& console)
      : ConsolePage(console, "ppgDomainBlacklist", kControls, "zvhelp.chm::/creatingadomain.htm") {
    onClick("cmdAdd", [this] {
      const std::string name = GetDomain();
      // Cancelled: the list is not changed and the sheet is not marked as edited.
      if (name.empty()) return;
      lstDomains.addItem(name);
      edited();
    });
    onClick("cmdRemove", [this] {
      const int selected = lstDomains.listIndex();
      if (selected < 0) return;
      lstDomains.removeItem(selected);
      // Disabled until a click selects another entry, so Remove is not offered without a
      // selection.
      cmdRemove.setEnabled(false);
      edited();
    });
    onClick("lstDomains", [this] {
      if (lstDomains.listIndex() >= 0) cmdRemove.setEnabled(true);
    });
  }

  void Initialize(PageData& data) override {
    try {
      // While this is false, edited() does nothing, so filling the list does not mark the page as
      // changed.
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      context_ = &context;
      postoffice_ = context["postoffice"];
      domain_ = context["domain"];
      host_ = context["host"];
      unchanged_ = true;
      if (!domain_.empty()) {
        BoundObject list("ZVAOSM.Blacklist", host_);
        setFilter(list, "", -1);
        for (int32_t found = list.call("FindFirstBlacklist"); found == 1; found = list.call("FindNextBlacklist")) {
          lstDomains.addItem(list.text("BannedDomainName"));
          // BannedDomainName serves both as filter and as result. Reading an entry leaves its name
          // there, so the filter is set again before the next search, which would otherwise look
          // for that name.
          setFilter(list, "", -1);
        }
      }
      // Reached only when the whole list was read. After a failed load, edits leave unchanged_
      // true, so an apply cannot replace the stored list with a partly loaded one.
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error in loading domain blacklist:") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error");
    }
  }

  void ApplyChanges() override {
    if (unchanged_) return;
    try {
      // On a new domain's sheet the name was empty in Initialize, so it is read again from the
      // context, where it may have been stored since.
      if (domain_.empty() && context_) domain_ = (*context_)["domain"];
      // unchanged_ stays false here, so the edits are kept for a later apply.
      if (domain_.empty()) return;
      BoundObject list("ZVAOSM.Blacklist", host_);
      setFilter(list, "", -1);
      // The old entries must go before the new ones are added, because the loop below writes the
      // full list, including names that were there before.
      list.call("RemoveBlacklist");
      for (int i = 0; i < lstDomains.listCount(); ++i) {
        setFilter(list, lstDomains.item(i), 1);
        // A refused name is reported and the loop goes on with the next one.
        if (list.call("AddBlacklist") == 0)
          ui().MsgBox("Could not add domain: " + lstDomains.item(i), MsgButtons::Ok, MsgIcon::Warning, "Error");
      }
      // Skipped when a call throws, so the next apply removes and writes the whole list again.
      unchanged_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error in saving changes to the domain blacklist: ") + e.what(), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

  // frmDomainAdd.GetDomain: the name OK accepted; "" otherwise.
  std::string GetDomain() {
    // The form lives only for this call; its result is copied out after ShowModal returns.
    DomainAddForm form;
    ui().ShowModal(form);
    return form.result;
  }

 private:
  void edited() {
    if (!loaded_) return;
    SetChanged();
    unchanged_ = false;
  }

  // Sets all four properties each time, since the same object is used for searching, removing and
  // adding, and no value from an earlier call may remain.
  void setFilter(BoundObject& list, const std::string& banned, int32_t status) const {
    list.setText("Account", postoffice_);
    list.setText("BannedDomainName", banned);
    list.setNumber("Status", status);
    list.setText("TargetDomainName", domain_);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Blacklisted domains are unable to send email to this domain. This checks the envelope sender of the "
                "email, which may be different to the email contents.",
       .frame = {12, 12, 338, 44}},
      {.name = "Label2", .kind = ControlKind::Label, .label = "Domains", .frame = {12, 64, 200, 16}},
      {.name = "lstDomains", .kind = ControlKind::List, .frame = {12, 84, 250, 200}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {270, 84, 80, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {270, 114, 80, 24},
       .enabled = false},
  };

  Control& lstDomains = control("lstDomains");
  Control& cmdRemove = control("cmdRemove");

  // Not owned: it points at the dictionary given to Initialize, which must still exist when
  // ApplyChanges reads the domain from it.
  PageContextDictionary* context_ = nullptr;
  std::string postoffice_, domain_, host_;
  bool unchanged_ = true;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgDomainBlacklist);

}  // namespace zv::console
