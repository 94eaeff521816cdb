// File helpers of the tests: whole files read and written as bytes, folders
// made and emptied, a file's age set back, and polling until something
// holds.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

std::string ReadBytes(const std::string& path);  // "" when missing
bool ReadBytes(const std::string& path, std::string& bytes);  // false when it cannot be opened
// Replaces the file's bytes, making its folder when missing.
void WriteBytes(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);  // a link counts, even a dangling one
void MakeFolder(const std::string& path);  // with its parents
void RemoveTree(const std::string& path);  // quietly, when there is one
// An empty folder at path (what was there is removed).
std::string FreshFolder(const std::string& path);
// Sets a file's access and last write time to secondsAgo before now.
bool SetAge(const std::string& path, time_t secondsAgo);

// Every regular file below the folder with its bytes, by path.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder);
// Every file and folder below the folder, relative to it, sorted.
std::vector<std::string> ListBelow(const std::string& folder);

// The process umask for a scope, as a service started by hand or by an init
// system may have it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// Permission bits of the entry at path (not followed), -1 when missing.
int ModeOf(const std::string& path);
// The folder and every entry below it that is not owner-only (files 0600,
// folders 0700), as "relative-path mode" in octal; empty when all are.
std::vector<std::string> NotOwnerOnly(const std::string& folder);

// Polls until the predicate holds; false on time-out.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs, int pollMs = 10);
bool WaitForFile(const std::string& path, int timeoutMs);

}  // namespace testsupport
