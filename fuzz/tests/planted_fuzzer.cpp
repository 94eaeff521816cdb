// A target with planted faults, for the driver's own tests: an input holding
// "PLANT" writes past the end of a buffer, one holding "HANG" never returns.
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.find("HANG") != std::string_view::npos)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  if (input.find("PLANT") != std::string_view::npos) {
    // A fault every build reports: the sanitizer one a wild write, the
    // plain one the abort.
    volatile char* buffer = new char[4];
    buffer[static_cast<size_t>(input.size()) + 16] = 1;
    delete[] buffer;
    __builtin_trap();
  }
  return 0;
}
