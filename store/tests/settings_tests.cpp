// Store settings: the mail root, options through ZVAISO and option files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/registry_access.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "store/api/mail_layout.h"
#include "store/api/option_provider.h"
#include "store/api/store_settings.h"
#include "store/files/sys_options.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::SetRootText;

TEST(MailRoot, ComesFromTheFirstValueThatIsSet) {
  using zv::reg::Hive;
  const char* mapiKey = ZV_ROOT_KEY "\\Services\\MAPI";
  // A nullptr means the value is not set. The MAPI key wins over Mail Root, which wins over Data
  // Directory with /POSTOFFICES added; the home directory comes last. With only "/srv/data" set
  // the result is "/srv/data/POSTOFFICES".
  struct Case {
    const char* mapiValue;
    const char* mailRoot;
    const char* dataDirectory;
    std::string expected;
  };
  const Case cases[] = {
      {"/srv/mapi", "/srv/root", "/srv/data", "/srv/mapi"},
      {nullptr, "/srv/root", "/srv/data", "/srv/root"},
      {nullptr, nullptr, "/srv/data", "/srv/data/POSTOFFICES"},
      {nullptr, nullptr, nullptr, zv::home::homeDirectory() + "/data/POSTOFFICES"},
  };
  for (const Case& c : cases) {
    // All three are removed first, or a stronger value from the case before would win again.
    // ReadProcessSettings has to read the registry anew on each call for one process to see four
    // answers.
    zv::reg::deleteValue(Hive::LocalMachine, mapiKey, "Mail Root Directory");
    zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, "Mail Root");
    zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, "Data Directory");
    if (c.mapiValue) zv::reg::setString(Hive::LocalMachine, mapiKey, "Mail Root Directory", c.mapiValue);
    if (c.mailRoot) zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Mail Root", c.mailRoot);
    if (c.dataDirectory) zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Data Directory", c.dataDirectory);
    StoreProcessSettings settings = ReadProcessSettings();
    EXPECT_EQ(settings.mailRoot, c.expected);
  }
  zv::reg::deleteValue(Hive::LocalMachine, mapiKey, "Mail Root Directory");
  SetRootText("Mail Root", storetest::MailRoot());
}

// Points Application Directory at a folder for one test and unloads ZVAISO after.
class OptionProvider : public ::testing::Test {
 protected:
  void Use(const std::string& folder) {
    // The loaded library must go first: while one is loaded, a new Application Directory has no
    // effect.
    FreeOptionProvider();
    SetRootText("Application Directory", folder);
  }
  void TearDown() override {
    FreeOptionProvider();
    SetRootText("Application Directory", storetest::EmptyAppDirectory());
    // Environment variables outlive the test within the process and would answer for later ones.
    unsetenv("STORE_TEST_OPTION_1_po1_PostofficeRoot");
    unsetenv("STORE_TEST_OPTION_2_po1_mbx1_Number");
  }
};

