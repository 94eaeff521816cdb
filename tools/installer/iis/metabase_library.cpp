// The installer's web server library.
#include "tools/installer/iis/metabase_library.h"

#include <algorithm>
#include <optional>

#include "common/settings/tables/webmail.h"
#include "platform/eventlog.h"
#include "platform/system/accounts.h"
#include "platform/system/metabase.h"
#include "platform/system/net_api.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/folder_grants.h"
#include "tools/installer/routines.h"

namespace zv::installer {

namespace {

namespace mb = zv::system::metabase;
using mb::Object;
using mb::Value;
using zv::tools::upper;


std::string errorText(const std::exception& e) { return e.what(); }

// AppCreate2 with 2 on IIS 6 and later, AppCreate with false before.
void makeApplication(Object& object, bool iis6) {
  if (iis6) object.AppCreate2(2);
  else object.AppCreate(false);
  object.SetInfo();
}
void makeApplication(Object& object) { makeApplication(object, IsIIS6OrLater()); }

void anonymousOnly(Object& object) {
  if ((object.number("AuthFlags") & 1) != 1) object.put("AuthFlags", Value::ofNumber(1));
}

}  // namespace

bool IsIIS6OrLater() { return zv::tools::iisMajorVersion() > 5; }

std::string GetWebApplicationType() { return zv::tools::readLocalString(zv::settings::webmail::ApplicationType); }
std::string GetWebApplicationType(Installer&) { return GetWebApplicationType(); }

void SetWebApplicationType(const std::string& type) {
  zv::tools::writeLocalValue(zv::settings::webmail::ApplicationType, type);
}

bool MetabaseObjectExists(const std::string& path) {
  try {
    return !Object::open(path).Name().empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool WebURIExists(Installer& installer, const std::string& path) {
  if (path.empty()) return false;
  try {
    return !Object::open(path).Name().empty();
  } catch (const std::exception& e) {
    installer.writeLog("(Web URI Detection): " + errorText(e) + " when checking for " + path);
    return false;
  }
}

std::string rootOrApplicationPath(const std::string& path, const std::string& name) {
  return path.find("/ROOT") != std::string::npos ? path + "/" + name : path + "/ROOT";
}

std::string parentAndChildName(const std::string& path, const std::string& name) {
  if (upper(path).find("ROOT") == std::string::npos) return "ROOT";
  std::string child = name;
  std::erase(child, '/');
  return child;
}

bool CreateVirtualDirectory(Installer& installer, const std::string& root, const std::string& name,
                            const std::string& folder, bool usePool, const std::string& pool) {
  installer.writeLog("Creating Web Directory for: " + root + "/" + name);
  std::optional<Object> directory;
  try {
    Object site = Object::open(root);
    try {
      directory = site.GetObject("IISWebVirtualDir", name);
    } catch (const std::exception&) {
      directory = site.Create("IISWebVirtualDir", name);
    }
  } catch (const std::exception&) {
  }
  try {
    if (!directory) directory = Object::open(root + "/" + name);
    directory->put("KeyType", Value::ofText("IIsWebVirtualDir"));
    anonymousOnly(*directory);
    directory->put("AccessRead", Value::ofBoolean(true));
    directory->put("AccessScript", Value::ofBoolean(true));
    directory->put("Path", Value::ofText(zv::tools::getLongPathName(folder)));
    directory->SetInfo();
  } catch (const std::exception& e) {
    installer.writeLog("(Create Virtual Directory): " + errorText(e));
    return false;
  }
  try {
    makeApplication(*directory);
  } catch (const std::exception&) {
  }
  try {
    directory->put("AppFriendlyName", Value::ofText(name));
    directory->SetInfo();
  } catch (const std::exception&) {
  }
  try {
    if (usePool) directory->put("AppPoolId", Value::ofText(pool));
    directory->SetInfo();
  } catch (const std::exception&) {
  }
  return true;
}

void RemoveWebURI(Installer& installer, const std::string& root, const std::string& name) {
  try {
    Object::open(root + "/" + name).AppDelete();
  } catch (const std::exception&) {
  }
  std::optional<Object> site;
  try {
    site = Object::open(root);
  } catch (const std::exception& e) {
    installer.writeLog("(Web URI Removal): " + errorText(e));
  }
  if (!site) return;
  try {
    site->Delete("IIsWebVirtualDir", name);
  } catch (const std::exception& e) {
    installer.writeLog("(Web URI Removal): " + errorText(e));
  }
  try {
    site->SetInfo();
  } catch (const std::exception& e) {
    installer.writeLog("(Web URI Removal): " + errorText(e));
  }
}

std::string WebFolderOf(const std::string& name) {
  return zv::tools::getLongPathName(GetApplicationPath(GetApplicationBaseName(name)));
}

bool SetVirtualDirectoryPath(Installer& installer, const std::string& path, const std::string& name) {
  std::string folder;
  try {
    folder = WebFolderOf(name);
  } catch (const std::exception& e) {
    installer.writeLog("(SetVirtualDirectoryPath): " + errorText(e));
    return false;
  }
  return SetVirtualDirectoryPath(installer, path, name, folder, IsIIS6OrLater());
}

bool SetVirtualDirectoryPath(Installer& installer, const std::string& path, const std::string& name,
                             const std::string& longFolder, bool iis6) {
  try {
    Object object = Object::open(rootOrApplicationPath(path, name));
    object.put("Path", Value::ofText(longFolder));
    object.SetInfo();
    makeApplication(object, iis6);
    object.put("AppFriendlyName", Value::ofText(name));
    object.SetInfo();
    return true;
  } catch (const std::exception& e) {
    installer.writeLog("(SetVirtualDirectoryPath): " + errorText(e));
    return false;
  }
}

bool SetWebProxyAccount(Installer& installer, const std::string& path, const std::string& name,
                        const std::string& account, const std::string& password, bool makeApplicationToo) {
  try {
    Object object = Object::open(rootOrApplicationPath(path, name));
    object.put("anonymoususername", Value::ofText(account));
    object.put("anonymousUserPass", Value::ofText(password));
    object.put("AnonymousPasswordSync", Value::ofBoolean(!IsIIS6OrLater()));
    object.SetInfo();
    if (makeApplicationToo) {
      makeApplication(object);
      object.put("AppFriendlyName", Value::ofText(name));
      object.SetInfo();
    }
    return true;
  } catch (const std::exception& e) {
    installer.writeLog("(Set Web Proxy Account): " + errorText(e));
    return false;
  }
}

int EnableAnonymousAccess(const std::string& path, const std::string& name) {
  try {
    Object child = Object::open(path).GetObject("IISWebVirtualDir", parentAndChildName(path, name));
    if ((child.number("AuthFlags") & 1) != 1) {
      child.put("AuthFlags", Value::ofNumber(1));
      child.SetInfo();
    }
  } catch (const std::exception&) {
  }
  return 1;
}

bool SetApplicationIsolation(Installer& installer, const std::string& path, const std::string& name, int level) {
  try {
    Object object = Object::open(path + "/" + name);
    if (object.text("AppFriendlyName").empty()) object.put("AppFriendlyName", Value::ofText(name));
    object.put("AppIsolated", Value::ofNumber(static_cast<int32_t>(level)));
    object.SetInfo();
    return true;
  } catch (const std::exception& e) {
    installer.writeLog("(Set Application Isolation Level): " + errorText(e));
    return false;
  }
}

bool SetDefaultDocument(Installer& installer, const std::string& root, const std::string& name,
                        const std::string& document) {
  std::string wanted = document;
  if (wanted.empty()) wanted = GetWebApplicationType() == "ASPX" ? "DEFAULT.ASPX" : "DEFAULT.ASP";
  installer.writeLog("Setting default documents for: " + root + "/" + name);
  try {
    Object object = Object::open(root + "/" + name);
    object.put("EnableDefaultDoc", Value::ofText("TRUE"));
    object.SetInfo();
    std::string current = object.text("DefaultDoc");
    std::string trimmed = zv::tools::trimmed(current);
    bool found = false;
    if (!trimmed.empty()) {
      size_t start = 0;
      for (;;) {
        size_t comma = current.find(',', start);
        std::string entry = current.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (zv::tools::equalsNoCase(entry, wanted)) found = true;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    if (!found) {
      object.put("DefaultDoc", Value::ofText(trimmed.empty() ? wanted : wanted + "," + current));
      object.SetInfo();
    }
    return true;
  } catch (const std::exception& e) {
    installer.writeLog("(SetDefaultDocument): " + errorText(e));
    return false;
  }
}

bool SetSessionState(Installer& installer, const std::string& root, const std::string& name) {
  installer.writeLog("Setting session state for: " + root + "/" + name);
  try {
    Object object = Object::open(root + "/" + name);
    object.put("AspAllowSessionState", Value::ofBoolean(true));
    object.SetInfo();
    return true;
  } catch (const std::exception& e) {
    installer.writeLog("(Set Session State): " + errorText(e));
    return false;
  }
}

void SetFooter(const std::string& root, const std::string& name, bool enabled) {
  try {
    Object object = Object::open(root + "/" + name);
    object.put("EnableDocFooter", Value::ofText(enabled ? "TRUE" : "FALSE"));
    object.SetInfo();
  } catch (const std::exception& e) {
    zv::eventlog::write(1, kApplicationTitle, 0, {"(SetFooter): " + errorText(e)});
  }
}

namespace {

void grantWebFolder(Installer& installer, const std::string& path, const std::string& account,
                    WebFolderGrants* made) {
  try {
    std::string folder = Object::open(path).text("Path");
    if (folder.empty()) return;
    // The same folder and account asked again: the grant (or its logged
    // failure) of the first time stands.
    if (made && !made->emplace(folder, account).second) return;
    GrantSingleDirectoryOwnerReadAccess(installer, folder, account, false);
    GrantSingleDirectoryOwnerReadAccess(installer, folder + "\\web.config", account, false);
  } catch (const std::exception&) {
  }
}

}  // namespace

void GrantWebFolderAccess(Installer& installer, const std::string& path, const std::string& account) {
  grantWebFolder(installer, path, account, nullptr);
}

void GrantWebFolderAccess(Installer& installer, const std::string& path, const std::string& account,
                          WebFolderGrants& made) {
  grantWebFolder(installer, path, account, &made);
}

bool AppPoolExists(const std::string& pool) {
  try {
    Object::open(std::string(kAppPoolsPath) + "/" + pool);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

void putIdentity(Object& object, const std::string& account, const std::string& password) {
  object.put("WamUserName", Value::ofText(account));
  object.put("WamUserPass", Value::ofText(password));
  object.put("LogonMethod", Value::ofNumber(1));
  object.put("AppPoolIdentityType", Value::ofNumber(3));
  object.SetInfo();
}

}  // namespace

bool CreateAppPool(Installer& installer, const std::string& pool, const std::string& account,
                   const std::string& password) {
  try {
    std::optional<Object> object;
    try {
      object = Object::open(std::string(kAppPoolsPath) + "/" + pool);
      installer.writeLog("Configuring Existing Application Pool (" + pool + ")");
    } catch (const std::exception&) {
      installer.writeLog("Creating New Application Pool (" + pool + ")");
      object = Object::open(kAppPoolsPath).Create("IIsApplicationPool", pool);
      object->put("KeyType", Value::ofText("IIsApplicationPool"));
    }
    putIdentity(*object, account, password);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SetAppPoolIdentity(Installer& installer, const std::string& pool, const std::string& account,
                        const std::string& password) {
  std::optional<Object> object;
  try {
    object = Object::open(std::string(kAppPoolsPath) + "/" + pool);
  } catch (const std::exception&) {
    installer.writeLog("Application Pool (" + pool + ") does not exist");
    return false;
  }
  try {
    putIdentity(*object, account, password);
  } catch (const mb::MetabaseError& e) {
    installer.writeLog("Application Pool (" + pool + ") password could not be set. Error: " +
                       std::to_string(e.number()) + ", " + e.what());
    return false;
  } catch (const std::exception& e) {
    installer.writeLog("Application Pool (" + pool + ") password could not be set. Error: 0, " + errorText(e));
    return false;
  }
  try {
    object->Stop();
  } catch (const std::exception&) {
  }
  try {
    object->start();
  } catch (const std::exception&) {
  }
  return true;
}

void ControlAppPool(Installer&, const std::string& pool, const std::string& action) {
  try {
    Object object = Object::open(std::string(kAppPoolsPath) + "/" + pool);
    if (upper(action) == "START") object.start();
    else object.Stop();
  } catch (const std::exception&) {
  }
}

int SetApplicationPool(Installer& installer, const std::string& path, const std::string& name,
                       const std::string& pool) {
  std::string child = parentAndChildName(path, name);
  installer.writeLog("Setting Application Pool for " + path + "/" + child + " to " + pool);
  try {
    Object object = Object::open(path).GetObject("IISWebVirtualDir", child);
    object.put("AppFriendlyName", Value::ofText(child));
    object.put("AppPoolId", Value::ofText(pool));
    object.SetInfo();
  } catch (const std::exception&) {
  }
  return 1;
}

bool AddToIISWPG(Installer& installer, const std::string& account) {
  std::string computer = zv::tools::getLocalComputerName();
  installer.writeLog("Adding account (" + account + ")  to IIS_WPG group");
  bool ok = !computer.empty();
  zv::system::AccountName user;
  std::optional<zv::system::Account> group = zv::system::findAccount("IIS_WPG");
  if (!group || !zv::system::lookupAccountName(account, user)) return false;
  std::vector<std::string> members = zv::system::membersOf(group->sid);
  bool member = false;
  for (const std::string& m : members) {
    // Members of this computer may come as COMPUTER\NAME.
    std::string name = m.substr(m.find('\\') == std::string::npos ? 0 : m.find('\\') + 1);
    member = member || zv::tools::equalsNoCase(name, account);
  }
  if (!member && zv::system::NetLocalGroupAddMember("", "IIS_WPG", account) != 0) ok = false;
  return ok;
}

bool EnableWebExtension(const std::string& extension) {
  try {
    Object::open(kWebService).EnableWebServiceExtension(extension);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string GetApplicationBaseName(const std::string& name) {
  std::string u = upper(name);
  if (u.find("WEBMAIL") != std::string::npos) return "WebMail";
  if (u.find("ADMIN") != std::string::npos) return "WebAdmin";
  return name;
}

std::string GetApplicationPath(const std::string& name) {
  const std::string directory = zv::tools::getApplicationDirectory();
  const bool aspx = GetWebApplicationType() == "ASPX";
  if (name == "ZVWebMail" || name == "WebMail" || name == "ZedAreZuzi")
    return directory + (aspx ? "\\ZedAreZuzi" : "\\WebMail");
  if (name == "ZVAdmin" || name == "WebAdmin" || name == "DarUreDezor")
    return directory + (aspx ? "\\DarUreDezor" : "\\WebAdmin");
  return directory + (aspx ? "\\Net" : "\\") + name;
}

}  // namespace zv::installer
