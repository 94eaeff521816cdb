// ASP.NET registration.
#include "tools/installer/iis/aspnet.h"

#include <optional>

#include "platform/console/errors.h"
#include "platform/paths.h"
#include "platform/system/metabase.h"
#include "platform/system/windows_folder.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/iis/metabase_library.h"
#include "tools/installer/routines.h"
#include "tools/installer/server_policy.h"

namespace zv::installer {

namespace {

namespace mb = zv::system::metabase;
using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::tools::upper;

constexpr char kHttpPrefix[] = "IIS://localhost/";

std::vector<std::string> scriptMaps(const std::string& path) { return mb::Object::open(path).list("ScriptMaps"); }

// The first ".aspx," entry; "" when there is none.
std::string aspxEntry(const std::string& path) {
  for (const std::string& m : scriptMaps(path))
    if (upper(m.substr(0, 6)) == ".ASPX,") return m;
  return {};
}

std::string withoutPrefix(const std::string& path) {
  std::string prefix = kHttpPrefix;
  if (path.size() >= prefix.size() && zv::tools::equalsNoCase(path.substr(0, prefix.size()), prefix))
    return path.substr(prefix.size());
  return path;
}

std::string frameworkRoot(const std::string& frameworkFolderName) {
  return GetWindowsFolderPath() + "\\Microsoft.NET\\" + frameworkFolderName;
}

// Runs a tool "hidden and waited for"; its exit code is not looked at.
void runLogged(Installer& installer, const std::string& logged, zv::tools::RunRequest request) {
  installer.writeLog("Running:" + logged);
  bool started = false;
  request.started = &started;
  zv::tools::runAndWait(request);
  if (!started) installer.writeLog("Could not create shell: " + logged);
}

}  // namespace

std::string GetWindowsFolderPath() { return zv::tools::getWindowsFolder(); }
std::string GetSystemFolderPath() { return zv::tools::getSystemFolder(); }

bool IsASPNETFolder(const std::string& folder) {
  return zv::path::exists(zv::path::toNative(folder) + "/aspnet_isapi.dll");
}

std::string GetPlatformName(const std::string& frameworkFolderName) {
  return upper(frameworkFolderName) == "FRAMEWORK64" ? "64-Bit" : "32-Bit";
}

std::string GetFrameworkFolderName(const std::string& platformName) {
  return upper(platformName) == "64-BIT" ? "Framework64" : "Framework";
}

std::vector<std::string> frameworkVersions(const std::string& frameworkFolderName) {
  std::vector<std::string> out;
  std::string root = frameworkRoot(frameworkFolderName);
  for (const zv::path::DirEntry& e : zv::path::list(zv::path::toNative(root), "v*.*"))
    if (e.isDirectory && IsASPNETFolder(root + "\\" + e.name)) out.push_back(e.name);
  return out;
}

std::string frameworkTool(const std::string& frameworkFolderName, const std::string& version, const std::string& tool) {
  if (version.empty() || version == "." || version == ".." || version.find('/') != std::string::npos) return {};
  return zv::system::findProgram(zv::path::toNative(frameworkRoot(frameworkFolderName) + "\\" + version), tool);
}

bool HasASPXScriptMap(Installer&, const std::string& path) {
  try {
    for (const std::string& m : scriptMaps(path))
      if (upper(m.substr(0, m.find(','))) == ".ASPX") return true;
  } catch (const std::exception&) {
  }
  return false;
}

std::string GetASPNETVersion(const std::string& path) {
  try {
    std::string entry = aspxEntry(path);
    size_t at = upper(entry).find("FRAMEWORK\\");
    if (at == std::string::npos) return {};
    size_t start = at + 10;
    size_t end = entry.find('\\', start);
    if (end == std::string::npos) return {};
    return entry.substr(start, end - start);
  } catch (const std::exception&) {
    return {};
  }
}

std::string GetASPNETPlatform(const std::string& path) {
  try {
    return upper(aspxEntry(path)).find("FRAMEWORK64\\") != std::string::npos ? "64-Bit" : "32-Bit";
  } catch (const std::exception&) {
    return "32-Bit";
  }
}

void UpdateScriptMaps(Installer& installer, const std::string& path, const std::string& type,
                      const std::string& version, const std::string& platform) {
  std::vector<std::string> wanted = {".ASP"};
  if (upper(type) != "ASP") wanted = {".ASP", ".ASPX", ".ASCX", ".AXD"};
  std::vector<bool> found(wanted.size(), false);
  std::string v = version.empty() ? GetASPNETVersion(kWebService) : version;
  std::string aspnet = GetWindowsFolderPath() + "\\Microsoft.NET\\" + GetFrameworkFolderName(platform) + "\\" + v +
                       "\\aspnet_isapi.dll";
  std::string asp = GetSystemFolderPath() + "\\inetsrv\\asp.dll";
  std::optional<mb::Object> object;
  try {
    object = mb::Object::open(path);
  } catch (const std::exception&) {
    return;
  }
  std::vector<std::string> maps;
  try {
    maps = object->list("ScriptMaps");
  } catch (const mb::MetabaseError& e) {
    installer.writeLog("Error (" + std::to_string(e.number()) + "): " + e.what() +
                       " occurred while getting script maps for " + path + ";" + type + ";" + version);
    return;
  }
  for (const std::string& m : maps) {
    size_t comma = m.find(',');
    if (comma == std::string::npos || comma == 0) continue;
    std::string extension = upper(m.substr(0, comma));
    for (size_t i = 0; i < wanted.size(); ++i)
      if (extension == wanted[i]) found[i] = true;
  }
  bool added = false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (found[i]) continue;
    std::string extension = wanted[i];
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    maps.push_back(extension + "," + (wanted[i] == ".ASP" ? asp : aspnet) + ",1,GET,HEAD,POST,DEBUG");
    added = true;
  }
  if (!added) return;
  installer.writeLog("Attempting to save script maps for " + path + ";" + type + ";" + version);
  try {
    object->put("ScriptMaps", mb::Value::ofList(maps));
    object->SetInfo();
  } catch (const std::exception& e) {
    installer.writeLog(std::string("Error (0): ") + e.what() + " occurred while getting script maps for " + path +
                       ";" + type + ";" + version);
  }
}

