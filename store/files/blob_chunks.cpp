// Chunked reading and writing of bad mail files.
#include "store/files/blob_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/files/record_fields.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

constexpr int64_t kNoRead = -1;

// The thread's read position: a read from the start is in progress until
// the first size query.
thread_local int64_t readPosition = 0;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool chunkPath(const BLOBChunk& chunk, std::string& resolved) {
  std::string path;
  return ReadRecordText(chunk.FilePath, path) && IsBadMailPath(path, &resolved);
}


bool validLength(const BLOBChunk& chunk) { return chunk.Length >= 0 && chunk.Length <= kBLOBChunkSize; }

}  // namespace

bool IsBadMailPath(const std::string& path, std::string* resolved) {
  std::string badMail = CurrentSettings().badMailDirectory;
  while (!badMail.empty() && isSeparator(badMail.back())) badMail.pop_back();
  if (badMail.empty()) return false;
  if (path.find("..") != std::string::npos || path.find("\\\\") != std::string::npos ||
      path.find("//") != std::string::npos)
    return false;
  // The folder's name exactly as configured, then a separator: "BadMail2" is
  // another folder.
  if (path.compare(0, badMail.size(), badMail) != 0 || path.size() <= badMail.size() + 1 ||
      !isSeparator(path[badMail.size()]))
    return false;
  std::string onDisk = ConfinedPath(path, badMail, false);
  if (onDisk.empty()) return false;
  if (resolved) *resolved = onDisk;
  return true;
}

int BLOBWriteFirstChunk(const BLOBChunk& chunk) {
  std::string path;
  if (!chunkPath(chunk, path) || !validLength(chunk)) return 0;
  std::string_view data(reinterpret_cast<const char*>(chunk.Data), static_cast<size_t>(chunk.Length));
  return zv::path::writeFileAtomic(path, data) ? 1 : 0;
}

int BLOBWriteNextChunk(const BLOBChunk& chunk) {
  std::string path;
  if (!chunkPath(chunk, path) || !validLength(chunk)) return 0;
  int fd = zv::path::openFile(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return 0;
  struct stat before;
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    ::close(fd);
    return 0;
  }
  bool written =
      zv::path::writeAll(fd, std::string_view(reinterpret_cast<const char*>(chunk.Data), static_cast<size_t>(chunk.Length)));
  // A piece that went only half way is taken back, so the file never holds
  // a cut piece that a reader would take for data.
  if (!written) (void)::ftruncate(fd, before.st_size);
  bool closed = ::close(fd) == 0;
  return written && closed ? 1 : 0;
}

int BLOBGetFirstChunk(BLOBChunk& chunk) {
  readPosition = 0;
  return BLOBGetNextChunk(chunk);
}

int BLOBGetNextChunk(BLOBChunk& chunk) {
  std::string path;
  if (!chunkPath(chunk, path) || readPosition == kNoRead) return 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n;
  do {
    n = ::pread(fd, chunk.Data, kBLOBChunkSize, readPosition);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  chunk.Length = n > 0 ? static_cast<int32_t>(n) : 0;
  if (n <= 0) return 0;
  readPosition += n;
  return 1;
}

int BLOBGetSize(BLOBChunk& chunk) {
  readPosition = kNoRead;
  std::string path;
  if (!chunkPath(chunk, path)) return 0;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    chunk.Length = 0;
  } else {
    chunk.Length = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
  }
  return 0;
}

}  // namespace zv::store
