// The SMTP extension's queue and log files on this machine.
#include "admin/smtp/smtp_queue.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "admin/common/remote_folder_listing.h"
#include "admin/console/error_report.h"
#include "admin/console/mod_time.h"
#include "admin/services/frame/folder_listing.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

// Counted anew for each item in placeReplacement, so a list of three files that stay held can take
// about 15 seconds.
constexpr auto kWriteWindow = std::chrono::seconds(5);
// With a 5-second window this allows roughly 100 attempts per item.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// Indexed by StatusCode minus one: code 1 is entry 0 and code 10 is entry 9. StatusCodeText loops
// over exactly ten codes, so a new entry needs the loop bound raised with it.
const std::string kStatusTexts[10] = {
    "A local system error occured that prevented a TCP/IP socket from being created.",
    "A local system error occured that prevented the system from determining the IP address of the remote server.",
    "The socket connection to the remote host failed.  The host was either not contactable or it rejected your "
    "connection.",
    "Could not deliver this message to the remote server because the connection either failed or was refused.",
    "The remote server either timed out or rejected the sender of the message.",
    "The remote server appeared to reject the sender of the message.",
    "The remote server appears to have failed or to have rejected all the recipients of the message.",
    "The remote server appears to have failed or to have rejected the contents of the message.",
    "A transmission error appears to have occured when sending the message to the remote server.",
    "Could not forward all mail (directly) to the remote server because the smarthost settings are not configured "
    "correctly.",
};

// Keys are passed with their "=", so "STATUS=" does not match a "StatusCode=3" line. The length
// test comes first, so a line shorter than the key is a plain mismatch.
bool startsNoCase(const std::string& line, const char* key) {
  const size_t n = std::char_traits<char>::length(key);
  return line.size() >= n && zv::path::equalNoCase(std::string_view(line).substr(0, n), key);
}

// Judges only the last component, after conversion to the native form; the folder part is taken as
// the caller gave it.
bool plainPath(const std::string& path) {
  return !path.empty() && zv::names::isValidComponent(zv::path::fileName(zv::path::toNative(path)));
}

// For example /q/outgoing/a.txt gives /q/outgoing/messages/a.txt.
std::string messagePathOf(const std::string& native) {
  return zv::path::join(zv::path::join(zv::path::parent(native), "messages"), zv::path::fileName(native));
}

// A path that cannot be looked up counts as no file, just like a directory, so callers need one
// test for both.
bool isFile(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && !entry.isDirectory;
}

// The command text with NextSendTime set to now; none when the item is not
// Unsent (a Status line that says otherwise, or none at all).
std::optional<std::string> sentNow(const std::string& text, time_t now) {
  std::string out;
  bool unsent = false;
  size_t start = 0;
  for (;;) {
    // Splits at the full CR LF pair and puts the same pair back, so line ends come out as they
    // went in. ReadQueueCommandText splits at LF alone, as it only reads.
    size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      // The whole text before "=" is compared, so StatusCode is not taken for Status.
      const std::string key = zv::path::upperCase(line.substr(0, equals));
      if (key == "STATUS") {
        // One Status line with another value is enough to refuse the item, even after an earlier
        // Unsent one.
        if (zv::path::upperCase(line.substr(equals + 1)) != "UNSENT") return std::nullopt;
        unsent = true;
      } else if (key == "NEXTSENDTIME") {
        // Replaces an existing line only; a text without NextSendTime comes back without one. At
        // time 1700000000 the line becomes "NextSendTime=1700000000", whatever case the key had.
        line = "NextSendTime=" + std::to_string(static_cast<long long>(now));
      }
    }
    out += line;
    // The last piece is added without a line end. A text ending in CR LF leaves an empty last
    // piece, so nothing is gained or lost there.
    if (end == std::string::npos) break;
    out += "\r\n";
    start = end + 2;
  }
  if (!unsent) return std::nullopt;
  return out;
}

// A temporary file beside target with data and target's permissions; ""
// when it cannot be made. Listings leave such names out.
std::string writeTemporary(const std::string& target, const std::string& data, bool flush) {
  // Looked up first for its permission bits, and so that no temporary is made beside a command
  // file that has already gone.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) return {};
  // Made in the target's own folder because renameat2 cannot exchange names across file systems.
  const std::string temporary = zv::path::temporaryFileName(zv::path::parent(target), ".", zv::path::fileName(target));
  // O_EXCL refuses a name that already exists instead of writing into it. Mode 0600 keeps the
  // content private until fchmod sets the final bits.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // The mask drops the file type from st_mode; fchmod, unlike the mode given to open, is not cut
  // by the umask.
  bool ok = zv::path::writeAll(fd, data) && ::fchmod(fd, existing.st_mode & 07777) == 0;
  if (ok && flush) ok = ::fsync(fd) == 0;
  // Closed on success and failure alike, and checked because a delayed write error may be reported
  // only here.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temporary.c_str());
    // An empty name tells placeReplacement to write the replacement again.
    return {};
  }
  return temporary;
}

