// The exports of ZVFLTBAYES: Initialize, Execute and CleanUp in the
// BayesianPluginCall form. The plug-in's state is made when the library is
// loaded and lives until it is unloaded.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "filters/bayes/bayes_plugin.h"
#include "connectors/filterengine/filter_plugin.h"
#include "platform/export.h"
#include "platform/registry.h"

namespace {

// Results are under 200 characters; callers give at least this much room.
constexpr size_t kResultCapacity = 1024;

// Never destroyed: at the end of a program this library's statics go before
// the filter plug-in that loaded it calls CleanUp.
zv::bayes::BayesPlugin& plugin() {
  static auto* instance = new zv::bayes::BayesPlugin;
  return *instance;
}

// Reads the markup switch at load time, as the plug-in always has.
[[maybe_unused]] const bool kMadeAtLoad = (plugin(), true);

std::string_view requestText(const char* request) { return request ? std::string_view(request) : std::string_view(); }

}  // namespace

extern "C" {

// Each call looks at a key file once, however many of its values it reads.
ZV_EXPORT int Initialize(const char* request, int, char*, int*) {
  const zv::reg::ReadSpan settingsRead;
  return plugin().Initialize(requestText(request));
}

ZV_EXPORT int Execute(const char* request, int, char* result, int* resultLength) {
  const zv::reg::ReadSpan settingsRead;
  std::string text;
  plugin().Execute(requestText(request), text);
  if (result) {
    size_t length = std::min(text.size(), kResultCapacity - 1);
    memcpy(result, text.data(), length);
    result[length] = '\0';
    if (resultLength) *resultLength = static_cast<int>(length);
  }
  return 1;
}

ZV_EXPORT int CleanUp(const char*, int, char*, int*) { return plugin().CleanUp(); }

}  // extern "C"

static_assert(std::is_same_v<decltype(&Execute), BayesianPluginCall>);
