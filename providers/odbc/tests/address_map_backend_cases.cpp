// ZVAIAMDB over SQLite: the two match rules of the address maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/change_batch.h"

#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

void* amdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Providers\\Address Map");
    return tabtest::BuiltLibrary("ZVAIAMDB.so");
  }();
  return library;
}

template <class... Args>
int call(const char* name, Args*... args) {
  return CallExport(amdb(), name, args...);
}

AddressMapRecord Map(const char* account, const char* source, const char* destination = "", int32_t status = -1,
                     const char* scope = "") {
  AddressMapRecord r{};
  std::snprintf(r.Account, sizeof r.Account, "%s", account);
  std::snprintf(r.SourceAddress, sizeof r.SourceAddress, "%s", source);
  std::snprintf(r.DestinationAddress, sizeof r.DestinationAddress, "%s", destination);
  std::snprintf(r.Scope, sizeof r.Scope, "%s", scope);
  r.Status = status;
  return r;
}

class AddressMapDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    amdb();
    odbctest::EmptyTables();
    struct Row {
      const char* account;
      const char* source;
      int32_t status;
    } rows[] = {{"main", "[SMTP:o'neil@x]", 1}, {"main", "[SMTP:ann@x]", 2}, {"main", "[SMTP:a_b@y]", 1},
                {"other", "[SMTP:ann@x]", 1}};
    for (const Row& row : rows) {
      AddressMapRecord r = Map(row.account, row.source, "[SF:main/box]", row.status, "S");
      ASSERT_EQ(call("AddressMapAdd", &r), 1);
    }
  }
};

TEST_F(AddressMapDatabase, GetFiltersByStatusOnlyForTwoAndKeepsQuotes) {
  struct Case {
    const char* account;
    const char* source;
    int32_t status;
    int result;
  } cases[] = {
      {"main", "[SMTP:o'neil@x]", 1, 1},  {"main", "[SMTP:o'neil@x]", 2, 0}, {"main", "[SMTP:ann@x]", 2, 1},
      {"(Nil)", "[SMTP:o'neil@x]", -1, 1}, {"main", "[SMTP:*@x]", -1, 0},    {"third", "", -1, 0},
  };
  for (const Case& c : cases) {
    AddressMapRecord r = Map(c.account, c.source, "", c.status);
    EXPECT_EQ(call("AddressMapGet", &r), c.result) << c.account << " " << c.source << " " << c.status;
    if (c.result == 1) {
      EXPECT_STREQ(r.DestinationAddress, "[SF:main/box]");
    }
  }
}

TEST_F(AddressMapDatabase, RemovePatternsNeedAnAccountAndOnlyStarIsAWildcard) {
  AddressMapRecord literal = Map("", "[SMTP:*@x]");
  EXPECT_EQ(call("AddressMapRemove", &literal), 0);  // compared as it is: no row
  AddressMapRecord underscore = Map("main", "[SMTP:a_b@*]", "", 0);
  EXPECT_EQ(call("AddressMapRemove", &underscore), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP"), 3);
  AddressMapRecord pattern = Map("main", "[SMTP:*@x]", "", 0);
  EXPECT_EQ(call("AddressMapRemove", &pattern), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP"), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "Account='other'"), 1);
}

TEST_F(AddressMapDatabase, EditWithoutMatchChangesEveryRowAndFindsRunInIdOrder) {
  AddressMapRecord everything = Map("", "");
  AddressMapRecord values = Map("main", "[SMTP:same@x]", "[SF:main/all]", -1, "T");
  EXPECT_EQ(call("AddressMapEdit", &everything, &values), 1);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "Scope='T' AND Status IN (1,2)"), 4);

  AddressMapRecord find = Map("main", "");
  int rows = 0;
  for (int r = call("AddressMapFindFirst", &find); r == 1; r = call("AddressMapFindNext", &find)) ++rows;
  EXPECT_EQ(rows, 4);
}


