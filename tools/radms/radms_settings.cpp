// Reading zvradms's settings.
#include "tools/radms/radms_settings.h"

#include <cstdint>
#include <cstdlib>

#include "platform/registry.h"

namespace zv::radms {
namespace {

bool parseNumber(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

bool loadSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error) {
  using zv::reg::Hive;
  if (auto port = zv::reg::getDword(Hive::LocalMachine, kAgentKey, "Port"); port && *port > 0 && *port <= 65535)
    settings.port = static_cast<int>(*port);
  if (auto bind = zv::reg::getString(Hive::LocalMachine, kAgentKey, "Bind Address"); bind && !bind->empty())
    settings.bindAddress = *bind;
  if (auto seconds = zv::reg::getDword(Hive::LocalMachine, kAgentKey, "Login Timeout");
      seconds && *seconds > 0 && *seconds <= 3600)
    settings.loginTimeoutMs = static_cast<int>(*seconds) * 1000;
  if (auto limit = zv::reg::getDword(Hive::LocalMachine, kAgentKey, "AUTH Failure Limit");
      limit && *limit > 0 && *limit <= 1000)
    settings.authFailureLimit = static_cast<int>(*limit);
  if (auto seconds = zv::reg::getDword(Hive::LocalMachine, kAgentKey, "AUTH Brake Time");
      seconds && *seconds <= 86400)
    settings.authBrakeSeconds = static_cast<int>(*seconds);

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    bool hasValue = i + 1 < arguments.size();
    if (option == "--print-digest") {
      settings.printDigest = true;
    } else if (option == "--port" && hasValue) {
      if (!parseNumber(arguments[++i], 0, 65535, settings.port)) {
        error = "bad port: " + arguments[i];
        return false;
      }
    } else if (option == "--bind" && hasValue) {
      settings.bindAddress = arguments[++i];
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
