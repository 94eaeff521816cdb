// zvpopc as a program: the command line, the start and stop lines, and the
// polls of its master thread over tab-delimited accounts (enabled accounts
// only, an account of a deleted mailbox removed, one of a disabled mailbox
// skipped and kept, no start without the postoffice backend, no account
// removed while the mailbox table cannot be read).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "connectors/popretrieval/tests/popc_test_support.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/events.h"
#include "testsupport/ports.h"

namespace {

using namespace popctest;

class RetrievalServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRetrievalConfiguration(); }
  void TearDown() override { service.stop(); }
  // Waits until the debug log holds `count` polls.
  bool polls(size_t count) {
    return WaitFor([&] { return Count(DebugLog(), "Polling for POP Retrieval\n") >= count; }, 20000);
  }
  RetrievalService service;
};

TEST_F(RetrievalServiceTest, PollsEnabledAccountsRemovesThoseOfDeletedMailboxesAndKeepsDisabledOnes) {
  WriteMailboxes({{"alice", 1}, {"bob", 0}, {"carol", 1}});
  // Nobody listens on the port: each fetch ends at the connection.
  const int closedPort = testsupport::FreePort();
  Account enabled;
  enabled.server = "127.0.0.1";
  enabled.port = closedPort;
  Account off = enabled;
  off.status = 0;
  off.server = "127.0.0.2";
  Account disabledMailbox = enabled;
  disabledMailbox.mailbox = "bob";
  disabledMailbox.server = "127.0.0.3";
  Account deletedMailbox = enabled;
  deletedMailbox.mailbox = "ghost";
  deletedMailbox.server = "127.0.0.4";
  WriteAccounts({off, deletedMailbox, disabledMailbox, enabled});

  ASSERT_TRUE(service.start()) << service.output();
  ASSERT_TRUE(polls(3)) << DebugLog();
  ASSERT_TRUE(WaitFor([] { return Count(DebugLog(), "Communications Error: Socket connection to 127.0.0.1") >= 2; },
                      10000));
  // Each poll says so of the disabled mailbox after its poll line.
  ASSERT_TRUE(WaitFor(
      [] { return Count(DebugLog(), "Could not retrieve email for bob because mailbox is disabled.\n") >= 3; },
      10000));
  EXPECT_EQ(service.stop(), 0);

  const std::string debug = DebugLog();
  for (const char* line : {"Service Starting\n", "POP Retrieval Service Version 1.1\n", "Service Loading Agents\n",
                           "Initalised Message Receiver Master Thread\n", "Service Completed Loading Agents\n",
                           "Service Stopped\n", "****************** LOG FILE STARTED",
                           "****************** LOG FILE CLOSED"})
    EXPECT_NE(debug.find(line), std::string::npos) << line;
  EXPECT_LT(debug.find("Service Completed Loading Agents"), debug.find("Service Stopped"));
  EXPECT_EQ(Count(debug, "Deleted entry for non-existant mailbox ghost in post office example.test\n"), 1u);
  EXPECT_GE(Count(debug, "Could not retrieve email for bob because mailbox is disabled.\n"), 3u);
  EXPECT_EQ(debug.find("Retrieving messages from: 127.0.0.2"), std::string::npos);
  EXPECT_EQ(debug.find("Retrieving messages from: 127.0.0.3"), std::string::npos);
  EXPECT_EQ(debug.find("Retrieving messages from: 127.0.0.4"), std::string::npos);

  const std::string table = AccountTable();
  EXPECT_EQ(table.find("ghost"), std::string::npos);
  EXPECT_NE(table.find("127.0.0.2"), std::string::npos);  // status 0: kept
  EXPECT_NE(table.find("127.0.0.3"), std::string::npos);  // disabled mailbox: kept
  const std::string console = service.output();
  EXPECT_NE(console.find("Debugging Zelvane POP Retrieval Service.\n"), std::string::npos);
  EXPECT_NE(console.find("Loaded Configuration Provider (ZVAIPCTD.DLL) for (Tab Delimited)\n"), std::string::npos);
  EXPECT_NE(console.find("Loaded Postoffice Configuration Provider (ZVAIPOTD.DLL)\n"), std::string::npos);
}

