// A queue folder watch: inotify on each folder for names made or renamed
// into it, read on a thread of its own until the watch ends.
#include "connectors/queue/queue_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/paths.h"

namespace zv::queue {

QueueWatch::QueueWatch(const std::vector<std::string>& folders, std::function<void()> arrived)
    : arrived_(std::move(arrived)) {
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (notify_ < 0 || wake_ < 0) return;
  for (const std::string& folder : folders) {
    const std::string resolved = folder.empty() ? std::string() : zv::path::resolve(folder);
    if (!resolved.empty() && ::inotify_add_watch(notify_, resolved.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) >= 0)
      ++watches_;
  }
  if (watches_ == 0) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    watches_ = 0;
  }
}

QueueWatch::~QueueWatch() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
      // The thread still ends: it looks at the eventfd with every wait.
    }
    thread_.join();
  }
  if (notify_ >= 0) ::close(notify_);
  if (wake_ >= 0) ::close(wake_);
}

void QueueWatch::run() {
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    pollfd fds[2] = {{notify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool commandFile = false;
    for (;;) {
      const ssize_t got = ::read(notify_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        // Command files only: a message file comes before its command file,
        // and temporary names are never swept.
        if (event->len > 0 && !(event->mask & IN_ISDIR)) {
          const std::string_view name(event->name, ::strnlen(event->name, event->len));
          if (name.size() > 4 && name.front() != '.' && zv::path::wildcardMatch(name, "*.MAI")) commandFile = true;
        }
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    if (commandFile) arrived_();
  }
}

}  // namespace zv::queue
