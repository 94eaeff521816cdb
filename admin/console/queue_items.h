// Queue items in the bad mail, quarantine and queue folders of this
// machine: a command file <folder>/<name> and its message
// <folder>/messages/<name>. The console deletes them, deletes log files of
// its log nodes, and puts quarantined items back into a queue.
//
// Nothing is half-moved or half-written: a message reaches its queue before
// its command file; every file a queue gets is written under a temporary
// name and renamed into place without replacing anything; a rewritten
// command file replaces the old one whole. Names must be plain file names
// (no separator, "." or ".."): others fail as a missing file would.
//
//   deleteQueueItem      the command file, then its message; true also when
//                        the command file is missing (the message is then
//                        left alone); false when a deletion fails
//   requeueQuarantinedMessage
//                        the message into <target>/messages, then the
//                        command file into <target> with its status line
//                        reset to "Status=UnDelivered"; false, with nothing
//                        moved, when the message is missing or a target name
//                        is taken; a command file that cannot be placed
//                        after its message leaves the message in the queue
//   requeueQuarantinedMessageUnfiltered
//                        the same, but the message is copied with the
//                        header line "X-ZVFilter: 1" (which the filters let
//                        pass) and the original deleted
//   copyMessageWithHeader
//                        the bytes of source with headerLine and CR LF put
//                        before its first empty line (a message without one
//                        is copied as it is), into a new target; the
//                        source is deleted after the copy is whole
//   resetQueueItemStatus every line whose key before "=" is STATUS in any
//                        case becomes "Status=UnDelivered"; the other bytes
//                        stay; a missing file is not made
#pragma once

#include <cstdint>
#include <string>

namespace zv::console {

class ModConfig;

inline constexpr char kFilterBypassHeader[] = "X-ZVFilter: 1";

// The message file of a command file.
std::string queueMessagePath(const std::string& commandFile);
bool deleteQueueItem(const std::string& commandFile);
bool requeueQuarantinedMessage(const std::string& commandFile, const std::string& targetDirectory);
bool requeueQuarantinedMessageUnfiltered(const std::string& commandFile, const std::string& targetDirectory);
bool copyMessageWithHeader(const std::string& source, const std::string& target, const std::string& headerLine);
void resetQueueItemStatus(const std::string& commandFile);
// The text with its status lines reset (what resetQueueItemStatus writes).
std::string withStatusReset(const std::string& commandText);
// Deletes a file of a log node's folder: the bad mail folder for nodBadMail,
// the administration debug log folder for nodManagementDebugLog (read for
// host). Non-zero when deleted; 0 for another node, a name that is no plain
// file name, or a failed deletion.
int32_t deleteNodeFile(const ModConfig& config, const std::string& host, const std::string& nodeName,
                       const std::string& fileName);

}  // namespace zv::console
