// COPY, UID COPY and APPEND: new message files in another folder of the
// mailbox. Each new file is the store's new message file (written under a
// temporary name the store never indexes and renamed into the folder only
// when it is complete, so a failed copy or a connection dropped in the
// middle of a literal leaves nothing behind), its X-ZVTempFlags line set
// to the message's flags. The destination's one commit then tells the
// store of the new files (indexed at once or at the next open, as the
// store's settings say) and flags the folder for its sessions.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/buffers.h"
#include "common/message_limits.h"
#include "common/search.h"
#include "platform/paths.h"
#include "services/framework/service_access.h"
#include "services/framework/session_socket.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/fetch_session.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/message_sets.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "services/imap/session_view.h"
#include "store/api/dates.h"
#include "store/api/header_rewrite.h"
#include "store/api/mail_folder.h"
#include "store/api/mailbox_delivery.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr size_t kLiteralChunk = 65536;

// The destination's directory; empty for a refused name or a missing folder.
std::string destinationDirectory(Session& session, const std::string& name) {
  zv::store::FolderNameLocation location;
  if (name.empty() || !LocateSessionFolder(session, name, location)) return {};
  zv::path::DirEntry entry;
  if (!zv::path::stat(location.directory, entry) || !entry.isDirectory) return {};
  return location.directory;
}

// The values the read and flagged lines (X-Read, X-ZV-Flagged) of a copy
// get; -1 leaves a line as it is.
struct FlagLineValues {
  int read = -1;
  int flagged = -1;
};

// Writes a message to a new file with its X-ZVTempFlags line set (the only
// one) and, for APPEND, its X-UID lines dropped, as the bytes stream by: the
// header is held until its empty line, the rest goes straight to the file.
// A message without an empty line gets no new line. The read and flagged
// lines the message has already are set as lines says (a copy's lines
// then tell what its index tells, whatever its original file still says).
class FlaggedMessageWriter {
 public:
  FlaggedMessageWriter(zv::store::NewMessageFile& file, std::string flags, bool dropUid, FlagLineValues lines = {})
      : file_(file), flags_(std::move(flags)), dropUid_(dropUid), lines_(lines) {}

  bool write(std::string_view data) {
    if (done_) return writeAll(data);
    head_.append(data);
    size_t end = head_.find("\r\n\r\n");
    size_t blank = end == std::string::npos ? std::string::npos : end + 2;
    const size_t bare = head_.find("\n\n");
    if (bare != std::string::npos && (blank == std::string::npos || bare + 1 < blank)) blank = bare + 1;
    if (blank == std::string::npos && head_.rfind("\n", 0) == 0) blank = 0;
    if (blank == std::string::npos && head_.rfind("\r\n", 0) == 0) blank = 0;
    if (blank == std::string::npos) {
      // A header this long is passed on as it is.
      if (head_.size() <= kHeaderLimit) return true;
      done_ = true;
      return writeAll(std::exchange(head_, {}));
    }
    done_ = true;
    std::string out;
    size_t at = 0;
    bool dropping = false;
    while (at < blank) {
      const size_t next = std::min(head_.find('\n', at), blank - 1) + 1;
      const std::string line = head_.substr(at, next - at);
      if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        if (!dropping) out += line;
      } else {
        dropping = zv::store::IsHeaderNamed(line, "X-ZVTempFlags") || (dropUid_ && zv::store::IsHeaderNamed(line, "X-UID"));
        const std::pair<const char*, int> values[] = {{"X-Read", lines_.read}, {"X-ZV-Flagged", lines_.flagged}};
        for (const auto& [name, value] : values)
          if (!dropping && value >= 0 && zv::store::IsHeaderNamed(line, name)) {
            out += std::string(name) + ": " + std::to_string(value) + "\r\n";
            dropping = true;
          }
        if (!dropping) out += line;
      }
      at = next;
    }
    out += "X-ZVTempFlags: " + flags_ + "\r\n";
    out.append(head_, blank, std::string::npos);
    head_.clear();
    return writeAll(out);
  }
  // The rest of a message whose header never ended.
  bool finish() { return done_ || writeAll(std::exchange(head_, {})); }

 private:
  static constexpr size_t kHeaderLimit = 1 << 20;
  bool writeAll(std::string_view data) { return file_.write(data); }
  zv::store::NewMessageFile& file_;
  std::string flags_;
  bool dropUid_;
  FlagLineValues lines_;
  bool done_ = false;
  std::string head_;
};

