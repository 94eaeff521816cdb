/* A full disk for a program under test, loaded with LD_PRELOAD: while the
 * file that ZV_FULL_DISK_FLAG names exists, every write to a file below the
 * folder ZV_FULL_DISK_UNDER fails with ENOSPC, as on a file system that has
 * no space left. Other files (logs, queues elsewhere) are written as usual.
 * Apart from that, a flush (fsync, fdatasync) of the folder that
 * ZV_FAILING_FLUSH_FOLDER names fails with EIO, as on a failing disk. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* The path of what fd has open into path (PATH_MAX bytes); 0 when unknown. */
static int pathOf(int fd, char* path) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, PATH_MAX - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return 1;
}

static int full(int fd) {
  const char* flag = getenv("ZV_FULL_DISK_FLAG");
  const char* under = getenv("ZV_FULL_DISK_UNDER");
  if (!flag || !under || access(flag, F_OK) != 0) return 0;
  char root[PATH_MAX];
  char path[PATH_MAX];
  if (!realpath(under, root) || !pathOf(fd, path)) return 0;
  size_t length = strlen(root);
  return strncmp(path, root, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* data, size_t size) {
  if (size > 0 && full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(write)(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (size > 0 && full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite)(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  if (size > 0 && full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite64)(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  if (count > 0 && full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(writev)(fd, parts, count);
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t size, unsigned int flags) {
  if (size > 0 && full(out)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(copy_file_range)(in, inOffset, out, outOffset, size, flags);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(fallocate)(fd, mode, offset, length);
}

static int failingFlush(int fd) {
  const char* folder = getenv("ZV_FAILING_FLUSH_FOLDER");
  if (!folder) return 0;
  char target[PATH_MAX];
  char path[PATH_MAX];
  return realpath(folder, target) && pathOf(fd, path) && strcmp(path, target) == 0;
}

int fsync(int fd) {
  if (failingFlush(fd)) {
    errno = EIO;
    return -1;
  }
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (failingFlush(fd)) {
    errno = EIO;
    return -1;
  }
  return NEXT(fdatasync)(fd);
}
