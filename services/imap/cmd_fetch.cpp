// FETCH and UID FETCH: the messages of a set in the selected folder, one
// untagged FETCH response each. The folder's index stays open in the
// session between commands (reopening only re-reads a changed file), and
// message text is streamed from the message files by byte ranges that the
// MIME reader found, so the cost of fetching one message does not grow with
// the folder and no message is held whole in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/ascii.h"
#include "common/buffers.h"
#include "common/search.h"
#include "platform/parallel.h"
#include "platform/paths.h"
#include "services/framework/session_socket.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/envelope_cache.h"
#include "services/imap/fetch_output.h"
#include "services/imap/fetch_render.h"
#include "services/imap/fetch_session.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/message_sets.h"
#include "services/imap/message_view.h"
#include "services/imap/mime_structure.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"
#include "store/api/mail_folder.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

using zv::imap::FetchItem;
using zv::imap::MimeMessage;
using zv::store::FolderMessage;
using zv::store::FolderSnapshotPtr;
using zv::store::MailFolder;

struct FetchSessionState {
  std::unique_ptr<MailFolder> folder;
  // The structure of the message read last: a client that reads one
  // message in several pieces has it parsed once.
  bool structureValid = false;
  bool structureFull = false;
  std::string structurePath;
  struct timespec structureModified {};
  off_t structureSize = 0;
  ino_t structureInode = 0;
  MimeMessage structure;
};

void FetchStateRelease::operator()(FetchSessionState* state) const { delete state; }

void KeepSelectedMailFolder(Session& session, std::unique_ptr<MailFolder> folder) {
  if (!folder) return;
  if (!session.selection.FetchState) session.selection.FetchState.reset(new FetchSessionState);
  session.selection.FetchState->folder = std::move(folder);
}

void ReleaseFetchState(Session& session) { session.selection.FetchState.reset(); }

namespace {

// Header fields beyond this are left out of a HEADER.FIELDS answer.
constexpr size_t kHeaderFieldsLimit = 1 << 20;
constexpr const char* kUnknownInternalDate = "07-Jan-2003 16:26:25 +1100";

FetchSessionState& stateOf(Session& session) {
  if (!session.selection.FetchState) session.selection.FetchState.reset(new FetchSessionState);
  return *session.selection.FetchState;
}

}  // namespace

MailFolder* KeptMailFolder(Session& session) {
  return session.selection.FetchState ? session.selection.FetchState->folder.get() : nullptr;
}

MailFolder* SessionMailFolder(Session& session, bool checkFlags) {
  const std::string directory = session.selection.FolderIndex.FolderPath;
  if (session.selection.SelectedFolder.empty() || directory.empty()) return nullptr;
  FetchSessionState& state = stateOf(session);
  // The path the session resolved at SELECT names the kept folder as it is.
  if (!state.folder ||
      (state.folder->directory() != directory && state.folder->directory() != zv::path::resolve(directory))) {
    state.folder = MailFolder::at(directory);
    if (!state.folder) return nullptr;
  }
  zv::store::MailFolderOptions options;
  options.checkFlags = checkFlags;
  options.clientSocket = session.connection.Socket;
  return state.folder->refresh(options) ? state.folder.get() : nullptr;
}