// Whether directory is the session's selected folder.
bool isSelected(Session& session, const std::string& directory) {
  return !session.selection.SelectedFolder.empty() && !session.selection.FolderIndex.FolderPath.empty() &&
         zv::path::resolve(session.selection.FolderIndex.FolderPath) == zv::path::resolve(directory);
}

// The store told of the new files of the destination, and its sessions
// flagged. When it cannot be told, the new files go again: a command that
// fails leaves the folder as it was. The session's own folder takes them
// into its index at once: its client hears of them with the command, and a
// rescan of the whole folder for them is spared.
// A read-write session takes their \Recent in the same commit (taken gets
// their UIDs). learned (when given) gets the UID of each file once the
// index holds them all (none otherwise): a client that cannot tell its new
// messages' UIDs searches the folder for them. indexNow: the files go into
// the index with this commit whatever the store's delivery settings say.
struct LearnedUids {
  uint32_t validity = 0;
  std::vector<uint32_t> uids;  // of the names in order; empty when not all are known
};
bool announce(Session& session, const std::string& directory, const std::vector<std::string>& names,
              std::vector<uint32_t>& taken, LearnedUids* learned = nullptr, bool indexNow = false) {
  std::unique_ptr<zv::store::MailFolder> destination = zv::store::MailFolder::at(directory);
  bool told = false;
  if (destination) {
    const bool shown = isSelected(session, directory);
    zv::store::MailFolder::Change change(*destination);
    if (shown && session.selection.SelectedReadOnly == 0) change.takeRecentOfAdded(&taken);
    for (const std::string& name : names) change.add(name, shown || indexNow);
    // Told by the change itself: a snapshot of the changed index would
    // walk every message of a large folder for a few new ones.
    std::vector<uint32_t> uids;
    if (learned)
      for (const std::string& name : names) {
        const uint32_t uid = change.uidOf(name);
        if (uid == 0) {
          uids.clear();
          break;
        }
        uids.push_back(uid);
      }
    change.notify();
    told = change.commit();
    if (told && learned && !uids.empty()) {
      learned->validity = destination->uidValidity();
      learned->uids = std::move(uids);
    }
  }
  if (!told) {
    taken.clear();
    for (const std::string& name : names) zv::store::RemoveFiledMessage(directory, name);
  }
  return told;
}

// New messages of the session's own folder are announced to its client
// with the command (EXISTS, and what else changed).
void reportToSelected(Session& session, const std::string& directory, const std::vector<std::string>& added,
                      const std::vector<uint32_t>& taken) {
  if (!isSelected(session, directory)) return;
  LockedSessionView view(session);
  if (!view.valid()) return;
  zv::store::MailFolder* folder = SessionMailFolder(session, true);
  zv::store::FolderSnapshotPtr snapshot = folder ? folder->snapshot() : nullptr;
  if (!snapshot) return;
  // Another session may have taken the folder's flag and not yet indexed
  // the new files: the folder is scanned here then, so the client hears of
  // its own messages with its command.
  // New files come last: looked for from the end.
  auto missing = [&snapshot](const std::string& name) {
    const auto& messages = snapshot->messages();
    return std::none_of(messages.rbegin(), messages.rend(),
                        [&name](const zv::store::FolderMessage& message) { return message.id == name; });
  };
  if (std::any_of(added.begin(), added.end(), missing) && folder->rescan())
    if (zv::store::FolderSnapshotPtr now = folder->snapshot()) snapshot = std::move(now);
  const zv::store::FolderSnapshotPtr shown = view.takeRecent(*folder, snapshot, session.selection.SelectedReadOnly != 0, taken);
  const std::string text = view.update(ReadFolderView(shown), false);
  if (!text.empty()) SendResponse(session, text.data(), static_cast<int>(text.size()), 0, 0);
}

void copyFailed(int code, const std::string& source, const std::string& destination) {
  char line[4096];
  std::snprintf(line, sizeof line, "UID COPY Failed to copy file (Error: %d): %s to %s\n", code, source.c_str(),
                destination.c_str());
  WriteDebugLog(line);
}

