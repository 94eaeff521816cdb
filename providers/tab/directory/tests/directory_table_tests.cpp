// ZVAIDPTD loaded as the directory front loads it (dlopen, RTLD_LOCAL),
// checked against the exact bytes of a postoffice's DIRECTORY.TAB.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "platform/change_batch.h"
#include "providers/interfaces/directory/directory_records.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

void* library() { return tabtest::BuiltLibrary("ZVAIDPTD.so"); }

template <class... Args>
int call(const char* name, Args*... args) {
  return tabtest::CallExport(library(), name, args...);
}

template <size_t N>
void put(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text);
}

DirectoryRecord Entry(const char* account, const char* id = "", const char* name = "", const char* mail = "",
                      int32_t type = -1, const char* locator = "") {
  DirectoryRecord r{};
  put(r.Account, account);
  put(r.DirectoryEntryID, id);
  put(r.DisplayName, name);
  put(r.MailAddress, mail);
  r.EntryType = type;
  put(r.DirectoryLocatorID, locator);
  return r;
}

class DirectoryTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
  }
  static std::string path() { return ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB"); }
  static std::string table() { return ReadBytes(path()); }
  static void plant(std::string_view bytes) { WriteBytes(path(), bytes); }

  // Display names of every entry a find with this query returns.
  static std::vector<std::string> findAll(const DirectoryRecord& query) {
    std::vector<std::string> names;
    DirectoryRecord record = query;
    for (int more = call("DirectoryFindFirst", &record); more == 1; more = call("DirectoryFindNext", &record)) {
      names.push_back(record.DisplayName);
      record = query;
    }
    return names;
  }
};

constexpr char kFourPeople[] =
    "A1.MAI\t0\tJohn Smith\tMain\tVCF://1\t[SMTP:john@example.com]\r\n"
    "A2.MAI\t0\tjohnny smithers\tMain\tVCF://2\t[SMTP:johnny@example.org]\r\n"
    "A3.MAI\t1\tSam Smith\tMain\t\t[SMTP:sam@example.com]\r\n"
    "A4.MAI\t0\tAnna Jones\tMain\tLDAP://4\t[SF:Main/anna]";

TEST_F(DirectoryTable, AddWritesSixColumnsAndGivesAMissingIdANewMaiName) {
  DirectoryRecord first = Entry("Main", "", "Ann Smith", "[SMTP:ann@example.com]", 0, "VCF://x");
  ASSERT_EQ(call("DirectoryAdd", &first), 1);
  std::string id = first.DirectoryEntryID;
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id.substr(32), ".MAI");
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), 32u);
  EXPECT_EQ(table(), id + "\t0\tAnn Smith\tMain\tVCF://x\t[SMTP:ann@example.com]");

  // Now the record carries its id: the same id is a duplicate whatever else differs.
  DirectoryRecord again = first;
  put(again.DisplayName, "Someone Else");
  EXPECT_EQ(call("DirectoryAdd", &again), 0);

  DirectoryRecord second = Entry("MAIN", "B.VCF", "Bob", "[SMTP:bob@example.com]", 0);
  ASSERT_EQ(call("DirectoryAdd", &second), 1);
  EXPECT_STREQ(second.DirectoryEntryID, "B.VCF");
  EXPECT_EQ(table(), id + "\t0\tAnn Smith\tMain\tVCF://x\t[SMTP:ann@example.com]\r\nB.VCF\t0\tBob\tMAIN\t\t[SMTP:bob@example.com]");

  // Without an id, a duplicate is a line that matches every other given field.
  DirectoryRecord sameBob = Entry("Main", "", "bob", "", 0);
  DirectoryRecord beforeSameBob = sameBob;
  EXPECT_EQ(call("DirectoryAdd", &sameBob), 0);
  EXPECT_EQ(memcmp(&sameBob, &beforeSameBob, sizeof sameBob), 0);
}

TEST_F(DirectoryTable, EveryCallNeedsAValidAccount) {
  plant(kFourPeople);
  std::string before = table();
  for (const char* account : {"", "..", "Main/../Other", "Main\\x"}) {
    SCOPED_TRACE(account);
    DirectoryRecord record = Entry(account, "NEW.MAI", "New");
    EXPECT_EQ(call("DirectoryAdd", &record), 0);
    EXPECT_EQ(call("DirectoryGet", &record), 0);
    EXPECT_EQ(call("DirectoryFindFirst", &record), 0);
    EXPECT_EQ(call("DirectoryRemove", &record), 0);
    EXPECT_EQ(call("DirectoryEdit", &record, &record), 0);
    EXPECT_EQ(call("GetLength", &record), 0);
  }
  EXPECT_EQ(table(), before);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/DIRECTORY.TAB")));

  // A missing postoffice folder is a missing table, not a long wait.
  DirectoryRecord elsewhere = Entry("Nowhere", "X.MAI");
  EXPECT_EQ(call("DirectoryAdd", &elsewhere), 0);
  EXPECT_EQ(call("GetLength", &elsewhere), -1);
}

