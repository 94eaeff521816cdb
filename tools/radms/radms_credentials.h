// The AUTH check of zvradms until a login provider takes it over: the
// credentials text is hashed with SHA-256 and compared, in constant time,
// with the lower-case hex digest kept in HKLM ...\Agents\Remote Admin value
// `Credentials Digest`. Nothing is kept in clear; without the setting every
// AUTH is refused.
#pragma once

#include <string>
#include <string_view>

namespace zv::radms {

// Lower-case hex SHA-256 of text (64 characters).
std::string credentialsDigest(std::string_view text);
// True when the digest of credentials equals storedDigest (any letter case).
bool credentialsMatch(std::string_view credentials, std::string_view storedDigest);
// Against the setting.
bool credentialsAccepted(std::string_view credentials);

}  // namespace zv::radms
