// The web server library, ASP.NET registration, application sites and the
// component services applications, in this process over fixtures of the
// stand-ins' metabase and catalog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/console/prompt_ui.h"
#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/complus_catalog.h"
#include "platform/system/metabase.h"
#include "platform/system/system_store.h"
#include "platform/system/web_programs.h"
#include "platform/system/windows_folder.h"
#include "testsupport/files.h"
#include "tools/common/command_line_prompts.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_shell.h"
#include "tools/installer/iis/aspnet.h"
#include "tools/installer/iis/complus.h"
#include "tools/installer/iis/metabase_library.h"
#include "tools/installer/iis/select_web.h"
#include "tools/installer/iis/web_sites.h"
#include "tools/installer/installer.h"
#include "tools/installer/routines.h"
#include "tools/installer/tests/installer_test_support.h"
#include "tools/installer/tests/web_test_support.h"

namespace {

namespace mb = zv::system::metabase;
namespace cp = zv::system::complus;
using installertest::logMessages;
using zv::reg::Hive;
using namespace zv::installer;

// Drives the installer's web and component functions directly, then reopens the metabase, the
// catalog or the log to compare what they left. Most tests build sites or directories first, call
// one routine and check both its result and the stored properties; the last two replay a batch
// routine against its single steps. The web application type and the platform choice are set
// without an Installer, so tests set them just before the calls that depend on them. Members
// initialise in declaration order, so input must precede prompts, and prompts must precede
// installer.
struct Library : webtest::WebFixture {
  std::istringstream input;
  zv::tools::CommandLinePrompts prompts{nullptr, "Zelvane Installer", input, nullptr};
  Installer installer{prompts, true};
};

// Opens the object anew on each call, so a check sees what reached the store and not values still
// held by an object in the test. "<missing>" tells an absent property from one stored as empty
// text.
std::string text(const std::string& path, const std::string& property) {
  return mb::Object::open(path).text(property, "<missing>");
}

// A path that ends at a site number leads to that site's ROOT, and the application name is then
// not used. A path that ends in ROOT leads to the named child. So w3svc/5 with ZVWebMail changes
// w3svc/5/ROOT, while w3svc/1/ROOT changes w3svc/1/ROOT/ZVWebMail.
TEST_F(Library, AddressingRules) {
  webtest::makeSite(5, "Other");
  webtest::makeVirtualDirectory("IIS://localhost/w3svc/1/ROOT", "ZVWebMail");
  struct Case {
    const char* path;
    const char* name;
    const char* changed;
  } proxy[] = {{"IIS://localhost/w3svc/5", "ZVWebMail", "IIS://localhost/w3svc/5/ROOT"},
               {"IIS://localhost/w3svc/1/ROOT", "ZVWebMail", "IIS://localhost/w3svc/1/ROOT/ZVWebMail"}};
  for (const Case& c : proxy) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(SetWebProxyAccount(installer, c.path, c.name, "IZV_USER", "pw-12345", false));
    EXPECT_EQ(text(c.changed, "anonymoususername"), "IZV_USER");
    EXPECT_EQ(text(c.changed, "anonymousUserPass"), "pw-12345");
  }
  // "/root" in small letters is no root to this rule: the site's root is changed.
  EXPECT_EQ(rootOrApplicationPath("IIS://localhost/w3svc/1/root", "ZVWebMail"), "IIS://localhost/w3svc/1/root/ROOT");
  // Parent-and-child: any case of ROOT, the name without "/".
  EXPECT_EQ(parentAndChildName("IIS://localhost/w3svc/1/root", "/ZVWebMail"), "ZVWebMail");
  // The path ends in 5, not in ROOT, so the child is ROOT and the given name is dropped.
  EXPECT_EQ(parentAndChildName("IIS://localhost/w3svc/5", "ZVWebMail"), "ROOT");
  // The scheme and root are in small letters and the name has a leading slash, yet the pool must
  // land on the same object that the next check opens in its usual spelling.
  EXPECT_EQ(SetApplicationPool(installer, "iis://localhost/w3svc/1/root", "/ZVWebMail", "ZelvaneAppPool"), 1);
  EXPECT_EQ(text("IIS://localhost/w3svc/1/ROOT/ZVWebMail", "AppPoolId"), "ZelvaneAppPool");
  EXPECT_EQ(SetApplicationPool(installer, "IIS://localhost/w3svc/5", "ZVWebMail", "ZelvaneAppPool"), 1);
  EXPECT_EQ(text("IIS://localhost/w3svc/5/ROOT", "AppPoolId"), "ZelvaneAppPool");
  // The friendly name follows the child that was changed, so here it is ROOT and not ZVWebMail.
  EXPECT_EQ(text("IIS://localhost/w3svc/5/ROOT", "AppFriendlyName"), "ROOT");
  // The password never reaches the store's file in clear.
  EXPECT_EQ(testsupport::ReadBytes(mb::metabaseFile()).find("pw-12345"), std::string::npos);
}

