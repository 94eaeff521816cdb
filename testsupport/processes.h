// Programs and child processes of the tests: a program started with its
// output (and error output) into a file, waited for with a time-out, stopped
// with SIGTERM (SIGKILL when it does not end), or run to its end; a piece
// of a test run in a forked child with its standard output captured; and
// what a piece of this process printed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Starts argv (no shell; a bare name is looked for on PATH) with standard
// input from /dev/null; -1 when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& outputFile);
// The exit code (128 + signal when killed), or -1 when it has not ended
// within timeoutMs.
int WaitProgram(pid_t pid, int timeoutMs);
// SIGTERM and wait; SIGKILL when it has not ended in time. The exit code, or
// -1 when it had to be killed.
int StopProgram(pid_t pid, int timeoutMs);

struct ProgramResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};
// Runs a program to its end (killed after timeoutMs) with its output in
// outputFile.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& outputFile, int timeoutMs);

struct ChildOutcome {
  int exitCode = -1;   // what body returned, 128 + signal when it was killed
  std::string output;  // what the child printed on standard output
};
// Runs body in a forked child that ends with body's result (without running
// the parent's exit handlers). With a captureFile, the child's standard
// output goes there and comes back in output.
ChildOutcome RunInChild(const std::function<int()>& body, const std::string& captureFile = "");

// What body printed on standard output and standard error, run in this
// process (other threads printing meanwhile are caught too).
std::string PrintedBy(const std::function<void()>& body);

}  // namespace testsupport
