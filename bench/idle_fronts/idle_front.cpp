// A front that does no work, for the outside object benchmark: the record
// exports of the address map and login fronts answer at once, a find
// giving OUTSIDE_BENCH_ENTRIES entries (10000 when unset) and a get always
// finding one, so that what the objects add to a call is all that is timed.
#include <cstdint>
#include <cstdlib>

#define IDLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int entries() {
  static const int n = [] {
    const char* text = std::getenv("OUTSIDE_BENCH_ENTRIES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 10000;
  }();
  return n;
}

int position = 0;

int first(void*) {
  position = 1;
  return 1;
}

int next(void*) { return ++position <= entries() ? 1 : 0; }

}  // namespace

IDLE_EXPORT int AddressMapFindFirst(void* r) { return first(r); }
IDLE_EXPORT int AddressMapFindNext(void* r) { return next(r); }
IDLE_EXPORT int AddressMapGet(void*) { return 1; }
IDLE_EXPORT int LoginFindFirst(void* r) { return first(r); }
IDLE_EXPORT int LoginFindNext(void* r) { return next(r); }
IDLE_EXPORT int SetCurrentHost(const char*) { return 1; }