// Existing flags are either kept or replaced, never combined: 5 already contains bit 1 and stays
// 5, while 4 and 0 lack it and become exactly 1. A result of 5 for the middle case would mean the
// old bits had been merged in.
TEST_F(Library, AuthFlagsOfVirtualDirectories) {
  const std::string root = "IIS://localhost/w3svc/1/ROOT";
  for (auto [before, after] : {std::pair{5, 5}, {4, 1}, {0, 1}}) {
    SCOPED_TRACE(before);
    // The directory is made beforehand so that CreateVirtualDirectory meets an existing object
    // with known flags; it must still succeed and bring path, name and pool up to date.
    webtest::makeVirtualDirectory(root, "App", {{"AuthFlags", mb::Value::ofNumber(before)}});
    EXPECT_TRUE(CreateVirtualDirectory(installer, root, "App", webtest::appDir() + "\\WebMail", true, "Pool"));
    mb::Object app = mb::Object::open(root + "/App");
    EXPECT_EQ(app.number("AuthFlags"), after);
    // The folder was passed with a backslash before WebMail and is read back with a forward slash,
    // so the path is converted on its way into the store.
    EXPECT_EQ(app.text("Path"), webtest::appDir() + "/WebMail");
    EXPECT_EQ(app.text("AppFriendlyName"), "App");
    EXPECT_EQ(app.text("AppPoolId"), "Pool");
    EXPECT_EQ(app.text("AccessScript"), "True");
    // Each round needs its own starting flags under the same name, so the directory is removed
    // before the next one.
    mb::Object::open(root).Delete("IIsWebVirtualDir", "App");
  }
  webtest::makeVirtualDirectory(root, "Anon", {{"AuthFlags", mb::Value::ofNumber(4)}});
  // The direct call follows the same rule as the creation above: 4 is replaced by 1. It reports
  // success as the number 1, not as a bool.
  EXPECT_EQ(EnableAnonymousAccess(root, "Anon"), 1);
  EXPECT_EQ(mb::Object::open(root + "/Anon").number("AuthFlags"), 1);
}

