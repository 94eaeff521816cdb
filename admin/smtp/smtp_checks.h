// The SMTP extension's checks of what the SMTP pages take (modMain): IPv4
// addresses and patterns, domain names, address syntax, and the lookups of
// an SMTP domain and of an address map on the administered server.
//
//   IsValidIPAddress       four "."-separated parts, each a number (blanks
//                          around, a sign or an exponent allowed) that
//                          rounds to 0..255
//   IsValidIPAddressMask   the same, a part that is exactly "*" passing
//   IsValidDomainName      at most 67 characters of letters, digits, "-" and
//                          ".", at least one ".", not beginning with "." or
//                          "-", not ending with either
//   CheckEmailAddressSyntax an "@" after the first character, every
//                          character in 35..90 except (),:;<>* or in 94..126
//                          except *[]\|`
//   DomainExists           ZVAOSM.Domain GetDomain on the server
//   GetAddressMapping      ZVAOAM.AddressMap GetAddressMap of "[SMTP:<a>]"
//                          on the server: the postoffice and destination
//   RemoveAddressMapping   the blocked-address map (Status 2) of the
//                          address removed; no answer for an empty address
// The lookups work on the server the page administers (this machine for ""
// and "LOCALHOST" in any case); errors of the objects reach the caller.
#pragma once

#include <optional>
#include <string>

namespace zv::console::ext {

bool IsValidIPAddress(const std::string& text);
bool IsValidIPAddressMask(const std::string& text);
bool IsValidDomainName(const std::string& text);
bool CheckEmailAddressSyntax(const std::string& text);
bool DomainExists(const std::string& domain, const std::string& server);
bool GetAddressMapping(const std::string& address, const std::string& server, std::string& postoffice,
                       std::string& destination);
std::optional<bool> RemoveAddressMapping(const std::string& address, const std::string& server);

}  // namespace zv::console::ext
