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
    } else {
      error = "unknown option: " + option;
      return false;
    }
  }
  return true;
}

}  // namespace zv::radms
