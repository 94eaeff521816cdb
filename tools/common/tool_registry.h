// The tools' registry routines, all on this machine: readers that never
// fail towards their caller (a missing key or value reads as "" or 0), a
// writer that creates its key, and deleters that give the system's result
// code (0 done). HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/setting.h"
#include "platform/registry.h"

namespace zv::tools {

inline constexpr char kClassesRoot[] = "SOFTWARE\\Classes";

// The value as text: a string as stored (without its NUL), a DWORD as
// decimal text, other data as its bytes; "" when the key or value is missing.
std::string readLocalString(std::string_view key, std::string_view name);
std::string readClassesRootString(std::string_view key, std::string_view name);
// A REG_DWORD; 0 when it is missing or of another type.
uint32_t readLocalDWORD(std::string_view key, std::string_view name);
// The same readers of a declared setting, at its key (subkey stands for the
// "*" of the key): as stored, whatever the declared default.
std::string readLocalString(const zv::settings::Setting& setting, std::string_view subkey = {});
uint32_t readLocalDWORD(const zv::settings::Setting& setting, std::string_view subkey = {});

// Creates the key when needed and writes the value. An empty text is
// stored as one blank. REG_DWORD takes decimal text (a sign and blanks
// around it allowed); any other text writes nothing and gives false.
bool setLocalValue(zv::reg::Hive root, std::string_view key, std::string_view name, std::string_view data,
                   zv::reg::ValueType type);
// setLocalValue under HKEY_LOCAL_MACHINE, its result dropped.
void writeLocalValue(std::string_view key, std::string_view name, std::string_view data,
                     zv::reg::ValueType type = zv::reg::REG_SZ);
// The same for a declared setting: REG_DWORD for a number, REG_SZ for a text.
void writeLocalValue(const zv::settings::Setting& setting, std::string_view data, std::string_view subkey = {});

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
// One value (an empty name: the key's default value). 0, or 2 when missing.
uint32_t deleteLocalValue(std::string_view key, std::string_view name);
// One subkey of key, which must have no subkeys of its own (5 when it has).
// 0, or 2 when missing.
uint32_t deleteLocalKey(std::string_view key, std::string_view subkey);

bool localKeyExists(std::string_view key);
// The subkeys in the registry's enumeration order.
std::vector<std::string> localSubkeys(std::string_view key);

}  // namespace zv::tools
