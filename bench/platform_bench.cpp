// Platform and common runtime benchmark: the path resolver, a sorted listing
// of a big folder, a named mutex taken and released, and a password
// decryption, each as it runs at every login. Prints microseconds per call
// (the median of five runs) in a temporary installation.
//
//   platform_bench [entries]      (default: 10000 folder entries)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/scrambler.h"
#include "platform/home.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times each run as one batch and divides by calls, so the cost of reading the clock is spread
// over the batch. The body runs five times calls in all (20000 means 100,000 executions), so it
// must be repeatable.
double microsecondsPerCall(int calls, const std::function<void()>& body) {
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) body();
    runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
  }
  std::sort(runs.begin(), runs.end());
  // With five sorted runs this is index 2, the middle one, so a single slow run, such as a first
  // one with cold caches, does not set the figure.
  return runs[runs.size() / 2];
}

void report(const char* what, int calls, const std::function<void()>& body) {
  std::printf("%-48s %10.2f us\n", what, microsecondsPerCall(calls, body));
}

}  // namespace

int main(int argc, char** argv) {
  int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
  testsupport::TempHome home("platform-bench");
  std::string folder = home.path("data/POSTOFFICES/Main/Users/Inbox");
  zv::path::createDirectories(folder);
  for (int i = 0; i < entries; ++i) {
    char name[32];
    // Entry 0 becomes 00000000.MAI, the file the look-ups below rely on; entry 1 becomes
    // 00001EEF.MAI.
    std::snprintf(name, sizeof name, "/%08X.MAI", i * 7919);
    std::ofstream(folder + name) << "x";
  }
  std::string existing = folder + "/00000000.MAI";
  // Names the same file as existing, but each component below the home folder differs in case from
  // what was created.
  std::string mixed = home.path("DATA/postoffices/main/users/inbox/00000000.mai");
  std::string missing = folder + "/_index.xml";

  // Collects the result sizes and is printed at the end, so the measured results count as used.
  size_t sink = 0;
  report("resolve, path as spelt", 20000, [&] { sink += zv::path::resolve(existing).size(); });
  report("resolve, every component in another case", 200, [&] { sink += zv::path::resolve(mixed).size(); });
  report("resolve, missing name in the big folder", 200, [&] { sink += zv::path::resolve(missing).size(); });
  report("list of the big folder", 5, [&] { sink += zv::path::list(folder, "*.MAI").size(); });

  zv::NamedMutex mutex("BENCH");
  // Nothing here contends for the mutex, and one call covers the lock and unlock pair.
  report("named mutex lock and unlock", 20000, [&] {
    mutex.lock(1000);
    mutex.unlock();
  });
  report("program name", 20000, [&] { sink += zv::home::programName().size(); });

  zv::reg::setString(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                     zv::scrambler::kEncryptionKeyValue, "12345");
  // Encrypted once outside the timed body, so the figure covers decryption alone.
  std::string stored = *zv::scrambler::encryptPassword("secret-password");
  report("decrypt password", 2000, [&] { sink += zv::scrambler::decryptPassword(stored).size(); });
  std::printf("(%zu)\n", sink);
  return 0;
}
