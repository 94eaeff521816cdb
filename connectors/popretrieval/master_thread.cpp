// The polling master thread and the retrieval threads it starts.
#include "connectors/popretrieval/master_thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "common/provider_failures.h"
#include "common/service_names.h"
#include "connectors/popretrieval/pop3_client.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "connectors/queue/kept_items.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"
#include "services/runtime/service_logs.h"

namespace zv::popc {

// Drives a loop in which each round walks the account records of one backend and asks a second
// backend about the mailbox behind each record. That answer decides whether the account gets a
// detached thread, is passed over, is removed or ends the round. Those threads report back only
// through RunningRetrievalThreads, which limits how many run and holds off the next round until it
// is zero. The stop flag, guarded by g_stopLock, ends both the walk and the default waits. The two
// replaceable hooks have a lock of their own.
void* POPRetrievalBackend = nullptr;
void* PostofficeBackend = nullptr;
std::atomic<int> RunningRetrievalThreads{0};

namespace {

using FindFunction = int (*)(POPRetrieverRecord*);
using RemoveFunction = int (*)(POPRetrieverRecord*);
using MailboxGetFunction = int (*)(MailboxRecord*);

constexpr uint32_t kThreadLimitRetryMs = 2000;

std::mutex g_stopLock;
std::condition_variable g_stopChanged;
bool g_stopRequested = false;

std::mutex g_hooksLock;
RetrievalThreadBody g_body;
MasterThreadWait g_wait;

std::thread g_masterThread;

RetrievalThreadBody threadBody() {
  std::lock_guard guard(g_hooksLock);
  // The body is handed out as a copy, so replacing the hook later does not affect a thread already
  // started with the old one.
  return g_body ? g_body : RetrievalThreadBody(RetrieveAccount);
}

bool masterWait(uint32_t ms) {
  MasterThreadWait wait;
  {
    // Only the copy is made under the lock. The wait can last a whole poll interval, and holding
    // g_hooksLock that long would block SetMasterThreadWait and threadBody.
    std::lock_guard guard(g_hooksLock);
    wait = g_wait;
  }
  return wait ? wait(ms) : WaitUnlessStopped(ms);
}

// The record is both query and result: a find call fills in the same struct it takes its filter
// from. It must therefore be rebuilt before every find, or the last account's values would become
// the next filter.
void prepareFilter(POPRetrieverRecord& filter) {
  filter = POPRetrieverRecord{};
  filter.Status = 1;
  filter.Port = -1;
  filter.APOP = -1;
  filter.LeaveOnServer = -1;
  filter.DownloadNewOnly = -1;
  filter.CheckEvery = -1;
  filter.LastUsed = -1;
}

// Stops at the array's end when the field has no terminator: a char[4] holding "ABCD" gives four
// characters and nothing beyond is read.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

// What tells two accounts apart within one walk.
using AccountIdentity = std::tuple<std::string, std::string, std::string, int32_t, std::string>;

// Names are compared without regard to case, so "Sales" and "SALES" on the same server, port and
// user are one account, while ports 110 and 995 make two.
AccountIdentity identityOf(const POPRetrieverRecord& a) {
  return {zv::path::upperCase(fieldText(a.LocalPostoffice)), zv::path::upperCase(fieldText(a.LocalMailbox)),
          zv::path::upperCase(fieldText(a.MailServer)), a.Port, zv::path::upperCase(fieldText(a.UserName))};
}

void retrievalThread(std::unique_ptr<RetrievalContext> context, RetrievalThreadBody body) {
  body(*context);
  // The context is destroyed before the count drops, so a count of zero also means that no
  // retrieval context is still in use.
  context.reset();
  RunningRetrievalThreads.fetch_sub(1);
}

// Starts a retrieval thread for the account; false when the thread could
// not be started.
bool startRetrievalThread(const POPRetrieverRecord& account) {
  auto context = std::make_unique<RetrievalContext>();
  FillRetrievalContext(*context, account);
  // Counted before the thread exists: a thread that finished at once would otherwise take the
  // count from 0 to -1, and the poll's test for running threads would misread it. The catch takes
  // the count back when no thread was started.
  RunningRetrievalThreads.fetch_add(1);
  try {
    std::thread(retrievalThread, std::move(context), threadBody()).detach();
    return true;
  } catch (...) {
    RunningRetrievalThreads.fetch_sub(1);
    return false;
  }
}

}  // namespace

// The flag stays set after a stop, so it has to be cleared before a new master thread starts, or
// that thread would end without polling.
void ClearRetrievalStop() {
  std::lock_guard guard(g_stopLock);
  g_stopRequested = false;
}

void RequestRetrievalStop() {
  {
    std::lock_guard guard(g_stopLock);
    g_stopRequested = true;
  }
  // The flag was changed under the mutex the waiters use, so a thread about to sleep either sees
  // it or gets this wake-up.
  g_stopChanged.notify_all();
}

bool RetrievalStopRequested() {
  std::lock_guard guard(g_stopLock);
  return g_stopRequested;
}

bool WaitUnlessStopped(uint32_t ms) {
  std::unique_lock lock(g_stopLock);
  // The predicate is tested before sleeping and after each wake-up: an earlier stop returns true
  // at once, a spurious wake-up goes on waiting, and a plain time-out returns false.
  return g_stopChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stopRequested; });
}

