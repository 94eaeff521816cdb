// Descriptors of files, folders and registry keys.
#include "platform/system/descriptor_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/posix_acl.h"
#include "platform/system/system_store.h"

namespace zv::system {

namespace {

constexpr char kAttribute[] = "user.zelvane.security";

bool fail(uint32_t code) {
  zv::path::setLastError(code);
  return false;
}

// ---- the database side (registry keys, and files without attributes)

bool readRecord(const char* kind, const std::string& item, std::vector<uint8_t>& bytes) {
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return false;
  Statement s(*db, "SELECT descriptor FROM descriptors WHERE kind=? AND item=?");
  s.bind(1, kind).bind(2, item);
  if (!s.step()) return false;
  bytes = s.blob(0);
  return true;
}

bool writeRecord(const char* kind, const std::string& item, const std::vector<uint8_t>& bytes) {
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return false;
  Statement s(*db, "INSERT OR REPLACE INTO descriptors(kind, item, descriptor) VALUES (?, ?, ?)");
  s.bind(1, kind).bind(2, item).bindBlob(3, bytes);
  return s.run();
}

// ---- files and folders

bool statItem(const std::string& path, bool& isFolder) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(zv::path::win32ErrorForPath(errno, path));
  isFolder = S_ISDIR(st.st_mode);
  return true;
}

// Whether the item's file system keeps no extended attributes for it (the
// system database keeps its descriptor then): no support at all, or an item
// that is neither a file nor a folder.
bool noAttributes(const std::string& path, int error) {
  if (error == ENOTSUP) return true;
  if (error != EPERM) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The item's own part: true when it has one.
bool readOwnPart(const std::string& path, SecurityDescriptor& sd) {
  std::vector<uint8_t> bytes(512);
  for (;;) {
    ssize_t n = ::getxattr(path.c_str(), kAttribute, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.resize(static_cast<size_t>(n));
      return decodeDescriptor(bytes, sd);
    }
    if (errno == ERANGE) {
      ssize_t need = ::getxattr(path.c_str(), kAttribute, nullptr, 0);
      if (need < 0) return false;
      bytes.resize(static_cast<size_t>(need));
      continue;
    }
    if (noAttributes(path, errno)) return readRecord("file", path, bytes) && decodeDescriptor(bytes, sd);
    return false;
  }
}

bool writeOwnPart(const std::string& path, const SecurityDescriptor& sd) {
  std::vector<uint8_t> bytes = encodeDescriptor(sd);
  if (::setxattr(path.c_str(), kAttribute, bytes.data(), bytes.size(), 0) == 0) return true;
  if (noAttributes(path, errno)) return writeRecord("file", path, bytes) || fail(5);
  // An item that may not be changed (immutable, read-only file system)
  // keeps its descriptor.
  return fail(errno == EPERM || errno == EROFS ? 5 : zv::path::win32ErrorForPath(errno, path));
}

// The whole DACL of an item whose own part is known, its parent's whole
// DACL given (nullptr: to be read).
void completeDescriptor(const std::string& path, bool isFolder, SecurityDescriptor& sd,
                        const std::vector<Ace>* parentDacl);

std::vector<Ace> wholeDacl(const std::string& path) {
  bool isFolder = false;
  if (!statItem(path, isFolder)) return {};
  SecurityDescriptor sd;
  readOwnPart(path, sd);
  completeDescriptor(path, isFolder, sd, nullptr);
  return sd.dacl;
}

void completeDescriptor(const std::string& path, bool isFolder, SecurityDescriptor& sd,
                        const std::vector<Ace>* parentDacl) {
  std::vector<Ace> own;
  for (const Ace& a : sd.dacl)
    if (!(a.flags & INHERITED_ACE)) own.push_back(a);
  sd.dacl = own;
  if (sd.owner.empty()) sd.owner = kDefaultOwnerSid;
  if (sd.protectedDacl()) return;
  std::vector<Ace> fromParent;
  if (parentDacl) {
    fromParent = inheritedEntries(*parentDacl, isFolder);
  } else {
    std::string up = zv::path::parent(path);
    if (!up.empty() && up != path) fromParent = inheritedEntries(wholeDacl(up), isFolder);
  }
  sd.dacl.insert(sd.dacl.end(), fromParent.begin(), fromParent.end());
}

// Brings the POSIX form of the items below a folder along with its DACL.
void passDown(const std::string& folder, const std::vector<Ace>& folderDacl) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::pair<std::string, bool>> children;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string child = zv::path::join(folder, name);
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    children.emplace_back(child, S_ISDIR(st.st_mode));
  }
  ::closedir(dir);
  for (const auto& [child, isFolder] : children) {
    SecurityDescriptor sd;
    readOwnPart(child, sd);
    if (sd.protectedDacl()) continue;
    completeDescriptor(child, isFolder, sd, &folderDacl);
    applyPosixGrants(child, posixGrantsOf(sd.dacl, isFolder));
    if (isFolder) passDown(child, sd.dacl);
  }
}

