// The console's snap-in registrations: every console library of the
// application directory (a name beginning with ZVADMIN in any case)
// unregistered and registered through the system folder's regsvr32, and
// the product's stale registrations removed from the console's snap-in
// key. The components' run-time library is the settings object's library
// of the application directory, where this platform keeps it.
#include "platform/console/errors.h"
#include "platform/paths.h"
#include "platform/system/windows_folder.h"
#include "tools/common/console_registrations.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/routines.h"

namespace zv::installer {

namespace {

struct Registration {
  std::string systemFolder, directory, regsvr32;
};

Registration registration() {
  zv::system::ensureWindowsFolder();
  Registration r;
  r.systemFolder = zv::tools::getSystemFolder();
  r.directory = zv::tools::getApplicationDirectory();
  r.regsvr32 = zv::system::findProgram(r.systemFolder, "regsvr32.exe");
  return r;
}

bool run(const Registration& r, bool unregister, const std::string& file) {
  if (r.regsvr32.empty()) return false;
  std::vector<std::string> argv = {r.regsvr32};
  if (unregister) argv.push_back("/u");
  argv.push_back("/s");
  argv.push_back(file);
  return zv::tools::runAndWait(argv, r.systemFolder) == 0;
}

std::vector<std::string> consoleLibraries(const Registration& r) {
  std::vector<std::string> names;
  for (const zv::path::DirEntry& e : zv::path::list(zv::path::toNative(r.directory)))
    if (!e.isDirectory && zv::tools::upper(e.name.substr(0, 7)) == "ZVADMIN") names.push_back(e.name);
  return names;
}

bool directoryExists(const Registration& r) {
  zv::path::DirEntry entry;
  return !r.directory.empty() && zv::path::stat(zv::path::toNative(r.directory), entry) && entry.isDirectory;
}

void each(Installer& installer, const Registration& r, bool unregister) {
  for (const std::string& name : consoleLibraries(r))
    if (run(r, unregister, zv::path::join(zv::path::toNative(r.directory), name)))
      installer.writeLog((unregister ? "MMCUnRegisteredSnapIn - " : "MMCRegisteredSnapIn - ") + name);
}

void core(Installer& installer, const Registration& r, bool unregister) {
  if (run(r, unregister, r.directory + "\\ZVAdmin.dll"))
    installer.writeLog(unregister ? "MMCUnRegisteredSnapIn - Explicit - ZVAdmin.dll"
                                  : "MMCRegisteredSnapIn  - Explicit - ZVAdmin.dll");
}

void runtimeLibrary(Installer& installer, const Registration& r) {
  zv::tools::checkRuntimeRegistration([&](const std::string& line) { installer.writeLog(line); });
  if (run(r, false, r.directory + "\\" + zv::tools::kRuntimeLibraryName))
    installer.writeLog(std::string("Registered - ") + zv::tools::kRuntimeLibraryName);
}

// False when the snap-in key cannot be opened.
bool removeRegistrations(Installer& installer) {
  const std::string key = zv::tools::consoleSnapInsKey();
  if (!zv::tools::localKeyExists(key)) return false;
  size_t index = 0;
  for (;;) {
    std::vector<std::string> subkeys = zv::tools::localSubkeys(key);
    if (index >= subkeys.size()) break;
    const std::string& subkey = subkeys[index];
    std::string name = zv::tools::readLocalString(key + "\\" + subkey, "NameString");
    if (name.find("Zelvane") == std::string::npos) {
      ++index;
      continue;
    }
    installer.writeLog("MMCDeleteSnapIn - " + name);
    zv::tools::removeSnapInRegistration(subkey, true);
    // A key that could not be removed is passed over.
    if (zv::tools::localKeyExists(key + "\\" + subkey)) ++index;
  }
  return true;
}

}  // namespace

void RegisterSnapIns(Installer& installer, const InstallParams&) {
  try {
    installer.wait().show();
    installer.wait().setStatus("Merging Existing MMC Registrations (MMCClean)");
    installer.writeLog("BEGIN INSTALLATION - MMC SNAP-IN REGISTRATION");
    if (removeRegistrations(installer)) {
      Registration r = registration();
      if (directoryExists(r)) {
        each(installer, r, true);
        core(installer, r, true);
        core(installer, r, false);
        each(installer, r, false);
      }
      runtimeLibrary(installer, r);
      installer.writeLog("END INSTALLATION - MMC SNAP-IN REGISTRATION");
    }
    installer.wait().close();
  } catch (const zv::console::SessionEnded&) {
    throw;
  } catch (const std::exception&) {
  }
}

void UnregisterSnapIns(Installer& installer, const InstallParams&) {
  try {
    installer.writeLog("BEGIN INSTALLATION - MMC SNAP-IN REMOVAL");
    Registration r = registration();
    if (directoryExists(r)) {
      each(installer, r, true);
      core(installer, r, true);
    }
    if (removeRegistrations(installer)) installer.writeLog("END INSTALLATION - MMC SNAP-IN REMOVAL");
  } catch (const zv::console::SessionEnded&) {
    throw;
  } catch (const std::exception&) {
  }
}

void RegisterSnapInsOnly(Installer& installer, const InstallParams&) {
  try {
    installer.writeLog("BEGIN INSTALLATION - MMC SNAP-IN REGISTRATION ONLY");
    Registration r = registration();
    if (directoryExists(r)) {
      core(installer, r, false);
      each(installer, r, false);
    }
    runtimeLibrary(installer, r);
    installer.writeLog("END INSTALLATION - MMC SNAP-IN REGISTRATION ONLY");
  } catch (const zv::console::SessionEnded&) {
    throw;
  } catch (const std::exception&) {
  }
}

}  // namespace zv::installer