void SetRetrievalThreadBody(RetrievalThreadBody body) {
  std::lock_guard guard(g_hooksLock);
  g_body = std::move(body);
}

void SetMasterThreadWait(MasterThreadWait wait) {
  std::lock_guard guard(g_hooksLock);
  g_wait = std::move(wait);
}

int CheckLocalMailbox(const POPRetrieverRecord& account) {
  if (!PostofficeBackend) return 0;
  auto mailboxGet = reinterpret_cast<MailboxGetFunction>(zv::loader::symbol(PostofficeBackend, "MailboxGet"));
  if (!mailboxGet) return 0;
  // The count is compared before and after the call because a lookup result of 0 alone cannot tell
  // a missing mailbox from an unreadable table. With 4 before and 5 after, a 0 gives 0 here; with
  // 4 both times it gives 3, which leads to removal.
  const int failuresBefore = zv::providers::ProviderFailureCount(PostofficeBackend);
  MailboxRecord mailbox{};
  const std::string postoffice = fieldText(account.LocalPostoffice);
  const std::string name = fieldText(account.LocalMailbox);
  // Copying at most one byte less than the field keeps the final zero from the initialisation, so
  // a longer name is cut but still terminated.
  postoffice.copy(mailbox.Postoffice, sizeof mailbox.Postoffice - 1);
  name.copy(mailbox.Mailbox, sizeof mailbox.Mailbox - 1);
  mailbox.RedirectStatus = -1;
  mailbox.Status = -1;
  mailbox.SizeLimit = -1;
  mailbox.Size = -1;
  const int found = mailboxGet(&mailbox);
  std::string reason;
  // A mailbox table that cannot be read says nothing about the mailbox:
  // its account is never removed for it.
  if (found != 1 && zv::providers::ProviderFailureCount(PostofficeBackend, &reason) > failuresBefore) {
    zv::queue::ReportConnectorFailure(zv::services::kPopRetrievalConnector,
                                      "The local mailbox of a POP retrieval account cannot be checked (" + reason +
                                          "); no account is polled or removed until it can.\n");
    return 0;
  }
  if (found == 0) return 3;
  return mailbox.Status == 1 ? 1 : 2;
}

