// Reading zvradms's settings.
#include "tools/radms/radms_settings.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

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
  using zv::reg::Hive;
  auto validPort = [](std::optional<uint32_t> port) { return port && *port > 0 && *port <= 65535; };
  if (auto port = zv::reg::getDword(Hive::LocalMachine, kAgentKey, "Listen Port"); validPort(port))
    settings.port = static_cast<int>(*port);
  else if (auto older = zv::reg::getDword(Hive::LocalMachine, kAgentKey, "Port"); validPort(older))
    settings.port = static_cast<int>(*older);
  if (auto bindings = zv::reg::getString(Hive::LocalMachine, kAgentKey, "Inbound Server Bindings")) {
    settings.bindAddresses = bindingAddresses(*bindings);
  } else if (auto bind = zv::reg::getString(Hive::LocalMachine, kAgentKey, "Bind Address"); bind && !bind->empty()) {
    settings.bindAddresses = {*bind};
  }
  if (auto most = zv::reg::getDword(Hive::LocalMachine, kAdministrationKey, "Maximum Recv Threads");
      most && *most > 0 && *most <= 1000)
    settings.maxConnections = static_cast<int>(*most);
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
