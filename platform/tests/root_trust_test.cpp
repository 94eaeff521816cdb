// What a process that runs as root (or left it) loads and runs, folders
// opened without following links, and leaving root for good. Run as root:
// the owner of a folder is the point of these cases.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/loader.h"
#include "platform/no_follow.h"
#include "platform/privileges.h"
#include "platform/registry.h"
#include "platform/trusted_files.h"
#include "test_support.h"

namespace {

struct Nobody {
  uid_t uid = 0;
  gid_t gid = 0;
};

Nobody nobody() {
  const passwd* user = getpwnam("nobody");
  return user ? Nobody{user->pw_uid, user->pw_gid} : Nobody{};
}

void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

class RootTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (the suite runs as root in CI)";
    ASSERT_NE(nobody().uid, 0u);
    // The temporary home is root's 0700 below the sticky /tmp.
    ASSERT_EQ(chmod(home.root().c_str(), 0755), 0);
  }
  std::string folder(const std::string& name, uid_t owner = 0, mode_t mode = 0755) {
    const std::string path = home.path(name);
    mkdir(path.c_str(), mode);
    chmod(path.c_str(), mode);
    chown(path.c_str(), owner, owner == 0 ? 0 : nobody().gid);
    return path;
  }
  zvtest::TempHome home;
};

TEST_F(RootTrust, OnlyFilesWhosePathRootAloneControlsPass) {
  const uid_t other = nobody().uid;
  const std::string mine = folder("mine");
  const std::string theirs = folder("theirs", other);
  const std::string shared = folder("shared", 0, 0775);
  const std::string sticky = folder("sticky", 0, 01777);
  const std::string below = folder("theirs/inner");
  write(mine + "/tool", "x", 0755);
  write(mine + "/open", "x", 0666);
  write(mine + "/given", "x", 0755);
  chown((mine + "/given").c_str(), other, 0);
  write(theirs + "/tool", "x", 0755);
  write(below + "/tool", "x", 0755);
  write(shared + "/tool", "x", 0755);
  write(sticky + "/tool", "x", 0755);
  ASSERT_EQ(symlink((mine + "/tool").c_str(), (mine + "/link").c_str()), 0);
  ASSERT_EQ(symlink((mine + "/tool").c_str(), (theirs + "/link").c_str()), 0);
  ASSERT_EQ(symlink(theirs.c_str(), (mine + "/to-theirs").c_str()), 0);
  ASSERT_EQ(symlink("../mine/tool", (sticky + "/up").c_str()), 0);
  ASSERT_EQ(symlink("../mine/tool", (sticky + "/planted").c_str()), 0);
  ASSERT_EQ(lchown((sticky + "/planted").c_str(), other, nobody().gid), 0);
  struct Case {
    std::string path;
    std::string opens;  // the file opened, "" when refused
    std::string named;  // what the refusal names
  } cases[] = {
      {mine + "/tool", mine + "/tool", ""},
      {mine + "/link", mine + "/tool", ""},            // a link in root's folder, to root's file
      {sticky + "/tool", sticky + "/tool", ""},        // root's file in a sticky folder
      {sticky + "/up", mine + "/tool", ""},            // root's link there
      {sticky + "/planted", "", sticky + "/planted"},  // another user's link there
      {mine + "/open", "", mine + "/open"},            // written by anyone
      {mine + "/given", "", mine + "/given"},          // not root's
      {theirs + "/tool", "", theirs},                  // in a folder the service user owns
      {below + "/tool", "", theirs},                   // below it, however deep
      {theirs + "/link", "", theirs},                  // a link the service user may change
      {mine + "/to-theirs/tool", "", theirs},          // a link into that folder
      {shared + "/tool", "", shared},                  // a folder its group may write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    zv::trusted::Opened opened = zv::trusted::open(c.path);
    EXPECT_EQ(static_cast<bool>(opened), !c.opens.empty()) << opened.refusal;
    if (opened) {
      EXPECT_EQ(opened.path, c.opens);
    } else {
      EXPECT_EQ(opened.error, 5u);
      EXPECT_NE(opened.refusal.find(c.named), std::string::npos) << opened.refusal;
    }
  }
  EXPECT_EQ(zv::trusted::open(mine + "/missing").error, 2u);
  EXPECT_FALSE(zv::trusted::open(mine, zv::trusted::Kind::File));
  EXPECT_TRUE(zv::trusted::open(mine, zv::trusted::Kind::Folder));
  EXPECT_FALSE(zv::trusted::open(theirs, zv::trusted::Kind::Folder));
}