TEST_F(Library, DefaultDocuments) {
  const std::string root = "IIS://localhost/w3svc/1/ROOT";
  // A document already listed in any case leaves the list untouched; otherwise it goes to the
  // front in the spelling given. A blank list yields the document alone. An empty document falls
  // back by type: exactly "ASPX" gives DEFAULT.ASPX, while "aspx" and an empty type give
  // DEFAULT.ASP.
  struct Case {
    const char* before;
    const char* type;
    const char* document;
    const char* after;
  } cases[] = {
      {"Default.htm,Default.ASPX", "ASPX", "default.aspx", "Default.htm,Default.ASPX"},
      {"Default.htm,index.htm", "ASP", "DEFAULT.ASPX", "DEFAULT.ASPX,Default.htm,index.htm"},
      {"   ", "ASP", "default.asp", "default.asp"},
      {"index.htm", "ASPX", "", "DEFAULT.ASPX,index.htm"},
      {"index.htm", "aspx", "", "DEFAULT.ASP,index.htm"},
      {"index.htm", "", "", "DEFAULT.ASP,index.htm"},
      // Entries are compared as they stand, blanks included.
      {"index.htm, default.asp", "ASP", "default.asp", "default.asp,index.htm, default.asp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " / " + c.document);
    // The type is shared state that outlives the call, so every case sets it, even those that name
    // their document and do not depend on the fallback.
    SetWebApplicationType(c.type);
    webtest::makeVirtualDirectory(root, "Docs", {{"DefaultDoc", mb::Value::ofText(c.before)}});
    EXPECT_TRUE(SetDefaultDocument(installer, root, "Docs", c.document));
    EXPECT_EQ(text(root + "/Docs", "DefaultDoc"), c.after);
    EXPECT_EQ(text(root + "/Docs", "EnableDefaultDoc"), "TRUE");
    mb::Object::open(root).Delete("IIsWebVirtualDir", "Docs");
  }
  EXPECT_FALSE(SetDefaultDocument(installer, root, "Missing", "a.asp"));
  auto lines = logMessages();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match only at the start, so this tests a prefix. Whatever the
  // message adds after the system text is left open.
  EXPECT_EQ(lines.back().rfind("(SetDefaultDocument): The system cannot find the path specified.", 0), 0u)
      << lines.back();
}

// Covers isolation, the life of an application pool and the extension list together. Order matters
// for the pool: the identity call must come while no pool exists, and the log comparison must come
// before anything else logs.
TEST_F(Library, IsolationPoolsAndExtensions) {
  const std::string root = "IIS://localhost/w3svc/1/ROOT";
  // The friendly name is set in advance to show that changing the isolation leaves a name that is
  // already there.
  webtest::makeVirtualDirectory(root, "ZVWebMail", {{"AppFriendlyName", mb::Value::ofText("Kept")}});
  EXPECT_TRUE(SetApplicationIsolation(installer, root, "ZVWebMail", 2));
  EXPECT_EQ(text(root + "/ZVWebMail", "AppFriendlyName"), "Kept");
  EXPECT_EQ(mb::Object::open(root + "/ZVWebMail").number("AppIsolated"), 2);

  // Setting an identity does not create the pool: the call fails, and the pool is still absent
  // afterwards.
  EXPECT_FALSE(SetAppPoolIdentity(installer, "ZelvaneAppPool", "IZV_ADMIN", "pw"));
  EXPECT_FALSE(AppPoolExists("ZelvaneAppPool"));
  EXPECT_TRUE(CreateAppPool(installer, "ZelvaneAppPool", "IZV_ADMIN", "pw"));
  // Creating a pool that exists succeeds and reconfigures it, so the second user name replaces the
  // first.
  EXPECT_TRUE(CreateAppPool(installer, "ZelvaneAppPool", "IZV_USER", "pw"));
  const std::string pool = std::string(kAppPoolsPath) + "/ZelvaneAppPool";
  EXPECT_EQ(text(pool, "WamUserName"), "IZV_USER");
  EXPECT_EQ(mb::Object::open(pool).number("AppPoolIdentityType"), 3);
  // Only "start", in any case, gives state 2; every other word gives 4. The actions alternate so
  // that each must change the state: "anything" arrives while the pool is at 2, so ignoring it
  // would fail the check.
  for (auto [action, state] : {std::pair{"Stop", 4}, {"start", 2}, {"anything", 4}, {"START", 2}}) {
    ControlAppPool(installer, "ZelvaneAppPool", action);
    EXPECT_EQ(mb::Object::open(pool).number("AppPoolState"), state) << action;
  }
  auto lines = logMessages();
  // The whole log is compared, so the order counts and no extra line is allowed. The isolation
  // call and the four control calls therefore log nothing.
  std::vector<std::string> expected = {"Application Pool (ZelvaneAppPool) does not exist",
                                       "Creating New Application Pool (ZelvaneAppPool)",
                                       "Configuring Existing Application Pool (ZelvaneAppPool)"};
  EXPECT_EQ(lines, expected);

  EXPECT_TRUE(EnableWebExtension("ASP"));
  EXPECT_TRUE(EnableWebExtension("ASP.NET v2.0.50727"));
  std::vector<std::string> extensions = mb::Object::open(kWebService).list("WebSvcExtRestrictionList");
  // WebDAV keeps its 0 and its place between the two enabled entries, so enabling one extension
  // neither reorders the list nor touches the others.
  EXPECT_EQ(extensions, (std::vector<std::string>{"1,ASP", "0,WebDAV", "1,ASP.NET v2.0.50727"}));
}

TEST_F(Library, WorkerProcessGroup) {
  // The account has to exist before it can join the group; the unknown name further down shows the
  // call failing otherwise.
  zv::system::addUser("WPGUSER", "Wpg-Pa55word", "", 0x10201);
  EXPECT_TRUE(AddToIISWPG(installer, "WPGUSER"));
  EXPECT_TRUE(AddToIISWPG(installer, "WPGUSER"));  // a member already: nothing added
  auto group = zv::system::findAccount("IIS_WPG");
  ASSERT_TRUE(group);
  auto members = zv::system::membersOf(group->sid);
  // Members are matched by substring, since a listed name may carry more than the bare account
  // name. A count of exactly 1 shows that the second call added no duplicate.
  EXPECT_EQ(std::count_if(members.begin(), members.end(),
                          [](const std::string& m) { return m.find("WPGUSER") != std::string::npos; }),
            1);
  EXPECT_FALSE(AddToIISWPG(installer, "NOSUCHUSER"));
  // The two blanks before "to" belong to the logged text, and the comparison is exact.
  EXPECT_EQ(logMessages().front(), "Adding account (WPGUSER)  to IIS_WPG group");
}

// Known names map to a folder by type: ZVAdmin is WebAdmin under ASP and DarUreDezor under ASPX.
// Both name and type are compared by case here, so "zvadmin" keeps its own name as the folder and
// "aspx" does not count as ASPX. An unknown name under ASPX gains the prefix Net, as in NetOther.
TEST_F(Library, ApplicationFolders) {
  const std::string dir = webtest::appDir();
  struct Case {
    const char* name;
    const char* type;
    std::string folder;
  } cases[] = {{"ZVAdmin", "ASP", dir + "\\WebAdmin"},      {"ZVAdmin", "ASPX", dir + "\\DarUreDezor"},
               {"ZVWebMail", "ASPX", dir + "\\ZedAreZuzi"}, {"WebMail", "aspx", dir + "\\WebMail"},
               {"zvadmin", "ASP", dir + "\\zvadmin"},       {"Other", "ASPX", dir + "\\NetOther"}};
  for (const Case& c : cases) {
    SetWebApplicationType(c.type);
    EXPECT_EQ(GetApplicationPath(c.name), c.folder) << c.name << " " << c.type;
  }
  // The type is still ASPX from the last case, yet ZVWebMail gives WebMail, so the base name does
  // not follow the platform. Unlike the folder lookup it also accepts ZVADMIN in capitals, and a
  // name it does not know comes back unchanged.
  EXPECT_EQ(GetApplicationBaseName("ZVWebMail"), "WebMail");
  EXPECT_EQ(GetApplicationBaseName("ZVADMIN"), "WebAdmin");
  EXPECT_EQ(GetApplicationBaseName("Stats"), "Stats");
}

TEST_F(Library, ScriptMapsVersionsAndPlatforms) {
  const std::string windows = zv::tools::getWindowsFolder();
  const std::string f32 = windows + "\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_isapi.dll";
  const std::string f64 = windows + "\\Microsoft.NET\\Framework64\\v4.0.30319\\aspnet_isapi.dll";
  // The first .aspx entry, in any case, decides. In the second case it lies under Framework64,
  // which gives 64-Bit but an empty version, and the later 32-bit entry does not fill the gap.
  // ".aspxx" is no match, and a path without a version folder still counts as having a map.
  struct Case {
    std::vector<std::string> maps;
    const char* version;
    const char* platform;
    bool hasAspx;
  } cases[] = {
      {{".asp,x.dll,1,GET", ".aspx," + f32 + ",1,GET"}, "v2.0.50727", "32-Bit", true},
      {{".ASPX," + f64 + ",1,GET", ".aspx," + f32 + ",1,GET"}, "", "64-Bit", true},
      {{".asp,x.dll,1,GET"}, "", "32-Bit", false},
      {{".aspxx,a,1", ".aspx,C:\\NoVersion\\aspnet_isapi.dll"}, "", "32-Bit", true},
  };
  const std::string path = "IIS://localhost/w3svc/1/ROOT";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maps[0]);
    mb::Object o = mb::Object::open(path);
    o.put("ScriptMaps", mb::Value::ofList(c.maps));
    // put changes only this object; SetInfo writes it to the store. The functions below open the
    // path themselves and would otherwise read the previous maps.
    o.SetInfo();
    EXPECT_EQ(GetASPNETVersion(path), c.version);
    EXPECT_EQ(GetASPNETPlatform(path), c.platform);
    EXPECT_EQ(HasASPXScriptMap(installer, path), c.hasAspx);
  }
  // A path that does not exist gives the same answers as a site without maps: an empty version and
  // 32-Bit.
  EXPECT_EQ(GetASPNETVersion("IIS://localhost/w3svc/77"), "");
  EXPECT_EQ(GetASPNETPlatform("IIS://localhost/w3svc/77"), "32-Bit");

  // Only the missing entries are appended; a present one keeps its target.
  mb::Object o = mb::Object::open(path);
  o.put("ScriptMaps", mb::Value::ofList({".asp,a.dll,1,GET", ".aspx,old.dll,1,GET"}));
  o.SetInfo();
  // Nothing is missing for type ASP in these two entries, so the list keeps its size.
  UpdateScriptMaps(installer, path, "ASP", "v2.0.50727", "32-Bit");
  EXPECT_EQ(mb::Object::open(path).list("ScriptMaps").size(), 2u);
  UpdateScriptMaps(installer, path, "ASPX", "v4.0.30319", "64-Bit");
  // ASPX needs .aspx, .ascx and .axd. The first is present and keeps old.dll although a new
  // version was asked for; the other two are appended with the 64-bit DLL.
  EXPECT_EQ(mb::Object::open(path).list("ScriptMaps"),
            (std::vector<std::string>{".asp,a.dll,1,GET", ".aspx,old.dll,1,GET",
                                      ".ascx," + f64 + ",1,GET,HEAD,POST,DEBUG",
                                      ".axd," + f64 + ",1,GET,HEAD,POST,DEBUG"}));
}

