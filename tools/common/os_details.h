// The operating-system details the tools ask for, read from the registry
// values the system they came from keeps, which this layer writes when they
// are missing so that every run sees one answer:
//   SOFTWARE\Microsoft\Windows NT\CurrentVersion  CurrentVersion  "5.0"
//   SYSTEM\CurrentControlSet\Control\ProductOptions  ProductType  "ServerNT"
//     ("WinNT" a workstation, "LanmanNT" a domain controller)
// The web server's version is SOFTWARE\Microsoft\InetStp MajorVersion (0
// when no web server is registered). Every folder that exists counts as
// being on an NTFS volume here.
#pragma once

#include <string>
#include <string_view>

namespace zv::tools {

struct WindowsVersion {
  int major = 0;
  int minor = 0;
};
WindowsVersion windowsVersion();

// clsOSDetails: made afresh by each caller, read once.
class OSDetails {
 public:
  OSDetails();
  bool IsNT4() const { return isNT4_; }
  bool IsWin2K() const { return isWin2K_; }
  // 1 workstation, 2 domain controller, 3 server; 0 before Windows 2000.
  int OSProductType() const { return productType_; }

 private:
  bool isNT4_ = false;
  bool isWin2K_ = false;
  int productType_ = 0;
};

int iisMajorVersion();

// modMain.IsNTFSVolume: true for a volume root (or any folder) that exists.
bool isNTFSVolume(std::string_view rootPath);
// The NTFS rule of the installation routines: the grants that depend on
// NTFS are made when the volume the named folder's path begins at is NTFS
// (here: the path is absolute).
bool isOnNTFS(std::string_view folder);

}  // namespace zv::tools