namespace {

// One message as the index knows it: its entry in the snapshot the
// command holds.
struct MessageFacts {
  const FolderMessage* entry = nullptr;
  const MailFolder* folder = nullptr;
  uint32_t uid = 0;
  bool read = false;
  const std::string& id() const { return entry->id; }
  const std::string& flags() const { return entry->flags; }
  const std::string& received() const { return entry->received; }
  // The file's path, worked out when first needed.
  mutable std::string filePath;
  const std::string& path() const {
    if (filePath.empty()) filePath = folder->messagePath(entry->id);
    return filePath;
  }
  // The folder's kept sizes.
  const zv::imap::MessageView::FolderSizes* sizes = nullptr;
  // The folder, open for the whole command (negative: none), so that each
  // file's stat and open look up its name only.
  int folderFd = -1;
  // The message, opened once per response when its text or structure is
  // wanted (first thing): every item of it then comes from the same file,
  // also when a flag rewrite replaces the file meanwhile.
  mutable bool opened = false;
  mutable std::optional<zv::imap::MessageView> message;
  const zv::imap::MessageView& view() const {
    if (!opened) {
      opened = true;
      message.emplace();
      message->openAt(folderFd, id(), path());
    }
    return *message;
  }
  // The file's stat (the opened file's, once it is open).
  mutable bool statTaken = false;
  mutable bool exists = false;
  mutable struct stat info;  // filled when statTaken
  const struct stat* fileInfo() const {
    if (opened) return message->isOpen() ? &message->info() : nullptr;
    if (!statTaken) {
      statTaken = true;
      exists = (folderFd >= 0 ? ::fstatat(folderFd, id().c_str(), &info, 0) : ::stat(path().c_str(), &info)) == 0;
    }
    return exists ? &info : nullptr;
  }
  // The snapshot's slot for the size of this message (null: none).
  std::atomic<uint64_t>* sizeSlot = nullptr;
  // The size clients see: kept with the snapshot or the folder, or from
  // the stat alone when the file was read before.
  uint64_t size() const {
    if (sizeSlot) {
      const uint64_t slot = sizeSlot->load(std::memory_order_relaxed);
      if (slot) return slot - 1;
    }
    uint64_t known = 0;
    if (sizes->find(id(), uid, known)) return keepInSlot(known);
    if (!opened) {
      const struct stat* file = fileInfo();
      if (!file) return 0;
      if (zv::imap::MessageView::KnownSize(path(), *file, known)) {
        sizes->keep(id(), uid, known);
        return keepInSlot(known);
      }
    }
    const zv::imap::MessageView& seen = view();
    if (!seen.isOpen()) return 0;
    sizes->keep(id(), uid, seen.size());
    return keepInSlot(seen.size());
  }
  // The size is kept (no look at the file needed).
  bool sizeKnown() const {
    if (sizeSlot && sizeSlot->load(std::memory_order_relaxed)) return true;
    uint64_t known = 0;
    return sizes->find(id(), uid, known);
  }
  uint64_t keepInSlot(uint64_t size) const {
    if (sizeSlot) sizeSlot->store(size + 1, std::memory_order_relaxed);
    return size;
  }
};

// The index's entry of a message; false for one not indexed.
bool loadFacts(const MailFolder& folder, const zv::store::FolderSnapshot& snapshot, uint32_t number,
               MessageFacts& facts) {
  if (number == 0 || number > snapshot.count()) return false;
  const FolderMessage& message = snapshot.messages()[number - 1];
  if (!message.indexed) return false;
  facts.entry = &message;
  facts.sizeSlot = snapshot.fileFigures() + (number - 1);
  facts.folder = &folder;
  facts.uid = message.uid;
  facts.read = message.read;
  // An indexed message has a plain file name, so a path below the folder.
  return true;
}

bool hasSeen(const std::string& flags) { return zv::store::FlagSet::holds(flags, "\\SEEN"); }

std::string withSeen(const std::string& flags) { return flags.empty() ? "\\SEEN" : flags + " \\SEEN"; }

// The parsed message, from the session's last one while the file is unchanged.
const MimeMessage* structureOf(FetchSessionState& state, const MessageFacts& facts, bool full) {
  const zv::imap::MessageView& view = facts.view();
  if (!view.isOpen()) return nullptr;
  const struct stat* info = &view.info();
  const std::string& path = facts.path();
  if (state.structureValid && state.structurePath == path && state.structureSize == info->st_size &&
      state.structureInode == info->st_ino &&
      state.structureModified.tv_sec == info->st_mtim.tv_sec &&
      state.structureModified.tv_nsec == info->st_mtim.tv_nsec && (state.structureFull || !full))
    return &state.structure;
  state.structureValid = false;
  zv::imap::ParseMimeMessage(view, !full, state.structure);
  state.structureValid = true;
  state.structureFull = full;
  state.structurePath = path;
  state.structureSize = info->st_size;
  state.structureInode = info->st_ino;
  state.structureModified = info->st_mtim;
  return &state.structure;
}

// The bytes of [start, end) that a partial range selects.
void applyPartial(const FetchItem& item, uint64_t& start, uint64_t& end) {
  if (!item.partial) return;
  const uint64_t length = end - start;
  const uint64_t from = std::min(item.partialStart, length);
  const uint64_t count = std::min(item.partialLength, length - from);
  start += from;
  end = start + count;
}

std::string partialName(const FetchItem& item) {
  return item.partial ? "<" + std::to_string(item.partialStart) + ">" : std::string();
}

void textLiteral(FetchOutput& out, const std::string& text) {
  out.text("{" + std::to_string(text.size()) + "}\r\n");
  out.text(text);
}

// A section of the message: a range of its file, or filtered header lines.
void writeSection(FetchOutput& out, FetchSessionState& state, const MessageFacts& facts, const FetchItem& item,
                  const std::string& section) {
  const std::string trimmed = zv::imap::TrimBlanks(section);
  if (trimmed.empty()) {
    uint64_t start = 0;
    uint64_t end = facts.size();
    applyPartial(item, start, end);
    out.fileLiteral(facts.view(), start, end - start);
    return;
  }
  // Sections of the message's own header and text need only its header.
  const bool full = trimmed[0] >= '0' && trimmed[0] <= '9';
  const MimeMessage* message = structureOf(state, facts, full);
  zv::imap::SectionRange range;
  if (message) range = zv::imap::ResolveSection(*message, trimmed);
  if (!range.Found) {
    out.text("{0}\r\n");
    return;
  }
  if (range.FilterFields) {
    std::string text = zv::imap::FilterHeaderFields(facts.view(), range.Start, range.End, range.FieldNames,
                                                    range.NotFields, kHeaderFieldsLimit);
    uint64_t start = 0;
    uint64_t end = text.size();
    applyPartial(item, start, end);
    textLiteral(out, text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    return;
  }
  uint64_t start = range.Start;
  uint64_t end = std::max(range.Start, range.End);
  applyPartial(item, start, end);
  out.fileLiteral(facts.view(), start, end - start);
}

// The index's date; for a message without a date of its own, the time its
// file was written (when it arrived, or the date APPEND was given).
std::string internalDate(const MessageFacts& facts) {
  std::string date = zv::imap::FormatInternalDate(facts.received());
  if (date.empty()) {
    if (const struct stat* file = facts.fileInfo()) {
      struct tm fields {};
      char iso[32];
      const time_t written = file->st_mtim.tv_sec;
      if (gmtime_r(&written, &fields) && std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &fields) > 0)
        date = zv::imap::FormatInternalDate(iso);
    }
  }
  return "INTERNALDATE \"" + (date.empty() ? std::string(kUnknownInternalDate) : date) + "\"";
}

void throttle(Session& session) {
  const IMAPSettings& settings = IMAPOptions();
  ++session.selection.FetchThrottleCount;
  if (settings.FetchThrottleMode == 0 || settings.FetchThrottleInterval == 0) return;
  if (session.selection.FetchThrottleCount % static_cast<int32_t>(settings.FetchThrottleInterval) != 0) return;
  std::printf("Throttle Connection\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.FetchThrottleWait));
}

// before, the number and after in buffer (room for both words and the
// number), without building a string.
std::string_view numbered(char (&buffer)[48], std::string_view before, uint32_t number, std::string_view after) {
  char* at = std::copy(before.begin(), before.end(), buffer);
  at = std::to_chars(at, buffer + sizeof buffer, number).ptr;
  at = std::copy(after.begin(), after.end(), at);
  return std::string_view(buffer, static_cast<size_t>(at - buffer));
}

// Writes the response of one message. markSeen: the items mark it seen now.
// False, with nothing written, when the items need the message's file and
// it is gone: another session expunged the message after this one last
// looked at the index.
bool writeMessage(Session& session, FetchSessionState& state, FetchOutput& out, uint32_t number,
                  const MessageFacts& facts, const std::vector<FetchItem>& items, bool uidCommand, bool markSeen,
                  bool recent) {
  session.command.CurrentMessageNumber = static_cast<int32_t>(number);
  session.command.CurrentMessageUID = facts.uid;
  SafeStrCopy(session.command.CurrentMessageFile, facts.id().c_str(), sizeof session.command.CurrentMessageFile);
  throttle(session);

  // Text or structure wanted: the file is opened before anything of it is
  // written, so the size comes from the same file as the text.
  if (std::any_of(items.begin(), items.end(), [](const FetchItem& i) {
        return i.kind != FetchItem::Flags && i.kind != FetchItem::Uid && i.kind != FetchItem::InternalDate &&
               i.kind != FetchItem::Rfc822Size && i.kind != FetchItem::Envelope;
      })) {
    if (!facts.view().isOpen()) return false;
  } else if (std::any_of(items.begin(), items.end(), [&](const FetchItem& i) {
               return i.kind == FetchItem::Envelope || (i.kind == FetchItem::Rfc822Size && !facts.sizeKnown());
             }) &&
             !facts.fileInfo()) {
    return false;
  }
  std::string flags = facts.flags();
  if ((facts.read || markSeen) && !hasSeen(flags)) flags = withSeen(flags);
  flags = WithRecent(ClientFlags(flags), recent);
  bool first = true;
  auto next = [&]() {
    if (!first) out.text(" ");
    first = false;
  };
  bool wroteUid = false;
  bool wroteFlags = false;
  // A keyword the client was not told of comes with a FLAGS line first.
  bool keyword = false;
  for (size_t at = 0; at < flags.size() && !keyword;) {
    keyword = flags[at] != '\\';
    const size_t space = flags.find(' ', at);
    at = space == std::string::npos ? flags.size() : space + 1;
  }
  if (keyword) {
    const std::string line = LockedSessionView(session).learnKeywords(flags);
    if (!line.empty()) out.text(line);
  }
  char head[48];
  out.text(numbered(head, "* ", number, " FETCH ("));
  if (uidCommand && std::none_of(items.begin(), items.end(), [](const FetchItem& i) { return i.kind == FetchItem::Uid; })) {
    next();
    out.text(numbered(head, "UID ", facts.uid, ""));
    wroteUid = true;
  }
  for (const FetchItem& item : items) {
    next();
    switch (item.kind) {
      case FetchItem::Flags:
        out.text("FLAGS (");
        out.text(flags);
        out.text(")");
        wroteFlags = true;
        break;
      case FetchItem::Uid:
        out.text(numbered(head, "UID ", facts.uid, ""));
        wroteUid = true;
        break;
      case FetchItem::InternalDate:
        out.text(internalDate(facts));
        break;
      case FetchItem::Rfc822Size:
        session.command.CurrentMessageSize = static_cast<uint32_t>(facts.size());
        out.text(numbered(head, "RFC822.SIZE ", session.command.CurrentMessageSize, ""));
        break;
      case FetchItem::Envelope: {
        std::string envelope;
        const struct stat* file = facts.fileInfo();
        if (!file || !zv::imap::LookupEnvelope(facts.path(), *file, envelope)) {
          const MimeMessage* message = structureOf(state, facts, false);
          envelope = zv::imap::RenderEnvelope(message ? message->Root.Envelope : zv::imap::EnvelopeFields{});
          // Kept under the stat of the file it was read from.
          if (message) zv::imap::StoreEnvelope(facts.path(), facts.view().info(), envelope);
        }
        out.text("ENVELOPE " + envelope);
        break;
      }
      case FetchItem::Body:
      case FetchItem::BodyStructure: {
        const bool extensible = item.kind == FetchItem::BodyStructure;
        const MimeMessage* message = structureOf(state, facts, true);
        zv::imap::MimeEntity empty;
        out.text(std::string(extensible ? "BODYSTRUCTURE " : "BODY ") +
                 zv::imap::RenderBodyStructure(message ? message->Root : empty, extensible));
        break;
      }
      case FetchItem::Rfc822:
        out.text("RFC822 ");
        writeSection(out, state, facts, item, "");
        break;
      case FetchItem::Rfc822Header:
        out.text("RFC822.HEADER ");
        writeSection(out, state, facts, item, "HEADER");
        break;
      case FetchItem::Rfc822Text:
        out.text("RFC822.TEXT ");
        writeSection(out, state, facts, item, "TEXT");
        break;
      case FetchItem::BodySection:
        out.text("BODY[" + item.section + "]" + partialName(item) + " ");
        writeSection(out, state, facts, item, item.section);
        break;
    }
  }
  (void)wroteUid;
  // A message that became seen tells the client its new flags.
  if (markSeen && !wroteFlags) {
    next();
    out.text("FLAGS (" + flags + ")");
  }
  out.text(")\r\n");
  out.endResponse();
  return true;
}

// Marks the messages seen in the folder's index: under the index lock, on
// the index as it is on disk now, saved whole by the folder's one commit.
// The folder then holds the saved file, so the next FETCH does not read it
// again.
// False when the index could not be saved (nothing of it is kept).
bool commitSeen(MailFolder& folder, const std::vector<std::string>& ids) {
  if (ids.empty()) return true;
  MailFolder::Change change(folder);
  const FolderSnapshotPtr now = change.snapshot();
  if (!now) {
    WriteDebugLog("FETCH: unable to lock the folder index to mark messages seen\n");
    return false;
  }
  for (const std::string& id : ids) {
    const long position = now->positionOf(id);
    if (position < 0) continue;
    zv::store::FlagSet flags = zv::store::FlagSet::parse(now->messages()[static_cast<size_t>(position)].flags);
    if (flags.has(zv::store::SystemFlag::Seen)) continue;
    flags.add("\\SEEN");
    change.setFlags(id, flags);
  }
  if (change.commit()) return true;
  WriteDebugLog("FETCH: unable to save the folder index with messages marked seen\n");
  return false;
}

// The 1-based place in the index of the message the client knows as
// number with that UID; 0 when the index no longer holds it. Mostly the
// index holds the client's view as it is: the same place.
uint32_t indexPlaceOf(uint32_t uid, uint32_t number, const std::vector<uint32_t>& indexUids) {
  if (uid == 0) return 0;
  if (number <= indexUids.size() && indexUids[number - 1] == uid) return number;
  const auto at = std::lower_bound(indexUids.begin(), indexUids.end(), uid);
  return at == indexUids.end() || *at != uid ? 0 : static_cast<uint32_t>(at - indexUids.begin()) + 1;
}

// Items that need a message's size but not its text or structure: the
// sizes are then all the files are opened for.
bool wantsSizesOnly(const std::vector<FetchItem>& items) {
  bool size = false;
  for (const FetchItem& item : items) switch (item.kind) {
      case FetchItem::Rfc822Size:
        size = true;
        break;
      case FetchItem::Flags:
      case FetchItem::Uid:
      case FetchItem::InternalDate:
        break;
      default:
        return false;
    }
  return size;
}

// A command that asks the sizes of many messages this process has not
// looked at yet has their headers read on a few threads while the
// responses are written (each size needs its file's header), in the order
// the responses take them. The numbers are mapped as the response loop
// maps them.
constexpr size_t kSizesWorthThreads = 512;
constexpr size_t kMessagesPerSizeThread = 256;
constexpr unsigned kMostSizeThreads = 16;

class SizeReading {
 public:
  using Known = zv::imap::MessageView::FolderSizes::Known;

  SizeReading(const MailFolder& folder, const zv::store::FolderSnapshot& snapshot, const std::vector<uint32_t>& numbers,
              bool viewed, bool uidCommand, const std::vector<uint32_t>& viewUids,
              const std::vector<uint32_t>& indexUids, int folderFd, const zv::imap::MessageView::FolderSizes& sizes)
      : folder_(folder), snapshot_(snapshot), folderFd_(folderFd) {
    if (numbers.size() < kSizesWorthThreads) return;
    std::atomic<uint64_t>* slots = snapshot.fileFigures();
    for (uint32_t number : numbers) {
      if (viewed && !uidCommand) {
        number = indexPlaceOf(viewUids[number - 1], number, indexUids);
        if (number == 0) continue;
      }
      if (number == 0 || number > snapshot.count()) continue;
      const FolderMessage& message = snapshot.messages()[number - 1];
      if (!message.indexed || slots[number - 1].load(std::memory_order_relaxed)) continue;
      uint64_t known = 0;
      if (sizes.find(message.id, message.uid, known))
        slots[number - 1].store(known + 1, std::memory_order_relaxed);
      else
        unknown_.push_back(number - 1);
    }
    if (unknown_.size() < kSizesWorthThreads) {
      unknown_.clear();
      return;
    }
    // A message named twice is read once.
    state_ = std::make_unique<std::atomic<uint8_t>[]>(snapshot.count());
    for (uint32_t position : unknown_) state_[position].store(kWaiting, std::memory_order_relaxed);
    found_.assign(unknown_.size(), UINT64_MAX);
    const unsigned threads = static_cast<unsigned>(std::min<size_t>(
        {kMostSizeThreads, zv::parallel::usableCores(), unknown_.size() / kMessagesPerSizeThread}));
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { read(); });
      } catch (const std::system_error&) {
        break;  // the others (or the responses) read the rest
      }
    }
  }

  ~SizeReading() { finish(); }

  // Before the response of the message at position (0-based): its size is
  // in its slot once this returns, or the response reads it itself.
  void before(uint32_t position) {
    if (!state_ || position >= snapshot_.count()) return;
    uint8_t state = state_[position].load(std::memory_order_acquire);
    if (state == kWaiting && state_[position].compare_exchange_strong(state, kDone, std::memory_order_acquire))
      return;  // not reached by the threads yet: the response reads it
    // A thread reads it now: one file's header.
    while (state == kReading) {
      std::this_thread::yield();
      state = state_[position].load(std::memory_order_acquire);
    }
  }

  // The threads stopped; what they found, for the folder's table (the
  // names are the snapshot's).
  std::vector<Known> finish() {
    stop_.store(true);
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::vector<Known> known;
    known.reserve(unknown_.size());
    for (size_t at = 0; at < unknown_.size(); ++at) {
      if (found_[at] == UINT64_MAX) continue;
      const FolderMessage& message = snapshot_.messages()[unknown_[at]];
      known.push_back({message.id, message.uid, found_[at]});
    }
    unknown_.clear();
    return known;
  }

 private:
  static constexpr uint8_t kDone = 0, kWaiting = 1, kReading = 2;

  // Each thread, with a file table of its own, reads headers alone.
  void read() {
    zv::parallel::ownFileTable();
    std::atomic<uint64_t>* slots = snapshot_.fileFigures();
    for (size_t at = next_.fetch_add(1); at < unknown_.size() && !stop_.load(std::memory_order_relaxed);
         at = next_.fetch_add(1)) {
      const uint32_t position = unknown_[at];
      uint8_t state = kWaiting;
      if (!state_[position].compare_exchange_strong(state, kReading, std::memory_order_acquire)) continue;
      const FolderMessage& message = snapshot_.messages()[position];
      uint64_t size = 0;
      const std::string path = folderFd_ >= 0 ? std::string() : folder_.messagePath(message.id);
      if (zv::imap::MessageView::ReadViewSize(folderFd_, message.id, path, size)) {
        slots[position].store(size + 1, std::memory_order_relaxed);
        found_[at] = size;
      }
      state_[position].store(kDone, std::memory_order_release);
    }
  }

  const MailFolder& folder_;
  const zv::store::FolderSnapshot& snapshot_;
  const int folderFd_;
  std::vector<uint32_t> unknown_;  // positions, in the order of the responses
  std::vector<uint64_t> found_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;  // by position
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// "<set> <items>" after the command words.
bool splitArguments(const char* text, std::string& set, std::string& items) {
  std::string_view rest(text);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  set = std::string(rest.substr(0, space));
  items = std::string(rest.substr(space + 1));
  return !set.empty();
}

