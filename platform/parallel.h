// Work split over a few threads of the process, for the jobs of one call
// whose items are independent (stats or headers of many files).
#pragma once

#include <cstddef>
#include <functional>

namespace zv::parallel {

// The cores this process may run on (its affinity), at least 1.
unsigned usableCores();

// Calls work(i) once for every i in [0, count), on at most threads threads,
// the calling one among them, and returns when every call has returned.
// Items go to whichever thread is free next; a thread that cannot be
// started leaves its share to the others.
void forEach(size_t count, unsigned threads, const std::function<void(size_t)>& work);

// Gives the calling thread a table of open files of its own, a copy of the
// process's: the files it opens and closes from then on take no lock that
// the process's other threads take (a process's table has one). For a
// helper thread that opens many files, hands none of them to another thread
// and ends when its job is done. False when the system refuses; the thread
// then goes on with the process's table.
bool ownFileTable();

}  // namespace zv::parallel