TEST_F(Library, FrameworkVersionsAndRegistration) {
  const std::string net = zv::tools::getWindowsFolder() + "/Microsoft.NET";
  zv::system::makeFrameworkVersion(net + "/Framework", "v1.1.4322");
  zv::system::makeFrameworkVersion(net + "/Framework64", "v4.0.30319");
  testsupport::MakeFolder(net + "/Framework/v3.0");  // no aspnet_isapi.dll
  // A folder counts as a version only when it holds the DLL, so v3.0 is left out. v2.0.50727 is
  // not created in this test; the fixture already provides it.
  EXPECT_EQ(frameworkVersions("Framework"), (std::vector<std::string>{"v1.1.4322", "v2.0.50727"}));
  EXPECT_EQ(frameworkVersions("Framework64"), (std::vector<std::string>{"v4.0.30319"}));

  // The site root of site 3, and a forced registration under the 64-bit folder.
  webtest::makeSite(3, "Third");
  SetWebApplicationType("ASPX");
  // The path names the site and not its ROOT, so the registration must land on the site's root,
  // where the next lines look for it, although an application name is given.
  SetASPNETVersion(installer, "IIS://localhost/w3svc/3", "ZVWebMail", "v4.0.30319", true, "64-Bit");
  EXPECT_EQ(GetASPNETPlatform("IIS://localhost/w3svc/3/ROOT"), "64-Bit");
  std::vector<std::string> maps = mb::Object::open("IIS://localhost/w3svc/3/ROOT").list("ScriptMaps");
  // The size is asserted, not just expected, because the next line indexes into the list.
  ASSERT_EQ(maps.size(), 4u);
  EXPECT_NE(maps[1].find("Framework64\\v4.0.30319\\aspnet_isapi.dll"), std::string::npos) << maps[1];
  // Not forced and already so: nothing runs, nothing is logged.
  webtest::makeVirtualDirectory("IIS://localhost/w3svc/1/ROOT", "ZVWebMail");
  // Not forced, but the version differs from what is there, so this call does the work. The repeat
  // below differs only in writing "32-bit" in small letters and must find nothing to do; the log
  // is cleared between them so that it shows the repeat alone.
  SetASPNETVersion(installer, "IIS://localhost/w3svc/1/ROOT", "ZVWebMail", "v1.1.4322", false, "32-Bit");
  EXPECT_EQ(GetASPNETVersion("IIS://localhost/w3svc/1/ROOT/ZVWebMail"), "v1.1.4322");
  installertest::removeLog();
  SetASPNETVersion(installer, "IIS://localhost/w3svc/1/ROOT", "ZVWebMail", "v1.1.4322", false, "32-bit");
  EXPECT_TRUE(logMessages().empty()) << testing::PrintToString(logMessages());
  // A version read from the metabase that names no folder of its own runs nothing.
  installertest::removeLog();
  RegisterASPNETForPath(installer, "w3svc/1/ROOT/ZVWebMail", "..", "32-Bit");
  auto lines = logMessages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Could not create shell: cmd /c echo y| ", 0), 0u) << lines.back();
  EnableASPNETExtensions("Framework");
  std::vector<std::string> extensions = mb::Object::open(kWebService).list("WebSvcExtRestrictionList");
  // v2.0.50727 comes last in the list: the v3.0 folder has no DLL and so gets no entry after it.
  EXPECT_EQ(extensions.back(), "1,ASP.NET v2.0.50727");
}

