// Queue command files. A queue item is two files of one name: the command
// file <root>/<connector>/<queue>/<id> and the message file
// <root>/<connector>/<queue>/Messages/<id>. A command file is lines of
// "Key=value"; a key counts only at the start of its line, so a Subject that
// holds "Status=" never changes the status. Readers take CR LF and LF line
// ends; this module writes CR LF.
//
// Files are replaced only whole (a temporary file renamed over the old one).
// Writers and the claim hold an advisory lock on the file they replace, so a
// claim fails while another process works on the file, and of two claims of
// one item only one succeeds. Names that become paths (connector, item) must
// be single components, and values holding a line break are refused: they
// would add lines of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/queue/message_context.h"

namespace zv::queue {

// The queue root: `Connector Root Directory` of SOFTWARE\Zelvane\Zelvane\CONNECTORS,
// else the installation's queues folder.
std::string ConnectorRootDirectory();
// <root>/<connector>/<queue>, resolved; "" when the connector name is not a
// single component.
std::string QueueDirectory(std::string_view root, std::string_view connector, std::string_view queue);

// The DWORD `DSN Status` of SOFTWARE\Zelvane\Zelvane\CONNECTORS\SMTP, read once
// per process; 0 when absent.
int GetDSNStatus();

// Reads <root>/<connector>/Outgoing/<MessageID> into the record (DSNFlags
// only withDSN). Values are cut to their fields; a key the reader does not
// know is passed over. 0 when the file cannot be read.
int ReadCommandFile(std::string_view root, MessageContext& message, bool withDSN = GetDSNStatus() != 0);
// The same for the command file at path; withSubmitter also reads the keys
// an inbound item carries about its submission (Server, Account, User,
// AuthenticationStatus).
int ReadCommandFileAt(const std::string& path, MessageContext& message, bool withDSN, bool withSubmitter);
// The same over a command file's text already read.
void ParseCommandFileText(std::string_view text, MessageContext& message, bool withDSN, bool withSubmitter);

// Create or replace <root>/<connector>/Outgoing/<MessageID> and
// <root>/<connector>/Inbound/<MessageID>, with the keys of each writer in
// their order. 0 when a value is refused or the file cannot be written
// within the retries of WriteQueueFileWithRetry.
int WriteCommandFile(std::string_view root, const MessageContext& message);
// The text WriteCommandFile writes; false when a value is refused.
bool FormatCommandFile(const MessageContext& message, std::string& text);
// flushed false: a new item whose file need not outlive a crash (a staging
// copy) is written without waiting for the disk, at its name as given, and
// only named once whole (where the file system cannot make a file without a
// name, through <name>.<process>.staging). owner, when given, is written as
// the key Owner (the process the item belongs to while it waits in a status
// no sweeper claims).
int WriteInboundCommandFile(std::string_view root, const MessageContext& message,
                            bool withDSN = GetDSNStatus() != 0, bool flushed = true, std::string_view owner = {});
// The suffix of the name such a file is written under before its rename.
inline constexpr const char* kStagingSuffix = ".staging";
// The value of the first line of key in a command file's text; nothing when
// it has none.
std::optional<std::string> CommandFileValue(std::string_view text, std::string_view key);

// What a collector claims: an item whose Status begins with waitingStatus
// (any case) and, when the send time counts, whose NextSendTime is not
// after now; the claim writes claimedStatus.
struct ClaimRule {
  std::string waitingStatus = "Unsent";
  std::string claimedStatus = "Delivering";
  bool honourSendTime = true;
};

// Claims <queueDirectory>/<fileName> by the rule: the Status value becomes
// the claimed status and every other byte stays. 1 claimed; 0 when the file
// is missing, in use, not waiting or not yet due. A single attempt.
int ClaimCommandFile(std::string_view queueDirectory, std::string_view fileName, const ClaimRule& rule,
                     int64_t now = -1);
// The claim of an Unsent item that is due, as newStatus.
int LockCommandFile(std::string_view queueDirectory, std::string_view fileName, std::string_view newStatus,
                    int64_t now = -1);

// The start-up reset of one item: Status becomes Unsent, TimeAcquired and
// NextSendTime now, Retries 0; lines ending in LF alone get CR LF; other
// lines stay. 1 when a Status line was seen.
int ResetMessageStatus(std::string_view queueDirectory, std::string_view fileName, int64_t now = -1);

// Removes <root>/<connector>/Outgoing/<MessageID>; 1 removed.
int DeleteCommandFile(std::string_view root, const MessageContext& message);

// Replaces path whole with data; when the file exists it is replaced only
// while its lock can be taken. Tries `attempts` times, waiting delayMs
// between tries (10 and 2000 unless set). 1 written, 0 not.
int WriteQueueFileWithRetry(const std::string& path, std::string_view data);
void SetQueueWriteRetry(int attempts, int delayMs);

// Replaces Recipients of an existing command file and keeps every other line
// as it was. 0 when the value is refused or the file cannot be rewritten.
int RewriteRecipients(const std::string& path, std::string_view recipients);

struct KeyValue {
  std::string key;
  std::string value;
};
// Replaces the value of each key given in an existing command file (the
// first line of a key; later lines of it go), appends keys it lacks and
// keeps every other line. With onlyWhileStatus set, the file is rewritten
// only while its Status begins with that text (any case). 1 rewritten, 0
// when a value is refused, the file is missing or cannot be rewritten, or
// its status is another.
int RewriteCommandFileKeys(const std::string& path, const std::vector<KeyValue>& keys,
                           std::string_view onlyWhileStatus = {});

}  // namespace zv::queue
