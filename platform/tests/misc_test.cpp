// GUIDs, the time zone bias, the path name check and the installation folders.
#include <regex>
#include <set>

#include "platform/guid.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/timezone.h"
#include "test_support.h"

namespace {

TEST(Guid, VersionFourInUpperCase) {
  // The third group must begin with the version digit 4 and the fourth with 8, 9, A or B;
  // regex_match takes the whole text, so braces or lower case would fail.
  std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    zv::Guid g = zv::newGuid();
    EXPECT_EQ(g.data3 >> 12, 4);
    // The mask keeps the top two bits, which must be binary 10. The low six are free, hence the
    // four digits the pattern allows there.
    EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
    std::string text = zv::formatGuid(g);
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    seen.insert(text);
  }
  // A set drops duplicates, so 200 entries mean that no two of the GUIDs were equal.
  EXPECT_EQ(seen.size(), 200u);
  // The first three fields print as numbers, high digit first; data4 prints byte by byte, two
  // bytes (FEDC) before the last dash and six after it.
  zv::Guid fixed{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(zv::formatGuid(fixed), "0123ABCD-4567-89EF-FEDC-BA9876543210");
}

class TimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // An unset TZ and an empty one mean different things to the C library, so the text alone could
    // not tell TearDown which to restore.
    hadTz_ = tz != nullptr;
    if (tz) savedTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it read last; without this call the zone of the last case could
    // stay in force after TZ is put back.
    tzset();
  }
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(TimeZone, BiasIsMinutesFromLocalToUtc) {
  constexpr time_t kWinter = 1705320000;  // 2024-01-15 12:00 UTC
  constexpr time_t kSummer = 1721044800;  // 2024-07-15 12:00 UTC
  struct Case {
    const char* tz;
    // The bias is what is added to local time to get UTC: Kolkata, at UTC+5:30, gives -(5 * 60 +
    // 30) = -330. New York is five hours behind in winter (300) and four in summer (240), so the
    // moment matters as well as the zone.
    time_t when;
    int bias;
  } cases[] = {{"Asia/Kolkata", kWinter, -330}, {"Asia/Kolkata", kSummer, -330}, {"UTC", kWinter, 0},
               {"America/New_York", kWinter, 300}, {"America/New_York", kSummer, 240},
               {"Europe/Berlin", kSummer, -120}};
  for (const Case& c : cases) {
    // The test does not call tzset here, so the cases pass only if biasMinutesAt notices the
    // changed TZ itself.
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(zv::tz::biasMinutesAt(c.when), c.bias) << c.tz << " at " << c.when;
  }
  // Kolkata has no summer time, so the expected value holds on whatever day the test runs.
  setenv("TZ", "Asia/Kolkata", 1);
  EXPECT_EQ(zv::tz::currentBiasMinutes(), -330);
}

TEST(Names, ComponentsThatCannotLeaveTheirFolder) {
  struct Case {
    const char* name;
    // The length is given apart from the text because "a\0b" holds a NUL byte, where a length
    // taken from the C string would stop at 1.
    size_t size;
    bool valid;
  } cases[] = {
      {"Inbox", 5, true},  {"My Folder.old", 13, true}, {"caf\xC3\xA9", 5, true}, {"...", 3, true},
      {"", 0, false},      {".", 1, false},             {"..", 2, false},         {"a/b", 3, false},
      {"a\\b", 3, false},  {"a\0b", 3, false},          {"tab\there", 8, false},  {"del\x7F", 4, false},
      {"line\n", 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zv::names::isValidComponent(std::string_view(c.name, c.size)), c.valid) << c.name;
  // The second argument lets the empty name through and nothing more: ".." is still refused.
  EXPECT_TRUE(zv::names::isValidComponent("", true));
  EXPECT_FALSE(zv::names::isValidComponent("..", true));
}

TEST(Names, RelativePathsComponentByComponent) {
  struct Case {
    const char* path;
    // Both "/" and "\\" split a path, and each part must pass by itself. A separator at the start,
    // at the end or doubled leaves an empty part, which is refused.
    bool valid;
  } cases[] = {{"Inbox", true},        {"Inbox/Sub", true},   {"Inbox\\Sub\\Deeper", true}, {"", false},
               {"/Inbox", false},      {"Inbox/", false},     {"Inbox//Sub", false},        {"Inbox/../x", false},
               {"..\\Postoffice", false}, {"Inbox/./x", false}, {"a/b\x01", false}};
  for (const Case& c : cases) EXPECT_EQ(zv::names::isValidRelativePath(c.path), c.valid) << c.path;
}

TEST(Home, EnvironmentChoosesTheFolders) {
  zvtest::TempHome home;
  EXPECT_EQ(zv::home::homeDirectory(), home.root());
  EXPECT_EQ(zv::home::registryDirectory(), home.path("registry"));
  EXPECT_EQ(zv::home::runDirectory(), home.path("run"));
  EXPECT_EQ(zv::home::logDirectory(), home.path("logs"));
  EXPECT_EQ(zv::home::eventLogFile(), home.path("logs/events.log"));

  // With the specific variables gone, each location is derived from ZELVANE_HOME; once that is
  // unset too, the built-in default applies.
  unsetenv("ZELVANE_REGISTRY");
  unsetenv("ZELVANE_RUN_DIR");
  unsetenv("ZELVANE_EVENT_LOG");
  setenv("ZELVANE_HOME", "/srv/zv", 1);
  EXPECT_EQ(zv::home::registryDirectory(), "/srv/zv/registry");
  EXPECT_EQ(zv::home::runDirectory(), "/srv/zv/run");
  EXPECT_EQ(zv::home::eventLogFile(), "/srv/zv/logs/events.log");
  unsetenv("ZELVANE_HOME");
  EXPECT_EQ(zv::home::homeDirectory(), "/var/lib/zelvane");
  EXPECT_EQ(zv::home::registryDirectory(), "/var/lib/zelvane/registry");
  setenv("ZELVANE_HOME", home.root().c_str(), 1);  // for the clean-up
}

TEST(Home, ThisProgramIsNotOneOfTheSuite) {
  // This is the name of the test binary, so renaming the build target means changing it here.
  EXPECT_EQ(zv::home::programName(), "platform_tests");
  EXPECT_FALSE(zv::home::isSuiteProgram());
}

}  // namespace