// Follows one dedicated site from creation through its bindings to removal of the bindings. Sites
// 1 and 2 are taken, so the new site must get number 3, and 0 stands for no site throughout.
TEST_F(Library, ApplicationSitesAndBindings) {
  webtest::makeSite(2, "Intranet");
  SetWebApplicationType("ASP");
  EXPECT_EQ(FindWebSiteByComment("WebMail"), 0);
  EXPECT_EQ(GetApplicationWebSite(installer, "WebMail"), 3);
  // Asking again under the application's other name must find the site just made, not create
  // number 4.
  EXPECT_EQ(GetApplicationWebSite(installer, "ZVWebMail"), 3);
  const std::string site = "IIS://localhost/w3svc/3";
  EXPECT_EQ(text(site, "ServerComment"), "Zelvane WebMail");
  // A binding reads address:port:host.
  EXPECT_EQ(mb::Object::open(site).list("ServerBindings"), std::vector<std::string>{"127.0.0.1:80:WebMail.localhost"});
  EXPECT_EQ(text(site + "/ROOT", "AppPoolId"), "ZelvaneAppPool");
  EXPECT_EQ(text(site + "/ROOT", "EnableDocFooter"), "FALSE");
  EXPECT_EQ(text(site + "/ROOT", "DefaultDoc"), "DEFAULT.ASP");
  // The comment matches in any case.
  mb::Object s = mb::Object::open(site);
  s.put("ServerComment", mb::Value::ofText("zelvane webmail"));
  s.SetInfo();
  // The .NET folder name leads to the same comment as WebMail, so both platforms share one
  // dedicated site.
  EXPECT_EQ(FindWebSiteByComment("ZedAreZuzi"), 3);

  AddServerBinding(site, "", "8080", "mail");
  // Host names are compared without case, so this counts as the binding just added and leaves the
  // list at two entries.
  AddServerBinding(site, "", "8080", "MAIL");
  EXPECT_EQ(mb::Object::open(site).list("ServerBindings"),
            (std::vector<std::string>{"127.0.0.1:80:WebMail.localhost", ":8080:mail"}));
  zv::console::Control& list = webtest::listView();
  // The result is a yes or no and not a count: it is 1 with two bindings and 0 once the list is
  // empty.
  EXPECT_EQ(ListServerBindings(site, list), 1);
  ASSERT_EQ(list.rows().size(), 2u);
  // The columns are host, address and port, unlike the stored order, and an empty address is shown
  // as "All Unassigned".
  EXPECT_EQ(list.rows()[1].cells, (std::vector<std::string>{"mail", "All Unassigned", "8080"}));
  RemoveServerBinding(site, "127.0.0.1", "80", "webmail.localhost");
  RemoveServerBinding(site, "", "8080", "mail");
  EXPECT_TRUE(mb::Object::open(site).list("ServerBindings").empty());
  EXPECT_EQ(ListServerBindings(site, list), 0);

  // A workstation makes no site.
  zv::reg::setString(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "WinNT");
  // WebAdmin has no site yet, so this call would have to create one; an existing site would not
  // exercise the refusal.
  EXPECT_EQ(GetApplicationWebSite(installer, "WebAdmin"), 0);
  EXPECT_EQ(AllocateWebSiteNumber(), 0);
}