// ---- registry keys

std::string keyItem(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return zv::path::upperCase(out);
}

std::vector<Ace> wholeKeyDacl(const std::string& item);

void completeKeyDescriptor(const std::string& item, SecurityDescriptor& sd) {
  std::vector<Ace> own;
  for (const Ace& a : sd.dacl)
    if (!(a.flags & INHERITED_ACE)) own.push_back(a);
  sd.dacl = own;
  if (sd.owner.empty()) sd.owner = kDefaultOwnerSid;
  if (sd.protectedDacl()) return;
  size_t cut = item.rfind('\\');
  if (cut == std::string::npos) return;
  std::vector<Ace> fromParent = inheritedEntries(wholeKeyDacl(item.substr(0, cut)), true);
  sd.dacl.insert(sd.dacl.end(), fromParent.begin(), fromParent.end());
}

std::vector<Ace> wholeKeyDacl(const std::string& item) {
  SecurityDescriptor sd;
  std::vector<uint8_t> bytes;
  if (readRecord("key", item, bytes)) decodeDescriptor(bytes, sd);
  completeKeyDescriptor(item, sd);
  return sd.dacl;
}

SecurityDescriptor ownPartOf(const SecurityDescriptor& given, const SecurityDescriptor& before) {
  SecurityDescriptor own;
  own.control = static_cast<uint16_t>(given.control | SE_SELF_RELATIVE | SE_DACL_PRESENT);
  own.owner = given.owner.empty() ? before.owner : given.owner;
  for (const Ace& a : given.dacl)
    if (!(a.flags & INHERITED_ACE)) own.dacl.push_back(a);
  return own;
}

}  // namespace

std::string descriptorPath(std::string_view path) {
  std::string native = zv::path::toNative(path);
  if (native.empty()) return native;
  if (native.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) native = zv::path::join(cwd, native);
  }
  // "." and ".." go, so the parent an item inherits from is its real one.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= native.size()) {
    size_t slash = native.find('/', start);
    std::string part = native.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  native.clear();
  for (const std::string& p : parts) native += "/" + p;
  if (native.empty()) native = "/";
  std::string resolved = zv::path::resolve(native);
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

bool getStoredFileDescriptor(std::string_view path, SecurityDescriptor& out, bool& present) {
  std::string item = descriptorPath(path);
  bool isFolder = false;
  if (item.empty()) return fail(3);
  if (!statItem(item, isFolder)) return false;
  out = SecurityDescriptor();
  present = readOwnPart(item, out);
  if (!present) out = SecurityDescriptor();
  return true;
}

bool getFileDescriptor(std::string_view path, SecurityDescriptor& out) {
  std::string item = descriptorPath(path);
  bool isFolder = false;
  if (item.empty()) return fail(3);
  if (!statItem(item, isFolder)) return false;
  SecurityDescriptor sd;
  if (!readOwnPart(item, sd)) sd = SecurityDescriptor();
  completeDescriptor(item, isFolder, sd, nullptr);
  out = sd;
  return true;
}

bool setFileDescriptor(std::string_view path, const SecurityDescriptor& sd) {
  std::string item = descriptorPath(path);
  bool isFolder = false;
  if (item.empty()) return fail(3);
  if (!statItem(item, isFolder)) return false;
  SecurityDescriptor before;
  bool had = readOwnPart(item, before);
  if (!had) before = SecurityDescriptor();
  SecurityDescriptor beforeWhole = before;
  completeDescriptor(item, isFolder, beforeWhole, nullptr);

  SecurityDescriptor own = ownPartOf(sd, before);
  if (!writeOwnPart(item, own)) return false;
  SecurityDescriptor after = own;
  completeDescriptor(item, isFolder, after, nullptr);
  applyPosixGrants(item, posixGrantsOf(after.dacl, isFolder));
  if (isFolder && inheritablePosixGrants(beforeWhole.dacl) != inheritablePosixGrants(after.dacl))
    passDown(item, after.dacl);
  return true;
}

bool getKeyDescriptor(std::string_view key, SecurityDescriptor& out) {
  std::string item = keyItem(key);
  if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, item)) return fail(2);
  SecurityDescriptor sd;
  std::vector<uint8_t> bytes;
  if (readRecord("key", item, bytes)) decodeDescriptor(bytes, sd);
  completeKeyDescriptor(item, sd);
  out = sd;
  return true;
}

bool setKeyDescriptor(std::string_view key, const SecurityDescriptor& sd) {
  std::string item = keyItem(key);
  if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, item)) return fail(2);
  SecurityDescriptor before;
  std::vector<uint8_t> bytes;
  if (readRecord("key", item, bytes)) decodeDescriptor(bytes, before);
  return writeRecord("key", item, encodeDescriptor(ownPartOf(sd, before))) || fail(5);
}

}  // namespace zv::system
