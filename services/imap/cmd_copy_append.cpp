// COPY, UID COPY and APPEND: new message files in another folder of the
// mailbox. Each new file is written under a temporary name ("_" before
// it, which the store never indexes), its X-ZVTempFlags line set to the
// message's flags, and renamed into the folder only when it is complete, so
// a failed copy or a connection dropped in the middle of a literal leaves
// nothing behind. The destination is marked changed and the store indexes
// the new files when a session next opens it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/buffers.h"
#include "common/item_names.h"
#include "platform/paths.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/folder_index_record.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/message_sets.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "services/imap/session_view.h"
#include "store/dates.h"
#include "store/header_rewrite.h"
#include "store/index_document.h"
#include "store/mail_layout.h"
#include "store/flag_files.h"

namespace {

constexpr size_t kLiteralChunk = 65536;

// The destination's directory; empty for a refused name or a missing folder.
std::string destinationDirectory(SessionContext* session, const std::string& name) {
  zv::store::FolderNameLocation location;
  if (name.empty() || !LocateSessionFolder(session, name, location)) return {};
  zv::path::DirEntry entry;
  if (!zv::path::stat(location.directory, entry) || !entry.isDirectory) return {};
  return location.directory;
}

// A new item name whose first half grows with time: the store numbers new
// files in name order, so messages get their UIDs in the order they came.
std::string newMessageName() {
  static std::atomic<uint64_t> last{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t stamp = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  uint64_t previous = last.load();
  while (!last.compare_exchange_weak(previous, std::max(stamp, previous + 1))) {
  }
  stamp = std::max(stamp, previous + 1);
  std::array<char, 40> name{};
  NewMessageFileName(name);
  char prefix[17];
  std::snprintf(prefix, sizeof prefix, "%016llX", static_cast<unsigned long long>(stamp));
  std::string text = name.data();
  if (text.size() >= 16) text.replace(0, 16, prefix);
  return text;
}

// Writes a message to a new file with its X-ZVTempFlags line set (the only
// one) and, for APPEND, its X-UID lines dropped, as the bytes stream by: the
// header is held until its empty line, the rest goes straight to the file.
// A message without an empty line gets no new line.
class FlaggedMessageWriter {
 public:
  FlaggedMessageWriter(int fd, std::string flags, bool dropUid) : fd_(fd), flags_(std::move(flags)), dropUid_(dropUid) {}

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
  bool writeAll(std::string_view data) {
    while (!data.empty()) {
      const ssize_t written = ::write(fd_, data.data(), data.size());
      if (written <= 0) return false;
      data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
  }
  int fd_;
  std::string flags_;
  bool dropUid_;
  bool done_ = false;
  std::string head_;
};

// Synced and renamed into the folder, or removed.
bool placeMessage(int fd, bool written, const std::string& work, const std::string& final) {
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written && ::rename(work.c_str(), final.c_str()) == 0) return true;
  ::unlink(work.c_str());
  return false;
}

// The flag files are written once; until the store takes them a second
// writer has nothing to add.
void markChanged(const std::string& directory) {
  if (::access(zv::path::join(directory, zv::store::kDirtyFlagFileName).c_str(), F_OK) != 0)
    zv::store::WriteDirtyFlag(directory);
  const std::string notify = zv::path::join(directory, zv::store::kNotifyFlagFileName);
  if (::access(notify.c_str(), F_OK) != 0) zv::path::writeFileAtomic(notify, zv::store::kFlagFileText);
}

void copyFailed(int code, const std::string& source, const std::string& destination) {
  char line[4096];
  std::snprintf(line, sizeof line, "UID COPY Failed to copy file (Error: %d): %s to %s\n", code, source.c_str(),
                destination.c_str());
  WriteDebugLog(line);
}

// A copy of the message file with the flags, complete or not at all.
bool copyMessage(const IndexedMessage& message, const std::string& flags, const std::string& directory) {
  const std::string name = newMessageName();
  const std::string work = zv::path::join(directory, "_" + name);
  const int source = ::open(message.path.c_str(), O_RDONLY | O_CLOEXEC);
  const int fd = source < 0 ? -1 : ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    copyFailed(errno, message.path, work);
    if (source >= 0) ::close(source);
    return false;
  }
  FlaggedMessageWriter writer(fd, flags, false);
  std::vector<char> buffer(kLiteralChunk);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!writer.write(std::string_view(buffer.data(), static_cast<size_t>(got)))) {
      ok = false;
      break;
    }
  }
  ::close(source);
  ok = ok && writer.finish();
  if (!placeMessage(fd, ok, work, zv::path::join(directory, name))) {
    copyFailed(errno, message.path, work);
    return false;
  }
  return true;
}