TEST_F(Library, ComponentApplications) {
  const std::string dll = webtest::appDir() + "\\ZVAPWMS.DLL";
  // The manifest names two components, so each time this DLL is added the package gains two. The
  // counts further down rest on that.
  testsupport::WriteBytes(webtest::appDir() + "/ZVAPWMS.DLL.manifest", "ZVAPWMS.Mail\r\nZVAPWMS.Folder\r\n");
  EXPECT_FALSE(PackageExists(installer, "Zelvane"));
  CreatePackage(installer, "Zelvane", "IZV_ADMIN", "secret-pass");
  AddDLLToPackage(installer, "Zelvane", dll);
  AddDLLToPackage(installer, "Zelvane", webtest::appDir() + "\\MISSING.DLL");
  CreatePackage(installer, "zelvane", "", "");  // beside it, after one component is taken out
  EXPECT_TRUE(PackageExists(installer, "Zelvane"));
  auto apps = cp::applications();
  ASSERT_EQ(apps.size(), 2u);
  // The DLL added two components and the missing DLL none; creating the second package took one
  // out, which leaves 1.
  EXPECT_EQ(apps[0].components.size(), 1u);
  // The catalog's own interface returns the password as given, while the search of its file below
  // must not find it.
  EXPECT_EQ(apps[0].password, "secret-pass");
  EXPECT_FALSE(apps[0].accessChecks);
  EXPECT_EQ(apps[1].identity, "");
  EXPECT_EQ(testsupport::ReadBytes(cp::catalogFile()).find("secret-pass"), std::string::npos);

  // Removal refused by the catalog is logged once per matching component.
  AddDLLToPackage(installer, "Zelvane", dll);
  // The package holds three components by now: the one left over plus two from adding the DLL
  // again. That gives the three refusals counted below. The DLL name is passed in small letters
  // and still matches.
  cp::update([](auto& all) { all[0].removeEnabled = false; });
  installertest::removeLog();
  RemoveDLLFromPackage(installer, "Zelvane", "zvapwms.dll");
  auto lines = logMessages();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Error trying to remove DLL from COM+! RemoveEnabled property returned false"),
            3);
  EXPECT_EQ(lines.back(), "Removed DLL :zvapwms.dll from Zelvane");
  // Removal has to be allowed again first, or the call over all packages would be refused like the
  // one before it.
  cp::update([](auto& all) { all[0].removeEnabled = true; });
  RemoveDLLFromAllPackages(installer, "ZVAPWMS.DLL");
  EXPECT_TRUE(cp::applications()[0].components.empty());
  lines = logMessages();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Webmail DLL found under package. It will be removed from package: Zelvane"),
            lines.end());
  installertest::removeLog();
  AddDLLToPackage(installer, "Zelvane", webtest::appDir() + "\\MISSING.DLL");
  lines = logMessages();
  // The lines are indexed below, so a different count has to stop the test here.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("(Adding DLL " + webtest::appDir() + "\\MISSING.DLL - Win2k+): An error occurred", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Error in AddDLLToPackage -2147024894 ", 0), 0u) << lines[2];
}

// The version value selects the NT 4 way of working, so it is written before any package call.
// Here a package of the same name is shut down and removed before it is created again, which
// leaves one and not two.
TEST_F(Library, PackagesOnWindowsNT4) {
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "4.0");
  AddDLLToPackage(installer, "Zelvane", webtest::appDir() + "\\ZVAPWMS.DLL");
  RemoveDLLFromPackage(installer, "Zelvane", "ZVAPWMS.DLL");
  CreatePackage(installer, "Zelvane", "IZV_ADMIN", "pw");
  CreatePackage(installer, "Zelvane", "IZV_ADMIN", "pw");  // the first is replaced
  EXPECT_TRUE(PackageExists(installer, "Zelvane"));
  EXPECT_EQ(cp::applications().size(), 1u);
  // The first two lines come from removing a DLL while there is no package, the third from the
  // first creation, the next three from the second and the last two from the existence check.
  // Adding a DLL without a package leaves no line.
  std::vector<std::string> expected = {"Could not find package Zelvane in order to remove DLLs",
                                       "Removed DLL :ZVAPWMS.DLL from Zelvane",
                                       "Resetting password on package Zelvane",
                                       "(CreatePackage) Shutting down package: Zelvane",
                                       "(CreatePackage) Removing package: Zelvane",
                                       "Resetting password on package Zelvane",
                                       "Checking whether Zelvane package exists in NT",
                                       "Zelvane package exists"};
  EXPECT_EQ(logMessages(), expected);
}

}  // namespace