TEST_F(DirectoryTable, FindsCompareDisplayNamesAndAddressesAsPatterns) {
  plant(kFourPeople);
  auto byName = [](const char* pattern) {
    return findAll(Entry("Main", "", pattern));
  };
  EXPECT_EQ(byName("SMITH"), (std::vector<std::string>{"John Smith", "Sam Smith"}));
  EXPECT_EQ(byName("john*"), (std::vector<std::string>{"John Smith", "johnny smithers"}));
  EXPECT_EQ(byName("*smith"), (std::vector<std::string>{"John Smith"}));
  EXPECT_EQ(findAll(Entry("Main", "", "", "*@example.com]")), (std::vector<std::string>{"John Smith", "Sam Smith"}));
  EXPECT_EQ(findAll(Entry("Main", "", "", "", 1)), (std::vector<std::string>{"Sam Smith"}));
  EXPECT_EQ(findAll(Entry("main", "a4.mai")), (std::vector<std::string>{"Anna Jones"}));

  // Get compares exactly: a word of the name is not the name.
  DirectoryRecord word = Entry("Main", "", "smith");
  EXPECT_EQ(call("DirectoryGet", &word), 0);
  DirectoryRecord exact = Entry("Main", "", "sam smith");
  ASSERT_EQ(call("DirectoryGet", &exact), 1);
  EXPECT_STREQ(exact.DirectoryEntryID, "A3.MAI");
  EXPECT_EQ(exact.EntryType, 1);
  EXPECT_STREQ(exact.MailAddress, "[SMTP:sam@example.com]");
}

TEST_F(DirectoryTable, SetPositionMovesTheCursorAndGetLengthCounts) {
  plant(kFourPeople);
  int32_t position = 3;
  EXPECT_EQ(call("SetPosition", &position), 1);
  DirectoryRecord next = Entry("Main");
  ASSERT_EQ(call("DirectoryFindNext", &next), 1);
  EXPECT_STREQ(next.DisplayName, "Anna Jones");
  next = Entry("Main");
  EXPECT_EQ(call("DirectoryFindNext", &next), 0);

  struct LengthCase {
    DirectoryRecord query;
    int count;
  };
  const LengthCase cases[] = {
      {Entry("Main"), 4},
      {Entry("Main", "", "j*"), 2},
      {Entry("Main", "", "s*"), 1},
      {Entry("Main", "A*"), 4},
      {Entry("Main", "", "", "", 0), 3},
      {Entry("Main", "", "", "[SF:Main/anna]"), 1},
      {Entry("Main", "", "", "*@example.com]"), 0},  // the address compares exactly here
  };
  for (const auto& c : cases) {
    DirectoryRecord query = c.query;
    EXPECT_EQ(call("GetLength", &query), c.count) << query.DisplayName << "|" << query.DirectoryEntryID;
  }
  int32_t ignored = 0;
  EXPECT_EQ(call("DirectoryFindClose", &ignored), 1);
}

TEST_F(DirectoryTable, EditRewritesMatchingLinesAndRemoveDropsThem) {
  plant(kFourPeople);
  DirectoryRecord match = Entry("Main", "A2.MAI");
  DirectoryRecord values = Entry("Main", "A2.MAI", "John Smithers", "[SMTP:js@example.org]", 0, "VCF://2");
  EXPECT_EQ(call("DirectoryEdit", &match, &values), 1);
  EXPECT_EQ(table(),
            "A1.MAI\t0\tJohn Smith\tMain\tVCF://1\t[SMTP:john@example.com]\r\n"
            "A2.MAI\t0\tJohn Smithers\tMain\tVCF://2\t[SMTP:js@example.org]\r\n"
            "A3.MAI\t1\tSam Smith\tMain\t\t[SMTP:sam@example.com]\r\n"
            "A4.MAI\t0\tAnna Jones\tMain\tLDAP://4\t[SF:Main/anna]");
  std::string edited = table();

  DirectoryRecord nobody = Entry("Main", "ZZ.MAI");
  EXPECT_EQ(call("DirectoryEdit", &nobody, &values), 1);
  EXPECT_EQ(table(), edited);
  DirectoryRecord injected = values;
  put(injected.DisplayName, "Two\r\nLines");
  EXPECT_EQ(call("DirectoryEdit", &match, &injected), 0);
  EXPECT_EQ(table(), edited);

  DirectoryRecord typeZero = Entry("Main", "", "", "", 0);
  EXPECT_EQ(call("DirectoryRemove", &typeZero), 1);
  EXPECT_EQ(table(), "A3.MAI\t1\tSam Smith\tMain\t\t[SMTP:sam@example.com]");
  EXPECT_EQ(call("DirectoryRemove", &typeZero), 0);
}

// Steps over one directory, each with what it must return; run alone and
// inside a change batch (where the table's indexes by id and by mail
// address pick the lines) they must give the same results and bytes.
constexpr char kKeyedSeed[] =
    "D1.MAI\t0\tAnn\tMain\t\t[SMTP:ann@x.com]\r\n"
    "D2.MAI\t0\tBob\tMain\t\t[SMTP:BOB@x.com]\r\n"
    "\r\n"
    "D3.MAI\t1\tAnn Again\tMain\t\t[SMTP:Ann@X.com]";

