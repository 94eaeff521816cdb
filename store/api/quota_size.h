// Mailbox sizes for quota checks. Walking a large mailbox on every check is
// slow, so the last size is kept in a cache file and worked out again only
// when the cache is no longer fresh:
//   <mailbox directory>/Inbox/_DIRSIZE.TMP   Inbox mode
//   <mailbox directory>/_DIRSIZE.TMP         whole-mailbox mode
// (the mailbox directory of mail_layout.h, so a custom postoffice root
// counts). Each holds one decimal number of kilobytes and is fresh from 1 to
// 1200 seconds after its last write (a file written this second or "in the
// future" is not). Inbox mode adds up the Inbox's *.MAI files; whole-mailbox
// mode walks the mailbox directory under its _index.blk, within the time-out
// and stopping once the mailbox's limit is reached.
//
// Part of the small store library zv_store_files, which the postoffice front
// links to fill MailboxRecord.Size. Postoffice and mailbox names must be
// valid path components; a mailbox with another name is not sized.
#pragma once

#include <cstdint>
#include <string>


namespace zv::store {

struct QuotaSettings {
  uint32_t enumerationMode = 0;        // 0 or 2 Inbox, 1 or 3 whole mailbox, else none
  uint32_t calcTimeoutSeconds = 3600;  // a whole-mailbox walk's time limit; 0 none
  uint32_t disabledMailboxMode = 0;    // 0: mailboxes with Status 0 are not sized
};
// The CONNECTORS\SF values, read once per process.
QuotaSettings ProcessQuotaSettings();

inline constexpr int64_t kSizeCacheFreshSeconds = 1200;

// The mailbox to size, by name, with the numbers the sizing reads.
struct MailboxSizing {
  std::string postoffice;
  std::string mailbox;
  int32_t status = 1;      // 0 disabled
  int32_t sizeLimit = -1;  // KB; 0 or less: none
  int32_t size = 0;        // KB; in: the last known size, out: the result
};

// Seconds since the cache's last write; 0 when it is missing or newer than now.
int64_t InboxSizeCacheAge(const std::string& mailRoot, const char* postoffice, const char* mailbox);
int64_t MailboxSizeCacheAge(const std::string& mailRoot, const char* postoffice, const char* mailbox);
inline bool IsSizeCacheFresh(int64_t age) { return age >= 1 && age <= kSizeCacheFreshSeconds; }

// The size by the settings' mode: the chosen sizing's result, or 0 (size
// untouched) when the mailbox is not sized.
int UpdateMailboxSize(const std::string& mailRoot, const QuotaSettings& settings, MailboxSizing& mailbox);
// size = the Inbox's *.MAI files (names starting "_" left out) in KB. 0.
int InboxSize(const std::string& mailRoot, MailboxSizing& mailbox);
// size from the cache or a complete walk: 1. A walk that stopped early
// (time-out or limit) or could not run: 0.
int WholeMailboxSize(const std::string& mailRoot, uint32_t timeoutSeconds, MailboxSizing& mailbox);

// Adds the sizes of the files below directory (names starting "_" and
// symbolic links to folders left out) to totalBytes. timeoutSeconds and
// limitBytes of 0 or less mean none. 1 completed; -1 stopped early (on a
// time-out the total is set to the limit); 0 the directory could not be listed.
int SumDirectorySize(const std::string& directory, int64_t startTime, int64_t timeoutSeconds, int64_t limitBytes,
                     int64_t& totalBytes);
// The same while holding <directory>/_index.blk; 0 when the lock could not
// be taken or not be removed afterwards.
int SumDirectorySizeLocked(const std::string& directory, int64_t startTime, int64_t timeoutSeconds,
                           int64_t limitBytes, int64_t& totalBytes);
// Without time-out and limit: 1 when the walk gave non-zero.
int SumDirectorySizeUnlimited(const std::string& directory, int64_t& totalBytes);

// The cache files themselves: the number, or false when the file is missing
// or does not start with one; written whole (temporary file and rename).
bool ReadSizeCache(const std::string& path, int32_t& kilobytes);
bool WriteSizeCache(const std::string& path, int32_t kilobytes);
// A folder's cache as the console leaves it after counting the folder's
// message files: <folder>/_DIRSIZE.TMP holding the number and CR LF.
bool WriteFolderSizeLine(const std::string& folderDirectory, int32_t kilobytes);

}  // namespace zv::store
