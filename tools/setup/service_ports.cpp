#include "tools/setup/service_ports.h"

#include <strings.h>

#include "platform/registry.h"

namespace zv::setup {
namespace {

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kEveryAddress = "0.0.0.0";

uint32_t dwordOr(const std::string& key, const char* name, uint32_t fallback) {
  return reg::getDword(reg::Hive::LocalMachine, key, name).value_or(fallback);
}

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

}  // namespace

std::vector<uint32_t> ServicePorts::ports() const {
  std::vector<uint32_t> list{listenPort};
  if (alternatePort != 0) list.push_back(alternatePort);
  return list;
}

std::string ServicePorts::clientAddress() const {
  if (addresses.empty() || addresses.front() == kEveryAddress) return "127.0.0.1";
  return addresses.front();
}

std::string ServicePorts::describe() const {
  std::string text;
  for (const std::string& address : addresses) text += (text.empty() ? "" : ", ") + address;
  text += ports().size() == 1 ? " port " : " ports ";
  bool first = true;
  for (uint32_t port : ports()) {
    text += (first ? "" : ", ") + std::to_string(port);
    first = false;
  }
  return text;
}

ServicePorts configuredPorts(const std::string& areaKey, uint32_t defaultListenPort, uint32_t defaultAlternatePort) {
  const std::string key = std::string(kRoot) + "\\" + areaKey;
  ServicePorts ports;
  // The services use the low 16 bits.
  ports.listenPort = dwordOr(key, "Listen Port", defaultListenPort) & 0xFFFF;
  if (dwordOr(key, "Alternate Port Enabled", 0) != 0)
    ports.alternatePort = dwordOr(key, "Alternate Port", defaultAlternatePort) & 0xFFFF;
  std::string bindings = reg::getString(reg::Hive::LocalMachine, key, "Inbound Server Bindings").value_or("");
  if (trimmed(bindings).empty() || strcasecmp(trimmed(bindings).c_str(), "(All)") == 0) {
    ports.addresses.push_back(kEveryAddress);
    return ports;
  }
  size_t start = 0;
  while (start <= bindings.size()) {
    size_t end = bindings.find(';', start);
    if (end == std::string::npos) end = bindings.size();
    std::string address = trimmed(bindings.substr(start, end - start));
    if (!address.empty()) ports.addresses.push_back(address);
    start = end + 1;
  }
  return ports;
}

}  // namespace zv::setup
