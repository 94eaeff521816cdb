// The locked save that ends a locked index change: save `_index.xml`,
// refresh `_FOLDER.DAT` (or mark the folder changed when the save failed),
// then give `_index.blk` back.
#pragma once

#include "store/index/index_lock.h"
#include "store/index/store_records.h"

namespace zv::store {

// The lock and index files are those of the record's folder directory (set
// by the folder rule of the handle API when empty). 1.
int StoreIndex_SaveAndClose(STOREINDEXTYPE* index, int save, int keepOpen, IndexLockHandle* lockHandle);

}  // namespace zv::store
