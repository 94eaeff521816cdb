// What the database backends and the tools that reach their databases share
// of a backend's connection settings: a value quoted for an ODBC connection
// string, and the stored Password turned back into the password.
#pragma once

#include <string>
#include <string_view>

#include "common/settings/tables/providers.h"

namespace zv::odbc {

// DecryptString of ZVAISO, loaded by name, with the store's pass phrase.
// False when the password cannot be read back.
bool DecryptWithSystemOptions(const std::string& stored, std::string& plain);
inline constexpr const char* kPasswordPassPhrase = "Zelvane Database Provider";
// Under Providers: the pass phrase to use instead of the default.
inline constexpr const char* kPasswordPassPhraseSetting = zv::settings::providers::DatabasePasswordPassPhrase.name.data();

// A value for an ODBC connection string, braced when it holds anything the
// string's syntax gives a meaning to.
std::string QuoteConnectionValue(std::string_view value);

}  // namespace zv::odbc