int runCopy(SessionContext* session, const char* arguments, bool uidCommand) {
  while (*arguments == ' ') ++arguments;
  if (!*arguments || *arguments == '\r' || *arguments == '\n') {
    SendTaggedReply(session, "%s BAD Invalid syntax for copy command. No Parameters were passed.\r\n", session->Tag);
    return 1;
  }
  const char* space = std::strchr(arguments, ' ');
  if (!space) {
    SendTaggedReply(session, "%s BAD Invalid syntax for copy command. Not enough parameters.\r\n", session->Tag);
    return 1;
  }
  const std::string set(arguments, space);
  const char* text = space + 1;
  while (*text == ' ') ++text;
  std::string destination;
  if (!ReadArgumentText(session, text, destination)) return 1;
  if (destination.empty()) {
    SendTaggedReply(session, "%s BAD Invalid syntax for copy command\r\n", session->Tag);
    return 1;
  }
  if (RefuseWithoutSelectedFolder(session, false)) return 1;
  const std::string directory = destinationDirectory(session, destination);
  if (directory.empty()) {
    SendTaggedReply(session, "%s NO [TRYCREATE] Destination folder %s does not exist\r\n", session->Tag,
                    destination.c_str());
    return 1;
  }
  FolderIndexRecord folder;
  if (!folder.open(session, false)) {
    SendTaggedReply(session, uidCommand ? "%s BAD UID command unable to open folder index.\r\n"
                                        : "%s BAD COPY command unable to open folder index.\r\n",
                    session->Tag);
    return 1;
  }
  std::vector<SequenceRange> ranges;
  const bool valid = uidCommand ? ResolveUidSet(set, SortedIndexUids(folder.index()), ranges)
                                : ResolveSequenceSet(set, folder.count(), ranges);
  if (!valid) {
    SendTaggedReply(session, "%s BAD %s invalid message set.\r\n", session->Tag, session->CommandName);
    return 1;
  }
  std::vector<uint32_t> numbers = ExpandRanges(ranges);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  int failed = 0;
  int copied = 0;
  for (uint32_t number : numbers) {
    IndexedMessage message;
    if (!folder.message(number, message)) continue;
    session->CurrentMessageNumber = static_cast<int32_t>(number);
    if (copyMessage(message, StoredElementFlags(message.element), directory))
      ++copied;
    else if (!failed)
      failed = static_cast<int>(number);
  }
  if (copied) markChanged(directory);
  if (uidCommand) session->CurrentMessageUID = 0;
  if (failed)
    SendTaggedReply(session, "%s BAD Unable to copy message %d\r\n", session->Tag, failed);
  else
    SendTaggedReply(session, uidCommand ? "%s OK UID command completed\r\n" : "%s OK COPY command completed\r\n",
                    session->Tag);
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
bool receiveLiteral(SessionContext* session, const AppendArguments& arguments, FlaggedMessageWriter* writer,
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
  // The command line goes on after the literal, up to its line end.
  char rest[1024];
  for (;;) {
    const int got = ReceiveLine(session, rest, sizeof rest);
    if (got <= 0) return false;
    if (std::strchr(rest, '\n')) return true;
  }
}

}  // namespace

int CopyCommand(SessionContext* session) {
  if (!IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  return runCopy(session, session->CommandArguments + std::strlen("COPY"), false);
}

int UidCopyCommand(SessionContext* session) {
  return runCopy(session, UidSubcommandArguments(session, "COPY"), true);
}

int AppendCommand(SessionContext* session) {
  if (!IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  const char* text = session->CommandArguments + std::strlen("APPEND");
  while (*text == ' ') ++text;
  std::string folderName;
  AppendArguments arguments;
  if (!*text || *text == '{') {
    SendTaggedReply(session, "%s BAD %s Invalid arguments\r\n", session->Tag, session->CommandName);
    return 1;
  }
  // A folder given as a literal is read with its own continuation.
  char value[kArgumentSize + 1] = "";
  const char* rest = ReadArgument(session, text, value, kArgumentSize, 1);
  if (session->ArgumentRefused) return 1;
  folderName = value;
  if (session->LastArgumentKind == ARGUMENT_KIND_LITERAL || !rest || !parseAppendTail(rest, arguments)) {
    if (session->LastArgumentKind == ARGUMENT_KIND_LITERAL) DrainLiteralLine(session, rest);
    SendTaggedReply(session, "%s BAD %s Invalid arguments\r\n", session->Tag, session->CommandName);
    return 1;
  }
  const std::string directory = destinationDirectory(session, folderName);
  if (directory.empty()) {
    // The octets are swallowed, never taken for commands.
    bool unused = false;
    if (!receiveLiteral(session, arguments, nullptr, unused)) {
      std::printf("Socket Error:\n");
      SendTaggedReply(session, "%s BAD %s socket error.\r\n", session->Tag, session->CommandName);
      return 1;
    }
    SendTaggedReply(session, "%s NO [TRYCREATE] Destination folder %s does not exist\r\n", session->Tag,
                    folderName.c_str());
    return 1;
  }
  const std::string name = newMessageName();
  const std::string work = zv::path::join(directory, "_" + name);
  const int file = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool complete = file >= 0;
  if (complete && !arguments.date.empty()) {
    char converted[256] = "";
    if (!zv::store::IMAPDateToRFC822(arguments.date.c_str(), converted)) {
      SafeStrCopy(converted, arguments.date.c_str(), sizeof converted);
      std::replace(converted, converted + std::strlen(converted), '-', ' ');
    }
    char received[2048];
    const int length = std::snprintf(received, sizeof received, "Received: from ([%s]) by %s with Zelvane IMAP; %s\r\n",
                                     session->ClientAddress, IMAPOptions().LocalDomainName, converted);
    complete = length > 0 && ::write(file, received, static_cast<size_t>(std::min<int>(length, sizeof received - 1))) ==
                                 std::min<int>(length, sizeof received - 1);
  }
  FlaggedMessageWriter writer(file, arguments.flags, true);
  const bool received = receiveLiteral(session, arguments, &writer, complete);
  complete = complete && received && writer.finish();
  if (file >= 0) complete = placeMessage(file, complete, work, zv::path::join(directory, name));
  if (!complete) {
    if (!received) {
      std::printf("Socket Error:\n");
      SendTaggedReply(session, "%s BAD %s socket error.\r\n", session->Tag, session->CommandName);
    } else {
      SendTaggedReply(session, "%s NO %s Unable to store the message\r\n", session->Tag, session->CommandName);
    }
    return 1;
  }
  SafeStrCopy(session->CurrentMessageFile, name.c_str(), sizeof session->CurrentMessageFile);
  markChanged(directory);
  SendTaggedReply(session, "%s OK %s file copied\r\n", session->Tag, session->CommandName);
  return 1;
}