// The walk kept for the next file of a folder passes only while every
// folder of the way still does: one that another user may now write, or a
// folder put in place of one of the way, refuses the next file as a walk
// from "/" would.
TEST_F(RootTrust, AFolderWalkedBeforeIsLookedAtAgainForTheNextFile) {
  const std::string upper = folder("upper");
  const std::string lib = folder("upper/lib");
  for (const char* name : {"/one", "/two", "/three", "/four"}) write(lib + name, "x", 0755);
  ASSERT_TRUE(zv::trusted::open(lib + "/one"));
  ASSERT_TRUE(zv::trusted::open(lib + "/two"));
  EXPECT_EQ(zv::trusted::open(lib + "/missing").error, 2u);

  ASSERT_EQ(chmod(upper.c_str(), 0777), 0);
  zv::trusted::Opened opened = zv::trusted::open(lib + "/three");
  EXPECT_FALSE(opened);
  EXPECT_NE(opened.refusal.find(upper), std::string::npos) << opened.refusal;
  ASSERT_EQ(chmod(upper.c_str(), 0755), 0);
  ASSERT_TRUE(zv::trusted::open(lib + "/three"));

  // Another user's folder of the same name in place of the one walked.
  ASSERT_EQ(rename(lib.c_str(), (upper + "/old-lib").c_str()), 0);
  folder("upper/lib", nobody().uid);
  write(lib + "/four", "planted", 0755);
  opened = zv::trusted::open(lib + "/four");
  EXPECT_FALSE(opened);
  EXPECT_NE(opened.refusal.find(lib), std::string::npos) << opened.refusal;
}

// A library a service user could replace is never opened: its constructor
// would write the marker.
TEST_F(RootTrust, TheLoaderOpensNoLibraryTheServiceUserCouldChange) {
  const std::string theirs = folder("theirs", nobody().uid);
  const std::string mine = folder("mine");
  for (const std::string& to : {theirs, mine}) {
    std::ifstream from(std::string(ZV_PROBE_DIR) + "/LoaderProbe.so", std::ios::binary);
    std::ofstream(to + "/LoaderProbe.so", std::ios::binary) << from.rdbuf();
  }
  chown((theirs + "/LoaderProbe.so").c_str(), nobody().uid, nobody().gid);
  zv::loader::LibraryHandle refused = zv::loader::load(theirs + "/LOADERPROBE.DLL");
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(zv::path::lastError(), 5u);
  EXPECT_NE(zv::loader::lastErrorText().find(theirs), std::string::npos) << zv::loader::lastErrorText();
  zv::loader::LibraryHandle loaded = zv::loader::load(mine + "/LOADERPROBE.DLL");
  ASSERT_NE(loaded, nullptr) << zv::loader::lastErrorText();
  zv::loader::unload(loaded);
}

