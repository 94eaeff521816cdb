// Options of the system, a postoffice or a mailbox, asked of the system
// options front ZVAISO through the common runtime's binding
// (common/option_provider.h); the store's callers keep these names. While
// ZVAISO cannot be loaded every read gives 0 and an empty value, and callers
// fall back to their defaults.
#pragma once

#include <span>

#include "common/option_provider.h"

namespace zv::store {

constexpr int kOptionScopeSystem = 0;
constexpr int kOptionScopePostoffice = 1;
constexpr int kOptionScopeMailbox = 2;
constexpr int kOptionValueSize = static_cast<int>(zv::options::kValueSize);

// The result of ZVAISO's GetOption, or 0 with an empty value when the
// provider cannot be used; the value is cut to fit.
inline int GetProviderOption(int scope, const char* query, const char* optionName, std::span<char> value) {
  return zv::options::GetOption(static_cast<zv::options::Scope>(scope), query ? query : "",
                                optionName ? optionName : "", value);
}
// The option's leading decimal number (optional sign); 0 for none.
inline long GetProviderOptionNumber(int scope, const char* query, const char* optionName) {
  return zv::options::GetOptionNumber(static_cast<zv::options::Scope>(scope), query ? query : "",
                                      optionName ? optionName : "");
}
// Unloads ZVAISO when it was loaded; the next read loads it again. 1.
inline int FreeOptionProvider() {
  zv::options::Unload();
  return 1;
}
// The loaded ZVAISO, or null (the store's SetLoggingFunction forwards to it).
inline void* LoadedOptionProvider() { return zv::options::LoadedLibrary(); }

}  // namespace zv::store
