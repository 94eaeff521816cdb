// modConfig: the accessor table (every row, defaults, the text-to-number
// and minute rows), the mail root and inbound queue, the local-only rows,
// the password policy, the queue folder makers and the record look-ups
// through the automation objects on the tab-delimited providers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/mod_config.h"
#include "admin/console/tests/console_test_home.h"
#include "platform/automation/automation_error.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "store/api/mail_layout.h"
#include "store/api/store_settings.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using zv::console::ModConfig;
using zv::console::ModRegistry;
using zv::console::Setting;
using zv::console::SettingKind;
using zv::reg::Hive;
using zv::reg::Value;

// Serves both as the key of the rows that sit at the root and as the prefix for subkeys, which are
// built by appending a backslash and the relative path.
constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";

// GoogleTest builds a new fixture for each test, so the recorder starts empty every time. The
// registry belongs to the installation shared by the whole process, so values written by one test
// are still there for the next; a test that depends on a value being absent or set has to arrange
// that itself.
class ModConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { useInstallation(); }
  // Finds the key and value name through the setting's row, so the tests exercise the same place
  // the accessor reads. Nothing is checked here, so clearing a value that may not be there needs
  // no precaution.
  void clear(Setting id) {
    const auto& row = zv::console::settingRow(id);
    zv::reg::deleteValue(Hive::LocalMachine, zv::console::settingKey(row), row.valueName);
  }
  // Writes the raw typed value past ModConfig's own setters, which lets a test plant text where a
  // DWORD is usual. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
  void store(Setting id, const Value& value) {
    const auto& row = zv::console::settingRow(id);
    ASSERT_TRUE(zv::reg::setValue(Hive::LocalMachine, zv::console::settingKey(row), row.valueName, value));
  }
  // Has to stay declared before config: the sink handed to ModRegistry points at this recorder,
  // and members are built in declaration order and destroyed in reverse.
  MessageRecorder messages;
  ModConfig config{ModRegistry(messages.sink())};
};

// Checks a sample of rows in full and then, in the closing loop, that each id finds a row carrying
// that same id. The loop ends at VirtualListLimit, so its bound must move if an enumerator is ever
// added after that one.
TEST_F(ModConfigTest, EveryAccessorHasItsRowAndDefault) {
  struct Row {
    Setting id;
    const char* accessor;
    const char* key;
    const char* valueName;
    int32_t missing;  // what a missing value reads as
  };
  // The keys are spelled out in full rather than taken from the table, so a changed path or
  // default in a row shows up here.
  const Row rows[] = {
      {Setting::DefaultMailboxQuota, "DefaultMailboxQuota", kRoot, "Default Mailbox Quota", 0},
      {Setting::AuthLockoutValue, "AuthLockoutValue", "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication",
       "Auth Lockout Value", 3},
      {Setting::AdminMaxRecvThreads, "AdminMaxRecvThreads", "SOFTWARE\\Zelvane\\Zelvane\\Services\\Administration",
       "Maximum Recv Threads", 16},
      {Setting::RemoteAdminListenPort, "RemoteAdminListenPort", "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Remote Admin",
       "Listen Port", 8081},
      {Setting::VirtualListLimit, "VirtualListLimit", "SOFTWARE\\Zelvane\\Zelvane\\Administration",
       "Virtual List Limit", 500},
      {Setting::PurgePollInterval, "PurgePollInterval", "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Mailbox Clean",
       "Purge Poll Interval", 0},
      {Setting::QuotaAgentEnabled, "QuotaAgentEnabled", "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Quota Management",
       "Enabled", 0},
      {Setting::AllowCustomPostofficePaths, "AllowCustomPostofficePaths", kRoot, "Allow Custom Postoffice Paths", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.accessor);
    const auto& row = zv::console::settingRow(r.id);
    EXPECT_STREQ(row.accessor, r.accessor);
    EXPECT_EQ(zv::console::settingKey(row), r.key);
    EXPECT_STREQ(row.valueName, r.valueName);
    // Compares addresses, not contents: the look-up by upper-cased name must hand back the very
    // row that settingRow gives for the id.
    EXPECT_EQ(zv::console::findSetting(zv::path::upperCase(r.accessor)), &row);
    // Another test may have stored this value in the shared registry, and the default only shows
    // once it is gone. For RemoteAdminListenPort the next line then reads 8081.
    clear(r.id);
    EXPECT_EQ(config.number(r.id, ""), r.missing);
  }
  EXPECT_EQ(zv::console::findSetting("NoSuchAccessor"), nullptr);
  // Every enumerator has its row (settingRow would abort).
  for (int id = 0; id <= static_cast<int>(Setting::VirtualListLimit); ++id)
    EXPECT_EQ(static_cast<int>(zv::console::settingRow(static_cast<Setting>(id)).id), id);
}

