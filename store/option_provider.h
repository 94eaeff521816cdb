// Options of the system, a postoffice or a mailbox, asked of the system
// options front ZVAISO. The library is loaded by name from the application
// directory on first use; while it cannot be loaded every read gives 0 and
// an empty value, and callers fall back to their defaults.
#pragma once

namespace zv::store {

constexpr int kOptionScopeSystem = 0;
constexpr int kOptionScopePostoffice = 1;
constexpr int kOptionScopeMailbox = 2;
constexpr int kOptionValueSize = 1024;

// value holds kOptionValueSize bytes. The result of ZVAISO's GetOption, or 0
// with an empty value when the provider cannot be used.
int GetProviderOption(int scope, const char* query, const char* optionName, char* value);
// The option's leading decimal number (optional sign); 0 for none.
long GetProviderOptionNumber(int scope, const char* query, const char* optionName);
// Unloads ZVAISO when it was loaded; the next read loads it again. 1.
int FreeOptionProvider();
// The loaded ZVAISO, or null (the store's SetLoggingFunction forwards to it).
void* LoadedOptionProvider();

}  // namespace zv::store