// Every map as text, in ID order.
std::vector<std::string> mapRows() {
  std::vector<std::string> rows;
  AddressMapRecord row = Map("", "");
  for (int r = call("AddressMapFindFirst", &row); r == 1; r = call("AddressMapFindNext", &row)) {
    rows.push_back(std::string(row.Account) + "|" + row.SourceAddress + "|" + row.DestinationAddress + "|" +
                   row.Scope + "|" + std::to_string(row.Status));
    row = Map("", "");
  }
  return rows;
}

int edit(const std::string& source, const std::string& renamed, const char* destination = "") {
  AddressMapRecord match = Map("main", source.c_str(), destination);
  AddressMapRecord values = Map("main", renamed.c_str(), "[SF:main/box]", 1, "S");
  return call("AddressMapEdit", &match, &values);
}

// Held edits of many maps, sent together in a batch, leave every row as the
// same edits one by one: those that follow each other (a map renamed to
// what a later edit matches), two that match one row (the letters' case
// apart), one that matches two rows, one that matches none, trailing blanks,
// a long value and one not plain ASCII.
TEST_F(AddressMapDatabase, HeldEditsOfManyMapsEndAsOneByOne) {
  const std::string longName = "[SMTP:" + std::string(900, 'l') + "@old.x]";
  auto seed = [&] {
    odbctest::EmptyTables();
    std::vector<std::string> sources;
    for (int n = 0; n < 60; ++n) sources.push_back("[SMTP:u" + std::to_string(n) + "@old.x]");
    for (const char* other : {"[SMTP:twin@old.x]", "[SMTP:twin@old.x]", "[SMTP:pad@old.x]  ", "[SMTP:Mixed@Old.x]"})
      sources.push_back(other);
    sources.push_back(longName);
    for (const std::string& source : sources) {
      AddressMapRecord r = Map("main", source.c_str(), "[SF:main/box]", 1, "S");
      ASSERT_EQ(call("AddressMapAdd", &r), 1);
    }
  };
  auto flush = [] {
    AddressMapRecord probe = Map("main", "[SMTP:none@x]");
    call("AddressMapGet", &probe);  // a read of the table sends what is held
  };
  auto run = [&] {
    std::vector<int> answers;
    for (int n = 0; n < 30; ++n)
      answers.push_back(edit("[SMTP:u" + std::to_string(n) + "@old.x]", "[SMTP:u" + std::to_string(n) + "@new.x]"));
    answers.push_back(edit("[SMTP:twin@old.x]", "[SMTP:twin@new.x]"));
    answers.push_back(edit("[SMTP:pad@old.x]", "[SMTP:pad@new.x]  "));
    answers.push_back(edit("[SMTP:nobody@old.x]", "[SMTP:nobody@new.x]"));
    answers.push_back(edit(longName, "[SMTP:" + std::string(1000, 'n') + "@new.x]"));
    flush();
    // u40 becomes u41, then u41 (both rows) becomes u41@new.
    answers.push_back(edit("[SMTP:u40@old.x]", "[SMTP:u41@old.x]"));
    for (int n = 42; n < 50; ++n)
      answers.push_back(edit("[SMTP:u" + std::to_string(n) + "@old.x]", "[SMTP:u" + std::to_string(n) + "@new.x]"));
    answers.push_back(edit("[SMTP:u41@old.x]", "[SMTP:u41@new.x]"));
    flush();
    // The second matches what the first left, the letters' case apart.
    answers.push_back(edit("[SMTP:MIXED@old.X]", "[SMTP:first@new.x]"));
    answers.push_back(edit("[SMTP:mixed@old.x]", "[SMTP:second@new.x]"));
    answers.push_back(edit("[SMTP:u50@old.x]", "[SMTP:u50@new.x]"));
    flush();
    answers.push_back(edit("[SMTP:u51@old.x]", "[SMTP:\xc3\xa9t\xc3\xa9@new.x]"));
    answers.push_back(edit("[SMTP:u52@old.x]", "[SMTP:u52@new.x]"));
    return answers;
  };
  seed();
  const std::vector<int> oneByOneAnswers = run();
  const std::vector<std::string> oneByOne = mapRows();
  seed();
  const bool mariadb = std::getenv("ZV_TEST_MARIADB_SOCKET") != nullptr;
  const char* joined = "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME='COM_UPDATE_MULTI'";
  const int64_t joinedBefore = mariadb ? odbctest::Number(joined) : 0;
  zv::batch::Scope batch;
  const std::vector<int> batchAnswers = run();
  // A held edit answers 1 even where it matches no row.
  if (!mariadb) {
    EXPECT_EQ(batchAnswers, oneByOneAnswers);
  }
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(mapRows(), oneByOne);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "SourceAddress='[SMTP:u41@new.x]'"), 2);
  EXPECT_EQ(odbctest::Count("ADDRESS_MAP", "SourceAddress='[SMTP:twin@new.x]'"), 2);
  // Over the server the plain runs went as joined statements.
  if (mariadb) {
    EXPECT_GT(odbctest::Number(joined), joinedBefore);
  }
}

