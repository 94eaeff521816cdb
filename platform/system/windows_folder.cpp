// The stand-ins' Windows folder.
#include "platform/system/windows_folder.h"

#include <unistd.h>

#include <climits>

#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/system_store.h"
#include "platform/system/web_programs.h"
#include "platform/trusted_files.h"

namespace zv::system {

namespace {

std::string ownFolder() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return zv::path::parent(std::string(buffer, static_cast<size_t>(n)));
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<StandInProgram>& standInPrograms() {
  static const std::vector<StandInProgram> table = {
      {"cacls", "zvsystem"},
      {"net", "zvsystem"},
      {"regsvr32", "zvsystem"},
  };
  return table;
}

std::string standInWindowsFolder() { return zv::path::join(systemDirectory(), "windows"); }
std::string standInSystemFolder() { return zv::path::join(standInWindowsFolder(), "system32"); }

std::string programDirectory() {
  // A missing value and an empty one are treated alike: both fall back to the folder of the
  // running executable.
  std::string configured =
      zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory")
          .value_or("");
  return configured.empty() ? ownFolder() : zv::path::toNative(configured);
}

void ensureWindowsFolder() {
  // Root makes the stand-ins' links only where none but root could change
  // them (the setup keeps <home>/system root's).
  if (zv::trusted::checksCode() && !zv::trusted::open(systemDirectory(), zv::trusted::Kind::Folder)) return;
  std::string system32 = standInSystemFolder();
  zv::path::createDirectories(system32);
  std::string programs = programDirectory();
  for (const StandInProgram& p : standInPrograms()) {
    std::string target = zv::path::join(programs, p.program);
    // A program that is absent or not executable gets no new link, and a link it already has stays
    // as it is.
    if (::access(target.c_str(), X_OK) != 0) continue;
    std::string link = zv::path::join(system32, p.name);
    char buffer[PATH_MAX];
    // readlink gives no terminating zero, so the text is built from the returned length. It fails
    // both for a missing name and for something that is not a link; the existence test below tells
    // these apart.
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n > 0 && std::string(buffer, static_cast<size_t>(n)) == target) continue;
    if (n > 0) ::unlink(link.c_str());
    else if (zv::path::exists(link)) continue;  // something of the administrator's own
    // Made under another name and renamed, so a second maker never sees half a link.
    std::string temp = link + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    // Clean-up is needed only when the link was made but could not be renamed into place.
    if (::symlink(target.c_str(), temp.c_str()) == 0 && ::rename(temp.c_str(), link.c_str()) != 0)
      ::unlink(temp.c_str());
  }
  ensureFrameworkFolders();
}

std::string findProgram(std::string_view folder, std::string_view name) {
  std::string wanted(name);
  // "NET.EXE" is cut to "NET", while ".EXE" alone is too short to be cut and is looked up as it
  // stands.
  if (wanted.size() > 4 && zv::path::equalNoCase(wanted.substr(wanted.size() - 4), ".EXE"))
    wanted.resize(wanted.size() - 4);
  // A slash is refused so that the name cannot lead out of the given folder.
  if (wanted.empty() || wanted.find('/') != std::string::npos) return {};
  std::string native = zv::path::toNative(folder);
  std::string exact = zv::path::join(native, wanted);
  // The exact spelling wins when two names differ only in case, and it saves reading the folder.
  if (::access(exact.c_str(), F_OK) == 0) return exact;
  for (const zv::path::DirEntry& e : zv::path::list(native))
    if (!e.isDirectory && zv::path::equalNoCase(e.name, wanted)) return zv::path::join(native, e.name);
  return {};
}

}  // namespace zv::system