// Without a backend it needs the service does not run: it says why and
// leaves the accounts as they were.
TEST_F(RetrievalServiceTest, WithoutThePostofficeBackendTheServiceDoesNotStartAndKeepsItsAccounts) {
  poptest::SetString("SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF\\Providers\\Configuration", "Current Provider", "");
  Account first;
  first.port = testsupport::FreePort();
  Account second = first;
  second.server = "127.0.0.2";
  WriteAccounts({first, second});
  const size_t before = testsupport::EventCount();
  const auto run = poptest::RunProgram({std::string(ZV_APP_DIR) + "/zvpopc", "-debug"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Unable to Load Postoffice Configuration Provider\n"), std::string::npos);
  EXPECT_TRUE(testsupport::EventSince(before, "ZVPOPCS", {"Connectors\\SF\\Providers\\Configuration"}))
      << testing::PrintToString(testsupport::EventTextsSince(before));
  EXPECT_EQ(DebugLog().find("Polling for POP Retrieval"), std::string::npos);
  EXPECT_NE(AccountTable().find("127.0.0.2"), std::string::npos);
}

// A mailbox table that cannot be read (a folder in its place, which nobody
// reads as a file, root included) is no deleted mailbox: no account is
// removed, nothing is fetched, and an event names the table.
TEST_F(RetrievalServiceTest, AMailboxTableThatCannotBeReadRemovesNoAccount) {
  WriteMailboxes({{"alice", 1}});
  const std::string table = poptest::ConfigDirectory() + "/POSTOFFICES/" + poptest::kPostoffice + "/MAILBOX.TAB";
  std::filesystem::remove(table);
  std::filesystem::create_directories(table);
  Account account;
  account.port = testsupport::FreePort();
  WriteAccounts({account});
  const size_t before = testsupport::EventCount();
  ASSERT_TRUE(service.start()) << service.output();
  ASSERT_TRUE(WaitFor([] { return Count(DebugLog(), "Error reading the mailbox file.\n") >= 2; }, 20000));
  EXPECT_EQ(service.stop(), 0);
  const std::string debug = DebugLog();
  EXPECT_EQ(debug.find("Deleted entry for non-existant mailbox"), std::string::npos);
  EXPECT_EQ(debug.find("Retrieving messages from"), std::string::npos);
  EXPECT_NE(AccountTable().find("alice"), std::string::npos);
  EXPECT_TRUE(testsupport::EventSince(before, "ZVPOPCS", {"MAILBOX.TAB"}))
      << testing::PrintToString(testsupport::EventTextsSince(before));
}

TEST_F(RetrievalServiceTest, CommandLine) {
  const std::string program = std::string(ZV_APP_DIR) + "/zvpopc";
  zv::service::remove("ZVPOPCS");
  auto installed = poptest::RunProgram({program, "-install"});
  EXPECT_EQ(installed.exitCode, 0);
  EXPECT_EQ(installed.output, "Zelvane POP Retrieval Service installed.\n");
  zv::service::Definition definition;
  ASSERT_TRUE(zv::service::lookup("ZVPOPCS", definition));
  EXPECT_EQ(definition.displayName, "Zelvane POP Retrieval Service");
  auto again = poptest::RunProgram({program, "/INSTALL"});
  EXPECT_EQ(again.output.rfind("CreateService failed - ", 0), 0u) << again.output;
  auto removed = poptest::RunProgram({program, "-Remove"});
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_NE(removed.output.find("Zelvane POP Retrieval Service removed.\n"), std::string::npos) << removed.output;
  EXPECT_FALSE(zv::service::lookup("ZVPOPCS", definition));

  // The usage lines go to the debug writer; on the console in mode 2.
  SetPopcDword("Debug Enabled", 2);
  auto usage = poptest::RunProgram({program, "-help"}, 15000);
  for (const char* line : {"ZVPOPCS -install          to install the service\n",
                           "ZVPOPCS -remove           to remove the service\n",
                           "ZVPOPCS -debug <params>   to run as a console app for debugging\n",
                           "StartServiceCtrlDispatcher being called.\n"})
    EXPECT_NE(usage.output.find(line), std::string::npos) << line << usage.output;

  // "/DEBUG" and "-debug" both run in the console.
  SetPopcDword("Debug Enabled", 1);
  for (const char* flag : {"/DEBUG", "-debug"}) {
    testsupport::ServiceProcess console(program, poptest::Home(), {flag});
    ASSERT_TRUE(console.startUntil([] { return DebugLog().find("Initalised Message Receiver") != std::string::npos; }))
        << flag;
    EXPECT_EQ(console.stop(), 0) << flag;
    EXPECT_NE(console.output().find("Debugging Zelvane POP Retrieval Service.\n"), std::string::npos);
    std::filesystem::remove_all(LogFolder());
    std::filesystem::create_directories(LogFolder());
  }
}

}  // namespace
