// The web application configuration rows, read from the web server's
// configuration store (platform/system/metabase.h) and the account
// database. Reading never makes the store: without its file every bind
// fails, which the rows report as the IIS 5 answer, no filters and no
// sites to fault. Values from the store are shown as text.
#include <optional>
#include <string>
#include <vector>

#include "common/settings/tables/webadmin.h"
#include "common/settings/tables/webmail.h"
#include "common/settings/tables/webmail_options.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/metabase.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {

namespace mb = zv::system::metabase;

constexpr char kWebService[] = "IIS://localhost/W3SVC";

bool has(std::string_view text, std::string_view part) {
  return zv::tools::upper(text).find(zv::tools::upper(part)) != std::string::npos;
}

std::string webMailType() { return zv::tools::readLocalString(zv::settings::webmail::ApplicationType); }
bool aspNetPlatform(const std::string& type) { return !type.empty() && type != "ASP"; }

// The object at an ADSI path; nothing when the store or the object is missing
// or the store cannot be read.
std::optional<mb::Object> bindObject(const std::string& path) {
  if (!zv::path::exists(mb::metabaseFile())) return std::nullopt;
  try {
    return mb::Object::open(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<mb::Object> childrenOf(const mb::Object& object) {
  try {
    return object.children();
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<std::string> readText(const mb::Object& object, std::string_view property) {
  if (!object.has(property)) return std::nullopt;
  return object.get(property).asText();
}

std::optional<int64_t> readNumber(const mb::Object& object, std::string_view property) {
  if (!object.has(property)) return std::nullopt;
  const mb::Value& v = object.get(property);
  if (v.kind == mb::Value::Kind::Number) return v.number;
  if (v.kind == mb::Value::Kind::Boolean) return v.boolean ? -1 : 0;
  if (v.kind != mb::Value::Kind::Text) return std::nullopt;
  try {
    size_t used = 0;
    int64_t n = std::stoll(v.text, &used);
    if (used == v.text.size()) return n;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A flag that cannot be read counts as set.
bool readFlag(const mb::Object& object, std::string_view property) {
  if (!object.has(property)) return true;
  const mb::Value& v = object.get(property);
  switch (v.kind) {
    case mb::Value::Kind::Boolean: return v.boolean;
    case mb::Value::Kind::Number: return v.number != 0;
    case mb::Value::Kind::Text: return !zv::tools::equalsNoCase(v.text, "False") && v.text != "0";
    case mb::Value::Kind::List: return true;
  }
  return true;
}

// The n-th comma-separated field (from 1); empty past the last.
std::string field(const std::string& text, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) return {};
    start = comma + 1;
  }
  size_t end = text.find(',', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int iisMajorVersion() {
  auto v = zv::reg::getDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion");
  return v ? static_cast<int>(*v) : 5;
}

// The web service answers the isolation mode query from IIS 6 on; its
// IIs5IsolationModeEnabled flag is the current mode (set: IIS 5 isolation).
int iisIsolationMode() {
  auto service = bindObject(kWebService);
  if (!service || iisMajorVersion() < 6 || !service->has("IIs5IsolationModeEnabled")) return 0;
  const mb::Value& v = service->get("IIs5IsolationModeEnabled");
  if (v.kind == mb::Value::Kind::Boolean) return v.boolean ? 5 : 6;
  if (v.kind == mb::Value::Kind::Number) return v.number == 1 ? 5 : v.number == 0 ? 6 : 0;
  return 0;
}

int isAccountInGroup(const std::string& account, const std::string& group) {
  auto found = zv::system::findAccount(account);
  if (!found) return 0;
  for (const std::string& name : zv::system::groupsOf(found->sid))
    if (zv::tools::equalsNoCase(name.substr(0, 255), group)) return 1;
  return 0;
}

bool isApplicationRootPath(const std::string& path, const std::string& application) {
  std::string folder = zv::tools::upper(path.substr(0, 199));
  for (char& c : folder)
    if (c == '/') c = '\\';
  auto holds = [&](const char* part) { return folder.find(part) != std::string::npos; };
  if (zv::tools::equalsNoCase(application, "Admin")) return holds("\\BIN\\WEBADMIN") || holds("\\BIN\\DARUREDEZOR");
  return holds("\\BIN\\WEBMAIL") || holds("\\BIN\\ZEDAREZUZI");
}

int testISAPIFilters(Report& r) {
  auto filters = bindObject(std::string(kWebService) + "/Filters");
  if (!filters) return 1;
  int result = 1;
  for (const mb::Object& filter : childrenOf(*filters)) {
    if (!readFlag(filter, "FilterEnabled")) continue;
    std::string path = filter.text("FilterPath");
    if (path.empty() || has(path, "inetsrv") || has(path, "Microsoft")) continue;
    r.put("Warning: A custom ISAPI filter \"" + html(filter.text("FilterDescription")) + "\", \"" + html(path) +
          "\" was detected. It may be necessary to grant IZV_ADMIN higher priviledges in order to ensure that "
          "IIS/ZelvaneAppPool has access to this filter's resources. For more information, please see " +
          r.helpLink("/kb?ID=ZV020451", "ZV020451", true) + "<HR>\n");
    result = 0;
  }
  return result;
}

int testVirtualDirectory(Report& r, const std::string& path, const std::string& description,
                         std::string& processorPath) {
  int result = 1;
  const std::string type = webMailType();
  auto object = bindObject(path);
  if (!object) return 1;
  const std::string about = html(description) + " (" + html(path) + ") : ";
  const std::string kb0435 = r.helpLink("/kb?ID=zv020435", "ZV020435", true);

  if (auto user = readText(*object, "anonymoususername"); user && !zv::tools::equalsNoCase(*user, "IZV_USER")) {
    r.put(about + "The anonymous IIS user for this site is " + html(*user) +
          ". This should be IZV_USER.  Please see KB Article: " + r.helpLink("/kb?ID=zv020220", "ZV020220", true) +
          "<HR>\n");
    result = 0;
  }
  if (auto flags = readNumber(*object, "AuthFlags"); flags && (*flags & 1) == 0) {
    r.put(about + "The anonymous user flag for the virtual directory is not enabled. Current setting is: " +
          std::to_string(static_cast<int32_t>(*flags)) + ". Please see KB Article: " + kb0435 + "<HR>\n");
    result = 0;
  }
  if (auto name = readText(*object, "AppFriendlyName"); name && !has(*name, "admin") && !has(*name, "webmail")) {
    r.put(about + "The application name for this virtual directory is \"" + html(*name) +
          "\". This should be either ZVAdmin or ZVWebMail. Please see KB Article: " + kb0435 + "<HR>\n");
    result = 0;
  }
  if (object->has("ScriptMaps")) {
    bool axd = false, aspx = false, asp = false;
    for (const std::string& full : object->list("ScriptMaps")) {
      std::string entry = full.substr(0, 1024);
      axd = axd || entry.find(".axd,") != std::string::npos;
      asp = asp || entry.find(".asp,") != std::string::npos;
      if (entry.find(".aspx,") == std::string::npos) continue;
      aspx = true;
      std::string processor = field(entry, 2);
      if (!processorPath.empty() && !zv::tools::equalsNoCase(processorPath, processor)) {
        r.put(about + "The IIS ASPX (ASP.NET) ScriptMap is configured for multiple version of the framework. "
                      "Other sites are using \"" + html(processorPath) + "\" and this site is using \"" +
              html(processor) +
              "\". You should only use one version of the ASP.NET script processor with Zelvane.<HR>\n");
        result = 0;
      } else if (processorPath.empty() && !processor.empty()) {
        processorPath = processor;
      }
    }
    if (aspNetPlatform(type)) {
      if (!aspx) {
        r.put(about + "The IIS ASPX (ASP.NET) ScriptMap is not configured for this Web Site.<HR>\n");
        result = 0;
      }
      if (!axd) {
        r.put(about + "The IIS AXD (ASP.NET) ScriptMap is not configured for this Web Site. Some .NET Modules may "
                      "require this script map be registerd.<HR>\n");
        result = 0;
      }
    } else if (!asp) {
      r.put(about + "The IIS ASP (Active Server Pages) ScriptMap is not configured for this Web Site.<HR>\n");
      result = 0;
    }
  }
  bool poolRead = false;
  if (iisMajorVersion() >= 6) {
    if (auto pool = readText(*object, "AppPoolID")) {
      poolRead = true;
      if (!zv::tools::equalsNoCase(*pool, "ZelvaneAppPool")) {
        r.put(about + "The application pool for this site is " + html(*pool) +
              ". This should be \"ZelvaneAppPool\". Please see KB Article: " +
              r.helpLink("/kb?ID=zv020435", "ZV020435") + "<HR>\n");
        result = 0;
      }
    }
  }
  if (zv::tools::equalsNoCase(type, "ASPX")) {
    const std::string upperPath = zv::tools::upper(path);
    std::string parentPath;
    if (size_t at = upperPath.find("/ZVWEBMAIL"); at != std::string::npos) parentPath = path.substr(0, at);
    if (size_t at = upperPath.find("/ZVADMIN"); at != std::string::npos) parentPath = path.substr(0, at);
    std::optional<mb::Object> parent = parentPath.empty() ? std::nullopt : bindObject(parentPath);
    std::optional<std::string> folderPath = parent ? readText(*parent, "Path") : std::nullopt;
    if (folderPath) {
      const std::string folder = folderPath->substr(0, 1027);
      const std::string shown = html(folder);
      const std::string kb0441 = r.helpLink("/kb?ID=ZV020441", "ZV020441", true);
      if (zv::path::exists(zv::path::join(folder, "web.config"))) {
        r.put(about + "An existing parent ASP.NET (ASP.NET web.config file) seems to be configured in the folder \"" +
              shown +
              "\" . This may (is likely to) conflict with the child Zelvane ASP.NET application for this web site. "
              "Please see KB Article: " + kb0441 + "<HR>\n");
      }
      if (poolRead) {
        if (accountHasAccess("IZV_ADMIN", folder) == 0)
          r.put(about + "The IZV_ADMIN account requires read access to the \"" + shown +
                "\" folder in order to check for any ASP.NET web.config file. Please see KB Article: " + kb0435 +
                "<HR>\n");
      } else if (accountHasAccess("Everyone", folder) == 0 && accountHasAccess("Users", folder) == 0 &&
                 accountHasAccess("ASPNET", folder) == 0) {
        r.put(about + "Warning: The ASPNET account (or a group that ASPNET is a member of) may require read access "
                      "to the \"" + shown +
              "\" folder in order to check for any ASP.NET web.config file. Please see KB Article: " + kb0435 +
              "<HR>\n");
      }
    }
  }
  return result;
}

int testWebSites(Report& r, const std::string& application, std::string& processorPath) {
  auto service = bindObject(kWebService);
  if (!service) return 1;
  int result = 1;
  for (const mb::Object& site : childrenOf(*service)) {
    if (!zv::tools::equalsNoCase(site.Class(), "IISWebServer")) continue;
    const std::string description = site.text("ServerComment");
    const std::string root = std::string(kWebService) + "/" + site.Name() + "/ROOT";
    auto rootObject = bindObject(root);
    if (!rootObject) continue;
    if (isApplicationRootPath(rootObject->text("Path"), application) &&
        !testVirtualDirectory(r, root, description, processorPath))
      result = 0;
    if (!testVirtualDirectory(r, root + "/ZV" + application, description, processorPath)) result = 0;
  }
  return result;
}

void reportWebServiceExtensions(Report& r) {
  auto service = bindObject(kWebService);
  if (!service || !service->has("WebSvcExtRestrictionList")) return;
  for (const std::string& full : service->list("WebSvcExtRestrictionList")) {
    std::string entry = full.substr(0, 2048);
    if (entry.find("ASP") == std::string::npos) continue;
    // The store's own entries are "flag,name": their name is the description.
    std::string description = field(entry, 5);
    if (description.empty() && entry.find(',') != std::string::npos) description = entry.substr(entry.rfind(',') + 1);
    if (field(entry, 1).rfind("1", 0) == 0) {
      r.writeStatusRow("ISAPI Extension", html(description), "Enabled", "Pass");
    } else {
      r.writeStatusRow("ISAPI Extension", html(description),
                       "Disabled. (Zelvane WebMail and WebAdmin may require that this Web Service Extension is "
                       "enabled. This can be enabled under the IIS Management Console). Please see KB Article: " +
                           r.helpLink("/kb?ID=zv020433", "ZV020433", true),
                       "Warn");
    }
  }
}

void writeWebApplicationRows(RunContext&, Report& r) {
  // No web server set up for the web applications: nothing to check here.
  if (!zv::path::exists(mb::metabaseFile()) && !zv::settings::rawText(zv::settings::webmail::WebRoot) &&
      !zv::settings::rawText(zv::settings::webadmin::WebRoot)) {
    r.writeStatusRow("Web Server", "Not installed",
                     "WebMail and WebAdmin are not set up on this server: there is no web server to check.",
                     kNotApplicable);
    return;
  }
  if (!has(operatingSystemName(), "Windows NT 4.")) {
    switch (iisIsolationMode()) {
      case 6: r.writeStatusRow("IIS Version", "IIS 6", "(Worker Process Isolation Mode)", "Pass"); break;
      case 5:
        r.writeStatusRow("IIS Version", "IIS 6", "(IIS 5 Isolation Mode Configured)", "Warn");
        r.writeStatusRow("IIS Isolation Mode", "IIS 6 with IIS 5 Isolation Mode Configured",
                         "IIS 6 or later is installed, but is configured to run in the legacy IIS Isolation Mode. "
                         "Please enable IIS 'Worker Process Isolation', refer the Zelvane knowledge base, or "
                         "configure the ASP version of WebMail for this server. Please see: " +
                             r.helpLink("/kb/Content/Article.asp?ID=ZV020442", "KB: ZV020442"),
                         "Warn");
        break;
      default:
        r.writeStatusRow("IIS Version", "IIS 5 or earlier",
                         "Worker process credentials are read from: HKEY_LOCAL_MACHINE\\SOFTWARE\\AspNetIdentity "
                         "registry key.",
                         "Pass");
    }
  }
  auto mailRoot = zv::settings::rawText(zv::settings::webmail::WebRoot);
  if (mailRoot) {
    r.writeStatusRow("WebMail Virtual Directory",
                     "WebMail has been configured as a Virtual Directory on the following IIS Instance",
                     html(*mailRoot), "Pass");
    r.writeStatusRow("Message Store", "Indexing",
                     zv::tools::readLocalDWORD(zv::settings::webmail_options::IndexFilesEnabled) == 1 ? "Enabled"
                                                                                                       : "Disabled",
                     "Pass");
  } else {
    r.writeStatusRow("WebMail Virtual Directory",
                     "WebMail does not appear to be correctly configured as a Virtual Directory under IIS.", "",
                     "Warn");
  }
  auto adminRoot =
      zv::settings::rawText(zv::settings::webadmin::WebRoot);
  if (adminRoot) {
    r.writeStatusRow("WebAdmin Virtual Directory",
                     "WebAdmin has been configured as a Virtual Directory on the following IIS Instance",
                     html(*adminRoot), "Pass");
  } else {
    r.writeStatusRow("WebAdmin Virtual Directory",
                     "WebAdmin does not appear to be correctly configured as a Virtual Directory under IIS.", "",
                     "Warn");
  }
  std::string urlscan = zv::path::resolve(zv::tools::getWindowsFolder() + "/SYSTEM32/inetsrv/urlscan/urlscan.ini");
  if (zv::path::exists(urlscan)) {
    r.writeStatusRow("IIS Security Settings",
                     "The IIS Security Lock Down tool (URLSCAN) appears to be installed on this computer. If Web "
                     "applications fail, please check settings.",
                     " Please see " + r.helpLink("/kb", "here") + " for more information.", "Warn");
  } else {
    r.writeStatusRow("IIS Security Settings",
                     "IIS Security Lock Down Test (URLSCAN may inhibit some web applications).",
                     "URLSCAN does not appear to be active on this server.", "Pass");
  }
  if (aspNetPlatform(webMailType())) {
    r.writeStatusRow("Web Mail Application Platform", ".NET Framework", "WebMail is configured under ASPX (.NET Framework)",
                     "Pass");
  } else {
    r.writeStatusRow("Web Application Platform", "Active Server Pages", "WebMail/WebAdmin are configured under ASP and COM+",
                     "Pass");
  }
  auto major = zv::reg::getDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion");
  if (major && static_cast<int32_t>(*major) > 0)
    r.writeStatusRow("IIS (Internet Information Server)", "Version", "Major Version: " + std::to_string(*major), "Pass");
  r.beginResultRow("ISAPI Filters", "Custom ISAPI Filter Test");
  if (testISAPIFilters(r) == 1) {
    r.put("No Issues Detected\n");
    r.endResultRow("Pass");
  } else {
    r.endResultRow("Warn");
  }
  if (iisMajorVersion() >= 6) {
    r.beginResultRow("Worker Process Group Membership", "IIS_WPG Membership");
    switch (isAccountInGroup("IZV_ADMIN", "IIS_WPG")) {
      case 1:
        r.put("IZV_ADMIN is a member of IIS_WPG\n");
        r.endResultRow("Pass");
        break;
      case 0:
        r.put("IZV_ADMIN is not a member of IIS_WPG\n");
        r.endResultRow("Fail");
        break;
      default:
        r.put("Unable to determine if IZV_ADMIN is a member of IIS_WPG. It is likely that this machine is a Domain "
              "Controller and does not have a local Security Database (SAM).\n");
        r.endResultRow("Warn");
    }
  }
  std::string processorPath;
  for (auto [detail, application] : {std::pair{"WebMail", "WebMail"}, std::pair{"WebAdmin", "Admin"}}) {
    r.beginResultRow(detail, "IIS Configuration Tests");
    if (testWebSites(r, application, processorPath) == 1) {
      r.put("No Errors Found\n");
      r.endResultRow("Pass");
    } else {
      r.endResultRow("Fail");
    }
  }
  if (!processorPath.empty() && !has(processorPath, "v1.1."))
    r.writeStatusRow("ASP.NET Compatability", "Post Version v1.1.",
                     "Zelvane virtual directories appear to be configured to use a version of ASP.NET other than "
                     "Version 1.1. You may need to make changes to the web.config file in order to use this version "
                     "of the .NET Framework. Please see: " +
                         r.helpLink("/kb/Content/Article.asp?ID=ZV020437", "KB: ZV020437"),
                     "Warn");
}

}  // namespace zv::diag
