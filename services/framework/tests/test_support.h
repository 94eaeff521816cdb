// Shared by the framework tests: one temporary installation for the whole
// test program (ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and
// ZELVANE_EVENT_LOG point into it, set before anything reads them), and
// the names the tests use for the shared program and file helpers.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace testsupport {

const std::string& homeDirectory();
std::string homePath(const std::string& name);

// Runs a program to its end (no shell).
ProgramResult runProgram(const std::vector<std::string>& argv);
// Starts a program with its output into a file; returns its pid.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile) {
  return StartProgram(argv, outputFile);
}
// The exit code of a started program (waits at most timeoutMs; -1 on time-out).
inline int waitProgram(pid_t pid, int timeoutMs) { return WaitProgram(pid, timeoutMs); }

inline bool readFile(const std::string& path, std::string& out) { return ReadBytes(path, out); }
inline std::string readFileOr(const std::string& path) { return ReadBytes(path); }
inline void writeFile(const std::string& path, const std::string& text) { WriteBytes(path, text); }
// Polls for a file to exist.
inline bool waitForFile(const std::string& path, int timeoutMs) { return WaitForFile(path, timeoutMs); }

std::string samplePath();  // the svc-sample program

}  // namespace testsupport
