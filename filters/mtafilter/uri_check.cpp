/*
 * Finds http links in one body line, cuts the host out of each and asks the callbacks in UriCheck
 * whether it is blacklisted. CheckBodyLineLinks runs the line through CheckLinksForPattern once
 * per spelling of a link; that function decodes, resolves and looks up each host in this order and
 * stops at the first hit. The caller owns the lookups counter and must pass the same one for every
 * line of a message, since the limit holds across calls.
 */
#include "filters/mtafilter/uri_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "common/ascii.h"
#include "platform/resolver.h"

namespace zv::mtafilter {
namespace {

constexpr size_t kTextLimit = 1023;
constexpr size_t kLoggedHostLimit = 200;
// Lookup is told no buffer size, so this must not be less than what it may write.
constexpr size_t kBlacklistTextSize = 1024;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Decoded bytes are not scanned again: "%2541" gives "%41". In "a%4" two digits do not follow,
    // so the percent sign goes and "a4" is left.
    if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else if (i + 1 == text.size()) {
      out.push_back('%');
    }
  }
  return out;
}

bool ResolveHostAddress(const std::string& host, std::string& address) {
  in_addr found{};
  if (!zv::net::lookUpIPv4(host, &found)) return false;
  char dotted[INET_ADDRSTRLEN] = "";
  if (inet_ntop(AF_INET, &found, dotted, sizeof dotted) == nullptr) return false;
  address = dotted;
  return true;
}

int CheckLinksForPattern(const UriCheck& check, std::string_view messageFile, int& lookups, std::string_view pattern,
                         std::string_view line, std::string& listName) {
  size_t at = zv::ascii::findNoCase(line, pattern);
  while (at != std::string_view::npos) {
    const size_t start = at + pattern.size();
    // The link ends at the next quote, else at the next slash.
    size_t stop = start + 1 <= line.size() ? line.find('"', start + 1) : std::string_view::npos;
    if (stop == std::string_view::npos && start + 1 <= line.size()) stop = line.find('/', start + 1);
    if (stop == std::string_view::npos) return 0;
    const std::string_view link = line.substr(start, stop - start);
    if (link.size() <= kTextLimit) {
      const std::string_view hostField = link.substr(0, link.find('/'));
      // Once the count has passed the limit the message makes no more lookups.
      if (static_cast<int64_t>(lookups) > static_cast<int64_t>(check.MaxChecks) + 1) return 0;
      if (hostField.size() <= kTextLimit) {
        std::string host(hostField);
        std::string address;
        if (host.find('%') != std::string::npos) {
          std::string decoded = PercentDecode(host);
          if (decoded.size() <= kTextLimit) {
            host = decoded;
            if (check.Resolve) check.Resolve(host, address);
          }
        } else if (check.Resolve) {
          check.Resolve(host, address);
        }
        char response[kBlacklistTextSize] = "";
        char list[kBlacklistTextSize] = "";
        // The lookup is made even when the host did not resolve; the address is then an empty
        // text.
        const int listed = check.Lookup ? check.Lookup(host.c_str(), address.c_str(), response, list) : 0;
        if (listed != 0) {
          list[sizeof list - 1] = '\0';
          listName = list;
          std::string shown = host.size() > kLoggedHostLimit ? host.substr(0, kLoggedHostLimit) + "..." : host;
          if (check.Log) {
            std::string text = "Message " + std::string(messageFile) + " has link to blacklisted IP. " + shown + " (" +
                               address + ") was found in blacklist " + listName + "\n";
            check.Log(text);
          }
          return 1;
        }
        const int taken = lookups++;
        // With MaxChecks 2, lookups that take 0, 1 and 2 let the scan go on. The fourth takes 3
        // and ends it with the counter at 4, which the test before the lookup (4 > 3) then refuses
        // in later calls.
        if (taken > static_cast<int64_t>(check.MaxChecks)) return 0;
      }
    }
    // The search resumes at the link's end and its result counts from there, hence the added stop.
    at = zv::ascii::findNoCase(line.substr(stop), pattern);
    if (at != std::string_view::npos) at += stop;
  }
  return 0;
}

int CheckBodyLineLinks(const UriCheck& check, std::string_view messageFile, int& lookups, std::string_view line,
                       std::string& listName) {
  if (CheckLinksForPattern(check, messageFile, lookups, "href=\"http://", line, listName) == 1) return 1;
  return CheckLinksForPattern(check, messageFile, lookups, "href=3D\"http://", line, listName);
}

}  // namespace zv::mtafilter