TEST_F(RootTrust, FoldersBelowARootAreOpenedWithoutFollowingALink) {
  const std::string root = folder("root");
  const std::string outside = folder("outside");
  write(outside + "/kept", "target");
  folder("root/a");
  ASSERT_EQ(symlink(outside.c_str(), (root + "/a/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "/top").c_str()), 0);
  // Links that stay inside the root are refused as well.
  folder("root/a/deep");
  folder("root/a/deep/er");
  ASSERT_EQ(symlink((root + "/a/deep").c_str(), (root + "/a/inside").c_str()), 0);
  ASSERT_EQ(symlink("../a", (root + "/a/deep/up").c_str()), 0);
  EXPECT_TRUE(zv::nofollow::openBelow(root, root + "/a"));
  // A deep folder opened in one go is that folder.
  zv::nofollow::Folder deep = zv::nofollow::openBelow(root, root + "/a/deep/er");
  ASSERT_TRUE(deep) << deep.refusal;
  struct stat opened {}, named {};
  ASSERT_EQ(::fstat(deep.fd.get(), &opened), 0);
  ASSERT_EQ(::stat((root + "/a/deep/er").c_str(), &named), 0);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  EXPECT_EQ(zv::nofollow::openBelow(root, root + "/a/../a").error, 5u);
  for (const std::string& path : {root + "/a/link", root + "/a/link/x", root + "/top", root + "/a/inside",
                                  root + "/a/inside/er", root + "/a/deep/up", root + "/a/deep/up/deep"}) {
    SCOPED_TRACE(path);
    zv::nofollow::Folder opened = zv::nofollow::openBelow(root, path, true);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.error, 5u);
    EXPECT_NE(opened.refusal.find(" is a link"), std::string::npos) << opened.refusal;
  }
  // From the root opened once, the same folders open and the same links are refused.
  const zv::nofollow::Folder rootOpened = zv::nofollow::openBelow(root, root);
  ASSERT_TRUE(rootOpened) << rootOpened.refusal;
  zv::nofollow::Folder again = zv::nofollow::openBelow(rootOpened, root, root + "/a/deep/er");
  ASSERT_TRUE(again) << again.refusal;
  ASSERT_EQ(::fstat(again.fd.get(), &opened), 0);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  for (const std::string& path : {root + "/a/link/x", root + "/top", root + "/a/inside/er", root + "/a/deep/up"}) {
    const zv::nofollow::Folder refused = zv::nofollow::openBelow(rootOpened, root, path);
    EXPECT_FALSE(refused) << path;
    EXPECT_NE(refused.refusal.find(" is a link"), std::string::npos) << refused.refusal;
  }
  EXPECT_FALSE(zv::nofollow::openBelow(rootOpened, root, outside));
  EXPECT_TRUE(rootOpened);
  EXPECT_FALSE(zv::nofollow::openBelow(root, outside));
  // Made on the way, a folder at a time, by name and from the opened root
  // alike; a link on the way is refused and nothing is made where it leads.
  zv::nofollow::Folder made = zv::nofollow::openBelow(root, root + "/b/c", true);
  ASSERT_TRUE(made) << made.refusal;
  EXPECT_TRUE(made.made);
  EXPECT_FALSE(zv::nofollow::openBelow(root, root + "/b/c", true).made);
  made = zv::nofollow::openBelow(rootOpened, root, root + "/b/d/e", true);
  ASSERT_TRUE(made) << made.refusal;
  EXPECT_TRUE(made.made);
  EXPECT_FALSE(zv::nofollow::openBelow(rootOpened, root, root + "/b/d/e", true).made);
  for (const std::string& path : {root + "/a/link/x", root + "/top/new", root + "/a/deep/up/new"}) {
    const zv::nofollow::Folder refused = zv::nofollow::openBelow(rootOpened, root, path, true);
    EXPECT_FALSE(refused) << path;
    EXPECT_NE(refused.refusal.find(" is a link"), std::string::npos) << refused.refusal;
  }
  struct stat nothing {};
  EXPECT_NE(::lstat((outside + "/x").c_str(), &nothing), 0);
  EXPECT_NE(::lstat((outside + "/new").c_str(), &nothing), 0);
  EXPECT_EQ(zv::nofollow::openBelow(root, root + "/missing").error, 3u);
  // Through a folder's descriptor a link is neither read nor listed.
  ASSERT_EQ(symlink((outside + "/kept").c_str(), (root + "/a/file.MAI").c_str()), 0);
  write(root + "/a/real.MAI", "mine");
  zv::nofollow::Folder a = zv::nofollow::openBelow(root, root + "/a");
  std::vector<zv::nofollow::Entry> files;
  ASSERT_TRUE(zv::nofollow::regularFiles(a.fd.get(), "*.mai", files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "real.MAI");
  std::string text;
  EXPECT_FALSE(zv::nofollow::readAt(a.fd.get(), "file.MAI", text));
  EXPECT_TRUE(zv::nofollow::removeAt(a.fd.get(), "file.MAI"));
  std::ifstream kept(outside + "/kept");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "target");
}

// The installation's user is taken from the setting, else from the
// registry folder's owner; once left, root cannot be had again, and the
// right to bind a low port ends when asked.
TEST_F(RootTrust, AToolLeavesRootForTheInstallationsUserForGood) {
  const Nobody user = nobody();
  const std::string registry = folder("registry");
  ASSERT_EQ(setenv("ZELVANE_REGISTRY", registry.c_str(), 1), 0);
  auto leaves = [&](bool keepPort) {
    return zvtest::inChild([&] {
      if (!zv::privileges::becomeInstallationUser(nullptr, {.keepPortBinding = keepPort})) return false;
      if (geteuid() != user.uid || getuid() != user.uid || getegid() != user.gid) return false;
      if (setuid(0) == 0 || seteuid(0) == 0 || setgid(0) == 0) return false;
      // A port below 1024, then none after the right ended.
      // Refused for want of the right (a port in use tells nothing).
      auto bindsLowPort = [] {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(600 + getpid() % 400));
        const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno != EACCES;
        close(s);
        return bound;
      };
      if (bindsLowPort() != keepPort) return false;
      zv::privileges::endPortBinding();
      return !bindsLowPort() && zv::privileges::droppedFromRoot();
    });
  };
  // No user named and the registry folder root's: the tool stays root.
  EXPECT_EQ(zvtest::inChild([] { return zv::privileges::becomeInstallationUser() && geteuid() == 0; }), 0);
  // The folder given to a user by hand.
  ASSERT_EQ(chown(registry.c_str(), user.uid, user.gid), 0);
  EXPECT_EQ(leaves(false), 0);
  ASSERT_EQ(chown(registry.c_str(), 0, 0), 0);
  // The setting.
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Service User", "nobody"));
  EXPECT_EQ(leaves(true), 0);
  // A named user that is missing: refused, or root kept where asked (zvreg).
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Service User",
                                 "no-such-user-zv"));
  EXPECT_EQ(zvtest::inChild([] {
              std::string error;
              return !zv::privileges::becomeInstallationUser(&error) && error.find("no-such-user-zv") != std::string::npos;
            }),
            0);
  EXPECT_EQ(zvtest::inChild([] {
              std::string warning;
              return zv::privileges::becomeInstallationUser(&warning, {.stayWhenUserMissing = true}) &&
                     geteuid() == 0 && !warning.empty();
            }),
            0);
  unsetenv("ZELVANE_REGISTRY");
}

}  // namespace
