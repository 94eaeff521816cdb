// A library that, once loaded, writes the file ZELVANE_TEST_MARKER names:
// what a service user would plant where root loads libraries from.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/export.h"

namespace {

__attribute__((constructor)) void markLoaded() {
  const char* marker = getenv("ZELVANE_TEST_MARKER");
  if (marker == nullptr) return;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char line[] = "loaded\n";
  (void)!write(fd, line, sizeof line - 1);
  close(fd);
}

}  // namespace

ZV_EXTERN_C int DllRegisterServer() { return 0; }