// A walk in a batch that edits every map it meets, well past the edits
// written while it goes on (an edit of what an earlier part made among
// them): the rows end as the edits one by one leave them, and the
// database's refusal of one edit, in any part, fails the whole batch and
// leaves every row as it was.
TEST_F(AddressMapDatabase, AWalkEditingEveryMapInABatchIsAllOrNothing) {
  constexpr int kMaps = 4500;
  const auto source = [](int n, const char* domain) {
    return "[SMTP:u" + std::to_string(n) + "@" + domain + "]";
  };
  const bool mariadb = std::getenv("ZV_TEST_MARIADB_SOCKET") != nullptr;
  const char* joined = "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME='COM_UPDATE_MULTI'";
  // The edit refused (-1: none): in the first part written, in a later one
  // and the last edit, written at the commit.
  for (const int refused : {-1, 100, 3000, kMaps - 1}) {
    SCOPED_TRACE(refused);
    odbctest::EmptyTables();
    {
      zv::batch::Scope seed;
      for (int n = 0; n < kMaps; ++n) {
        AddressMapRecord r = Map("main", source(n, "old.x").c_str(), "[SF:main/box]", 1, "S");
        ASSERT_EQ(call("AddressMapAdd", &r), 1);
      }
      ASSERT_TRUE(seed.Commit());
    }
    const std::vector<std::string> before = mapRows();
    ASSERT_EQ(before.size(), static_cast<size_t>(kMaps));
    std::optional<odbctest::Refusal> refusal;
    if (refused >= 0) {
      refusal.emplace("ADDRESS_MAP", "SourceAddress", source(refused, "new.x"), "UPDATE");
      ASSERT_TRUE(refusal->ok());
    }
    const int64_t joinedBefore = mariadb ? odbctest::Number(joined) : 0;
    zv::batch::Scope batch;
    int walked = 0;
    AddressMapRecord row = Map("main", "");
    for (int r = call("AddressMapFindFirst", &row); r == 1; r = call("AddressMapFindNext", &row)) {
      ASSERT_EQ(std::string(row.SourceAddress), source(walked, "old.x"));
      edit(row.SourceAddress, source(walked, "new.x"), row.DestinationAddress);
      if (++walked == 2500) edit(source(10, "new.x"), source(10, "final.x"), "[SF:main/box]");
      row = Map("main", "");
    }
    EXPECT_EQ(walked, kMaps);
    if (refused >= 0) {
      EXPECT_FALSE(batch.Commit());
      EXPECT_EQ(mapRows(), before);
      continue;
    }
    EXPECT_TRUE(batch.Commit());
    std::vector<std::string> expected;
    for (int n = 0; n < kMaps; ++n)
      expected.push_back("main|" + source(n, n == 10 ? "final.x" : "new.x") + "|[SF:main/box]|S|1");
    EXPECT_EQ(mapRows(), expected);
    if (mariadb) {
      EXPECT_GT(odbctest::Number(joined), joinedBefore + 1);
    }
  }
}

}  // namespace
