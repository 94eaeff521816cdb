// Option files read without the option provider: POSTOFFICE.SYS of a
// postoffice, <mailbox>.SYS of a mailbox and <name>.SYS of an option set,
// below the configuration directory, as profile files (section General).
#pragma once

#include <span>
#include <string>

namespace zv::store {

// Scope 1: query = postoffice; scope 2: query = "postoffice/mailbox"; any
// other: query = option set name. The value is cut to fit value and to 1023
// characters. 1 when the file has a non-empty value. Names that would leave
// their folder read nothing.
int ReadSysOption(int scope, const char* query, const char* optionName, std::span<char> value);
// Key optionName of section [General] of a profile file; 1 when not empty.
int GetSysFileValue(const char* path, const char* optionName, std::span<char> value);
// The profile reader: sections and keys match without case, values are
// trimmed and lose one pair of surrounding quotes; CRLF and LF lines.
bool ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                       std::string& value);

}  // namespace zv::store
