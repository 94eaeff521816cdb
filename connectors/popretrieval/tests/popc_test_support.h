// What the retrieval tests share: the POP3 tests' installation and
// configuration (a postoffice with the mailboxes alice, bob and carol, and
// zvpops), with the retrieval connector configured on top of it: its
// backends, its queue root, its logs in file mode and a poll every second;
// accounts written into POPRETREIVER.TAB; a `zvpopc -debug` process; and
// readers of the inbound queue and the logs.
#pragma once

#include <string>
#include <vector>

#include "services/pop/tests/pop_test_support.h"
#include "testsupport/service_process.h"

namespace popctest {

using poptest::ReadFile;
using poptest::WriteFile;
using testsupport::WaitFor;

constexpr const char* kPopcKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\POP";

struct Account {
  int status = 1;
  std::string postoffice = poptest::kPostoffice;
  std::string mailbox = "carol";
  int apop = 0;
  int port = 110;
  std::string server = "127.0.0.1";
  std::string user = poptest::kUser;
  std::string password = poptest::kPassword;
  int newOnly = 0;
  int leaveOnServer = 0;
  std::string history = "HISTORY1";
};

// The POP3 tests' configuration, then the connector's settings.
void ResetRetrievalConfiguration();
void WriteAccounts(const std::vector<Account>& accounts);
std::string AccountTable();
// MAILBOX.TAB of the postoffice: "name<TAB>status" pairs.
void WriteMailboxes(const std::vector<std::pair<std::string, int>>& mailboxes);
void SetPopcDword(const std::string& name, unsigned value);
void SetPopcString(const std::string& name, const std::string& value);

std::string QueueRoot();
std::string InboundFolder();
// The command files of POP/Inbound (names), sorted.
std::vector<std::string> InboundItems();
std::string MessageFileOf(const std::string& item);
std::string CommandFileOf(const std::string& item);
// Every file below POP/Inbound, relative to it.
std::vector<std::string> InboundFiles();

std::string LogFolder();
std::string DebugLog();     // the newest POPC-Debug file's bytes
std::string ActivityLog();  // the newest POPC-Activity file's bytes
std::string W3CLog();       // extend#.log's bytes
// How often text occurs in text.
size_t Count(const std::string& text, const std::string& piece);

class RetrievalService {
 public:
  RetrievalService();
  // Starts zvpopc -debug and waits until its master thread runs.
  bool start();
  int stop(int timeoutMs = 15000);
  // SIGKILL, no stop routine.
  void kill();
  std::string output() const { return process_.output(); }
  pid_t pid() const { return process_.pid(); }

 private:
  testsupport::ServiceProcess process_;
};

// The history file of an account of carol.
std::string HistoryPath(const std::string& name, const std::string& ending = ".TAB");

}  // namespace popctest
