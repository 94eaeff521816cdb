// Folder status from an index document: flag counts, the first unseen item,
// the message count and the UID counter.
#include "store/folder_status.h"

#include <cstring>
#include <string>

#include "common/search.h"
#include "platform/paths.h"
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

int WriteFolderStatusFile(const std::string& folderDirectory, const FolderStatus& status) {
  std::string path = zv::path::join(folderDirectory, kFolderStatusFileName);
  std::string existing;
  if (zv::path::readFile(path, existing) && existing.size() == sizeof status &&
      memcmp(existing.data(), &status, sizeof status) == 0)
    return 1;
  return WriteFixedRecordFile(path.c_str(), &status);
}

}  // namespace zv::store
