// JSON-lines console requests: each line of the input is one request of the
// console's protocol, parsed by the JSON reader and handed to the request
// dispatcher of a console session over the test console snap-in and its
// extension (its tree, lists, menus, property sheets, forms and prompts).
// The store and the session are made afresh for each input.
#include <memory>
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/console/console_host.h"
#include "platform/console/request_dispatcher.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"

namespace {

constexpr size_t kMostRequests = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consoletest::installation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!consoletest::resetInstallation({})) return 0;
  auto host = std::make_unique<zv::console::ConsoleHost>();
  zv::console::RequestDispatcher dispatcher(*host);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t count = 0; start < text.size() && count < kMostRequests; ++count) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line(text.substr(start, end - start));
    start = end + 1;
    auto request = zv::parseJson(line);
    if (!request) continue;
    const zv::Json reply = dispatcher.handle(*request);
    zv::writeJson(reply);
  }
  return 0;
}
