// Calls the installer library's KillProcessByFileName with argv[2] from a
// program the test names itself: its exit code is 10 plus the result, so
// the test sees that the caller outlived its own match.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto kill = reinterpret_cast<int (*)(const char*)>(dlsym(library, "KillProcessByFileName"));
  if (!kill) return 4;
  return 10 + kill(argv[2]);
}
