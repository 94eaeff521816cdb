// Helpers of the system options front tests: a temporary installation for
// the whole program (set before anything reads it), a system area that names
// a given backend, fresh child processes for the cases that load ZVAISO.so
// itself, the fake backend's call log and the event log.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "providers/interfaces/front_frame.h"

namespace sotest {

inline constexpr char kSystemAreaKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\System";

std::string HomeDirectory();

// `Application Directory` = the build's application folder; the area's
// `Current Provider` and that provider's `Provider DLL` when given (nullopt:
// the value is removed).
void ConfigureSystemArea(std::optional<std::string> currentProvider, std::optional<std::string> providerDll = {});

// A front like ZVAISO's, loaded in this process with the area as it is now.
struct LoadedFront {
  LoadedFront();
  ~LoadedFront();
  zv::front::Front front;
};

// Runs body in a child process with a fresh installation of its own; 0 when
// every expectation inside held.
int RunInChild(const std::function<void()>& body);
// Inside a child: dlopen of ZVAISO.so and one of its exports.
void* OpenSystemFront();
void* ExportOf(void* library, const char* name);

struct BackendCall {
  std::string exportName;
  int scope = 0;
  std::string queryAddress, valueNameAddress, valueAddress;
  std::string query, valueName, value;
};
std::vector<BackendCall> BackendCalls();  // and clears the log
std::string AddressText(const void* address);

// Texts (second string) of the events written so far.
std::vector<std::string> EventTexts();
int CountEvents(const std::string& text);

}  // namespace sotest
