// Windows version, product type and volume stand-ins.
#include "tools/common/os_details.h"

#include <cstdlib>

#include "platform/paths.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"

namespace zv::tools {

namespace {

constexpr char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kProductKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr char kInetKey[] = "SOFTWARE\\Microsoft\\InetStp";

std::string readOrWrite(const char* key, const char* name, const char* initial) {
  std::string value = readLocalString(key, name);
  if (!value.empty()) return value;
  zv::reg::setString(zv::reg::Hive::LocalMachine, key, name, initial);
  return initial;
}

}  // namespace

WindowsVersion windowsVersion() {
  std::string text = readOrWrite(kVersionKey, "CurrentVersion", "5.0");
  WindowsVersion version;
  char* end = nullptr;
  version.major = static_cast<int>(std::strtol(text.c_str(), &end, 10));
  if (end && *end == '.') version.minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  return version;
}

OSDetails::OSDetails() {
  WindowsVersion version = windowsVersion();
  isNT4_ = version.major == 4;
  // The extended version information exists from Windows 2000 on.
  if (version.major >= 5) {
    isWin2K_ = true;
    std::string type = readOrWrite(kProductKey, "ProductType", "ServerNT");
    productType_ = equalsNoCase(type, "WinNT") ? 1 : equalsNoCase(type, "LanmanNT") ? 2 : 3;
  }
}

int iisMajorVersion() { return static_cast<int>(readLocalDWORD(kInetKey, "MajorVersion")); }

bool isNTFSVolume(std::string_view rootPath) {
  zv::path::DirEntry entry;
  return !rootPath.empty() && zv::path::stat(rootPath, entry) && entry.isDirectory;
}

bool isOnNTFS(std::string_view folder) {
  // The volume of a folder is the root its path begins at, as a drive
  // letter's root was: whether the folder itself exists yet does not matter.
  std::string native = zv::path::toNative(folder);
  return !native.empty() && native.front() == '/' && isNTFSVolume("/");
}

}  // namespace zv::tools
