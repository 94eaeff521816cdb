// The application environment rows: libraries, the built-in accounts'
// access to keys and folders, the address map automation object and, for
// the ASP.NET web mail, the Framework folders, the web service extensions
// and the identity key.
#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <pwd.h>
#include <sql.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/settings/tables/webmail.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/object_factory.h"
#include "platform/automation/variant.h"
#include "platform/paths.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {

// Writes the application environment rows in a fixed order: libraries, registry keys, folders, the
// address map object, then the web mail checks. Small helpers each probe one thing, and the
// outcome becomes a row with a status. The web mail part is a chain of early returns: it needs a
// WebRoot setting, goes past the automation object test only for type ASPX, and skips the
// per-account rows in isolation mode 6. Folder rows try this process's own access, while
// accountHasAccess looks for a named account in a stored descriptor.
constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x800401F3);  // invalid class string

// The label, data and response go out as given, so the caller escapes any text in them, and data
// and response must bring their own TD tags.
void directRow(Report& r, const std::string& label, const std::string& data, const std::string& response,
               std::string_view status) {
  r.put("<TR>");
  r.put("<TD>" + label + "</TD>\n");
  r.put(data);
  r.put(response);
  r.statusCell(status);
  r.put("</TR>");
}

// The message is cut to 127 bytes before html() sees it, so the cut cannot fall inside markup that
// html() produces. The row's status is always kFail.
void errorRow(Report& r, const std::string& label, int32_t code, const std::string& message) {
  r.put("<TR>");
  r.put("<TD>" + label + "</TD>\n");
  // The code prints as a signed decimal: 0x800401F3 appears as -2147221005.
  r.put("<TD>error: (" + std::to_string(code) + ")</TD>");
  r.put("<TD>" + html(message.substr(0, 127)) + "</TD>");
  r.statusCell(kFail);
  r.put("</TR>");
}

// One access row: granted, not granted, or (a descriptor that cannot be
// read) not granted with its own text.
void accessRow(Report& r, const std::string& label, const std::string& account, const std::string& target,
               const std::string& passText, const std::string& failText, std::string_view failStatus) {
  int access = accountHasAccess(account, target);
  if (access == 1) {
    directRow(r, label, "<TD>" + passText + "</TD>", "<TD>Success</TD>", kPass);
  } else if (access == 0) {
    directRow(r, label, "<TD>" + failText + "</TD>", "<TD>Warning</TD>", failStatus);
  } else {
    directRow(r, label, "<TD>Failed: the permissions of this item could not be read</TD>", "<TD>Warning</TD>",
              failStatus);
  }
}

// Allocating an environment handle needs only the driver manager, so this works with no data
// source or driver set up. The handle is freed at once; only the success counts.
bool odbcDriverManagerWorks() {
  SQLHENV environment = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return false;
  SQLFreeHandle(SQL_HANDLE_ENV, environment);
  return true;
}

// The library's version when it reads a small document; "" when it cannot.
std::string xmlLibraryVersion() {
  static const char kDocument[] = "<?xml version=\"1.0\"?><check a=\"1\"/>";
  // The length leaves out the array's terminating zero, which is not part of the document.
  // XML_PARSE_NONET keeps the parser off the network.
  xmlDocPtr document = xmlReadMemory(kDocument, sizeof kDocument - 1, "check.xml", nullptr, XML_PARSE_NONET);
  if (document == nullptr) return {};
  xmlFreeDoc(document);
  // This macro is a string fixed by the libxml2 headers at build time.
  return LIBXML_DOTTED_VERSION;
}

std::string currentUserName() {
  const passwd* entry = getpwuid(geteuid());
  // A user id without a passwd entry is shown as its number, so the rows always have a name to
  // print.
  return entry ? entry->pw_name : std::to_string(geteuid());
}

// The folder, or the first file directly in it, that this process cannot
// read and write; "" when there is none.
std::string firstInaccessible(const std::string& folder) {
  // An unset folder must not look accessible: the caller takes "" as a pass, so this placeholder
  // turns the row into a failure.
  if (folder.empty()) return "(none)";
  const std::string native = zv::path::resolve(zv::path::toNative(folder));
  // The folder also needs X_OK, because files in it cannot be reached without search permission;
  // the files below need only read and write.
  if (access(native.c_str(), R_OK | W_OK | X_OK) != 0) return native;
  for (const zv::path::DirEntry& entry : zv::path::list(native)) {
    if (entry.isDirectory) continue;
    const std::string file = zv::path::join(native, entry.name);
    if (access(file.c_str(), R_OK | W_OK) != 0) return file;
  }
  return {};
}

