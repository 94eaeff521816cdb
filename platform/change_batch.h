// A change batch: a scope in which the configuration stores that this thread
// writes may hold their changes and apply them once, when the scope commits
// (a table rewritten once for many lines, one transaction for many rows).
//
// One request of the console or a tool that changes many records opens a
// Scope around its calls; the stores below it join the thread's batch on
// their first change. The stores live in libraries of their own, each with
// its own copy of this runtime, so the batch of a thread is kept once for
// the process: by the program's copy, which every executable exports by name
// (ZvChangeBatchHub) and every library looks up (platform/program_copy.h).
//
// A store that holds a resource (a table file by its resolved path) claims
// it; when another store of the same thread wants that resource, the holder
// applies its changes of it first, so neither waits for the other.
#pragma once

namespace zv::batch {

// A store in the thread's open batch.
struct Participant {
  void* context = nullptr;
  // Applies (commit) or drops the held changes; false when applying failed.
  bool (*finish)(void* context, bool commit) = nullptr;
  // Applies the held changes of one resource now (of all, for null); false
  // when that failed.
  bool (*release)(void* context, const char* resource) = nullptr;
  // Before any store commits: readies the changes for the commit (null:
  // nothing to ready); false when they cannot be committed, and then no
  // store of the batch commits.
  bool (*prepare)(void* context) = nullptr;
};

// Whether this thread has a batch open.
bool IsOpen();
// Adds the participant (once per context) to this thread's open batch; false
// when none is open. The participant's library stays loaded from then on.
bool Join(const Participant& participant);
// Marks the resource as held by context; another holder of it applies its
// changes of it first.
void Claim(void* context, const char* resource);
// Makes any holder of the resource other than context apply its changes of
// it and give it up (context may be null: every holder).
void Yield(void* context, const char* resource);
// The participant gave the resource up (it applied or dropped its changes).
void Unclaim(void* context, const char* resource);

// What the stores of this thread's batch share for a resource (one
// transaction on one database, whichever library opened it), kept until the
// batch ends; null when none was shared. The sharer frees it.
void* Shared(const char* resource);
void Share(const char* resource, void* value);

// Applies what every store of this thread's batch holds so far and lets its
// locks go, the batch staying open: before the thread runs another program,
// which may read or change the same stores. False when a store could not.
bool ApplyHeld();

// Opens a batch on this thread for its lifetime; scopes nest, the outermost
// one finishes the batch. Without Commit the changes are dropped.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  // Applies the held changes (in an inner scope: nothing yet, true). False
  // when any store could not apply them; the scope is closed either way.
  bool Commit();

 private:
  bool open_ = true;
};

}  // namespace zv::batch
