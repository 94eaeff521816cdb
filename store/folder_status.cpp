// Folder status from an index document: flag counts, the first unseen item,
// the message count and the UID counter.
#include "store/folder_status.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/search.h"
#include "platform/paths.h"
#include "store/file_replace.h"
#include "store/fixed_record.h"
#include "store/index_cache.h"
#include "store/last_uid.h"

namespace zv::store {

int ComputeFolderStatus(xml::XmlDocument* document, FolderStatus* status) {
  if (!status) return 0;
  if (FindDerivedStatus(document, status)) return 1;
  memset(status, 0, sizeof *status);
  status->LastUid = static_cast<int32_t>(GetLastUid(document));
  xml::XmlNode* root = document ? document->DocumentElement() : nullptr;
  if (!root) return 1;
  status->Messages = xml::CountChildNodes(root);
  int position = 0;
  for (xml::XmlNode* item = xml::FirstChildNode(root); item; item = xml::NextSiblingNode(item)) {
    ++position;
    std::string flags = xml::NodeText(xml::FirstChildElement(item, "FLAGSTATUS"));
    if (flags.size() > 255) flags.resize(255);
    std::string read = xml::NodeText(xml::FirstChildElement(item, "READ"));
    if (StrStrNoCase(flags.c_str(), "\\DELETED")) ++status->Deleted;
    if (StrStrNoCase(flags.c_str(), "\\ANSWERED")) ++status->Answered;
    if (StrStrNoCase(flags.c_str(), "\\FLAGGED")) ++status->Flagged;
    if (StrStrNoCase(flags.c_str(), "\\RECENT")) ++status->Recent;
    bool seen = StrStrNoCase(flags.c_str(), "\\SEEN") || read == "1";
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

int WriteFolderStatusFile(const std::string& folderDirectory, const FolderStatus& status) {
  std::string path = zv::path::join(folderDirectory, kFolderStatusFileName);
  {
    const FileStamp stamp = StampOfPath(path);
    KeptStatusFiles& kept = keptStatusFiles();
    std::lock_guard<std::mutex> guard(kept.lock);
    auto found = kept.files.find(path);
    if (found != kept.files.end() && stamp.valid && found->second.first == stamp &&
        memcmp(&found->second.second, &status, sizeof status) == 0)
      return 1;
  }
  std::string existing;
  if (zv::path::readFile(path, existing) && existing.size() == sizeof status &&
      memcmp(existing.data(), &status, sizeof status) == 0) {
    keepStatusFile(path, status);
    return 1;
  }
  const int written = WriteFixedRecordFile(path.c_str(), &status);
  if (written) keepStatusFile(path, status);
  return written;
}

}  // namespace zv::store
