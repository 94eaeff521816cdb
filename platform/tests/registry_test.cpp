// The registry store: typed values, names without regard to case, the one
// 32/64-bit view, order, deletion, concurrent writers and cached readers.
#include "platform/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/registry_internal.h"
#include "test_support.h"

namespace {

using namespace zv::reg;
// Shorthand for the hive most of the tests below work in.
constexpr Hive LM = Hive::LocalMachine;
// Most tests share this path. Those that compare the exact list of keys directly under SOFTWARE
// write under paths of their own instead.
constexpr const char* kKey = "SOFTWARE\\Zelvane\\Zelvane\\Tests";

// Binary mode keeps line endings as they are in the file. A file that cannot be opened reads as
// empty text.
std::string readText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes past the registry calls, so a test can put lines in a key file that the store would not
// write itself. The stream closes on return, so the text is in the file before the next read.
void writeText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Moves a file's modification time into the past, so that a cache entry
// for it counts as settled.
void backdate(const std::string& file, int seconds) {
  // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
  // failure recorded.
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Both times start from what the file has now and lose whole seconds, so their nanoseconds stay.
  // utimensat takes folders as well as files, and some tests pass a key's folder.
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// gtest builds a new fixture for each test, so no test finds another's keys. Checks such as
// "SOFTWARE is the only key in the hive" depend on that.
class RegistryTest : public ::testing::Test {
 protected:
  // The values of a key lie in a file named .values inside the key's folder. The path is used as
  // spelt, so the key must be given in the case it was created in, although the registry calls
  // ignore case. Only HKLM keys can be looked up this way.
  std::string keyFile(const std::string& relative) const {
    return home.path("registry/HKLM/" + zv::path::toNative(relative) + "/.values");
  }
  zvtest::TempHome home;
};

// The label is the value's name in the registry as well as the text of a failure message, so
// labels must differ by more than case. Two that matched would share one value and break the count
// check.
struct TypedCase {
  const char* label;
  Value value;
};

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFileAndAFreshProcess) {
  // The value without a terminator is built by hand because fromString adds one. It must come back
  // as the same two bytes, not tidied into a proper string.
  const std::vector<TypedCase> cases = {
      {"sz", Value::fromString("C:\\Program Files\\Zelvane \"quoted\"")},
      {"empty sz", Value::fromString("")},
      {"sz with line break", Value::fromString("two\r\nlines")},
      {"sz without terminator", [] { Value v; v.type = REG_SZ; v.data = {'a', 'b'}; return v; }()},
      {"expand sz", Value::fromString("%SystemRoot%\\x", REG_EXPAND_SZ)},
      {"multi sz", Value::fromMultiString({"one", "two words", "three"})},
      {"dword", Value::fromDword(0xFEDCBA98u)},
      {"qword", Value::fromQword(0x0123456789ABCDEFull)},
      {"binary", Value::fromBinary({0x00, 0xFF, 0x10, 0x0A, 0x0D, 0x22, 0x5C})},
      {"long binary", Value::fromBinary(std::vector<uint8_t>(300, 0x5A))},
      {"empty binary", Value::fromBinary({})},
      {"other type", [] { Value v; v.type = static_cast<ValueType>(5); v.data = {1, 2, 3, 4}; return v; }()},
  };
  // Everything is written before anything is read, so each write has to carry the earlier values
  // of the same key file along.
  for (const TypedCase& c : cases) ASSERT_TRUE(setValue(LM, kKey, c.label, c.value)) << c.label;
  for (const TypedCase& c : cases) {
    std::optional<Value> got = getValue(LM, kKey, c.label);
    ASSERT_TRUE(got) << c.label;
    EXPECT_EQ(got->type, c.value.type) << c.label;
    // The raw bytes are compared, not asString(), which could hide a lost or added terminator.
    EXPECT_EQ(got->data, c.value.data) << c.label;
  }
  // A process without this one's cache parses the file itself.
  EXPECT_EQ(zvtest::inChild([&] {
              // The child reports through its return value: true arrives in the parent as status
              // 0.
              for (const TypedCase& c : cases) {
                std::optional<Value> got = getValue(LM, kKey, c.label);
                if (!got || got->type != c.value.type || got->data != c.value.data) return false;
              }
              // The count shows up a stray extra value that reading by label would miss.
              return values(LM, kKey).size() == cases.size();
            }),
            0);
}

TEST_F(RegistryTest, ValueConversions) {
  EXPECT_EQ(Value::fromString("abc").data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  // Each string ends in a zero and one more zero ends the list: "a", "bc" becomes a 0 b c 0 0. An
  // empty list is still two zeros, as the next check shows.
  EXPECT_EQ(Value::fromMultiString({"a", "bc"}).data, (std::vector<uint8_t>{'a', 0, 'b', 'c', 0, 0}));
  EXPECT_EQ(Value::fromMultiString({}).data, (std::vector<uint8_t>{0, 0}));
  // Numbers are stored with the lowest byte first, whatever order the literal is read in.
  EXPECT_EQ(Value::fromDword(0x0A0B0C0D).data, (std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(Value::fromMultiString({"a", "bc"}).asMultiString(), (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(Value::fromString("abc").asString(), "abc");
  // Two bytes are too few for a dword, so the conversion gives 0 and not a partial number. The
  // other way, a dword read as a qword is widened.
  EXPECT_EQ(Value::fromBinary({1, 2}).asDword(), 0u);
  EXPECT_EQ(Value::fromDword(7).asQword(), 7u);
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirCreatedCase) {
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Zelvane\\MixedCase", "Data Directory", "/data"));
  EXPECT_EQ(getString(LM, "software\\ZELVANE\\mixedcase", "DATA DIRECTORY"), "/data");
  // Other case and forward slashes still name the same key and value. The write replaces the data
  // but leaves the name as first created, so one value remains, named "Data Directory".
  ASSERT_TRUE(setString(LM, "SOFTWARE/zelvane/MIXEDCASE", "data directory", "/other"));
  std::vector<NamedValue> all = values(LM, "SOFTWARE\\Zelvane\\MixedCase");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Data Directory");
  EXPECT_EQ(all[0].value.asString(), "/other");
  // A key made a second time under the other spelling would show up here as an extra entry.
  EXPECT_EQ(subkeys(LM, "Software\\Zelvane"), std::vector<std::string>{"MixedCase"});
  EXPECT_EQ(subkeys(LM, ""), std::vector<std::string>{"SOFTWARE"});
}

TEST_F(RegistryTest, Wow6432NodeIsTheSameKey) {
  // Written through one name and read through the other, in both directions, so neither path can
  // have storage of its own.
  ASSERT_TRUE(setDword(LM, "SOFTWARE\\Wow6432Node\\Zelvane\\Zelvane", "Written Through Wow", 1));
  ASSERT_TRUE(setDword(LM, "SOFTWARE\\Zelvane\\Zelvane", "Written Plain", 2));
  EXPECT_EQ(getDword(LM, "SOFTWARE\\Zelvane\\Zelvane", "Written Through Wow"), 1u);
  EXPECT_EQ(getDword(LM, "software\\wow6432node\\Zelvane\\Zelvane", "Written Plain"), 2u);
  // The node is an alias, so it is not listed as a subkey even after a write through it.
  EXPECT_EQ(subkeys(LM, "SOFTWARE"), std::vector<std::string>{"Zelvane"});
  // Only directly under SOFTWARE is it the other view's name.
  ASSERT_TRUE(createKey(LM, "SOFTWARE\\Zelvane\\Wow6432Node"));
  EXPECT_EQ(subkeys(LM, "SOFTWARE\\Zelvane"), (std::vector<std::string>{"Wow6432Node", "Zelvane"}));
}

TEST_F(RegistryTest, SubkeysAndValuesEnumerateByUpperCasedName) {
  const std::vector<std::string> created = {"b", "_x", "A", "c", "a1", "B2"};
  for (const std::string& name : created) {
    // A subkey and a value of the same name live side by side in one key, and both lists must sort
    // alike.
    ASSERT_TRUE(createKey(LM, std::string(kKey) + "\\" + name));
    ASSERT_TRUE(setDword(LM, kKey, name, 1));
  }
  // The underscore tells the orders apart: it comes after the capital letters but before the small
  // ones. Compared in upper case "_x" is last; compared in lower case it would be first.
  const std::vector<std::string> expected = {"A", "a1", "b", "B2", "c", "_x"};
  EXPECT_EQ(subkeys(LM, kKey), expected);
  std::vector<std::string> names;
  for (const NamedValue& v : values(LM, kKey)) names.push_back(v.name);
  EXPECT_EQ(names, expected);
}

TEST_F(RegistryTest, HivesAreSeparate) {
  ASSERT_TRUE(setString(LM, kKey, "Where", "machine"));
  ASSERT_TRUE(setString(Hive::CurrentUser, kKey, "Where", "user"));
  EXPECT_EQ(getString(LM, kKey, "Where"), "machine");
  EXPECT_EQ(getString(Hive::CurrentUser, kKey, "Where"), "user");
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubkeysAndDeleteValueOnlyTheValue) {
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Gone\\Child\\Grandchild", "v", "x"));
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Gone", "w", "y"));
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Kept", "v", "z"));
  // The value was created as "w", so deletion ignores case too. Deleting it again returns false,
  // since nothing is left to delete.
  ASSERT_TRUE(deleteValue(LM, "SOFTWARE\\Gone", "W"));
  EXPECT_FALSE(getValue(LM, "SOFTWARE\\Gone", "w"));
  EXPECT_FALSE(deleteValue(LM, "SOFTWARE\\Gone", "w"));
  // Removing a value from a key leaves the keys below it in place.
  EXPECT_TRUE(keyExists(LM, "SOFTWARE\\Gone\\Child\\Grandchild"));

  ASSERT_TRUE(deleteKey(LM, "software\\gone"));
  EXPECT_FALSE(keyExists(LM, "SOFTWARE\\Gone"));
  EXPECT_FALSE(keyExists(LM, "SOFTWARE\\Gone\\Child\\Grandchild"));
  EXPECT_FALSE(getValue(LM, "SOFTWARE\\Gone\\Child\\Grandchild", "v"));
  EXPECT_EQ(subkeys(LM, "SOFTWARE"), std::vector<std::string>{"Kept"});
  EXPECT_FALSE(deleteKey(LM, "SOFTWARE\\Gone"));
  // The empty path is the hive itself, which deleteKey refuses. The read of "Kept" afterwards
  // shows that nothing went with the attempt.
  EXPECT_FALSE(deleteKey(LM, ""));
  EXPECT_EQ(getString(LM, "SOFTWARE\\Kept", "v"), "z");
}

TEST_F(RegistryTest, KeyNamesCannotReachOutsideTheirParent) {
  // Three names that would mean something else in a file path: the parent folder, a percent
  // escape, and the file that holds a key's values. All must be stored as plain key names.
  ASSERT_TRUE(setString(LM, "SOFTWARE\\..\\%41\\.values", "v", "x"));
  EXPECT_EQ(subkeys(LM, "SOFTWARE"), std::vector<std::string>{".."});
  EXPECT_EQ(subkeys(LM, "SOFTWARE\\.."), std::vector<std::string>{"%41"});
  EXPECT_EQ(getString(LM, "SOFTWARE\\..\\%41\\.values", "v"), "x");
  // Had ".." climbed out of SOFTWARE and "%41" been decoded to "A", the key would have landed
  // here, directly in the hive.
  EXPECT_FALSE(keyExists(LM, "A"));
  EXPECT_EQ(subkeys(LM, ""), std::vector<std::string>{"SOFTWARE"});
}

TEST_F(RegistryTest, ManyProcessesWritingOneKeyLoseNothing) {
  // 8 processes with 25 values each must leave 200 values in the one key file.
  constexpr int kProcesses = 8;
  constexpr int kValuesEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      // The call stands before "&& ok" in the loop, so a failed write does not stop the later
      // ones, yet is still remembered.
      bool ok = true;
      for (int i = 0; i < kValuesEach; ++i)
        ok = setDword(LM, kKey, "p" + std::to_string(p) + "v" + std::to_string(i), p * 1000 + i) && ok;
      // _exit ends the child without running destructors or exit handlers. A plain return would
      // carry on with the parent's test and tear down the fixture the other processes still use.
      _exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status of its own, so WIFEXITED is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A process that rewrote the file from contents read before another's write would drop that
  // value and leave fewer than 200.
  EXPECT_EQ(values(LM, kKey).size(), static_cast<size_t>(kProcesses * kValuesEach));
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kValuesEach; ++i)
      EXPECT_EQ(getDword(LM, kKey, "p" + std::to_string(p) + "v" + std::to_string(i)),
                static_cast<uint32_t>(p * 1000 + i));
}

TEST_F(RegistryTest, ACachedReadSeesAnotherProcessWrite) {
  ASSERT_TRUE(setString(LM, kKey, "Counter", "0001"));
  // Must come before the first read, because the cache judges the file by the time it has when
  // read.
  backdate(keyFile(kKey), 10);
  EXPECT_EQ(getString(LM, kKey, "Counter"), "0001");  // now cached as settled
  EXPECT_EQ(getString(LM, kKey, "Counter"), "0001");
  // Same length, same second: only the file's identity tells them apart.
  ASSERT_EQ(zvtest::inChild([] { return setString(LM, kKey, "Counter", "0002"); }), 0);
  EXPECT_EQ(getString(LM, kKey, "Counter"), "0002");
  // A cached entry must not outlive its file.
  ASSERT_EQ(zvtest::inChild([] { return deleteKey(LM, kKey); }), 0);
  EXPECT_FALSE(getString(LM, kKey, "Counter"));
  // The key is made again with its last part spelt TESTS, so the folder found earlier as "Tests"
  // no longer exists under that name and has to be looked up anew.
  ASSERT_EQ(zvtest::inChild([] { return setString(LM, "software\\zelvane\\zelvane\\TESTS", "Counter", "0003"); }), 0);
  EXPECT_EQ(getString(LM, kKey, "Counter"), "0003");
}

TEST_F(RegistryTest, AKeyMissingFromASettledFolderIsFoundOnceAnotherProcessMakesIt) {
  ASSERT_TRUE(setString(LM, kKey, "Counter", "0001"));
  // The folder itself, not its .values file: a new subkey changes the folder's time, and that is
  // what can tell a kept miss that it is out of date.
  const std::string parent = home.path("registry/HKLM/" + zv::path::toNative(kKey));
  const std::string sub = std::string(kKey) + "\\Later\\Deeper";
  // Missing at each depth: below the settled key, then below a new part.
  for (const char* made : {"\\Later", "\\Later\\Deeper"}) {
    backdate(parent, 10);
    // In the second round "Later" exists and is the deepest folder on the way to the key, so its
    // time counts as well.
    if (std::string(made) != "\\Later") backdate(parent + "/Later", 10);
    // Missing in both rounds for different reasons: first there is no "Later", then "Later" exists
    // without "Deeper". The child's write in round one goes to "Later", not to the key asked for.
    EXPECT_FALSE(getString(LM, sub, "Value"));
    EXPECT_FALSE(getString(LM, sub, "Value"));  // the miss as kept
    const std::string key = std::string(kKey) + made;
    ASSERT_EQ(zvtest::inChild([&] { return setString(LM, key, "Value", "v"); }), 0);
  }
  const char* spelt = "software\\zelvane\\zelvane\\tests\\LATER\\deeper";
  // Round two left "v" in the key. This write through another spelling must replace it and not
  // make a second key beside it.
  ASSERT_EQ(zvtest::inChild([&] { return setString(LM, spelt, "Value", "here"); }), 0);
  EXPECT_EQ(getString(LM, sub, "Value"), "here");
}

// A key is looked for from the folder of a key above it found before; when
// another process has made that key anew (in another case), the key is
// still found, from the hive.
TEST_F(RegistryTest, AKeyBelowAFoundKeyIsFoundAfterAnotherProcessRemakesItsParent) {
  const std::string parent = std::string(kKey) + "\\Parent";
  ASSERT_TRUE(setString(LM, parent + "\\One", "Value", "1"));
  EXPECT_EQ(getString(LM, parent + "\\One", "Value"), "1");
  ASSERT_EQ(zvtest::inChild([&] { return setString(LM, parent + "\\Two", "Value", "2"); }), 0);
  // "Two" was made after this process had already found its parent, so the search may start from
  // the known folder.
  EXPECT_EQ(getString(LM, parent + "\\Two", "Value"), "2");
  EXPECT_EQ(getString(LM, parent + "\\two", "Value"), "2");
  // Deletion and remaking happen in one child, so this process sees no state in between: the
  // folder it knew as "Parent" is simply gone and "PARENT" stands in its place.
  ASSERT_EQ(zvtest::inChild([&] {
              return deleteKey(LM, parent) && setString(LM, std::string(kKey) + "\\PARENT\\Three", "Value", "3");
            }),
            0);
  EXPECT_EQ(getString(LM, parent + "\\Three", "Value"), "3");
  // "Two" went with the old parent, and its earlier successful read must not bring it back.
  EXPECT_FALSE(getString(LM, parent + "\\Two", "Value"));
}

// A read span: this process's own changes are seen at once in it, another
// process's by the next span (and at once by a thread outside any span).
TEST_F(RegistryTest, AReadSpanSeesItsOwnChangesAndTheNextSpanAnotherProcesss) {
  const std::string other = std::string(kKey) + "\\Other";
  ASSERT_TRUE(setString(LM, kKey, "Counter", "0001"));
  backdate(keyFile(kKey), 10);
  // The key file's time covers the value read below, and the folder's time covers the miss of
  // "Other". Both need to be settled for the span to start from kept entries.
  backdate(home.path("registry/HKLM/" + zv::path::toNative(kKey)), 10);
  {
    const ReadSpan span;
    EXPECT_EQ(getString(LM, kKey, "Counter"), "0001");
    // This miss is now known within the span, so the write to the same key further down has to
    // undo it. The deletion after that does the reverse.
    EXPECT_FALSE(getString(LM, other, "Value"));
    ASSERT_TRUE(setString(LM, kKey, "Counter", "0002"));
    EXPECT_EQ(getString(LM, kKey, "Counter"), "0002");
    ASSERT_TRUE(setString(LM, other, "Value", "made"));
    EXPECT_EQ(getString(LM, other, "Value"), "made");
    ASSERT_TRUE(deleteKey(LM, other));
    EXPECT_FALSE(getString(LM, other, "Value"));
    // A span may be opened inside another on the same thread. Both end at the closing brace, the
    // inner one first.
    const ReadSpan nested;
    EXPECT_EQ(getString(LM, kKey, "Counter"), "0002");
  }
  // The writes in the span gave file and folder new times, so both are set back again before the
  // next spans.
  backdate(keyFile(kKey), 10);
  backdate(home.path("registry/HKLM/" + zv::path::toNative(kKey)), 10);
  for (int round = 0; round < 2; ++round) {
    const ReadSpan span;
    // Round 0 sees what the first span left: "0002" and no "Other". Its children then write "0003"
    // and "there", which round 1 must find although round 0 had cached the older state.
    const std::string counter = round == 0 ? "0002" : "0003";
    EXPECT_EQ(getString(LM, kKey, "Counter"), counter);
    EXPECT_EQ(getString(LM, other, "Value"), round == 0 ? std::nullopt : std::optional<std::string>("there"));
    // Same length, same second, and a key made, by another process.
    ASSERT_EQ(zvtest::inChild([] { return setString(LM, kKey, "Counter", "0003"); }), 0);
    ASSERT_EQ(zvtest::inChild([&] { return setString(LM, other, "Value", "there"); }), 0);
    std::optional<std::string> outside;
    // The new thread has no span of its own, so it sees the child's write while this thread's span
    // is still open. The join comes first, so the result is complete when compared.
    std::thread([&] { outside = getString(LM, kKey, "Counter"); }).join();
    EXPECT_EQ(outside, "0003");
  }
  // The last span over, a key gone in another process is gone.
  ASSERT_EQ(zvtest::inChild([&] { return deleteKey(LM, other); }), 0);
  const ReadSpan span;
  EXPECT_FALSE(getString(LM, other, "Value"));
  EXPECT_EQ(getString(LM, kKey, "Counter"), "0003");
}

// A read span is the thread's in the whole process: a library with a
// registry copy of its own reads in it, sees this copy's writes at once (and
// this copy its writes), and reads afresh once the span is over.
TEST_F(RegistryTest, AReadSpanReachesEveryLibraryOfTheProcessAndEndsWithItsScope) {
  // RTLD_NOW binds the library's symbols here, so one that cannot be resolved fails at the next
  // check and not in mid-test.
  void* library = dlopen(ZV_PROBE_DIR "/RegistryProbe.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // dlsym gives an untyped pointer, so these types must match the probe's exported functions by
  // hand; no compiler check covers a change on one side.
  auto probeGet = reinterpret_cast<int (*)(const char*, const char*, char*, int)>(dlsym(library, "ProbeGetString"));
  auto probeSet = reinterpret_cast<int (*)(const char*, const char*, const char*)>(dlsym(library, "ProbeSetString"));
  ASSERT_TRUE(probeGet && probeSet);
  // The probe returns -1 for a missing value, which becomes a text that a failed comparison can
  // print. It cuts longer values to 63 characters plus the terminator, far more than the tests
  // store.
  auto readThere = [&] {
    char text[64];
    return probeGet(kKey, "Counter", text, sizeof text) < 0 ? std::string("(missing)") : std::string(text);
  };
  ASSERT_TRUE(setString(LM, kKey, "Counter", "0001"));
  backdate(keyFile(kKey), 10);
  {
    const ReadSpan span;
    EXPECT_EQ(readThere(), "0001");
    // Written by the program and read by the library, then the other way round below, all inside
    // the one span.
    ASSERT_TRUE(setString(LM, kKey, "Counter", "0002"));
    EXPECT_EQ(readThere(), "0002");
    EXPECT_EQ(getString(LM, kKey, "Counter"), "0002");
    ASSERT_EQ(probeSet(kKey, "Counter", "0003"), 1);
    EXPECT_EQ(getString(LM, kKey, "Counter"), "0003");
    EXPECT_EQ(readThere(), "0003");
  }
  backdate(keyFile(kKey), 10);
  {
    // This span makes no write; it only leaves "0003" in the cache, so that the read after it
    // would be wrong if the span's trust in the cache lasted beyond the scope.
    const ReadSpan span;
    EXPECT_EQ(readThere(), "0003");
  }
  // Same length, same second, by another process.
  ASSERT_EQ(zvtest::inChild([] { return setString(LM, kKey, "Counter", "0004"); }), 0);
  EXPECT_EQ(readThere(), "0004");
  // Comes last, because the probe pointers are invalid once the library is unloaded.
  dlclose(library);
}

// The cache is the process's too: in a span, a key file the library read is
// not read again for the program (nor the other way round); a write in
// either is seen by the other at once, another process's after the span.
TEST_F(RegistryTest, AKeyFileOneLibraryReadServesTheProgramInASpan) {
  void* library = dlopen(ZV_PROBE_DIR "/RegistryProbe.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto probeGet = reinterpret_cast<int (*)(const char*, const char*, char*, int)>(dlsym(library, "ProbeGetString"));
  auto probeSet = reinterpret_cast<int (*)(const char*, const char*, const char*)>(dlsym(library, "ProbeSetString"));
  ASSERT_TRUE(probeGet && probeSet);
  auto readThere = [&](const std::string& key) {
    char text[64];
    return probeGet(key.c_str(), "Value", text, sizeof text) < 0 ? std::string("(missing)") : std::string(text);
  };
  // Two keys, so that each side is the first reader once: the library for "First", the program for
  // "Second".
  const std::string first = std::string(kKey) + "\\First", second = std::string(kKey) + "\\Second";
  ASSERT_TRUE(setString(LM, first, "Value", "one"));
  ASSERT_TRUE(setString(LM, second, "Value", "two"));
  {
    const ReadSpan span;
    // The counter may have moved in setup, so the checks count from here.
    const uint64_t before = detail::keyFileReads();
    EXPECT_EQ(readThere(first), "one");
    EXPECT_EQ(detail::keyFileReads(), before + 1);  // read by the program's cache
    EXPECT_EQ(getString(LM, first, "Value"), "one");
    EXPECT_EQ(getString(LM, second, "Value"), "two");
    EXPECT_EQ(readThere(second), "two");
    EXPECT_EQ(readThere(first), "one");
    // Five reads but two files: the library's read of "First" and the program's read of "Second"
    // went to disk, the other three were served from the cache.
    EXPECT_EQ(detail::keyFileReads(), before + 2);
    ASSERT_TRUE(setString(LM, first, "Value", "ONE"));
    EXPECT_EQ(readThere(first), "ONE");
    ASSERT_EQ(probeSet(second.c_str(), "Value", "TWO"), 1);
    EXPECT_EQ(getString(LM, second, "Value"), "TWO");
    // Same length, same second, by another process.
    ASSERT_EQ(zvtest::inChild([&] { return setString(LM, first, "Value", "uno"); }), 0);
  }
  {
    const ReadSpan span;
    EXPECT_EQ(readThere(first), "uno");
    EXPECT_EQ(getString(LM, first, "Value"), "uno");
  }
  dlclose(library);
}

TEST_F(RegistryTest, HandWrittenKeyFilesAreReadAndTheirOtherLinesKept) {
  // Makes the key's folder; opening a file for writing does not create the folders above it.
  ASSERT_TRUE(createKey(LM, kKey));
  // One file mixes both line endings, a comment, the unnamed default value, a line that is no
  // value and a hex list continued on the next line.
  writeText(keyFile(kKey),
            "; edited by hand\n"
            "\"Port\"=dword:00000019\r\n"
            "@=\"default\"\n"
            "this line is not a value\n"
            "\"List\"=hex(7):61,00,\\\n"
            "  62,00,00\n");
  // Hex 19 is 25. The name is matched without case here too, and the carriage return at the line's
  // end is not part of the number.
  EXPECT_EQ(getDword(LM, kKey, "port"), 25u);
  EXPECT_EQ(getString(LM, kKey, ""), "default");
  EXPECT_EQ(getValue(LM, kKey, "List")->asMultiString(), (std::vector<std::string>{"a", "b"}));
  // Adding a value rewrites the file, which must carry over even the lines the parser makes
  // nothing of.
  ASSERT_TRUE(setDword(LM, kKey, "Added", 1));
  std::string text = readText(keyFile(kKey));
  EXPECT_NE(text.find("; edited by hand\n"), std::string::npos);
  EXPECT_NE(text.find("this line is not a value\n"), std::string::npos);
  EXPECT_EQ(getDword(LM, kKey, "Port"), 25u);
  // Port, the default value, List and Added; the comment and the odd line do not count as values.
  EXPECT_EQ(values(LM, kKey).size(), 4u);
}

TEST_F(RegistryTest, ParseHivePath) {
  // In rows that are not ok, hive and key are fillers that the loop does not compare.
  struct Case {
    const char* text;
    bool ok;
    Hive hive;
    const char* key;
  } cases[] = {
      {"HKLM\\SOFTWARE\\Zelvane", true, LM, "SOFTWARE\\Zelvane"},
      {"hkey_local_machine\\SOFTWARE", true, LM, "SOFTWARE"},
      {"HKCU/Software/x/", true, Hive::CurrentUser, "Software/x"},
      {"HKEY_CURRENT_USER", true, Hive::CurrentUser, ""},
      {"HKCR\\x", false, LM, ""},
      {"HKLMX\\x", false, LM, ""},
  };
  // The key comes back with its separators as written and without a trailing one:
  // "HKCU/Software/x/" gives "Software/x". A bare hive name gives an empty key, and "HKLMX" fails
  // because the whole first part must match, not just its beginning.
  for (const Case& c : cases) {
    Hive hive = Hive::LocalMachine;
    std::string key;
    ASSERT_EQ(parseHivePath(c.text, hive, key), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(hive, c.hive) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
  }
}

TEST_F(RegistryTest, ExportWritesTheRegFormat) {
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Zelvane\\Zelvane", "Path", "C:\\dir \"x\""));
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Zelvane\\Zelvane", "", "default"));
  ASSERT_TRUE(setDword(LM, "SOFTWARE\\Zelvane\\Zelvane\\Sub", "Port", 143));
  ASSERT_TRUE(setValue(LM, "SOFTWARE\\Zelvane\\Zelvane\\Sub", "Bytes", Value::fromBinary({1, 0xAB})));
  ASSERT_TRUE(setValue(LM, "SOFTWARE\\Zelvane\\Zelvane\\Sub", "Big", Value::fromQword(1)));
  // Asked for in lower case, but the sections show the case the keys were created in. Values come
  // in sorted order, not in the order written: the unnamed default first, and "Big" before
  // "Bytes". 143 appears as 8f, and the qword as eight bytes with the lowest first.
  EXPECT_EQ(exportRegText(LM, "software\\zelvane\\zelvane"),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zelvane\\Zelvane]\n"
            "@=\"default\"\n"
            "\"Path\"=\"C:\\\\dir \\\"x\\\"\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zelvane\\Zelvane\\Sub]\n"
            "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
            "\"Bytes\"=hex:01,ab\n"
            "\"Port\"=dword:0000008f\n"
            "\n");
  // A missing key gives empty text, without even the header line.
  EXPECT_EQ(exportRegText(LM, "SOFTWARE\\Missing"), "");
}

TEST_F(RegistryTest, ImportAppliesSectionsDeletionsAndContinuations) {
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Old\\Deep", "v", "x"));
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Keep", "Remove Me", "x"));
  std::string error;
  // The "Text" line ends in an escaped backslash followed by the closing quote. The pair must be
  // read as one backslash, not as a backslash that escapes the quote. The last section shows that
  // one text may change several hives and use a hive's short name.
  ASSERT_TRUE(importRegText("Windows Registry Editor Version 5.00\r\n"
                            "\r\n"
                            "; a comment\r\n"
                            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
                            "\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\r\n"
                            "\"Remove Me\"=-\r\n"
                            "\"Text\"=\"ends in \\\\\"\r\n"
                            "\"Bin\"=hex:01,02,\\\r\n"
                            "  03\r\n"
                            "\"Num\"=dword:FFFFFFFF\r\n"
                            "[HKCU\\Software\\U]\r\n"
                            "@=\"user\"\r\n",
                            &error))
      << error;
  // The section with the minus sign takes the whole key, including "Deep" below it.
  EXPECT_FALSE(keyExists(LM, "SOFTWARE\\Old"));
  EXPECT_FALSE(getValue(LM, "SOFTWARE\\Keep", "Remove Me"));
  EXPECT_EQ(getString(LM, "SOFTWARE\\Keep", "Text"), "ends in \\");
  // The backslash at the line's end joins the next line, whose leading blanks are skipped.
  EXPECT_EQ(getValue(LM, "SOFTWARE\\Keep", "Bin")->data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(getDword(LM, "SOFTWARE\\Keep", "Num"), 0xFFFFFFFFu);
  EXPECT_EQ(getString(Hive::CurrentUser, "Software\\U", ""), "user");
}

TEST_F(RegistryTest, AFaultyImportChangesNothing) {
  ASSERT_TRUE(setString(LM, "SOFTWARE\\Keep", "v", "before"));
  // In most rows a valid change stands before the faulty line, so an importer that applied lines
  // as it read them would already have altered "v" or deleted the key. The whole text has to be
  // checked first.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=\"after\"\n", "line 1: not a registry file"},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=\"after\"\n\"w\"=dword:xyz\n",
       "line 4: bad hex digit in dword"},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=\"after\"\n[HKCR\\x]\n",
       "line 4: unknown hive"},
      {"Windows Registry Editor Version 5.00\n\"v\"=\"after\"\n", "line 2: value outside a key section"},
      {"Windows Registry Editor Version 5.00\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=\"x\"\n",
       "line 3: value in a section that deletes its key"},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=\"unterminated\n",
       "line 3: unterminated text"},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"v\"=hex:0,1,zz\n",
       "line 3: bad hex digit"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(importRegText(c.text, &error)) << c.text;
    // rfind from position 0 tests the beginning only, so a message may go on after the expected
    // text. Lines are counted from 1, the header being the first.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(getString(LM, "SOFTWARE\\Keep", "v"), "before") << c.text;
    // Matters for the row that starts by deleting the key: its error comes one line later, and the
    // key must still be there.
    EXPECT_TRUE(keyExists(LM, "SOFTWARE\\Keep"));
  }
}

TEST_F(RegistryTest, ImportReadsUnicodeFiles) {
  std::string utf8 =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\W]\r\n"
      "\"Caf\xC3\xA9\"=\"x\"\r\n\"Exp\"=hex(2):25,00,41,00,25,00,00,00\r\n";
  // The UTF-16 byte order mark for lowest byte first; the loop below writes its units in the same
  // order.
  std::string wide = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {  // the test text is ASCII apart from one 2-byte letter
    auto c = static_cast<unsigned char>(utf8[i]);
    uint16_t unit = c;
    if (c >= 0xC0) {
      // Joins the two UTF-8 bytes into one unit: C3 gives 3, moved up six bits is C0, and A9 adds
      // 29, which makes E9.
      unit = static_cast<uint16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      ++i;
    }
    wide += static_cast<char>(unit & 0xFF);
    wide += static_cast<char>(unit >> 8);
  }
  std::string error;
  ASSERT_TRUE(importRegText(wide, &error)) << error;
  // The name went in as UTF-16 and is found again by its UTF-8 spelling.
  EXPECT_EQ(getString(LM, "SOFTWARE\\W", "Caf\xC3\xA9"), "x");
  std::optional<Value> expanded = getValue(LM, "SOFTWARE\\W", "Exp");
  ASSERT_TRUE(expanded);
  EXPECT_EQ(expanded->type, REG_EXPAND_SZ);
  // In this format the bytes of hex(2) are text with two bytes to a character: 25 00, 41 00, 25 00
  // and a zero pair to end it. The import turns them into the store's one-byte form, unlike the
  // hand-written key file above, whose hex bytes are already in that form.
  EXPECT_EQ(expanded->asString(), "%A%");
}

}  // namespace
