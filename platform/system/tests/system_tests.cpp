// The stand-ins of platform/system over a temporary installation per test:
// SID and descriptor layouts, inheritance, the account database and its
// network calls, descriptors of files and registry keys with their POSIX
// access lists (read back with getfacl), the management-instrumentation
// façade, the RemoteRegistry pseudo-service and the Windows folder.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/net_api.h"
#include "platform/system/security_descriptor.h"
#include "platform/system/sid.h"
#include "platform/system/system_store.h"
#include "platform/system/windows_folder.h"
#include "platform/system/wmi.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace sys = zv::system;
namespace wmi = zv::wmi;
using zv::reg::Hive;

namespace {

struct SystemTest : ::testing::Test {
  testsupport::TempHome home{"system-test", {"registry", "run", "logs", "tree"}};
  std::string tree(const std::string& relative = "") const {
    return relative.empty() ? home.path("tree") : home.path("tree/" + relative);
  }
};

std::string getfacl() { return testsupport::FindExecutable({"/usr/bin/getfacl", "/bin/getfacl"}); }

// The access-list entries getfacl prints for a path, without comments.
std::vector<std::string> posixEntries(const std::string& path) {
  auto r = testsupport::RunProgram({getfacl(), "--omit-header", "--numeric", "--absolute-names", path}, path + ".facl", 30000);
  ::unlink((path + ".facl").c_str());
  std::vector<std::string> out;
  size_t start = 0;
  while (start < r.output.size()) {
    size_t end = r.output.find('\n', start);
    if (end == std::string::npos) end = r.output.size();
    std::string line = r.output.substr(start, end - start);
    if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find('\t')));
    start = end + 1;
  }
  return out;
}

sys::SecurityDescriptor descriptorOf(const std::string& path) {
  sys::SecurityDescriptor sd;
  EXPECT_TRUE(sys::getFileDescriptor(path, sd)) << path;
  return sd;
}

std::string sidOf(const std::string& name) {
  sys::AccountName a;
  EXPECT_TRUE(sys::lookupAccountName(name, a)) << name;
  return a.sid;
}

TEST(Sids, TextAndBinaryForms) {
  struct Case {
    const char* text;
    bool valid;
    size_t size;
  } cases[] = {
      {"S-1-1-0", true, 12},          {"S-1-5-32-544", true, 16},  {"s-1-5-18", true, 12},
      {"S-1-5-21-1-2-3-1001", true, 28}, {"S-1-5", false, 0},       {"S-2-5-18", false, 0},
      {"S-1-5-x", false, 0},          {"S-1-5-4294967296", false, 0}, {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sys::isSidText(c.text), c.valid);
    auto binary = sys::sidToBinary(c.text);
    EXPECT_EQ(binary.size(), c.size);
    if (c.valid) {
      EXPECT_EQ(sys::sidFromBinary(binary.data(), binary.size()), sys::normalSid(c.text));
    }
  }
  // The authority is big-endian, the sub-authorities little-endian.
  auto b = sys::sidToBinary("S-1-5-32-544");
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
            (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}));
}

TEST(Descriptors, LayoutRoundTripAndEntryOffsets) {
  sys::SecurityDescriptor sd;
  sd.control = sys::kProtectedControl;
  sd.owner = "S-1-5-32-544";
  sd.dacl = {{sys::ACCESS_DENIED_ACE_TYPE, 0, 0x1F01FF, "S-1-1-0"},
             {sys::ACCESS_ALLOWED_ACE_TYPE, 3, 0x120089, "S-1-5-21-7-8-9-1001"}};
  auto bytes = sys::encodeDescriptor(sd);
  sys::SecurityDescriptor back;
  ASSERT_TRUE(sys::decodeDescriptor(bytes, back));
  EXPECT_EQ(back.control, sd.control);
  EXPECT_EQ(back.owner, sd.owner);
  EXPECT_EQ(back.dacl, sd.dacl);
  // The first entry's SID starts 8 bytes into it, the ACL 8 bytes after its offset.
  uint32_t aclAt = bytes[16] | bytes[17] << 8;
  size_t first = aclAt + 8;
  EXPECT_EQ(bytes[first], sys::ACCESS_DENIED_ACE_TYPE);
  EXPECT_EQ(sys::sidFromBinary(bytes.data() + first + 8, bytes.size() - first - 8), "S-1-1-0");
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 30);
  EXPECT_FALSE(sys::decodeDescriptor(cut, back));
}

