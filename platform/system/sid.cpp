// SID forms and the well-known identifiers.
#include "platform/system/sid.h"

#include <cstdlib>

#include "platform/paths.h"

namespace zv::system {

namespace {

// Checks SID text, converts it to and from bytes, and searches a fixed table of well-known
// identifiers. isSidText is the gate for the conversion: sidToBinary calls it first, so its own
// number parsing and narrowing casts need no further range checks. The lookups compare text, not
// numbers, and return pointers into a table that lives as long as the program.
bool allDigits(std::string_view s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Empty pieces are kept, so "S-1--5" yields an empty third part that allDigits then refuses. The
// views point into the caller's text.
std::vector<std::string_view> parts(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t dash = text.find('-', start);
    out.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return out;
    start = dash + 1;
  }
}

}  // namespace

bool isSidText(std::string_view text) {
  auto p = parts(text);
  // "S", "1" and the authority, plus 1 to 15 sub-authorities, make 4 to 18 parts.
  if (p.size() < 4 || p.size() > 18) return false;
  if (p[0] != "S" && p[0] != "s") return false;
  if (p[1] != "1") return false;
  for (size_t i = 2; i < p.size(); ++i) {
    if (!allDigits(p[i])) return false;
    // strtoull stops at its maximum on overflow, so a 20-digit number too large for 64 bits still
    // fails the range test below.
    unsigned long long v = std::strtoull(std::string(p[i]).c_str(), nullptr, 10);
    if (i == 2 ? v > 0xFFFFFFFFFFFFull : v > 0xFFFFFFFFull) return false;
  }
  return true;
}

// Changes the first letter only and validates nothing. Leading zeros stay, so "S-1-5-018" passes
// isSidText but does not match the table's "S-1-5-18".
std::string normalSid(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] == 's') out[0] = 'S';
  return out;
}

std::vector<uint8_t> sidToBinary(std::string_view text) {
  if (!isSidText(text)) return {};
  auto p = parts(text);
  std::vector<uint8_t> out;
  out.push_back(1);
  // Three parts are not sub-authorities. S-1-5-32-544 has 5 parts, so the count is 2 and the
  // result 8 + 2 * 4 = 16 bytes, ending in 20 02 00 00 for 544.
  out.push_back(static_cast<uint8_t>(p.size() - 3));
  unsigned long long authority = std::strtoull(std::string(p[2]).c_str(), nullptr, 10);
  for (int shift = 40; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(authority >> shift));
  for (size_t i = 3; i < p.size(); ++i) {
    uint32_t v = static_cast<uint32_t>(std::strtoull(std::string(p[i]).c_str(), nullptr, 10));
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
  return out;
}

std::string sidFromBinary(const uint8_t* bytes, size_t size, size_t* used) {
  if (used) *used = 0;
  if (!bytes || size < 8 || bytes[0] != 1) return {};
  size_t count = bytes[1];
  // The count is checked against size before a sub-authority is read. Bytes after the SID are
  // allowed; used tells where it ends.
  if (count < 1 || count > 15 || size < 8 + 4 * count) return {};
  unsigned long long authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | bytes[i];
  std::string out = "S-1-" + std::to_string(authority);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* q = bytes + 8 + 4 * i;
    uint32_t v = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    out += "-" + std::to_string(v);
  }
  if (used) *used = 8 + 4 * count;
  return out;
}

const std::vector<WellKnownSid>& wellKnownSids() {
  static const std::vector<WellKnownSid> table = {
      {"S-1-1-0", "", "Everyone"},
      {"S-1-3-0", "", "CREATOR OWNER"},
      {"S-1-3-1", "", "CREATOR GROUP"},
      {"S-1-5-1", kNtAuthority, "DIALUP"},
      {"S-1-5-2", kNtAuthority, "NETWORK"},
      {"S-1-5-3", kNtAuthority, "BATCH"},
      {"S-1-5-4", kNtAuthority, "INTERACTIVE"},
      {"S-1-5-6", kNtAuthority, "SERVICE"},
      {"S-1-5-7", kNtAuthority, "ANONYMOUS LOGON"},
      {"S-1-5-8", kNtAuthority, "PROXY"},
      {"S-1-5-9", kNtAuthority, "ENTERPRISE DOMAIN CONTROLLERS"},
      {"S-1-5-10", kNtAuthority, "SELF"},
      {"S-1-5-11", kNtAuthority, "Authenticated Users"},
      {"S-1-5-12", kNtAuthority, "RESTRICTED"},
      {"S-1-5-13", kNtAuthority, "TERMINAL SERVER USER"},
      {"S-1-5-18", kNtAuthority, "SYSTEM"},
      {"S-1-5-19", kNtAuthority, "LOCAL SERVICE"},
      {"S-1-5-20", kNtAuthority, "NETWORK SERVICE"},
  };
  return table;
}

const WellKnownSid* findWellKnownSid(std::string_view sid) {
  std::string wanted = normalSid(sid);
  for (const auto& w : wellKnownSids())
    if (wanted == w.sid) return &w;
  return nullptr;
}

// An empty domain matches whichever entry has the name; a given one must match too, so "NT
// AUTHORITY" with "Everyone" finds nothing. The extra names for SYSTEM at the end are taken
// whatever the domain.
const WellKnownSid* findWellKnownName(std::string_view domain, std::string_view name) {
  for (const auto& w : wellKnownSids()) {
    if (!zv::path::equalNoCase(name, w.name)) continue;
    if (domain.empty() || zv::path::equalNoCase(domain, w.domain)) return &w;
  }
  // The names the system also takes for these.
  if (zv::path::equalNoCase(name, "LOCAL SYSTEM") || zv::path::equalNoCase(name, "LOCALSYSTEM"))
    return findWellKnownSid(kLocalSystemSid);
  return nullptr;
}

}  // namespace zv::system