namespace {

// The choice is held behind a returned reference and outlives each dialog, so every case sets its
// starting value first.
void webPlatformChoiceFor(int value) { zv::installer::webPlatformChoice() = value; }

TEST_F(Library, PlatformAndSiteChoices) {
  webtest::makeSite(2, "Intranet (staff)");
  // The stored choice is not the option's index: option 0 stores 1 and option 1 stores 0.
  // Confirming without touching the options turns 1 into 0, while cancelling keeps the 1.
  struct Case {
    std::string answer;  // the option chosen, or "cancel"
    int before, after;
  } platforms[] = {{"0", 0, 1}, {"1", 1, 0}, {"none", 1, 0}, {"cancel", 1, 1}};
  for (const Case& c : platforms) {
    SCOPED_TRACE(c.answer);
    webPlatformChoiceFor(c.before);
    auto dialog = newSelectWebPlatformDialog();
    dialog->Load();
    // Only the numeric answers select an option; std::stoi would throw on "none" or "cancel".
    if (c.answer == "0" || c.answer == "1") dialog->control("optPlatform").setListIndex(std::stoi(c.answer));
    dialog->control(c.answer == "cancel" ? "cmdCancel" : "CmdOK").fire(zv::console::ControlEvent::Click);
    EXPECT_EQ(webPlatformChoice(), c.after);
  }
  auto site = newSelectWebDialog(installer, "Select WebMail Web Root", "ZVWebMail");
  site->Load();
  zv::console::Control& list = site->control("lstWebServers");
  ASSERT_EQ(list.listCount(), 2);
  // The site's comment has parentheses of its own, so the number must be taken from the leading
  // pair: this row has to give site 2.
  EXPECT_EQ(list.item(1), "(2) Intranet (staff)");
  list.setListIndex(1);
  site->control("CmdOK").fire(zv::console::ControlEvent::Click);
  EXPECT_EQ(installer.selectedWebRoot, "IIS://localhost/w3svc/2/ROOT");
  site = newSelectWebDialog(installer, "Select WebMail Web Root", "ZVWebMail");
  site->Load();
  site->control("cmdCancel").fire(zv::console::ControlEvent::Click);
  // The earlier dialog left site 2 here, so the empty text shows that cancelling clears the
  // selection and does not merely leave it alone.
  EXPECT_EQ(installer.selectedWebRoot, "");
}

}  // namespace

