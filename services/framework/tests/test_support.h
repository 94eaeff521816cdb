// Shared by the framework tests: one temporary installation for the whole
// test program (ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and
// ZELVANE_EVENT_LOG point into it, set before anything reads them), and
// helpers to run a program, read files and wait for them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

const std::string& homeDirectory();
std::string homePath(const std::string& name);

struct ProgramResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs a program to its end (no shell).
ProgramResult runProgram(const std::vector<std::string>& argv);
// Starts a program with its output into a file; returns its pid.
pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile);
// The exit code of a started program (waits at most timeoutMs; -1 on time-out).
int waitProgram(pid_t pid, int timeoutMs);

bool readFile(const std::string& path, std::string& out);
std::string readFileOr(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
// Polls for a file to exist.
bool waitForFile(const std::string& path, int timeoutMs);

std::string samplePath();  // the svc-sample program

}  // namespace testsupport