// A copy of the message file with the flags, written whole but not yet in
// place (NewMessageFile::commitAll puts the copies of a command there
// together); null when it could not be written.
std::unique_ptr<zv::store::NewMessageFile> copyMessage(const std::string& source, const std::string& flags,
                                                       FlagLineValues lines, const std::string& directory) {
  auto file = std::make_unique<zv::store::NewMessageFile>();
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0 || !file->create(directory, zv::store::NewTimeOrderedMessageName())) {
    copyFailed(errno, source, directory);
    if (in >= 0) ::close(in);
    return nullptr;
  }
  FlaggedMessageWriter writer(*file, flags, false, lines);
  std::vector<char> buffer(kLiteralChunk);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!writer.write(std::string_view(buffer.data(), static_cast<size_t>(got)))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  ok = ok && writer.finish();
  if (!ok || !file->finish()) {
    copyFailed(errno, source, directory);
    return nullptr;
  }
  return file;
}

// "1:3,7" of UIDs in their order: a run of consecutive ones as a range.
std::string uidSetText(const std::vector<uint32_t>& uids) {
  std::string text;
  for (size_t i = 0; i < uids.size();) {
    size_t last = i;
    while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(uids[i]);
    if (last > i) text += ':' + std::to_string(uids[last]);
    i = last + 1;
  }
  return text;
}

int runCopy(Session& session, const char* arguments, bool uidCommand) {
  while (*arguments == ' ') ++arguments;
  if (!*arguments || *arguments == '\r' || *arguments == '\n') {
    SendTaggedReply(session, "%s BAD Invalid syntax for copy command. No Parameters were passed.\r\n", session.command.Tag);
    return 1;
  }
  const char* space = std::strchr(arguments, ' ');
  if (!space) {
    SendTaggedReply(session, "%s BAD Invalid syntax for copy command. Not enough parameters.\r\n", session.command.Tag);
    return 1;
  }
  const std::string set(arguments, space);
  const char* text = space + 1;
  while (*text == ' ') ++text;
  std::string destination;
  if (!ReadArgumentText(session, text, destination)) return 1;
  if (destination.empty()) {
    SendTaggedReply(session, "%s BAD Invalid syntax for copy command\r\n", session.command.Tag);
    return 1;
  }
  const std::string directory = destinationDirectory(session, destination);
  if (directory.empty()) {
    SendTaggedReply(session, "%s NO [TRYCREATE] Destination folder %s does not exist\r\n", session.command.Tag,
                    destination.c_str());
    return 1;
  }
  zv::store::MailFolder* folder = SessionMailFolder(session, true);
  const zv::store::FolderSnapshotPtr snapshot = folder ? folder->snapshot() : nullptr;
  if (!snapshot) {
    SendTaggedReply(session, uidCommand ? "%s BAD UID command unable to open folder index.\r\n"
                                        : "%s BAD COPY command unable to open folder index.\r\n",
                    session.command.Tag);
    return 1;
  }
  std::vector<SequenceRange> ranges;
  const bool valid = uidCommand ? ResolveUidSet(set, snapshot->uids(), ranges)
                                : ResolveSequenceSet(set, static_cast<uint32_t>(snapshot->count()), ranges);
  if (!valid) {
    SendTaggedReply(session, "%s BAD %s invalid message set.\r\n", session.command.Tag, session.command.CommandName);
    return 1;
  }
  std::vector<uint32_t> numbers = ExpandRanges(ranges);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // A folder never opened has no index yet: it is made before the copies
  // come, so that they go into it with this command's one commit.
  if (auto destination = zv::store::MailFolder::at(directory); destination && !destination->hasIndex())
    destination->rescan();
  // The copies take their flags from the index, not from lines their
  // originals may carry from before.
  int failed = 0;
  std::vector<std::unique_ptr<zv::store::NewMessageFile>> files;
  std::vector<uint32_t> sourceUids, copiedNumbers;
  for (uint32_t number : numbers) {
    const zv::store::FolderMessage& message = snapshot->messages()[number - 1];
    const std::string source = message.indexed ? folder->messagePath(message.id) : std::string();
    if (source.empty()) continue;
    session.command.CurrentMessageNumber = static_cast<int32_t>(number);
    // A copy is a new message of its folder: recent there, whatever the
    // original is.
    std::string flags = message.storedFlags();
    const zv::store::FlagSet held = zv::store::FlagSet::parse(flags);
    const FlagLineValues lines{held.has(zv::store::SystemFlag::Seen) ? 1 : 0,
                               held.has(zv::store::SystemFlag::Flagged) ? 1 : 0};
    if (!StrStrNoCase(flags.c_str(), "\\RECENT")) flags += flags.empty() ? "\\RECENT" : " \\RECENT";
    if (auto file = copyMessage(source, flags, lines, directory)) {
      files.push_back(std::move(file));
      sourceUids.push_back(message.uid);
      copiedNumbers.push_back(number);
    } else if (!failed) {
      failed = static_cast<int>(number);
    }
  }
  // On disk together, then told to the destination's index in one commit.
  const std::vector<std::string> copied = zv::store::NewMessageFile::commitAll(files);
  for (size_t i = 0, placed = 0; i < files.size() && !failed; ++i) {
    if (placed < copied.size() && copied[placed] == files[i]->itemName())
      ++placed;
    else
      failed = static_cast<int>(copiedNumbers[i]);
  }
  std::vector<uint32_t> taken;
  LearnedUids learned;
  const bool told = copied.empty() || announce(session, directory, copied, taken, &learned, true);
  if (told && !copied.empty()) reportToSelected(session, directory, copied, taken);
  if (uidCommand) session.command.CurrentMessageUID = 0;
  // Each source's UID beside its copy's, when every copy is in place.
  std::string copyUid;
  if (!failed && !learned.uids.empty() && learned.uids.size() == sourceUids.size())
    copyUid = "[COPYUID " + std::to_string(learned.validity) + " " + uidSetText(sourceUids) + " " +
              uidSetText(learned.uids) + "] ";
  if (!told)
    SendTaggedReply(session, "%s NO %s unable to save folder index.\r\n", session.command.Tag, session.command.CommandName);
  else if (failed)
    SendTaggedReply(session, "%s BAD Unable to copy message %d\r\n", session.command.Tag, failed);
  else
    SendTaggedReply(session, uidCommand ? "%s OK %sUID command completed\r\n" : "%s OK %sCOPY command completed\r\n",
                    session.command.Tag, copyUid.c_str());
  return 1;
}

