// The Win32 error codes the suite prints and branches on, mapped from errno,
// and the thread's last error that the path helpers set.
#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace zv::path {
namespace {

thread_local uint32_t threadLastError = 0;

}  // namespace

uint32_t win32Error(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;         // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;        // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;          // ERROR_ACCESS_DENIED
    case EMFILE:
    case ENFILE: return 4;         // ERROR_TOO_MANY_OPEN_FILES
    case ENOMEM: return 8;         // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV: return 17;         // ERROR_NOT_SAME_DEVICE
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return 32;   // ERROR_SHARING_VIOLATION
    case EEXIST: return 183;       // ERROR_ALREADY_EXISTS
    case EINVAL:
    case EILSEQ: return 123;       // ERROR_INVALID_NAME
    case ENAMETOOLONG: return 206; // ERROR_FILENAME_EXCED_RANGE
    case ENOTEMPTY: return 145;    // ERROR_DIR_NOT_EMPTY
    case ENOSPC:
    case EDQUOT: return 112;       // ERROR_DISK_FULL
    case EBADF: return 6;          // ERROR_INVALID_HANDLE
    default: return 31;            // ERROR_GEN_FAILURE
  }
}

uint32_t win32ErrorForPath(int err, std::string_view path) {
  if (err != ENOENT) return win32Error(err);
  std::string folder = parent(path);
  if (folder.empty()) return 2;
  struct ::stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
  return 2;
}

uint32_t lastError() { return threadLastError; }

void setLastError(uint32_t code) { threadLastError = code; }

std::string errorText(uint32_t code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 4: return "The system cannot open the file.";
    case 5: return "Access is denied.";
    case 6: return "The handle is invalid.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 17: return "The system cannot move the file to a different disk drive.";
    case 18: return "There are no more files.";
    case 31: return "A device attached to the system is not functioning.";
    case 32: return "The process cannot access the file because it is being used by another process.";
    case 80: return "The file exists.";
    case 112: return "There is not enough space on the disk.";
    case 123: return "The filename, directory name, or volume label syntax is incorrect.";
    case 126: return "The specified module could not be found.";
    case 127: return "The specified procedure could not be found.";
    case 145: return "The directory is not empty.";
    case 183: return "Cannot create a file when that file already exists.";
    case 206: return "The filename or extension is too long.";
    default: return "Error " + std::to_string(code) + ".";
  }
}

}  // namespace zv::path
