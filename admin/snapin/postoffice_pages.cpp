// Tabs of a postoffice's sheet that each edit a few postoffice options:
// ppgPOGeneral (password checks against the platform's system accounts,
// usable only while the server-wide switch is on), ppgEntPOOptions (the
// three features) and ppgMessageStore (public folders).
#include <optional>

#include "admin/console/scoped_option.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/automation/variant.h"

namespace zv::console {
namespace {

using automation::Variant;

// ---- General ------------------------------------------------------------------

constexpr const char* kAuthOption = "WindowsAuthenticationEnabled";

class ppgPOGeneral : public PostofficePage {
 public:
  explicit ppgPOGeneral(Zelvane& console)
      : PostofficePage(console, "ppgPOGeneral", kControls, "zvhelp.chm::/postofficegeneral.htm",
                       NumberedErrorTexts()) {
    onClick("chkAutoCreate", [this] { markChanged(); });
    onClick("chkUPNEnabled", [this] { markChanged(); });
    onClick("chkWindowsAuthenticationEnabled", [this] {
      markChanged();
      SetDependentControlsEnabled(chkWindowsAuthenticationEnabled.checked());
    });
    onClick("optDomainMap", [this] {
      markChanged();
      txtWindowsDomainName.setEnabled(optDomainMap.listIndex() == 1);
    });
    onChange("txtWindowsDomainName", [this] { markChanged(); });
    auto on = [](const Control& box) { return box.checked() ? "1" : "0"; };
    Bind({
        {.load = [this] { load(); }, .apply = [this] { option_.emplace(host_, 1, postoffice_); }},
        {.control = "optDomainMap",
         .apply = [this] { option_->set("MappedDomainEnabled", optDomainMap.listIndex() == 0 ? "0" : "1"); }},
        {.control = "txtWindowsDomainName",
         .apply = [this] { option_->set("MappedDomain", txtWindowsDomainName.text()); }},
        {.control = "chkUPNEnabled", .apply = [this, on] { option_->set("UPNEnabled", on(chkUPNEnabled)); }},
        {.control = "chkWindowsAuthenticationEnabled",
         .apply = [this, on] { option_->set(kAuthOption, on(chkWindowsAuthenticationEnabled)); }},
        {.control = "chkAutoCreate",
         .apply = [this, on] { option_->set("WindowsAccountAutoCreation", on(chkAutoCreate)); }},
    });
  }

  void SetDependentControlsEnabled(bool enabled) {
    for (Control* c : {&chkUPNEnabled, &optDomainMap, &chkAutoCreate, &lblWindowsDomainName}) c->setEnabled(enabled);
    txtWindowsDomainName.setEnabled(enabled && optDomainMap.listIndex() == 1);
  }

 protected:
  // A locked page has nothing of its own to say.
  bool Applicable() override { return usable_; }

