// The permission editor and the access check over a store of their own:
// a tree grant ("/t /e /g A:F", the folder edited and the tree walked, the
// items below inheriting), then AccountHasAccessEntry on every item; and a
// grant that edits every item ("/t /f /s /e /g A:F"). Once for an account
// without a POSIX user (descriptors only) and once for the group Users
// (whose POSIX group "users" gets access-list entries on every item).
// Prints items per second.
//   permissions_bench [--folders N] [--files F]   (1000 folders of 10 files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"
#include "tools/common/command_line_prompts.h"
#include "tools/installer/folder_grants.h"
#include "tools/installer/installer.h"
#include "tools/installer/permissions/editor.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int folders = option(argc, argv, "--folders", 1000);
  int files = option(argc, argv, "--files", 10);
  if (folders < 1 || files < 0) {
    std::fprintf(stderr, "usage: permissions_bench [--folders N] [--files F]\n");
    return 2;
  }
  testsupport::TempHome home("permissions-bench", {"registry", "run", "logs", "store"});
  zv::system::addUser("IZV_ADMIN", "bench-password", "", 0);
  const std::string store = home.path("store");
  std::vector<std::string> items;
  for (int d = 0; d < folders; ++d) {
    std::string folder = store + "/box" + std::to_string(d / 100) + "/f" + std::to_string(d);
    testsupport::MakeFolder(folder);
    items.push_back(folder);
    for (int f = 0; f < files; ++f) {
      std::string file = folder + "/" + std::to_string(f) + ".eml";
      testsupport::WriteBytes(file, "Subject: x\r\n\r\nbody\r\n");
      items.push_back(file);
    }
  }
  std::istringstream input;
  zv::tools::CommandLinePrompts prompts(nullptr, "bench", input, nullptr);
  zv::installer::Installer installer(prompts, true);
  auto quiet = [](const std::string&) {};

  std::printf("store: %d folders, %d files each (%zu items)\n", folders, files, items.size());
  std::printf("%-10s %-22s %12s %12s\n", "account", "step", "seconds", "items/s");
  for (const char* account : {"IZV_ADMIN", "Users"}) {
    auto report = [&](const char* step, double seconds, size_t count) {
      std::printf("%-10s %-22s %12.3f %12.0f\n", account, step, seconds, seconds > 0 ? count / seconds : 0.0);
    };
    auto start = Clock::now();
    if (zv::installer::permissions::DoCacls("\"" + store + "\" /t /e /g " + account + ":F", quiet) != 1) return 1;
    report("tree grant", secondsSince(start), items.size() + 1);

    start = Clock::now();
    size_t found = 0;
    for (const std::string& item : items) found += zv::installer::AccountHasAccessEntry(installer, account, item);
    report("AccountHasAccessEntry", secondsSince(start), items.size());
    if (found != items.size()) {
      std::fprintf(stderr, "only %zu of %zu items have the entry\n", found, items.size());
      return 1;
    }

    start = Clock::now();
    if (zv::installer::permissions::DoCacls("\"" + store + "\" /t /f /s /e /g " + account + ":R", quiet) != 1) return 1;
    report("every item edited", secondsSince(start), items.size() + 1);
  }
  return 0;
}
