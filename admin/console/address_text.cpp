// Connector addresses taken apart and shown.
#include "admin/console/address_text.h"

namespace zv::console {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text between prefix and a final "]", when it has both.
bool inside(std::string_view text, std::string_view prefix, std::string_view& out) {
  if (text.size() < prefix.size() + 1 || !startsWith(text, prefix) || text.back() != ']') return false;
  out = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  return true;
}

}  // namespace

std::string GetSMTPAddress(std::string_view text) {
  std::string_view address;
  return inside(text, kSMTPPrefix, address) ? std::string(address) : std::string();
}

std::string StripSMTPAddress(std::string_view text) {
  std::string_view address;
  return inside(text, kSMTPPrefix, address) ? std::string(address) : std::string(text);
}

std::string GetAddressTargetName(std::string_view text) {
  std::string_view part;
  if (inside(text, kSFPrefix, part)) {
    size_t slash = part.find('/');
    return std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
  }
  if (inside(text, kSMTPPrefix, part)) return std::string(part);
  return {};
}

std::string GetSFAddressTarget(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos || text.size() < slash + 2) return {};
  return std::string(text.substr(slash + 1, text.size() - slash - 2));
}

std::string GetConnectorName(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view prefix = text.substr(0, colon + 1);
  if (prefix == kSMTPPrefix) return "SMTP";
  if (prefix == kLSPrefix) return "List Server";
  if (prefix == kSFPrefix) return "Postoffice Connector";
  return {};
}

std::string SMTPAddressOf(std::string_view address) {
  return std::string(kSMTPPrefix) + std::string(address) + "]";
}

std::string SFAddressOf(std::string_view postoffice, std::string_view target) {
  return std::string(kSFPrefix) + std::string(postoffice) + "/" + std::string(target) + "]";
}

}  // namespace zv::console
