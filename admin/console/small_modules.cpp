// GUID names, the socket start-up and the folder sizes of the console.
#include "admin/console/small_modules.h"

#include <cstdio>

#include "platform/paths.h"
#include "store/api/quota_size.h"

namespace zv::console {
namespace {

// Makes queue file names from GUIDs and adds up the sizes of message files. Both size routines go
// through addMatching, which takes each size as its low 32 bits with a sign, so a file of 3 GiB
// (3221225472 bytes) lowers the total by 1073741824. Scanning a message folder also hands that
// folder's own sum to the store, while the pattern form only adds to the caller's totals.
int32_t low32Signed(uint64_t size) { return static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFFu)); }

// Adds the matching files of folder to the totals; their byte sum.
double addMatching(const std::string& folder, const std::string& name, double& totalBytes, double& count) {
  double sum = 0;
  for (const zv::path::DirEntry& entry : zv::path::list(zv::path::resolve(folder), name)) {
    if (entry.isDirectory) continue;
    sum += low32Signed(entry.size);
    count += 1;
  }
  totalBytes += sum;
  return sum;
}

}  // namespace

std::string guidString(const Guid& guid) {
  // 32 digits (8 + 4 + 4 + 16) and the closing zero byte.
  char text[33];
  std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid.data1, guid.data2,
                guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                guid.data4[6], guid.data4[7]);
  return text;
}

std::string createGUIDString() { return guidString(newGuid()); }

std::string padZeros(int width, int length) { return width > length ? std::string(width - length, '0') : ""; }

int32_t startWinsock() { return 0; }
void stopWinsock() {}

void addFileSizes(const std::string& pattern, double& totalBytes, double& count) {
  std::string native = zv::path::toNative(pattern);
  size_t slash = native.rfind('/');
  // A slash at position 0 is kept, so "/a*.mai" is looked for in "/" and not in an empty folder
  // name.
  std::string folder = slash == std::string::npos ? "." : native.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  if (name.empty()) return;
  addMatching(folder, name, totalBytes, count);
}

void scanMessageFolder(const std::string& folder, double& totalBytes, double& count) {
  const std::string native = zv::path::resolve(zv::path::toNative(folder));
  double before = count;
  double sum = addMatching(native, "*.mai", totalBytes, count);
  // Compared by count, because files of size 0 leave the sum at 0 and still need the line written.
  if (count == before) return;
  zv::store::WriteFolderSizeLine(native, static_cast<int32_t>(sum / 1024));
}

}  // namespace zv::console