int runFetch(Session& session, const char* arguments, bool uidCommand) {
  const char* command = uidCommand ? "UID FETCH" : "FETCH";
  std::string set;
  std::string itemText;
  std::vector<FetchItem> items;
  if (!splitArguments(arguments, set, itemText) || !zv::imap::ParseFetchItems(itemText, items)) {
    SendTaggedReply(session, "%s BAD %s command arguments not understood.\r\n", session.command.Tag, command);
    return 1;
  }
  MailFolder* folder = SessionMailFolder(session, false);
  const FolderSnapshotPtr snapshot = folder ? folder->snapshot() : nullptr;
  if (!snapshot) {
    SendTaggedReply(session, "%s BAD %s command unable to open folder index.\r\n", session.command.Tag, command);
    return 1;
  }
  FetchSessionState& state = stateOf(session);
  const std::vector<uint32_t>& indexUids = snapshot->uids();
  // Sequence numbers are the client's: those of the view it was last told
  // of, which may differ from the index until its next NOOP or IDLE.
  std::vector<uint32_t> viewUids;
  std::vector<uint32_t> recentUids;
  const bool viewed = SessionViewUids(session, viewUids, &recentUids);
  std::vector<SequenceRange> ranges;
  bool valid = true;
  if (uidCommand)
    valid = ResolveUidSet(set, indexUids, ranges);
  else
    valid = ResolveSequenceSet(set, static_cast<uint32_t>(viewed ? viewUids.size() : snapshot->count()), ranges);
  if (!valid) {
    SendTaggedReply(session, "%s BAD %s command invalid message set.\r\n", session.command.Tag, command);
    return 1;
  }
  std::vector<uint32_t> numbers = ExpandRanges(ranges);
  // Messages come out in index order; one named twice comes twice.
  if (!uidCommand && !std::is_sorted(numbers.begin(), numbers.end())) std::stable_sort(numbers.begin(), numbers.end());

  const IMAPSettings& settings = IMAPOptions();
  const bool marks = settings.CommitFetches != 0 && !session.selection.SelectedReadOnly &&
                     std::any_of(items.begin(), items.end(), [](const FetchItem& i) { return i.MarksSeen(); });
  FlushResponse(session);
  // Open until the threads reading sizes have stopped.
  struct FolderDescriptor {
    int fd;
    explicit FolderDescriptor(const std::string& directory)
        : fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderDescriptor() {
      if (fd >= 0) ::close(fd);
    }
  } folderDescriptor(folder->directory());
  const zv::imap::MessageView::FolderSizes sizes(folder->directory(), folder->uidValidity());
  // Sizes worked out for this command go to the folder's table after the
  // reply has left (the responses take them from the snapshot).
  struct KeptAfter {
    const zv::imap::MessageView::FolderSizes& sizes;
    const FolderSnapshotPtr& names;
    std::optional<SizeReading> reading;
    ~KeptAfter() {
      if (!reading) return;
      std::vector<zv::imap::MessageView::FolderSizes::Known> known = reading->finish();
      if (!known.empty()) sizes.keepAllLater(std::move(known), names);
    }
  } learned{sizes, snapshot, {}};
  // The pieces of the responses (texts, literals, the tagged reply) leave
  // in full segments and the last one at once, instead of a small last
  // write waiting for the client's acknowledgement.
  struct Cork {
    int socket;
    explicit Cork(int s) : socket(s) { SetSessionCork(socket, true); }
    ~Cork() { SetSessionCork(socket, false); }
  } cork(session.connection.Socket);
  FetchOutput out(session);
  if (wantsSizesOnly(items))
    learned.reading.emplace(*folder, *snapshot, numbers, viewed, uidCommand, viewUids, indexUids,
                            folderDescriptor.fd, sizes);
  std::vector<std::string> seenIds;
  std::unordered_set<std::string> marked;
  bool missed = false;
  bool unsaved = false;
  auto recentAt = recentUids.begin();
  for (uint32_t number : numbers) {
    // number: the position in the index; shown: the client's number.
    uint32_t shown = number;
    if (viewed) {
      const uint32_t uid = uidCommand ? (number <= indexUids.size() ? indexUids[number - 1] : 0) : viewUids[number - 1];
      if (uidCommand) {
        // A message the client was not told of yet is left for its next NOOP.
        if (number > viewUids.size() || viewUids[number - 1] != uid) {
          const auto at = std::lower_bound(viewUids.begin(), viewUids.end(), uid);
          if (at == viewUids.end() || *at != uid) continue;
          shown = static_cast<uint32_t>(at - viewUids.begin()) + 1;
        }
      } else {
        number = indexPlaceOf(uid, number, indexUids);
        if (number == 0) {
          missed = true;  // removed since the client was told
          continue;
        }
      }
    }
    if (learned.reading) learned.reading->before(number - 1);
    MessageFacts facts;
    facts.folderFd = folderDescriptor.fd;
    facts.sizes = &sizes;
    if (!loadFacts(*folder, *snapshot, number, facts)) {
      missed = true;
      continue;
    }
    const bool markSeen = marks && !hasSeen(facts.flags()) && !marked.count(facts.id());
    // The messages come in UID order mostly: the search goes on from the last one.
    if (recentAt != recentUids.end() && *recentAt > facts.uid) recentAt = recentUids.begin();
    recentAt = std::lower_bound(recentAt, recentUids.end(), facts.uid);
    const bool recent = recentAt != recentUids.end() && *recentAt == facts.uid;
    if (!writeMessage(session, state, out, shown, facts, items, uidCommand, markSeen, recent)) {
      missed = true;  // its file went with an expunge since the index was read
      continue;
    }
    if (out.failed()) return -1;
    if (markSeen) {
      marked.insert(facts.id());
      if (settings.CommitFetches == 1)
        unsaved = !commitSeen(*folder, {facts.id()}) || unsaved;
      else
        seenIds.push_back(facts.id());
    }
  }
  out.flush();
  if (out.failed()) return -1;
  unsaved = !commitSeen(*folder, seenIds) || unsaved;
  // Seen marks the index could not keep: the client is told they failed.
  if (unsaved)
    SendTaggedReply(session, "%s NO %s command unable to save folder index.\r\n", session.command.Tag, command);
  else if (uidCommand)
    SendTaggedReply(session, "%s OK UID FETCH command completed\r\n", session.command.Tag);
  else if (missed)
    // Messages expunged since the client was told of them (it learns of
    // that at its next NOOP): the others were sent.
    SendTaggedReply(session, "%s NO [EXPUNGEISSUED] Some of the requested messages no longer exist\r\n",
                    session.command.Tag);
  else
    SendTaggedReply(session, "%s OK FETCH command completed\r\n", session.command.Tag);
  return session.connection.LastSendResult < 0 ? -1 : 1;
}

}  // namespace

int FetchCommand(Session& session, Command& command) {
  const char* arguments = command.CommandArguments + std::strlen("FETCH");
  return runFetch(session, arguments, false);
}

int UidFetchCommand(Session& session, Command& command) {
  // "UID FETCH ..." : the words after the subcommand.
  return runFetch(session, UidSubcommandArguments(command, "FETCH"), true);
}

}  // namespace zv::imap
