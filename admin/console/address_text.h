// Connector addresses as text: "[SMTP:<address>]" (an Internet address),
// "[SF:<postoffice>/<target>]" (a mailbox or group of a postoffice) and
// "[LS:<postoffice>/<list>]" (a mailing list). Prefixes are compared
// exactly, with case: "[smtp:" is not an SMTP address.
//
//   GetSMTPAddress        the address of "[SMTP:<address>]"; "" for any other text
//   StripSMTPAddress      the same, any other text returned unchanged
//   GetAddressTargetName  "[SF:p/name]" -> everything after the first "/"
//                         (the whole inside when it has no "/");
//                         "[SMTP:a]" -> a; anything else ""
//   GetSFAddressTarget    after the first "/" up to, not including, the last
//                         character ("" when nothing lies between); the
//                         prefix is not tested, so an LS address gives its list
//   GetConnectorName      "SMTP", "List Server" or "Postoffice Connector" by
//                         the text up to the first ":", else ""
#pragma once

#include <string>
#include <string_view>

namespace zv::console {

inline constexpr std::string_view kSMTPPrefix = "[SMTP:";
inline constexpr std::string_view kSFPrefix = "[SF:";
inline constexpr std::string_view kLSPrefix = "[LS:";

std::string GetSMTPAddress(std::string_view text);
std::string StripSMTPAddress(std::string_view text);
std::string GetAddressTargetName(std::string_view text);
std::string GetSFAddressTarget(std::string_view text);
std::string GetConnectorName(std::string_view text);

// "[SMTP:" + address + "]" and "[SF:" + postoffice + "/" + target + "]".
std::string SMTPAddressOf(std::string_view address);
std::string SFAddressOf(std::string_view postoffice, std::string_view target);

}  // namespace zv::console
