// Declared settings: the generic reader, its defaults and bounds, and the
// catalog of tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/settings/catalog.h"
#include "common/settings/table.h"
#include "common/settings/tables/list_connector.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/router.h"
#include "common/tests/test_home.h"
#include "platform/registry.h"

namespace sample {
using zv::settings::Hive;
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Tests\\*\\Sample";
inline constexpr std::string_view kTitle = "the settings tests";
#define ZV_SETTINGS_FILE "common/tests/fixtures/sample_settings.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace sample

namespace {

using zv::reg::Hive;
constexpr char kStored[] = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\One\\Sample";

class DeclaredSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    common_test::testRoot();
    zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Tests");
  }
  void TearDown() override { zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Tests"); }
};

TEST_F(DeclaredSettings, MissingValuesReadAsTheirDefaults) {
  const sample::Values values = sample::load("One");
  EXPECT_EQ(values.Port, 143u);
  EXPECT_EQ(values.Threads, 10u);
  EXPECT_EQ(values.Timeout, 80u);
  EXPECT_EQ(values.Bindings, "(All)");
  EXPECT_EQ(values.Banner, "hello");
}

TEST_F(DeclaredSettings, StoredValuesUnderTheirBounds) {
  struct Case {
    const zv::settings::Setting& setting;
    uint32_t stored;
    uint32_t read;
  };
  const Case cases[] = {
      {sample::Port, 993, 993},     // inside
      {sample::Port, 0, 143},       // below: the default
      {sample::Port, 70000, 143},   // above: the default
      {sample::Threads, 0, 1},      // clamped to the lower bound
      {sample::Threads, 500, 64},   // clamped to the upper bound
      {sample::Timeout, 0, 80},     // only a lower bound
      {sample::Timeout, 100000, 100000},
  };
  for (const Case& c : cases) {
    zv::reg::setDword(Hive::LocalMachine, kStored, c.setting.name, c.stored);
    EXPECT_EQ(zv::settings::readNumber(c.setting, "One"), c.read) << c.setting.name << " " << c.stored;
    EXPECT_EQ(zv::settings::storedNumber(c.setting, "One"), c.stored);
  }
}

TEST_F(DeclaredSettings, TextsEmptyTooLongOrOfAnotherType) {
  zv::reg::setString(Hive::LocalMachine, kStored, "Inbound Server Bindings", "");
  zv::reg::setString(Hive::LocalMachine, kStored, "Welcome Message", "");
  EXPECT_EQ(zv::settings::readText(sample::Bindings, "One"), "(All)");  // empty reads as missing
  EXPECT_EQ(zv::settings::readText(sample::Banner, "One"), "");         // unless declared a value
  zv::reg::setString(Hive::LocalMachine, kStored, "Inbound Server Bindings", std::string(1024, 'a'));
  EXPECT_EQ(zv::settings::readText(sample::Bindings, "One"), "(All)");
  zv::reg::setDword(Hive::LocalMachine, kStored, "Inbound Server Bindings", 5);
  EXPECT_EQ(zv::settings::readText(sample::Bindings, "One"), "(All)");
  zv::reg::setString(Hive::LocalMachine, kStored, "Listen Port", "995");
  EXPECT_EQ(zv::settings::readNumber(sample::Port, "One"), 143u);
}

// The raw reader takes what readText leaves as missing: a long text whole,
// an empty one, and the data of another type as its bytes.
TEST_F(DeclaredSettings, TheRawTextIsTheStoredDataWhatever) {
  EXPECT_FALSE(zv::settings::rawText(sample::Bindings, "One").has_value());
  const std::string wide(2000, 'a');
  zv::reg::setString(Hive::LocalMachine, kStored, "Inbound Server Bindings", wide);
  EXPECT_EQ(zv::settings::rawText(sample::Bindings, "One"), wide);
  zv::reg::setString(Hive::LocalMachine, kStored, "Inbound Server Bindings", "");
  EXPECT_EQ(zv::settings::rawText(sample::Bindings, "One"), "");
  zv::reg::setDword(Hive::LocalMachine, kStored, "Inbound Server Bindings", 0x41424344);
  EXPECT_EQ(zv::settings::rawText(sample::Bindings, "One"), "DCBA");
}

// A declaration read at another key keeps its name, default and bounds.
TEST_F(DeclaredSettings, ARelocatedDeclarationReadsAtItsNewKey) {
  const std::string elsewhere = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Elsewhere";
  const zv::settings::Setting port = zv::settings::relocated(sample::Port, elsewhere);
  EXPECT_EQ(zv::settings::keyOf(port), elsewhere);
  EXPECT_EQ(zv::settings::readNumber(port), 143u);
  zv::reg::setDword(Hive::LocalMachine, elsewhere, "Listen Port", 70000);
  EXPECT_EQ(zv::settings::readNumber(port), 143u);
  zv::reg::setDword(Hive::LocalMachine, elsewhere, "Listen Port", 2143);
  EXPECT_EQ(zv::settings::readNumber(port), 2143u);
  EXPECT_EQ(zv::settings::readNumber(sample::Port, "One"), 143u);
}

TEST_F(DeclaredSettings, WritersUseTheDeclaredKeyAndName) {
  ASSERT_TRUE(zv::settings::writeNumber(sample::Port, 2143, "Two"));
  ASSERT_TRUE(zv::settings::writeText(sample::Bindings, "127.0.0.1", "Two"));
  const char* key = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Two\\Sample";
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Listen Port"), 2143u);
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, key, "Inbound Server Bindings"), "127.0.0.1");
  EXPECT_EQ(sample::load("Two").Port, 2143u);
  EXPECT_EQ(sample::load("One").Port, 143u);
  ASSERT_TRUE(zv::settings::erase(sample::Port, "Two"));
  EXPECT_EQ(sample::load("Two").Port, 143u);
}