// The parts of APPEND after the folder: "(flags)", "date-time", {n} or {n+}.
struct AppendArguments {
  std::string flags;
  std::string date;
  long long size = -1;
  bool synchronising = true;
};

bool parseAppendTail(std::string_view text, AppendArguments& out) {
  auto skip = [&text]() {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  };
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  skip();
  if (!text.empty() && text.front() == '(') {
    const size_t close = text.find(')');
    if (close == std::string_view::npos) return false;
    out.flags = std::string(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    skip();
  }
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return false;
    out.date = std::string(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    skip();
  }
  if (text.size() < 3 || text.front() != '{' || text.back() != '}') return false;
  text = text.substr(1, text.size() - 2);
  if (!text.empty() && text.back() == '+') {
    out.synchronising = false;
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 12) return false;
  long long size = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + (c - '0');
  }
  out.size = size;
  return true;
}

// Takes the literal's octets from the client, each chunk to write (when
// given), and then the rest of its command line. False when the connection
// failed.
bool receiveLiteral(Session& session, const AppendArguments& arguments, FlaggedMessageWriter* writer,
                    bool& written) {
  if (arguments.synchronising && SendResponse(session, "+ go ahead\r\n", -1, 0, 1) <= 0) return false;
  std::vector<char> buffer(kLiteralChunk);
  long long left = arguments.size;
  while (left > 0) {
    const int want = static_cast<int>(std::min<long long>(left, static_cast<long long>(buffer.size())));
    const int got = ReceiveData(session, buffer.data(), want, 0);
    if (got <= 0) return false;
    if (writer && written) written = writer->write(std::string_view(buffer.data(), static_cast<size_t>(got)));
    left -= got;
  }
  // The client may send the line end apart, held back until the octets are
  // acknowledged: they are, at once.
  AcknowledgeSessionData(session.connection.Socket);
  // The command line goes on after the literal, up to its line end.
  char rest[1024];
  for (;;) {
    const int got = ReceiveLine(session, rest, sizeof rest);
    if (got <= 0) return false;
    if (std::strchr(rest, '\n')) return true;
  }
}

}  // namespace

