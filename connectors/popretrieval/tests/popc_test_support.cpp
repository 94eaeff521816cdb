// The retrieval connector's test configuration and service process.
#include "connectors/popretrieval/tests/popc_test_support.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "testsupport/libraries.h"

namespace popctest {
namespace {

namespace fs = std::filesystem;
using poptest::HomePath;
using poptest::SetDword;
using poptest::SetString;

constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";

std::string newestLog(const std::string& prefix) { return ReadFile(poptest::LogFile(prefix)); }

}  // namespace

void ResetRetrievalConfiguration() {
  poptest::ResetConfiguration();
  testsupport::SelectProvider(std::string(kRootKey) + "\\Connectors\\POP\\Providers\\Configuration", "ZVAIPCTD.DLL");
  SetString(std::string(kRootKey) + "\\CONNECTORS", "Connector Root Directory", QueueRoot());
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SF", "Mail Root Directory", HomePath("data/POSTOFFICES"));
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Local Domain Name", "mail.local.test");
  SetString(std::string(kRootKey) + "\\CONNECTORS\\SMTP", "Bad Mail Notification Sender Address",
            "postmaster@local.test");
  fs::remove_all(QueueRoot());
  fs::create_directories(InboundFolder() + "/Messages");
  fs::create_directories(LogFolder());
  SetPopcString("Debug Log File Directory", LogFolder());
  SetPopcString("Activity Log Directory", LogFolder());
  SetPopcString("W3C Logging Directory", LogFolder());
  SetPopcDword("Debug Enabled", 1);
  SetPopcDword("Activity Log Enabled", 1);
  SetPopcDword("W3C Logging Enabled", 1);
  SetPopcDword("W3C Logging Rollover Frequency", 4);
  SetPopcDword("Inbound Poll Interval", 1);
  SetPopcDword("Post Retrieve Message Wait", 10);
  WriteAccounts({});
}

void SetPopcDword(const std::string& name, unsigned value) { SetDword(kPopcKey, name, value); }
void SetPopcString(const std::string& name, const std::string& value) { SetString(kPopcKey, name, value); }

void WriteAccounts(const std::vector<Account>& accounts) {
  std::string table;
  for (const Account& a : accounts) {
    if (!table.empty()) table += "\r\n";
    table += std::to_string(a.status) + "\t" + a.postoffice + "\t" + a.mailbox + "\t" + std::to_string(a.apop) +
             "\t" + std::to_string(a.port) + "\t" + a.server + "\t" + a.user + "\t" + a.password + "\t" +
             std::to_string(a.newOnly) + "\t0\t0\t" + std::to_string(a.leaveOnServer) + "\t" + a.history;
  }
  WriteFile(poptest::ConfigDirectory() + "/POPRETREIVER.TAB", table);
}

std::string AccountTable() { return ReadFile(poptest::ConfigDirectory() + "/POPRETREIVER.TAB"); }

void WriteMailboxes(const std::vector<std::pair<std::string, int>>& mailboxes) {
  std::string table;
  for (const auto& [name, status] : mailboxes) {
    if (!table.empty()) table += "\r\n";
    table += name + "\t" + std::to_string(status) + "\t0\t0\t";
    fs::create_directories(poptest::InboxPath(name));
  }
  WriteFile(poptest::ConfigDirectory() + "/POSTOFFICES/" + poptest::kPostoffice + "/MAILBOX.TAB", table);
}

std::string QueueRoot() { return HomePath("queues"); }
std::string InboundFolder() { return QueueRoot() + "/POP/Inbound"; }

std::vector<std::string> InboundItems() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(InboundFolder(), ignored))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string MessageFileOf(const std::string& item) { return ReadFile(InboundFolder() + "/Messages/" + item); }
std::string CommandFileOf(const std::string& item) { return ReadFile(InboundFolder() + "/" + item); }
std::vector<std::string> InboundFiles() { return testsupport::ListBelow(InboundFolder()); }

std::string LogFolder() { return HomePath("logs"); }
std::string DebugLog() { return newestLog("POPC-Debug-"); }
std::string ActivityLog() { return newestLog("POPC-Activity-"); }
std::string W3CLog() { return ReadFile(LogFolder() + "/extend#.log"); }

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

RetrievalService::RetrievalService() : process_(std::string(ZV_APP_DIR) + "/zvpopc", poptest::Home()) {}

bool RetrievalService::start() {
  return process_.startUntil(
      [] { return DebugLog().find("Initalised Message Receiver Master Thread") != std::string::npos; });
}

int RetrievalService::stop(int timeoutMs) { return process_.stop(timeoutMs); }

void RetrievalService::kill() {
  if (process_.pid() <= 0) return;
  ::kill(process_.pid(), SIGKILL);
  // Reaped by stop, which then finds it ended.
  process_.stop(5000);
}

std::string HistoryPath(const std::string& name, const std::string& ending) {
  return poptest::MailboxPath("carol") + "/" + name + ending;
}

}  // namespace popctest
