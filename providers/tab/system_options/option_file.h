// `OptionFile`: one set of options as an INI-style text file with a single
// section, "[General]", and one "Name=Value" line per option (CR LF line
// ends; values are one line of at most 1023 characters).
//
// Reading takes the first line, in any section, that begins with the option's
// whole name (without regard to case) and "=": `Quota` never reads the line of
// `MaxQuota`. Files with LF-only lines read the same. Only the first 1000
// lines are looked at, and a line of 25,000 characters or more counts as
// empty.
//
// Writing replaces the option's line in [General], or adds it at the end of
// the section (the section, and the file, are made when missing). The file is
// replaced whole (temporary file and rename) under a machine-wide lock, so a
// reader sees the old or the new file and concurrent writers keep each
// other's options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::sotd {

inline constexpr size_t kValueLimit = 1023;
inline constexpr size_t kOptionNameLimit = 398;

// A name that can stand on an option line: not empty, at most 398
// characters, no "=", line end or zero byte, no blank at either end, and not
// opening with "[".
bool IsUsableOptionName(std::string_view name);
// A value that can stand on an option line: at most 1023 characters, no line end.
bool IsUsableOptionValue(std::string_view value);

// The option's value in a file's text (cut to 1023 characters); nullopt when
// no line holds it.
std::optional<std::string> FindOptionValue(std::string_view fileText, std::string_view name);
// The file's text with the option set to value.
std::string SetOptionValue(std::string_view fileText, std::string_view name, std::string_view value);

// The backend's two operations: 1 found or written, 0 not. GetOption's value
// is the caller's buffer, emptied first; a value that does not fit it is
// refused. The export's callers give kOptionValueSize bytes.
inline constexpr size_t kOptionValueSize = 1024;
int GetOption(int scope, const char* query, const char* valueName, std::span<char> value);
int SetOption(int scope, const char* query, const char* valueName, const char* value);

}  // namespace zv::sotd
