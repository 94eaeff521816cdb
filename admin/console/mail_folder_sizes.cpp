// Mail folder sizes.
#include "admin/console/mail_folder_sizes.h"

#include <cctype>
#include <string_view>

#include "admin/console/small_modules.h"
#include "platform/paths.h"
#include "store/folder_caches.h"

namespace zv::console {
namespace {

double treeBytes(const std::string& folder, int depth) {
  // Deeper than any mail folder tree: a loop of links ends here.
  if (depth > 64) return 0;
  double sum = 0;
  for (const zv::path::DirEntry& entry : zv::path::list(folder)) {
    if (entry.isDirectory) sum += treeBytes(zv::path::join(folder, entry.name), depth + 1);
    else sum += static_cast<double>(entry.size);
  }
  return sum;
}

bool isFolder(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && entry.isDirectory;
}

// The first line of a size cache as kilobytes; false when it is no number.
bool cachedKilobytes(const std::string& file, double& kilobytes) {
  std::string text;
  if (!zv::path::readFile(file, text)) return false;
  std::string_view line(text);
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty()) return false;
  double value = 0;
  for (char c : line) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  kilobytes = value;
  return true;
}

double walk(const std::string& root, const std::string& relative, int depth) {
  if (depth > 64) return 0;
  const std::string folder = relative.empty() ? root : zv::path::join(root, relative);
  double sum = 0;
  const std::string resolved = zv::path::resolve(zv::path::toNative(folder));
  for (const zv::path::DirEntry& entry : zv::path::list(resolved)) {
    if (!entry.isDirectory) continue;
    const std::string sub = zv::path::join(resolved, entry.name);
    if (!isFolder(sub)) return sum;
    const std::string cache = zv::path::join(sub, zv::store::kFolderSizeFileName);
    if (zv::path::exists(cache)) {
      double kilobytes = 0;
      if (!cachedKilobytes(cache, kilobytes)) return sum;
      sum += kilobytes * 1024;
    } else {
      double bytes = 0, count = 0;
      scanMessageFolder(sub, bytes, count);
      sum += bytes;
    }
    sum += walk(root, relative.empty() ? entry.name : zv::path::join(relative, entry.name), depth + 1);
  }
  return sum;
}

}  // namespace

double getFolderSize(const std::string& path) {
  const std::string folder = zv::path::resolve(zv::path::toNative(path));
  if (!isFolder(folder)) return 0;
  return treeBytes(folder, 0);
}

double getMailFolderSize(const std::string& path) {
  const std::string folder = zv::path::resolve(zv::path::toNative(path));
  if (!isFolder(folder)) return 0;
  return getFolderTreeSize(folder, "");
}

double getFolderTreeSize(const std::string& root, const std::string& relative) {
  return walk(zv::path::toNative(root), zv::path::toNative(relative), 0);
}

}  // namespace zv::console
