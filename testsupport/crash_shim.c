/* A crash at a chosen step of a program under test, loaded with LD_PRELOAD:
 * every call that changes a file below the folder ZV_CRASH_UNDER names (a
 * file made, named, renamed or removed, cut or flushed) is a step, and once
 * the ZV_CRASH_AT-th step has run the process is killed (SIGKILL), as by a
 * crash or a power cut of the process alone. ZV_CRASH_LOG, when set, gets
 * one line per step: its number, the call and the path. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int steps;

static int below(const char* path) {
  const char* under = getenv("ZV_CRASH_UNDER");
  if (!under || !path) return 0;
  size_t length = strlen(under);
  return strncmp(path, under, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

static int fdBelow(int fd) {
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return below(path);
}

/* After a call that was a step: written down, and the end when it is the one. */
static void step(const char* call, const char* path) {
  const char* at = getenv("ZV_CRASH_AT");
  ++steps;
  const char* log = getenv("ZV_CRASH_LOG");
  if (log) {
    FILE* out = fopen(log, "a");
    if (out) {
      fprintf(out, "%d %s %s\n", steps, call, path ? path : "");
      fclose(out);
    }
  }
  if (at && atoi(at) == steps) raise(SIGKILL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int makes(int flags) { return (flags & O_CREAT) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE; }

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = makes(flags) ? va_arg(args, mode_t) : 0;
  va_end(args);
  int fd = NEXT(open)(path, flags, mode);
  if (makes(flags) && below(path)) step("open", path);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = makes(flags) ? va_arg(args, mode_t) : 0;
  va_end(args);
  int fd = NEXT(open64)(path, flags, mode);
  if (makes(flags) && below(path)) step("open", path);
  return fd;
}

int rename(const char* from, const char* to) {
  int rc = NEXT(rename)(from, to);
  if (below(from) || below(to)) step("rename", to);
  return rc;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  int rc = NEXT(renameat2)(fromFolder, from, toFolder, to, flags);
  if (below(from) || below(to)) step("renameat2", to);
  return rc;
}

int link(const char* from, const char* to) {
  int rc = NEXT(link)(from, to);
  if (below(to)) step("link", to);
  return rc;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  int rc = NEXT(linkat)(fromFolder, from, toFolder, to, flags);
  if (below(to)) step("linkat", to);
  return rc;
}

int unlink(const char* path) {
  int rc = NEXT(unlink)(path);
  if (below(path)) step("unlink", path);
  return rc;
}

int ftruncate(int fd, off_t length) {
  int below = fdBelow(fd);
  int rc = NEXT(ftruncate)(fd, length);
  if (below) step("ftruncate", "");
  return rc;
}

int fsync(int fd) {
  int below = fdBelow(fd);
  int rc = NEXT(fsync)(fd);
  if (below) step("fsync", "");
  return rc;
}

int fdatasync(int fd) {
  int below = fdBelow(fd);
  int rc = NEXT(fdatasync)(fd);
  if (below) step("fdatasync", "");
  return rc;
}
