// Reading zvradms's settings.
#include "tools/radms/radms_settings.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/settings/tables/administration_service.h"
#include "common/settings/tables/remote_admin.h"

namespace zv::radms {
namespace {

// Builds the service's settings in layers: the defaults already in Settings, then stored registry
// values, then command line options, each overriding the one before. Registry numbers out of
// bounds are passed over silently, while a bad command line number stops loading with a message.
bool parseNumber(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  // The whole text must be a number, so "80x" fails at the x. strtol returns its extreme value on
  // overflow, which the range test rejects.
  if (*end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// A stored number inside its declared bounds; a value out of them (or
// missing) leaves the setting as it was.
std::optional<uint32_t> inBounds(const zv::settings::Setting& setting) {
  std::optional<uint32_t> value = zv::settings::storedNumber(setting);
  // A value that bound would change lies outside the limits; it is dropped, not clamped.
  if (value && setting.bound(*value) != *value) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> bindingAddresses(const std::string& bindings) {
  if (bindings == "(All)") return {"0.0.0.0"};
  std::vector<std::string> addresses;
  size_t from = 0;
  while (from <= bindings.size()) {
    size_t end = bindings.find(';', from);
    if (end == std::string::npos) end = bindings.size();
    if (end > from) addresses.push_back(bindings.substr(from, end - from));
    from = end + 1;
  }
  if (addresses.empty()) addresses.push_back("127.0.0.1");
  return addresses;
}

bool loadSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error) {
  namespace agent = zv::settings::remote_admin;
  // The older value is consulted also when the newer one is stored but out of bounds.
  if (auto port = inBounds(agent::ListenPort))
    settings.port = static_cast<int>(*port);
  else if (auto older = inBounds(agent::Port))
    settings.port = static_cast<int>(*older);
  // Bindings stored empty still count: they mean loopback only.
  if (auto bindings = zv::settings::rawText(agent::InboundServerBindings)) {
    settings.bindAddresses = bindingAddresses(*bindings);
  } else if (auto bind = zv::settings::rawText(agent::BindAddress); bind && !bind->empty()) {
    // Taken as a single address; semicolons are not split here.
    settings.bindAddresses = {*bind};
  }
  if (auto most = inBounds(zv::settings::administration_service::MaximumRecvThreads))
    settings.maxConnections = static_cast<int>(*most);
  if (auto seconds = inBounds(agent::LoginTimeout)) settings.loginTimeoutMs = static_cast<int>(*seconds) * 1000;
  if (auto limit = inBounds(agent::AUTHFailureLimit)) settings.authFailureLimit = static_cast<int>(*limit);
  if (auto seconds = inBounds(agent::AUTHBrakeTime)) settings.authBrakeSeconds = static_cast<int>(*seconds);

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // An option lacking its value, such as a trailing "--port", matches no branch below and is
    // reported as unknown.
    bool hasValue = i + 1 < arguments.size();
    if (option == "--print-digest") {
      settings.printDigest = true;
    } else if (option == "--port" && hasValue) {
      // The increment steps over the value, so the message below names that value and the loop
      // does not read it as an option. 0 is accepted and leaves the choice of port to the system.
      if (!parseNumber(arguments[++i], 0, 65535, settings.port)) {
        error = "bad port: " + arguments[i];
        return false;
      }
    } else if (option == "--bind" && hasValue) {
      // Replaces the whole list, so with several --bind options the last one counts.
      settings.bindAddresses = {arguments[++i]};
    } else if (option == "--idle-timeout-ms" && hasValue) {
      if (!parseNumber(arguments[++i], 1, 86400000, settings.idleTimeoutMs)) {
        error = "bad idle time-out: " + arguments[i];
        return false;
      }
    } else if (option == "--login-timeout-ms" && hasValue) {
      if (!parseNumber(arguments[++i], 1, 3600000, settings.loginTimeoutMs)) {
        error = "bad login time-out: " + arguments[i];
        return false;
      }
    } else {
      error = "unknown option: " + option;
      return false;
    }
  }
  return true;
}

}  // namespace zv::radms