struct DirectoryStep {
  char what;  // 'a' add, 'e' edit, 'r' remove, 'g' get
  const char* id;
  const char* name;
  const char* mail;
  int32_t type;
  int result;
  const char* found = "";  // 'g': the id and mail address found; 'e': the new id
  const char* newMail = "";
};

constexpr DirectoryStep kDirectorySteps[] = {
    {'g', "", "", "[smtp:ANN@x.com]", -1, 1, "D1.MAI [SMTP:ann@x.com]"},  // a later line of the key differs
    {'a', "", "ann", "[SMTP:ann@X.COM]", 0, 0},                             // a duplicate in another case
    {'a', "", "Ann", "[SMTP:ann@x.com]", 1, 1},                             // same address, another type
    {'a', "d2.mai", "Zed", "[SMTP:zed@x.com]", 0, 0},                       // the id is there
    {'a', "D4.MAI", "Bob", "[SMTP:bob@x.com]", 0, 1},                       // an address twice, new id
    {'e', "", "", "[SMTP:Bob@X.com]", -1, 1, "D5.MAI", "[SMTP:carol@x.com]"},  // two lines change both keys
    {'g', "", "", "[SMTP:bob@x.com]", -1, 0},
    {'g', "", "", "[SMTP:CAROL@x.com]", -1, 1, "D5.MAI [SMTP:carol@x.com]"},
    {'g', "d5.MAI", "", "", -1, 1, "D5.MAI [SMTP:carol@x.com]"},
    {'a', "D2.MAI", "Bob", "[SMTP:bob@x.com]", 0, 1},                       // the old id is free again
    {'a', "", "Bob", "[SMTP:bob@x.com]", 0, 0},                             // a duplicate of the line just added
    {'e', "d1.MAI", "", "", -1, 1, "D1.MAI", "[SMTP:dave@x.com]"},          // by id, the address changes
    {'g', "D1.mai", "", "", -1, 1, "D1.MAI [SMTP:dave@x.com]"},
    {'g', "", "", "[SMTP:ann@x.com]", -1, 1, "D3.MAI [SMTP:Ann@X.com]"},
    {'r', "", "", "[SMTP:carol@x.com]", -1, 1},                             // a removal of two lines
    {'g', "", "", "[SMTP:carol@x.com]", -1, 0},
    {'g', "d4.mai", "", "", -1, 0},
    {'a', "D4.MAI", "Carol", "[SMTP:carol@x.com]", 0, 1},
    {'g', "", "", "[SMTP:DAVE@X.COM]", -1, 1, "D1.MAI [SMTP:dave@x.com]"},
    {'g', "", "", "[SMTP:carol@x.com]", -1, 1, "D4.MAI [SMTP:carol@x.com]"},
};

void runDirectorySteps(bool inBatch) {
  for (size_t n = 0; n < std::size(kDirectorySteps); ++n) {
    const DirectoryStep& step = kDirectorySteps[n];
    SCOPED_TRACE("step " + std::to_string(n + 1) + (inBatch ? " in the batch" : " alone"));
    DirectoryRecord record = Entry("Main", step.id, step.name, step.mail, step.type);
    switch (step.what) {
      case 'a':
        EXPECT_EQ(call("DirectoryAdd", &record), step.result);
        break;
      case 'e': {
        DirectoryRecord values = Entry("Main", step.found, "Edited", step.newMail, 0);
        EXPECT_EQ(call("DirectoryEdit", &record, &values), step.result);
        break;
      }
      case 'r':
        EXPECT_EQ(call("DirectoryRemove", &record), step.result);
        break;
      case 'g':
        ASSERT_EQ(call("DirectoryGet", &record), step.result);
        if (step.result == 1) {
          EXPECT_EQ(std::string(record.DirectoryEntryID) + " " + record.MailAddress, step.found);
        }
        break;
    }
  }
}

// The table with the ids an add made up written as "new".
std::string withNewIds(const std::string& bytes) {
  return std::regex_replace(bytes, std::regex("[0-9A-F]{32}\\.MAI"), "new");
}

TEST_F(DirectoryTable, KeyedStepsInABatchWriteWhatSingleStepsWrite) {
  plant(kKeyedSeed);
  runDirectorySteps(false);
  const std::string single = withNewIds(table());
  EXPECT_EQ(single,
            "D1.MAI\t0\tEdited\tMain\t\t[SMTP:dave@x.com]\r\n"
            "\r\n"
            "D3.MAI\t1\tAnn Again\tMain\t\t[SMTP:Ann@X.com]\r\n"
            "new\t1\tAnn\tMain\t\t[SMTP:ann@x.com]\r\n"
            "D2.MAI\t0\tBob\tMain\t\t[SMTP:bob@x.com]\r\n"
            "D4.MAI\t0\tCarol\tMain\t\t[SMTP:carol@x.com]");

  plant(kKeyedSeed);
  zv::batch::Scope batch;
  runDirectorySteps(true);
  EXPECT_EQ(table(), kKeyedSeed);
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(withNewIds(table()), single);
}

}  // namespace