TEST(Descriptors, WhatChildrenInherit) {
  const std::string a = "S-1-5-32-545";
  struct Case {
    uint8_t parentFlags;
    int folderFlags;  // -1: not inherited
    int fileFlags;
  } cases[] = {
      {0, -1, -1},
      {sys::OBJECT_INHERIT_ACE, 0x19, 0x10},
      {sys::CONTAINER_INHERIT_ACE, 0x12, -1},
      {3, 0x13, 0x10},
      {3 | sys::NO_PROPAGATE_INHERIT_ACE, 0x10, 0x10},
      {sys::OBJECT_INHERIT_ACE | sys::NO_PROPAGATE_INHERIT_ACE, -1, 0x10},
      {3 | sys::INHERIT_ONLY_ACE, 0x13, 0x10},
      {0x13, 0x13, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parentFlags));
    std::vector<sys::Ace> parent = {{sys::ACCESS_ALLOWED_ACE_TYPE, c.parentFlags, 0x1F01FF, a}};
    auto folder = sys::inheritedEntries(parent, true), file = sys::inheritedEntries(parent, false);
    EXPECT_EQ(folder.empty() ? -1 : folder[0].flags, c.folderFlags);
    EXPECT_EQ(file.empty() ? -1 : file[0].flags, c.fileFlags);
  }
}

TEST_F(SystemTest, AccountsGroupsPasswordsAndRights) {
  std::string machine = sys::machineSid();
  ASSERT_TRUE(sys::isSidText(machine));
  EXPECT_EQ(machine.rfind("S-1-5-21-", 0), 0u);
  EXPECT_EQ(sys::addUser("IZV_USER", "first-Secret", "Zelvane IIS Service Account", 0x10201), 0u);
  EXPECT_EQ(sys::addUser("izv_user", "other", "", 0), sys::NERR_UserExists);
  EXPECT_EQ(sys::addUser("Users", "x", "", 0), sys::NERR_GroupExists);
  for (const char* bad : {"", "a/b", "with:colon", "twenty-one-characters", "..."})
    EXPECT_EQ(sys::addUser(bad, "x", "", 0), sys::NERR_BadUsername) << bad;
  EXPECT_EQ(sys::addGroup("IZV_USER", ""), sys::ERROR_ALIAS_EXISTS);
  EXPECT_EQ(sys::addGroup("Mail Admins", "who administers mail"), 0u);

  auto user = sys::findAccount("izv_user");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "IZV_USER");
  EXPECT_EQ(user->sid, machine + "-1001");
  EXPECT_EQ(user->domain, sys::computerName());
  EXPECT_EQ(sys::findAccount("Mail Admins")->sid, machine + "-1002");
  EXPECT_EQ(sys::findAccount("IIS_WPG")->sid, machine + "-1000");
  EXPECT_EQ(sys::findAccount("Administrator")->sid, machine + "-500");

  EXPECT_TRUE(sys::checkPassword("IZV_USER", "first-Secret"));
  EXPECT_FALSE(sys::checkPassword("IZV_USER", "first-secret"));
  EXPECT_FALSE(sys::checkPassword("Guest", ""));  // disabled
  EXPECT_EQ(sys::NetUserSetInfo1003("\\\\" + sys::computerName(), "IZV_USER", "second"), 0u);
  EXPECT_TRUE(sys::checkPassword("IZV_USER", "second"));
  EXPECT_EQ(sys::NetUserChangePassword("", "IZV_USER", "wrong", "third"), sys::ERROR_INVALID_PASSWORD);
  EXPECT_EQ(sys::NetUserChangePassword("", "IZV_USER", "second", "third"), 0u);
  EXPECT_TRUE(sys::checkPassword("IZV_USER", "third"));
  EXPECT_EQ(sys::setPassword("NOBODY_HERE", "x"), sys::NERR_UserNotFound);
  // Only salted hashes are kept.
  sys::addUser("SALTED", "third", "", 0);
  std::string db = testsupport::ReadBytes(home.path("system/security.db")) +
                   testsupport::ReadBytes(home.path("system/security.db-wal"));
  for (const char* secret : {"first-Secret", "second", "third"}) EXPECT_EQ(db.find(secret), std::string::npos);

  EXPECT_EQ(sys::NetLocalGroupAddMember("", "Users", "IZV_USER"), 0u);
  EXPECT_EQ(sys::addGroupMember("Users", "izv_user"), sys::ERROR_MEMBER_IN_ALIAS);
  EXPECT_EQ(sys::addGroupMember("No Group", "IZV_USER"), sys::ERROR_NO_SUCH_ALIAS);
  EXPECT_EQ(sys::addGroupMember("Users", "NO_ONE"), sys::ERROR_NO_SUCH_MEMBER);
  EXPECT_EQ(sys::addGroupMember("Mail Admins", "NT AUTHORITY\\NETWORK SERVICE"), 0u);
  EXPECT_EQ(sys::groupsOf(user->sid), std::vector<std::string>{"Users"});
  EXPECT_EQ(sys::membersOf(sys::findAccount("Mail Admins")->sid), std::vector<std::string>{"NT AUTHORITY\\NETWORK SERVICE"});

  EXPECT_EQ(sys::grantRight(user->sid, "SeServiceLogonRight"), 0u);
  EXPECT_EQ(sys::grantRight(user->sid, "SeBatchLogonRight"), 0u);
  EXPECT_EQ(sys::grantRight(user->sid, "seservicelogonright"), 0u);
  EXPECT_EQ(sys::grantRight(user->sid, "SeMadeUpRight"), sys::ERROR_NO_SUCH_PRIVILEGE);
  EXPECT_EQ(sys::rightsOf(user->sid), (std::vector<std::string>{"SeServiceLogonRight", "SeBatchLogonRight"}));
  EXPECT_EQ(sys::deleteAccount("IZV_USER"), 0u);
  EXPECT_TRUE(sys::rightsOf(user->sid).empty());
  EXPECT_TRUE(sys::membersOf(sys::kUsersSid).empty());
}

