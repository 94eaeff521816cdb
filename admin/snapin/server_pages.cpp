// The tabs of a server node's sheet: ppgServerGeneral (the default
// postoffice and the postoffice and host name bound to each IP address,
// one address edited in frmIPBindingDetail), ppgServerPolicies (lock-out
// and the simple-password rule), ppgSSL (the default certificate of the
// services, from this machine's store) and ppgNTLM, which no sheet shows.
#include <strings.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "automation/host_binding.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/binding.h"
#include "common/settings/tables/bindings.h"
#include "common/settings/tables/security.h"

namespace zv::console {
namespace {

constexpr char kHelpFile[] = "zvhelp.chm::/cs_help.txt";
constexpr char kBindingsKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Bindings";
constexpr char kSecurityKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Security";
constexpr char kRestartNotice[] =
    "The changes you have made require a restart of the Zelvane services before they become active.";

std::string bindingKey(const std::string& address) { return std::string(kBindingsKey) + "\\" + address; }
std::string nameOf(const settings::Setting& setting) { return std::string(setting.name); }

// ---- Policies -----------------------------------------------------------------

PageTexts serverTexts() {
  return {.loading = {.text = "Error loading general server options:"},
          .saving = {.text = "Error saving server options: "}};
}

class ppgServerPolicies : public ServerPage {
 public:
  explicit ppgServerPolicies(Zelvane& console)
      : ServerPage(console, "ppgServerPolicies", kControls, "zvhelp.chm::/serverconfiguration.htm", serverTexts()) {
    onClick("chkLockout", [this] {
      lockoutClicked_ = loaded_ || lockoutClicked_;
      markChanged();
      txtAttempts.setEnabled(chkLockout.checked());
    });
    onChange("txtAttempts", [this] { markChanged(); });
    onClick("chkPasswordPolicy", [this] { markChanged(); });
    namespace login = settings::authentication;
    auto locking = [this] { return chkLockout.checked(); };
    Bind({
        // 1 locks for an hour; a mode the box cannot show (limits per
        // postoffice) stays unless the administrator turned the box.
        {.control = "chkLockout", .setting = &login::AuthLockoutMode,
         .checks = {{.passes = [](const Control& box) { return textToNumber(box.text()).has_value(); },
                     .message = "You must enter a valid number for the amount of password attempts.",
                     .control = "txtAttempts", .when = locking},
                    {.passes = [](const Control& box) { return *textToNumber(box.text()) != 0; },
                     .message = "You must enter a number greater than zero for the amount of password attempts.",
                     .control = "txtAttempts", .when = locking}},
         .load =
             [this] {
               lockoutClicked_ = false;
               storedMode_ = store().number(settings::authentication::AuthLockoutMode);
               chkLockout.setChecked(storedMode_ == 1);
               txtAttempts.setEnabled(storedMode_ == 1);
             },
         .apply =
             [this] {
               if (chkLockout.checked()) {
                 store().setNumber(settings::authentication::AuthLockoutMode, 1);
                 store().setNumber(settings::authentication::AuthLockoutValue, *textToNumber(txtAttempts.text()));
                 storedMode_ = 1;
               } else if (storedMode_ != 2 || lockoutClicked_) {
                 store().setNumber(settings::authentication::AuthLockoutMode, 0);
                 storedMode_ = 0;
               }
             }},
        {.control = "txtAttempts", .setting = &login::AuthLockoutValue, .shown = Shown::Number, .applies = false},
        {.control = "chkPasswordPolicy", .setting = &login::AuthPolicyStatus, .shown = Shown::Check},
    });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "frmPolicies", .kind = ControlKind::Frame, .label = "Password Policies", .frame = {12, 12, 340, 170}},
      {.name = "chkLockout", .kind = ControlKind::Check, .label = "Lock out user for one hour after",
       .frame = {24, 34, 190, 20}, .container = "frmPolicies"},
      {.name = "txtAttempts", .kind = ControlKind::Text, .frame = {216, 34, 40, 20}, .maxLength = 4,
       .keys = KeyFilter::Digits, .container = "frmPolicies"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "failed login attempts", .frame = {262, 36, 86, 16},
       .container = "frmPolicies"},
      {.name = "chkPasswordPolicy", .kind = ControlKind::Check, .label = "Prevent simple passwords",
       .frame = {24, 70, 200, 20}, .container = "frmPolicies"},
      {.name = "Label3", .kind = ControlKind::Label, .label = "-passwords must be longer than 6 characters",
       .frame = {44, 96, 290, 16}, .container = "frmPolicies"},
      {.name = "Label4", .kind = ControlKind::Label, .label = "-passwords cannot contain postoffice name",
       .frame = {44, 116, 290, 16}, .container = "frmPolicies"},
      {.name = "Label1", .kind = ControlKind::Label, .label = "-passwords cannot contain 'password'",
       .frame = {44, 136, 290, 16}, .container = "frmPolicies"},
  };
  Control& chkLockout = control("chkLockout");
  Control& txtAttempts = control("txtAttempts");
  Control& chkPasswordPolicy = control("chkPasswordPolicy");
  int32_t storedMode_ = 0;
  bool lockoutClicked_ = false;
};

// ---- NTLM -----------------------------------------------------------------------

class ppgNTLM : public ServerPage {
 public:
  explicit ppgNTLM(Zelvane& console)
      : ServerPage(console, "ppgNTLM", kControls, "zvhelp.chm::/generaloptions.htm", serverTexts()) {
    onClick("chkNTLM", [this] { markChanged(); });
    Bind({{.control = "chkNTLM", .setting = &settings::authentication::NTLMEnabled, .shown = Shown::Check}});
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {12, 12, 340, 100}},
      {.name = "chkNTLM", .kind = ControlKind::Check, .label = "Enable NTLM", .frame = {20, 4, 120, 20},
       .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "NTLM authentication allows you to enable SPA and (secure password authentication in Microsoft "
                "Outlook and Outlook Express). Other email clients may also take advantage of this authentication "
                "method.",
       .frame = {24, 32, 316, 64}, .container = "Frame1"},
  };
  Control& chkNTLM = control("chkNTLM");
};