TEST_F(DeclaredSettings, TheDeclarationCarriesEveryColumn) {
  EXPECT_EQ(sample::Port.consoleDefaultNumber(), 25u);
  EXPECT_EQ(sample::Threads.consoleDefaultNumber(), 10u);  // no column of its own: the service's
  EXPECT_TRUE(sample::Port.hasSetup);
  EXPECT_EQ(sample::Port.setupNumber, 1143u);
  EXPECT_EQ(sample::kTable.count, 5u);
  EXPECT_EQ(sample::kTable.find("listen port"), &sample::Port);
  EXPECT_EQ(sample::kTable.find("Listen"), nullptr);
  EXPECT_EQ(zv::settings::keyOf(sample::Port, "Services\\IMAP"),
            "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Services\\IMAP\\Sample");
}

namespace pair {
using zv::settings::Hive;
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Tests\\*\\*\\Sample";
inline constexpr std::string_view kTitle = "the settings tests, two components named at the read";
#define ZV_SETTINGS_FILE "common/tests/fixtures/sample_settings.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace pair

TEST_F(DeclaredSettings, AdjacentStarsTakeTheSubkeyTogether) {
  EXPECT_EQ(zv::settings::keyOf(pair::Port, "Connectors\\SF"),
            "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Connectors\\SF\\Sample");
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Connectors\\SF\\Sample", "Listen Port", 2143);
  EXPECT_EQ(pair::load("Connectors\\SF").Port, 2143u);
  EXPECT_EQ(sample::load("Connectors\\SF").Port, 2143u);  // one star takes both components too
}

TEST(SettingsCatalog, EveryTableIsWholeAndFoundByItsKey) {
  for (const zv::settings::Table* table : zv::settings::allTables()) {
    std::set<std::string> names;
    for (const zv::settings::Setting* setting : *table) {
      std::string name(setting->name);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(names.insert(name).second) << table->key << ": " << setting->name << " is declared twice";
      EXPECT_EQ(setting->key, table->key) << setting->name;
      if (setting->bounded() && setting->kind == zv::settings::Kind::Number) {
        EXPECT_EQ(setting->bound(setting->number), setting->number) << setting->name << ": default out of bounds";
      }
    }
    const size_t star = table->key.find("\\*");
    if (star == std::string_view::npos) {
      const auto found = zv::settings::tablesFor(table->key);
      EXPECT_NE(std::find(found.begin(), found.end(), table), found.end()) << table->key;
    } else {
      // The stars of a key stand together, as the subkey takes their place at once.
      const size_t last = table->key.rfind("\\*");
      const std::string_view between = table->key.substr(star, last - star);
      EXPECT_EQ(between.find_first_not_of("\\*"), std::string_view::npos) << table->key;
    }
  }
  const auto w3c = zv::settings::tablesFor("SOFTWARE\\Zelvane\\Zelvane\\services\\IMAP\\Logging\\W3C");
  ASSERT_EQ(w3c.size(), 1u);
  EXPECT_EQ(zv::settings::subkeyIn(*w3c[0], "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP\\Logging\\W3C"), "POP");
  EXPECT_TRUE(zv::settings::tablesFor("SOFTWARE\\Zelvane\\Zelvane\\Services\\Logging\\W3C").empty());
  // A star stands for one component: a key below another service's is not one.
  EXPECT_TRUE(zv::settings::tablesFor("SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP\\Old\\Logging\\W3C").empty());
}

TEST(SettingsCatalog, EachStarStandsForOneComponent) {
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane\\";
  auto keysOf = [](std::string_view key) {
    std::set<std::string> found;
    for (const zv::settings::Table* table : zv::settings::tablesFor(key)) found.insert(std::string(table->key));
    return found;
  };
  // A filter's key is matched by the filters' pattern, the keys below it are not.
  const std::string filters = root + "Agents\\MTA\\Filters\\*";
  EXPECT_EQ(keysOf(root + "Agents\\MTA\\Filters\\Scanner").count(filters), 1u);
  EXPECT_EQ(keysOf(root + "Agents\\MTA\\Filters\\MTAFILTER\\Counters").count(filters), 0u);
  // Two stars stand for two components, and the subkey takes their place together.
  const auto area = zv::settings::tablesFor(root + "CONNECTORS\\SF\\Providers\\Configuration");
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(zv::settings::subkeyIn(*area[0], root + "CONNECTORS\\SF\\Providers\\Configuration"), "CONNECTORS\\SF");
  EXPECT_EQ(zv::settings::keyOf(*area[0]->settings[0], "Services\\POP"), root + "Services\\POP\\Providers\\Configuration");
  EXPECT_TRUE(zv::settings::tablesFor(root + "Providers\\Configuration").empty());
}

// What the connectors read a stored 0 as, and a missing value as, kept in
// their declarations.
TEST(ConnectorDeclarations, ZeroReadsAsTheConnectorsReadIt) {
  namespace settings = zv::settings;
  struct Case {
    const settings::Setting& setting;
    uint32_t missing;
    uint32_t zero;
  };
  const Case cases[] = {
      {settings::postoffice_connector::DeferredRetryInterval, 60, 1},
      {settings::list_connector::DeferredRetryInterval, 60, 1},
      {settings::postoffice_connector::OutgoingPollInterval, 1, 1},
      {settings::router::OutgoingPollInterval, 1, 1},
      {settings::router::MaximumSendThreads, 10, 1},
      {settings::router::SMTPTimeout, 60, 60},
      {settings::list_connector::OutgoingPollInterval, 2000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.setting.number, c.missing) << c.setting.key << " " << c.setting.name;
    EXPECT_EQ(c.setting.bound(0), c.zero) << c.setting.key << " " << c.setting.name;
  }
}

}  // namespace
