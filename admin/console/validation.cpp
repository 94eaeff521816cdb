// The console's name and address checks and its initial passwords.
#include "admin/console/validation.h"

#include "platform/guid.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

constexpr std::string_view kDomainCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890-.";
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890-._";
constexpr size_t kLongestDomainName = 67;
constexpr int kPasswordLength = 8;

bool onlyFrom(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// The first "@" must stand at the second place or later.
bool atAfterFirst(std::string_view address) {
  size_t at = address.find('@');
  return at != std::string_view::npos && at >= 1;
}

// Uniform draws from the random source, its bytes fetched a buffer at a time.
class Draws {
 public:
  // A draw below n.
  unsigned below(unsigned n) {
    const unsigned limit = 256 - 256 % n;  // rejection keeps every value equally likely
    for (;;) {
      if (next_ == sizeof bytes_) {
        randomBytes(bytes_, sizeof bytes_);
        next_ = 0;
      }
      const uint8_t byte = bytes_[next_++];
      if (byte < limit) return byte % n;
    }
  }

 private:
  uint8_t bytes_[32] = {};
  size_t next_ = sizeof bytes_;
};

}  // namespace

bool IsValidDomainName(std::string_view name) {
  if (name.size() > kLongestDomainName) return false;
  if (!name.empty()) {
    char first = name.front(), last = name.back();
    if (last == '-' || last == '.' || first == '.' || first == '-') return false;
  }
  return onlyFrom(name, kDomainCharacters);
}

bool IsValidEmailAddress(std::string_view address) {
  if (!atAfterFirst(address)) return false;
  int ats = 0;
  for (size_t i = 0; i < address.size(); ++i) {
    char c = address[i];
    if (c == '@') {
      if (++ats > 1 || i + 1 == address.size()) return false;
    }
    if (kEmailAddressCharacters.find(c) == std::string_view::npos) return false;
  }
  return address.back() != '.';
}

bool CheckEmailAddressSyntax(std::string_view address) {
  if (!atAfterFirst(address)) return false;
  for (unsigned char c : address) {
    // Every byte outside ASCII is refused, also those of characters a code
    // page could not hold (a conversion would have made "?" of them).
    int code = c;
    if (code >= 35 && code <= 90) {
      if (std::string_view("(),:;<>*").find(static_cast<char>(c)) != std::string_view::npos) return false;
    } else if (code >= 94 && code <= 126) {
      if (c == '|' || c == '`') return false;
    } else {
      return false;
    }
  }
  return address.back() != '.';
}

bool HasOnlyNameCharacters(std::string_view name) { return onlyFrom(name, kNameCharacters); }

bool IsValidMailboxName(std::string_view name) {
  if (!name.empty() && (name.back() == '.' || name.front() == '.')) return false;
  return onlyFrom(name, kNameCharacters);
}

bool FolderExists(const std::string& path) {
  zv::path::DirEntry entry;
  return !path.empty() && zv::path::stat(path, entry) && entry.isDirectory;
}

std::string CreateRandomPassword() {
  Draws draws;
  std::string password;
  for (int i = 0; i < kPasswordLength; ++i)
    password += draws.below(2) == 0 ? static_cast<char>('0' + draws.below(10)) : static_cast<char>('a' + draws.below(26));
  return password;
}

}  // namespace zv::console
