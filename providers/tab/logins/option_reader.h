// The options the login backend reads straight from the option files, with
// the path rules of the option backend: scope 0 "<config>\<set>.SYS" (the set
// AUTH), scope 1 "<config>\POSTOFFICES\<postoffice>\POSTOFFICE.SYS". Read as
// the profile reader does: the value of the key in section [General]
// (section and key without regard to case), blanks around it dropped, at
// most 1023 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::logins {

enum class OptionScope { System = 0, Postoffice = 1 };

// Nothing when the file or the option is missing, or the set or postoffice
// name is not a valid path component.
std::optional<std::string> ReadOption(OptionScope scope, std::string_view query, std::string_view name);
// True when the option's value is "1".
bool OptionIsOn(OptionScope scope, std::string_view query, std::string_view name);

// The value of name in section [General] of an option file's text.
std::optional<std::string> ProfileValue(std::string_view fileText, std::string_view name);

}  // namespace zv::logins