TEST_F(OptionProvider, MissingLibraryGivesZeroAndAnEmptyValue) {
  Use(storetest::EmptyAppDirectory());
  // The "junk" shows that a failed call clears the buffer and does not just leave it alone.
  char value[kOptionValueSize] = "junk";
  EXPECT_EQ(GetProviderOption(kOptionScopePostoffice, "po1", "PostofficeRoot", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(LoadedOptionProvider(), nullptr);
  // Even with custom paths allowed, a postoffice for which the provider has no answer falls back
  // to its folder under the mail root.
  storetest::SetRootNumber("Allow Custom Postoffice Paths", 1);
  EXPECT_EQ(MailLayout::current().postofficeDirectory("po1"), storetest::MailRoot() + "/po1");
  storetest::DeleteRootValue("Allow Custom Postoffice Paths");
}

TEST_F(OptionProvider, AnswersThroughGetOption) {
  Use(storetest::AnsweringOptionsDirectory());
  // The variable name is made of the scope number, the object with its slash turned into an
  // underscore, and the option: Number of "po1/mbx1" in scope 2 is looked up as 2_po1_mbx1_Number.
  setenv("STORE_TEST_OPTION_1_po1_PostofficeRoot", "/srv/po1", 1);
  setenv("STORE_TEST_OPTION_2_po1_mbx1_Number", "-12 days", 1);
  char value[kOptionValueSize];
  EXPECT_EQ(GetProviderOption(kOptionScopePostoffice, "po1", "PostofficeRoot", value), 1);
  EXPECT_STREQ(value, "/srv/po1");
  EXPECT_EQ(GetProviderOption(kOptionScopePostoffice, "po2", "PostofficeRoot", value), 0);
  EXPECT_STREQ(value, "");
  // "-12 days" yields its leading number, -12. A missing option yields 0, so a caller cannot tell
  // it from a stored 0.
  EXPECT_EQ(GetProviderOptionNumber(kOptionScopeMailbox, "po1/mbx1", "Number"), -12);
  EXPECT_EQ(GetProviderOptionNumber(kOptionScopeMailbox, "po1/mbx1", "Missing"), 0);
}

TEST_F(OptionProvider, ALibraryWithoutGetOptionIsNeverCalled) {
  Use(storetest::BareOptionsDirectory());
  char value[kOptionValueSize] = "junk";
  EXPECT_EQ(GetProviderOption(kOptionScopeSystem, "x", "y", value), 0);
  EXPECT_STREQ(value, "");
  // The library stays loaded although it has no GetOption, and so it blocks the search for another
  // one.
  void* loaded = LoadedOptionProvider();
  EXPECT_NE(loaded, nullptr);
  // Even with a working library in place now, the loaded one stays in use.
  SetRootText("Application Directory", storetest::AnsweringOptionsDirectory());
  setenv("STORE_TEST_OPTION_1_po1_PostofficeRoot", "/srv/po1", 1);
  EXPECT_EQ(GetProviderOption(kOptionScopePostoffice, "po1", "PostofficeRoot", value), 0);
  EXPECT_EQ(LoadedOptionProvider(), loaded);
}

TEST(SysOptions, ReadTheGeneralSectionOfTheOptionFiles) {
  std::string config = storetest::ConfigDirectory();
  // Section and key names match without regard to case, spaces around key and value are dropped,
  // and so are the quotes. The Forward under [Other] comes first but must not be taken.
  storetest::WriteBytes(config + "/POSTOFFICES/po1/MAILBOXES/mbx1.SYS",
                        "[Other]\r\nForward=wrong\r\n[general]\r\n forward = \"bob@example.com\" \r\nEmpty=\r\n");
  storetest::WriteBytes(config + "/POSTOFFICES/po1/POSTOFFICE.SYS", "[General]\nQuota=100\n");
  storetest::WriteBytes(config + "/SYSTEM.SYS", "[General]\nLevel=3");
  char value[1024];
  EXPECT_EQ(ReadSysOption(2, "po1/mbx1", "Forward", value), 1);
  EXPECT_STREQ(value, "bob@example.com");
  // An empty value gives 0, just as a missing key does.
  EXPECT_EQ(ReadSysOption(2, "po1/mbx1", "Empty", value), 0);
  EXPECT_EQ(ReadSysOption(2, "po1/mbx1", "Missing", value), 0);
  EXPECT_EQ(ReadSysOption(1, "po1", "Quota", value), 1);
  EXPECT_STREQ(value, "100");
  EXPECT_EQ(ReadSysOption(0, "SYSTEM", "Level", value), 1);
  EXPECT_STREQ(value, "3");
  EXPECT_EQ(ReadSysOption(2, "po2/mbx1", "Forward", value), 0);
  EXPECT_STREQ(value, "");
  // Names that would leave their folder read nothing.
  storetest::WriteBytes(config + "/POSTOFFICES/SECRET.SYS", "[General]\nKey=x\n");
  EXPECT_EQ(ReadSysOption(2, "po1/../../SECRET", "Key", value), 0);
  EXPECT_EQ(ReadSysOption(0, "POSTOFFICES/SECRET", "Key", value), 0);
  EXPECT_EQ(ReadSysOption(1, "..", "Key", value), 0);
}

}  // namespace
}  // namespace zv::store
