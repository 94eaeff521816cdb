// Registry readers and writers over the platform registry. Readers apply no
// default: 0 tells the caller to use its own. Key paths are full paths under
// the hive ("SOFTWARE\Zelvane\Zelvane\...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#define ZV_ROOT_KEY "SOFTWARE\\Zelvane\\Zelvane"

// String readers fill output (at most 1024 bytes are used); a value that does
// not fit reads as missing (0; ReadRegistryString then empties output).
int ReadRegistryString(const char* key, const char* name, std::span<char> output);
// The pointer-and-size spelling of ReadRegistryString, for callers not yet
// moved to the span form.
inline int ReadRegistryStringBounded(const char* key, const char* name, char* output, int outputSize) {
  if (output == nullptr || outputSize <= 0) return 0;
  return ReadRegistryString(key, name, std::span<char>(output, static_cast<size_t>(outputSize)));
}
int ReadRegistryDword(const char* key, const char* name, uint32_t* output);
// The same readers for settings: the string (empty when missing or too
// long), the DWORD or fallback when missing.
std::string ReadRegistryText(const char* key, const char* name);
uint32_t ReadRegistryDwordOr(const char* key, const char* name, uint32_t fallback);
void WriteRegistryString(const char* key, const char* name, const char* text);
int WriteRegistryDword(const char* key, const char* name, uint32_t value);
int ReadUserRegistryString(const char* key, const char* name, std::span<char> output);
int ReadUserRegistryDword(const char* key, const char* name, uint32_t* output);
int WriteUserRegistryString(const char* key, const char* name, const char* text);  // 1 written, 0 not

int GetApplicationDirectory(std::span<char> output);
int GetProviderDLL(const char* key, std::span<char> output);
int GetActivityLogDirectory(std::span<char> output);
int GetProductVersion(std::span<char> output);
