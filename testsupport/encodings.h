// Digests and encodings the protocol tests compute on the client side, done
// with OpenSSL so that they check the suite's own code independently.
#pragma once

#include <string>

#include "common/base64.h"

namespace testsupport {

std::string Base64(const std::string& bytes);
std::string Base64Decode(const std::string& text);  // "" when not base64
std::string Md5Hex(const std::string& text);         // lower-case hex
std::string HmacMd5Hex(const std::string& key, const std::string& text);

}  // namespace testsupport