TEST_F(SystemTest, LookupsAndTheNetworkCallsOfThisMachineOnly) {
  ASSERT_EQ(sys::addUser("IZV_ADMIN", "pw", "", 0), 0u);
  std::string computer = sys::computerName();
  struct Case {
    std::string name;
    std::string sid;  // "" = not mapped
    std::string domain;
  } cases[] = {
      {"IZV_ADMIN", sys::findAccount("IZV_ADMIN")->sid, computer},
      {computer + "\\izv_admin", sys::findAccount("IZV_ADMIN")->sid, computer},
      {"OTHER\\IZV_ADMIN", "", ""},
      {"Users", sys::kUsersSid, "BUILTIN"},
      {"BUILTIN\\Users", sys::kUsersSid, "BUILTIN"},
      {"BUILTIN/Administrators", sys::kAdministratorsSid, "BUILTIN"},
      {"Everyone", "S-1-1-0", ""},
      {"NT AUTHORITY\\SYSTEM", "S-1-5-18", "NT AUTHORITY"},
      {"LocalSystem", "S-1-5-18", "NT AUTHORITY"},
      {"\\\\IZV_ADMIN", sys::findAccount("IZV_ADMIN")->sid, computer},
      {computer, sys::machineSid(), computer},
      {"NO_SUCH_ACCOUNT", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys::AccountName found;
    bool ok = sys::lookupAccountName(c.name, found);
    EXPECT_EQ(ok, !c.sid.empty());
    if (!ok) continue;
    EXPECT_EQ(found.sid, c.sid);
    EXPECT_EQ(found.domain, c.domain);
    sys::AccountName back;
    ASSERT_TRUE(sys::lookupAccountSid(found.sid, back));
    EXPECT_EQ(back.sid, c.sid);
  }
  sys::UserInfo1 user;
  user.name = "REMOTE";
  user.password = "pw";
  EXPECT_EQ(sys::NetUserAdd("\\\\ELSEWHERE", user), sys::ERROR_BAD_NETPATH);
  EXPECT_EQ(sys::NetUserAdd(computer, user), 0u);
  EXPECT_EQ(sys::NetUserAdd("\\\\" + computer, user), sys::NERR_UserExists);
  std::string controller = "x";
  EXPECT_EQ(sys::NetGetDCName("", "CORP", controller), sys::NERR_DCNotFound);
  EXPECT_EQ(controller, "");

  // Each installation has a machine SID of its own.
  std::string first = sys::machineSid();
  testsupport::TempHome other("system-test-other", {"registry"});
  EXPECT_NE(sys::machineSid(), first);
  EXPECT_FALSE(sys::findAccount("IZV_ADMIN"));
}

TEST_F(SystemTest, FileDescriptorsInheritAndKeepTheirOwnPart) {
  testsupport::MakeFolder(tree("a/b"));
  testsupport::WriteBytes(tree("a/f.txt"), "x");
  testsupport::WriteBytes(tree("a/b/g.txt"), "y");
  // Nothing stored: unprotected, no entries, owned by Administrators.
  auto none = descriptorOf(tree("a"));
  EXPECT_EQ(none.control, sys::kUnprotectedControl);
  EXPECT_EQ(none.owner, sys::kDefaultOwnerSid);
  EXPECT_TRUE(none.dacl.empty());
  bool present = true;
  sys::SecurityDescriptor stored;
  ASSERT_TRUE(sys::getStoredFileDescriptor(tree("a"), stored, present));
  EXPECT_FALSE(present);

  const std::string users = sys::kUsersSid, everyone = "S-1-1-0";
  sys::SecurityDescriptor sd;
  sd.control = sys::kProtectedControl;
  sd.owner = "S-1-5-18";
  sd.dacl = {{sys::ACCESS_DENIED_ACE_TYPE, 3, 0x10000, everyone}, {sys::ACCESS_ALLOWED_ACE_TYPE, 3, 0x1F01FF, users},
             {sys::ACCESS_ALLOWED_ACE_TYPE, 0x13, 0x1, everyone}};  // an inherited entry is never kept
  ASSERT_TRUE(sys::setFileDescriptor(tree("A"), sd));  // names without regard to case
  EXPECT_GT(::getxattr(tree("a").c_str(), "user.zelvane.security", nullptr, 0), 0);
  auto a = descriptorOf(tree("a"));
  EXPECT_EQ(a.owner, "S-1-5-18");
  ASSERT_EQ(a.dacl.size(), 2u);
  auto b = descriptorOf(tree("a/b"));
  EXPECT_EQ(b.control, sys::kUnprotectedControl);
  ASSERT_EQ(b.dacl.size(), 2u);
  EXPECT_EQ(b.dacl[0].flags, 0x13);
  EXPECT_EQ(b.dacl[1].sid, users);
  auto g = descriptorOf(tree("a/b/g.txt"));
  ASSERT_EQ(g.dacl.size(), 2u);
  EXPECT_EQ(g.dacl[0].flags, sys::INHERITED_ACE);

  // b's own entry comes first; a write without an owner keeps the one it had.
  sys::SecurityDescriptor own;
  own.control = sys::kUnprotectedControl;
  own.owner = "S-1-5-32-544";
  own.dacl = {{sys::ACCESS_ALLOWED_ACE_TYPE, 0, 0x120089, everyone}};
  ASSERT_TRUE(sys::setFileDescriptor(tree("a/b"), own));
  own.owner.clear();
  own.dacl[0].mask = 0x1200A9;
  ASSERT_TRUE(sys::setFileDescriptor(tree("a/b"), own));
  b = descriptorOf(tree("a/b"));
  EXPECT_EQ(b.owner, "S-1-5-32-544");
  ASSERT_EQ(b.dacl.size(), 3u);
  EXPECT_EQ(b.dacl[0], (sys::Ace{sys::ACCESS_ALLOWED_ACE_TYPE, 0, 0x1200A9, everyone}));
  // g inherits through b: b's own entry has no inheritance flags.
  EXPECT_EQ(descriptorOf(tree("a/b/g.txt")).dacl.size(), 2u);

  // A protected item inherits nothing.
  own.control = sys::kProtectedControl;
  ASSERT_TRUE(sys::setFileDescriptor(tree("a/b"), own));
  EXPECT_EQ(descriptorOf(tree("a/b")).dacl.size(), 1u);
  EXPECT_TRUE(descriptorOf(tree("a/b/g.txt")).dacl.empty());

  EXPECT_FALSE(sys::getFileDescriptor(tree("missing/x"), sd));
  EXPECT_EQ(zv::path::lastError(), 3u);
  EXPECT_FALSE(sys::setFileDescriptor(tree("a/missing"), sd));
  EXPECT_EQ(zv::path::lastError(), 2u);
}

TEST_F(SystemTest, AllowEntriesBecomePosixAccessEntries) {
  ZV_REQUIRE_DEPENDENCY(!getfacl().empty(), "getfacl (Debian's acl)");
  // daemon is a POSIX user and users a POSIX group on every Debian system.
  ASSERT_EQ(sys::addUser("daemon", "pw", "", 0), 0u);
  ASSERT_EQ(sys::addUser("IZV_NOPOSIX", "pw", "", 0), 0u);
  testsupport::MakeFolder(tree("store/box"));
  testsupport::WriteBytes(tree("store/box/m.eml"), "x");
  testsupport::WriteBytes(tree("store/top.txt"), "x");
  ::chmod(tree("store").c_str(), 0700);
  sys::SecurityDescriptor sd;
  sd.control = sys::kProtectedControl;
  sd.dacl = {{sys::ACCESS_DENIED_ACE_TYPE, 3, 0x1F01FF, sidOf("IZV_NOPOSIX")},
             {sys::ACCESS_ALLOWED_ACE_TYPE, 3, 0x120089, sidOf("daemon")},        // read
             {sys::ACCESS_ALLOWED_ACE_TYPE, 3, 0x100116, sys::kUsersSid},           // write
             {sys::ACCESS_ALLOWED_ACE_TYPE, 3, 0x1F01FF, sidOf("IZV_NOPOSIX")}};  // no POSIX user
  ASSERT_TRUE(sys::setFileDescriptor(tree("store"), sd));
  const std::string daemonUid = "1", usersGid = "100";
  EXPECT_EQ(posixEntries(tree("store")),
            (std::vector<std::string>{"user::rwx", "user:" + daemonUid + ":r-x", "group::---",
                                      "group:" + usersGid + ":-w-", "mask::rwx", "other::---"}));
  // Files below inherit: read is r there, and the folder's list right x.
  auto file = posixEntries(tree("store/box/m.eml"));
  EXPECT_NE(std::find(file.begin(), file.end(), "user:" + daemonUid + ":r--"), file.end()) << testing::PrintToString(file);
  auto folder = posixEntries(tree("store/box"));
  EXPECT_NE(std::find(folder.begin(), folder.end(), "user:" + daemonUid + ":r-x"), folder.end());

  // Only the folder itself: what is below loses the entries it inherited.
  sd.dacl = {{sys::ACCESS_ALLOWED_ACE_TYPE, 0, 0x1F01FF, sidOf("daemon")}};
  ASSERT_TRUE(sys::setFileDescriptor(tree("store"), sd));
  EXPECT_EQ(posixEntries(tree("store")),
            (std::vector<std::string>{"user::rwx", "user:" + daemonUid + ":rwx", "group::---", "mask::rwx", "other::---"}));
  EXPECT_EQ(posixEntries(tree("store/top.txt")).size(), 3u);
  EXPECT_EQ(posixEntries(tree("store/box/m.eml")).size(), 3u);
  // No entries at all: a plain mode again.
  sd.dacl.clear();
  ASSERT_TRUE(sys::setFileDescriptor(tree("store"), sd));
  EXPECT_EQ(posixEntries(tree("store")), (std::vector<std::string>{"user::rwx", "group::---", "other::---"}));
}

TEST_F(SystemTest, RegistryKeyDescriptorsInherit) {
  ASSERT_TRUE(zv::reg::createKey(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP"));
  sys::SecurityDescriptor sd;
  EXPECT_FALSE(sys::getKeyDescriptor("SOFTWARE\\Nowhere", sd));
  sd.dacl = {{sys::ACCESS_ALLOWED_ACE_TYPE, sys::CONTAINER_INHERIT_ACE, sys::KEY_READ, sys::kUsersSid}};
  ASSERT_TRUE(sys::setKeyDescriptor("software/zelvane/ZELVANE", sd));
  sys::SecurityDescriptor child;
  ASSERT_TRUE(sys::getKeyDescriptor("SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP", child));
  ASSERT_EQ(child.dacl.size(), 1u);
  EXPECT_EQ(child.dacl[0].flags, sys::INHERITED_ACE | sys::CONTAINER_INHERIT_ACE);
  ASSERT_TRUE(sys::getKeyDescriptor("SOFTWARE\\Zelvane", child));
  EXPECT_TRUE(child.dacl.empty());
}

TEST(Wmi, ObjectPathsAndQueries) {
  struct QueryCase {
    const char* text;
    bool ok;
    const char* className;
    size_t conditions;
  } queries[] = {
      {"Select Name, Domain, DomainRole from Win32_ComputerSystem", true, "Win32_ComputerSystem", 0},
      {"select * FROM Win32_Group WHERE Domain=\"W\\\"G\" and Name=\"Domain Admins\"", true, "Win32_Group", 2},
      {"Select Sid from Win32_UserAccount where Name='x' and SIDType=1", true, "Win32_UserAccount", 2},
      {"Select from Win32_Group", false, "", 0},
      {"Select Name Win32_Group", false, "", 0},
      {"Select Name from Win32_Group where Name=", false, "", 0},
      {"Select Name from Win32_Group where Name=\"open", false, "", 0},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.text);
    wmi::Query parsed;
    EXPECT_EQ(wmi::parseQuery(q.text, parsed), q.ok);
    if (!q.ok) continue;
    EXPECT_EQ(parsed.className, q.className);
    EXPECT_EQ(parsed.conditions.size(), q.conditions);
  }
  wmi::Query parsed;
  ASSERT_TRUE(wmi::parseQuery("select * from Win32_Group where Domain=\"W\\\"G\"", parsed));
  EXPECT_EQ(wmi::textOf(parsed.conditions[0].literal), "W\"G");

  wmi::ObjectPath path;
  ASSERT_TRUE(wmi::parseObjectPath("Win32_LogicalFileSecuritySetting.Path=\"C:\\\\dir\\\\x\"", path));
  EXPECT_EQ(wmi::textOf(path.keys[0].second), "C:\\dir\\x");
  ASSERT_TRUE(wmi::parseObjectPath("Win32_Group.Domain=\"M\",Name=\"Users\"", path));
  EXPECT_EQ(path.keys.size(), 2u);
  ASSERT_TRUE(wmi::parseObjectPath("Win32_Ace", path));
  EXPECT_TRUE(path.keys.empty());
  EXPECT_FALSE(wmi::parseObjectPath("Win32_Group.Name", path));
  EXPECT_EQ(wmi::quotedLiteral("a\\b\"c"), "\"a\\\\b\\\"c\"");
}

TEST_F(SystemTest, WmiClassesOfThisMachine) {
  ASSERT_EQ(sys::addUser("IZV_ADMIN", "pw", "the admin", 0), 0u);
  std::string computer = sys::computerName();
  wmi::Locator locator;
  wmi::Error error;
  EXPECT_FALSE(locator.connectServer("ELSEWHERE", "root/cimv2", "", "", error));
  EXPECT_EQ(error.number, wmi::RPC_S_SERVER_UNAVAILABLE);
  error.clear();
  EXPECT_FALSE(locator.connectServer(computer, "root\\cimv2", "u", "p", error));
  EXPECT_EQ(error.number, wmi::WBEM_E_LOCAL_CREDENTIALS);
  error.clear();
  auto services = locator.connectServer(computer, "root\\cimv2", "", "", error);
  ASSERT_TRUE(services);

  auto systems = services->execQuery("Select Name, Domain, DomainRole from Win32_ComputerSystem", error);
  ASSERT_EQ(systems.size(), 1u);
  EXPECT_EQ(wmi::textOf(systems[0]->get("Name")), computer);
  EXPECT_EQ(wmi::textOf(systems[0]->get("domain")), "WORKGROUP");
  EXPECT_EQ(wmi::numberOf(systems[0]->get("DomainRole")), 2);

  auto users = services->execQuery("Select Sid, Domain, Name from Win32_UserAccount where Domain=" +
                                       wmi::quotedLiteral(computer) + " and Name=\"izv_admin\" and SIDType=1",
                                   error);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(wmi::textOf(users[0]->get("Sid")), sys::findAccount("IZV_ADMIN")->sid);
  EXPECT_TRUE(services->execQuery("Select Sid from Win32_Group WHERE Domain=\"WORKGROUP\" and Name=\"Domain Admins\"",
                                  error).empty());
  EXPECT_FALSE(error);
  auto group = services->get("Win32_Group.Domain=" + wmi::quotedLiteral(computer) + ",Name=\"USERS\"", error);
  ASSERT_TRUE(group);
  EXPECT_EQ(wmi::textOf(group->get("SID")), sys::kUsersSid);
  EXPECT_FALSE(services->get("Win32_Group.Name=\"Users\"", error));  // no domain: none of them
  EXPECT_EQ(error.number, wmi::WBEM_E_NOT_FOUND);
  error.clear();
  auto sid = services->get("Win32_SID.SID=\"S-1-5-32-544\"", error);
  ASSERT_TRUE(sid);
  EXPECT_EQ(wmi::textOf(sid->get("ReferencedDomainName")), "BUILTIN");
  EXPECT_EQ(wmi::textOf(sid->get("AccountName")), "Administrators");
  EXPECT_EQ(wmi::numberOf(sid->get("SidLength")), 16);
  EXPECT_FALSE(services->execQuery("Select * from Win32_Nothing", error).size());
  EXPECT_EQ(error.number, wmi::WBEM_E_INVALID_CLASS);
  error.clear();

  zv::reg::setValue(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares", "Mail",
                    zv::reg::Value::fromMultiString({"CSCFlags=0", "Path=" + tree(), "Remark=the store", "Type=0"}));
  auto share = services->get("Win32_Share.Name=\"mail\"", error);
  ASSERT_TRUE(share);
  EXPECT_EQ(wmi::textOf(share->get("Path")), tree());

  testsupport::MakeFolder(tree("d"));
  testsupport::WriteBytes(tree("d/x.log"), "x");
  auto files = services->execQuery("Select Name, FileType from Cim_LogicalFile Where Name=" +
                                       wmi::quotedLiteral(tree("D")), error);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(wmi::textOf(files[0]->get("FileType")), "File Folder");
  auto inside = services->execQuery("Select Name from Cim_LogicalFile Where Path=" +
                                        wmi::quotedLiteral(tree("d") + "\\"), error);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(wmi::textOf(inside[0]->get("Name")), tree("d/x.log"));
  EXPECT_EQ(wmi::textOf(inside[0]->get("FileType")), "LOG File");

  // A descriptor read and written through the security setting.
  auto setting = services->get("Win32_LogicalFileSecuritySetting.Path=" + wmi::quotedLiteral(tree("d")), error);
  ASSERT_TRUE(setting);
  auto out = setting->execMethod("GetSecurityDescriptor", nullptr, error);
  ASSERT_TRUE(out);
  EXPECT_EQ(wmi::numberOf(out->get("ReturnValue")), 0);
  auto descriptor = wmi::objectOf(out->get("Descriptor"));
  EXPECT_EQ(wmi::numberOf(descriptor->get("ControlFlags")), sys::kUnprotectedControl);
  auto trustee = services->get("Win32_Trustee", error)->spawnInstance(error);
  trustee->put("SIDString", sys::findAccount("IZV_ADMIN")->sid);
  auto ace = services->get("Win32_Ace", error)->spawnInstance(error);
  ace->put("AccessMask", int64_t(0x1F01FF));
  ace->put("AceFlags", int64_t(3));
  ace->put("AceType", int64_t(0));
  ace->put("Trustee", trustee);
  auto blank = services->get("Win32_Ace", error)->spawnInstance(error);
  auto next = services->get("Win32_SecurityDescriptor", error)->spawnInstance(error);
  next->put("DACL", std::vector<wmi::ObjectPtr>{ace, blank});
  next->put("ControlFlags", int64_t(0x9004));
  auto in = setting->inParameters("SetSecurityDescriptor", error);
  in->put("Descriptor", next);
  EXPECT_EQ(wmi::numberOf(setting->execMethod("SetSecurityDescriptor", in, error)->get("ReturnValue")), 0);
  auto written = descriptorOf(tree("d"));
  EXPECT_EQ(written.control, 0x9004);
  ASSERT_EQ(written.dacl.size(), 1u);
  auto stranger = services->get("Win32_Trustee", error)->spawnInstance(error);
  stranger->put("SIDString", std::string("S-1-5-21-1-2-3-4"));
  next->put("Owner", stranger);
  EXPECT_EQ(wmi::numberOf(setting->execMethod("SetSecurityDescriptor", in, error)->get("ReturnValue")), 1307);
  EXPECT_FALSE(error);
  EXPECT_FALSE(services->get("Win32_LogicalFileSecuritySetting.Path=" + wmi::quotedLiteral(tree("nothing")), error));
  EXPECT_EQ(error.number, wmi::WBEM_E_NOT_FOUND);
}

TEST_F(SystemTest, RemoteRegistryRunsUnlessDisabled) {
  namespace svc = zv::service;
  svc::Status status;
  ASSERT_TRUE(svc::query("RemoteRegistry", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_RUNNING);
  svc::Definition def;
  ASSERT_TRUE(svc::lookup("remoteregistry", def));
  EXPECT_EQ(def.startType, svc::SERVICE_AUTO_START);
  EXPECT_FALSE(svc::start("RemoteRegistry"));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_ALREADY_RUNNING);
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteRegistry", "Start", 4));
  ASSERT_TRUE(svc::query("RemoteRegistry", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOPPED);
  EXPECT_FALSE(svc::remove("RemoteRegistry"));
}

TEST_F(SystemTest, AServiceRunsAsThePosixUserOfItsLogonAccount) {
  namespace svc = zv::service;
  if (::geteuid() != 0) GTEST_SKIP() << "starting a service as another user needs root";
  ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  // A probe the other user can reach: it tells its uid and ends.
  std::string folder = testsupport::MakeTempFolder("system-test-runas");
  ::chmod(folder.c_str(), 0755);
  testsupport::MakeFolder(folder + "/out");
  ::chmod((folder + "/out").c_str(), 0777);
  std::string probe = folder + "/probe";
  testsupport::WriteBytes(probe, "#!/bin/sh\nid -u > " + folder + "/out/uid.$$\nmv " + folder + "/out/uid.$$ " + folder +
                                     "/out/uid\n");
  ::chmod(probe.c_str(), 0755);
  ASSERT_TRUE(svc::install({.name = "ZVRUNASPROBE", .displayName = "probe", .imagePath = probe,
                            .startType = svc::SERVICE_DEMAND_START}));
  struct Case {
    const char* account;
    std::string uid;
  } cases[] = {{".\\daemon", "1"}, {".\\IZV_NOPOSIX", "0"}, {"LocalSystem", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    ::unlink((folder + "/out/uid").c_str());
    ASSERT_TRUE(svc::setLogonAccount("ZVRUNASPROBE", c.account));
    EXPECT_EQ(svc::logonAccount("ZVRUNASPROBE"), c.account);
    svc::start("ZVRUNASPROBE", 30000);  // the probe never connects as the service
    ASSERT_TRUE(testsupport::WaitForFile(folder + "/out/uid", 30000));
    EXPECT_EQ(testsupport::ReadBytes(folder + "/out/uid"), c.uid + "\n");
  }
  ASSERT_TRUE(svc::setLogonAccount("ZVRUNASPROBE", ".\\daemon"));
  svc::Definition def;
  ASSERT_TRUE(svc::lookup("ZVRUNASPROBE", def));
  EXPECT_NE(svc::unitFileText(def).find("\nUser=daemon\n"), std::string::npos);
  EXPECT_FALSE(svc::setLogonAccount("ZVNOSUCHSERVICE", ".\\daemon"));
  svc::remove("ZVRUNASPROBE");
  testsupport::RemoveTree(folder);
  ::unsetenv("ZELVANE_SERVICE_MANAGER");
}

TEST_F(SystemTest, WindowsFolderLinksAndProgramsFoundWithoutRegardToCase) {
  std::string programs = home.path("bin");
  testsupport::WriteBytes(programs + "/zvsystem", "#!/bin/sh\n");
  ::chmod((programs + "/zvsystem").c_str(), 0755);
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory", programs);
  sys::ensureWindowsFolder();
  std::string system32 = home.path("system/windows/system32");
  EXPECT_EQ(sys::standInSystemFolder(), system32);
  for (const char* name : {"cacls", "net"}) {
    char target[4096] = "";
    ssize_t n = ::readlink((system32 + "/" + name).c_str(), target, sizeof target - 1);
    ASSERT_GT(n, 0) << name;
    EXPECT_EQ(std::string(target, size_t(n)), programs + "/zvsystem");
  }
  EXPECT_EQ(sys::findProgram(system32, "NET.EXE"), system32 + "/net");
  testsupport::WriteBytes(programs + "/SetAcl", "");
  EXPECT_EQ(sys::findProgram(programs, "SETACL.EXE"), programs + "/SetAcl");
  EXPECT_EQ(sys::findProgram(programs, "ZVSetPriv.exe"), "");
  EXPECT_EQ(sys::findProgram(programs, "../bin/zvsystem"), "");
  // An administrator's own file of that name stays.
  ::unlink((system32 + "/net").c_str());
  testsupport::WriteBytes(system32 + "/NET", "mine");
  sys::ensureWindowsFolder();
  EXPECT_FALSE(testsupport::Exists(system32 + "/net"));
}

}  // namespace
