// One thread of the process that runs the tasks posted to it, one after
// another in the order they came.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zv {

class SerialWorker {
 public:
  // starting: run first on the thread (to lower its priority, say).
  explicit SerialWorker(std::function<void()> starting = {}) : starting_(std::move(starting)) {}
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // The thread is started with the first task; a child made by fork starts
  // its own and leaves the parent's tasks to the parent. Throws
  // std::system_error when no thread can be had (the task is not kept).
  void post(std::function<void()> task);
  // Waits until every task posted so far has run (in the process that
  // posted them; elsewhere returns at once).
  void flush();
  // The tasks not begun yet go.
  void drop();

 private:
  void run(pid_t owner);

  std::function<void()> starting_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  pid_t owner_ = 0;
};

}  // namespace zv
