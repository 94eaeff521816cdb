// The SMTP extension's checks and lookups.
#include "admin/smtp/smtp_checks.h"

#include <cmath>
#include <vector>

#include "admin/common/list_compare.h"
#include "admin/console/bound_object.h"
#include "admin/console/console_messages.h"

namespace zv::console::ext {
namespace {

std::vector<std::string> parts(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    out.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

bool octet(const std::string& part) {
  double value = 0;
  if (!IsNumericText(part, value)) return false;
  // Rounded as the number conversion rounds: half to even.
  const double rounded = std::nearbyint(value);
  return rounded >= 0 && rounded <= 255;
}

bool address(const std::string& text, bool wildcards) {
  const std::vector<std::string> four = parts(text);
  if (four.size() != 4) return false;
  for (const std::string& part : four)
    if (!(wildcards && part == "*") && !octet(part)) return false;
  return true;
}

}  // namespace

bool IsValidIPAddress(const std::string& text) { return address(text, false); }

bool IsValidIPAddressMask(const std::string& text) { return address(text, true); }

bool IsValidDomainName(const std::string& text) {
  static const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890-.";
  if (text.size() > 67 || text.find('.') == std::string::npos) return false;
  if (text.back() == '-' || text.back() == '.' || text.front() == '.' || text.front() == '-') return false;
  return text.find_first_not_of(allowed) == std::string::npos;
}

bool CheckEmailAddressSyntax(const std::string& text) {
  const size_t at = text.find('@');
  if (at == std::string::npos || at == 0) return false;
  for (unsigned char c : text) {
    const bool low = c >= 35 && c <= 90 && std::string_view("(),:;<>*").find(static_cast<char>(c)) == std::string_view::npos;
    const bool high = c >= 94 && c <= 126 && std::string_view("*[]\\|`").find(static_cast<char>(c)) == std::string_view::npos;
    if (!low && !high) return false;
  }
  return true;
}

bool DomainExists(const std::string& domain, const std::string& server) {
  BoundObject object("ZVAOSM.Domain", server, !isLocalHost(server));
  object.setText("AccountName", "");
  object.setText("DomainRedirectionHosts", "");
  object.setText("DomainName", domain);
  object.setNumber("DomainRedirectionStatus", -1);
  object.setNumber("Status", -1);
  return object.call("GetDomain") != 0;
}

bool GetAddressMapping(const std::string& address, const std::string& server, std::string& postoffice,
                       std::string& destination) {
  BoundObject map("ZVAOAM.AddressMap", server, !isLocalHost(server));
  map.setText("Account", "");
  map.setText("DestinationAddress", "");
  map.setText("Scope", "");
  map.setText("SourceAddress", "[SMTP:" + address + "]");
  map.setNumber("Status", -1);
  if (map.call("GetAddressMap") == 0) return false;
  postoffice = map.text("Account");
  destination = map.text("DestinationAddress");
  return true;
}

std::optional<bool> RemoveAddressMapping(const std::string& address, const std::string& server) {
  if (address.empty()) return std::nullopt;
  BoundObject map("ZVAOAM.AddressMap", server, !isLocalHost(server));
  map.setText("Account", "");
  map.setText("DestinationAddress", "");
  map.setText("Scope", "");
  map.setText("SourceAddress", "[SMTP:" + address + "]");
  map.setNumber("Status", 2);
  return map.call("RemoveAddressMap") == 1;
}

}  // namespace zv::console::ext
