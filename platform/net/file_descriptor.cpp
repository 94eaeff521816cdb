#include "platform/net/file_descriptor.h"

#include <unistd.h>

namespace zv::net {

void FileDescriptor::reset(int fd) noexcept {
  const int old = fd_;
  fd_ = fd < 0 ? -1 : fd;
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (old >= 0 && old != fd_) ::close(old);
}

}  // namespace zv::net
