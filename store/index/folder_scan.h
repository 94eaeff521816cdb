// The folder scan: it makes a folder's `_index.xml` list exactly the message
// files (*.MAI, not "_" or "." names) that lie in the folder. The sorted
// directory listing and the index elements are walked side by side: a file
// whose element is in place keeps it (refreshed when the file's stamp
// changed), a file without one gets a new element with a UID above
// LASTUID, an element whose file is gone is dropped, and an element found
// out of place is moved to its file, so UIDs and flags stay stable across
// rescans. The scan holds the folder's `_index.blk` throughout, saves the
// index only when something changed, and leaves `_DIRSIZE.TMP` and
// `_FOLDER.DAT` beside it.
//
// ScanFoldersOrdered treats the index as fresh (new files always get new
// UIDs and lose their X-UID and X-ZVTempFlags lines), may throttle, and may
// watch a client's connection and give up when the client has gone;
// ReindexFolder keeps valid X-UIDs of files when it starts from an existing
// index. Which one ScanFolders runs is a scan setting.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "store/api/file_replace.h"

namespace zv::store {

// socket: the client's connection, or negative for none.
int ScanFolders(const char* folderDirectory, int newIndex, int removeRecent);
int ScanFolderWithClient(const char* folderDirectory, int newIndex, int removeRecent, int socket);
// 1 scanned or given up, 0 failed (no lock, no parser, an XML error, a
// failed save).
int ScanFoldersOrdered(const char* folderDirectory, int newIndex, int removeRecent, int socket);
// The last scan of this thread went to the end: the index it left (saved,
// or found as it should be) names exactly the files it listed.
bool LastScanCompleted();
int ReindexFolder(const char* folderDirectory, int newIndex, int removeRecent);
// ScanFolderWithClient for a session that takes the \Recent of the new
// messages it learns of: the files the scan adds lose \RECENT in the index
// it saves (as that session's own change would), and their UIDs are added
// to taken when the scan completes.
int ScanFolderTakingRecent(const char* folderDirectory, int socket, std::vector<uint32_t>* taken);
// The scan of a folder whose change flag (or delivered counter) says only
// that files came or went: the listing is compared with the index by name,
// only new files are looked at, and the elements of known files stay as
// they are (their stamps are not compared). An index that does not line
// up with the listing plainly gets the full merge. It leaves no status
// file: the caller writes the one of the snapshot it reads next (as
// MailFolder::refresh does). taken as above, or null.
int ScanChangedFolder(const char* folderDirectory, int socket, std::vector<uint32_t>* taken);

// What a scan by names did to an index that equalled its file, for a
// folder that keeps a list of that file's messages: it can bring the list
// up to date instead of reading the new file. complete is false when the
// scan went another way (the full merge, nothing saved, a file that was
// not as read); nothing else is set then.
struct ScannedChanges {
  bool complete = false;
  FileStamp loaded;  // the index file the scan read
  FileStamp saved;   // the one it left (the same when nothing changed)
  // 0-based places in the index as read of the elements dropped, ascending.
  std::vector<uint32_t> gone;
  // Per element of the index as read: how many new ones stand before it
  // in the index left, counted from the first (size: the elements as
  // read, plus one for those after the last).
  std::vector<uint32_t> addedBefore;
  struct Added {
    std::string id;
    uint32_t uid = 0;
    uint32_t place = 0;  // 1-based in the index left
    std::string flags;   // FLAGSTATUS
    bool read = false;   // READ is 1
    uint64_t size = 0;
    std::string received;
  };
  std::vector<Added> added;  // in ascending UID order
  int32_t lastUid = 0;       // the index's last UID as left
  // Set whatever the scan's end: its listing held a change flag (_*.DTY).
  bool flagsListed = false;
  // Given by the caller (kept through the scan): the work files of dead
  // writers that the scan's listing names are removed, for a folder that
  // has not been tidied (store/index/work_files.h) by a listing of its own.
  bool sweepWorkFiles = false;
  // An index batch the scan wrote is being synced to the disk on a thread
  // of its own while the scan and its caller go on (outside the lock, as a
  // commit's): true once it is on the disk. The caller waits for it before
  // it answers (and it is waited for when this goes).
  std::future<bool> indexSynced;
};

// What a folder's list of its index file tells of it: the file, its
// elements' IDs and sizes in the file's order, the highest UID in use.
struct KnownIndex {
  FileStamp stamp;
  std::vector<std::string_view> ids;
  std::vector<uint64_t> sizes;
  uint32_t highestUid = 0;
};
// known: the caller's list of the index file, or null; when the scan reads
// that very file, it takes the IDs and sizes from the list instead of the
// elements.
int ScanChangedFolder(const char* folderDirectory, int socket, std::vector<uint32_t>* taken,
                      ScannedChanges* changes, const KnownIndex* known = nullptr);
// The scan by names of ScanChangedFolder for an index file that is still
// the known one, without reading it: the new files' elements and the
// removals are written after the others as one batch (store/xml/xml_batches.h).
// False, with nothing written, when it cannot be done that way (the file
// changed, an ID or the listing does not line up plainly, the client has
// gone, a batch that large): the caller scans as usual. True with changes
// complete, as a scan of this thread that completed.
bool AppendToChangedFolder(const char* folderDirectory, int socket, std::vector<uint32_t>* taken,
                           const KnownIndex& known, ScannedChanges* changes);

}  // namespace zv::store
