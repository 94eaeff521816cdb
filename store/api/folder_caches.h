// The two small caches a scan leaves beside a folder's index:
// `_DIRSIZE.TMP` (the size of the folder's message files in kilobytes, one
// decimal number without a line end) and `_FOLDER.DAT` (the 48-byte
// FolderStatus), with the exports that read and write the status by
// postoffice, mailbox and folder path.
#pragma once

#include <string>

#include "store/api/folder_status.h"

namespace zv::store {

constexpr const char* kFolderSizeFileName = "_DIRSIZE.TMP";

// 0 written, 1 when the file cannot be made.
int WriteFolderSizeCache(const std::string& folderDirectory, int kilobytes);

// The folder of ResolveFolderDirectory (an empty folder path: the mailbox
// directory). GetCachedStatus: 1 read (or reading switched off, the record
// then left alone), 0 when there is no file or a name is refused.
// SetCachedStatus: 1 written, 0 not.
int GetCachedStatus(const char* postoffice, const char* mailbox, const char* folderPath, FolderStatus* status);
int SetCachedStatus(const char* postoffice, const char* mailbox, const char* folderPath,
                    const FolderStatus* status);

}  // namespace zv::store