void testAddressMapObject(Report& r, const char* progId, const std::string& label) {
  try {
    zv::automation::ObjectRef map = zv::automation::createObject(progId);
    // The search runs with these four properties set to empty text. Its result is not examined, so
    // an empty address map passes too; only an exception makes the row fail.
    for (const char* name : {"Account", "SourceAddress", "DestinationAddress", "Scope"})
      zv::automation::putProperty(map, name, zv::automation::Variant::text(""));
    std::vector<zv::automation::Variant> args;
    zv::automation::callMethod(map, "FindFirstAddressMap", args);
    directRow(r, label, "<TD>Passed</TD>", "<TD>Success</TD>", kPass);
  } catch (const zv::automation::AutomationError& e) {
    errorRow(r, label, e.info().number, e.info().description);
  } catch (const std::exception& e) {
    // Other exceptions carry no automation number, so the general E_FAIL code is used, printed as
    // -2147467259.
    errorRow(r, label, static_cast<int32_t>(0x80004005), e.what());
  }
}

}  // namespace

// Returns 1 when the target's access list has an entry with the account's own SID, 0 when it has
// none or when the account or registry key does not exist, and -1 when the descriptor cannot be
// read. A target without a "REG:" prefix is taken as a file path.
int accountHasAccess(const std::string& account, const std::string& target) {
  // The system's look-up, so that well-known names (Everyone) resolve too.
  zv::system::AccountName found;
  if (!zv::system::lookupAccountName(account, found)) {
    printf("WARNING: Account does not exist\n");
    return 0;
  }
  zv::system::SecurityDescriptor sd;
  size_t at;
  // Both long prefixes are 10 characters and must be tried before the plain "REG:", which they
  // contain. "REG:HKCR::Foo" is cut to "Foo" and becomes "SOFTWARE\Classes\Foo" under the local
  // machine hive.
  if ((at = target.find("REG:HKLM::")) != std::string::npos || (at = target.find("REG:HKCR::")) != std::string::npos) {
    std::string key = target.substr(at + 10);
    if (target.compare(at, 10, "REG:HKCR::") == 0) key = "SOFTWARE\\Classes\\" + key;
    // Checking existence first keeps a missing key (0) apart from a key whose descriptor cannot be
    // read (-1).
    if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, key)) return 0;
    if (!zv::system::getKeyDescriptor(key, sd)) return -1;
  } else if ((at = target.find("REG:")) != std::string::npos) {
    std::string key = target.substr(at + 4);
    if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, key)) return 0;
    if (!zv::system::getKeyDescriptor(key, sd)) return -1;
  } else if (!zv::system::getFileDescriptor(target, sd)) {
    return -1;
  }
  for (const auto& ace : sd.dacl) {
    if (ace.sid == found.sid) return 1;
  }
  return 0;
}

