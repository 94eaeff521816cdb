// File helpers of the tests.
#include "testsupport/files.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_modes.h"

namespace testsupport {

namespace fs = std::filesystem;

bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  ReadBytes(path, bytes);
  return bytes;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  const fs::path folder = fs::path(path).parent_path();
  std::error_code ignored;
  if (!folder.empty()) fs::create_directories(folder, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::string FreshFolder(const std::string& path) {
  RemoveTree(path);
  fs::create_directories(path);
  return path;
}

bool SetAge(const std::string& path, time_t secondsAgo) {
  timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  return ::utimes(path.c_str(), times) == 0;
}

std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
    if (it->is_regular_file(ignored)) files.emplace_back(it->path().string(), ReadBytes(it->path().string()));
  }
  return files;
}

std::vector<std::string> ListBelow(const std::string& folder) {
  // Named from the listing's own text, not by a look at the disk: a writer's
  // temporary file may go while the folder is listed.
  fs::path base(folder);
  if (!base.has_filename()) base = base.parent_path();
  std::vector<std::string> names;
  // A folder that went while it was read is read again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    names.clear();
    std::error_code error;
    for (fs::recursive_directory_iterator it(base, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().lexically_relative(base).string());
    if (!error) break;
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScopedUmask::ScopedUmask(mode_t mask) : saved_(zv::path::setUmask(mask)) {}
ScopedUmask::~ScopedUmask() { zv::path::setUmask(saved_); }

int ModeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

std::vector<std::string> NotOwnerOnly(const std::string& folder) {
  std::vector<std::string> found;
  auto check = [&](const std::string& path, const std::string& name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
    if ((info.st_mode & 07777) == wanted) return;
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(info.st_mode & 07777));
    found.push_back(name + mode);
  };
  check(folder, ".");
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    check(entry.path().string(), fs::relative(entry.path(), folder).string());
  std::sort(found.begin(), found.end());
  return found;
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs, int pollMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  struct stat info {};
  return WaitFor([&] { return ::stat(path.c_str(), &info) == 0; }, timeoutMs, 5);
}

}  // namespace testsupport
