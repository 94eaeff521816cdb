// Application web sites, host headers, and the routines across sites.
#include "tools/installer/iis/web_sites.h"

#include <cmath>
#include <optional>

#include "platform/change_batch.h"
#include "platform/system/metabase.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/iis/aspnet.h"
#include "tools/installer/iis/metabase_library.h"
#include "tools/installer/routines.h"
#include "tools/installer/service_password.h"

namespace zv::installer {

namespace {

namespace mb = zv::system::metabase;
using mb::Object;
using mb::Value;
using zv::console::Control;
using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::MsgButtons;
using zv::console::MsgIcon;
using zv::tools::upper;

bool workstation() { return zv::tools::OSDetails().OSProductType() == 1; }

// The sites' roots holding the application, in metabase order; nullopt
// when the web service cannot be opened (logged).
std::optional<std::vector<std::string>> rootsHolding(Installer& installer, const std::string& application) {
  std::vector<Object> children;
  try {
    children = Object::open(kWebService).children();
  } catch (const std::exception&) {
    installer.writeLog(std::string("Unable to open: ") + kWebService);
    return std::nullopt;
  }
  std::vector<std::string> roots;
  for (const Object& site : children) {
    if (!zv::tools::equalsNoCase(site.Class(), "IIsWebServer")) continue;
    std::string root = std::string(kWebService) + "/" + site.Name() + "/ROOT";
    if (MetabaseObjectExists(root + "/" + application)) roots.push_back(root);
  }
  return roots;
}

std::string bindingOf(const std::string& ip, const std::string& port, const std::string& host) {
  return ip + ":" + port + ":" + host;
}

}  // namespace

std::string GetApplicationSiteComment(const std::string& name) {
  if (name == "ZVWebMail" || name == "ZedAreZuzi" || name == "WebMail") return "Zelvane WebMail";
  if (name == "ZVAdmin" || name == "DarUreDezor" || name == "WebAdmin") return "Zelvane WebAdmin";
  return "Zelvane " + name;
}

std::string GetIISServerName() { return "localhost"; }

int FindWebSiteByComment(const std::string& name) {
  try {
    std::string comment = upper(GetApplicationSiteComment(name));
    for (const Object& site : Object::open("IIS://" + GetIISServerName() + "/W3SVC").children()) {
      if (!zv::tools::equalsNoCase(site.Class(), "IIsWebServer")) continue;
      if (upper(site.text("ServerComment")) == comment) return std::atoi(site.Name().c_str());
    }
  } catch (const std::exception&) {
  }
  return 0;
}

int AllocateWebSiteNumber() {
  if (workstation()) return 0;
  try {
    Object service = Object::open(kWebService);
    for (int n = 1; n <= 10000; ++n) {
      std::string path = std::string(kWebService) + "/" + std::to_string(n);
      if (Object::exists(path)) continue;
      try {
        Object site = service.Create("IIsWebServer", std::to_string(n));
        site.put("KeyType", Value::ofText("IIsWebServer"));
        site.SetInfo();
      } catch (const std::exception&) {
        continue;
      }
      if (Object::exists(path)) return n;
    }
  } catch (const std::exception&) {
  }
  return 0;
}

std::string CreateWebSite(Installer& installer, const std::string& comment, const std::string& folder,
                          const std::string& name) {
  if (workstation()) return "0";
  int n = AllocateWebSiteNumber();
  if (n == 0) return "0";
  std::string sitePath = std::string(kWebService) + "/" + std::to_string(n);
  std::optional<Object> root;
  try {
    Object site = Object::open(sitePath);
    site.put("ServerComment", Value::ofText(comment));
    site.SetInfo();
    root = site.Create("IIsWebVirtualDir", "ROOT");
    root->put("KeyType", Value::ofText("IIsWebVirtualDir"));
    root->put("Path", Value::ofText(zv::tools::getLongPathName(folder)));
    if ((root->number("AuthFlags") & 1) != 1) root->put("AuthFlags", Value::ofNumber(1));
    std::string password = GetServicePassword();
    installer.keepSecret(password);
    if (!password.empty()) {
      root->put("anonymoususername", Value::ofText("IZV_USER"));
      root->put("anonymousUserPass", Value::ofText(password));
      root->put("AnonymousPasswordSync", Value::ofBoolean(!IsIIS6OrLater()));
    }
    root->put("AccessRead", Value::ofBoolean(true));
    root->put("AccessScript", Value::ofBoolean(true));
    root->SetInfo();
  } catch (const std::exception&) {
    return "0";
  }
  try {
    if (IsIIS6OrLater()) root->AppCreate2(2);
    else root->AppCreate(false);
    root->SetInfo();
    root->put("AppFriendlyName", Value::ofText(name));
    root->put("AppPoolId", Value::ofText(kAppPool));
    root->SetInfo();
  } catch (const std::exception&) {
  }
  SetDefaultDocument(installer, sitePath, "ROOT", GetWebApplicationType() == "ASPX" ? "DEFAULT.ASPX" : "DEFAULT.ASP");
  SetFooter(sitePath, "ROOT", false);
  AddServerBinding(sitePath, "127.0.0.1", "80", name + ".localhost");
  return std::to_string(n);
}

int GetApplicationWebSite(Installer& installer, const std::string& name) {
  int n = FindWebSiteByComment(name);
  if (n > 0) return n;
  return std::atoi(CreateWebSite(installer, GetApplicationSiteComment(name), GetApplicationPath(name), name).c_str());
}

void AddServerBinding(const std::string& sitePath, const std::string& ip, const std::string& port,
                      const std::string& host) {
  std::string binding = bindingOf(ip, port, host);
  Object site = Object::open(sitePath);
  std::vector<std::string> bindings = site.list("ServerBindings");
  for (const std::string& b : bindings)
    if (zv::tools::equalsNoCase(b, binding)) return;
  bindings.push_back(binding);
  site.put("ServerBindings", Value::ofList(bindings));
  site.SetInfo();
}

void RemoveServerBinding(const std::string& sitePath, const std::string& ip, const std::string& port,
                         const std::string& host) {
  std::string binding = bindingOf(ip, port, host);
  Object site = Object::open(sitePath);
  std::vector<std::string> kept;
  bool dropped = false;
  for (const std::string& b : site.list("ServerBindings")) {
    if (zv::tools::equalsNoCase(b, binding)) dropped = true;
    else kept.push_back(b);
  }
  if (!dropped) return;
  site.put("ServerBindings", Value::ofList(kept));
  site.SetInfo();
}

int ListServerBindings(const std::string& sitePath, Control& listView) {
  std::vector<std::string> bindings;
  try {
    bindings = Object::open(sitePath).list("ServerBindings");
  } catch (const std::exception&) {
  }
  listView.clearRows();
  for (const std::string& b : bindings) {
    std::string ip = zv::tools::getField(b, ":", 1), port = zv::tools::getField(b, ":", 2),
                host = zv::tools::getField(b, ":", 3);
    listView.addRow(b, {host, IPAddressToDisplay(ip), port});
  }
  return bindings.empty() ? 0 : 1;
}

std::string IPAddressToDisplay(const std::string& text) {
  return text.find('.') != std::string::npos ? text : "All Unassigned";
}
std::string DisplayToIPAddress(const std::string& text) { return text.find('.') != std::string::npos ? text : ""; }

namespace {

// The web server's store is written once for all the sites a routine changes.
template <class Work>
void inOneBatch(Installer& installer, Work work) {
  zv::batch::Scope batch;
  work();
  if (!batch.Commit()) installer.writeLog(std::string("Unable to save: ") + kWebService);
}

}  // namespace

void SetProxyAccountOnSites(Installer& installer, const std::string& application, const std::string& account,
                            const std::string& password, bool makeApplication) {
  installer.keepSecret(password);
  inOneBatch(installer, [&] {
    if (auto roots = rootsHolding(installer, application))
      for (const std::string& root : *roots)
        SetWebProxyAccount(installer, root, application, account, password, makeApplication);
  });
}

namespace {

void configureWebApplication(Installer& installer, const std::string& application, const std::string& version,
                             bool force, const std::string& platform);

}  // namespace

void SetApplicationProxyAccounts(Installer& installer, const std::string& application, const std::string& account,
                                 const std::string& password, bool makeApplication) {
  inOneBatch(installer, [&] {
    SetProxyAccountOnSites(installer, application, account, password, makeApplication);
    int n = GetApplicationWebSite(installer, application);
    if (n > 0)
      SetWebProxyAccount(installer, std::string(kWebService) + "/" + std::to_string(n), application, account,
                         password, makeApplication);
  });
}

void ConfigureWebApplication(Installer& installer, const std::string& application, const std::string& version,
                             bool force, const std::string& platform) {
  inOneBatch(installer, [&] { configureWebApplication(installer, application, version, force, platform); });
}

namespace {

void configureWebApplication(Installer& installer, const std::string& application, const std::string& version,
                             bool force, const std::string& platform) {
  if (!MetabaseObjectExists(kWebService)) {
    installer.writeLog(std::string("Unable to open: ") + kWebService);
    return;
  }
  const bool iis6 = IsIIS6OrLater();
  std::string password = GetServicePassword();
  installer.keepSecret(password);
  if (iis6 && !AppPoolExists(kAppPool)) CreateAppPool(installer, kAppPool, "IZV_ADMIN", password);
  const bool pool = AppPoolExists(kAppPool);
  std::string v = version.empty() ? GetASPNETVersion(kWebService) : version;
  const bool aspx = GetWebApplicationType() == "ASPX";
  WebFolderGrants grants;
  // The folder is the same for every site; a failure to find it is left to
  // each site's own call, which logs it.
  std::optional<std::string> folder;
  try {
    folder = WebFolderOf(application);
  } catch (const std::exception&) {
  }
  auto setPath = [&](const std::string& path) {
    if (folder) SetVirtualDirectoryPath(installer, path, application, *folder, iis6);
    else SetVirtualDirectoryPath(installer, path, application);
  };
  if (auto roots = rootsHolding(installer, application))
    for (const std::string& root : *roots) {
      GrantWebFolderAccess(installer, root, "IZV_ADMIN", grants);
      if (iis6) {
        if (pool) SetApplicationPool(installer, root, application, kAppPool);
      } else {
        GrantWebFolderAccess(installer, root, "IZV_USER", grants);
        GrantWebFolderAccess(installer, root, "ASPNET", grants);
      }
      setPath(root);
      EnableAnonymousAccess(root, application);
      if (aspx) SetASPNETVersion(installer, root, application, v, force, platform);
    }
  int n = FindWebSiteByComment(application);
  if (n == 0) return;
  std::string sitePath = std::string(kWebService) + "/" + std::to_string(n);
  if (iis6 && pool) SetApplicationPool(installer, sitePath, application, kAppPool);
  if (aspx) SetASPNETVersion(installer, sitePath, application, v, force, "32-Bit");
  setPath(sitePath);
}

}  // namespace

void SetApplicationIsolationOnAllSites(Installer& installer, const std::string& application, int level) {
  inOneBatch(installer, [&] {
    if (auto roots = rootsHolding(installer, application))
      for (const std::string& root : *roots) SetApplicationIsolation(installer, root, application, level);
  });
}

// ---- frmIISHostHeader and frmIISHostHeaders

namespace {

std::vector<ControlSpec> headerControls() {
  return {
      {.name = "lblIntro", .kind = ControlKind::Label,
       .label = "Please review the details for the host name, IP address and port that is used to access the "
                "Zelvane Web Application.",
       .frame = {12, 8, 330, 32}},
      {.name = "fraDetails", .kind = ControlKind::Frame, .label = "IIS Host Details", .frame = {12, 44, 330, 150}},
      {.name = "TxtHostName", .kind = ControlKind::Text, .label = "Host Name:", .frame = {110, 64, 220, 20},
       .container = "fraDetails"},
      {.name = "lblExample", .kind = ControlKind::Label, .label = "(for example: mail.example.com)",
       .frame = {110, 88, 220, 16}, .container = "fraDetails"},
      {.name = "cboIPAddress", .kind = ControlKind::Combo, .label = "IP Address:", .frame = {110, 112, 220, 22},
       .editable = true, .container = "fraDetails"},
      {.name = "txtPort", .kind = ControlKind::Text, .label = "Port:", .frame = {110, 144, 80, 20},
       .container = "fraDetails"},
      {.name = "CmdOK", .kind = ControlKind::Button, .label = "&OK", .frame = {178, 204, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {266, 204, 76, 24},
       .isCancel = true},
  };
}

class frmIISHostHeader : public zv::console::Form {
 public:
  frmIISHostHeader(Installer& installer) : Form("frmIISHostHeader", "IIS Host Header", headerControls()),
                                           installer_(installer) {
    onClick("CmdOK", [this] { ok(); });
    onClick("cmdCancel", [this] {
      Result = 0;
      Unload();
    });
  }
  std::string ZVAppName, hostname, IPAddress, Port;
  int FormMode = 0;
  int Result = 0;

  void Load() override {
    Control& ip = control("cboIPAddress");
    ip.clearItems();
    ip.addItem("All Unassigned");
    if (FormMode == 0) {
      ip.setText("All Unassigned");
      control("txtPort").setText("80");
    } else if (FormMode == 2) {
      control("TxtHostName").setText(hostname);
      ip.setText(IPAddressToDisplay(IPAddress));
      control("txtPort").setText(Port);
      for (const char* name : {"TxtHostName", "cboIPAddress", "txtPort"}) control(name).setEnabled(false);
    }
  }
  void Activate() override {
    if (FormMode == 0) control("TxtHostName").setFocus();
  }
  bool QueryUnload() override {
    Result = 0;
    return true;
  }

 private:
  static bool numeric(const std::string& text, double& value) {
    std::string t = zv::tools::trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
  }
  void ok() {
    Result = 1;
    IPAddress = DisplayToIPAddress(control("cboIPAddress").text());
    std::string site = "IIS://localhost/W3SVC/" + std::to_string(GetApplicationWebSite(installer_, ZVAppName));
    try {
      if (FormMode == 0) {
        double port = 0;
        if (!numeric(control("txtPort").text(), port)) {
          ui().MsgBox("The port number must be an integer number", MsgButtons::Ok, MsgIcon::Warning, "Error");
          return;
        }
        AddServerBinding(site, IPAddress, std::to_string(std::llround(port)), control("TxtHostName").text());
      } else if (FormMode == 2) {
        double port = 0;
        numeric(Port, port);
        RemoveServerBinding(site, IPAddress, std::to_string(std::llround(port)), hostname);
      }
    } catch (const std::exception& e) {
      // The bindings stay as they were; the dialog stays open.
      Result = 0;
      installer_.writeLog(std::string("(Server Bindings): ") + e.what());
      ui().MsgBox(std::string("The host header could not be changed: ") + e.what(), MsgButtons::Ok,
                  MsgIcon::Warning, "Error");
      return;
    }
    Unload();
  }
  Installer& installer_;
};

std::vector<ControlSpec> headersControls() {
  return {
      {.name = "lblIntro", .kind = ControlKind::Label,
       .label = "The list below outlined any host names that can be used in URLs to access this Zelvane web "
                "appllication.",
       .frame = {12, 8, 400, 32}},
      {.name = "lvHosts", .kind = ControlKind::ListView, .frame = {12, 44, 400, 160},
       .columns = {"Host Name", "IP Address", "Port"}},
      {.name = "CmdAdd", .kind = ControlKind::Button, .label = "&Add", .frame = {12, 214, 76, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "&Remove", .frame = {96, 214, 76, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {336, 214, 76, 24},
       .isCancel = true},
  };
}

class frmIISHostHeaders : public zv::console::Form {
 public:
  frmIISHostHeaders(Installer& installer, std::string appName)
      : Form("frmIISHostHeaders", "IIS Host Headers", headersControls()), ZVAppName(std::move(appName)),
        installer_(installer) {
    onClick("CmdAdd", [this] {
      frmIISHostHeader dialog(installer_);
      dialog.ZVAppName = ZVAppName;
      dialog.FormMode = 0;
      ui().ShowModal(dialog);
      if (dialog.Result == 1) RefreshHostList();
      control("lvHosts").setFocus();
    });
    onClick("cmdRemove", [this] {
      Control::Row* row = control("lvHosts").selectedRow();
      if (!row) return;
      frmIISHostHeader dialog(installer_);
      dialog.hostname = row->cells.size() > 0 ? row->cells[0] : "";
      dialog.IPAddress = DisplayToIPAddress(row->cells.size() > 1 ? row->cells[1] : "");
      dialog.Port = std::to_string(std::atol(row->cells.size() > 2 ? row->cells[2].c_str() : "0"));
      dialog.ZVAppName = ZVAppName;
      dialog.FormMode = 2;
      ui().ShowModal(dialog);
      if (dialog.Result == 1) RefreshHostList();
      control("lvHosts").setFocus();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }
  std::string ZVAppName;

  void Load() override {
    if (ZVAppName.empty()) ZVAppName = "WebMail";
    caption = ZVAppName + "-" + "IIS Host Headers";
    RefreshHostList();
  }

 private:
  void RefreshHostList() {
    int n = GetApplicationWebSite(installer_, ZVAppName);
    Control& list = control("lvHosts");
    if (n > 0) {
      if (ListServerBindings("IIS://localhost/W3SVC/" + std::to_string(n), list) >= 1) {
        list.rows().front().selected = true;
        control("cmdRemove").setEnabled(true);
      } else {
        control("cmdRemove").setEnabled(false);
      }
    } else {
      list.clearRows();
      control("cmdRemove").setEnabled(false);
      control("CmdAdd").setEnabled(false);
    }
  }
  Installer& installer_;
};

}  // namespace

std::unique_ptr<zv::console::Form> newHostHeadersDialog(Installer& installer, const std::string& appName) {
  return std::make_unique<frmIISHostHeaders>(installer, appName);
}

}  // namespace zv::installer
