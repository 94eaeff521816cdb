// The console's small shared routines.
//   modGUID        GUID names: 32 upper-case hexadecimal digits (the first
//                  field as 8 digits, the next two as 4 each, then the 8
//                  bytes of the last field, 2 digits each), the names of the
//                  queue files the console writes.
//   modSockets     the socket layer needs no start-up here: StartWinsock
//                  answers 0 and StopWinsock does nothing.
//   modFileSystem  sizes and counts of message files, and the per-folder
//                  size cache _DIRSIZE.TMP, written through the store.
#pragma once

#include <cstdint>
#include <string>

#include "platform/guid.h"

namespace zv::console {

// "00000000" stands for a GUID that could not be made; it never is here.
std::string createGUIDString();
std::string guidString(const Guid& guid);
// (width - length) zeros; "" when length is not below width.
std::string padZeros(int width, int length);

int32_t startWinsock();
void stopWinsock();

// Adds the size (its low 32 bits, as a signed number) and the count of each
// file that is not a folder and matches the pattern (a folder, "/" or "\",
// and a wildcard name) to the totals. Also the console's CountMatchingFiles.
void addFileSizes(const std::string& pattern, double& totalBytes, double& count);
// The folder's *.mai files added to the totals, and the folder's
// _DIRSIZE.TMP written with their kilobytes (a failure to write ignored).
// A folder without such files is left as it is.
void scanMessageFolder(const std::string& folder, double& totalBytes, double& count);

}  // namespace zv::console
