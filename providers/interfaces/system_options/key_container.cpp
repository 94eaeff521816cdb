// The key container file.
#include "providers/interfaces/system_options/key_container.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/home.h"
#include "platform/paths.h"

namespace zv::sysopt {
namespace {

constexpr char kContainerName[] = "ZV_Key";
constexpr size_t kKeyDigits = 32;

std::string keyFolder() { return zv::path::join(zv::home::homeDirectory(), "keys"); }

bool isKeyText(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '\n') digits.pop_back();
  return digits.size() == kKeyDigits && digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}


std::string newKeyText() {
  uint8_t key[kKeyDigits / 2];
  if (getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) return {};
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : key) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text + "\n";
}

}  // namespace

std::string keyContainerPath() { return zv::path::join(keyFolder(), kContainerName); }

bool keyContainerUsable() {
  std::string text;
  return zv::path::readFile(keyContainerPath(), text) && isKeyText(text);
}

bool setupKeyContainer() {
  if (keyContainerUsable()) return true;
  std::string folder = keyFolder();
  if (!zv::path::createDirectories(folder)) return false;
  ::chmod(folder.c_str(), 0700);

  std::string key = newKeyText();
  if (key.empty()) return false;
  std::string target = keyContainerPath();
  static std::atomic<unsigned> writers{0};
  std::string temporary = target + ".new." + std::to_string(::getpid()) + "." + std::to_string(++writers);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = zv::path::writeAll(fd, key) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written) {
    // A new container is linked in, so one made meanwhile by another process
    // stays; an unusable one is replaced whole.
    if (::link(temporary.c_str(), target.c_str()) != 0 && errno == EEXIST && !keyContainerUsable())
      ::rename(temporary.c_str(), target.c_str());
  }
  ::unlink(temporary.c_str());
  return keyContainerUsable();
}

}  // namespace zv::sysopt
