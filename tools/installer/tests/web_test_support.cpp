// The web set-up tests' fixtures.
#include "tools/installer/tests/web_test_support.h"

#include <unistd.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/system_store.h"
#include "platform/system/windows_folder.h"
#include "testsupport/files.h"
#include "tools/installer/tests/installer_test_support.h"

namespace webtest {

namespace {

namespace mb = zv::system::metabase;
using zv::reg::Hive;

constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";

void link(const std::string& target, const std::string& name) {
  std::string path = appDir() + "/" + name;
  ::unlink(path.c_str());
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

}  // namespace

std::string appDir() { return installertest::home("webapp"); }

void WebFixture::SetUp() {
  testsupport::FreshFolder(appDir());
  const std::string programs = ZV_APP_DIR;
  for (const char* name : {"zvsystem", "setacl", "zvsetpriv", "aspnet_setreg"}) link(programs + "/zvsystem", name);
  // The system options front with its backends, and the settings object.
  for (const zv::path::DirEntry& e : zv::path::list(programs, "ZVAISO*.so")) link(programs + "/" + e.name, e.name);
  link(programs + "/ZVAOSO.so", "ZVAOSO.so");
  for (const char* folder : {"WebMail", "ZedAreZuzi", "WebAdmin", "DarUreDezor", "WebStats"})
    testsupport::MakeFolder(appDir() + "/" + folder);
  for (const char* library : {"ZVAPWMS.DLL", "ZVAPWAS.DLL", "ZVAPWSS.DLL"})
    testsupport::WriteBytes(appDir() + "/" + library, "library");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", appDir());
  // The system options backend, for the service password's encryption.
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\Providers\\System", "Current Provider",
                     "Tab Delimited");
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\Providers\\System\\Tab Delimited", "Provider DLL",
                     "ZVAISOTD.DLL");
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 6);
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "5.0");
  zv::reg::setString(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                     "ServerNT");
  for (const char* key : {"Services\\WebMail", "Services\\WebAdmin", "services\\WEBMAIL"})
    zv::reg::deleteKey(Hive::LocalMachine, std::string(kRoot) + "\\" + key);
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Korlune\\Services\\WebStats");
  // No stored service password: each run's given one is used and stored.
  zv::reg::deleteValue(Hive::LocalMachine, std::string(kRoot) + "\\System", "Hash");
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\AspNetIdentity\\WebMail\\ASPNET_SETREG");
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\AspNetIdentity\\WebAdmin\\ASPNET_SETREG");
  const std::string system = zv::system::systemDirectory();
  for (const char* file : {"metabase.json", "complus.json"}) ::unlink((system + "/" + file).c_str());
  testsupport::RemoveTree(zv::system::standInWindowsFolder() + "/Microsoft.NET");
  zv::system::ensureWindowsFolder();
  installertest::removeLog();
}

void WebFixture::TearDown() {
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "5.0");
  zv::reg::setString(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                     "ServerNT");
}

void makeSite(int number, const std::string& comment) {
  mb::Object site = mb::Object::open("IIS://localhost/w3svc").Create("IIsWebServer", std::to_string(number));
  site.put("ServerComment", mb::Value::ofText(comment));
  site.SetInfo();
  mb::Object root = site.Create("IIsWebVirtualDir", "ROOT");
  root.put("Path", mb::Value::ofText(zv::system::systemDirectory()));
  root.SetInfo();
}

void makeVirtualDirectory(const std::string& root, const std::string& name,
                          std::vector<std::pair<std::string, mb::Value>> properties) {
  mb::Object directory = mb::Object::open(root).Create("IIsWebVirtualDir", name);
  directory.put("KeyType", mb::Value::ofText("IIsWebVirtualDir"));
  for (auto& [property, value] : properties) directory.put(property, value);
  directory.SetInfo();
}

zv::console::Control& listView() {
  static zv::console::Form form("frmList", "List", {{.name = "lv", .kind = zv::console::ControlKind::ListView}});
  return form.control("lv");
}

}  // namespace webtest