// ---- SSL --------------------------------------------------------------------------

constexpr size_t kCertificateBuffer = 8192;
constexpr int kMostCertificates = 100;

}  // namespace

// modSSL: the certificate list of this machine's store in a list control.
namespace modSSL {

std::string GetTextBetween(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const size_t to = text.find(end, from + start.size());
  if (to == std::string::npos) return {};
  return text.substr(from + start.size(), to - from - start.size());
}

// The friendly names of the list text, in certificate order (at most 100).
std::vector<std::string> FriendlyNames(const std::string& list) {
  std::vector<std::string> names;
  for (int number = 1; number <= kMostCertificates; ++number) {
    const std::string element =
        GetTextBetween(list, "<CERTIFICATE ID=\"" + std::to_string(number) + "\">", "</CERTIFICATE>");
    if (element.empty()) break;
    names.push_back(GetTextBetween(element, "<FRIENDLY-NAME>", "</FRIENDLY-NAME>"));
  }
  return names;
}

std::string CertificateListText() {
  using ListFunction = int32_t (*)(const char*, char*, int32_t*);
  auto list = reinterpret_cast<ListFunction>(automation::frontExport("ZVSSL.DLL", "SSL_ListCertificates", "modSSL"));
  std::string buffer(kCertificateBuffer, '\0');
  int32_t size = static_cast<int32_t>(buffer.size());
  list("", buffer.data(), &size);
  return buffer.substr(0, buffer.find('\0'));
}

// The first entry equal to the text in any case is selected; else the
// selection stays.
void SelectListText(Control& list, const std::string& text) {
  for (int i = 0; i < list.listCount(); ++i)
    if (strcasecmp(list.item(i).c_str(), text.c_str()) == 0) {
      list.setListIndex(i);
      return;
    }
}

std::string GetDefaultCertificate(const ModRegistry& registry) {
  return registry.getStringValue(kSecurityKey, nameOf(settings::security::DefaultSSLCertificate), "");
}
void SetDefaultCertificate(const ModRegistry& registry, const std::string& name) {
  registry.setStringValue(kSecurityKey, nameOf(settings::security::DefaultSSLCertificate), name, "");
}

}  // namespace modSSL

