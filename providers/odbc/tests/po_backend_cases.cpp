// ZVAIPODB over SQLite, loaded by name as the postoffice front loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/logging_hook.h"
#include "platform/change_batch.h"
#include "providers/interfaces/po_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;
using tabtest::Group;
using tabtest::Mailbox;
using tabtest::Member;
using tabtest::Postoffice;

void* podb() {
  static void* library = [] {
    odbctest::ConfigureArea("Connectors\\SF\\Providers\\Configuration");
    void* lib = tabtest::BuiltLibrary("ZVAIPODB.so");
    using SetLogging = int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t);
    auto setLogging = reinterpret_cast<SetLogging>(::dlsym(lib, "SetLoggingFunction"));
    if (setLogging) setLogging(0, odbctest::LogCapture::callback, 0, 0);
    return lib;
  }();
  return library;
}

template <class... Args>
int call(const char* name, Args*... args) {
  return CallExport(podb(), name, args...);
}

class PostofficeDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    podb();
    odbctest::EmptyTables();
    odbctest::LogCapture::clear();
  }
};

TEST_F(PostofficeDatabase, RecordsRoundTripWithQuotesAndMarkers) {
  const char* awkward = "O'Brien's \"office\"; DROP TABLE MAILBOX --";
  PostofficeRecord po = Postoffice(awkward, 3, awkward);
  EXPECT_EQ(call("PostofficeAdd", &po), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX"), 0);  // the table is still there

  PostofficeRecord byName = Postoffice(awkward, -1, "(Nil)");
  ASSERT_EQ(call("PostofficeGet", &byName), 1);
  EXPECT_STREQ(byName.Account, awkward);
  EXPECT_EQ(byName.Status, 3);

  MailboxRecord box = Mailbox(awkward, "it's me", 1, 2048, 1, "a'b@c");
  EXPECT_EQ(call("MailboxAdd", &box), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Size=0"), 1);
  MailboxRecord found = Mailbox("(Nil)", "it's me");
  found.Size = 77;
  ASSERT_EQ(call("MailboxGet", &found), 1);
  EXPECT_STREQ(found.Postoffice, awkward);
  EXPECT_STREQ(found.RedirectAddress, "a'b@c");
  EXPECT_EQ(found.SizeLimit, 2048);
  EXPECT_EQ(found.Size, 77);  // never read back

  // -1 leaves RedirectStatus alone; SizeLimit -1 is stored; an empty
  // redirect empties it.
  MailboxRecord match = Mailbox(awkward, "it's me");
  MailboxRecord values = Mailbox(awkward, "it's me", 0, -1, -1, "");
  EXPECT_EQ(call("MailboxEdit", &match, &values), 1);
  MailboxRecord after = Mailbox(awkward, "it's me");
  ASSERT_EQ(call("MailboxGet", &after), 1);
  EXPECT_EQ(after.RedirectStatus, 1);
  EXPECT_EQ(after.Status, 0);
  EXPECT_EQ(after.SizeLimit, -1);
  EXPECT_STREQ(after.RedirectAddress, "");

  MailboxRecord nobody = Mailbox(awkward, "nobody");
  EXPECT_EQ(call("MailboxGet", &nobody), 0);
}

TEST_F(PostofficeDatabase, DuplicatesAreAlreadyThereAndWritesThatTouchNothingFail) {
  PostofficeRecord po = Postoffice("main", 1, "main");
  EXPECT_EQ(call("PostofficeAdd", &po), 1);
  EXPECT_EQ(call("PostofficeAdd", &po), 1);
  EXPECT_EQ(odbctest::Count("POSTOFFICE"), 1);

  PostofficeRecord other = Postoffice("other", -1, "other");
  PostofficeRecord values = Postoffice("renamed", 2, "renamed");
  EXPECT_EQ(call("PostofficeEdit", &other, &values), 0);
  EXPECT_EQ(call("PostofficeRemove", &other), 0);
  PostofficeRecord nothing = Postoffice("", -1, "");
  EXPECT_EQ(call("PostofficeEdit", &nothing, &values), 0);  // no match fields: refused
  EXPECT_EQ(odbctest::Count("POSTOFFICE", "Name='main'"), 1);

  GroupRecord g = Group("main", "g@main", "g");
  GroupRecord gv = Group("main", "g@main", "g2");
  GroupRecord missing = Group("main", "x@main", "x");
  EXPECT_EQ(call("GroupEdit", &missing, &gv), -1);
  EXPECT_EQ(call("GroupRemove", &missing), -1);
  EXPECT_EQ(call("GroupGet", &missing), 0);
  EXPECT_EQ(call("GroupAdd", &g), 1);
  EXPECT_EQ(call("GroupEdit", &g, &gv), 1);
}

TEST_F(PostofficeDatabase, RemovingAPostofficeDeletesItsRowsEverywhereAndNoOthers) {
  for (const char* name : {"sales", "salesforce", "s_les"}) {
    PostofficeRecord po = Postoffice(name, 1, name);
    ASSERT_EQ(call("PostofficeAdd", &po), 1);
    MailboxRecord box = Mailbox(name, "bob");
    ASSERT_EQ(call("MailboxAdd", &box), 1);
    GroupRecord group = Group(name, "all@x", "all");
    ASSERT_EQ(call("GroupAdd", &group), 1);
    GroupMemberRecord member = Member(name, "all", "bob@x");
    ASSERT_EQ(call("GroupMemberAdd", &member), 1);
    std::string n = name;
    for (const std::string& statement :
         {"INSERT INTO OPTIONS (Scope,Query) VALUES (1,'" + n + "')",
          "INSERT INTO OPTIONS (Scope,Query) VALUES (2,'" + n + "/bob')",
          "INSERT INTO LIST (AccountName) VALUES ('" + n + "')",
          "INSERT INTO LIST_MEMBER (Postoffice) VALUES ('" + n + "')",
          "INSERT INTO DOMAIN (Account) VALUES ('" + n + "')",
          "INSERT INTO SMTP_BLACKLIST (Account) VALUES ('" + n + "')",
          "INSERT INTO SMTP_ACCESS (Account) VALUES ('" + n + "')",
          "INSERT INTO ADDRESS_MAP (Account) VALUES ('" + n + "')"})
      ASSERT_TRUE(odbctest::Execute(statement)) << statement;
  }
  // The wildcard in s_les is a plain character: sales keeps its rows.
  PostofficeRecord wild = Postoffice("s_les", -1, "s_les");
  EXPECT_EQ(call("PostofficeRemove", &wild), 1);
  PostofficeRecord sales = Postoffice("sales", -1, "sales");
  EXPECT_EQ(call("PostofficeRemove", &sales), 1);

  struct Where {
    const char* table;
    const char* column;
  } tables[] = {{"POSTOFFICE", "Account"},     {"MAILBOX", "Postoffice"},    {"PO_GROUP", "Postoffice"},
                {"GROUP_MEMBER", "Postoffice"}, {"LIST", "AccountName"},      {"LIST_MEMBER", "Postoffice"},
                {"DOMAIN", "Account"},          {"SMTP_BLACKLIST", "Account"}, {"SMTP_ACCESS", "Account"},
                {"ADDRESS_MAP", "Account"}};
  for (const Where& w : tables) {
    std::string column = w.column;
    EXPECT_EQ(odbctest::Count(w.table, column + " IN ('sales','s_les')"), 0) << w.table;
    EXPECT_EQ(odbctest::Count(w.table, column + "='salesforce'"), 1) << w.table;
  }
  EXPECT_EQ(odbctest::Count("OPTIONS"), 2);
  EXPECT_EQ(odbctest::Count("OPTIONS", "Query LIKE 'salesforce%'"), 2);

  // An empty Account removes from POSTOFFICE only.
  PostofficeRecord byName = Postoffice("salesforce", -1, "");
  EXPECT_EQ(call("PostofficeRemove", &byName), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX"), 1);
}

TEST_F(PostofficeDatabase, RemovingAMailboxTakesItsOptionsOnly) {
  ASSERT_TRUE(odbctest::Execute("INSERT INTO OPTIONS (Scope,Query) VALUES (2,'main/bob')"));
  ASSERT_TRUE(odbctest::Execute("INSERT INTO OPTIONS (Scope,Query) VALUES (2,'main/bobby')"));
  MailboxRecord bob = Mailbox("main", "bob");
  ASSERT_EQ(call("MailboxAdd", &bob), 1);
  EXPECT_EQ(call("MailboxRemove", &bob), 1);
  EXPECT_EQ(odbctest::Count("OPTIONS", "Query='main/bobby'"), 1);
  EXPECT_EQ(odbctest::Count("OPTIONS"), 1);
  EXPECT_EQ(call("MailboxRemove", &bob), 0);
}

TEST_F(PostofficeDatabase, EnumerationsPositionsAndCounts) {
  for (const char* name : {"delta", "alpha", "charlie", "bravo"}) {
    PostofficeRecord po = Postoffice(name, 0, name);
    ASSERT_EQ(call("PostofficeAdd", &po), 1);
    MailboxRecord box = Mailbox("main", name);
    ASSERT_EQ(call("MailboxAdd", &box), 1);
  }
  MailboxRecord elsewhere = Mailbox("other", "echo");
  ASSERT_EQ(call("MailboxAdd", &elsewhere), 1);

  std::string order;
  PostofficeRecord po = Postoffice("", -1, "");
  for (int r = call("PostofficeFindFirst", &po); r == 1; r = call("PostofficeFindNext", &po)) order += po.Name[0];
  EXPECT_EQ(order, "abcd");

  int32_t position = 2;
  ASSERT_EQ(call("PostofficeSetPosition", &position), 1);
  ASSERT_EQ(call("PostofficeFindNext", &po), 1);
  EXPECT_STREQ(po.Name, "charlie");
  position = 9;
  EXPECT_EQ(call("PostofficeSetPosition", &position), 0);

  MailboxRecord inMain = Mailbox("main", "");
  EXPECT_EQ(call("MailboxGetLength", &inMain), 4);
  PostofficeRecord all = Postoffice("", -1, "");
  EXPECT_EQ(call("PostofficeGetLength", &all), 4);

  // Rows from 1 in Mailbox order, within the match.
  MailboxRecord box = Mailbox("main", "");
  int32_t zero = 0, third = 3, first = 1, fifth = 5;
  EXPECT_EQ(call("MailboxGetByPosition", &box, &zero), 1);
  ASSERT_EQ(call("MailboxGetByPosition", &box, &third), 1);
  EXPECT_STREQ(box.Mailbox, "charlie");
  ASSERT_EQ(call("MailboxGetByPosition", &box, &first), 1);  // backwards: reopened
  EXPECT_STREQ(box.Mailbox, "alpha");
  EXPECT_EQ(call("MailboxGetByPosition", &box, &fifth), 0);

  // SetPosition(n) over every mailbox: the next FindNext gives row n+2.
  MailboxRecord closeIt = Mailbox("", "");
  EXPECT_EQ(call("MailboxFindClose", &closeIt), 1);
  int32_t one = 1;
  ASSERT_EQ(call("MailboxSetPosition", &one), 1);
  MailboxRecord next = Mailbox("", "");
  ASSERT_EQ(call("MailboxFindNext", &next), 1);
  EXPECT_STREQ(next.Mailbox, "charlie");

  // Groups page by ID; after the last the cursor stays put.
  for (const char* name : {"g1", "g2", "g3"}) {
    GroupRecord g = Group("main", (std::string(name) + "@main").c_str(), name);
    ASSERT_EQ(call("GroupAdd", &g), 1);
  }
  std::string groups;
  GroupRecord g = Group("main", "", "");
  for (int r = call("GroupFindFirst", &g); r == 1; r = call("GroupFindNext", &g)) groups += g.GroupName;
  EXPECT_EQ(groups, "g1g2g3");
  EXPECT_EQ(call("GroupFindNext", &g), 0);
  GroupRecord more = Group("main", "g4@main", "g4");
  ASSERT_EQ(call("GroupAdd", &more), 1);
  GroupRecord any = Group("", "", "");
  ASSERT_EQ(call("GroupFindNext", &any), 1);  // the match of FindFirst still holds
  EXPECT_STREQ(any.GroupName, "g4");
}

TEST_F(PostofficeDatabase, EachThreadHasItsOwnCursor) {
  for (const char* name : {"a", "b", "c"}) {
    GroupMemberRecord m = Member("main", "all", name);
    ASSERT_EQ(call("GroupMemberAdd", &m), 1);
  }
  GroupMemberRecord mine = Member("main", "all", "");
  ASSERT_EQ(call("GroupMemberFindFirst", &mine), 1);
  EXPECT_STREQ(mine.Address, "a");
  std::string seen;
  std::thread other([&] {
    GroupMemberRecord theirs = Member("main", "all", "");
    for (int r = call("GroupMemberFindFirst", &theirs); r == 1; r = call("GroupMemberFindNext", &theirs))
      seen += theirs.Address;
  });
  other.join();
  EXPECT_EQ(seen, "abc");
  GroupMemberRecord next = Member("main", "all", "");
  ASSERT_EQ(call("GroupMemberFindNext", &next), 1);
  EXPECT_STREQ(next.Address, "b");
}

// Another thread's removal and edit ahead of a walk show at its next step.
TEST_F(PostofficeDatabase, AWalkSeesWhatAnotherThreadChangesAheadOfIt) {
  for (const char* name : {"a", "b", "c", "d"}) {
    GroupMemberRecord m = Member("main", "all", name);
    ASSERT_EQ(call("GroupMemberAdd", &m), 1);
  }
  GroupMemberRecord row = Member("main", "all", "");
  ASSERT_EQ(call("GroupMemberFindFirst", &row), 1);
  EXPECT_STREQ(row.Address, "a");
  std::thread other([] {
    GroupMemberRecord removed = Member("main", "all", "b");
    EXPECT_EQ(call("GroupMemberRemove", &removed), 1);
    GroupMemberRecord match = Member("main", "all", "c");
    GroupMemberRecord values = Member("main", "all", "c2");
    EXPECT_EQ(call("GroupMemberEdit", &match, &values), 1);
  });
  other.join();
  std::string seen;
  for (int r = call("GroupMemberFindNext", &row); r == 1; r = call("GroupMemberFindNext", &row)) {
    seen += std::string(row.Address) + " ";
    row = Member("main", "all", "");
  }
  EXPECT_EQ(seen, "c2 d ");
}

TEST_F(PostofficeDatabase, ThreadsShareTheConnectionWithoutLosingRows) {
  constexpr int kThreads = 4, kEach = 20;
  std::vector<std::thread> threads;
  std::vector<int> seen(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      std::string group = "g" + std::to_string(t);
      for (int i = 0; i < kEach; ++i) {
        GroupMemberRecord m = Member("main", group.c_str(), ("m" + std::to_string(i) + "@x").c_str());
        if (call("GroupMemberAdd", &m) != 1) return;
      }
      GroupMemberRecord q = Member("main", group.c_str(), "");
      for (int r = call("GroupMemberFindFirst", &q); r == 1; r = call("GroupMemberFindNext", &q)) ++seen[t];
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], kEach) << t;
  EXPECT_EQ(odbctest::Count("GROUP_MEMBER"), kThreads * kEach);
}

// A walk over the group members that changes the table as it goes, as the
// console's moves and removals do: each FindNext returns the first member of
// the group after the last one returned, as the table is at that moment. The
// rows are kept in a model in the order of their IDs; at a few steps (around
// where a read of many rows at once would end) the walk removes, edits and
// adds rows ahead of itself, behind it and at the row it stands on.
class WalkModel {
 public:
  struct Row {
    std::string group, address;
    bool there = true;
  };

  void add(const std::string& group, const std::string& address) {
    GroupMemberRecord m = Member("main", group.c_str(), address.c_str());
    ASSERT_EQ(call("GroupMemberAdd", &m), 1) << address;
    rows_.push_back({group, address});
  }
  // A row past either end (see of) is left alone.
  void remove(size_t at) {
    if (at >= rows_.size()) return;
    GroupMemberRecord m = Member("main", rows_[at].group.c_str(), rows_[at].address.c_str());
    ASSERT_EQ(call("GroupMemberRemove", &m), 1) << rows_[at].address;
    rows_[at].there = false;
  }
  void edit(size_t at, const std::string& group, const std::string& address) {
    if (at >= rows_.size()) return;
    GroupMemberRecord match = Member("main", rows_[at].group.c_str(), rows_[at].address.c_str());
    GroupMemberRecord values = Member("main", group.c_str(), address.c_str());
    ASSERT_EQ(call("GroupMemberEdit", &match, &values), 1) << rows_[at].address;
    rows_[at] = {group, address};
  }
  // The row of the group `count` rows of it after `from` (or before it, for
  // a negative count); the row itself for 0; size() past either end.
  size_t of(const std::string& group, size_t from, int count) const {
    size_t at = from;
    for (int step = count > 0 ? 1 : -1; count != 0; count -= step) {
      do {
        if ((step < 0 && at == 0) || at + step >= rows_.size()) return rows_.size();
        at += step;
      } while (!rows_[at].there || rows_[at].group != group);
    }
    return at;
  }
  size_t size() const { return rows_.size(); }
  // What the next FindNext returns after the row at `last`: the address, or
  // "" at the end.
  std::string next(size_t& last) const {
    for (size_t at = last + 1; at < rows_.size(); ++at)
      if (rows_[at].there && rows_[at].group == "all") {
        last = at;
        return rows_[at].address;
      }
    return "";
  }
  size_t find(const std::string& address) const {
    for (size_t at = 0; at < rows_.size(); ++at)
      if (rows_[at].address == address) return at;
    return rows_.size();
  }

 private:
  std::vector<Row> rows_;
};

// What the walk changes at one step: one kind of change each, so that none
// hides another.
enum class WalkChange { RemoveNear, RemoveFar, EditAhead, JoinAhead, LeaveAhead, Add, RemoveBehind, EditCurrent };
struct WalkStep {
  int step;
  WalkChange change;
};

// The walk over "all" with the changes at the steps given; the returned
// addresses are checked against the model at every step.
void walkChangingAhead(WalkModel& model, const std::vector<WalkStep>& changes) {
  GroupMemberRecord row = Member("main", "all", "");
  int found = call("GroupMemberFindFirst", &row);
  size_t last = 0;
  for (int step = 0; found == 1; ++step) {
    const std::string address = row.Address;
    const size_t at = model.find(address);
    ASSERT_LT(at, model.size()) << address;
    last = at;
    const std::string tag = std::to_string(step);
    for (const WalkStep& change : changes) {
      if (change.step != step) continue;
      switch (change.change) {
        case WalkChange::RemoveNear: model.remove(model.of("all", at, 2)); break;
        case WalkChange::RemoveFar: model.remove(model.of("all", at, 300)); break;
        case WalkChange::EditAhead: model.edit(model.of("all", at, 3), "all", "edited" + tag + "@x"); break;
        case WalkChange::JoinAhead: model.edit(model.of("other", at, 4), "all", "joined" + tag + "@x"); break;
        case WalkChange::LeaveAhead: model.edit(model.of("all", at, 5), "other", "left" + tag + "@x"); break;
        case WalkChange::Add:  // seen at the end
          model.add("all", "added" + tag + "@x");
          model.add("other", "elsewhere" + tag + "@x");
          break;
        case WalkChange::RemoveBehind: model.remove(model.of("all", at, -1)); break;
        case WalkChange::EditCurrent: model.edit(at, "all", "current" + tag + "@x"); break;
      }
    }
    row = Member("main", "all", "");
    found = call("GroupMemberFindNext", &row);
    const std::string expected = model.next(last);
    ASSERT_EQ(found == 1 ? std::string(row.Address) : std::string(), expected) << "after step " << step;
  }
  EXPECT_EQ(found, 0);
}

// Seeds the model: members of "all" and "other" taking turns, more of them
// than one read of many rows brings.
void seedWalk(WalkModel& model, int each) {
  zv::batch::Scope batch;
  for (int n = 0; n < each; ++n) {
    model.add("all", "a" + std::to_string(n) + "@x");
    model.add("other", "o" + std::to_string(n) + "@x");
  }
  ASSERT_TRUE(batch.Commit());
}

// Every kind of change in turn, at the first steps, around where reads of
// many rows at once could end and close to the end.
const std::vector<WalkStep> kWalkChanges = [] {
  std::vector<WalkStep> steps;
  int kind = 0;
  for (int step : {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 30, 60, 120, 250, 251, 252, 253, 254, 255, 256, 257, 300, 400,
                   509, 510, 511, 512, 513, 514, 515, 516, 600, 700, 800, 850, 855, 860})
    steps.push_back({step, static_cast<WalkChange>(kind++ % 8)});
  steps.push_back({870, WalkChange::Add});
  return steps;
}();

TEST_F(PostofficeDatabase, AWalkSeesTheChangesItMakesAheadOfItself) {
  WalkModel model;
  seedWalk(model, 900);
  walkChangingAhead(model, kWalkChanges);
}

// The same walk in a change batch: its adds are held back and written later,
// and the walk sees them as it does outside one.
TEST_F(PostofficeDatabase, AWalkInABatchSeesTheChangesItMakesAheadOfItself) {
  WalkModel model;
  seedWalk(model, 900);
  zv::batch::Scope batch;
  walkChangingAhead(model, kWalkChanges);
  EXPECT_TRUE(batch.Commit());
  // Every change was kept.
  size_t last = static_cast<size_t>(-1);
  std::string expected;
  for (std::string address = model.next(last); !address.empty(); address = model.next(last)) expected += address + " ";
  std::string stored;
  GroupMemberRecord row = Member("main", "all", "");
  for (int r = call("GroupMemberFindFirst", &row); r == 1; r = call("GroupMemberFindNext", &row)) {
    stored += std::string(row.Address) + " ";
    row = Member("main", "all", "");
  }
  EXPECT_EQ(stored, expected);
  EXPECT_NE(stored.find("added" + std::to_string(kWalkChanges.back().step) + "@x"), std::string::npos);
}

TEST_F(PostofficeDatabase, AFailedStatementIsReportedAndTheNextCallWorks) {
  ASSERT_TRUE(odbctest::Execute("ALTER TABLE GROUP_MEMBER RENAME TO GROUP_MEMBER_AWAY"));
  GroupMemberRecord m = Member("main", "all", "x");
  EXPECT_EQ(call("GroupMemberAdd", &m), 0);
  ASSERT_TRUE(odbctest::Execute("ALTER TABLE GROUP_MEMBER_AWAY RENAME TO GROUP_MEMBER"));
  EXPECT_TRUE(odbctest::LogCapture::contains("ZV-IXXXX: Database Connection Failed, Native Error:"));
  EXPECT_EQ(call("GroupMemberAdd", &m), 1);
}

}  // namespace

namespace {

// A change batch is one transaction: nothing is seen from another connection
// before the commit, nothing is left after a dropped or failed batch.
void addMailboxes(const char* postoffice, int count) {
  for (int n = 0; n < count; ++n) {
    MailboxRecord box = Mailbox(postoffice, ("m" + std::to_string(n)).c_str(), 1, -1, 0);
    ASSERT_EQ(call("MailboxAdd", &box), 1) << n;
  }
}

TEST_F(PostofficeDatabase, AChangeBatchIsOneTransaction) {
  PostofficeRecord po = Postoffice("Batch", 1);
  ASSERT_EQ(call("PostofficeAdd", &po), 1);
  {
    zv::batch::Scope dropped;
    addMailboxes("Batch", 20);
    MailboxRecord last = Mailbox("Batch", "m19");
    EXPECT_EQ(call("MailboxGet", &last), 1);  // the batch's own reads see it
    EXPECT_EQ(odbctest::Count("MAILBOX"), 0);
  }
  EXPECT_EQ(odbctest::Count("MAILBOX"), 0);
  zv::batch::Scope batch;
  addMailboxes("Batch", 20);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(odbctest::Count("MAILBOX"), 20);
}

// What an import does line by line (is the mailbox there? if not, add it),
// with a mailbox there before, one named twice, one asked for in other
// letter case and counts on the way: the answers and the stored rows, in the
// order of the mailbox names.
std::vector<std::string> importTranscript(int lines) {
  std::vector<std::string> said;
  auto record = [&](const std::string& what, int answer) { said.push_back(what + "=" + std::to_string(answer)); };
  for (int n = 0; n < lines; ++n) {
    // Line 700 names the mailbox of line 300 again.
    const std::string name = "m" + std::to_string(n == 700 ? 300 : n);
    MailboxRecord asked = Mailbox("Batch", name.c_str());
    if (call("MailboxGet", &asked) == 1) {
      // Added again all the same: "already there", the row left alone.
      MailboxRecord again = Mailbox("Batch", name.c_str(), 1, -n, 0);
      record("there " + name, call("MailboxAdd", &again));
      continue;
    }
    MailboxRecord box = Mailbox("Batch", name.c_str(), 1, n, 0);
    record("add " + name, call("MailboxAdd", &box));
    if (n % 250 == 3) {
      // A held row asked for in capitals: as the database compares them.
      const std::string upper = "M" + std::to_string(n);
      MailboxRecord other = Mailbox("Batch", upper.c_str());
      record("get " + upper, call("MailboxGet", &other));
      MailboxRecord all = Mailbox("Batch", "");
      record("count", call("MailboxGetLength", &all));
    }
  }
  MailboxRecord row = Mailbox("Batch", "");
  for (int r = call("MailboxFindFirst", &row); r == 1; r = call("MailboxFindNext", &row)) {
    said.push_back(std::string(row.Postoffice) + "/" + row.Mailbox + " " + std::to_string(row.Status) + " " +
                   std::to_string(row.SizeLimit) + " " + std::to_string(row.RedirectStatus) + " " + row.RedirectAddress);
    row = Mailbox("Batch", "");
  }
  return said;
}

// A batch holds its adds back and writes many rows a statement: it answers
// and stores exactly what the adds one by one did, across several
// statements' worth of rows, with duplicates (one there before, one in the
// batch) in the middle of them.
TEST_F(PostofficeDatabase, ABatchedImportAnswersAndStoresAsOneByOne) {
  constexpr int kLines = 1100;
  auto fresh = [] {
    odbctest::EmptyTables();
    PostofficeRecord po = Postoffice("Batch", 1);
    EXPECT_EQ(call("PostofficeAdd", &po), 1);
    MailboxRecord before = Mailbox("Batch", "m7", 0, 5, 0);
    EXPECT_EQ(call("MailboxAdd", &before), 1);
  };
  fresh();
  const std::vector<std::string> oneByOne = importTranscript(kLines);
  fresh();
  zv::batch::Scope batch;
  const std::vector<std::string> batched = importTranscript(kLines);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(batched, oneByOne);
  EXPECT_EQ(odbctest::Count("MAILBOX"), kLines - 1);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='m7' AND SizeLimit=5 AND Status=0"), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='m300' AND SizeLimit=300"), 1);
}

