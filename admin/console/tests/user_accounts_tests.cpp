// modUsers over a passwd fixture (the two roads "User Import Source"
// chooses, the range of login.defs, names of other machines) and the
// whole-server form of the user export over folders of the installation.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/mod_main.h"
#include "admin/console/mod_users.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/user_transfer.h"
#include "platform/console/prompt_ui.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using zv::Json;
using zv::reg::Hive;
using Texts = std::vector<std::string>;
namespace modUsers = zv::console::modUsers;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// A member that is absent or not a string reads as empty, so a malformed prompt shows up as a
// failed comparison in prompts() and not as a null dereference.
std::string field(const Json& prompt, const char* name) {
  const Json* value = prompt.member(name);
  return value && value->kind == Json::Kind::String ? value->text : std::string();
}

// Gives each test a freshly written passwd file and points the code under test at it through the
// environment. The tests may rewrite the file at passwd_ or redirect the variable, because SetUp
// restores both before the next one.
class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    useInstallation();
    const std::string folder = testsupport::FreshFolder(home() + "/accounts");
    passwd_ = folder + "/passwd";
    // The uids sit on the edges of the range: 1000 and 60000 are the first and last inside it,
    // while 0, 60001 and 65534 lie outside. "Admin" and "admin" differ only in case, so the
    // expected lists also show that names are left out by exact spelling.
    testsupport::WriteBytes(passwd_,
                            "root:x:0:0::/root:/bin/sh\n"
                            "Admin:x:1000:1000::/:/bin/sh\n"
                            "Administrator:x:1001:1001::/:/bin/sh\n"
                            "admin:x:1002:1002::/:/bin/sh\n"
                            "zoe:x:60000:60000::/:/bin/sh\n"
                            "over:x:60001:60001::/:/bin/sh\n"
                            "nobody:x:65534:65534::/:/bin/false\n");
    ::setenv("ZELVANE_PASSWD", passwd_.c_str(), 1);
    // No login.defs: the range is 1000 to 60000.
    ::setenv("ZELVANE_LOGIN_DEFS", (folder + "/missing.defs").c_str(), 1);
    // One byte less than the array is offered to gethostname, so the last zero stays as terminator
    // even when a long name is cut.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    host_ = name;
  }
  void TearDown() override {
    ::unsetenv("ZELVANE_PASSWD");
    ::unsetenv("ZELVANE_LOGIN_DEFS");
    // The registry value outlives the fixture object; left in place, it would choose the road for
    // later tests that expect the default.
    zv::reg::deleteValue(Hive::LocalMachine, kRootKey, "User Import Source");
  }
  // Taking the prompts also empties the list, so each call returns just those raised since the
  // previous one; the expectations below depend on that.
  Texts prompts() {
    Texts out;
    for (const Json& p : ui_.takePrompts()) out.push_back(field(p, "title") + ": " + field(p, "text"));
    return out;
  }
  zv::console::ScriptedUi ui_;
  std::string passwd_, host_;
};

TEST_F(Accounts, TheTwoRoadsOverTheRangeOfRegularAccounts) {
  // root, over and nobody drop out by uid. The directory road then also drops Admin and
  // Administrator, but keeps the lower-case admin.
  const Texts every = {"Admin", "Administrator", "admin", "zoe"};
  EXPECT_EQ(modUsers::GetDomainUsersNetAPI(ui_, "\\\\" + host_, ""), every);
  EXPECT_EQ(modUsers::GetDomainUsersADSI(ui_, "\\\\" + host_), (Texts{"admin", "zoe"}));
  EXPECT_EQ(prompts(), Texts{});
  struct Case {
    int source;  // -1: no value
    Texts names;
  };
  // A missing value behaves like 0 and takes the directory road, while 7 behaves like 1: a nonzero
  // number outside the expected pair still selects the full list.
  for (const Case& c : {Case{-1, {"admin", "zoe"}}, Case{0, {"admin", "zoe"}}, Case{1, every}, Case{7, every}}) {
    if (c.source < 0) zv::reg::deleteValue(Hive::LocalMachine, kRootKey, "User Import Source");
    else zv::reg::setDword(Hive::LocalMachine, kRootKey, "User Import Source", static_cast<uint32_t>(c.source));
    // Here the machine is called localhost, above it went by its host name; both forms must count
    // as this machine.
    EXPECT_EQ(modUsers::GetDomainUsers(ui_, "\\\\localhost", ""), c.names) << c.source;
  }
  EXPECT_EQ(prompts(), Texts{});
}