namespace {

// The list is sorted as a sorted combo keeps it: without regard to case.
void sortEntries(std::vector<std::string>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

class ppgSSL : public ConsolePage {
 public:
  explicit ppgSSL(Zelvane& console) : ConsolePage(console, "ppgSSL", kControls, "zvhelp.chm::/serverconfiguration.htm") {
    onClick("lstCertificates", [this] { markChanged(); });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading SSL details:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      loaded_ = false;
      // The list and the setting are this machine's: for another host the
      // page would show and change the wrong machine's store.
      remote_ = IsRemoteHost(data.as<PageContextDictionary>()["host"]);
      lblRemote.setVisible(remote_);
      lstCertificates.setEnabled(!remote_);
      if (remote_) return;
      std::vector<std::string> entries = modSSL::FriendlyNames(modSSL::CertificateListText());
      entries.push_back("(None)");
      sortEntries(entries);
      lstCertificates.clearItems();
      for (const std::string& entry : entries) lstCertificates.addItem(entry);
      lstCertificates.setListIndex(0);
      modSSL::SelectListText(lstCertificates, modSSL::GetDefaultCertificate(config().registry()));
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    if (remote_ || !loaded_) return;
    ReportErrors(ui(), {.prefix = "Error saving SSL details: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      modSSL::SetDefaultCertificate(config().registry(), lstCertificates.text());
    });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblDescription", .kind = ControlKind::Label,
       .label = "Zelvane services can be configured to provide secure communications via SSL. SSL requires that you "
                "have registered previously registered SSL certificates on the server that is running Zelvane.",
       .frame = {12, 12, 340, 48}},
      {.name = "LblDescriptionDetail", .kind = ControlKind::Label,
       .label = "Note: For more information on registering SSL certificates on your server, please refer to the "
                "Zelvane user manual.",
       .frame = {12, 64, 340, 32}},
      {.name = "lblDescriptionSub2", .kind = ControlKind::Label,
       .label = "The certificate selected below will be used as the default SSL certificate for any Zelvane services.",
       .frame = {12, 104, 340, 32}},
      {.name = "lblSSLCertificate", .kind = ControlKind::Label, .label = "SSL Certificate:", .frame = {12, 146, 90, 16}},
      {.name = "lstCertificates", .kind = ControlKind::Combo, .frame = {104, 144, 248, 20}},
      {.name = "lblRemote", .kind = ControlKind::Label,
       .label = "The certificate of another server is chosen on that server's own console.",
       .frame = {12, 176, 340, 32}, .visible = false},
  };
  Control& lstCertificates = control("lstCertificates");
  Control& lblRemote = control("lblRemote");
  bool remote_ = false;
};

// ---- One address's bindings -------------------------------------------------------

class IPBindingDetailForm : public Form {
 public:
  IPBindingDetailForm(const ModConfig& config, std::string address, std::string host)
      : Form("frmIPBindingDetail", "", kControls),
        config_(config),
        address_(std::move(address)),
        host_(std::move(host)) {
    onClick("ckkAccountBinding", [this] { txtAccountName.setEnabled(ckkAccountBinding.checked()); });
    onClick("cmdOK", [this] {
      result = true;
      SaveFormDetails();
      Unload();
    });
    onClick("cmdCancel", [this] {
      result = false;
      Unload();
    });
  }

  bool result = false;

  void Load() override {
    IsTabKeyPressed();
    LoadFormDetails();
  }

  void LoadFormDetails() {
    caption = "Domain and Account Bindings (" + address_ + ")";
    control("LblCurrentIPAddress").setCaption(address_);
    const ModRegistry& registry = config_.registry();
    const std::string key = bindingKey(address_);
    const std::string account = registry.getStringValue(key, nameOf(settings::binding::Account), host_);
    const std::string hostName = registry.getStringValue(key, nameOf(settings::binding::HostName), host_);
    const bool bound = registry.getDWORDValue(key, nameOf(settings::binding::AccountStatus), 0, host_) == 1;
    ckkAccountBinding.setChecked(bound);
    txtAccountName.setEnabled(bound);
    txtAccountName.setText(account);
    txtDomainName.setText(hostName);
  }

