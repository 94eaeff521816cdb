// The SMTP connector's queues and logs as the SMTP extension lists and
// touches them on this machine (its modMain and the local loaders).
//
// An item is a command file <queue>/<name> and its message
// <queue>/messages/<name>. The connector rewrites and deletes command files
// while the console works on them; nothing is locked, so:
//   ReadQueueCommandFile  Retries ("0" without a line), Status, DomainName,
//                         Subject and the text of StatusCode, keys in any
//                         case, a later line winning; a StatusCode outside
//                         1 to 10 (compared as text: "03" too) leaves the
//                         text as it was. A file that cannot be read is a
//                         std::runtime_error ("File not found").
//   SendQueueItemNow      for an item whose Status is Unsent (any case) and
//                         only then: the NextSendTime line becomes the
//                         present in UTC seconds, every other line and line
//                         end stays. The file is read again just before it
//                         is replaced (whole: a temporary file exchanged
//                         with it); a status that changed meanwhile stops
//                         it, and a file that vanished is never made again.
//                         A file the connector holds is tried again for up
//                         to 5 seconds. Nothing is reported.
//   DeleteQueueItem       an Unsent item only (a file without a Status line
//                         is kept): the command file, then its message if
//                         there; true when deleted
//   StatusCodeText        the "Last Error" of a StatusCode ("" for others)
//   IsValidEmailAddress   admin/common/email_address.h
// Names must be plain file names (no separator, "." or ".."): others fail
// as a missing file would.
#pragma once

#include <string>
#include <vector>

#include "admin/common/email_address.h"
#include "platform/console/result_view.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

struct QueueCommand {
  std::string retries = "0";
  std::string lastError;
  std::string subject;
  std::string status;
  std::string destination;
};

const std::string& StatusCodeText(const std::string& code);
QueueCommand ReadQueueCommandText(const std::string& text);
QueueCommand ReadQueueCommandFile(const std::string& path);
void SendQueueItemNow(const std::string& path);
// The same for many items (Send all now): their replacements are flushed
// to disk together, before each takes its file's place.
void SendQueueItemsNow(const std::vector<std::string>& paths);
bool DeleteQueueItem(const std::string& path);

// The local queue loaders: the columns of the queue views in place of the
// list's own (outbound: Filename, Status, Destination, Size, Date, Retries,
// Subject, Last Error; inbound without Retries and Last Error), every
// command file of the folder in folder order, icon "7" ("9" when Retries is
// not "0"), tag "<kind> TAB <full path>", sorted on Date, newest first. A
// missing folder shows "Could not find path:", a line break and the folder;
// another error its description, keeping the rows made so far.
void ListQueueFolder(Ui& ui, ResultView& view, const std::string& folder, const std::string& kind, bool outbound,
                     bool multiSelect);

}  // namespace zv::console::ext