void writeApplicationEnvironmentRows(RunContext& run, Report& r) {
  // The data access and XML libraries this platform uses in their place.
  const bool odbc = odbcDriverManagerWorks();
  if (odbc)
    directRow(r, "ADO Version", "<TD>Passed: ODBC driver manager (unixODBC)</TD>", "<TD>Success</TD>", kPass);
  else
    directRow(r, "ADO Version", "<TD>The ODBC driver manager (unixODBC) could not be loaded.</TD>",
              "<TD>Warning</TD>", kWarn);
  const std::string xml = xmlLibraryVersion();
  if (!xml.empty())
    directRow(r, "MSXML Library", "<TD>Passed: libxml2 " + html(xml) + "</TD>", "<TD>Success</TD>", kPass);
  else
    directRow(r, "MSXML Library",
              "<TD>The XML library (libxml2) could not read a document. IMAP and Webmail serices may not function "
              "correctly without this library.</TD>",
              "<TD>Warning</TD>", kWarn);
  // This program runs as the services' user: what it can read and write,
  // they can.
  const std::string user = html(currentUserName());
  for (const char* key : {"SOFTWARE\\Classes\\Scripting.FileSystemObject", "SOFTWARE\\Classes",
                          "SOFTWARE\\Zelvane\\Zelvane"}) {
    const std::string label = std::string("Permissions: HKLM\\") + key;
    // This key gets a not-applicable row without a registry look-up, so its absence cannot count
    // as a failure.
    if (std::string_view(key).ends_with("Scripting.FileSystemObject"))
      directRow(r, label, "<TD>Not used on this platform</TD>", "<TD>Success</TD>", kNotApplicable);
    else if (zv::reg::keyExists(zv::reg::Hive::LocalMachine, key))
      directRow(r, label, "<TD>Passed: " + user + " has access</TD>", "<TD>Success</TD>", kPass);
    else
      directRow(r, label, "<TD>Failed: " + user + " cannot read this key</TD>", "<TD>Warning</TD>", kFail);
  }
  // Each folder gives one row, which names only the first path refused; further ones show up once
  // that one is accessible.
  for (const std::string& folder : {run.dataDirectory, run.smtp.configurationDirectory}) {
    const std::string refused = firstInaccessible(folder);
    if (refused.empty())
      directRow(r, "Permissions: " + html(folder), "<TD>Passed: " + user + " has access</TD>", "<TD>Success</TD>",
                kPass);
    else
      directRow(r, "Permissions: " + html(folder), "<TD>Failed: " + user + " not granted access to " + html(refused) +
                                                       "</TD>",
                "<TD>Warning</TD>", kFail);
  }
  // Reuses the ODBC result from the first row, but a failure is kFail here and only kWarn there.
  if (odbc)
    directRow(r, "ADO Library Integrity", "<TD>Passed</TD>", "<TD>Success</TD>", kPass);
  else
    errorRow(r, "ADO Library Integrity", kClassNotRegistered, "The ODBC driver manager could not be loaded");
  testAddressMapObject(r, "ZVAOAM.AddressMap", "Zelvane Provider Test (Address Map)");
  // A missing WebRoot value ends the rows here; one that exists but is blank does not.
  if (!zv::settings::rawText(zv::settings::webmail::WebRoot))
    return;
  std::string registration = zv::tools::getWindowsFolder() + "/Registration";
  if (accountHasAccess("EVERYONE", registration) != 0) {
    r.writeStatusRow("COM+ Registration Directory",
                     "EVERYONE group has access to COM+ package registration directory.", html(registration), "Pass");
  } else {
    const char* rest =
        " access to the COM+ package registration directory (which is the default setting for a Windows 2000/2003 "
        "installation).. The IWAM_MACHINENAME account needs access to this directory in order to run COM+ "
        "applications.";
    bool iwam = accountHasAccess("IWAM_" + zv::tools::getLocalComputerName(), registration) != 0;
    r.writeStatusRow("COM+ Registration Directory",
                     std::string(iwam ? "Neither the IWAM_MACHINENAME or EVERYONE group have"
                                      : "IWAM_MACHINENAME or EVERYONE group do not have") +
                         rest,
                     html(registration), "Warn");
  }
  std::string type =
      zv::tools::readLocalString(zv::settings::webmail::ApplicationType);
  // Web mail of another type is tested through its own automation object, and the Framework and
  // identity key rows are left out.
  if (!zv::tools::equalsNoCase(type, "ASPX")) {
    testAddressMapObject(r, "ZVWebMail.AddressMap", "Zelvane WebMail Provider Test (Address Map)");
    return;
  }
  std::string framework = zv::path::resolve(zv::tools::getWindowsFolder() + "/Microsoft.NET/Framework");
  bool installed = false;
  for (const zv::path::DirEntry& entry : zv::path::list(framework, "v*")) {
    // A version folder counts only if it holds aspnet_isapi.dll. Several may qualify, each with
    // its own row; the warning below appears only when none does.
    if (!entry.isDirectory || !zv::path::exists(zv::path::join(zv::path::join(framework, entry.name), "aspnet_isapi.dll")))
      continue;
    r.writeStatusRow(".Net Framework", "Installed", html(entry.name), "Pass");
    installed = true;
  }
  if (!installed)
    r.writeStatusRow(".Net Framework", "Installation Status",
                     "Microsoft ASP.NET (.NET Framework) does not seem to be installed.", "Warn");
  reportWebServiceExtensions(r);
  const std::string identityLabel = "Permissions: HKLM\\SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG";
  // Mode 6 gives one passing row in place of the three account rows; any other value goes on to
  // check the accounts.
  if (iisIsolationMode() == 6) {
    directRow(r, identityLabel,
              "<TD>Passed: IIS 6 or later was detected. Access to "
              "HKLM\\SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG is not required.</TD>",
              "<TD>Success</TD>", kPass);
    return;
  }
  for (const char* account : {"IZV_ADMIN", "IZV_USER", "ASPNET"}) {
    // If the key does not exist, accountHasAccess returns 0, so each of the three accounts gets a
    // "not granted" row with kWarn.
    accessRow(r, identityLabel, account, "REG:HKLM::SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG",
              std::string("Passed: ") + account + " user has access",
              std::string("Failed: ") + account + " user not granted access", kWarn);
  }
}

}  // namespace zv::diag
