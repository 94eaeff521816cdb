// The state file of a running service, the liveness test of its process and
// the signal pipe of the service layer.
#include "platform/service_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/home.h"

namespace zv::service::detail {
namespace {

// The write end the signal handler uses; one active pipe per process.
std::atomic<int> g_signalWriteFd{-1};

extern "C" void onSignal(int signal) {
  const int saved = errno;
  const int fd = g_signalWriteFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

bool makeDirectories(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t slash = path.find('/', pos);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    partial = path.substr(0, end);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool parseNumber(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string registryKey(std::string_view name) {
  return "SYSTEM\\CurrentControlSet\\Services\\" + std::string(name);
}

std::string lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zv::service::detail

namespace zv::service {

std::string stateFilePath(std::string_view name) {
  return home::runDirectory() + "/" + detail::lowerName(name) + ".pid";
}

}  // namespace zv::service

namespace zv::service::detail {

bool readStateFile(std::string_view name, StateRecord& out) {
  FILE* f = std::fopen(stateFilePath(name).c_str(), "r");
  if (!f) return false;
  StateRecord rec;
  bool havePid = false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = text.substr(0, eq);
    uint64_t v = 0;
    if (!parseNumber(text.substr(eq + 1), v)) continue;
    const uint32_t v32 = static_cast<uint32_t>(v);
    if (key == "pid") {
      rec.pid = static_cast<pid_t>(v);
      havePid = v > 0;
    } else if (key == "start") {
      rec.startTime = v;
    } else if (key == "sequence") {
      rec.sequence = v;
    } else if (key == "type") {
      rec.status.serviceType = v32;
    } else if (key == "state") {
      rec.status.currentState = v32;
    } else if (key == "controls") {
      rec.status.controlsAccepted = v32;
    } else if (key == "exit") {
      rec.status.win32ExitCode = v32;
    } else if (key == "specific") {
      rec.status.serviceSpecificExitCode = v32;
    } else if (key == "checkpoint") {
      rec.status.checkPoint = v32;
    } else if (key == "waithint") {
      rec.status.waitHint = v32;
    }
  }
  std::fclose(f);
  if (!havePid) return false;
  out = rec;
  return true;
}

bool writeStateFile(std::string_view name, const StateRecord& record) {
  const std::string dir = home::runDirectory();
  if (!makeDirectories(dir)) return false;
  const std::string target = stateFilePath(name);
  const std::string temp = target + ".tmp" + std::to_string(::getpid());
  char text[512];
  const int n = std::snprintf(
      text, sizeof text,
      "pid=%d\nstart=%llu\nsequence=%llu\ntype=%u\nstate=%u\ncontrols=%u\nexit=%u\nspecific=%u\n"
      "checkpoint=%u\nwaithint=%u\n",
      static_cast<int>(record.pid), static_cast<unsigned long long>(record.startTime),
      static_cast<unsigned long long>(record.sequence), record.status.serviceType, record.status.currentState,
      record.status.controlsAccepted, record.status.win32ExitCode, record.status.serviceSpecificExitCode,
      record.status.checkPoint, record.status.waitHint);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, static_cast<size_t>(n)) == n;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void removeStateFile(std::string_view name) { ::unlink(stateFilePath(name).c_str()); }

namespace {

// Fields of /proc/<pid>/stat after the command name: state and start time.
bool readProcStat(pid_t pid, char& state, uint64_t& startTime) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name may hold blanks and parentheses: the fields start after
  // the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return false;
  p += 2;
  state = *p;
  // Field 3 is the state; the start time is field 22.
  int field = 3;
  while (*p && field < 22) {
    if (*p == ' ') ++field;
    ++p;
  }
  if (field != 22) return false;
  startTime = std::strtoull(p, nullptr, 10);
  return true;
}

}  // namespace

uint64_t processStartTime(pid_t pid) {
  char state = 0;
  uint64_t start = 0;
  if (!readProcStat(pid, state, start)) return 0;
  return start;
}

bool processAlive(pid_t pid, uint64_t startTime) {
  if (pid <= 0) return false;
  char state = 0;
  uint64_t start = 0;
  if (!readProcStat(pid, state, start)) return false;
  if (state == 'Z' || state == 'X') return false;
  return startTime == 0 || start == startTime;
}

void reapIfChild(pid_t pid) {
  if (pid > 0) ::waitpid(pid, nullptr, WNOHANG);
}

SignalPipe::SignalPipe(std::initializer_list<int> signals) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  readFd_ = fds[0];
  writeFd_ = fds[1];
  // A full pipe must never block the signal handler.
  ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
  previousWriteFd_ = g_signalWriteFd.exchange(writeFd_);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : signals) {
    if (signalCount_ == 8) break;
    signals_[signalCount_] = s;
    ::sigaction(s, &action, &previous_[signalCount_]);
    ++signalCount_;
  }
}

SignalPipe::~SignalPipe() {
  for (int i = 0; i < signalCount_; ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
  if (writeFd_ >= 0) {
    int expected = writeFd_;
    g_signalWriteFd.compare_exchange_strong(expected, previousWriteFd_);
    ::close(writeFd_);
  }
  if (readFd_ >= 0) ::close(readFd_);
}

int SignalPipe::next() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(readFd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

void SignalPipe::post(uint8_t code) {
  if (writeFd_ < 0) return;
  for (;;) {
    const ssize_t n = ::write(writeFd_, &code, 1);
    if (n == 1 || errno != EINTR) return;
  }
}

void SignalPipe::restoreDefault(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace zv::service::detail
