// ppgDomain, the General tab of a domain's sheet: the name, the disabled
// flag, where abuse@, postmaster@ and the catch-all go (address maps of the
// postoffice), and the smart-host mode with its ordered host list. On the
// sheet of the Domains node the first apply creates the domain, offers an
// alias at the new domain for every mailbox and stores the name under
// "domain" for the Blacklist tab. frmIPAdd ("Add Host") asks for one host.
#include <algorithm>
#include <set>

#include "admin/console/delimited_lines.h"
#include "admin/console/error_report.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "admin/snapin/text_prompt_form.h"
#include "platform/automation/variant.h"
#include "platform/change_batch.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::Variant;

constexpr const char* kNone = "(None)";
constexpr const char* kSelectPostmaster = "Please select postmaster";

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return zv::path::upperCase(a) == zv::path::upperCase(b);
}

// frmIPAdd.GetIP: the host typed; "" unless left with OK. The host becomes
// part of the domain record's host list: no TAB or line break.
std::string GetIP(Ui& ui) {
  TextPromptForm form("frmIPAdd", "Add Host",
                      "Enter either the IP address or the domain name of the mail server you wish to redirect the "
                      "email to.",
                      500, [](const std::string& host) {
                        return IsFieldText(host) ? "" : "The host name cannot hold a tab or a line break.";
                      });
  ui.ShowModal(form);
  return form.result;
}

void setDomainQuery(BoundObject& domain, const std::string& postoffice, const std::string& name) {
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", name);
  domain.setText("DomainRedirectionHosts", "");
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setNumber("Status", -1);
}

