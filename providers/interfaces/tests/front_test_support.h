// Helpers of the front tests: each case runs in a forked child with an
// installation of its own (registry, run folder, event log and the fake
// backend's call log under a fresh folder), so every load of a front starts
// from a clean process and a clean configuration.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/processes.h"

namespace fronttest {

inline constexpr char kPostofficeAreaKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF\\Providers\\Configuration";
inline constexpr char kFakeBackendDll[] = "fakepobackend.DLL";

// exitCode is 0 when every expectation inside the child held; output is
// what the child printed on standard output.
using testsupport::ChildOutcome;

// Runs body in a child process with a fresh installation and its standard
// output captured. Expectations that fail inside body make the exit code 1.
ChildOutcome runInChild(const std::function<void()>& body);

// Inside a child: `Application Directory` = the build's application folder,
// and, when given, the area's `Current Provider` with that provider's
// `Provider DLL`.
void configureArea(const char* areaKey, std::optional<std::string> currentProvider,
                   std::optional<std::string> providerDll = std::nullopt);

// Inside a child: dlopen of <application directory>/ZVAIPO.so (RTLD_LOCAL).
void* openPostofficeFront();
void* exportOf(void* library, const char* name);

// One line of the fake backend's call log.
struct BackendCall {
  std::string exportName;
  std::string firstAddress;
  std::string secondAddress;  // "-" for one-argument calls
  std::string firstBytes;     // hex
  std::string secondBytes;
};
std::vector<BackendCall> backendCalls();

std::string addressText(const void* address);
std::string hexOf(const void* bytes, size_t size);

}  // namespace fronttest
