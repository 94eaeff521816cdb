// ZVAIPCDB over SQLite: accounts and their download-history files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/files.h"
#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

std::string mailRoot() { return tabtest::HomeDirectory() + "/mail"; }

void* pcdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Connectors\\POP\\Providers\\Configuration");
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Connectors\\SF", "Mail Root Directory", mailRoot());
    return tabtest::BuiltLibrary("ZVAIPCDB.so");
  }();
  return library;
}

template <class... Args>
int call(const char* name, Args*... args) {
  return CallExport(pcdb(), name, args...);
}

POPRetrieverRecord Account(const char* server, const char* user, int32_t port = 110) {
  POPRetrieverRecord r{};
  std::snprintf(r.LocalPostoffice, sizeof r.LocalPostoffice, "%s", "main");
  std::snprintf(r.LocalMailbox, sizeof r.LocalMailbox, "%s", "bob");
  std::snprintf(r.MailServer, sizeof r.MailServer, "%s", server);
  std::snprintf(r.UserName, sizeof r.UserName, "%s", user);
  std::snprintf(r.Password, sizeof r.Password, "%s", "remote'pw");
  r.Port = port;
  r.Status = 1;
  r.APOP = 0;
  r.LeaveOnServer = 1;
  r.DownloadNewOnly = 1;
  r.CheckEvery = 10;
  r.LastUsed = 0;
  return r;
}

std::string historyFile(const POPRetrieverRecord& r, const char* extension) {
  return mailRoot() + "/main/mailroot/bob/" + r.DownloadedMessagesFile + extension;
}

void makeHistory(const POPRetrieverRecord& r) {
  for (const char* ext : {".TAB", ".BLK", ".TMP"}) tabtest::WriteBytes(historyFile(r, ext), "x");
}

bool hasHistory(const POPRetrieverRecord& r) { return tabtest::FileExists(historyFile(r, ".TAB")); }

class PopRetrievalDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    pcdb();
    odbctest::EmptyTables();
  }
};

TEST_F(PopRetrievalDatabase, AccountsGetTheirOwnHistoryAndKeepThePasswordScrambled) {
  POPRetrieverRecord a = Account("pop.one", "bob");
  POPRetrieverRecord b = Account("pop.two", "bob", 995);
  std::snprintf(a.DownloadedMessagesFile, sizeof a.DownloadedMessagesFile, "%s", "../../evil");
  ASSERT_EQ(call("POPRetreiverAdd", &a), 1);
  ASSERT_EQ(call("POPRetreiverAdd", &b), 1);
  EXPECT_STRNE(a.DownloadedMessagesFile, "../../evil");
  EXPECT_STRNE(a.DownloadedMessagesFile, b.DownloadedMessagesFile);
  EXPECT_STREQ(a.Password, "remote'pw");
  EXPECT_EQ(odbctest::Count("POPC", "Password LIKE '%remote%'"), 0);

  // Get never filters by Port; a find does.
  POPRetrieverRecord get = Account("pop.two", "bob", 110);
  ASSERT_EQ(call("POPRetreiverGet", &get), 1);
  EXPECT_EQ(get.Port, 995);
  EXPECT_STREQ(get.Password, "remote'pw");
  EXPECT_STREQ(get.DownloadedMessagesFile, b.DownloadedMessagesFile);
  POPRetrieverRecord find = Account("", "", 995);
  ASSERT_EQ(call("POPRetreiverFindFirst", &find), 1);
  EXPECT_STREQ(find.MailServer, "pop.two");
  EXPECT_EQ(call("POPRetreiverFindNext", &find), 0);
}

TEST_F(PopRetrievalDatabase, HistoryGoesOnlyWhenTheRemoteMailboxChangesOrTheAccountGoes) {
  POPRetrieverRecord a = Account("pop.one", "bob");
  ASSERT_EQ(call("POPRetreiverAdd", &a), 1);
  makeHistory(a);

  struct Step {
    const char* server;
    const char* user;
    bool kept;
  } steps[] = {{"pop.one", "bob", true}, {"pop.one", "BOB", true}, {"pop.other", "BOB", false}};
  for (const Step& s : steps) {
    makeHistory(a);
    POPRetrieverRecord current = Account("", "");
    current.LocalPostoffice[0] = current.LocalMailbox[0] = '\0';
    POPRetrieverRecord values = Account(s.server, s.user);
    values.CheckEvery = 30;
    ASSERT_EQ(call("POPRetreiverEdit", &current, &values), 1) << s.server << " " << s.user;
    EXPECT_EQ(hasHistory(a), s.kept) << s.server << " " << s.user;
  }
  POPRetrieverRecord stored = Account("", "");
  ASSERT_EQ(call("POPRetreiverGet", &stored), 1);
  EXPECT_EQ(stored.CheckEvery, 30);
  EXPECT_STREQ(stored.DownloadedMessagesFile, a.DownloadedMessagesFile);  // an Edit never renames it

  makeHistory(a);
  POPRetrieverRecord remove = Account("", "");
  ASSERT_EQ(call("POPRetreiverRemove", &remove), 1);
  EXPECT_FALSE(hasHistory(a));
  EXPECT_FALSE(tabtest::FileExists(historyFile(a, ".BLK")));
  EXPECT_EQ(odbctest::Count("POPC"), 0);
  POPRetrieverRecord again = Account("", "");
  EXPECT_EQ(call("POPRetreiverRemove", &again), 0);  // an empty table
}

}  // namespace
