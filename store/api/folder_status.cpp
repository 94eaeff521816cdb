// Folder status from an index document: flag counts, the first unseen item,
// the message count and the UID counter.
#include "store/api/folder_status.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/charset.h"
#include "common/search.h"
#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/index/fixed_record.h"
#include "store/index/index_cache.h"
#include "store/index/last_uid.h"

namespace zv::store {

namespace {

bool containsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t at = 0; at + word.size() <= text.size(); ++at)
    if (strncasecmp(text.data() + at, word.data(), word.size()) == 0) return true;
  return false;
}

// The text of a child element as the status reads it: the document's own
// bytes when they are plain ASCII (the same in 8-bit text), else converted.
std::string_view childText(const xml::XmlNode* child, std::string& converted) {
  std::string_view text;
  if (xml::PlainTextUtf8(child, text) && zv::IsAscii(text)) return text;
  converted = xml::NodeText(child);
  return converted;
}

}  // namespace

int ComputeFolderStatus(xml::XmlDocument* document, FolderStatus* status) {
  if (!status) return 0;
  if (FindDerivedStatus(document, status)) return 1;
  memset(status, 0, sizeof *status);
  status->LastUid = static_cast<int32_t>(GetLastUid(document));
  xml::XmlNode* root = document ? document->DocumentElement() : nullptr;
  if (!root) return 1;
  status->Messages = xml::CountChildNodes(root);
  int position = 0;
  std::string flagsCopy, readCopy;
  for (xml::XmlNode* item = xml::FirstChildNode(root); item; item = xml::NextSiblingNode(item)) {
    ++position;
    // One walk over the item's children for the first of each name.
    const xml::XmlNode* flagsNode = nullptr;
    const xml::XmlNode* readNode = nullptr;
    for (xml::XmlNode* child = xml::FirstChildElement(item); child && !(flagsNode && readNode);
         child = xml::NextSiblingElement(child)) {
      if (!flagsNode && xml::IsElementNamed(child, "FLAGSTATUS"))
        flagsNode = child;
      else if (!readNode && xml::IsElementNamed(child, "READ"))
        readNode = child;
    }
    std::string_view flags = flagsNode ? childText(flagsNode, flagsCopy) : std::string_view();
    if (flags.size() > 255) flags = flags.substr(0, 255);
    const std::string_view read = readNode ? childText(readNode, readCopy) : std::string_view();
    if (containsNoCase(flags, "\\DELETED")) ++status->Deleted;
    if (containsNoCase(flags, "\\ANSWERED")) ++status->Answered;
    if (containsNoCase(flags, "\\FLAGGED")) ++status->Flagged;
    if (containsNoCase(flags, "\\RECENT")) ++status->Recent;
    bool seen = containsNoCase(flags, "\\SEEN") || read == "1";
    if (seen)
      ++status->Seen;
    else if (status->FirstUnseen == 0)
      status->FirstUnseen = position;
  }
  KeepDerivedStatus(document, *status);
  return 1;
}

int WriteFolderStatusFile(const std::string& folderDirectory, xml::XmlDocument* document) {
  FolderStatus status;
  ComputeFolderStatus(document, &status);
  return WriteFolderStatusFile(folderDirectory, status);
}

namespace {

// The status files this process wrote or read, by path: while a file keeps
// its stamp it still holds the status kept here, and is not read again.
struct KeptStatusFiles {
  std::mutex lock;
  std::unordered_map<std::string, std::pair<FileStamp, FolderStatus>> files;
};

KeptStatusFiles& keptStatusFiles() {
  static KeptStatusFiles* kept = new KeptStatusFiles;  // used until the process ends
  return *kept;
}

void keepStatusFile(const std::string& path, const FolderStatus& status) {
  const FileStamp stamp = StampOfPath(path);
  KeptStatusFiles& kept = keptStatusFiles();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (kept.files.size() >= 4096) kept.files.clear();
  if (stamp.valid) kept.files[path] = {stamp, status};
  else kept.files.erase(path);
}

}  // namespace

