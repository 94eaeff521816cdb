// A stand-in for the filter plug-in whose FilterExecute crashes, for the
// road of a zvdeliver that ends while the filters run.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int FilterExecute(const char*, const char*, const char*, char*) {
  std::abort();
}
