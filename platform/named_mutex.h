// Machine-wide named mutexes: an advisory lock on a file in the run directory,
// released by the kernel when the holder dies. Within a process a name is
// also guarded by an ordinary mutex, so threads of one process exclude each
// other too. Waits keep the time-outs callers give (in milliseconds; -1 waits
// for ever). As with the Windows objects, the thread that holds a name may lock
// it again; it is released when every lock() has been undone by an unlock().
#pragma once

#include <string>
#include <string_view>

namespace zv {

class NamedMutex {
 public:
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when acquired within timeoutMs.
  bool lock(int timeoutMs = -1);
  void unlock();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;  // unused: the descriptor belongs to the process-wide state of the name
  bool held_ = false;
  int depth_ = 0;  // lock() calls of this object not yet undone
};

}  // namespace zv
