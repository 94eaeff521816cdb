// LoadFolderIndex and CheckIndexXml.
#include "store/index/index_load.h"

#include "platform/paths.h"
#include "store/index/folder_scan.h"
#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_record.h"
#include "store/index/scan_settings.h"

namespace zv::store {

// Loads a folder's index into the caller's holder and, if that fails and no index file is found,
// scans the folder and loads once more. The holder may keep its document even when null is
// returned, so callers should go by the result.
xml::XmlDocument* LoadFolderIndex(StoreDocumentPointer& holder, const std::string& folderDirectory, int useLoaded) {
  if (useLoaded && holder) return holder;
  if (folderDirectory.empty()) return nullptr;
  ApplyIndexCacheBudget();
  if (!holder) {
    xml::XmlDocumentRef made(CreateIndexDocument(kIncompatibleXmlMessage));
    if (!made) return nullptr;
    SetIndexDocument(holder, made.get());
  }
  std::string indexPath = zv::path::join(folderDirectory, kIndexFileName);
  if (LoadIndexFile(holder, indexPath)) return holder;
  if (IndexExistsUnderLock(folderDirectory)) return nullptr;
  // The scan's own result is not looked at; whether it worked shows in the second load.
  if (GetScanSettings().orderedScan)
    ScanFoldersOrdered(folderDirectory.c_str(), 0, 0, -1);
  else
    ReindexFolder(folderDirectory.c_str(), 0, 0);
  TouchFile(indexPath);
  return LoadIndexFile(holder, indexPath) ? holder : nullptr;
}

int CheckIndexXml() {
  xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document) return 0;
  // Nothing is written to disk: the empty index lives in a local document.
  return CreateEmptyIndex(document.get()) && document->DocumentElement() ? 1 : 0;
}

}  // namespace zv::store
