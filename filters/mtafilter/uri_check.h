// The URI blacklist step of the plug-in's message scan: web links of a body
// line (plain "href=\"http://" and quoted-printable "href=3D\"http://"), the
// host of each resolved to its IPv4 address and asked of the DNS blacklists
// through HasORBDBEntry. Lookups that find nothing are counted per message;
// once the count passes the limit no more lookups are made for that message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zv::mtafilter {

struct UriCheck {
  // HasORBDBEntry (host name, address text, response text, list name), both outputs 1024 bytes.
  std::function<int(const char*, const char*, char*, char*)> Lookup;
  // The host's first IPv4 address in dotted form; false when it does not resolve.
  std::function<bool(const std::string&, std::string&)> Resolve;
  std::function<void(std::string_view)> Log;
  uint32_t MaxChecks = 0;  // `URI SBL Max Checks`
};

// "%XX" becomes the byte it spells; any other "%" but a last one is dropped.
std::string PercentDecode(std::string_view text);
// Through the system resolver (IPv4), within its time-out.
bool ResolveHostAddress(const std::string& host, std::string& address);

// 1 when a link of the line leads to a listed host (listName set, the hit
// logged), else 0. lookups is the message's count of lookups that found nothing.
int CheckLinksForPattern(const UriCheck& check, std::string_view messageFile, int& lookups, std::string_view pattern,
                         std::string_view line, std::string& listName);
// The plain pattern first, the quoted-printable one only when it found nothing.
int CheckBodyLineLinks(const UriCheck& check, std::string_view messageFile, int& lookups, std::string_view line,
                       std::string& listName);

}  // namespace zv::mtafilter
