// Options of one level, read and written by name through ZVAOSO.Option on a
// host: the whole server (scope 0), a postoffice (1, its name) or a mailbox
// (2, "<postoffice>/<mailbox>"). The object is made and bound once; every
// read starts from an empty Value, so a missing option reads as "".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "admin/console/bound_object.h"
#include "platform/automation/automation_error.h"

namespace zv::console {

class ScopedOption {
 public:
  ScopedOption(const std::string& host, int32_t scope, const std::string& query) : option_(boundOption(host)) {
    option_.setNumber("Scope", scope);
    option_.setText("Query", query);
  }
  // A postoffice's options; the server-wide ones (scope 0, "GLOBAL") for an
  // empty postoffice.
  static ScopedOption postoffice(const std::string& host, const std::string& postoffice) {
    return postoffice.empty() ? ScopedOption(host, 0, "GLOBAL") : ScopedOption(host, 1, postoffice);
  }
  static ScopedOption mailbox(const std::string& host, const std::string& postoffice, const std::string& mailbox) {
    return ScopedOption(host, 2, postoffice + "/" + mailbox);
  }

  // The stored text ("" when none); found, when given, says whether the
  // store had the option (GetOption's non-zero answer).
  std::string get(std::string_view name, bool* found = nullptr) {
    option_.setText("ValueName", std::string(name));
    option_.setText("Value", "");
    const int32_t result = option_.call("GetOption");
    if (found) *found = result != 0;
    return option_.text("Value");
  }
  // SetOption's answer (0 when the store refused the write).
  int32_t set(std::string_view name, const std::string& value) {
    option_.setText("ValueName", std::string(name));
    option_.setText("Value", value);
    return option_.call("SetOption");
  }

 private:
  BoundObject option_;
};

// An on/off option read as on: exactly "1" once outer blanks are removed.
inline bool isOnTrimmed(std::string_view value) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const size_t last = value.find_last_not_of(" \t");
  return value.substr(first, last - first + 1) == "1";
}

// A stored number the way the pages take one: the leading digits after
// blanks (and a sign), 0 when there are none.
inline long leadingNumber(std::string_view value) {
  size_t at = value.find_first_not_of(" \t");
  if (at == std::string_view::npos) return 0;
  bool negative = false;
  if (value[at] == '-' || value[at] == '+') negative = value[at++] == '-';
  long n = 0;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9' && n < 100000000; ++at) n = n * 10 + (value[at] - '0');
  return negative ? -n : n;
}

// "(<number>):<description>" of an error, for the pages' "Init:Err" and
// "Apply:Err" messages; 0 for errors that carry no number.
inline std::string numberedError(const std::exception& error) {
  const auto* automation = dynamic_cast<const automation::AutomationError*>(&error);
  return "(" + std::to_string(automation ? automation->info().number : 0) + "):" + error.what();
}

}  // namespace zv::console
