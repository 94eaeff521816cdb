// The thread's change batch, kept once per process by the program's copy.
#include "platform/change_batch.h"

#include <dlfcn.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/program_copy.h"

namespace {

using zv::batch::Participant;

// The calls of one copy's batch, the same in every copy of this file.
struct HubCalls {
  int version;
  int (*isOpen)();
  int (*join)(const Participant* participant);
  void (*claim)(void* context, const char* resource);
  void (*yield)(void* context, const char* resource);
  void (*unclaim)(void* context, const char* resource);
  void (*open)();
  int (*close)(int commit);
  int (*applyHeld)();
  void* (*shared)(const char* resource);
  void (*share)(const char* resource, void* value);
};
// Goes into the table's first field and is also the number hub() asks for when it looks up the
// program's table.
constexpr int kHubVersion = 4;

// depth counts the nested scopes, members keeps the order of joining, and holders maps a resource
// to the context that claimed it. The shared pointers are not owned.
struct ThreadBatch {
  int depth = 0;
  std::vector<Participant> members;
  std::unordered_map<std::string, void*> holders;
  std::unordered_map<std::string, void*> shared;
};

ThreadBatch& threadBatch() {
  // Per thread, so the functions below need no lock and threads cannot see each other's batches.
  thread_local ThreadBatch batch;
  return batch;
}

// The pointer leads into the members vector and is good only until that vector changes.
const Participant* memberOf(void* context) {
  for (const Participant& member : threadBatch().members)
    if (member.context == context) return &member;
  return nullptr;
}

int localIsOpen() { return threadBatch().depth > 0 ? 1 : 0; }

int localJoin(const Participant* participant) {
  ThreadBatch& batch = threadBatch();
  if (batch.depth == 0) return 0;
  // The first join of a context counts; a later one succeeds but keeps the callbacks already
  // stored.
  if (memberOf(participant->context) == nullptr) batch.members.push_back(*participant);
  return 1;
}

void localYield(void* context, const char* resource) {
  ThreadBatch& batch = threadBatch();
  if (batch.depth == 0) return;
  auto holder = batch.holders.find(resource);
  if (holder == batch.holders.end() || holder->second == context) return;
  const Participant* member = memberOf(holder->second);
  // The claim is removed before the callback, so a release that calls Unclaim or Yield for the
  // same resource finds nothing left to do and cannot loop back here.
  batch.holders.erase(holder);
  if (member != nullptr) member->release(member->context, resource);
}

void localClaim(void* context, const char* resource) {
  ThreadBatch& batch = threadBatch();
  if (batch.depth == 0) return;
  // The former holder must apply its changes before its entry is replaced; afterwards nobody would
  // know whom to ask.
  localYield(context, resource);
  batch.holders[resource] = context;
}

void localUnclaim(void* context, const char* resource) {
  ThreadBatch& batch = threadBatch();
  auto holder = batch.holders.find(resource);
  // The context is compared so that a former holder's late Unclaim does not remove the claim of
  // the one that followed it.
  if (holder != batch.holders.end() && holder->second == context) batch.holders.erase(holder);
}

void localOpen() { ++threadBatch().depth; }

int localClose(int commit) {
  ThreadBatch& batch = threadBatch();
  if (batch.depth == 0) return 0;
  // Inner scopes only count down and report success; the commit value of the outermost close
  // decides for the whole batch.
  if (--batch.depth > 0) return 1;
  // The list is moved out and depth is already 0, so a callback that tries to join is told that no
  // batch is open and cannot alter the list being walked.
  std::vector<Participant> members = std::move(batch.members);
  batch.members.clear();
  batch.holders.clear();
  // A store that cannot commit keeps every store from committing.
  bool commits = commit != 0;
  // After the first refusal no further prepare runs, yet finish below still reaches every member,
  // with commit false, so that each drops its changes.
  for (const Participant& member : members)
    if (commits && member.prepare != nullptr && !member.prepare(member.context)) commits = false;
  // A requested drop starts as a success, a commit refused by a prepare as a failure. In both
  // cases a failing finish turns the result to 0.
  bool applied = commits || commit == 0;
  for (const Participant& member : members)
    if (!member.finish(member.context, commits)) applied = false;
  batch.shared.clear();
  return applied ? 1 : 0;
}

int localApplyHeld() {
  ThreadBatch& batch = threadBatch();
  if (batch.depth == 0) return 1;
  batch.holders.clear();
  bool applied = true;
  // A copy is walked because a release callback may join another store, and growing the vector
  // would invalidate the loop.
  const std::vector<Participant> members = batch.members;
  // The null resource asks for everything held. A failure does not stop the loop, so the remaining
  // stores still apply theirs.
  for (const Participant& member : members)
    if (!member.release(member.context, nullptr)) applied = false;
  return applied ? 1 : 0;
}

void* localShared(const char* resource) {
  ThreadBatch& batch = threadBatch();
  auto found = batch.shared.find(resource);
  return batch.depth == 0 || found == batch.shared.end() ? nullptr : found->second;
}

void localShare(const char* resource, void* value) {
  ThreadBatch& batch = threadBatch();
  if (batch.depth == 0) return;
  if (value == nullptr) batch.shared.erase(resource);
  else batch.shared[resource] = value;
}

// The order must follow HubCalls exactly: claim, yield and unclaim have the same signature, so the
// compiler would accept them swapped.
const HubCalls kLocalHub{kHubVersion,  localIsOpen, localJoin,      localClaim,  localYield, localUnclaim,
                         localOpen,    localClose,  localApplyHeld, localShared, localShare};

}  // namespace