// The console switches custom postoffice paths where the store and the
// postoffice connector read them, and reads back what they act on.
TEST_F(ModConfigTest, CustomPostofficePathsAreWrittenWhereTheStoreReadsThem) {
  // Going on, off and on again covers both directions of the change. A setter that skipped 0, or a
  // reader that kept its first answer, would fail in the second or third round.
  for (int32_t on : {1, 0, 1}) {
    SCOPED_TRACE(on);
    config.setNumber(Setting::AllowCustomPostofficePaths, on, "");
    EXPECT_EQ(zv::store::CustomPostofficePathsAllowed(), on);
    EXPECT_EQ(zv::store::ReadProcessSettings().allowCustomPostofficePaths, static_cast<uint32_t>(on));
    EXPECT_EQ(config.number(Setting::AllowCustomPostofficePaths, ""), on);
  }
  // A value the store reads is what the console shows.
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kRoot, "Allow Custom Postoffice Paths", 0));
  // The loop left the value at 1, so the 0 written straight to the registry proves that both
  // readers look at the registry again and not at what setNumber last passed.
  EXPECT_EQ(config.number(Setting::AllowCustomPostofficePaths, ""), 0);
  EXPECT_EQ(zv::store::CustomPostofficePathsAllowed(), 0);
}

TEST_F(ModConfigTest, TextRowsTakeNumbersAndMinuteRowsRound) {
  struct Case {
    Setting id;
    Value stored;
    int32_t read;
  };
  // Whether text is converted depends on the row. DefaultMailboxQuota turns "250" into 250 and
  // unusable text such as "0x10" into 0, while AuthLockoutValue ignores the text "9" and gives its
  // default 3. Minute rows hold seconds: 89 / 60 is about 1.48 and reads as 1, and exact halves go
  // to the even neighbour.
  const Case cases[] = {
      {Setting::DefaultMailboxQuota, Value::fromDword(500), 500},
      {Setting::DefaultMailboxQuota, Value::fromString("250"), 250},
      {Setting::DefaultMailboxQuota, Value::fromString("abc"), 0},
      {Setting::DefaultMailboxQuota, Value::fromString(""), 0},
      {Setting::DefaultMailboxQuota, Value::fromString("0x10"), 0},
      {Setting::CreateEmailsForAllDomains, Value::fromString(" 1 "), 1},
      {Setting::PurgePollInterval, Value::fromDword(90), 2},    // 1.5 goes to 2
      {Setting::PurgePollInterval, Value::fromDword(150), 2},   // 2.5 goes to 2
      {Setting::PurgePollInterval, Value::fromDword(210), 4},   // 3.5 goes to 4
      {Setting::PurgePollInterval, Value::fromDword(30), 0},    // 0.5 goes to 0
      {Setting::QuotaPollInterval, Value::fromDword(89), 1},
      {Setting::QuotaPollInterval, Value::fromString("600"), 0},  // not a DWORD: the default
      {Setting::AuthLockoutValue, Value::fromString("9"), 3},
  };
  // The cases overwrite one another's values, so each one stores before it reads and the order of
  // the table does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(zv::console::settingRow(c.id).accessor + std::string(" ") + c.stored.asString());
    store(c.id, c.stored);
    EXPECT_EQ(config.number(c.id, ""), c.read);
  }
  // Writing a minute row converts the other way: 5 minutes are stored as 5 * 60 = 300 seconds. The
  // raw DWORD is read back so that a matching mistake in both directions of ModConfig could not
  // hide.
  config.setNumber(Setting::PurgePollInterval, 5, "");
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kRoot + std::string("\\Agents\\Mailbox Clean"),
                              "Purge Poll Interval"),
            300u);
  // The cases above left text in this value; a write replaces it with a DWORD, even though the row
  // also accepts text when read.
  config.setNumber(Setting::DefaultMailboxQuota, 1024, "");
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kRoot, "Default Mailbox Quota"), 1024u);
  // Minutes beyond what the DWORD holds in seconds are refused, not wrapped.
  EXPECT_THROW(config.setNumber(Setting::QuotaPollInterval, 40000000, ""), zv::automation::AutomationError);
  // Covers the negative side: -2 is the even neighbour of -2.5, where rounding away from zero
  // would give -3.
  EXPECT_EQ(zv::console::roundHalfEven(-2.5), -2);
}

