// The password policy.
#include "providers/interfaces/logins/password_policy.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "providers/interfaces/logins/front_settings.h"
#include "providers/interfaces/logins/record_fields.h"

namespace zv::loginfront {

namespace {

bool containsNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return false;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

bool PasswordAllowed(const LoginRecord& record) {
  if (Settings().policyStatus == 0) return true;
  std::string_view password = FieldText(record.Password);
  return password.size() > 6 && !containsNoCase(password, "password") &&
         !containsNoCase(password, FieldText(record.Account));
}

}  // namespace zv::loginfront