void RegisterASPNETForPath(Installer& installer, const std::string& path, const std::string& version,
                           const std::string& platform) {
  UpdateScriptMaps(installer, kHttpPrefix + path, GetWebApplicationType(), version, platform);
  std::string folder = GetWindowsFolderPath() + "\\Microsoft.NET\\" + GetFrameworkFolderName(platform) + "\\" + version;
  std::string tool = frameworkTool(GetFrameworkFolderName(platform), version, "aspnet_regiis");
  std::string logged = "cmd /c echo y| \"" + folder + "\\aspnet_regiis\" -s " + path;
  if (tool.empty()) {
    installer.writeLog("Running:" + logged);
    installer.writeLog("Could not create shell: " + logged);
    return;
  }
  runLogged(installer, logged, zv::tools::answeringYes({tool, "-s", path}));
}

void SetASPNETVersion(Installer& installer, const std::string& sitePath, const std::string& name,
                      const std::string& version, bool force, const std::string& platform) {
  std::string v = version.empty() ? GetASPNETVersion(kWebService) : version;
  std::string p = platform.empty() ? GetASPNETPlatform(kWebService) : platform;
  std::string object = sitePath + "/" + name;
  if (!force && zv::tools::equalsNoCase(GetASPNETVersion(object), v) &&
      zv::tools::equalsNoCase(GetASPNETPlatform(object), p))
    return;
  std::string bare = withoutPrefix(sitePath);
  installer.writeLog("Setting ASP.NET Version " + v + " for site: " + bare + "/" + name);
  std::string registered = upper(sitePath).find("/ROOT", 1) != std::string::npos ? bare + "/" + name : bare + "/ROOT";
  RegisterASPNETForPath(installer, registered, v, p);
}

void StoreASPNETIdentity(Installer& installer, const std::string& application, const std::string& user,
                         const std::string& password, const std::string& identity, bool grant) {
  installer.keepSecret(password);
  try {
    std::string directory = zv::tools::applicationDirectoryOrDefault();
    std::string key = "SOFTWARE\\AspNetIdentity\\" + application;
    // The password goes to the program's standard input: the command line
    // other users of the machine can read never holds it.
    installer.writeLog("Running:cmd /c echo y| \"" + directory + "\\aspnet_setreg.EXE\" -k:\"" + key + "\" -u:" + user +
                       " -p:********");
    std::string tool = zv::system::findProgram(directory, "aspnet_setreg.EXE");
    bool started = false;
    if (!tool.empty())
      zv::tools::runAndWait(zv::tools::RunRequest{
          .argv = {tool, "-k:" + key, "-u:" + user}, .input = password + "\n", .started = &started});
    if (!started) installer.writeLog("Could not create shell");
    if (grant) GrantASPNETIdentityKeyRead(installer, application, identity);
  } catch (const zv::console::SessionEnded&) {
    throw;
  } catch (const std::exception&) {
    installer.writeLog("Error running command. Error was 0");
  }
}

