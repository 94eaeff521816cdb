#include "services/imap/folder_index_record.h"

#include <cstring>

#include "platform/paths.h"
#include "services/imap/fetch_session.h"
#include "services/imap/message_sets.h"
#include "services/imap/session_context.h"
#include "store/flag_files.h"
#include "store/folder_scan.h"
#include "store/folder_status.h"
#include "store/index_document.h"
#include "store/index_files.h"
#include "store/index_record.h"
#include "store/store_index.h"
#include "store/xml/xml_document.h"

namespace xml = zv::store::xml;

namespace {

bool plainFileName(std::string_view id) {
  return !id.empty() && id[0] != '.' && id[0] != '_' && id.find('/') == std::string_view::npos &&
         id.find('\\') == std::string_view::npos;
}

}  // namespace

FolderIndexRecord::FolderIndexRecord() = default;

FolderIndexRecord::~FolderIndexRecord() {
  if (locked_) zv::store::ReleaseIndexLock(zv::path::join(directory_, zv::store::kIndexLockFileName), 1, &lock_);
}

bool FolderIndexRecord::open(SessionContext* session, bool locked) {
  const std::string directory = session->FolderIndex.FolderPath;
  if (!session->SelectedFolder[0] || directory.empty()) return false;
  session_ = session;
  directory_ = directory;
  if (zv::store::ClearDirtyFlags(directory, 0)) zv::store::ScanFolderWithClient(directory.c_str(), 0, 0, session->Socket);
  if (locked) {
    if (zv::store::AcquireIndexLock(zv::path::join(directory, zv::store::kIndexLockFileName), 1, &lock_) != 1)
      return false;
    locked_ = true;
  }
  index_ = OpenSessionFolderIndex(session);
  return index_ != nullptr;
}

uint32_t FolderIndexRecord::count() const {
  const int n = index_ && index_->SortedIndex ? index_->SortedIndex->ElementCount() : 0;
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

bool FolderIndexRecord::message(uint32_t number, IndexedMessage& out, bool withPath) {
  if (number == 0 || number > count()) return false;
  xml::XmlNode* sorted = index_->SortedIndex->ElementAt(static_cast<int>(number) - 1);
  std::string_view id;
  if (!sorted || !xml::AttributeUtf8(sorted, "ID", id) || !plainFileName(id)) return false;
  out.uid = SortedEntryUid(sorted);
  xml::XmlNode* element = SortedEntryElement(index_, sorted, id);
  if (!element) return false;
  out.id = std::string(id);
  out.element = element;
  if (withPath) out.path = messagePath(out);
  return true;
}

std::string FolderIndexRecord::messagePath(const IndexedMessage& message) const {
  return zv::path::resolve(zv::path::join(directory_, message.id));
}

bool FolderIndexRecord::save() {
  if (!zv::store::StoreIndex_Save(index_)) {
    DiscardSessionFolderIndex(session_);
    index_ = OpenSessionFolderIndex(session_);
    return false;
  }
  index_->Dirty = 0;
  // The document is the file now (the lock keeps others out): the next open
  // keeps it.
  const uint32_t time = zv::store::IndexFileTime(directory_);
  index_->IndexTime = time == 0 ? -1 : static_cast<int32_t>(time);
  index_->IndexSize = zv::store::IndexFileSize(directory_);
  zv::store::WriteFolderStatusFile(directory_, index_->FolderIndex);
  return true;
}
