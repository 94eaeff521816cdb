// The polling master thread: at every poll it walks the enabled retrieval
// accounts, checks each account's local mailbox through the postoffice
// backend (accounts of deleted mailboxes are removed, those of disabled
// mailboxes skipped) and starts one retrieval thread per account, at most
// `Maximum Threads` at once. A poll is skipped while any retrieval thread
// still runs. Every wait of the thread ends at a stop request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct POPRetrieverRecord;

namespace zv::popc {

struct RetrievalContext;

// The loaded backends; null when not loaded. Set before the master thread
// starts and cleared only after it has ended.
extern void* POPRetrievalBackend;
extern void* PostofficeBackend;

// Retrieval threads alive (interlocked).
extern std::atomic<int> RunningRetrievalThreads;

// The stop flag and the waits that end at it.
void ClearRetrievalStop();
void RequestRetrievalStop();
bool RetrievalStopRequested();
// Waits up to ms; true when a stop was requested (at once or during the wait).
bool WaitUnlessStopped(uint32_t ms);

// What a retrieval thread runs for its account (RetrieveAccount unless a
// test puts in another body).
using RetrievalThreadBody = std::function<void(RetrievalContext&)>;
void SetRetrievalThreadBody(RetrievalThreadBody body);
// The master thread's pauses (between polls, after a thread start, at the
// thread limit) go through this; true ends the thread. WaitUnlessStopped
// unless a test puts in another.
using MasterThreadWait = std::function<bool(uint32_t ms)>;
void SetMasterThreadWait(MasterThreadWait wait);

// 1 the mailbox exists and is enabled, 2 it exists and is not, 3 it does not
// exist, 0 no postoffice backend or no MailboxGet in it.
int CheckLocalMailbox(const POPRetrieverRecord& account);

// One poll of the accounts.
void RunRetrievalPoll();

// The thread's body: polls every intervalSeconds until stopped.
void RetrievalMasterThread(uint32_t intervalSeconds);
// Starts it; JoinMasterThread waits until it has ended.
void StartMasterThread(uint32_t intervalSeconds);
void JoinMasterThread();

}  // namespace zv::popc
