// The connection texts of the database backends.
#include "providers/interfaces/database/connection_texts.h"

#include <cstdio>

#include "common/settings/reader.h"
#include "platform/loader.h"

namespace zv::odbc {

bool DecryptWithSystemOptions(const std::string& stored, std::string& plain) {
  using Decrypt = int (*)(char*, char*, char*);
  static Decrypt decrypt = [] {
    zv::loader::LibraryHandle library = zv::loader::load("ZVAISO.DLL");
    return library ? reinterpret_cast<Decrypt>(zv::loader::symbol(library, "DecryptString")) : nullptr;
  }();
  if (decrypt == nullptr) return false;
  // The pass phrase is a setting, so that an installation can use its own.
  char phrase[1024];
  std::string configured = zv::settings::readText(zv::settings::providers::DatabasePasswordPassPhrase);
  std::snprintf(phrase, sizeof phrase, "%s", configured.empty() ? kPasswordPassPhrase : configured.c_str());
  for (char& c : configured) *static_cast<volatile char*>(&c) = 0;
  std::string cipher = stored;
  char out[1024] = {};
  // 10 would be the undecrypted bytes: not a password.
  bool ok = decrypt(phrase, cipher.data(), out) == 1;
  if (ok) plain = out;
  volatile char* p = out;
  for (size_t i = 0; i < sizeof out; ++i) p[i] = 0;
  return ok;
}

std::string QuoteConnectionValue(std::string_view value) {
  bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ' && value.front() != '{';
  for (char c : value)
    if (c == ';' || c == '{' || c == '}' || c == '=' || c == '\0') plain = false;
  if (plain) return std::string(value);
  std::string quoted = "{";
  for (char c : value) {
    if (c == '\0') break;
    quoted += c;
    if (c == '}') quoted += '}';
  }
  quoted += '}';
  return quoted;
}

}  // namespace zv::odbc
