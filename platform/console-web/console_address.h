// The address the web console answers to. Every request's Host, and the
// Origin of a request that sends one, must name the console itself: one of
// its names with its port. A page of another site that a name server points
// at 127.0.0.1 (DNS rebinding) sends its own name and is refused.
//
// The names: the bound address (IPv6 in brackets); "localhost" for a
// loopback bind; every address of the machine's interfaces for a wildcard
// bind (0.0.0.0, ::); and the further names given (the machine's name, the
// names of the TLS certificate).
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace zv::consoleweb {

class ConsoleAddress {
 public:
  ConsoleAddress() = default;
  ConsoleAddress(const std::string& bindAddress, int port, bool secure, const std::vector<std::string>& moreNames);

  bool hostAllowed(std::string_view host) const;
  bool originAllowed(std::string_view origin) const;
  // scheme://first-name:port
  std::string origin() const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  bool authorityAllowed(std::string_view authority) const;

  std::vector<std::string> names_;  // lower case
  int port_ = 0;
  bool secure_ = false;
};

// The DNS names and addresses (subject alternative names, else the common
// name) of a certificate, for the names a TLS console answers to: of a PEM
// text, or of a server context's certificate.
std::vector<std::string> certificateNames(const std::string& certificatePem);
std::vector<std::string> certificateNames(SSL_CTX* context);

}  // namespace zv::consoleweb