// The program's batch, found by name from the libraries it loads.
extern "C" ZV_EXPORT const HubCalls* ZvChangeBatchHub() { return &kLocalHub; }

namespace zv::batch {

namespace {

const HubCalls& hub() {
  // Looked up once for each copy of this code, so its calls all reach the same table. Without a
  // program table, the copy uses its own batch.
  static const HubCalls* const found = [] {
    auto calls = static_cast<const HubCalls*>(zv::program::programCalls("ZvChangeBatchHub", kHubVersion));
    return calls != nullptr ? calls : &kLocalHub;
  }();
  return *found;
}

// A participant of another copy's batch is called back from there: its
// library must not be unloaded while the process runs.
void keepLoaded(const void* code) {
  Dl_info info{};
  if (dladdr(code, &info) == 0 || info.dli_fname == nullptr) return;
  // RTLD_NOLOAD finds the library only if it is already loaded, and RTLD_NODELETE pins it. The
  // dlclose returns just the extra reference; the pin stays.
  if (void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(self);
}

}  // namespace

bool IsOpen() { return hub().isOpen() != 0; }

bool Join(const Participant& participant) {
  if (hub().join(&participant) == 0) return false;
  // Needed only when the batch lives in another copy. The address of finish serves to find the
  // library that holds the callbacks.
  if (&hub() != &kLocalHub) keepLoaded(reinterpret_cast<const void*>(participant.finish));
  return true;
}

void Claim(void* context, const char* resource) { hub().claim(context, resource); }
void Yield(void* context, const char* resource) { hub().yield(context, resource); }
void Unclaim(void* context, const char* resource) { hub().unclaim(context, resource); }
bool ApplyHeld() { return hub().applyHeld() != 0; }
void* Shared(const char* resource) { return hub().shared(resource); }
void Share(const char* resource, void* value) { hub().share(resource, value); }

Scope::Scope() { hub().open(); }

Scope::~Scope() {
  // After Commit this does nothing, so each scope lowers the depth exactly once.
  if (open_) hub().close(0);
}

bool Scope::Commit() {
  if (!open_) return false;
  // Cleared before the close, so even a failed commit is not closed again by the destructor, and a
  // second Commit returns false.
  open_ = false;
  return hub().close(1) != 0;
}

}  // namespace zv::batch
