// The binding to the system options front ZVAISO
// (<Application Directory>/ZVAISO.DLL, its GetOption and SetOption). Each
// copy of the common runtime (each library, each program) binds once, on the
// first Load or call, and keeps the binding until Unload. While the library
// cannot be loaded every call loads it again; a library without an export
// stays bound and the calls on that export do nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::options {

enum class Scope { System = 0, Postoffice = 1, Mailbox = 2 };

// The export's texts: query, name and value are at most kValueSize - 1 bytes.
constexpr size_t kValueSize = 1024;

// Binds when not bound yet. True when the library is loaded (its exports
// may still be missing).
bool Load();
// Unloads the library when bound; the next call binds again.
void Unload();
// The bound library, or null (for forwarding other exports to it).
void* LoadedLibrary();
// True when the bound library has GetOption (binding first).
bool CanGetOptions();

// GetOption's result (1 found) with the value cut to value.size() - 1 bytes
// and terminated; 0 with an empty value when the library or its export is
// missing, or query or name is longer than the export takes.
int GetOption(Scope scope, std::string_view query, std::string_view name, std::span<char> value);
// The value when GetOption answers 1; nothing otherwise.
std::optional<std::string> GetOption(Scope scope, std::string_view query, std::string_view name);
// The option's leading decimal number (optional sign); 0 for none.
long GetOptionNumber(Scope scope, std::string_view query, std::string_view name);
// True when SetOption answers 1; false without it or for a text too long.
bool SetOption(Scope scope, std::string_view query, std::string_view name, std::string_view value);

}  // namespace zv::options
