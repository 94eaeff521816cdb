// clsOSDetails for the SMTP extension: what the running system reports, read
// once when the object is made. This is no system of the version table the
// checks know, so OSEnum is 11 ("Unknown"), IsNT4 and IsWin2K are false and
// no version verification is offered (SupportsVerify false); the version
// numbers are the kernel's (uname: "6.1.0" gives 6, 1, 0). CheckVersion
// compares the stored major, minor and build numbers (a negative minor or
// build stops the comparison before it); CheckSuites is false.
#pragma once

#include <cstdint>
#include <string>

namespace zv::console::ext {

class clsOSDetails {
 public:
  clsOSDetails();

  int32_t OSEnum() const { return 11; }
  std::string OSName() const { return "Unknown"; }
  int32_t OSMajorVersion() const { return major_; }
  int32_t OSMinorVersion() const { return minor_; }
  int32_t OSBuildNumber() const { return build_; }
  int32_t OSSPMajorVersion() const { return 0; }
  int32_t OSSPMinorVersion() const { return 0; }
  const std::string& PSSInfo() const { return info_; }
  bool SupportsVerify() const { return false; }
  int32_t OSSuiteType() const { return 0; }
  int32_t OSProductType() const { return 0; }
  bool IsNT() const { return OSEnum() > 5; }
  bool IsNT4() const { return OSEnum() == 9; }
  bool IsWin2K() const { return OSEnum() == 10; }

  // CheckType: 1 equal, 2 greater, 3 greater or equal, 4 less, 5 less or equal.
  bool CheckVersion(uint8_t checkType, int32_t major, int32_t minor, int32_t build, int32_t spMajor,
                    int32_t spMinor) const;
  bool CheckSuites(int32_t suites, bool all) const;

  // The rule of CheckVersion for given stored numbers (what the tests check).
  static bool Compare(uint8_t checkType, int32_t storedMajor, int32_t storedMinor, int32_t storedBuild,
                      int32_t major, int32_t minor, int32_t build);

 private:
  int32_t major_ = 0, minor_ = 0, build_ = 0;
  std::string info_;
};

}  // namespace zv::console::ext
