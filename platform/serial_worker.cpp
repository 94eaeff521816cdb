/*
 * Keeps a queue that posters fill and one detached thread empties, with lock_ guarding the queue,
 * busy_ and owner_. Tasks run with lock_ released, so a task may post another. Meanwhile busy_
 * keeps flush waiting.
 */
#include "platform/serial_worker.h"

#include <unistd.h>

#include <thread>
#include <utility>

namespace zv {

void SerialWorker::post(std::function<void()> task) {
  std::unique_lock<std::mutex> guard(lock_);
  if (owner_ != ::getpid()) {
    tasks_.clear();
    busy_ = false;
    std::thread([this, owner = ::getpid()] { run(owner); }).detach();
    // Set after the thread is made, so a failed start leaves it unchanged and the next post tries
    // again. The new thread needs lock_ before reading it.
    owner_ = ::getpid();
  }
  tasks_.push_back(std::move(task));
  wake_.notify_one();
}

void SerialWorker::flush() {
  std::unique_lock<std::mutex> guard(lock_);
  if (owner_ != ::getpid()) return;
  idle_.wait(guard, [this] { return tasks_.empty() && !busy_; });
}

void SerialWorker::drop() {
  std::deque<std::function<void()>> dropped;  // freed after the lock is let go
  std::lock_guard<std::mutex> guard(lock_);
  dropped.swap(tasks_);
  if (!busy_) idle_.notify_all();
}

void SerialWorker::run(pid_t owner) {
  if (starting_) starting_();
  std::unique_lock<std::mutex> guard(lock_);
  while (owner_ == owner) {
    wake_.wait(guard, [this] { return !tasks_.empty(); });
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    guard.unlock();
    task();
    task = nullptr;
    guard.lock();
    busy_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
}

}  // namespace zv