TEST_F(Accounts, WhatCannotBeReadIsReported) {
  // Another machine's accounts are out of reach.
  EXPECT_EQ(modUsers::GetDomainUsersNetAPI(ui_, "\\\\elsewhere", ""), Texts{});
  // The two roads word the same failure differently: the first gives an error with a number and
  // keeps the leading backslashes, the directory road gives a warning with the bare name.
  EXPECT_EQ(modUsers::GetDomainUsersADSI(ui_, "\\\\elsewhere"), Texts{});
  EXPECT_EQ(prompts(), (Texts{"Error: Error:53: Could not retrieve users from domain \\\\elsewhere",
                              "Warning: Could not retrieve user list for domain elsewhere"}));
  // Only left-out names: the directory road finds none.
  testsupport::WriteBytes(passwd_, "Admin:x:1000:1000::/:/bin/sh\n");
  // The name is passed without backslashes this time and is accepted as well. The file is readable
  // and its account is in range, so the warning comes from the empty result alone.
  EXPECT_EQ(modUsers::GetDomainUsersADSI(ui_, host_), Texts{});
  EXPECT_EQ(prompts(), Texts{"Warning: Could not retrieve user list for domain " + host_});
  // A source that cannot be read.
  ::setenv("ZELVANE_PASSWD", (passwd_ + ".gone").c_str(), 1);
  // The number in the message differs from the 53 given for another machine, which keeps the two
  // causes apart.
  EXPECT_EQ(modUsers::GetDomainUsersNetAPI(ui_, "\\\\" + host_, ""), Texts{});
  EXPECT_EQ(prompts(), Texts{"Error: Error:2: Could not retrieve users from domain \\\\" + host_});
}

TEST(WholeServerExport, FolderNamesQuotaZeroAndNoMessageCount) {
  useInstallation();
  zv::console::ScriptedUi ui;
  zv::console::ModMain main(ui, "");
  // A mail root of its own, the installation's given back at the end.
  const std::string before = main.config().getMailRoot("");
  const std::string root = testsupport::FreshFolder(home() + "/whole-server-export");
  main.config().setMailRoot(root, "");
  // Declared after main, so it is destroyed first and its reference is still valid when the old
  // mail root is written back.
  struct Restore {
    zv::console::ModMain& main;
    std::string root;
    ~Restore() { main.config().setMailRoot(root, ""); }
  } restore{main, before};
  // The mailroot folder is spelled in both cases across the two postoffices. Both must be found,
  // and the exported path keeps the spelling on disk.
  testsupport::WriteBytes(root + "/north/MAILROOT/anna/Inbox/1.MAI", "12345");
  testsupport::WriteBytes(root + "/north/MAILROOT/bert/Inbox/2.MAI", "1");
  testsupport::WriteBytes(root + "/south/mailroot/cy/Inbox/.keep", "");
  std::array<bool, 7> every{};
  every.fill(true);
  // Six columns stay chosen, yet each expected line has five fields: the last is the size in
  // bytes, 5 for anna's single message, and no field gives a number of messages.
  every[2] = false;  // the password column has its own test
  zv::console::ExportOutcome out = zv::console::BuildUserExport(main, "", every);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.count, 3);
  EXPECT_EQ(out.text, "north,anna,0," + root + "/north/MAILROOT/anna,5\r\n" + "north,bert,0," + root +
                          "/north/MAILROOT/bert,1\r\n" + "south,cy,0," + root + "/south/mailroot/cy,0\r\n");
  // A postoffice folder without its mailroot ends the export with the lines before it.
  testsupport::MakeFolder(root + "/zzz");
  // The elements not listed are false, so just the first two columns are exported.
  out = zv::console::BuildUserExport(main, "", std::array<bool, 7>{true, true});
  // Text and error are both filled here, so a caller has to look at error to know that the export
  // is incomplete.
  EXPECT_EQ(out.text, "north,anna\r\nnorth,bert\r\nsouth,cy\r\n");
  EXPECT_NE(out.error, "");
  EXPECT_TRUE(ui.takePrompts().empty());
}

TEST(UserTransfer, QuotaNumbers) {
  struct Case {
    const char* text;
    // An empty optional means the text was refused, which must stay distinct from a valid 0.
    std::optional<int32_t> value;
  };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and .5 gives 0. One past the largest
  // int32_t is refused instead of wrapping, and so are exponents and trailing letters.
  const Case cases[] = {{"5000", 5000},    {" 12 ", 12},  {"-1", -1},         {"2.5", 2},  {"3.5", 4},
                        {".5", 0},         {"", {}},      {"lots", {}},       {"1e3", {}}, {"12kb", {}},
                        {"2147483647", 2147483647},       {"2147483648", {}}, {"-", {}}, {"1.", 1}};
  for (const Case& c : cases) EXPECT_EQ(zv::console::QuotaNumber(c.text), c.value) << c.text;
}

TEST(UserTransfer, TryGetFieldTellsAMissingFieldFromAnEmptyOne) {
  struct Case {
    const char* text;
    int n;
    bool found;
    const char* field;
  };
  // Fields count from 1, so 0 is never found. An empty text still holds one empty field, which is
  // why asking it for field 1 succeeds.
  const Case cases[] = {{"a,b,c", 1, true, "a"}, {"a,b,c", 3, true, "c"}, {"a,b,c", 4, false, ""},
                        {"a,,c", 2, true, ""},   {"", 1, true, ""},      {"a,b", 0, false, ""}};
  for (const Case& c : cases) {
    // Starts non-empty so that the expected "" on a miss proves the function clears its output.
    std::string field = "x";
    EXPECT_EQ(zv::console::TryGetField(c.text, ",", c.n, field), c.found) << c.text << " " << c.n;
    EXPECT_EQ(field, c.field) << c.text << " " << c.n;
  }
}

}  // namespace
}  // namespace consoletest
