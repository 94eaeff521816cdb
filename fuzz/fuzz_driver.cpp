// The fuzz targets' engine: runs a target's inputs in this process, from
// files given, or from a corpus folder whose entries it runs and then
// mutates until the run's bound. An input that brings new coverage (in a
// ZV_FUZZ_COVERAGE build) joins the corpus. A crash or sanitizer report
// leaves the input that caused it as an artifact; so does an input that runs
// past the time-out, after which the run ends.
//
//   TARGET [-runs=N] [-max_total_time=S] [-seed=N] [-max_len=N] [-timeout=S]
//          [-dict=FILE] [-artifact_prefix=PATH] [-output_corpus=DIR]
//          FILE|DIR ...
//
// Files are run once each (to reproduce a finding); folders are the corpus.
// Without -runs and -max_total_time a run with a corpus goes on until it is
// stopped. -seed=0 (the default) takes the seed from the clock; the seed is
// printed so a run can be repeated.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/coverage.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/mutator.h"

// A target without setup of its own.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  long long runs = -1;  // mutated inputs; -1: no bound
  long long maxTotalSeconds = 0;
  uint64_t seed = 0;
  size_t maxLength = 65536;
  long long timeoutSeconds = 60;
  std::string dictionary;
  std::string artifactPrefix = "./";
  std::string outputCorpus;
  std::vector<std::string> inputs;
};

// The input being run, for the artifact a crash leaves.
const uint8_t* volatile g_current = nullptr;
volatile size_t g_currentSize = 0;
char g_artifactPrefix[4096] = "./";
std::atomic<long long> g_startedNs{0};
std::atomic<bool> g_written{false};

uint64_t fnv(const uint8_t* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// Writes the current input as <prefix><kind>-<hash>; safe in a signal
// handler (no allocation, no stdio).
void writeArtifact(const char* kind) {
  if (g_written.exchange(true)) return;
  const uint8_t* data = g_current;
  const size_t size = g_currentSize;
  if (!data && size) return;
  char path[4200];
  size_t n = 0;
  for (const char* p = g_artifactPrefix; *p && n < 4096; ++p) path[n++] = *p;
  for (const char* p = kind; *p; ++p) path[n++] = *p;
  path[n++] = '-';
  const uint64_t hash = fnv(data, size);
  for (int shift = 60; shift >= 0; shift -= 4) path[n++] = "0123456789abcdef"[(hash >> shift) & 15];
  path[n] = '\0';
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    for (size_t done = 0; done < size;) {
      const ssize_t wrote = ::write(fd, data + done, size - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    ::close(fd);
  }
  const char intro[] = "\n==fuzz== the input is kept in ";
  [[maybe_unused]] ssize_t ignored = ::write(2, intro, sizeof intro - 1);
  ignored = ::write(2, path, n);
  ignored = ::write(2, "\n", 1);
}

void onDeath() { writeArtifact("crash"); }

// Every sanitizer runtime loaded keeps its own death callback (the address
// and the undefined-behaviour sanitizers are two libraries): each gets it.
int setDeathCallback(dl_phdr_info* info, size_t, void*) {
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  void* library = ::dlopen(info->dlpi_name, RTLD_NOLOAD | RTLD_LAZY);
  if (!library) return 0;
  using Setter = void (*)(void (*)());
  if (auto set = reinterpret_cast<Setter>(::dlsym(library, "__sanitizer_set_death_callback"))) set(onDeath);
  ::dlclose(library);
  return 0;
}

void onSignal(int signal) {
  writeArtifact("crash");
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Ends the run when one input takes longer than the time-out.
void watch(long long timeoutSeconds) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long started = g_startedNs.load();
    if (started != 0 && nowNs() - started > timeoutSeconds * 1000000000ll) {
      std::fprintf(stderr, "\n==fuzz== an input ran longer than %lld s\n", timeoutSeconds);
      writeArtifact("timeout");
      std::_Exit(3);
    }
  }
}

bool numberOption(const std::string& arg, const char* name, long long& value) {
  const std::string prefix = std::string("-") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = std::strtoll(arg.c_str() + prefix.size(), nullptr, 10);
  return true;
}

bool textOption(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string("-") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long number = 0;
    if (numberOption(arg, "runs", number)) {
      options.runs = number;
    } else if (numberOption(arg, "max_total_time", number)) {
      options.maxTotalSeconds = number;
    } else if (numberOption(arg, "seed", number)) {
      options.seed = static_cast<uint64_t>(number);
    } else if (numberOption(arg, "max_len", number)) {
      options.maxLength = static_cast<size_t>(std::max(1ll, number));
    } else if (numberOption(arg, "timeout", number)) {
      options.timeoutSeconds = std::max(1ll, number);
    } else if (textOption(arg, "dict", options.dictionary) || textOption(arg, "artifact_prefix", options.artifactPrefix) ||
               textOption(arg, "output_corpus", options.outputCorpus)) {
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return false;
    } else {
      options.inputs.push_back(arg);
    }
  }
  return true;
}

bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

void runOne(const std::string& input) {
  g_current = reinterpret_cast<const uint8_t*>(input.data());
  g_currentSize = input.size();
  zv::fuzz::ResetInputCoverage();
  g_startedNs = nowNs();
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  g_startedNs = 0;
}

void keep(const Options& options, const std::string& input) {
  if (options.outputCorpus.empty()) return;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx",
                static_cast<unsigned long long>(fnv(reinterpret_cast<const uint8_t*>(input.data()), input.size())));
  std::ofstream(fs::path(options.outputCorpus) / name, std::ios::binary) << input;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  std::snprintf(g_artifactPrefix, sizeof g_artifactPrefix, "%s", options.artifactPrefix.c_str());
  ::dl_iterate_phdr(setDeathCallback, nullptr);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(s, onSignal);
  std::vector<std::string> dictionary;
  if (!options.dictionary.empty()) {
    std::string why;
    if (!zv::fuzz::ReadDictionary(options.dictionary, dictionary, why)) {
      std::fprintf(stderr, "the dictionary cannot be read: %s\n", why.c_str());
      return 2;
    }
  }
  if (!options.outputCorpus.empty()) fs::create_directories(options.outputCorpus);

  // Files to reproduce, and the corpus of the folders.
  std::vector<std::string> files;
  std::vector<std::string> corpus;
  for (const std::string& input : options.inputs) {
    std::error_code failed;
    if (fs::is_directory(input, failed)) {
      std::vector<fs::path> entries;
      for (const auto& entry : fs::directory_iterator(input, failed))
        if (entry.is_regular_file()) entries.push_back(entry.path());
      std::sort(entries.begin(), entries.end());
      for (const fs::path& path : entries) {
        std::string bytes;
        if (readFile(path.string(), bytes)) corpus.push_back(bytes.substr(0, options.maxLength));
      }
    } else {
      files.push_back(input);
    }
  }

  LLVMFuzzerInitialize(&argc, &argv);
  std::thread(watch, options.timeoutSeconds).detach();

  for (const std::string& path : files) {
    std::string bytes;
    if (!readFile(path, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    std::fprintf(stderr, "==fuzz== running %s (%zu bytes)\n", path.c_str(), bytes.size());
    runOne(bytes);
    g_written = false;
  }
  if (corpus.empty()) {
    if (files.empty()) std::fprintf(stderr, "no input: give files to run or a corpus folder\n");
    return files.empty() ? 2 : 0;
  }

  const uint64_t seed = options.seed ? options.seed : static_cast<uint64_t>(nowNs());
  std::fprintf(stderr, "==fuzz== %zu corpus entries, seed %llu\n", corpus.size(),
               static_cast<unsigned long long>(seed));
  for (const std::string& input : corpus) {
    runOne(input);
    zv::fuzz::NewEdges();
  }

  zv::fuzz::Mutator mutator(seed, std::move(dictionary));
  const auto started = Clock::now();
  auto report = started;
  long long done = 0;
  const size_t corpusLimit = 20000;
  while (options.runs < 0 || done < options.runs) {
    if (options.maxTotalSeconds > 0 && Clock::now() - started >= std::chrono::seconds(options.maxTotalSeconds)) break;
    const std::string& base = corpus[mutator.below(corpus.size())];
    const std::string& other = corpus[mutator.below(corpus.size())];
    const std::string input = mutator.mutate(base, other, options.maxLength);
    runOne(input);
    ++done;
    if (zv::fuzz::NewEdges() > 0 && corpus.size() < corpusLimit) {
      corpus.push_back(input);
      keep(options, input);
    }
    if (Clock::now() - report >= std::chrono::seconds(10)) {
      report = Clock::now();
      const double seconds = std::chrono::duration<double>(report - started).count();
      std::fprintf(stderr, "==fuzz== %lld runs, %zu in the corpus, %zu edges, %.0f runs/s\n", done, corpus.size(),
                   zv::fuzz::EdgesSeen(), done / seconds);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::fprintf(stderr, "==fuzz== done: %lld runs in %.1f s, %zu in the corpus, %zu edges\n", done, seconds,
               corpus.size(), zv::fuzz::EdgesSeen());
  return 0;
}