namespace {

// The routines over every site change the store in one batch: what they
// leave is byte for byte what their steps leave one at a time, over more
// sites than a folder looks up by scanning.
TEST_F(Library, SiteRoutinesLeaveTheBytesOfTheirStepsOneAtATime) {
  // Every seventh site gets no ZVWebMail, so 7, 14, 21, 28 and 35 give the batch something to
  // skip.
  for (int n = 2; n <= 40; ++n) {
    webtest::makeSite(n, "Site " + std::to_string(n));
    if (n % 7 != 0) webtest::makeVirtualDirectory("IIS://localhost/w3svc/" + std::to_string(n) + "/ROOT", "ZVWebMail");
  }
  // Taking out a site in the middle and then adding another makes lookups work on a folder that
  // has changed since it was filled; site 15 must still be found.
  mb::Object::open(kWebService).Delete("IIsWebServer", "14");
  EXPECT_EQ(text("IIS://localhost/w3svc/15", "ServerComment"), "Site 15");
  webtest::makeSite(41, "Site 41");
  // A server without a numeric name and without a ROOT, which both ways of working have to pass
  // over.
  mb::Object extra = mb::Object::open(kWebService).Create("IIsWebServer", "Extra");
  extra.SetInfo();
  EXPECT_TRUE(MetabaseObjectExists("IIS://localhost/w3svc/EXTRA"));
  webtest::makeVirtualDirectory("IIS://localhost/w3svc/41/ROOT", "zvwebmail");
  const std::string start = testsupport::ReadBytes(mb::metabaseFile());

  for (const mb::Object& site : mb::Object::open(kWebService).children()) {
    const std::string root = std::string(kWebService) + "/" + site.Name() + "/ROOT";
    // The service also has children that are not sites, so the class is checked first. The
    // application is found in any case, which brings in site 41 with its "zvwebmail".
    if (site.Class() != "IIsWebServer" || !MetabaseObjectExists(root + "/ZVWebMail")) continue;
    EXPECT_TRUE(SetApplicationIsolation(installer, root, "ZVWebMail", 2)) << root;
    EXPECT_TRUE(SetWebProxyAccount(installer, root, "ZVWebMail", "IZV_USER", "Proxy-Pa55", true)) << root;
  }
  const std::string stepwise = testsupport::ReadBytes(mb::metabaseFile());
  // Had the steps changed nothing, the byte comparison at the end would prove nothing.
  ASSERT_NE(stepwise, start);
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc/41/ROOT/ZVWEBMAIL").number("AppIsolated"), 2);
  EXPECT_FALSE(MetabaseObjectExists("IIS://localhost/w3svc/14"));
  EXPECT_FALSE(MetabaseObjectExists("IIS://localhost/w3svc/21/ROOT/ZVWebMail"));

  testsupport::WriteBytes(mb::metabaseFile(), start);
  // Shows that reads follow the restored file: the property is unset again and the default of -1
  // comes back. Otherwise the batch would run over sites that are already changed.
  ASSERT_EQ(mb::Object::open("IIS://localhost/w3svc/41/ROOT/ZVWebMail").number("AppIsolated", -1), -1);
  // The steps above did both changes site by site, while here every site is isolated before the
  // first proxy account is set. The bytes must agree all the same.
  SetApplicationIsolationOnAllSites(installer, "ZVWebMail", 2);
  SetProxyAccountOnSites(installer, "ZVWebMail", "IZV_USER", "Proxy-Pa55", true);
  EXPECT_EQ(testsupport::ReadBytes(mb::metabaseFile()), stepwise);
}

TEST_F(Library, ConfigureWebApplicationLeavesTheStepsBytesAndGrantsASharedFolderOnce) {
  // Before IIS 6: three accounts granted on each site's folder, no pool.
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 5);
  SetWebApplicationType("ASP");
  // Sites 2, 3 and 5 have the shared folder as their root and site 4 has its own, so grants for
  // the shared folder could come up three times.
  const std::string shared = webtest::appDir() + "/WebMail", own = webtest::appDir() + "/WebAdmin";
  for (int n = 2; n <= 5; ++n) {
    webtest::makeSite(n, "Site " + std::to_string(n));
    const std::string root = "IIS://localhost/w3svc/" + std::to_string(n) + "/ROOT";
    mb::Object object = mb::Object::open(root);
    object.put("Path", mb::Value::ofText(n == 4 ? own : shared));
    object.SetInfo();
    webtest::makeVirtualDirectory(root, "ZVWebMail", {{"AuthFlags", mb::Value::ofNumber(4)}});
  }
  const std::string start = testsupport::ReadBytes(mb::metabaseFile());
  for (int n = 2; n <= 5; ++n) {
    const std::string root = "IIS://localhost/w3svc/" + std::to_string(n) + "/ROOT";
    // One at a time, the grants are repeated for every site, even on a folder already handled.
    // Only the resulting metabase is kept for comparison.
    for (const char* account : {"IZV_ADMIN", "IZV_USER", "ASPNET"}) GrantWebFolderAccess(installer, root, account);
    EXPECT_TRUE(SetVirtualDirectoryPath(installer, root, "ZVWebMail")) << root;
    EnableAnonymousAccess(root, "ZVWebMail");
  }
  const std::string stepwise = testsupport::ReadBytes(mb::metabaseFile());
  ASSERT_NE(stepwise, start);
  // Site 4's root is the WebAdmin folder, yet its ZVWebMail points to WebMail: the path follows
  // the application and not the folder of the site.
  EXPECT_EQ(text("IIS://localhost/w3svc/4/ROOT/ZVWebMail", "Path"), zv::tools::getLongPathName(shared));

  testsupport::WriteBytes(mb::metabaseFile(), start);
  // The single steps logged their own grants, which would spoil the counts below.
  installertest::removeLog();
  ConfigureWebApplication(installer, "ZVWebMail", "", false, "32-Bit");
  EXPECT_EQ(testsupport::ReadBytes(mb::metabaseFile()), stepwise);
  auto lines = logMessages();
  for (const char* account : {"IZV_ADMIN", "IZV_USER", "ASPNET"})
    for (const std::string& item : {shared, shared + "\\web.config", own, own + "\\web.config"}) {
      // Three accounts on four items make twelve messages, each expected once. The shared folder
      // serves three sites, so a grant per site would give 3. The folders are written with a
      // forward slash and web.config is joined with a backslash, as in the logged text.
      const std::string granting =
          std::string("Grant Single Directory Owner Read Access: Granting ") + account + " access to " + item;
      EXPECT_EQ(std::count(lines.begin(), lines.end(), granting), 1) << granting;
    }
}

}  // namespace