// An item on its way: the command file, the text it was judged by, and its
// replacement written beside it.
struct Pending {
  // read and temporary belong together: the temporary was made from exactly that text. It is ""
  // while no replacement could be written.
  std::string target, read, temporary;
};

// Puts the replacement in place, whole: exchanged with the command file, so
// a file that has gone is not made again. Just before, the file is read
// again; what the connector wrote since is judged anew (a status no longer
// Unsent stops it). A file the connector holds is tried again for up to
// 5 seconds.
void placeReplacement(Pending& item) {
  // A steady clock, so setting the system time cannot stretch or cut the window. The deadline is
  // tested after an attempt, so each item gets at least one.
  const auto deadline = std::chrono::steady_clock::now() + kWriteWindow;
  for (;;) {
    std::string current;
    if (!isFile(item.target)) break;
    // A failed read is not taken for a change: the replacement at hand is kept and still tried.
    if (zv::path::readFile(item.target, current) && current != item.read) {
      std::optional<std::string> updated = sentNow(current, time(nullptr));
      ::unlink(item.temporary.c_str());
      // Cleared at once, so that the clean-up after the loop does not unlink the same name again
      // when the next line leaves.
      item.temporary.clear();
      if (!updated) break;
      // Moves on with the new replacement; otherwise the next round would see the same difference
      // and rebuild it again.
      item.read = current;
      // Flushed on its own, since the common flush in SendQueueItemsNow is already over.
      item.temporary = writeTemporary(item.target, *updated, true);
    } else if (item.temporary.empty()) {
      // No replacement could be written before, so it is made again from the unchanged text, with
      // a fresh time.
      std::optional<std::string> updated = sentNow(item.read, time(nullptr));
      if (!updated) break;
      item.temporary = writeTemporary(item.target, *updated, true);
    }
    // The exchange is atomic and fails when either name is missing, where a plain rename would
    // bring a deleted command file back. Afterwards the temporary name holds the old text.
    if (!item.temporary.empty() &&
        ::renameat2(AT_FDCWD, item.temporary.c_str(), AT_FDCWD, item.target.c_str(), RENAME_EXCHANGE) == 0)
      break;
    // errno is that of the failed exchange. If the temporary is still there, the missing name was
    // the command file, and waiting would not help.
    if (errno == ENOENT && !item.temporary.empty() && zv::path::exists(item.temporary)) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryPause);
  }
  // The old text after an exchange, or the replacement that was not used.
  if (!item.temporary.empty()) ::unlink(item.temporary.c_str());
}

}  // namespace

const std::string& StatusCodeText(const std::string& code) {
  // Static because a reference is returned: it must outlive the call, as the table entries do.
  static const std::string none;
  for (int i = 1; i <= 10; ++i)
    if (code == std::to_string(i)) return kStatusTexts[i - 1];
  return none;
}

QueueCommand ReadQueueCommandText(const std::string& text) {
  QueueCommand command;
  size_t start = 0;
  // Stops at the end of the text, so a final line break adds no empty line; the CR is dropped
  // below, so LF and CR LF files read alike.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (startsNoCase(line, "RETRIES=")) {
      // The offsets 8, 11 and 7 in this loop are the lengths of the keys including "=". An empty
      // "Retries=" gives "", which the listing treats as not "0".
      command.retries = line.substr(8);
    } else if (startsNoCase(line, "STATUSCODE=")) {
      const std::string& message = StatusCodeText(line.substr(11));
      if (!message.empty()) command.lastError = message;
    } else {
      if (startsNoCase(line, "SUBJECT=")) command.subject = line.substr(8);
      if (startsNoCase(line, "STATUS=")) command.status = line.substr(7);
      if (startsNoCase(line, "DOMAINNAME=")) command.destination = line.substr(11);
    }
  }
  return command;
}

QueueCommand ReadQueueCommandFile(const std::string& path) {
  std::string text;
  // A directory, a missing file and an unreadable one end in the same error.
  if (!isFile(path) || !zv::path::readFile(path, text)) throw std::runtime_error("File not found");
  return ReadQueueCommandText(text);
}

void SendQueueItemNow(const std::string& path) { SendQueueItemsNow({path}); }

