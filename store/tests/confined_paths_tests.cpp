// Confined paths: a path and its root confined in one call answer as the two
// separate calls do, with roots that are links, missing roots, links below
// the root, and a root link moved to another folder after a first look.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::WriteBytes;

TEST(ConfinedPaths, PathAndRootTogetherAnswerAsTwoCalls) {
  const std::string base = storetest::FreshFolder("confined-paths");
  WriteBytes(base + "/real/Box/Inbox/Sub/keep", "");
  WriteBytes(base + "/other/Secret/keep", "");
  ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/linked").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/other").c_str(), (base + "/real/Box/Out").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/real/Box/Inbox").c_str(), (base + "/real/Box/Alias").c_str()), 0);
  const struct {
    std::string path;
    std::string root;
    bool allowRoot;
    std::string expected;  // "" refused
  } cases[] = {
      {base + "/real/Box/Inbox", base + "/real/Box", true, base + "/real/Box/Inbox"},
      {base + "/real/Box/inbox/sub", base + "/real/Box", true, base + "/real/Box/Inbox/Sub"},
      {base + "/REAL/box/Inbox", base + "/REAL/box", true, base + "/real/Box/Inbox"},
      {base + "/real/Box", base + "/real/Box", true, base + "/real/Box"},
      {base + "/real/Box", base + "/real/Box", false, ""},
      {base + "/real/Box/New/Folder", base + "/real/Box", true, base + "/real/Box/New/Folder"},
      {base + "/linked/Box/Inbox", base + "/linked/Box", true, base + "/linked/Box/Inbox"},
      {base + "/linked/Box", base + "/linked/Box", true, base + "/linked/Box"},
      {base + "/real/Box/Alias/Sub", base + "/real/Box", true, base + "/real/Box/Alias/Sub"},
      {base + "/real/Box/Out/Secret", base + "/real/Box", true, ""},
      {base + "/real/Box/Out", base + "/real/Box", true, ""},
      {base + "/real/Box/../Box/Inbox", base + "/real/Box", true, ""},
      {base + "/other/Secret", base + "/real/Box", true, ""},
      {base + "/missing/Box/Inbox", base + "/missing/Box", true, base + "/missing/Box/Inbox"},
      {base + "/missing/Box", base + "/missing/Box", true, base + "/missing/Box"},
      {base + "/linked/New/Inbox", base + "/linked/New", true, base + "/linked/New/Inbox"},
      {base + "/real/Box/Out/New", base + "/real/Box/Out/New", true, base + "/real/Box/Out/New"},
      {base + "/real/Box/Out/New", base + "/real/Box", true, ""},
      {"relative/Box/Inbox", "relative/Box", true, ""},
      {base + "/real/Box/Inbox", "/", true, base + "/real/Box/Inbox"},
  };
  for (const auto& c : cases) {
    std::string root = "left over";
    // The root as the mail layout hands it over: resolved.
    const std::string together = ConfinedPathAndRoot(c.path, zv::path::resolve(c.root), c.allowRoot, root);
    const std::string rootAlone = ConfinedPath(c.root, "/", false);
    EXPECT_EQ(root, rootAlone) << c.path;
    EXPECT_EQ(together, rootAlone.empty() ? std::string() : ConfinedPath(c.path, c.root, c.allowRoot)) << c.path;
    if (!rootAlone.empty()) {
      EXPECT_EQ(together, c.expected) << c.path;
    }
    // With what resolving the root saw of it, as the layout hands it over
    // too: the same answers.
    zv::path::Seen seen;
    const std::string resolvedRoot = zv::path::resolve(c.root, seen);
    std::string seenRoot = "left over";
    EXPECT_EQ(ConfinedPathAndRoot(c.path, resolvedRoot, c.allowRoot, seenRoot, &seen), together) << c.path;
    EXPECT_EQ(seenRoot, root) << c.path;
  }
}

TEST(ConfinedPaths, ARootLinkMovedElsewhereIsFollowedAnew) {
  const std::string base = storetest::FreshFolder("confined-moved-root");
  WriteBytes(base + "/first/Box/Inbox/keep", "");
  WriteBytes(base + "/second/Box/Inbox/keep", "");
  WriteBytes(base + "/first/Box/Escape/keep", "");
  const std::string link = base + "/root";
  ASSERT_EQ(::symlink((base + "/first").c_str(), link.c_str()), 0);
  EXPECT_EQ(ConfinedPath(link + "/Box/Inbox", link, true), link + "/Box/Inbox");
  // Below the second target a link leads back into the first: only the
  // root's present target counts.
  ASSERT_EQ(::symlink((base + "/first/Box/Escape").c_str(), (base + "/second/Box/Escape").c_str()), 0);
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink((base + "/second").c_str(), link.c_str()), 0);
  EXPECT_EQ(ConfinedPath(link + "/Box/Inbox", link, true), link + "/Box/Inbox");
  EXPECT_EQ(ConfinedPath(link + "/Box/Escape", link + "/Box", true), "");
  std::string root;
  EXPECT_EQ(ConfinedPathAndRoot(link + "/Box/Escape", zv::path::resolve(link + "/Box"), true, root), "");
  EXPECT_EQ(root, link + "/Box");
  // The root link itself, seen by the resolver as a link, is followed anew.
  zv::path::Seen seen;
  const std::string resolvedLink = zv::path::resolve(link, seen);
  ASSERT_TRUE(seen.exists);
  EXPECT_EQ(ConfinedPathAndRoot(link + "/Box/Escape", resolvedLink, true, root, &seen), "");
  EXPECT_EQ(ConfinedPathAndRoot(link + "/Box/Inbox", resolvedLink, true, root, &seen), link + "/Box/Inbox");
}

}  // namespace
}  // namespace zv::store