int CopyCommand(Session& session, Command& command) {
  return runCopy(session, command.CommandArguments + std::strlen("COPY"), false);
}

int UidCopyCommand(Session& session, Command& command) {
  return runCopy(session, UidSubcommandArguments(command, "COPY"), true);
}

int AppendCommand(Session& session, Command& command) {
  const char* text = command.CommandArguments + std::strlen("APPEND");
  while (*text == ' ') ++text;
  std::string folderName;
  AppendArguments arguments;
  if (!*text || *text == '{') {
    SendTaggedReply(session, "%s BAD %s Invalid arguments\r\n", command.Tag, command.CommandName);
    return 1;
  }
  // A folder given as a literal is read with its own continuation.
  char value[kArgumentSize + 1] = "";
  const char* rest = ReadArgument(session, text, value, kArgumentSize, 1);
  if (command.ArgumentRefused) return 1;
  folderName = value;
  if (command.LastArgumentKind == ARGUMENT_KIND_LITERAL || !rest || !parseAppendTail(rest, arguments)) {
    if (command.LastArgumentKind == ARGUMENT_KIND_LITERAL) DrainLiteralLine(session, rest);
    SendTaggedReply(session, "%s BAD %s Invalid arguments\r\n", command.Tag, command.CommandName);
    return 1;
  }
  const std::string directory = destinationDirectory(session, folderName);
  // Too large for the server or the mailbox's quota: refused before the
  // client is asked for the octets. A literal the client sends unasked
  // cannot be told apart from commands once refused: the connection ends.
  const char* tooLarge = nullptr;
  if (static_cast<uint64_t>(arguments.size) > MaximumMessageBytes())
    tooLarge = "%s NO [TOOBIG] %s The message is larger than the server accepts\r\n";
  else if (!directory.empty() &&
           !MailboxHasRoomFor(session.login.Postoffice.c_str(), session.login.Credentials.Mailbox.c_str(), static_cast<uint64_t>(arguments.size)))
    tooLarge = "%s NO [OVERQUOTA] %s The message would exceed the mailbox's quota\r\n";
  if (tooLarge) {
    SendTaggedReply(session, tooLarge, command.Tag, command.CommandName);
    if (!arguments.synchronising) session.connection.SessionActive = 0;
    return 1;
  }
  if (directory.empty()) {
    // The octets are swallowed, never taken for commands.
    bool unused = false;
    if (!receiveLiteral(session, arguments, nullptr, unused)) {
      std::printf("Socket Error:\n");
      SendTaggedReply(session, "%s BAD %s socket error.\r\n", command.Tag, command.CommandName);
      return 1;
    }
    SendTaggedReply(session, "%s NO [TRYCREATE] Destination folder %s does not exist\r\n", command.Tag,
                    folderName.c_str());
    return 1;
  }
  zv::store::NewMessageFile file;
  bool complete = file.create(directory, zv::store::NewTimeOrderedMessageName());
  FlaggedMessageWriter writer(file, arguments.flags, true);
  const bool received = receiveLiteral(session, arguments, &writer, complete);
  complete = complete && received && writer.finish() && file.commit();
  if (!complete) {
    if (!received) {
      std::printf("Socket Error:\n");
      SendTaggedReply(session, "%s BAD %s socket error.\r\n", command.Tag, command.CommandName);
    } else {
      SendTaggedReply(session, "%s NO %s Unable to store the message\r\n", command.Tag, command.CommandName);
    }
    return 1;
  }
  std::vector<uint32_t> taken;
  LearnedUids learned;
  if (!announce(session, directory, {file.itemName()}, taken, &learned)) {
    SendTaggedReply(session, "%s NO %s Unable to store the message\r\n", command.Tag, command.CommandName);
    return 1;
  }
  SafeStrCopy(command.CurrentMessageFile, file.itemName().c_str(), sizeof command.CurrentMessageFile);
  reportToSelected(session, directory, {file.itemName()}, taken);
  const std::string appendUid = learned.uids.empty() ? std::string()
                                                     : "[APPENDUID " + std::to_string(learned.validity) + " " +
                                                           std::to_string(learned.uids.front()) + "] ";
  SendTaggedReply(session, "%s OK %s%s file copied\r\n", command.Tag, appendUid.c_str(), command.CommandName);
  return 1;
}

}  // namespace zv::imap
