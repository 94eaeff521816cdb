// Host and Origin checks.
#include "platform/console-web/console_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/console-web/http_server.h"

namespace zv::consoleweb {
namespace {

// Decides whether a request names this console, by building a list of accepted names once and
// comparing each Host or Origin with it. The constructor fills the list from the bind address, or
// from the machine's interfaces for a wildcard bind, and then from the further names. Both stored
// and received names pass through hostForm, so a plain string comparison is enough later. Host and
// Origin checks meet in authorityAllowed, which splits off the port and looks the name up.
// certificateNames, apart from the class, reads names from a TLS certificate that can be given to
// the constructor as further names.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A name as it appears in a Host header: IPv6 in brackets, no trailing dot.
std::string hostForm(std::string_view name) {
  // Case and trailing dots carry no meaning in a DNS name, so "Example.COM." and "example.com"
  // both become "example.com".
  std::string out = lowerCase(name);
  while (!out.empty() && out.back() == '.') out.pop_back();
  // A colon here can only belong to an IPv6 address, because authorityAllowed has already cut off
  // the port. Parsing and printing the address gives each one a single spelling: "0:0:0:0:0:0:0:1"
  // and "[::1]" both end as "[::1]". Text that does not parse is kept as it stands, in brackets.
  if (out.find(':') != std::string::npos) {
    std::string bare = out;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in6_addr a;
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET6, bare.c_str(), &a) == 1) inet_ntop(AF_INET6, &a, text, sizeof text);
    out = "[" + std::string(text[0] ? text : bare.c_str()) + "]";
  }
  return out;
}

void add(std::vector<std::string>& names, std::string_view name) {
  if (name.empty()) return;
  std::string form = hostForm(name);
  // Duplicates are dropped after normalizing, and insertion order is kept because origin() takes
  // the first name.
  if (std::find(names.begin(), names.end(), form) == names.end()) names.push_back(std::move(form));
}

bool isWildcard(const std::string& address) {
  return address == "0.0.0.0" || address == "::" || address == "[::]";
}

void addInterfaceAddresses(std::vector<std::string>& names) {
  ifaddrs* list = nullptr;
  // When the interfaces cannot be listed, nothing is added and only the further names given to the
  // constructor remain.
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, so the pointer is tested before its
    // family is read.
    if (!entry->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ifa_addr->sa_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    else if (entry->ifa_addr->sa_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
    // Link-local IPv6 addresses need a zone, which a Host header cannot carry.
    if (text[0] && std::string_view(text).substr(0, 5) != "fe80:") add(names, text);
  }
  freeifaddrs(list);
}

}  // namespace

ConsoleAddress::ConsoleAddress(const std::string& bindAddress, int port, bool secure,
                               const std::vector<std::string>& moreNames)
    : port_(port), secure_(secure) {
  if (isWildcard(bindAddress)) {
    addInterfaceAddresses(names_);
  } else {
    add(names_, bindAddress);
    // A browser on the same machine may use either the address or "localhost". The bound address
    // goes in first, so origin() shows the address.
    if (isLoopbackAddress(bindAddress)) add(names_, "localhost");
  }
  for (const auto& name : moreNames) add(names_, name);
}

bool ConsoleAddress::authorityAllowed(std::string_view authority) const {
  if (authority.empty()) return false;
  std::string_view name = authority;
  // A browser leaves the scheme's default port out of Host and Origin, so a bare name stands for
  // 443 or 80. It matches only when the console itself listens on that port.
  int port = secure_ ? 443 : 80;
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  // Only a colon after the closing bracket starts a port. In "[::1]" the last colon is at 2 and
  // the bracket at 4, so there is no port; in "[::1]:8443" the colon at 5 follows the bracket.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep the sum below 100000, so the int cannot overflow. A colon with
    // nothing after it is refused.
    if (digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + (c - '0');
    }
    name = authority.substr(0, colon);
  }
  if (port != port_) return false;
  std::string form = hostForm(name);
  return std::find(names_.begin(), names_.end(), form) != names_.end();
}

bool ConsoleAddress::hostAllowed(std::string_view host) const { return authorityAllowed(host); }

bool ConsoleAddress::originAllowed(std::string_view origin) const {
  std::string_view scheme = secure_ ? "https://" : "http://";
  // The scheme must match the console's own, so an http origin is refused by a TLS console, and so
  // is the literal origin "null".
  if (origin.substr(0, scheme.size()) != scheme) return false;
  std::string_view authority = origin.substr(scheme.size());
  if (authority.find('/') != std::string_view::npos) return false;
  return authorityAllowed(authority);
}

std::string ConsoleAddress::origin() const {
  // With no names at all, the loopback address stands in so that the result is still a complete
  // origin.
  std::string name = names_.empty() ? "127.0.0.1" : names_.front();
  return std::string(secure_ ? "https://" : "http://") + name + ":" + std::to_string(port_);
}

namespace {

std::vector<std::string> namesOf(X509* certificate) {
  std::vector<std::string> out;
  auto* alternatives =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  if (alternatives) {
    for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
      GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
      if (name->type == GEN_DNS) {
        const unsigned char* data = ASN1_STRING_get0_data(name->d.dNSName);
        // The length is passed along because an ASN.1 string is counted and need not end in a zero
        // byte.
        out.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(ASN1_STRING_length(name->d.dNSName)));
      } else if (name->type == GEN_IPADD) {
        int length = ASN1_STRING_length(name->d.iPAddress);
        const unsigned char* data = ASN1_STRING_get0_data(name->d.iPAddress);
        char text[INET6_ADDRSTRLEN] = {};
        // An address entry holds raw network-order bytes: 4 for IPv4, 16 for IPv6. With another
        // length the text stays empty and the entry is skipped.
        if (length == 4) inet_ntop(AF_INET, data, text, sizeof text);
        if (length == 16) inet_ntop(AF_INET6, data, text, sizeof text);
        if (text[0]) out.emplace_back(text);
      }
    }
    GENERAL_NAMES_free(alternatives);
  }
  // The common name counts only when the alternatives gave no DNS name or address. This test comes
  // before wildcards are removed, so a certificate whose only alternative is "*.example.com"
  // yields an empty list, not its common name.
  if (out.empty()) {
    char common[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common, sizeof common) > 0)
      out.emplace_back(common);
  }
  // A wildcard name cannot be checked against a Host header here.
  out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& n) { return n.find('*') != std::string::npos; }),
            out.end());
  return out;
}

}  // namespace

std::vector<std::string> certificateNames(const std::string& certificatePem) {
  // The BIO reads the string's own memory without copying it, so the string must outlive the BIO.
  // Only the first certificate in the text is read.
  BIO* bio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
  if (!bio) return {};
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!certificate) return {};
  auto out = namesOf(certificate);
  X509_free(certificate);
  return out;
}

std::vector<std::string> certificateNames(SSL_CTX* context) {
  // The get0 call lends the context's certificate without adding a reference, so it must not be
  // freed here, unlike the one parsed from PEM.
  X509* certificate = context ? SSL_CTX_get0_certificate(context) : nullptr;
  return certificate ? namesOf(certificate) : std::vector<std::string>{};
}

}  // namespace zv::consoleweb