// Works in three passes: write the replacements, flush them together, then put them in place.
// Items that are unreadable or not Unsent are left out silently, and the others go on.
void SendQueueItemsNow(const std::vector<std::string>& paths) {
  std::vector<Pending> pending;
  for (const std::string& path : paths) {
    if (!plainPath(path)) continue;
    Pending item{zv::path::resolve(zv::path::toNative(path)), {}, {}};
    if (!isFile(item.target) || !zv::path::readFile(item.target, item.read)) continue;
    std::optional<std::string> updated = sentNow(item.read, time(nullptr));
    if (!updated) continue;
    // A single path is flushed here by fsync. The test must match the one in the flush loop below,
    // or an item would be flushed twice or not at all.
    item.temporary = writeTemporary(item.target, *updated, paths.size() == 1);
    // Kept even when the temporary could not be written, because placeReplacement tries that
    // again.
    pending.push_back(std::move(item));
  }
  if (pending.empty()) return;
  // One flush for every replacement written, before any takes a file's place.
  for (const Pending& item : pending) {
    if (paths.size() == 1) break;
    if (item.temporary.empty()) continue;
    // syncfs flushes the whole file system that holds this file, so opening the first replacement
    // that was written is enough for the others beside it.
    const int fd = ::open(item.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
    break;
  }
  for (Pending& item : pending) placeReplacement(item);
}

bool DeleteQueueItem(const std::string& path) {
  if (!plainPath(path)) return false;
  const std::string command = zv::path::resolve(zv::path::toNative(path));
  std::string text;
  if (!isFile(command) || !zv::path::readFile(command, text)) return false;
  size_t start = 0;
  bool unsent = false, found = false;
  // The first Status line decides and ends the search, unlike ReadQueueCommandText, where the last
  // one wins.
  while (start < text.size() && !found) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!startsNoCase(line, "STATUS=")) continue;
    found = true;
    // Looks at the last six characters: "Status=Unsent" ends in "Unsent", while a bare "Status="
    // leaves "tatus=" and is refused.
    unsent = line.size() >= 6 && zv::path::equalNoCase(std::string_view(line).substr(line.size() - 6), "UNSENT");
  }
  if (!unsent) return false;
  // The command file goes first: if that fails, the item is still complete with its message.
  if (!zv::path::removeFile(command)) return false;
  const std::string message = zv::path::resolve(messagePathOf(command));
  // A missing message still counts as deleted. When the message cannot be removed the result is
  // false, although the command file has gone by then.
  if (isFile(message) && !zv::path::removeFile(message)) return false;
  return true;
}

void ListQueueFolder(Ui& ui, ResultView& view, const std::string& folder, const std::string& kind, bool outbound,
                     bool multiSelect) {
  ListView& list = view.listView();
  list.multiSelect = multiSelect;
  list.tag = kind;
  list.columns.clear();
  using A = ColumnHeader::Alignment;
  // The digit in each column key is the index used with setSubItem below, so the two must change
  // together.
  list.columns = {{"t1", "Filename", 100, A::Left}, {"t2", "Status", 75, A::Left}, {"t3", "Destination", 100, A::Left},
                  {"n4", "Size", 75, A::Left},      {"d5", "Date", 150, A::Left}};
  if (outbound) {
    list.columns.push_back({"n6", "Retries", 50, A::Left});
    list.columns.push_back({"t7", "Subject", 250, A::Left});
    list.columns.push_back({"t8", "Last Error", 700, A::Left});
  } else {
    list.columns.push_back({"t6", "Subject", 250, A::Left});
  }
  // Called once the last column has been added, so that it works on the full set.
  AlignNumberColumns(list);
  list.sorted = true;
  // Sub-item 5 is the Date column in both layouts. Columns and sorting are set before the folder
  // is tested, so a missing folder still leaves a view with headings.
  list.sortKey = 5;
  list.sortDescending = true;
  if (!IsListableFolder(folder)) {
    ui.MsgBox("Could not find path:\r\n" + folder);
    return;
  }
  // A command file deleted between the listing and its reading throws from ReadQueueCommandFile,
  // which ends the loop.
  ReportErrors(ui, {}, [&] {
    const std::string resolved = zv::path::resolve(zv::path::toNative(folder));
    // The message files listed once: one look per item would scan the
    // queue's messages folder every time.
    std::unordered_map<std::string, uint64_t> sizes;
    for (const zv::path::DirEntry& message : zv::path::list(zv::path::resolve(zv::path::join(resolved, "messages"))))
      if (!message.isDirectory) sizes.emplace(zv::path::upperCase(message.name), message.size);
    for (const zv::path::DirEntry& file : zv::path::list(resolved)) {
      // This also leaves out the messages folder, which lies inside the queue folder.
      if (file.isDirectory) continue;
      const std::string full = zv::path::join(resolved, file.name);
      const QueueCommand command = ReadQueueCommandFile(full);
      ListItem& item = list.Add(file.name, file.name, command.retries != "0" ? "9" : "7");
      item.tag = kind + "\t" + full;
      // Both sides are put in upper case, so a command file finds its message even when the case
      // of the names differs.
      auto size = sizes.find(zv::path::upperCase(file.name));
      item.setSubItem(1, file.name);
      item.setSubItem(2, command.status);
      item.setSubItem(3, command.destination);
      // The size is that of the message, 0 when there is none, while the date below is that of the
      // command file.
      item.setSubItem(4, std::to_string(size == sizes.end() ? 0 : size->second));
      item.setSubItem(5, dateTimeText(file.modified));
      if (outbound) {
        item.setSubItem(6, command.retries);
        item.setSubItem(7, command.subject);
        item.setSubItem(8, command.lastError);
      } else {
        item.setSubItem(6, command.subject);
      }
    }
  });
}

}  // namespace zv::console::ext