// The database refuses the insert (or the update) of one mailbox name (not
// as a duplicate) while it lives.
class RefusedMailbox : public odbctest::Refusal {
 public:
  explicit RefusedMailbox(const std::string& name, const std::string& change = "INSERT")
      : Refusal("MAILBOX", "Mailbox", name, change) {}
};

TEST_F(PostofficeDatabase, AFailureHalfwayThroughABatchLeavesTheTablesAsTheyWere) {
  PostofficeRecord po = Postoffice("Batch", 1);
  ASSERT_EQ(call("PostofficeAdd", &po), 1);
  MailboxRecord kept = Mailbox("Batch", "kept", 1, 100, 0);
  ASSERT_EQ(call("MailboxAdd", &kept), 1);
  RefusedMailbox refused("m10");
  ASSERT_TRUE(refused.ok());
  // On its own the refused add answers 0 at once.
  MailboxRecord alone = Mailbox("Batch", "m10", 1, -1, 0);
  EXPECT_EQ(call("MailboxAdd", &alone), 0);

  // In a batch the adds are held back and written together: the refusal is
  // the batch's commit failing.
  zv::batch::Scope batch;
  MailboxRecord match = Mailbox("Batch", "kept");
  MailboxRecord values = Mailbox("Batch", "kept", 0, 999, -1);
  EXPECT_EQ(call("MailboxEdit", &match, &values), 1);
  for (int n = 0; n < 20; ++n) {
    MailboxRecord box = Mailbox("Batch", ("m" + std::to_string(n)).c_str(), 1, -1, 0);
    EXPECT_EQ(call("MailboxAdd", &box), 1) << n;
  }
  EXPECT_FALSE(batch.Commit());

  EXPECT_EQ(odbctest::Count("MAILBOX"), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='kept' AND SizeLimit=100 AND Status=1"), 1);
}

// A duplicate key is taken as the row being there already: it fails no batch.
TEST_F(PostofficeDatabase, ADuplicateInABatchFailsNothing) {
  PostofficeRecord po = Postoffice("Batch", 1);
  ASSERT_EQ(call("PostofficeAdd", &po), 1);
  zv::batch::Scope batch;
  addMailboxes("Batch", 3);
  MailboxRecord duplicate = Mailbox("Batch", "m1", 1, -1, 0);
  EXPECT_EQ(call("MailboxAdd", &duplicate), 1);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(odbctest::Count("MAILBOX"), 3);
}

// 10,000 adds are one transaction: the database's refusal of the last one
// takes back the 9,999 before it; without it all 10,000 are committed at once.
TEST_F(PostofficeDatabase, TenThousandAddsAreOneTransaction) {
  constexpr int kAdds = 10000;
  PostofficeRecord po = Postoffice("Batch", 1);
  ASSERT_EQ(call("PostofficeAdd", &po), 1);
  {
    RefusedMailbox refused("m" + std::to_string(kAdds - 1));
    ASSERT_TRUE(refused.ok());
    zv::batch::Scope batch;
    for (int n = 0; n < kAdds; ++n) {
      MailboxRecord box = Mailbox("Batch", ("m" + std::to_string(n)).c_str(), 1, -1, 0);
      ASSERT_EQ(call("MailboxAdd", &box), 1) << n;
    }
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(odbctest::Count("MAILBOX"), 0);
  }
  zv::batch::Scope batch;
  addMailboxes("Batch", kAdds);
  EXPECT_EQ(odbctest::Count("MAILBOX"), 0);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(odbctest::Count("MAILBOX"), kAdds);
}

// Every row of the postoffice "Batch" as text, in the order of the names.
std::vector<std::string> mailboxRows() {
  std::vector<std::string> rows;
  MailboxRecord row = Mailbox("Batch", "");
  for (int r = call("MailboxFindFirst", &row); r == 1; r = call("MailboxFindNext", &row)) {
    rows.push_back(std::string(row.Mailbox) + " " + std::to_string(row.Status) + " " + std::to_string(row.SizeLimit) +
                   " " + std::to_string(row.RedirectStatus));
    row = Mailbox("Batch", "");
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void freshMailboxes(int count) {
  odbctest::EmptyTables();
  PostofficeRecord po = Postoffice("Batch", 1);
  ASSERT_EQ(call("PostofficeAdd", &po), 1);
  addMailboxes("Batch", count);
}

int editLimit(int mailbox, int32_t limit) {
  const std::string name = "m" + std::to_string(mailbox);
  MailboxRecord match = Mailbox("Batch", name.c_str());
  MailboxRecord values = Mailbox("Batch", name.c_str(), -1, limit, -1);
  return call("MailboxEdit", &match, &values);
}

// Edits of one shape are held back and sent together: every read of the
// table in the batch sees them first, the commit stores them all.
TEST_F(PostofficeDatabase, ABatchReadsBackTheEditsItHolds) {
  constexpr int kEdits = 300;
  freshMailboxes(kEdits);
  zv::batch::Scope batch;
  for (int n = 0; n < kEdits; ++n) ASSERT_EQ(editLimit(n, 1000 + n), 1) << n;
  MailboxRecord one = Mailbox("Batch", "m123");
  ASSERT_EQ(call("MailboxGet", &one), 1);
  EXPECT_EQ(one.SizeLimit, 1123);
  // Held again after the read, then read by the open cursor.
  for (int n = 0; n < kEdits; ++n) ASSERT_EQ(editLimit(n, 2000 + n), 1) << n;
  MailboxRecord first = Mailbox("Batch", "m0");
  ASSERT_EQ(call("MailboxFindFirst", &first), 1);
  EXPECT_EQ(first.SizeLimit, 2000);
  EXPECT_EQ(odbctest::Count("MAILBOX", "SizeLimit>=1000"), 0);  // nothing seen outside before the commit
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(odbctest::Count("MAILBOX", "SizeLimit>=2000"), kEdits);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='m299' AND SizeLimit=2299"), 1);
}

// An edit the database refuses in the middle of a batch of edits fails the
// batch: every row stays as it was.
TEST_F(PostofficeDatabase, ARefusedEditAmongHeldEditsLeavesEveryRowAsBefore) {
  constexpr int kEdits = 300;
  freshMailboxes(kEdits);
  const std::vector<std::string> before = mailboxRows();
  RefusedMailbox refused("m150", "UPDATE");
  ASSERT_TRUE(refused.ok());
  zv::batch::Scope batch;
  // Held, the refused edit answers 1 and the commit fails; run at once, it
  // answers 0 and the batch fails all the same.
  for (int n = 0; n < kEdits; ++n) editLimit(n, 1000 + n);
  EXPECT_FALSE(batch.Commit());
  EXPECT_EQ(mailboxRows(), before);
  EXPECT_EQ(odbctest::Count("MAILBOX", "SizeLimit>=1000"), 0);
}

// Edits and removals of the same rows, in either order and between edits of
// other rows, leave the rows a run without a batch leaves.
TEST_F(PostofficeDatabase, EditsAndRemovalsOfOneRowInABatchEndAsOneByOne) {
  auto run = [] {
    std::vector<int> answers;
    for (int n = 0; n < 40; ++n) answers.push_back(editLimit(n, 500 + n));
    MailboxRecord gone = Mailbox("Batch", "m7");
    answers.push_back(call("MailboxRemove", &gone));  // after its edit
    MailboxRecord first = Mailbox("Batch", "m9");
    answers.push_back(call("MailboxRemove", &first));
    editLimit(9, 909);  // after its removal: matches nothing
    for (int n = 20; n < 30; ++n) answers.push_back(editLimit(n, 700 + n));
    MailboxRecord back = Mailbox("Batch", "m9", 1, 99, 0);
    answers.push_back(call("MailboxAdd", &back));
    answers.push_back(editLimit(9, 919));  // the row added again
    return answers;
  };
  freshMailboxes(40);
  const std::vector<int> oneByOneAnswers = run();
  const std::vector<std::string> oneByOne = mailboxRows();
  freshMailboxes(40);
  zv::batch::Scope batch;
  EXPECT_EQ(run(), oneByOneAnswers);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(mailboxRows(), oneByOne);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='m9' AND SizeLimit=919"), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='m7'"), 0);
}

// An edit that would make a second row of one key is "already there" and
// changes nothing, held among others or on its own: the rows around it
// take their edits all the same.
TEST_F(PostofficeDatabase, ADuplicateKeyAmongHeldEditsLeavesOnlyThatRow) {
  auto run = [] {
    std::vector<int> answers;
    for (int n = 0; n < 30; ++n) {
      const std::string name = "m" + std::to_string(n);
      // m12 would be renamed to m13, which is there.
      const std::string renamed = n == 12 ? "m13" : "r" + std::to_string(n);
      MailboxRecord match = Mailbox("Batch", name.c_str());
      MailboxRecord values = Mailbox("Batch", renamed.c_str(), -1, 100 + n, -1);
      answers.push_back(call("MailboxEdit", &match, &values));
    }
    return answers;
  };
  freshMailboxes(30);
  // m13 is renamed after m12's edit: the one by one run meets it still there.
  const std::vector<int> oneByOneAnswers = run();
  const std::vector<std::string> oneByOne = mailboxRows();
  freshMailboxes(30);
  zv::batch::Scope batch;
  EXPECT_EQ(run(), oneByOneAnswers);
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(mailboxRows(), oneByOne);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='m12' AND SizeLimit=-1"), 1);
  EXPECT_EQ(odbctest::Count("MAILBOX", "Mailbox='r29' AND SizeLimit=129"), 1);
}

}  // namespace