  void SaveFormDetails() {
    const ModRegistry& registry = config_.registry();
    const std::string key = bindingKey(address_);
    registry.setStringValue(key, nameOf(settings::binding::Account), txtAccountName.text(), host_);
    registry.setStringValue(key, nameOf(settings::binding::HostName), txtDomainName.text(), host_);
    registry.setDWORDValue(key, nameOf(settings::binding::AccountStatus), ckkAccountBinding.checked() ? "1" : "0", host_);
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Current IP Address:", .frame = {12, 12, 110, 16}},
      {.name = "LblCurrentIPAddress", .kind = ControlKind::Label, .frame = {124, 12, 200, 16}},
      {.name = "frmDomainAccount", .kind = ControlKind::Frame, .label = "IP Address Post Office Binding",
       .frame = {12, 36, 400, 150}},
      {.name = "Label3", .kind = ControlKind::Label,
       .label = "Zelvane allows you to associate a defined post office or account with one or more of your server's "
                "IP Addresses.  When users connect to this IP address, the nominated default post office will be "
                "assumed (allowing them to authenticate using  only their mailbox name).",
       .frame = {24, 54, 376, 60}, .container = "frmDomainAccount"},
      {.name = "ckkAccountBinding", .kind = ControlKind::Check,
       .label = "Associate the post office below with the IP Address", .frame = {24, 118, 360, 20},
       .container = "frmDomainAccount"},
      {.name = "lblAccountName", .kind = ControlKind::Label, .label = "Post office:", .frame = {24, 150, 80, 16},
       .container = "frmDomainAccount"},
      {.name = "txtAccountName", .kind = ControlKind::Text, .frame = {108, 148, 290, 20},
       .container = "frmDomainAccount"},
      {.name = "fmHostName", .kind = ControlKind::Frame, .label = "Host Name Binding", .frame = {12, 194, 400, 130}},
      {.name = "Label4", .kind = ControlKind::Label,
       .label = "Zelvane also allows you to associate a host name with one or more of your server's IP addresses.  "
                "When a remote mail client or mail server connects to the server, it will announce itself with the "
                "host name defined below. (Leave blank to use the default host name defined for the SMTP "
                "Connector).",
       .frame = {24, 212, 376, 70}, .container = "fmHostName"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "Host Name:", .frame = {24, 292, 80, 16},
       .container = "fmHostName"},
      {.name = "txtDomainName", .kind = ControlKind::Text, .frame = {108, 290, 290, 20}, .container = "fmHostName"},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {252, 334, 76, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {336, 334, 76, 24}},
  };
  const ModConfig& config_;
  Control& ckkAccountBinding = control("ckkAccountBinding");
  Control& txtAccountName = control("txtAccountName");
  Control& txtDomainName = control("txtDomainName");
  std::string address_, host_;
};

}  // namespace

namespace frmIPBindingDetail {
// True when left with OK: the values are stored then.
bool SetIPbinding(Ui& ui, const ModConfig& config, const std::string& address, const std::string& host) {
  IPBindingDetailForm form(config, address, host);
  ui.ShowModal(form);
  return form.result;
}
}  // namespace frmIPBindingDetail

namespace {

// ---- General --------------------------------------------------------------------

class ppgServerGeneral : public ServerPage {
 public:
  explicit ppgServerGeneral(Zelvane& console)
      : ServerPage(console, "ppgServerGeneral", kControls, "zvhelp.chm::/serverconfiguration.htm", serverTexts()) {
    onClick("chkEnable", [this] {
      markChanged();
      cboAccount.setEnabled(chkEnable.checked());
    });
    onChange("cboAccount", [this] { markChanged(); });
    onClick("cboAccount", [this] { markChanged(); });
    onClick("chkPObindings", [this] {
      if (loaded_) {
        SetChanged();
        bindingsChanged_ = true;
      }
      enableBindings();
    });
    onClick("cmdProperties", [this] { editBinding(); });
    onDblClick("lstAddresses", [this] { editBinding(); });
    namespace login = settings::authentication;
    Bind({
        {.load = [this] { listPostoffices(); }, .applies = false},
        {.control = "chkEnable", .setting = &login::DefaultAccountEnabled, .shown = Shown::Check,
         .after = [this] { cboAccount.setEnabled(chkEnable.checked()); }},
        {.control = "cboAccount", .setting = &login::DefaultAccount, .shown = Shown::Text},
        {.load = [this] { loadBindings(); },
         .apply =
             [this] {
               config().registry().setDWORDValue(kBindingsKey, nameOf(settings::bindings::AccountBindingMode),
                                                 chkPObindings.checked() ? "1" : "0", host_);
               if (bindingsChanged_ && !restartWarned_) {
                 restartWarned_ = true;
                 ui().MsgBox(kRestartNotice, MsgButtons::Ok, MsgIcon::Warning, "Warning");
               }
             },
         .when = [this] { return !IsRemoteHost(host_); }},
    });
  }

 private:
  void listPostoffices() {
    bindingsChanged_ = restartWarned_ = false;
    cboAccount.clearItems();
    BoundObject postoffices("ZVAOPO.Postoffice", host_);
    std::vector<std::string> names;
    auto reset = [&] {
      postoffices.setText("Account", "");
      postoffices.setText("Name", "");
      postoffices.setNumber("Status", -1);
    };
    reset();
    for (int32_t found = postoffices.call("FindFirstPostoffice"); found == 1;
         found = postoffices.call("FindNextPostoffice")) {
      names.push_back(postoffices.text("Name"));
      reset();
    }
    sortEntries(names);
    for (const std::string& name : names) cboAccount.addItem(name);
  }

