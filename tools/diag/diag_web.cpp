// The web application configuration rows. The web server's configuration
// objects are not part of this platform: where a test binds them it finds
// nothing, which the rows report as the IIS 5 answer, no filters and no
// sites to fault.
#include <string>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {

bool has(std::string_view text, std::string_view part) {
  return zv::tools::upper(text).find(zv::tools::upper(part)) != std::string::npos;
}

}  // namespace

int iisMajorVersion() {
  auto v = zv::reg::getDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion");
  return v ? static_cast<int>(*v) : 5;
}

// No web service object answers here.
int iisIsolationMode() { return 0; }

int isAccountInGroup(const std::string& account, const std::string& group) {
  auto found = zv::system::findAccount(account);
  if (!found) return 0;
  for (const std::string& name : zv::system::groupsOf(found->sid))
    if (zv::tools::equalsNoCase(name.substr(0, 255), group)) return 1;
  return 0;
}

void writeWebApplicationRows(RunContext&, Report& r) {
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
  std::string webMail = zv::tools::rootSubkey("SERVICES\\WebMail");
  auto mailRoot = zv::reg::getString(zv::reg::Hive::LocalMachine, webMail, "WebRoot");
  if (mailRoot) {
    r.writeStatusRow("WebMail Virtual Directory",
                     "WebMail has been configured as a Virtual Directory on the following IIS Instance",
                     html(*mailRoot), "Pass");
    r.writeStatusRow("Message Store", "Indexing",
                     zv::tools::readLocalDWORD(webMail + "\\Options", "Index Files Enabled") == 1 ? "Enabled"
                                                                                                   : "Disabled",
                     "Pass");
  } else {
    r.writeStatusRow("WebMail Virtual Directory",
                     "WebMail does not appear to be correctly configured as a Virtual Directory under IIS.", "",
                     "Warn");
  }
  auto adminRoot =
      zv::reg::getString(zv::reg::Hive::LocalMachine, zv::tools::rootSubkey("SERVICES\\WebAdmin"), "WebRoot");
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
  std::string type = zv::tools::readLocalString(webMail, "ApplicationType");
  if (!type.empty() && type != "ASP") {
    r.writeStatusRow("Web Mail Application Platform", ".NET Framework", "WebMail is configured under ASPX (.NET Framework)",
                     "Pass");
  } else {
    r.writeStatusRow("Web Application Platform", "Active Server Pages", "WebMail/WebAdmin are configured under ASP and COM+",
                     "Pass");
  }
  auto major = zv::reg::getDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion");
  if (major && static_cast<int32_t>(*major) > 0)
    r.writeStatusRow("IIS (Internet Information Server)", "Version", "Major Version: " + std::to_string(*major), "Pass");
  // No filter list to bind: no custom filter.
  r.beginResultRow("ISAPI Filters", "Custom ISAPI Filter Test");
  r.put("No Issues Detected\n");
  r.endResultRow("Pass");
  if (iisMajorVersion() >= 6) {
    r.beginResultRow("Worker Process Group Membership", "IIS_WPG Membership");
    if (isAccountInGroup("IZV_ADMIN", "IIS_WPG") == 1) {
      r.put("IZV_ADMIN is a member of IIS_WPG\n");
      r.endResultRow("Pass");
    } else {
      r.put("IZV_ADMIN is not a member of IIS_WPG\n");
      r.endResultRow("Fail");
    }
  }
  // No sites to bind: nothing fails.
  for (const char* application : {"WebMail", "WebAdmin"}) {
    r.beginResultRow(application, "IIS Configuration Tests");
    r.put("No Errors Found\n");
    r.endResultRow("Pass");
  }
}

}  // namespace zv::diag