class ppgDomain : public ConsolePage {
 public:
  explicit ppgDomain(Zelvane& console)
      : ConsolePage(console, "ppgDomain", kControls, "zvhelp.chm::/creatingadomain.htm") {
    onChange("txtDomainName", [this] { markChanged(); });
    onClick("chkDisabled", [this] { markChanged(); });
    onClick("chkMustBeAuthenticated", [this] { markChanged(); });
    for (const char* box : {"cboAbuse", "cboPostmaster", "cboCatchAll"}) {
      onChange(box, [this] { markChanged(); });
      onClick(box, [this] { markChanged(); });
    }
    onClick("chkRedirected", [this] { chkRedirected_Click(); });
    onClick("lstDomains", [this] {
      cmdRemove.setEnabled(lstDomains.listIndex() >= 0 && chkRedirected.checked());
    });
    onClick("cmdAdd", [this] {
      const std::string host = GetIP(ui());
      if (host.empty()) return;
      lstDomains.addItem(host);
      markChanged();
    });
    onClick("cmdRemove", [this] {
      const int selected = lstDomains.listIndex();
      if (selected < 0) return;
      lstDomains.removeItem(selected);
      markChanged();
      cmdRemove.setEnabled(false);
    });
    onClick("cmdMoveUp", [this] { move(-1); });
    onClick("cmdMoveDown", [this] { move(+1); });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading domain configuration:", .icon = MsgIcon::Error, .title = "Error!"},
                 [&] {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      context_ = &context;
      postoffice_ = context["postoffice"];
      domain_ = context["domain"];
      host_ = context["host"];
      isNew_ = domain_.empty();

      fillMailboxNames();
      if (isNew_) {
        cboPostmaster.clearItems();
        cboPostmaster.addItem(kSelectPostmaster);
        for (const std::string& name : mailboxNames_) cboPostmaster.addItem(name);
        for (Control* box : {&cboAbuse, &cboPostmaster, &cboCatchAll}) box->setListIndex(0);
        for (Control* c : {&lstDomains, &chkMustBeAuthenticated, &cmdAdd, &cmdRemove}) c->setEnabled(false);
      } else if (!loadDomain()) {
        return;
      }
      loaded_ = true;
      txtDomainName.setFocus();
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving domain changes:", .icon = MsgIcon::Error, .title = "Error!"}, [&] {
      const std::string typed = txtDomainName.text();
      const std::string name = TrimSpaces(typed);
      if (chkRedirected.checked() && lstDomains.listCount() == 0)
        return refuse("If redirecting a domain, you need to enter an IP address to redirect to.", MsgIcon::Warning,
                      "Error");
      if (name.empty()) return refuse("You must enter a domain name.", MsgIcon::Warning, "Error", &txtDomainName);
      if (!IsValidDomainName(typed)) return refuse("That is not a valid domain name.", MsgIcon::Warning, "Error");
      if (!chkRedirected.checked() && isUnset(cboPostmaster.text(), true))
        return refuse("You must select or enter a postmaster address for a domain.", MsgIcon::Warning, "Error");
      ModMain main = operations();
      struct Check {
        Control& box;
        const char* role;
      };
      for (const Check& check : {Check{cboAbuse, "abuse"}, Check{cboPostmaster, "postmaster"},
                                 Check{cboCatchAll, "catchall"}}) {
        const std::string value = check.box.text();
        if (isUnset(value, &check.box == &cboPostmaster)) continue;
        if (!IsValidEmailAddress(value) && !(IsFieldText(value) && main.MailboxExists(postoffice_, value)))
          return refuse(std::string("You must enter a valid SMTP address or local mailbox name for the ") +
                            check.role + " address",
                        MsgIcon::Warning, "Warning", &check.box);
      }

      std::string hosts;
      for (int i = 0; i < lstDomains.listCount(); ++i) hosts += (i ? "," : "") + lstDomains.item(i);
      const int32_t redirection = !chkRedirected.checked() ? 0 : chkMustBeAuthenticated.checked() ? 2 : 1;
      const int32_t status = chkDisabled.checked() ? 0 : 1;

      bool created = false;
      if (isNew_) {
        if (!create(main, name, hosts, redirection, status)) return;
        created = true;
      } else if (!edit(main, name, hosts, redirection, status)) {
        return;
      }
      writeAddressMaps();

      if (created) {
        isNew_ = false;
        (*context_)["domain"] = domain_;
        if (ScopeItem* node = sheet().scopeItem()) node->PropertyChanged("newdomain");
      }
      if (renamePending_) {
        renamePending_ = false;
        if (!sheet().listItems().empty()) sheet().listItems().front()->PropertyChanged("newdomain");
      }
    });
  }

 private:
  // The mailbox names of the postoffice, sorted as the boxes sort them, only
  // for fewer than 501 mailboxes; "(None)" heads the abuse and catch-all boxes.
  void fillMailboxNames() {
    mailboxNames_.clear();
    BoundObject box("ZVAOPO.Mailbox", host_);
    operations::setMailboxQuery(box, postoffice_, "");
    if (box.call("GetLength") < 501) {
      operations::setMailboxQuery(box, postoffice_, "");
      for (int32_t found = box.call("FindFirstMailbox"); found == 1; found = box.call("FindNextMailbox")) {
        mailboxNames_.push_back(box.text("Mailbox"));
        operations::setMailboxQuery(box, postoffice_, "");
      }
    }
    std::stable_sort(mailboxNames_.begin(), mailboxNames_.end(), [](const std::string& a, const std::string& b) {
      return zv::path::upperCase(a) < zv::path::upperCase(b);
    });
    for (Control* combo : {&cboAbuse, &cboPostmaster, &cboCatchAll}) {
      combo->clearItems();
      if (combo != &cboPostmaster) combo->addItem(kNone);
      for (const std::string& name : mailboxNames_) combo->addItem(name);
    }
  }

  bool loadDomain() {
    BoundObject domain("ZVAOSM.Domain", host_);
    setDomainQuery(domain, postoffice_, domain_);
    if (domain.call("GetDomain") == 0) {
      ui().MsgBox("Could not get domain.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return false;
    }
    txtDomainName.setText(domain.text("DomainName"));
    currentName_ = txtDomainName.text();
    chkDisabled.setChecked(domain.number("Status") == 0);
    const int32_t redirection = domain.number("DomainRedirectionStatus");
    const bool smartHost = redirection == 1 || redirection == 2;
    chkRedirected.setChecked(smartHost);
    chkMustBeAuthenticated.setChecked(redirection == 2);
    chkMustBeAuthenticated.setEnabled(smartHost);
    for (Control* c : {&lstDomains, &cmdAdd, &cmdMoveUp, &cmdMoveDown, &lblRedirectList}) c->setEnabled(smartHost);
    cmdRemove.setEnabled(false);

    BoundObject map("ZVAOAM.AddressMap", host_);
    auto destinationOf = [&](const std::string& local) {
      map.setText("Account", postoffice_);
      map.setText("DestinationAddress", "");
      map.setText("Scope", "");
      map.setText("SourceAddress", "[SMTP:" + local + "@" + domain_ + "]");
      return map.call("GetAddressMap") != 0 ? map.text("DestinationAddress") : std::string();
    };
    const std::string abuse = destinationOf("abuse");
    const std::string postmaster = destinationOf("postmaster");
    storedCatchAll_ = destinationOf("*");
    cboAbuse.setText(abuse.empty() ? kNone : GetAddressTargetName(abuse));
    cboPostmaster.setText(postmaster.empty() ? kSelectPostmaster : GetAddressTargetName(postmaster));
    cboCatchAll.setText(storedCatchAll_.empty() ? kNone : GetAddressTargetName(storedCatchAll_));

    lstDomains.clearItems();
    const std::string stored = domain.text("DomainRedirectionHosts");
    const std::string separator = stored.find(';') != std::string::npos ? ";" : ",";
    if (!stored.empty())
      for (size_t at = 0;;) {
        const size_t next = stored.find(separator, at);
        lstDomains.addItem(stored.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
      }
    return true;
  }

  static bool isUnset(const std::string& value, bool postmaster) {
    return value.empty() || value == kNone || (postmaster && value == kSelectPostmaster);
  }

  void chkRedirected_Click() {
    markChanged();
    if (!chkRedirected.checked()) {
      for (Control* c :
           {&lstDomains, &cmdAdd, &cmdRemove, &cmdMoveUp, &cmdMoveDown, &chkMustBeAuthenticated, &lblRedirectList})
        c->setEnabled(false);
      return;
    }
    const std::string catchAll = TrimSpaces(cboCatchAll.text());
    if (!catchAll.empty() && catchAll != kNone) {
      const MsgAnswer answer =
          ui().MsgBox("In order to act as a Smart Host, the catch-all address has to be removed. Do you want to do this?",
                      MsgButtons::YesNo, MsgIcon::Warning);
      if (answer != MsgAnswer::Yes) {
        chkRedirected.setChecked(false);  // runs this handler again, which disables the list
        return;
      }
      cboCatchAll.setText("");
    }
    for (Control* c : {&lstDomains, &cmdAdd, &cmdMoveUp, &cmdMoveDown, &chkMustBeAuthenticated, &lblRedirectList})
      c->setEnabled(true);
  }

  void move(int by) {
    const int selected = lstDomains.listIndex();
    const int count = lstDomains.listCount();
    if (count < 2 || selected < 0) return;
    const int to = selected + by;
    if (to < 0 || to >= count) return;
    // Rebuilt in the new order: moving is no change of the page.
    const bool wasLoaded = loaded_;
    loaded_ = false;
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back(lstDomains.item(i));
    std::swap(entries[selected], entries[to]);
    lstDomains.clearItems();
    for (auto& entry : entries) lstDomains.addItem(std::move(entry));
    lstDomains.setListIndex(to);
    loaded_ = wasLoaded;
  }

  bool create(ModMain& main, const std::string& name, const std::string& hosts, int32_t redirection,
              int32_t status) {
    std::string owner;
    if (main.GetDomainPostoffice(txtDomainName.text(), owner)) {
      refuse("The domain you are trying to add is already allocated to the postoffice " + owner +
                 ". Please use another domain name.",
             MsgIcon::Warning, "Error", &txtDomainName);
      return false;
    }
    BoundObject domain("ZVAOSM.Domain", host_);
    domain.setText("AccountName", postoffice_);
    domain.setText("DomainName", name);
    domain.setText("DomainRedirectionHosts", hosts);
    domain.setNumber("DomainRedirectionStatus", redirection);
    domain.setNumber("Status", status);
    if (domain.call("AddDomain") == 0) {
      ui().MsgBox("Failed to create domain", MsgButtons::Ok, MsgIcon::Error, "Error");
      return false;
    }
    const MsgAnswer aliases =
        ui().MsgBox("Do you wish to add an alias email for this domain for each mailbox in the postoffice?",
                    MsgButtons::YesNo, MsgIcon::None, "Add emails?");
    if (aliases == MsgAnswer::Yes) addMailboxAliases(main, name);
    domain_ = currentName_ = txtDomainName.text();
    return true;
  }

  // "<mailbox>@<name>" for each mailbox of the postoffice that no postoffice
  // maps yet. The server's sources are read once, not once a mailbox.
  void addMailboxAliases(ModMain&, const std::string& name) {
    const std::string& current = snapIn().CurrentHost;
    BoundObject box("ZVAOPO.Mailbox", current);
    BoundObject map("ZVAOAM.AddressMap", current);
    std::set<std::string> mapped;
    auto anyMap = [&] {
      for (const char* field : {"Account", "DestinationAddress", "Scope", "SourceAddress"}) map.setText(field, "");
      map.setNumber("Status", -1);
    };
    anyMap();
    for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
      mapped.insert(zv::path::upperCase(map.text("SourceAddress")));
      anyMap();
    }
    // Only the names are read: -2 leaves out the size of mailboxes without a
    // quota, which the front would read from each mailbox's folders.
    auto anyMailbox = [&] {
      operations::setMailboxQuery(box, postoffice_, "");
      box.setNumber("Size", -2);
    };
    // The address map is rewritten once for all the aliases.
    zv::batch::Scope batch;
    anyMailbox();
    for (int32_t found = box.call("FindFirstMailbox"); found == 1; found = box.call("FindNextMailbox")) {
      const std::string mailbox = box.text("Mailbox");
      if (mapped.insert(zv::path::upperCase(SMTPAddressOf(mailbox + "@" + name))).second) {
        map.setText("Account", postoffice_);
        map.setText("DestinationAddress", SFAddressOf(postoffice_, mailbox));
        map.setText("Scope", "");
        map.setText("SourceAddress", SMTPAddressOf(mailbox + "@" + name));
        map.call("AddAddressMap");
      }
      anyMailbox();
    }
    if (!batch.Commit()) ui().MsgBox(kChangesNotSaved, MsgButtons::Ok, MsgIcon::Error, "Error");
  }

  bool edit(ModMain& main, const std::string& name, const std::string& hosts, int32_t redirection, int32_t status) {
    BoundObject domain("ZVAOSM.Domain", host_);
    setDomainQuery(domain, postoffice_, domain_);
    domain.call("GetDomain");
    bool moveAddresses = false;
    std::string oldName;
    if (name != currentName_) {
      std::string owner;
      // Only the letter case changed: the domain found is this one.
      const bool itself = sameIgnoringCase(name, currentName_);
      if (main.GetDomainPostoffice(txtDomainName.text(), owner) && !(itself && owner == postoffice_)) {
        refuse("The domain you are trying to rename to is already allocated to the postoffice " + owner +
                   ". Please use another domain name.",
               MsgIcon::Warning, "Error", &txtDomainName);
        return false;
      }
      moveAddresses = ui().MsgBox("You are about to rename the domain. Do you wish to also change the old domain "
                                  "email addresses to the new domain name?",
                                  MsgButtons::YesNo, MsgIcon::Warning, "Warning") == MsgAnswer::Yes;
      oldName = currentName_;
    }
    domain.bind(host_);
    const int32_t edited =
        domain.call("EditDomain", {Variant::text(name), Variant::longValue(status), Variant::longValue(redirection),
                                   Variant::text(hosts), Variant::text(postoffice_)});
    // A record the store refused: no map is written for a name it does not carry.
    if (edited == 0) {
      refuse("Failed to save domain", MsgIcon::Error, "Error");
      return false;
    }
    if (!oldName.empty()) {
      renamePending_ = true;
      if (moveAddresses) main.RenameDomainAddresses(postoffice_, oldName, name);
      currentName_ = domain_ = name;
    }
    return true;
  }

  std::string targetOf(const std::string& value) const {
    return IsValidEmailAddress(value) ? SMTPAddressOf(value) : SFAddressOf(postoffice_, value);
  }

  void writeAddressMaps() {
    BoundObject map("ZVAOAM.AddressMap", host_);
    auto set = [&](const std::string& destination, const std::string& source) {
      map.setText("Account", postoffice_);
      map.setText("DestinationAddress", destination);
      map.setText("Scope", "");
      map.setText("SourceAddress", source);
    };
    struct Role {
      const char* local;
      Control& box;
      bool postmaster;
    };
    for (const Role& role : {Role{"abuse", cboAbuse, false}, Role{"postmaster", cboPostmaster, true}}) {
      const std::string source = "[SMTP:" + std::string(role.local) + "@" + domain_ + "]";
      set("", source);
      map.call("RemoveAddressMap");
      if (!isUnset(role.box.text(), role.postmaster)) {
        set(targetOf(role.box.text()), source);
        map.call("AddAddressMap");
      }
    }
    // The catch-all is never removed through its own source: a "*" in a
    // removal matches every address of the domain. It is renamed to marker
    // addresses first and removed by those.
    const std::string catchAllSource = "[SMTP:*@" + domain_ + "]";
    const std::string catchAll = cboCatchAll.text();
    const bool hasValue = !catchAll.empty() && catchAll != kNone;
    if (hasValue && !storedCatchAll_.empty()) {
      set(storedCatchAll_, catchAllSource);
      map.call("EditAddressMap", {Variant::text(postoffice_), Variant::text(catchAllSource),
                                  Variant::text(targetOf(catchAll)), Variant::text("")});
      storedCatchAll_ = targetOf(catchAll);
    } else if (!hasValue && !storedCatchAll_.empty()) {
      const std::string markerSource = "[SMTP:___~@" + domain_ + "]";
      const std::string markerTarget = "[SF:___~" + postoffice_ + "/toremove]";
      set(storedCatchAll_, catchAllSource);
      map.call("EditAddressMap", {Variant::text(postoffice_), Variant::text(markerSource), Variant::text(markerTarget),
                                  Variant::text("")});
      set(markerTarget, markerSource);
      map.call("RemoveAddressMap");
      storedCatchAll_.clear();
    } else if (hasValue) {
      set(targetOf(catchAll), catchAllSource);
      map.call("AddAddressMap");
      storedCatchAll_ = targetOf(catchAll);
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtDomainName", .kind = ControlKind::Text, .label = "Domain Name:", .frame = {150, 12, 200, 20},
       .keys = KeyFilter::NoSpaces},
      {.name = "chkDisabled", .kind = ControlKind::Check, .label = "Domain is disabled", .frame = {12, 40, 220, 20}},
      {.name = "cboAbuse", .kind = ControlKind::Combo, .label = "Abuse (abuse@) address mail gets sent to:",
       .frame = {12, 84, 338, 20}, .editable = true},
      {.name = "cboPostmaster", .kind = ControlKind::Combo, .label = "Postmaster (postmaster@) address gets sent to:",
       .frame = {12, 128, 338, 20}, .editable = true},
      {.name = "cboCatchAll", .kind = ControlKind::Combo, .label = "Catchall email address/mailbox:",
       .frame = {12, 172, 338, 20}, .editable = true},
      {.name = "chkRedirected", .kind = ControlKind::Check, .label = "Act as Smart Host", .frame = {12, 204, 220, 20}},
      {.name = "chkMustBeAuthenticated", .kind = ControlKind::Check,
       .label = "Only relay email from authenticated users", .frame = {28, 228, 300, 20}},
      {.name = "lblRedirectList", .kind = ControlKind::Label, .label = "Redirect mail to (attempt in this order):",
       .frame = {12, 256, 300, 16}},
      {.name = "lstDomains", .kind = ControlKind::List, .frame = {12, 276, 250, 100}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {270, 276, 80, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {270, 306, 80, 24}},
      {.name = "cmdMoveUp", .kind = ControlKind::Button, .frame = {270, 336, 38, 24}},
      {.name = "cmdMoveDown", .kind = ControlKind::Button, .frame = {312, 336, 38, 24}},
  };

  Control& txtDomainName = control("txtDomainName");
  Control& chkDisabled = control("chkDisabled");
  Control& cboAbuse = control("cboAbuse");
  Control& cboPostmaster = control("cboPostmaster");
  Control& cboCatchAll = control("cboCatchAll");
  Control& chkRedirected = control("chkRedirected");
  Control& chkMustBeAuthenticated = control("chkMustBeAuthenticated");
  Control& lblRedirectList = control("lblRedirectList");
  Control& lstDomains = control("lstDomains");
  Control& cmdAdd = control("cmdAdd");
  Control& cmdRemove = control("cmdRemove");
  Control& cmdMoveUp = control("cmdMoveUp");
  Control& cmdMoveDown = control("cmdMoveDown");

  PageContextDictionary* context_ = nullptr;
  std::string postoffice_, domain_, host_;
  std::string currentName_, storedCatchAll_;
  std::vector<std::string> mailboxNames_;
  bool isNew_ = false;
  bool renamePending_ = false;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgDomain);

}  // namespace zv::console