void RunRetrievalPoll() {
  if (!POPRetrievalBackend) return;
  auto findFirst = reinterpret_cast<FindFunction>(zv::loader::symbol(POPRetrievalBackend, "POPRetreiverFindFirst"));
  auto findNext = reinterpret_cast<FindFunction>(zv::loader::symbol(POPRetrievalBackend, "POPRetreiverFindNext"));
  if (!findFirst || !findNext) return;

  const int running = RunningRetrievalThreads.load();
  if (running != 0) {
    WriteDebugLogFormat(kDebugLog, "Skipped poll as still connected to %d servers.\n", running);
    return;
  }
  WriteDebugLog("Polling for POP Retrieval\n");
  std::set<AccountIdentity> handled;
  POPRetrieverRecord account;
  prepareFilter(account);
  const int failuresBefore = zv::providers::ProviderFailureCount(POPRetrievalBackend);
  int found = findFirst(&account);
  std::string reason;
  // Finding nothing without a new failure just means there are no accounts, and the loop below
  // does not run.
  if (found != 1 && zv::providers::ProviderFailureCount(POPRetrievalBackend, &reason) > failuresBefore) {
    zv::queue::ReportConnectorFailure(zv::services::kPopRetrievalConnector,
                                      "The POP retrieval accounts cannot be read (" + reason + ").\n");
    WriteDebugLogFormat(kDebugLog, "The POP retrieval accounts cannot be read (%s).\n", reason.c_str());
    return;
  }
  // The next account after the ones handled: after a removal the backend's
  // cursor may point past it, so the walk starts again and skips those seen.
  auto next = [&](bool restart) {
    // Overwrites account, so the current one must be put into handled before this is called. The
    // handled set also ends the walk when a removal did not take effect: the restart finds the
    // same record again and passes over it.
    prepareFilter(account);
    found = restart ? findFirst(&account) : findNext(&account);
    while (found && handled.count(identityOf(account))) {
      prepareFilter(account);
      found = findNext(&account);
    }
  };
  while (found && !RetrievalStopRequested()) {
    // Tested before the mailbox lookup, so an account with such a name is neither polled nor
    // removed.
    if (!zv::names::isValidComponent(fieldText(account.LocalPostoffice)) ||
        !zv::names::isValidComponent(fieldText(account.LocalMailbox))) {
      WriteDebugLogFormat(kDebugLog, "Skipped account with an invalid local mailbox name in post office %s.\n",
                          fieldText(account.LocalPostoffice).c_str());
      handled.insert(identityOf(account));
      next(false);
      continue;
    }
    switch (CheckLocalMailbox(account)) {
      case 1: {
        if (RunningRetrievalThreads.load() >= static_cast<int>(GetMaximumThreads())) {
          if (masterWait(kThreadLimitRetryMs)) return;
          continue;  // the same account again, from its mailbox check on
        }
        if (startRetrievalThread(account)) {
          // A true result ends the walk, but the thread just started is detached and runs on.
          if (masterWait(GetPostRetrieveMessageWait())) return;
        } else {
          WriteDebugLog("Failed to start retrieval thread...\n");
        }
        handled.insert(identityOf(account));
        next(false);
        break;
      }
      case 2:
        WriteDebugLogFormat(kDebugLog, "Could not retrieve email for %s because mailbox is disabled.\n",
                            fieldText(account.LocalMailbox).c_str());
        handled.insert(identityOf(account));
        next(false);
        break;
      case 3: {
        auto remove = reinterpret_cast<RemoveFunction>(zv::loader::symbol(POPRetrievalBackend, "POPRetreiverRemove"));
        // The backend gets a copy, so account still holds the names for the log line and the
        // identity below.
        POPRetrieverRecord removed = account;
        if (remove) remove(&removed);
        WriteDebugLogFormat(kDebugLog, "Deleted entry for non-existant mailbox %s in post office %s\n",
                            fieldText(account.LocalMailbox).c_str(), fieldText(account.LocalPostoffice).c_str());
        handled.insert(identityOf(account));
        next(true);
        break;
      }
      default:
        // Ends the whole poll rather than skipping one account; the remaining ones wait for the
        // next poll.
        WriteDebugLog("Error reading the mailbox file.\n");
        return;
    }
  }
}

void RetrievalMasterThread(uint32_t intervalSeconds) {
  // Multiplied in 64 bits and capped below: 5,000,000 seconds are 5,000,000,000 ms, which would
  // wrap in 32 bits to a much shorter pause.
  const uint64_t pauseMs = static_cast<uint64_t>(intervalSeconds) * 1000;
  WriteDebugLog("Initalised Message Receiver Master Thread\n");
  const bool bound = POPRetrievalBackend && zv::loader::symbol(POPRetrievalBackend, "POPRetreiverFindFirst") &&
                     zv::loader::symbol(POPRetrievalBackend, "POPRetreiverFindNext");
  while (!RetrievalStopRequested()) {
    // The first poll comes before the first pause. Without both find functions the thread only
    // waits for the stop.
    if (bound) RunRetrievalPoll();
    if (masterWait(static_cast<uint32_t>(pauseMs > UINT32_MAX ? UINT32_MAX : pauseMs))) break;
  }
}

void StartMasterThread(uint32_t intervalSeconds) {
  // The previous thread must have been joined: assigning to a std::thread that is still joinable
  // terminates the process.
  g_masterThread = std::thread(RetrievalMasterThread, intervalSeconds);
}

void JoinMasterThread() {
  // Does nothing when no thread was started or it was already joined. Retrieval threads are not
  // waited for here.
  if (g_masterThread.joinable()) g_masterThread.join();
}

}  // namespace zv::popc
