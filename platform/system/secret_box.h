// Secrets the stand-ins keep (the metabase's passwords, the COM+
// identities' passwords): sealed with AES-256-GCM under the installation's
// key <home>/system/secret.key (32 random bytes, owner-only, made on first
// use). A sealed text is base64 of nonce, cipher text and tag; it never
// holds the secret in clear. The setup keeps <home>/system root's, so the
// service user can neither read the key nor put one in its place; a
// process that runs as root uses the key only where its folder passes
// platform/trusted_files.h and the key is readable by its owner alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::system {

// "" when the key cannot be made or read.
std::string sealSecret(std::string_view secret);
// nullopt when the text was not sealed under this installation's key.
std::optional<std::string> openSecret(std::string_view sealed);

}  // namespace zv::system