// Follows the directory settings from unset to set. The order matters, as each group first removes
// or replaces the value whose fallback it looks at.
TEST_F(ModConfigTest, MailRootInboundQueueAndDataDirectory) {
  // With this value gone, the mail root has to come from SFMailRootDirectory, which is what the
  // first expectation shows.
  clear(Setting::MailRootSetting);
  store(Setting::SFMailRootDirectory, Value::fromString("/srv/mail"));
  EXPECT_EQ(config.getMailRoot(""), "/srv/mail");
  // One call must update both values, since either may be the one that is read. The host
  // "localhost" counts as this machine, so the local reads below see the change.
  config.setMailRoot("/srv/new", "localhost");
  EXPECT_EQ(config.text(Setting::MailRootSetting, ""), "/srv/new");
  EXPECT_EQ(config.text(Setting::SFMailRootDirectory, ""), "/srv/new");
  EXPECT_EQ(config.getMailRoot(""), "/srv/new");
  // The path is put together as mail root, postoffice, the fixed folder MAILROOT and the mailbox.
  EXPECT_EQ(config.getMailboxPath("Main", "anna", ""), "/srv/new/Main/MAILROOT/anna");
  // Names that would alter the shape of the path, such as ".." or one containing a slash, give an
  // empty string, so callers must treat empty as no path.
  EXPECT_EQ(config.getMailboxPath("..", "anna", ""), "");
  EXPECT_EQ(config.getMailboxPath("Main", "a/b", ""), "");

  // Without a connector root the result is empty rather than "/SMTP/Inbound", a folder at the top
  // of the file system.
  clear(Setting::ConnectorRootDirectory);
  EXPECT_EQ(config.getSMTPInboundDirectory(""), "");
  store(Setting::ConnectorRootDirectory, Value::fromString("/srv/queues"));
  EXPECT_EQ(config.getSMTPInboundDirectory(""), "/srv/queues/SMTP/Inbound");

  // The default is the data folder inside the installation's home, so it moves with the
  // installation; a stored value replaces it entirely.
  clear(Setting::DataDirectory);
  EXPECT_EQ(config.getDataDirectoryOrDefault(""), home() + "/data");
  store(Setting::DataDirectory, Value::fromString("/srv/data"));
  EXPECT_EQ(config.getDataDirectoryOrDefault(""), "/srv/data");
  // Points both mail root values back at the installation's mail folder. SetUp rewrites only the
  // one under Connectors\SF, so the other would carry "/srv/new" into later tests.
  config.setMailRoot(home() + "/mail", "");
}

// Taking the settings class away turns each attempt to go through the object into a visible
// message. Local rows must therefore give the stored value for "mailhost" and leave the recorder
// empty.
TEST_F(ModConfigTest, LocalOnlyRowsNeverLeaveThisMachine) {
  // Without the settings object every remote read would show a message.
  WithoutClass missing("ZVAOSO.Setting");
  store(Setting::VirtualListLimit, Value::fromDword(250));
  EXPECT_EQ(config.number(Setting::VirtualListLimit, "mailhost"), 250);
  store(Setting::RemoteAdministrationEnabled, Value::fromString("1"));
  EXPECT_EQ(config.number(Setting::RemoteAdministrationEnabled, "mailhost"), 1);
  // The setter takes no host at all, and the read for "mailhost" still finds the key, so this
  // setting is bound to the local registry on both sides.
  EXPECT_TRUE(config.setEncryptionKey("12345"));
  EXPECT_EQ(config.text(Setting::EncryptionKey, "mailhost"), "12345");
  EXPECT_TRUE(messages.shown().empty());
  // A row of the administered host does go through the object.
  EXPECT_EQ(config.number(Setting::AuthLockoutValue, "mailhost"), 3);
  // Exactly one message shows that this row did try the object. The failed read does not throw: it
  // reports and gives 3, the row's default.
  EXPECT_EQ(messages.shown().size(), 1u);
  // The key would otherwise stay in the shared registry after this test.
  zv::reg::deleteValue(Hive::LocalMachine, kRoot + std::string("\\Providers\\Authentication"), "Encryption Key");
}