void GrantASPNETIdentityKeyRead(Installer& installer, const std::string& application, const std::string& identity) {
  std::string key = "SOFTWARE\\AspNetIdentity\\" + application + "\\ASPNET_SETREG";
  if (!identity.empty() && GrantRegistryRead(installer, identity, "", key) != 1)
    installer.ui().MsgBox(
        "Warning: the SETACL command could not be found in the Zelvane BIN directory and Zelvane services may have "
        "issues accessing the registry. You will need to run ZVInstaller after this installation and manually "
        "configure WebMail",
        zv::console::MsgButtons::Ok, zv::console::MsgIcon::None, kApplicationTitle);
  for (const std::string& account :
       {"IWAM_" + zv::tools::getLocalComputerName(), std::string("IZV_ADMIN"), std::string("ASPNET"),
        std::string("IZV_USER")})
    GrantRegistryRead(installer, account, "", key);
}

void EnableASPNETExtensions(const std::string& frameworkFolderName) {
  if (!IsIIS6OrLater()) return;
  for (const std::string& version : frameworkVersions(frameworkFolderName)) EnableWebExtension("ASP.NET " + version);
}

// ---- frmASPNETDetails

AspNetDetails& aspNetDetails() {
  static AspNetDetails details;
  return details;
}

std::string GetCurrentASPNETVersion(Installer& installer, const std::string& aliasName) {
  std::vector<mb::Object> sites;
  try {
    sites = mb::Object::open(kWebService).children();
  } catch (const std::exception&) {
    installer.writeLog(std::string("Unable to open: ") + kWebService);
    return {};
  }
  for (const mb::Object& site : sites) {
    if (!zv::tools::equalsNoCase(site.Class(), "IIsWebServer")) continue;
    std::string object = std::string(kWebService) + "/" + site.Name() + "/ROOT/" + aliasName;
    if (!MetabaseObjectExists(object)) continue;
    std::string version = GetASPNETVersion(object);
    if (!version.empty()) return version;
  }
  return GetASPNETVersion(kWebService);
}

namespace {

std::vector<ControlSpec> detailsControls() {
  return {
      {.name = "lblVersions", .kind = ControlKind::Label,
       .label = "Please select the version of the .NET Framework that the Zelvane web applications should use:",
       .frame = {12, 12, 330, 32}},
      {.name = "lstVersions", .kind = ControlKind::Combo, .label = "Framework Version:", .frame = {12, 52, 330, 22}},
      {.name = "cmdApply", .kind = ControlKind::Button, .label = "&Apply", .frame = {178, 88, 76, 24},
       .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {266, 88, 76, 24},
       .isCancel = true},
  };
}

class frmASPNETDetails : public zv::console::Form {
 public:
  explicit frmASPNETDetails(Installer& installer)
      : Form("frmASPNETDetails", "ASP.NET Configuration Details", detailsControls()), installer_(installer) {
    onClick("cmdApply", [this] {
      AspNetDetails& d = aspNetDetails();
      d.applied = true;
      std::string entry = control("lstVersions").listIndex() >= 0 ? control("lstVersions").text() : "";
      d.version = zv::tools::getField(entry, " ", 1);
      d.platform = zv::tools::getField(entry, " ", 2);
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }
  void Load() override {
    aspNetDetails().applied = false;
    std::string current = GetCurrentASPNETVersion(installer_, kWebMailVirtualDir);
    zv::console::Control& list = control("lstVersions");
    ListFrameworkVersions(list);
    // The entry of the version in use: the text before its blank.
    for (int i = 0; i < list.listCount(); ++i)
      if (!current.empty() && zv::tools::getField(list.item(i), " ", 1) == current) {
        list.setListIndex(i);
        break;
      }
  }
  bool QueryUnload() override {
    aspNetDetails().applied = false;
    return true;
  }

 private:
  static bool ListFrameworkPlaformVersions(zv::console::Control& list, const std::string& frameworkPlatform) {
    bool added = false;
    for (const std::string& version : frameworkVersions(frameworkPlatform)) {
      list.addItem(version + " " + GetPlatformName(frameworkPlatform));
      added = true;
    }
    return added;
  }
  static void ListFrameworkVersions(zv::console::Control& list) {
    list.clearItems();
    ListFrameworkPlaformVersions(list, "Framework");
    ListFrameworkPlaformVersions(list, "Framework64");
    if (list.listCount() > 0) list.setListIndex(0);
  }
  Installer& installer_;
};

}  // namespace

std::unique_ptr<zv::console::Form> newAspNetDetailsDialog(Installer& installer) {
  return std::make_unique<frmASPNETDetails>(installer);
}

}  // namespace zv::installer
