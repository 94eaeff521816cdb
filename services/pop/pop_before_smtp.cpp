// Writing and expiring POP-before-SMTP records.
#include "services/pop/pop_before_smtp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "common/clock.h"
#include "platform/paths.h"
#include "services/pop/pop_context.h"

namespace zv::pop {

namespace {

std::atomic<int64_t> g_lastPurgeTime{0};

std::string connectionsFolder() {
  return zv::path::resolve(zv::path::join(zv::path::toNative(POP3Context().settings.ConfigurationDirectory), "Connections"));
}

}  // namespace

int RecordPOPBeforeSMTP(const char* clientAddress) {
  const POP3Settings& s = POP3Context().settings;
  if (s.POPBeforeSMTP == 0 || !s.ConfigurationDirectory[0] || !clientAddress) return 0;
  // The address becomes a file name: only a dotted address is taken.
  in_addr parsed{};
  if (::inet_pton(AF_INET, clientAddress, &parsed) != 1) return 0;
  const std::string path = zv::path::resolve(zv::path::join(connectionsFolder(), std::string(clientAddress) + ".PBS"));
  if (::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) {
    const int fd = zv::path::openFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW);
    if (fd >= 0) ::close(fd);
  }
  const int64_t now = GetUnixTime();
  const int64_t last = g_lastPurgeTime.load();
  if (static_cast<uint64_t>(now - last) > s.POPBeforeSMTPTime) {
    g_lastPurgeTime.store(now);
    try {
      std::thread(PurgePOPBeforeSMTP).detach();
    } catch (...) {
    }
  }
  return 0;
}

void PurgePOPBeforeSMTP() {
  const uint32_t lifetime = POP3Context().settings.POPBeforeSMTPTime;
  const std::string folder = connectionsFolder();
  const time_t now = std::time(nullptr);
  for (const zv::path::DirEntry& e : zv::path::list(folder, "*.PBS")) {
    if (e.isDirectory) continue;
    const std::string path = zv::path::join(folder, e.name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    // The file's time now, not the listing's: a login may just have
    // refreshed it.
    const int64_t age = info.st_mtime > now ? 0 : static_cast<int64_t>(now - info.st_mtime);
    if (age > static_cast<int64_t>(lifetime)) ::unlink(path.c_str());
  }
}

}  // namespace zv::pop
