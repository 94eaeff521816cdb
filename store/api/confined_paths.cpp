// Paths kept below their root.
#include "store/api/confined_paths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace zv::store {
namespace {

bool plainAbsolute(const std::string& native) {
  if (native.empty() || native[0] != '/' || native.size() >= PATH_MAX) return false;
  size_t start = 1;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    std::string part = native.substr(start, end - start);
    if (part == "." || part == "..") return false;
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    start = end + 1;
  }
  return true;
}

bool within(const std::string& path, const std::string& root, bool allowRoot) {
  if (path == root) return allowRoot;
  std::string prefix = root.ends_with('/') ? root : root + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path with its links resolved: the deepest part that exists through
// realpath, the rest as written. "" when nothing of it resolves.
// The real path of an existing path: the kernel's name of it once opened
// (three calls, where realpath reads every component as a link), realpath
// where that name cannot be read.
bool realPathOf(const std::string& path, char (&resolved)[PATH_MAX]) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, resolved, PATH_MAX - 1);
  ::close(fd);
  if (length > 0 && resolved[0] == '/') {
    resolved[length] = '\0';
    return true;
  }
  return ::realpath(path.c_str(), resolved) != nullptr;
}

std::string realPath(const std::string& path) {
  std::string head = path;
  std::string tail;
  for (;;) {
    char resolved[PATH_MAX];
    if (realPathOf(head, resolved)) return withoutTrailingSlash(resolved) + tail;
    size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return {};
    tail = head.substr(slash) + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

// The real path of a root folder, kept per thread while the kept real path
// and the root as written still lead to the same folder.
// seen: what resolving root found of it a moment ago, or null.
std::string realRootPath(const std::string& root, const zv::path::Seen* seen = nullptr) {
  if (root == "/") return root;
  constexpr size_t kKeptRoots = 64;
  thread_local std::unordered_map<std::string, std::string> kept;
  struct stat viaRoot;
  bool there = false;
  if (seen && seen->exists && !S_ISLNK(seen->info.st_mode)) {
    viaRoot = seen->info;  // its lstat is its stat
    there = true;
  } else if (!(seen && seen->missing)) {
    there = ::stat(root.c_str(), &viaRoot) == 0;
  }
  auto found = kept.find(root);
  if (found != kept.end()) {
    struct stat viaReal;
    // A root that is its own real path needs one look.
    const bool same = found->second == root;
    if (there && S_ISDIR(viaRoot.st_mode) &&
        (same || (::stat(found->second.c_str(), &viaReal) == 0 && viaRoot.st_dev == viaReal.st_dev &&
                  viaRoot.st_ino == viaReal.st_ino)))
      return found->second;
    kept.erase(found);
  }
  if (!there) {
    // A root not made yet lies where its parent really is.
    const size_t slash = root.rfind('/');
    if (slash == std::string::npos) return realPath(root);
    zv::path::Seen parentSeen;
    if (seen && seen->missing) {
      parentSeen.exists = true;
      parentSeen.info = seen->folder;
    }
    const std::string parentReal =
        realRootPath(slash == 0 ? std::string("/") : root.substr(0, slash), seen ? &parentSeen : nullptr);
    if (parentReal.empty()) return parentReal;
    return (parentReal == "/" ? std::string() : parentReal) + root.substr(slash);
  }
  std::string real = realPath(root);
  if (real.empty()) return real;
  if (kept.size() >= kKeptRoots) kept.clear();
  kept.emplace(root, real);
  return real;
}

// path, lying below root (both resolved), with its links resolved: the
// root's real path and the part below it as written when nothing there is a
// link, which spares resolving the whole path again.
std::string realPathBelow(const std::string& path, const std::string& root, const std::string& realRoot) {
  if (path == root) return realRoot;
  // Below "/" the folder itself is kept as a root is.
  if (root == "/") return realRootPath(path);
  if (path.size() <= root.size() || path[root.size()] != '/') return realPath(path);
  size_t start = root.size() + 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    struct stat st;
    if (::lstat(path.substr(0, end).c_str(), &st) != 0) break;  // the rest does not exist
    if (S_ISLNK(st.st_mode)) return realPath(path);
    start = end + 1;
  }
  return withoutTrailingSlash(realRoot + path.substr(root.size()));
}

}  // namespace

namespace {

// path confined below a root already resolved, with its real path.
std::string confinedBelow(const std::string& path, const std::string& resolvedRoot, const std::string& realRoot,
                          bool allowRoot) {
  std::string native = zv::path::toNative(path);
  if (!plainAbsolute(native)) return {};
  std::string resolved = withoutTrailingSlash(zv::path::resolve(native));
  if (!within(resolved, resolvedRoot, allowRoot)) return {};
  std::string real = realRoot.empty() ? std::string() : realPathBelow(resolved, resolvedRoot, realRoot);
  if (realRoot.empty() || real.empty() || !within(real, realRoot, allowRoot)) return {};
  return resolved;
}

}  // namespace

std::string ConfinedPath(const std::string& path, const std::string& root, bool allowRoot) {
  std::string nativeRoot = zv::path::toNative(root);
  if (!plainAbsolute(zv::path::toNative(path)) || !plainAbsolute(nativeRoot)) return {};
  std::string resolvedRoot = withoutTrailingSlash(zv::path::resolve(nativeRoot));
  return confinedBelow(path, resolvedRoot, realRootPath(resolvedRoot), allowRoot);
}

std::string ConfinedPathAndRoot(const std::string& path, const std::string& root, bool allowRoot,
                                std::string& confinedRoot, const zv::path::Seen* rootSeen) {
  confinedRoot.clear();
  std::string nativeRoot = zv::path::toNative(root);
  if (!plainAbsolute(nativeRoot)) return {};
  // Resolved already: resolving it again gives it back.
  std::string resolvedRoot = withoutTrailingSlash(nativeRoot);
  if (resolvedRoot != root) rootSeen = nullptr;
  std::string realRoot = realRootPath(resolvedRoot, rootSeen);
  // The root confined below "/" as ConfinedPath(root, "/", false) finds it.
  if (!within(resolvedRoot, "/", false) || realRoot.empty() || !within(realRoot, "/", false)) return {};
  confinedRoot = resolvedRoot;
  return path == root ? (allowRoot ? resolvedRoot : std::string())
                      : confinedBelow(path, resolvedRoot, realRoot, allowRoot);
}

}  // namespace zv::store