 private:
  void load() {
    ScopedOption server(host_, 0, "AUTH");
    usable_ = isOnTrimmed(server.get(kAuthOption));
    if (!usable_) {
      chkWindowsAuthenticationEnabled.setEnabled(false);
      SetDependentControlsEnabled(false);
      chkWindowsAuthenticationEnabled.setChecked(false);
      lblWarning.setVisible(true);
      return;
    }
    lblWarning.setVisible(false);
    chkWindowsAuthenticationEnabled.setChecked(true);
    chkWindowsAuthenticationEnabled.setEnabled(true);
    SetDependentControlsEnabled(true);
    ScopedOption option(host_, 1, postoffice_);
    chkWindowsAuthenticationEnabled.setChecked(isOnTrimmed(option.get(kAuthOption)));
    chkUPNEnabled.setChecked(isOnTrimmed(option.get("UPNEnabled")));
    const bool mapped = isOnTrimmed(option.get("MappedDomainEnabled"));
    optDomainMap.setListIndex(mapped ? 1 : 0);
    txtWindowsDomainName.setEnabled(mapped);
    txtWindowsDomainName.setText(option.get("MappedDomain"));
    chkAutoCreate.setChecked(isOnTrimmed(option.get("WindowsAccountAutoCreation")));
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraWindowsAuthentication", .kind = ControlKind::Frame, .frame = {12, 12, 340, 190}},
      {.name = "chkWindowsAuthenticationEnabled", .kind = ControlKind::Check,
       .label = "Use Integrated Windows Authentication", .frame = {20, 10, 240, 20},
       .container = "fraWindowsAuthentication"},
      {.name = "optDomainMap", .kind = ControlKind::Option, .frame = {24, 36, 320, 44},
       .items = {"Use Post Office Name as Windows Domain Name", "Map this Post Office to the following Domain:"},
       .buttons = {"optDomainMap(0)", "optDomainMap(1)"}, .enabled = false, .container = "fraWindowsAuthentication"},
      {.name = "lblWindowsDomainName", .kind = ControlKind::Label, .label = "Domain Name:", .frame = {40, 88, 90, 16},
       .container = "fraWindowsAuthentication"},
      {.name = "txtWindowsDomainName", .kind = ControlKind::Text, .frame = {136, 86, 200, 20}, .enabled = false,
       .container = "fraWindowsAuthentication"},
      {.name = "chkUPNEnabled", .kind = ControlKind::Check, .label = "Authenticate against Active Directory",
       .frame = {24, 118, 300, 20}, .enabled = false, .container = "fraWindowsAuthentication"},
      {.name = "chkAutoCreate", .kind = ControlKind::Check,
       .label = "Automatically create mailbox if successful login and one doesn't exist", .frame = {24, 146, 310, 32},
       .container = "fraWindowsAuthentication"},
      {.name = "lblWarning", .kind = ControlKind::Label,
       .label = "Windows authentication is currently disabled. To enable this, and allow individual postoffices to be "
                "configured, edit the Security options under the Duzozuvez Uvezadi properties.",
       .frame = {12, 212, 340, 48}, .visible = false},
  };
  Control& chkWindowsAuthenticationEnabled = control("chkWindowsAuthenticationEnabled");
  Control& optDomainMap = control("optDomainMap");
  Control& lblWindowsDomainName = control("lblWindowsDomainName");
  Control& txtWindowsDomainName = control("txtWindowsDomainName");
  Control& chkUPNEnabled = control("chkUPNEnabled");
  Control& chkAutoCreate = control("chkAutoCreate");
  Control& lblWarning = control("lblWarning");
  std::optional<ScopedOption> option_;
  bool usable_ = false;
};

// ---- Feature Selection ------------------------------------------------------

struct Feature {
  const char* box;
  const char* option;
  bool onWhenMissing;
};
constexpr Feature kFeatures[] = {
    {"chkRDNS", "RDNS", true},
    {"chkAV", "Antivirus", true},
    {"chkJunk", "Delivery-DeliverToStatus", false},
};

class ppgEntPOOptions : public PostofficePage {
 public:
  explicit ppgEntPOOptions(Zelvane& console)
      : PostofficePage(console, "ppgEntPOOptions", kControls, "zvhelp.chm::/postofficefeatureselection.htm",
                       {.loading = {.text = "Error loading postoffice settings:", .title = "Error!"},
                        .saving = {.text = "Error saving postoffice settings:", .title = "Error!"}}) {
    for (const Feature& f : kFeatures) onClick(f.box, [this] { markChanged(); });
    std::vector<BoundRow> rows = {{.load = [this] { open(); }, .apply = [this] { open(); }}};
    for (const Feature& f : kFeatures)
      rows.push_back({.control = f.box,
                      .load =
                          [this, &f] {
                            bool found = false;
                            const std::string value = option_->get(f.option, &found);
                            control(f.box).setChecked(found ? value == "1" : f.onWhenMissing);
                          },
                      .apply = [this, &f] { option_->set(f.option, control(f.box).checked() ? "1" : "0"); }});
    Bind(std::move(rows));
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblMessage", .kind = ControlKind::Label,
       .label = "The following features can be enabled or disabled for this postoffice:", .frame = {12, 12, 330, 16}},
      {.name = "chkRDNS", .kind = ControlKind::Check, .label = "Enable Reverse DNS Blacklisting for this Postoffice",
       .frame = {12, 40, 330, 20}},
      {.name = "chkAV", .kind = ControlKind::Check, .label = "Enable Anti-Virus scanning for this Postoffice",
       .frame = {12, 66, 330, 20}},
      {.name = "chkJunk", .kind = ControlKind::Check,
       .label = "Deliver junk email to Junk E-mail folder for mailboxes", .frame = {12, 92, 330, 20}},
  };
  // The postoffice's options, opened once for a load and once for an apply.
  void open() { option_.emplace(host_, 1, postoffice_); }
  std::optional<ScopedOption> option_;
};

// ---- Message Store ------------------------------------------------------------

constexpr const char* kPublicFolders = "Public Folders";
constexpr int32_t kPublicFolderRoot = 1;

class ppgMessageStore : public PostofficePage {
 public:
  explicit ppgMessageStore(Zelvane& console)
      : PostofficePage(console, "ppgMessageStore", kControls, "zvhelp.chm::/postofficemessagestore.htm",
                       {.loading = {.text = "Error loading message store configuration:"},
                        .saving = {.text = "Error saving message store configuration: "}}) {
    onClick("chkPublicFolders", [this] { markChanged(); });
    Bind({{.control = "chkPublicFolders",
           // The custom paths frame stays hidden: the store takes a postoffice's
           // folder from elsewhere, so no path option is read here.
           .load =
               [this] {
                 ScopedOption option(host_, 1, postoffice_);
                 chkPublicFolders.setChecked(option.get(kPublicFolders) == "1");
               },
           .apply = [this] { savePublicFolders(); }}});
  }

 private:
  void savePublicFolders() {
    ScopedOption option(host_, 1, postoffice_);
    BoundObject folders("ZVAOSP.Folders", host_);
    const bool on = chkPublicFolders.checked();
    if (on) {
      // Added again on every apply; switching off removes no folder.
      const std::string root =
          folders.callText("GetFolderRoot", {Variant::longValue(kPublicFolderRoot), Variant::text(postoffice_)});
      folders.setText("ParentFolderPath", root);
      folders.setText("FolderName", "");
      folders.call("AddFolder");
    }
    option.set(kPublicFolders, on ? "1" : "0");
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Public Folders", .frame = {12, 12, 330, 100}},
      {.name = "chkPublicFolders", .kind = ControlKind::Check, .label = "Enable public folders",
       .frame = {24, 32, 300, 20}, .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Public folders allow one or more mailboxes under the same post office to share data (messages in a "
                "folder that is seen by all mailboxes on the post office.).",
       .frame = {24, 58, 306, 44}, .container = "Frame1"},
      {.name = "frCustomPaths", .kind = ControlKind::Frame, .label = "Custom Paths", .frame = {12, 122, 330, 120},
       .visible = false},
  };
  Control& chkPublicFolders = control("chkPublicFolders");
};

}  // namespace

ZV_CONSOLE_PAGE(ppgPOGeneral);
ZV_CONSOLE_PAGE(ppgEntPOOptions);
ZV_CONSOLE_PAGE(ppgMessageStore);

}  // namespace zv::console
