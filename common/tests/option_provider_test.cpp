// The binding to the system options front: bound once and kept, a missing
// library looked for again, values cut to the caller's buffer, texts too
// long for the export refused.
#include "common/option_provider.h"

#include <string>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "common/tests/test_home.h"
#include "platform/loader.h"
#include "platform/registry.h"

namespace {

using zv::options::Scope;
using zv::reg::Hive;

class OptionBinding : public ::testing::Test {
 protected:
  void SetUp() override { use(ZV_COMMON_OPTIONS_DIR); }
  void TearDown() override {
    zv::options::Unload();
    zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory");
  }
  static void use(const std::string& folder) {
    zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", folder);
  }
  static int probeCalls() {
    auto calls = reinterpret_cast<int (*)()>(zv::loader::symbol(zv::options::LoadedLibrary(), "OptionProbeCalls"));
    return calls ? calls() : -1;
  }
};

TEST_F(OptionBinding, SetAndGetThroughOneBindingThatIsKept) {
  EXPECT_TRUE(zv::options::SetOption(Scope::Mailbox, "po/mbx", "Failures", "3"));
  void* bound = zv::options::LoadedLibrary();
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(zv::options::GetOption(Scope::Mailbox, "po/mbx", "Failures"), "3");
  EXPECT_EQ(zv::options::GetOption(Scope::Postoffice, "po/mbx", "Failures"), std::nullopt);
  EXPECT_EQ(zv::options::GetOptionNumber(Scope::Mailbox, "po/mbx", "Failures"), 3);
  // Another folder named now changes nothing: the bound library stays in use.
  use(common_test::freshFolder("no-options"));
  EXPECT_TRUE(zv::options::Load());
  EXPECT_EQ(zv::options::LoadedLibrary(), bound);
  EXPECT_EQ(zv::options::GetOption(Scope::Mailbox, "po/mbx", "Failures"), "3");
}

TEST_F(OptionBinding, AMissingLibraryIsLookedForAgain) {
  use(common_test::freshFolder("empty-app"));
  char value[16] = "junk";
  EXPECT_EQ(zv::options::GetOption(Scope::System, "", "Name", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_FALSE(zv::options::SetOption(Scope::System, "", "Name", "x"));
  EXPECT_FALSE(zv::options::CanGetOptions());
  EXPECT_EQ(zv::options::LoadedLibrary(), nullptr);
  use(ZV_COMMON_OPTIONS_DIR);
  EXPECT_TRUE(zv::options::SetOption(Scope::System, "", "Name", "x"));
  EXPECT_TRUE(zv::options::CanGetOptions());
}

TEST_F(OptionBinding, ValuesAreCutToTheCallersBuffer) {
  ASSERT_TRUE(zv::options::SetOption(Scope::Postoffice, "po", "Root", "/srv/mail/po"));
  const struct {
    size_t size;
    const char* expected;
  } cases[] = {{1, ""}, {5, "/srv"}, {12, "/srv/mail/p"}, {13, "/srv/mail/po"}, {64, "/srv/mail/po"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string buffer(c.size + 1, '#');
    EXPECT_EQ(zv::options::GetOption(Scope::Postoffice, "po", "Root", std::span<char>(buffer.data(), c.size)), 1);
    EXPECT_STREQ(buffer.c_str(), c.expected);
    EXPECT_EQ(buffer[c.size], '#');  // nothing written past the buffer
  }
  EXPECT_EQ(zv::options::GetOption(Scope::Postoffice, "po", "Root", std::span<char>()), 0);
}

TEST_F(OptionBinding, TextsTooLongForTheExportAreRefusedUncalled) {
  ASSERT_TRUE(zv::options::Load());
  int before = probeCalls();
  const std::string tooLong(zv::options::kValueSize, 'q');
  const std::string longest(zv::options::kValueSize - 1, 'q');
  char value[zv::options::kValueSize] = "junk";
  EXPECT_EQ(zv::options::GetOption(Scope::Mailbox, tooLong, "Name", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(zv::options::GetOption(Scope::Mailbox, "po", tooLong, value), 0);
  EXPECT_FALSE(zv::options::SetOption(Scope::Mailbox, "po", "Name", tooLong));
  EXPECT_EQ(probeCalls(), before);
  EXPECT_TRUE(zv::options::SetOption(Scope::Mailbox, "po", "Name", longest));
  EXPECT_EQ(zv::options::GetOption(Scope::Mailbox, "po", "Name"), longest);
  EXPECT_EQ(probeCalls(), before + 2);
}

}  // namespace
