// A watch on a collector's queue folders: a command file that arrives (made
// or renamed into a folder) calls the callback from a thread of the watch,
// so that the collector's wait for its next sweep can end early instead of
// running out its poll interval. One watch per folder for the life of the
// collector; none per item. A folder that cannot be watched is only swept
// at the poll interval, as without a watch.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zv::queue {

class QueueWatch {
 public:
  QueueWatch(const std::vector<std::string>& folders, std::function<void()> arrived);
  ~QueueWatch();  // the thread is ended and waited for
  QueueWatch(const QueueWatch&) = delete;
  QueueWatch& operator=(const QueueWatch&) = delete;

  // Whether any folder is watched.
  bool watching() const { return watches_ > 0; }

 private:
  void run();
  std::function<void()> arrived_;
  int notify_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread
  int watches_ = 0;
  std::thread thread_;
};

}  // namespace zv::queue
