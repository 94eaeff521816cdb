// Internal to the service layer: the state file a running service keeps in
// the run directory, the liveness test of its process, and the pipe that
// turns signals into control events for a thread of the layer.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/service.h"

namespace zv::service::detail {

// What the state file holds: the status the service last reported, the pid
// with its kernel start time (so a reused pid is not taken for the service),
// and a sequence number that every report advances.
struct StateRecord {
  pid_t pid = 0;
  uint64_t startTime = 0;
  uint64_t sequence = 0;
  Status status;
};

bool readStateFile(std::string_view name, StateRecord& out);
// Atomic: a temporary file in the run directory renamed over the state file.
bool writeStateFile(std::string_view name, const StateRecord& record);
void removeStateFile(std::string_view name);

// Start time of a process in clock ticks since boot (0 when it is gone).
uint64_t processStartTime(pid_t pid);
// Alive and not a zombie, and (when startTime is not 0) still the same process.
bool processAlive(pid_t pid, uint64_t startTime);
// Collects the exit status of pid when it is a child of this process.
void reapIfChild(pid_t pid);

bool equalsNoCase(std::string_view a, std::string_view b);
std::string registryKey(std::string_view name);
std::string lowerName(std::string_view name);

// systemd: writes, enables, disables and removes units, and runs systemctl
// (no shell) with the unit of a service. True when systemctl exited with 0.
bool installUnit(const Definition& def);
bool removeUnit(std::string_view name);
bool systemctl(std::initializer_list<std::string> args);

// Signals to bytes on a pipe: the handler only writes the signal number, and
// a thread of the layer reads them and acts. post() adds a byte from any
// thread. Only one SignalPipe is active per process at a time; a newer one
// takes the signals over until it is destroyed.
class SignalPipe {
 public:
  explicit SignalPipe(std::initializer_list<int> signals);
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  bool ok() const { return readFd_ >= 0; }
  // Blocks until a byte arrives; -1 when the pipe failed.
  int next();
  void post(uint8_t code);
  // Puts back the default action of one signal (before re-raising it).
  void restoreDefault(int signal);

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
  int previousWriteFd_ = -1;
  int signals_[8] = {};
  int signalCount_ = 0;
  struct sigaction previous_[8] = {};
};

}  // namespace zv::service::detail
