// The secrets of the web console: the token printed once at start (the
// address's ?token=, also kept owner-only in the run folder for the
// administrator who lost the line), and the session and CSRF values the
// token is exchanged for. All are 256 random bits in hexadecimal; they are
// compared in constant time and never logged.
#pragma once

#include <string>
#include <string_view>

namespace zv::consoleweb {

// 64 hexadecimal digits from getrandom.
std::string randomSecret();
bool sameSecret(std::string_view a, std::string_view b);

// <run folder>/console-token
std::string defaultTokenFile();
// Writes the token whole (the folder made when missing, the file 0600);
// false with error set when it cannot.
bool writeTokenFile(const std::string& path, const std::string& token, std::string& error);
// Removes the file when it still holds this token (another console may have
// written its own since).
void removeTokenFile(const std::string& path, const std::string& token);

}  // namespace zv::consoleweb
