// Tokens, session values and the token file.
#include "platform/console-web/console_token.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/home.h"
#include "platform/paths.h"

namespace zv::consoleweb {

// Makes the console's random secrets, compares them, and keeps the token in a file that a later
// console may overwrite. The writer ends the token with a newline, and the remover strips line
// ends before it compares, so the two must agree on that form. Failure to get random bytes throws,
// while file trouble in the writer is reported through its return value and error text.
std::string randomSecret() {
  unsigned char bytes[32];
  size_t have = 0;
  while (have < sizeof bytes) {
    ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for the console's secrets");
    have += static_cast<size_t>(n);
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The loop gathers differences from all bytes instead of stopping at the first, so its time does
// not tell how much matched. Two empty values count as different, so an unset secret matches
// nothing.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string defaultTokenFile() { return zv::path::join(zv::home::runDirectory(), "console-token"); }

bool writeTokenFile(const std::string& path, const std::string& token, std::string& error) {
  std::string folder = zv::path::parent(path);
  if (!folder.empty() && !zv::path::createDirectories(folder)) {
    error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!zv::path::writeFileAtomic(path, token + "\n")) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // An existing file replaced keeps no wider mode than the owner's.
  ::chmod(zv::path::resolve(path).c_str(), 0600);
  return true;
}

void removeTokenFile(const std::string& path, const std::string& token) {
  std::string held;
  if (!zv::path::readFile(path, held)) return;
  while (!held.empty() && (held.back() == '\n' || held.back() == '\r')) held.pop_back();
  // Another console's token in the same file differs from ours, and its file is left in place.
  if (sameSecret(held, token)) zv::path::removeFile(path);
}

}  // namespace zv::consoleweb
