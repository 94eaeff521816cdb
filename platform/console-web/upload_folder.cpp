// Uploaded files of the web console.
#include "platform/console-web/upload_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/no_follow.h"
#include "platform/paths.h"

namespace zv::consoleweb {

// Writes each upload to a temporary file, then links it under its final name, and remembers the
// names so that removeKept() can delete just those. Both methods hold lock_ throughout, so uploads
// from several threads and the final removal do not mix.
UploadFolder::UploadFolder(std::string folder) : folder_(std::move(folder)) {}

std::string UploadFolder::keep(const std::string& fileName, std::string_view bytes, std::string& error) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string above = zv::path::parent(folder_);
  const zv::nofollow::Folder folder = zv::nofollow::openBelow(above.empty() ? "/" : above, folder_, true);
  if (!folder) {
    error = folder.error == 5 ? folder.refusal : "The upload folder cannot be made.";
    return "";
  }
  const int fd = folder.fd.get();
  const std::string temporary = zv::path::fileName(zv::path::temporaryFileName("/", ".", fileName));
  // O_EXCL makes the call fail on a name that exists, so another file is never written into.
  const int file = zv::nofollow::openAt(fd, temporary, O_WRONLY | O_CREAT | O_EXCL);
  if (file < 0) {
    error = "The upload cannot be written.";
    return "";
  }
  ::flock(file, LOCK_EX);  // the writer's lock every temporary file carries
  // Synced before it gets its final name, so that name never stands for a half-written file.
  const bool written = zv::path::writeAll(file, bytes) && ::fsync(file) == 0;
  ::close(file);
  // Placed whole; a link never replaces a file of that name.
  const bool placed = written && ::linkat(fd, temporary.c_str(), fd, fileName.c_str(), 0) == 0;
  ::unlinkat(fd, temporary.c_str(), 0);
  if (!placed) {
    error = "The upload cannot be written.";
    return "";
  }
  // Reached only once the file is placed: a file already there under that name is not this
  // object's to remove.
  kept_.push_back(fileName);
  return zv::path::join(folder_, fileName);
}

// The list is emptied even if the folder cannot be opened, so a second call has nothing to do.
void UploadFolder::removeKept() {
  std::lock_guard<std::mutex> hold(lock_);
  if (kept_.empty()) return;
  const std::string above = zv::path::parent(folder_);
  const zv::nofollow::Folder folder = zv::nofollow::openBelow(above.empty() ? "/" : above, folder_);
  if (folder)
    for (const std::string& name : kept_) zv::nofollow::removeAt(folder.fd.get(), name);
  kept_.clear();
}

}  // namespace zv::consoleweb
