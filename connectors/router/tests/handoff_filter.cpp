// A stand-in for the filter plug-in that lets every message pass and tells
// the test about the item it saw: the inode of its command file (written to
// $ROUTER_TEST_RECORD), and with $ROUTER_TEST_LIMIT set, a file size limit
// of that command file's size and $ROUTER_TEST_LIMIT bytes more for the
// rest of the run, so that every file of the hand-off larger than that
// fails to be written.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) int FilterExecute(const char*, const char* item, const char*,
                                                                     char* result) {
  result[0] = '\0';
  const char* inbound = std::getenv("ROUTER_TEST_INBOUND");
  struct stat info {};
  if (inbound == nullptr || ::stat((std::string(inbound) + "/" + item).c_str(), &info) != 0) return 1;
  if (const char* record = std::getenv("ROUTER_TEST_RECORD")) {
    if (FILE* out = std::fopen(record, "w")) {
      std::fprintf(out, "%llu", static_cast<unsigned long long>(info.st_ino));
      std::fclose(out);
    }
  }
  if (const char* more = std::getenv("ROUTER_TEST_LIMIT")) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t size = static_cast<rlim_t>(info.st_size) + std::strtoul(more, nullptr, 10);
    const rlimit limit{size, size};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  return 1;
}
