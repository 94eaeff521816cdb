// State that must be one per process although every library links its own
// copy of this runtime (a thread's change batch, its registry read span): the
// program's copy is the one, and it exports a table of calls by name that
// every library looks up. A library loaded into a program without one uses
// its own copy.
#pragma once

namespace zv::program {

// The table the program exports as exportName (a function returning a pointer
// to a table whose first member is its int version), when the program has one
// of that version; else null.
const void* programCalls(const char* exportName, int version);

}  // namespace zv::program
