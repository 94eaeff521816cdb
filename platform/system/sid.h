// Security identifiers: the text form "S-1-5-21-..." and the binary form
// of the system the suite came from (revision, count of sub-authorities,
// a 48-bit authority big-endian, then each sub-authority as 32 bits
// little-endian), and the well-known identifiers that belong to no
// account database: Everyone, CREATOR OWNER, the NT AUTHORITY ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::system {

// "S-1-<authority>-<sub>..." with 1 to 15 sub-authorities, digits only.
bool isSidText(std::string_view text);
// The binary form; empty when the text is no SID.
std::vector<uint8_t> sidToBinary(std::string_view text);
// The text form of the SID at the start of bytes; "" when they hold none.
// used receives the SID's length in bytes.
std::string sidFromBinary(const uint8_t* bytes, size_t size, size_t* used = nullptr);
// Upper-cased "S-1-..." text (the "s-1-" prefix a caller may type).
std::string normalSid(std::string_view text);

// How an account is used, as the lookup functions report it.
enum class SidUse : int { User = 1, Group = 2, Domain = 3, Alias = 4, WellKnownGroup = 5, Unknown = 8 };

struct WellKnownSid {
  const char* sid;
  const char* domain;  // "" for Everyone and the CREATOR ones
  const char* name;
};
// The table of identifiers outside the account database, in SID order.
const std::vector<WellKnownSid>& wellKnownSids();
// By SID text; nullptr when not there.
const WellKnownSid* findWellKnownSid(std::string_view sid);
// By name, with or without its domain, without regard to case.
const WellKnownSid* findWellKnownName(std::string_view domain, std::string_view name);

inline constexpr char kBuiltinDomain[] = "BUILTIN";
inline constexpr char kNtAuthority[] = "NT AUTHORITY";
inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";
inline constexpr char kUsersSid[] = "S-1-5-32-545";
inline constexpr char kLocalSystemSid[] = "S-1-5-18";

}  // namespace zv::system
