// The tools' log files.
#include "tools/common/tool_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_modes.h"
#include "platform/paths.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_dates.h"

namespace zv::tools {

namespace {
constexpr char kMask[] = "********";
}

ToolLog::ToolLog(std::string fileName, std::string folder) {
  if (folder.empty()) folder = logDirectory();
  path_ = zv::path::join(folder, fileName);
}

void ToolLog::addSecret(std::string_view secret) {
  if (secret.empty()) return;
  std::lock_guard lock(mutex_);
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.emplace_back(secret);
  // The longest first, so a secret that holds another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string ToolLog::masked(std::string_view text) const {
  std::string out(text);
  std::lock_guard lock(mutex_);
  for (const std::string& secret : secrets_)
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + sizeof kMask - 1))
      out.replace(at, secret.size(), kMask);
  return out;
}

void ToolLog::write(std::string_view text) {
  // One message is one line: the line ends of a box's text become blanks.
  std::string flat;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    flat += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  std::string line = generalDateNow() + "\t" + masked(flat) + "\r\n";
  std::lock_guard lock(mutex_);
  zv::nofollow::Folder folder = openFolder(true);
  if (!folder) return;
  const std::string name = zv::nofollow::nameIn(folder.fd.get(), zv::path::fileName(path_));
  int fd = zv::nofollow::openAt(folder.fd.get(), name, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  // Only the log itself: not a second name of a file elsewhere.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) zv::path::writeAll(fd, line);
  ::close(fd);
}

void ToolLog::remove() {
  std::lock_guard lock(mutex_);
  zv::nofollow::Folder folder = openFolder(false);
  if (folder) zv::nofollow::removeAt(folder.fd.get(), zv::nofollow::nameIn(folder.fd.get(), zv::path::fileName(path_)));
}

std::string ToolLog::read() const {
  std::string content;
  std::lock_guard lock(mutex_);
  zv::nofollow::Folder folder = openFolder(false);
  if (!folder ||
      !zv::nofollow::readAt(folder.fd.get(), zv::nofollow::nameIn(folder.fd.get(), zv::path::fileName(path_)), content))
    return {};
  return content;
}

// The log folder, itself opened without following a link (its parents are
// the installation's own); made when missing.
zv::nofollow::Folder ToolLog::openFolder(bool create) const {
  const std::string folder = zv::path::resolve(zv::path::parent(path_));
  const std::string above = zv::path::parent(folder);
  return zv::nofollow::openBelow(above.empty() ? "/" : above, folder, create);
}

}  // namespace zv::tools
