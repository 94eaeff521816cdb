// The mailbox activity registry: `_activity.tab` in a mailbox folder, one
// line per session (of any service, on any computer sharing the store) that
// has a folder of the mailbox selected. Sessions add or replace their line,
// remove it when they leave, count the sessions on a folder, and read it to
// notify each other (client_notification.h).
//
// Writers and readers take turns through the block file `_activity.blk`
// (a held lock file: a dead holder's block is taken over at once, a live
// holder's is never broken) and replace the registry whole through
// `_activity.tmp`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::runtime {

// What the registry uses of the caller's session record.
struct ActivitySession {
  const char* Postoffice = "";      // empty refuses the call
  int32_t Socket = -1;
  const char* SelectedFolder = "";  // the folder GetConnectionCount counts
  int64_t NotificationThread = 0;   // the session's NotificationHandle
  void* Owner = nullptr;            // handed to the send hook (client_notification.h)
};

// One line: nine TAB-separated fields.
struct ActivityEntry {
  std::string Server;
  std::string Agent;
  std::string State;
  std::string ClientAddress;
  int32_t Socket = 0;
  int32_t Registered = 0;
  std::string Folder;
  int64_t NotificationHandle = 0;
  std::string ServerInstance;
};

constexpr const char* kActivityFileName = "_activity.tab";
constexpr const char* kActivityRewriteName = "_activity.tmp";
constexpr const char* kActivityBlockName = "_activity.blk";

std::string FormatActivityLine(const ActivityEntry& entry);
ActivityEntry ParseActivityLine(std::string_view line);
// The lines of a registry file as readers take them (at most 1023
// characters each, lines shorter than 10 characters left out); nullopt when
// the file cannot be read. The path is read as given (see ActivityFilePaths).
std::optional<std::vector<std::string>> ReadActivityLines(const std::string& path);
// The service family of a tag: the part before its first "-".
std::string ServiceFamily(std::string_view serviceTag);
// Left by an earlier run of the caller's service on the caller's computer.
bool IsStaleActivityLine(const ActivityEntry& entry, std::string_view computerName, std::string_view serviceTag,
                         std::string_view serverInstance);
// The line of the session given by these values (empty / -1: any).
bool IsSameActivitySession(const ActivityEntry& entry, std::string_view computerName, std::string_view serviceTag,
                           int32_t socket, std::string_view clientAddress);
// The registry, its block and its rewrite in a mailbox folder, resolved
// without regard to case with one reading of the folder at most.
struct ActivityFiles {
  std::string Registry;
  std::string Block;
  std::string Rewrite;
};
ActivityFiles ActivityFilePaths(const char* mailboxFolder);

// 1 done, 0 refused (no postoffice, no state, no block).
int SetClientState(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                   const char* clientAddress, int32_t socket, const char* serviceTag, const char* state,
                   const char* folderName, const char* serverInstance);
int CloseClientState(const ActivitySession* session, const char* mailboxFolder, const char* computerName,
                     const char* clientAddress, int32_t socket, const char* serviceTag, const char* serverInstance);
// The number of sessions on the session's selected folder (all lines when
// it has none).
int GetConnectionCount(const ActivitySession* session, const char* mailboxFolder);

// Takes the block: 1 taken, 0 not (missing folder, or still held by a live
// holder after 81 attempts). With keep the open block goes to *handle; else
// it is kept for the calling thread until ReleaseAccessToFile.
int WaitForAccessToFile(const char* blockPath, int* handle, int keep);
// Gives the block back (handle, or -1 for the one kept for this thread; with
// neither, only a dead holder's block is removed). 1 deleted, 2 was already
// gone, 0 failed.
int ReleaseAccessToFile(const char* blockPath, int handle);
// Puts the rewrite in the registry's place (one rename). 1 moved, 0 failed.
int ReplaceActivityFile(const char* rewritePath, const char* registryPath);

// The pause between two attempts at the block (1000 ms; tests shorten it).
void SetActivityBlockRetryDelay(int milliseconds);

}  // namespace zv::runtime
