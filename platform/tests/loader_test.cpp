// The library loader: Windows names to files, the search order, and a real
// open of a small library.
#include "platform/loader.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/registry.h"
#include "test_support.h"

namespace {

using namespace zv::loader;

// Checks how a Windows library name becomes a file name, where locate looks for that file, and
// what load, symbol and unload do with real probe libraries from ZV_PROBE_DIR. The search tests
// need no real library: touch makes files that merely have the right name. They change PATH for
// the whole process, so the fixture saves it before each test and puts it back after.
void touch(const std::string& file) { std::ofstream(file) << "not a library"; }

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    // Copied into a string because setenv may invalidate what getenv returned; an unset PATH is
    // kept as empty text.
    savedPath_ = path ? path : "";
    for (const char* folder : {"app", "other", "onpath"}) ASSERT_EQ(mkdir(home.path(folder).c_str(), 0755), 0);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  zvtest::TempHome home;
  std::string savedPath_;
};

TEST(LoaderNames, WindowsNamesBecomeSharedObjects) {
  // The extension is replaced whatever its case, the stem keeps its letters, and a folder is
  // dropped with either kind of slash. An empty name stays empty and does not become ".so".
  struct Case {
    const char *name, *file;
  } cases[] = {{"ZVAIPOTD.DLL", "ZVAIPOTD.so"}, {"zvaipotd.dll", "zvaipotd.so"}, {"ZVAIPOTD", "ZVAIPOTD.so"},
               {"ZVAIPOTD.so", "ZVAIPOTD.so"},  {"/some/dir/X.DLL", "X.so"},     {"C:\\dir\\Y.Dll", "Y.so"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(sharedObjectName(c.name), c.file) << c.name;
}

TEST_F(LoaderTest, LocateSearchesTheApplicationDirectoryThenPath) {
  touch(home.path("app/ZVAIPOTD.so"));
  touch(home.path("other/zvaipo.so"));
  touch(home.path("onpath/ZVAIPOTD.so"));
  touch(home.path("onpath/OnlyOnPath.so"));
  // The first PATH entry does not exist, so the search has to pass over it and go on to the next.
  setenv("PATH", (home.path("nothing-here") + ":" + home.path("onpath")).c_str(), 1);

  // ZVAIPOTD.so lies in both app and onpath: with app given, that copy wins, and with other given,
  // the one on PATH is found. "APP" shows that the folder's case does not matter either.
  struct Case {
    const char* name;
    std::string appDir;
    std::string found;
  } cases[] = {
      {"ZVAIPOTD.DLL", home.path("app"), home.path("app/ZVAIPOTD.so")},
      {"zvaipotd.dll", home.path("app"), home.path("app/ZVAIPOTD.so")},
      {"ZVAIPOTD", home.path("APP"), home.path("app/ZVAIPOTD.so")},
      {"ZVAIPO.DLL", home.path("other"), home.path("other/zvaipo.so")},
      {"onlyonpath.dll", home.path("app"), home.path("onpath/OnlyOnPath.so")},
      {"ZVAIPOTD.DLL", home.path("other"), home.path("onpath/ZVAIPOTD.so")},
      {"MISSING.DLL", home.path("app"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(locate(c.name, c.appDir), c.found) << c.name << " in " << c.appDir;

  // A name with a folder is looked for there only.
  EXPECT_EQ(locate(home.path("OTHER/ZVAIPO.DLL")), home.path("other/zvaipo.so"));
  // The file exists in app and on PATH, yet the folder in the name rules both out.
  EXPECT_EQ(locate(home.path("other/ZVAIPOTD.DLL"), home.path("app")), "");
}

TEST_F(LoaderTest, WithoutAnArgumentTheRootKeyNamesTheApplicationDirectory) {
  touch(home.path("app/ZVAIAU.so"));
  setenv("PATH", home.path("onpath").c_str(), 1);
  // Nothing names the application directory yet and onpath is empty, so the search misses.
  EXPECT_EQ(locate("ZVAIAU.DLL"), "");
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane",
                                 "Application Directory", home.path("app")));
  // The same call now succeeds, so the earlier miss must not be remembered.
  EXPECT_EQ(locate("ZVAIAU.DLL"), home.path("app/ZVAIAU.so"));
}

TEST_F(LoaderTest, LoadsALibraryAndFindsItsExports) {
  LibraryHandle lib = load("LOADERPROBE.DLL", ZV_PROBE_DIR);
  ASSERT_NE(lib, nullptr) << lastErrorText();
  // symbol gives an untyped address, so the cast must match the probe's real signature. The
  // pointer is good only until unload.
  auto answer = reinterpret_cast<int (*)()>(symbol(lib, "ProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(symbol(lib, "NoSuchExport"), nullptr);
  EXPECT_NE(lastErrorText().find("NoSuchExport"), std::string::npos);
  unload(lib);

  EXPECT_EQ(load("NOSUCHLIB.DLL", ZV_PROBE_DIR), nullptr);
  EXPECT_NE(lastErrorText().find("NOSUCHLIB.DLL"), std::string::npos);
  // This file is found by its name but is no library, so here the opening fails, not the search.
  touch(home.path("app/Broken.so"));
  EXPECT_EQ(load("BROKEN.DLL", home.path("app")), nullptr);
  EXPECT_FALSE(lastErrorText().empty());
}

// Bound at load, a library that names a function no library has is refused;
// bound lazily, it loads and what it can run runs.
TEST_F(LoaderTest, LazyBindingLoadsALibraryWhoseUncalledFunctionsAreMissing) {
  EXPECT_EQ(load("LAZYPROBE.DLL", ZV_PROBE_DIR), nullptr);
  EXPECT_NE(lastErrorText().find("ProbeNowhere"), std::string::npos) << lastErrorText();
  // Same name and folder as the refused load above; only the binding differs.
  LibraryHandle lib = load("LAZYPROBE.DLL", ZV_PROBE_DIR, Binding::Lazy);
  ASSERT_NE(lib, nullptr) << lastErrorText();
  auto answer = reinterpret_cast<int (*)()>(symbol(lib, "ProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  unload(lib);
}

// A plug-in that replaced files (its copy of the platform started a closing
// thread) is unloaded at once, again and again: its thread ends before its
// code goes.
TEST_F(LoaderTest, APlugInThatReplacedFilesCanBeUnloadedAtOnce) {
  const std::string file = home.path("app/replaced.txt");
  // Repeated because a thread that outlives its code would fail only with unlucky timing; one
  // round could pass by chance.
  for (int round = 0; round < 50; ++round) {
    LibraryHandle lib = load("CLOSERPROBE.DLL", ZV_PROBE_DIR);
    ASSERT_NE(lib, nullptr) << lastErrorText();
    auto replace = reinterpret_cast<int (*)(const char*)>(symbol(lib, "ProbeReplaceFile"));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace(file.c_str()), 1);
    unload(lib);
  }
  std::ifstream in(file);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "second");
}

}  // namespace
