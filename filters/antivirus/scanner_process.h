// Runs one scanner program: started with fork and exec from an argument
// list (never through a shell) in a process group of its own, its standard
// output optionally taken off a pipe while it runs so it never stalls on a
// full pipe, and the whole group killed when it outlives its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::antivirus {

struct ProcessOutcome {
  enum class Kind { Finished, StartFailed, TimedOut };
  Kind kind = Kind::StartFailed;
  uint32_t startError = 0;  // Win32-style code: 2 or 3 when the program or its folder is missing
  int exitCode = 0;         // Finished: the exit status, 128 + signal when killed by one
  int killError = 0;        // TimedOut: errno when the group could not be killed
  std::string output;       // the first outputLimit bytes of standard output, when captured
};

// argv[0] names the program: a path, or a bare name looked for on PATH.
// timeoutMs 0 waits without limit.
ProcessOutcome RunProcess(const std::vector<std::string>& argv, bool captureOutput, uint32_t timeoutMs,
                          size_t outputLimit);

}  // namespace zv::antivirus