namespace {

// The file holds status already (as this process last wrote or read it,
// or as read now).
bool holdsStatus(const std::string& path, const FolderStatus& status) {
  {
    const FileStamp stamp = StampOfPath(path);
    KeptStatusFiles& kept = keptStatusFiles();
    std::lock_guard<std::mutex> guard(kept.lock);
    auto found = kept.files.find(path);
    if (found != kept.files.end() && stamp.valid && found->second.first == stamp &&
        memcmp(&found->second.second, &status, sizeof status) == 0)
      return true;
  }
  std::string existing;
  if (zv::path::readFile(path, existing) && existing.size() == sizeof status &&
      memcmp(existing.data(), &status, sizeof status) == 0) {
    keepStatusFile(path, status);
    return true;
  }
  return false;
}

enum class InPlace { Written, NotThere, Failed };

// A status file already in place (a plain file of this user's with one
// name, holding a whole record) takes the new record where it lies: the 48
// bytes sit in the file's first disk sector, so a crash leaves the record
// before or this one, and no file is made, renamed over and freed per
// change (with the forced write-back a rename over a file starts).
// NotThere: no such file, the caller replaces it whole.
// resolvedPath: the path as resolved already, or null.
InPlace rewriteInPlace(const std::string& path, const FolderStatus& status, const std::string* resolvedPath = nullptr) {
  const std::string resolved = resolvedPath ? *resolvedPath : zv::path::resolve(path);
  const int fd = ::open(resolved.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return InPlace::NotThere;
  struct stat info {};
  InPlace result = InPlace::NotThere;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid() &&
      info.st_size == static_cast<off_t>(sizeof status)) {
    FolderStatus held{};
    if (::pread(fd, &held, sizeof held, 0) == static_cast<ssize_t>(sizeof held) &&
        memcmp(&held, &status, sizeof status) == 0)
      result = InPlace::Written;
    else if (!FileReplaceAllowed("create", resolved) || !FileReplaceAllowed("written", resolved))
      result = InPlace::Failed;
    else
      result = ::pwrite(fd, &status, sizeof status, 0) == static_cast<ssize_t>(sizeof status) ? InPlace::Written
                                                                                             : InPlace::Failed;
  }
  ::close(fd);
  // Its stamp may stay the same across changes made within one clock tick.
  if (result != InPlace::NotThere) {
    KeptStatusFiles& kept = keptStatusFiles();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.files.erase(path);
  }
  return result;
}

}  // namespace

int WriteFolderStatusFile(const std::string& folderDirectory, const FolderStatus& status) {
  std::string path = zv::path::join(folderDirectory, kFolderStatusFileName);
  switch (rewriteInPlace(path, status)) {
    case InPlace::Written: return 1;
    case InPlace::Failed: return 0;
    case InPlace::NotThere: break;
  }
  if (holdsStatus(path, status)) return 1;
  // The counts of the index as read: put in place whole but not waited for
  // on the disk, as a commit writes them (the next refresh writes them again).
  const int written =
      zv::path::writeCacheFileAtomic(path, std::string_view(reinterpret_cast<const char*>(&status), sizeof status))
          ? 1
          : 0;
  if (written) keepStatusFile(path, status);
  return written;
}

bool FolderStatusReplacement::Prepare(const std::string& folderDirectory, const FolderStatus& status) {
  path_ = zv::path::join(folderDirectory, kFolderStatusFileName);
  status_ = status;
  // A file in place is changed where it lies, at the commit.
  inPlace_ = false;
  {
    zv::path::Seen seen;
    resolved_ = zv::path::resolve(path_, seen);
    struct stat info = seen.info;
    inPlace_ = (seen.exists || ::lstat(resolved_.c_str(), &info) == 0) && S_ISREG(info.st_mode) &&
               info.st_size == static_cast<off_t>(sizeof status);
  }
  if (inPlace_) {
    needed_ = true;
    prepared_ = true;
    return true;
  }
  needed_ = !holdsStatus(path_, status);
  // The counts the index gives: put in place whole, after the index, but
  // not waited for on the disk (a crash may leave the counts before it,
  // until the folder's next change or scan writes them again).
  prepared_ = !needed_ || (file_.Create(path_, ".") &&
                           file_.Write(std::string_view(reinterpret_cast<const char*>(&status), sizeof status)));
  file_.SkipSync();
  if (!prepared_) file_.Abandon();
  return prepared_;
}

int FolderStatusReplacement::Commit() {
  if (!prepared_) return 0;
  prepared_ = false;
  if (!needed_) return 1;
  if (inPlace_) {
    switch (rewriteInPlace(path_, status_, &resolved_)) {
      case InPlace::Written: return 1;
      case InPlace::Failed: return 0;
      case InPlace::NotThere: break;
    }
    // Gone meanwhile: written whole after all.
    return WriteFolderStatusFile(zv::path::parent(path_), status_);
  }
  if (!file_.Commit()) return 0;
  keepStatusFile(path_, status_);
  return 1;
}

}  // namespace zv::store