// The table sits on the borders of the rule: "sixsix" with 6 characters is refused and "seven77"
// with 7 is accepted. "myPaSsWoRd1" and "xMAINx123" are long enough but contain "password" and the
// postoffice name in another case. An empty postoffice refuses even a password that "Main"
// accepts.
TEST_F(ModConfigTest, PasswordPolicy) {
  struct Case {
    const char* password;
    const char* postoffice;
    bool allowed;
  };
  const Case cases[] = {
      {"Winter7garden", "Main", true},  {"sixsix", "Main", false},    {"seven77", "Main", true},
      {"myPaSsWoRd1", "Main", false},   {"xMAINx123", "Main", false},  {"Winter7garden", "", false},
      {"", "Main", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModConfig::isPasswordAllowed(c.password, c.postoffice), c.allowed) << c.password << " / " << c.postoffice;
}

// The remote call comes first, while the folder does not exist yet; after a local call its having
// done nothing could no longer be seen.
TEST_F(ModConfigTest, QueueFoldersAreMadeOnThisMachineOnly) {
  const std::string root = home() + "/queues-made/SMTP";
  // Only the parent is made here, so the SMTP folder itself has to come from createQueueFolders.
  testsupport::MakeFolder(home() + "/queues-made");
  ModConfig::createQueueFolders(root, "remotehost");
  EXPECT_FALSE(testsupport::Exists(root));
  // The upper-case spelling must still be recognised as this machine. The empty first entry of the
  // list below checks the SMTP folder itself.
  ModConfig::createQueueFolders(root, "LOCALHOST");
  for (const char* sub : {"", "/Inbound", "/Inbound/Messages", "/Outgoing", "/Outgoing/Messages"})
    EXPECT_TRUE(testsupport::Exists(root + sub)) << sub;
  // Again: the folders exist, nothing fails.
  ModConfig::createQueueFolders(root, "");
  // createLocalFolder makes a single level: with the parent missing it creates nothing and returns
  // without throwing.
  ModConfig::createLocalFolder(home() + "/missing-parent/child", "");
  EXPECT_FALSE(testsupport::Exists(home() + "/missing-parent"));
  ModConfig::createLocalFolder(home() + "/one-folder", "");
  EXPECT_TRUE(testsupport::Exists(home() + "/one-folder"));
}

// Records are added through the automation objects and then looked up through ModConfig, which
// shares nothing with those objects but the stored data. The inner block releases them before the
// first look-up.
TEST_F(ModConfigTest, RecordLookUpsGoThroughTheObjects) {
  testsupport::MakeFolder(home() + "/config/POSTOFFICES/Main");
  {
    // Properties are set first and the Add method then acts on them, returning 1 on success. The
    // look-ups depend on the record, hence ASSERT_EQ.
    zv::console::BoundObject map("ZVAOAM.AddressMap", "");
    map.setText("Account", "Main");
    map.setText("SourceAddress", "[SMTP:anna@example.com]");
    map.setText("DestinationAddress", "[SF:Main/anna]");
    map.setNumber("Status", 0);
    ASSERT_EQ(map.call("AddAddressMap"), 1);
    zv::console::BoundObject entry("ZVAODP.Directory", "");
    entry.setText("Account", "Main");
    entry.setText("DisplayName", "Anna");
    entry.setNumber("EntryType", 0);
    entry.setText("MailAddress", "[SMTP:anna@example.com]");
    ASSERT_EQ(entry.call("AddDirectory"), 1);
  }
  // The only map added has the destination [SF:Main/anna], so the postoffice and mailbox together
  // must match it; bert stands in no record.
  EXPECT_TRUE(config.isTargetMapped("Main", "anna", ""));
  EXPECT_FALSE(config.isTargetMapped("Main", "bert", ""));
  // The caller passes the bare address, although the entry stores it in the bracketed form with
  // the SMTP prefix.
  EXPECT_TRUE(config.directoryEntryExists("anna@example.com", "", "Main"));
  EXPECT_FALSE(config.directoryEntryExists("bert@example.com", "", "Main"));
  EXPECT_FALSE(config.groupExists("Main", "team", ""));
  {
    zv::console::BoundObject mailbox("ZVAOPO.Mailbox", "");
    mailbox.setText("Postoffice", "Main");
    mailbox.setText("Mailbox", "anna");
    mailbox.setNumber("Status", 1);
    mailbox.setNumber("Limit", 2048);
    mailbox.setNumber("RedirectStatus", 2);
    mailbox.setText("RedirectAddress", "[SMTP:anna@elsewhere.example]");
    ASSERT_EQ(mailbox.call("AddMailbox"), 1);
  }
  EXPECT_EQ(config.getMailboxQuota("Main", "anna", ""), 2048);
  // The old text makes sure the call really fills the output argument; the number it returns is
  // the redirect status, here 2.
  std::string redirect = "stale";
  EXPECT_EQ(config.getMailboxRedirection("Main", "anna", redirect, ""), 2);
  EXPECT_EQ(redirect, "[SMTP:anna@elsewhere.example]");
  {
    // With the class gone the two look-ups part ways: the quota look-up reports a message and
    // gives 0, while the redirection look-up throws and leaves the handling to its caller.
    WithoutClass missing("ZVAOPO.Mailbox");
    EXPECT_EQ(config.getMailboxQuota("Main", "anna", ""), 0);
    // A count of 1 also proves that none of the earlier look-ups in this test showed a message.
    ASSERT_EQ(messages.shown().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // error text after it open.
    EXPECT_EQ(messages.shown()[0].text.rfind("Could not read mailbox quota: ", 0), 0u);
    EXPECT_THROW(config.getMailboxRedirection("Main", "anna", redirect, ""), zv::automation::AutomationError);
  }
}

}  // namespace
}  // namespace consoletest
