/*
 * Turns a service's port settings into the addresses and ports to check or connect to, and into
 * text for messages. configuredPorts fills the structure from the settings; the structure's own
 * methods only read it.
 */
#include "tools/setup/service_ports.h"

#include <strings.h>

#include "common/settings/reader.h"

namespace zv::setup {
namespace {

constexpr const char* kEveryAddress = "0.0.0.0";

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
  // The wildcard is for binding, so a client uses loopback instead; of several addresses only the
  // first counts.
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

ServicePorts configuredPorts(const ServicePortSettings& settings) {
  ServicePorts ports;
  // The services use the low 16 bits.
  ports.listenPort = zv::settings::readNumber(settings.listenPort) & 0xFFFF;
  // A value whose low 16 bits are zero, such as 65536, leaves the alternate port off even when
  // enabled.
  if (zv::settings::readNumber(settings.alternatePortEnabled) != 0)
    ports.alternatePort = zv::settings::readNumber(settings.alternatePort) & 0xFFFF;
  std::string bindings = zv::settings::rawText(settings.bindings).value_or("");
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