  void loadBindings() {
    // The rows are this machine's addresses, which another host does not
    // answer on: its bindings are edited on its own console.
    const bool remote = IsRemoteHost(host_);
    frBindings.setVisible(!remote);
    lblRemote.setVisible(remote);
    if (remote) return;
    addresses_.clear();
    lstAddresses.clearRows();
    ShowBindingValues("127.0.0.1");
    std::optional<std::vector<std::string>> machine = GetHostIPAddresses(ui());
    if (!machine) throw std::runtime_error("The machine's IP addresses could not be read.");
    addresses_ = *machine;
    ListBindings();
    chkPObindings.setChecked(
        config().registry().getDWORDValue(
            kBindingsKey, nameOf(settings::bindings::AccountBindingMode),
            static_cast<int32_t>(settings::bindings::AccountBindingMode.consoleDefaultNumber()), host_) == 1);
    enableBindings();
  }

  void enableBindings() {
    lstAddresses.setEnabled(chkPObindings.checked());
    cmdProperties.setEnabled(chkPObindings.checked());
  }

  void ListBindings() {
    lstAddresses.clearRows();
    ShowBindingValues("127.0.0.1");
    for (const std::string& address : addresses_) ShowBindingValues(address);
    if (!lstAddresses.rows().empty()) lstAddresses.rows().front().selected = true;
    cmdProperties.setEnabled(true);
  }

  void ShowBindingValues(const std::string& address) {
    const ModRegistry& registry = config().registry();
    const std::string key = bindingKey(address);
    const std::string account = registry.getStringValue(key, nameOf(settings::binding::Account), host_);
    const std::string hostName = registry.getStringValue(key, nameOf(settings::binding::HostName), host_);
    const bool bound = registry.getDWORDValue(key, nameOf(settings::binding::AccountStatus), 0, host_) == 1;
    lstAddresses.addRow(address, {address, bound ? account : "(default)", hostName});
  }

  void editBinding() {
    Control::Row* row = lstAddresses.selectedRow();
    if (!row) return;
    const std::string address = row->key;
    if (frmIPBindingDetail::SetIPbinding(ui(), config(), address, host_)) {
      ListBindings();
      enableBindings();
      bindingsChanged_ = true;
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {12, 12, 360, 70}},
      {.name = "chkEnable", .kind = ControlKind::Check, .label = "Enable Default Post Office", .frame = {20, 4, 200, 20},
       .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Default Post Office:", .frame = {24, 40, 110, 16},
       .container = "Frame1"},
      {.name = "cboAccount", .kind = ControlKind::Combo, .frame = {140, 38, 220, 20}, .editable = true,
       .container = "Frame1"},
      {.name = "frBindings", .kind = ControlKind::Frame, .frame = {12, 90, 360, 230}},
      {.name = "chkPObindings", .kind = ControlKind::Check, .label = "Enable postoffice bindings",
       .frame = {20, 4, 200, 20}, .container = "frBindings"},
      {.name = "Label3", .kind = ControlKind::Label,
       .label = "You can bind post offices to IP addresses below.  If there is no post office set for an IP, it will "
                "use the default post office selected above.",
       .frame = {24, 30, 336, 32}, .container = "frBindings"},
      {.name = "Label2", .kind = ControlKind::Label, .label = "IP Bindings:", .frame = {24, 66, 100, 16},
       .container = "frBindings"},
      {.name = "lstAddresses", .kind = ControlKind::ListView, .frame = {24, 86, 336, 100},
       .columns = {"IP Address", "Postoffice", "Host Name"}, .container = "frBindings"},
      {.name = "cmdProperties", .kind = ControlKind::Button, .label = "Properties...", .frame = {270, 194, 90, 24},
       .enabled = false, .container = "frBindings"},
      {.name = "lblRemote", .kind = ControlKind::Label,
       .label = "The IP bindings of another server are edited on that server's own console.",
       .frame = {12, 90, 360, 32}, .visible = false},
  };
  Control& chkEnable = control("chkEnable");
  Control& cboAccount = control("cboAccount");
  Control& frBindings = control("frBindings");
  Control& chkPObindings = control("chkPObindings");
  Control& lstAddresses = control("lstAddresses");
  Control& cmdProperties = control("cmdProperties");
  Control& lblRemote = control("lblRemote");
  std::vector<std::string> addresses_;
  bool bindingsChanged_ = false, restartWarned_ = false;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgServerPolicies);
ZV_CONSOLE_PAGE(ppgNTLM);
ZV_CONSOLE_PAGE(ppgSSL);
ZV_CONSOLE_PAGE(ppgServerGeneral);

}  // namespace zv::console
