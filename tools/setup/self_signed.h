// A self-signed server certificate for the default configuration, so the
// TLS ports work on a new installation.
#pragma once

#include <string>

namespace zv::setup {

// Writes <certs>/<fileBase>.pem (certificate, then its key; mode 0600) with
// the subject "CN=<commonName>, O=Zelvane" unless the file exists. True when
// the file exists afterwards.
bool ensureSelfSignedCertificate(const std::string& certsDirectory, const std::string& fileBase,
                                 const std::string& commonName, bool& created, std::string& error);

}  // namespace zv::setup
