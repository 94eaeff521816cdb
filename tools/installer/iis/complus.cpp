// The component services applications.
#include "tools/installer/iis/complus.h"

#include <signal.h>

#include "platform/paths.h"
#include "platform/system/complus_catalog.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/routines.h"

namespace zv::installer {

namespace {

namespace cp = zv::system::complus;
using cp::Application;
using zv::tools::upper;

bool isNT4() { return zv::tools::OSDetails().IsNT4(); }

long numberOf(const std::exception& e) {
  if (auto* c = dynamic_cast<const cp::CatalogError*>(&e)) return c->number();
  return 0;
}

void shutdown(Application& app) { ++app.shutdowns; }

// The NT 4.0 walk: the last package of that name first.
Application* lastNamed(std::vector<Application>& apps, const std::string& name) {
  for (size_t i = apps.size(); i-- > 0;)
    if (apps[i].name == name) return &apps[i];
  return nullptr;
}

void installComponents(Application& app, const std::string& dll) {
  for (cp::Component& c : cp::componentsOf(dll)) app.components.push_back(std::move(c));
}

}  // namespace

bool libraryMatches(const std::string& componentDll, const std::string& d) {
  return componentDll.size() >= d.size() && upper(componentDll.substr(componentDll.size() - d.size())) == upper(d);
}

std::string GetFileNameOfPath(const std::string& path) {
  zv::path::DirEntry entry;
  std::string native = zv::path::resolve(zv::path::toNative(path));
  if (!path.empty() && zv::path::stat(native, entry) && !entry.isDirectory) return zv::path::fileName(native);
  return path;
}

bool PackageExists(Installer& installer, const std::string& name) {
  if (isNT4()) {
    installer.writeLog("Checking whether " + name + " package exists in NT");
    bool found = false;
    try {
      std::vector<Application> apps = cp::applications();
      found = lastNamed(apps, name) != nullptr;
    } catch (const std::exception&) {
    }
    if (found) installer.writeLog(name + " package exists");
    return found;
  }
  installer.writeLog("Checking whether " + name + " package exists in Win2k+");
  try {
    for (const Application& a : cp::applications())
      if (a.name == name) {
        installer.writeLog(name + " package exists");
        return true;
      }
  } catch (const std::exception& e) {
    installer.writeLog(std::string("(PackageExists - Win2k+): An error occurred checking for package. The system "
                                   "returned the error: ") + e.what());
    installer.writeLog("Error in PackageExists " + std::to_string(numberOf(e)) + " " + e.what());
  }
  return false;
}

void CreatePackage(Installer& installer, const std::string& name, const std::string& identity,
                   const std::string& password) {
  installer.keepSecret(password);
  const bool nt4 = isNT4();
  try {
    if (nt4) {
      cp::update([&](std::vector<Application>& apps) {
        for (size_t i = apps.size(); i-- > 0;)
          if (apps[i].name == name) {
            installer.writeLog("(CreatePackage) Shutting down package: " + name);
            shutdown(apps[i]);
            installer.writeLog("(CreatePackage) Removing package: " + name);
            apps.erase(apps.begin() + static_cast<long>(i));
          }
        Application app;
        app.name = name;
        app.key = cp::newKey();
        if (!identity.empty()) {
          app.identity = identity;
          app.password = password;
          installer.writeLog("Resetting password on package " + name);
        }
        apps.push_back(std::move(app));
      });
      return;
    }
    installer.writeLog("Creating package " + name);
    cp::update([&](std::vector<Application>& apps) {
      for (Application& a : apps) {
        if (!zv::tools::equalsNoCase(a.name, name) || a.components.empty()) continue;
        for (size_t i = a.components.size(); i-- > 0;) {
          if (a.removeEnabled) {
            shutdown(a);
            a.components.erase(a.components.begin() + static_cast<long>(i));
            break;
          }
          installer.writeLog("Error trying to remove DLL from COM+! RemoveEnabled property returned false");
        }
      }
    });
    cp::update([&](std::vector<Application>& apps) {
      Application app;
      app.name = name;
      app.key = cp::newKey();
      app.accessChecks = false;
      if (!identity.empty()) {
        app.identity = identity;
        app.password = password;
        installer.writeLog("Resetting password on package " + name);
      }
      apps.push_back(std::move(app));
    });
    installer.writeLog("Successfully created package " + name);
  } catch (const std::exception& e) {
    const char* path = nt4 ? "NT" : "Win2k+";
    installer.writeLog(std::string("(CreatePackage - ") + path +
                       "): An error occurred installing a critical application library component. The system "
                       "returned the error: " + e.what());
    installer.writeLog("Error in CreatePackage " + std::to_string(numberOf(e)) + " " + e.what());
  }
}

void SetPackageIdentity(Installer& installer, const std::string& name, const std::string& identity,
                        const std::string& password) {
  installer.keepSecret(password);
  try {
    if (isNT4()) {
      cp::update([&](std::vector<Application>& apps) {
        Application* app = lastNamed(apps, name);
        if (!app) throw cp::CatalogError(cp::kObjectNotFound, "The object was not found in the catalog.");
        shutdown(*app);
        app->identity = identity;
        app->password = password;
      });
    } else {
      cp::update([&](std::vector<Application>& apps) {
        for (Application& a : apps)
          if (a.name == name) {
            shutdown(a);
            a.identity = identity;
            a.password = password;
            a.accessChecks = false;
          }
      });
    }
    installer.writeLog("Set identity of package " + name + " to " + identity);
  } catch (const std::exception& e) {
    installer.writeLog("An error occurred setting the identity of the " + name +
                       " package. The system returned the error (" + std::to_string(numberOf(e)) + "): " + e.what());
  }
}

void AddDLLToPackage(Installer& installer, const std::string& name, const std::string& dll) {
  const bool nt4 = isNT4();
  try {
    if (nt4) {
      std::vector<Application> apps = cp::applications();
      if (!lastNamed(apps, name)) return;
      installer.writeLog("Installing DLL " + dll + " into NT package " + name);
      cp::update([&](std::vector<Application>& current) {
        Application* app = lastNamed(current, name);
        if (!app) throw cp::CatalogError(cp::kObjectNotFound, "The object was not found in the catalog.");
        installComponents(*app, dll);
      });
      return;
    }
    installer.writeLog("Installing DLL " + dll + " into package Win2k+");
    cp::update([&](std::vector<Application>& apps) {
      for (Application& a : apps)
        if (a.name == name) {
          installComponents(a, dll);
          return;
        }
      throw cp::CatalogError(cp::kObjectNotFound, "The application " + name + " was not found in the catalog.");
    });
  } catch (const std::exception& e) {
    const char* path = nt4 ? "NT" : "Win2k+";
    installer.writeLog("(Adding DLL " + dll + " - " + path +
                       "): An error occurred installing a critical application library component. The system "
                       "returned the error: " + e.what());
    installer.writeLog("Error in AddDLLToPackage " + std::to_string(numberOf(e)) + " " + e.what());
  }
}

void RemoveDLLFromPackage(Installer& installer, const std::string& name, const std::string& dll) {
  auto matches = [&](const cp::Component& c) { return c.dll.empty() || libraryMatches(c.dll, dll); };
  if (isNT4()) {
    try {
      cp::update([&](std::vector<Application>& apps) {
        Application* app = lastNamed(apps, name);
        if (!app) {
          installer.writeLog("Could not find package " + name + " in order to remove DLLs");
          return;
        }
        shutdown(*app);
        installer.writeLog("Shutting down package " + name + " ID:" + app->key);
        for (size_t i = app->components.size(); i-- > 0;)
          if (matches(app->components[i])) {
            installer.writeLog("Removing class " + app->components[i].name + " of DLL " + app->components[i].dll);
            app->components.erase(app->components.begin() + static_cast<long>(i));
          }
      });
    } catch (const std::exception& e) {
      installer.writeLog("(Remove DLL " + dll +
                         " - NT): An error occurred installing a critical application library component. The system "
                         "returned the error: " + std::string(e.what()));
      installer.writeLog("An error occurred in RemoveDLLFromPackage:" + std::to_string(numberOf(e)) + " " + e.what());
    }
  } else {
    try {
      cp::update([&](std::vector<Application>& apps) {
        for (Application& a : apps) {
          if (!zv::tools::equalsNoCase(a.name, name)) continue;
          for (size_t i = a.components.size(); i-- > 0;) {
            if (!matches(a.components[i])) continue;
            if (a.removeEnabled) {
              shutdown(a);
              a.components.erase(a.components.begin() + static_cast<long>(i));
            } else {
              installer.writeLog("Error trying to remove DLL from COM+! RemoveEnabled property returned false");
            }
          }
        }
      });
    } catch (const std::exception& e) {
      installer.writeLog("(Remove DLL " + dll +
                         " - Win2k+): An error occurred installing a critical application library component. The "
                         "system returned the error: " + std::string(e.what()));
      installer.writeLog("Error in Remove DLL from Package Win2k " + std::to_string(numberOf(e)) + " " + e.what());
    }
  }
  installer.writeLog("Removed DLL :" + dll + " from " + name);
}

void RemoveDLLFromAllPackages(Installer& installer, const std::string& dll) {
  installer.writeLog("Checking if DLL is already installed: " + dll);
  try {
    for (const Application& a : cp::applications()) {
      installer.writeLog("Checking package: " + a.name);
      for (const cp::Component& c : a.components) {
        installer.writeLog("Checking class: " + c.name + " in DLL:" + c.dll);
        if (libraryMatches(GetFileNameOfPath(c.dll), dll)) {
          installer.writeLog("Webmail DLL found under package. It will be removed from package: " + a.name);
          RemoveDLLFromPackage(installer, a.name, dll);
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    installer.writeLog("An error occurred checking if component " + dll + " installed: " + e.what());
  }
}

void ShutdownPackage(Installer& installer, const std::string& name) {
  const bool nt4 = isNT4();
  try {
    installer.writeLog("Shutting down package " + name + (nt4 ? " in NT" : " in Win2k+"));
    cp::update([&](std::vector<Application>& apps) {
      for (size_t n = 0; n < apps.size(); ++n) {
        Application& a = apps[nt4 ? apps.size() - 1 - n : n];
        if (a.name != name) continue;
        if (nt4) installer.writeLog("(CreatePackage) Shutting down package: " + name);
        shutdown(a);
      }
    });
  } catch (const std::exception& e) {
    installer.writeLog(std::string("An error shutting down an application library component. The system returned "
                                   "the error: ") + e.what());
    installer.writeLog("Error in ShutdownPackage " + std::to_string(numberOf(e)) + " " + e.what());
  }
}

void TerminatePackage(Installer& installer, const std::string& name) {
  if (isNT4()) {
    ShutdownPackage(installer, name);
    return;
  }
  try {
    cp::update([&](std::vector<Application>& apps) {
      for (Application& a : apps) {
        if (a.name != name) continue;
        shutdown(a);
        for (const cp::Instance& i : a.instances) {
          uint64_t started = 0;
          std::string executable;
          // Only the process recorded: a number since given to another
          // process is left alone.
          if (i.processId > 0 && cp::processIdentity(static_cast<pid_t>(i.processId), started, executable) &&
              started == i.startTime && executable == i.executable)
            ::kill(static_cast<pid_t>(i.processId), SIGKILL);
        }
        a.instances.clear();
        shutdown(a);
        return;
      }
    });
  } catch (const std::exception&) {
  }
}

}  // namespace zv::installer
