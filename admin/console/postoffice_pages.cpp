// Tabs of a postoffice's sheet that each edit a few postoffice options:
// ppgPOGeneral (password checks against the platform's system accounts,
// usable only while the server-wide switch is on), ppgEntPOOptions (the
// three features) and ppgMessageStore (public folders).
#include "admin/console/console_page.h"
#include "admin/console/property_pages.h"
#include "admin/console/scoped_option.h"
#include "platform/automation/variant.h"

namespace zv::console {
namespace {

using automation::Variant;

// ---- General ------------------------------------------------------------------

constexpr const char* kAuthOption = "WindowsAuthenticationEnabled";

class ppgPOGeneral : public ConsolePage {
 public:
  explicit ppgPOGeneral(Zelvane& console)
      : ConsolePage(console, "ppgPOGeneral", kControls, "zvhelp.chm::/postofficegeneral.htm") {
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
  }

  void SetDependentControlsEnabled(bool enabled) {
    for (Control* c : {&chkUPNEnabled, &optDomainMap, &chkAutoCreate, &lblWindowsDomainName}) c->setEnabled(enabled);
    txtWindowsDomainName.setEnabled(enabled && optDomainMap.listIndex() == 1);
  }

  void Initialize(PageData& data) override {
    try {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      ScopedOption server(host_, 0, "AUTH");
      usable_ = isOnTrimmed(server.get(kAuthOption));
      if (!usable_) {
        chkWindowsAuthenticationEnabled.setEnabled(false);
        SetDependentControlsEnabled(false);
        chkWindowsAuthenticationEnabled.setChecked(false);
        lblWarning.setVisible(true);
      } else {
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
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox("Init:Err " + numberedError(e), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    // A locked page has nothing of its own to say.
    if (!usable_) return;
    try {
      ScopedOption option(host_, 1, postoffice_);
      option.set("MappedDomainEnabled", optDomainMap.listIndex() == 0 ? "0" : "1");
      option.set("MappedDomain", txtWindowsDomainName.text());
      option.set("UPNEnabled", chkUPNEnabled.checked() ? "1" : "0");
      option.set(kAuthOption, chkWindowsAuthenticationEnabled.checked() ? "1" : "0");
      option.set("WindowsAccountAutoCreation", chkAutoCreate.checked() ? "1" : "0");
    } catch (const std::exception& e) {
      ui().MsgBox("Apply:Err " + numberedError(e), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraWindowsAuthentication", .kind = ControlKind::Frame, .frame = {12, 12, 340, 190}},
      {.name = "chkWindowsAuthenticationEnabled", .kind = ControlKind::Check,
       .label = "Use Integrated Windows Authentication", .frame = {20, 10, 240, 20},
       .container = "fraWindowsAuthentication"},
      {.name = "optDomainMap", .kind = ControlKind::Option, .frame = {24, 36, 320, 44},
       .items = {"Use Post Office Name as Windows Domain Name", "Map this Post Office to the following Domain:"},
       .enabled = false, .container = "fraWindowsAuthentication"},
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
  std::string postoffice_, host_;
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

class ppgEntPOOptions : public ConsolePage {
 public:
  explicit ppgEntPOOptions(Zelvane& console)
      : ConsolePage(console, "ppgEntPOOptions", kControls, "zvhelp.chm::/postofficefeatureselection.htm") {
    for (const Feature& f : kFeatures) onClick(f.box, [this] { markChanged(); });
  }

  void Initialize(PageData& data) override {
    try {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      SetPostofficeValues();
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error loading postoffice settings:") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error!");
    }
  }

  void SetPostofficeValues() {
    ScopedOption option(host_, 1, postoffice_);
    for (const Feature& f : kFeatures) {
      bool found = false;
      const std::string value = option.get(f.option, &found);
      control(f.box).setChecked(found ? value == "1" : f.onWhenMissing);
    }
  }

  void ApplyChanges() override {
    try {
      ScopedOption option(host_, 1, postoffice_);
      for (const Feature& f : kFeatures) option.set(f.option, control(f.box).checked() ? "1" : "0");
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving postoffice settings:") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error!");
    }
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
  std::string postoffice_, host_;
};

// ---- Message Store ------------------------------------------------------------

constexpr const char* kPublicFolders = "Public Folders";
constexpr int32_t kPublicFolderRoot = 1;

class ppgMessageStore : public ConsolePage {
 public:
  explicit ppgMessageStore(Zelvane& console)
      : ConsolePage(console, "ppgMessageStore", kControls, "zvhelp.chm::/postofficemessagestore.htm") {
    onClick("chkPublicFolders", [this] { markChanged(); });
  }

  void Initialize(PageData& data) override {
    try {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      ScopedOption option(host_, 1, postoffice_);
      chkPublicFolders.setChecked(option.get(kPublicFolders) == "1");
      // The custom paths frame stays hidden: the store takes a postoffice's
      // folder from elsewhere, so no path option is read here.
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error loading message store configuration:") + e.what(), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    try {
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
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving message store configuration: ") + e.what(), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

 private:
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
  std::string postoffice_, host_;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgPOGeneral);
ZV_CONSOLE_PAGE(ppgEntPOOptions);
ZV_CONSOLE_PAGE(ppgMessageStore);

}  // namespace zv::console
