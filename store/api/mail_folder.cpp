// Mail folders: snapshots of the index, its repair, and the locked change
// with its one commit.
#include "store/api/mail_folder.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "common/charset.h"
#include "common/search.h"
#include "platform/file_modes.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/serial_worker.h"
#include "store/api/delivery.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/api/message_file_listing.h"
#include "store/files/delivered_counters.h"
#include "store/files/flag_files.h"
#include "store/frame/store_log.h"
#include "store/index/expunge_journal.h"
#include "store/index/folder_scan.h"
#include "store/index/index_append.h"
#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_lock.h"
#include "store/index/index_record.h"
#include "store/index/last_uid.h"
#include "store/index/message_element.h"
#include "store/index/store_index.h"
#include "store/index/work_files.h"
#include "store/xml/parsed_cache.h"
#include "store/xml/xml_batches.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

std::atomic<MailFolderStepHook> stepHook{nullptr};

void folderStep(const char* stage) {
  if (MailFolderStepHook hook = stepHook.load()) hook(stage);
}

// A name the scans index and a path below the folder can be made of.
bool plainMessageName(std::string_view id) {
  return !id.empty() && id[0] != '.' && id[0] != '_' && zv::names::isValidComponent(id);
}

bool hasFlag(const std::string& flags, const char* word) { return FlagSet::holds(flags, word); }

// Up to this many changed messages, a commit makes its new snapshot itself.
constexpr size_t kChangesPreparedInline = 64;
// Flag changes a change makes on the list of its folder at least.
constexpr size_t kListChangesLeast = 64;

uint32_t decimalUid(std::string_view text) {
  uint32_t uid = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || uid > (UINT32_MAX - 9) / 10) break;
    uid = uid * 10 + static_cast<uint32_t>(c - '0');
  }
  return uid;
}

// The folder index element of one entry of the sorted view: the one the
// entry points at when its ID agrees, else the one found by ID.
xml::XmlNode* elementOfSorted(STOREINDEXTYPE* index, xml::XmlNode* sorted, std::string_view id) {
  xml::XmlNode* element = index->FolderIndex->ElementAt(GetFolderIndexItemIndexBySortedIndexNode(index, sorted));
  std::string_view elementId;
  if (!element || !xml::AttributeUtf8(element, "ID", elementId) || elementId != id)
    element = index->FolderIndex->ElementById(id);
  return element;
}

// True when check(from, to) holds for every range of [0, count); a long
// one is split among threads, so check must only read.
template <typename Check>
bool holdsInRanges(size_t count, Check check, size_t perThread = 96) {
  const size_t threads = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u), count / perThread);
  if (threads <= 1) return check(0, count);
  std::vector<char> held(threads, 0);
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    auto range = [&, t] { held[t] = check(count * t / threads, count * (t + 1) / threads); };
    try {
      helpers.emplace_back(range);
    } catch (const std::system_error&) {
      range();  // no thread to be had
    }
  }
  held[0] = check(0, count / threads);
  for (std::thread& helper : helpers) helper.join();
  return std::all_of(held.begin(), held.end(), [](char h) { return h != 0; });
}

// work(from, to) over [0, count): split among threads when long enough to
// be worth them, so work must only read what others share.
template <typename Work>
void forRanges(size_t count, Work work) {
  constexpr size_t kPerThread = 2048;
  holdsInRanges(
      count,
      [&](size_t from, size_t to) {
        work(from, to);
        return true;
      },
      kPerThread);
}

// How many of the ascending places are below place.
uint32_t placesBelow(const std::vector<uint32_t>& ascending, uint32_t place) {
  return static_cast<uint32_t>(std::lower_bound(ascending.begin(), ascending.end(), place) - ascending.begin());
}

// A child's text in 8-bit form: the document's own bytes when they are plain
// ASCII (the same in both), else converted.
std::string childText(const xml::XmlNode* child) {
  std::string_view text;
  if (xml::PlainTextUtf8(child, text) && zv::IsAscii(text)) return std::string(text);
  return xml::NodeText(child);
}

// The FLAGSTATUS and READ children of an element, found in one walk.
struct FlagChildren {
  xml::XmlNode* flags = nullptr;
  xml::XmlNode* read = nullptr;
};

FlagChildren flagChildrenOf(xml::XmlNode* element) {
  FlagChildren found;
  for (xml::XmlNode* child = xml::FirstChildElement(element); child && !(found.flags && found.read);
       child = xml::NextSiblingElement(child)) {
    if (!found.flags && xml::IsElementNamed(child, "FLAGSTATUS"))
      found.flags = child;
    else if (!found.read && xml::IsElementNamed(child, "READ"))
      found.read = child;
  }
  return found;
}

// The child's text is text (8-bit), compared without a copy where it can be.
bool textEquals(const xml::XmlNode* child, std::string_view text) {
  std::string_view held;
  if (xml::PlainTextUtf8(child, held) && zv::IsAscii(held)) return held == text;
  return xml::NodeText(child) == text;
}

// Sets an element's FLAGSTATUS, and READ when given: the child found is set,
// a missing one appended. True when a text changed.
bool editFlags(xml::XmlDocument* document, xml::XmlNode* element, const std::string& flags, std::optional<bool> read) {
  const FlagChildren children = flagChildrenOf(element);
  bool changed = false;
  auto set = [&](xml::XmlNode* child, const char* name, const std::string& text) {
    if (child) {
      xml::SetText(child, text);  // control characters become blanks there too
    } else {
      SetChildText(document, element, name, text, true);
    }
    changed = true;
  };
  if (!children.flags || !textEquals(children.flags, flags)) set(children.flags, "FLAGSTATUS", flags);
  if (read) {
    const std::string value = *read ? "1" : "0";
    if (!children.read || !textEquals(children.read, value)) set(children.read, "READ", value);
  }
  return changed;
}

}  // namespace

// A snapshot that no folder holds, as an idle process keeps it: the fixed
// fields of each message in one block, its texts in another, instead of
// several small blocks per message that pin the allocator's pages.
struct PackedSnapshot {
  struct Message {
    uint64_t size;
    uint32_t uid;
    uint32_t place;
    uint32_t text;  // where the id starts; the flags and the date follow it
    uint16_t idLength;
    uint16_t flagsLength;
    uint16_t receivedLength;
    uint8_t bits;
  };
  static constexpr uint8_t kRead = 1, kIndexed = 2;
#if defined(__x86_64__) && defined(__GLIBCXX__) && !defined(_GLIBCXX_DEBUG)
  // A member added to either type is to be carried by of() and unpacked()
  // (or made again when asked for, as the unseen positions are).
  static_assert(sizeof(FolderMessage) == 128);
  static_assert(sizeof(FolderSnapshot) == 440);
#endif

  std::vector<Message> messages;
  std::string text;
  std::vector<uint64_t> figures;  // empty when they were never made
  FolderStatus status{};
  bool statusCounted = false;
  bool placesExact = false;

  // Null for a snapshot whose texts do not fit the packed fields.
  static std::unique_ptr<const PackedSnapshot> of(const FolderSnapshot& snapshot) {
    const size_t count = snapshot.count();
    if (snapshot.uids_.size() != count || snapshot.places_.size() != count) return nullptr;
    auto packed = std::make_unique<PackedSnapshot>();
    size_t textBytes = 0;
    for (const FolderMessage& message : snapshot.messages_) {
      constexpr size_t kLongest = UINT16_MAX;
      if (message.id.size() > kLongest || message.flags.size() > kLongest || message.received.size() > kLongest)
        return nullptr;
      textBytes += message.id.size() + message.flags.size() + message.received.size();
    }
    if (textBytes > UINT32_MAX) return nullptr;
    packed->messages.reserve(count);
    packed->text.reserve(textBytes);
    for (size_t i = 0; i < count; ++i) {
      const FolderMessage& message = snapshot.messages_[i];
      if (message.uid != snapshot.uids_[i]) return nullptr;
      packed->messages.push_back(Message{message.size, message.uid, snapshot.places_[i],
                                         static_cast<uint32_t>(packed->text.size()),
                                         static_cast<uint16_t>(message.id.size()),
                                         static_cast<uint16_t>(message.flags.size()),
                                         static_cast<uint16_t>(message.received.size()),
                                         static_cast<uint8_t>((message.read ? kRead : 0) |
                                                              (message.indexed ? kIndexed : 0))});
      packed->text += message.id;
      packed->text += message.flags;
      packed->text += message.received;
    }
    // Alone in the map, so no other thread fills a slot meanwhile.
    if (snapshot.figures_) {
      packed->figures.resize(count);
      for (size_t i = 0; i < count; ++i) packed->figures[i] = snapshot.figures_[i].load(std::memory_order_relaxed);
    }
    packed->status = snapshot.status_;
    packed->statusCounted = snapshot.statusCounted_;
    packed->placesExact = snapshot.placesExact_;
    return packed;
  }

  FolderSnapshotPtr unpacked() const {
    auto made = std::make_shared<FolderSnapshot>();
    const size_t count = messages.size();
    made->messages_.resize(count);
    made->uids_.resize(count);
    made->places_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const Message& from = messages[i];
      FolderMessage& message = made->messages_.change(i);
      const std::string_view texts(text.data() + from.text, size_t{from.idLength} + from.flagsLength + from.receivedLength);
      message.uid = from.uid;
      message.id = texts.substr(0, from.idLength);
      message.flags = texts.substr(from.idLength, from.flagsLength);
      message.received = texts.substr(size_t{from.idLength} + from.flagsLength);
      message.read = (from.bits & kRead) != 0;
      message.indexed = (from.bits & kIndexed) != 0;
      message.size = from.size;
      made->uids_[i] = from.uid;
      made->places_[i] = from.place;
    }
    if (!figures.empty()) {
      std::atomic<uint64_t>* slots = made->fileFigures();
      for (size_t i = 0; i < count; ++i) slots[i].store(figures[i], std::memory_order_relaxed);
    }
    made->status_ = status;
    made->statusCounted_ = statusCounted;
    made->placesExact_ = placesExact;
    return made;
  }
};

namespace {

// Snapshots of index files as they are on disk, by path and stamp.
struct SharedSnapshots {
  std::mutex lock;
  std::unordered_map<std::string, std::pair<FileStamp, FolderSnapshotPtr>> snapshots;
  // Those of an idle process that no folder held, packed; made whole again
  // into snapshots when a folder looks one up.
  std::unordered_map<std::string, std::pair<FileStamp, std::unique_ptr<const PackedSnapshot>>> packed;
  // When each index file's snapshot was last looked up or shared, by a
  // count of such uses: the packed ones kept are the latest used.
  std::unordered_map<std::string, uint64_t> lastUse;
  uint64_t uses = 0;
  // Index files a commit of this process is saving: their new content may
  // be in place (a batch written in place) before the commit shares its
  // snapshot of it.
  std::unordered_map<std::string, int> committing;
  // Index files a folder of this process is reading for a snapshot.
  std::unordered_map<std::string, int> reading;
  // Told when a save or a read ends.
  std::condition_variable settled;
  // Index files found to name only files that are there, with the listing
  // they were checked against.
  std::unordered_map<std::string, std::pair<FileStamp, std::weak_ptr<const std::vector<MessageFile>>>> verified;
};

SharedSnapshots& shared() {
  static SharedSnapshots* instance = new SharedSnapshots;  // used until the process ends
  return *instance;
}

// With the lock held, for a look-up of the index file at path: its use is
// noted, and its packed snapshot made whole again, so that it is found in
// kept.snapshots.
void unpackLocked(SharedSnapshots& kept, const std::string& path) {
  kept.lastUse[path] = ++kept.uses;
  auto found = kept.packed.find(path);
  if (found == kept.packed.end()) return;
  if (!kept.snapshots.contains(path)) kept.snapshots[path] = {found->second.first, found->second.second->unpacked()};
  kept.packed.erase(found);
}

}  // namespace

// A snapshot of an index file that this process is about to share: from
// before a commit's save changes the file, or from the start of a read of
// it, until the snapshot is shared (or the save or the read failed).
class SnapshotUnderway {
 public:
  enum Kind { Commit, Read };
  SnapshotUnderway() = default;
  SnapshotUnderway(Kind kind, std::string path) {
    std::lock_guard<std::mutex> guard(shared().lock);
    startLocked(kind, std::move(path));
  }
  ~SnapshotUnderway() { end(); }
  SnapshotUnderway(const SnapshotUnderway&) = delete;
  SnapshotUnderway& operator=(const SnapshotUnderway&) = delete;

  // With the lock of the shared snapshots held.
  void startLocked(Kind kind, std::string path) {
    if (path.empty() || !path_.empty()) return;
    kind_ = kind;
    path_ = std::move(path);
    ++table(shared())[path_];
  }
  bool started() const { return !path_.empty(); }
  void end() {
    if (path_.empty()) return;
    SharedSnapshots& kept = shared();
    {
      std::lock_guard<std::mutex> guard(kept.lock);
      auto& under = table(kept);
      auto found = under.find(path_);
      if (found != under.end() && --found->second == 0) under.erase(found);
    }
    path_.clear();
    kept.settled.notify_all();
  }

 private:
  std::unordered_map<std::string, int>& table(SharedSnapshots& kept) const {
    return kind_ == Commit ? kept.committing : kept.reading;
  }
  Kind kind_ = Read;
  std::string path_;  // empty while nothing is under way
};

namespace {

// True when the index names a message file that is not in the folder.
bool namesMissingFiles(const std::string& directory, xml::XmlDocument* document) {
  const FileStamp* stamp = document->OriginStamp();
  const std::string* path = document->OriginPath();
  MessageFileList listing = ListMessageFiles(directory, "*.MAI");
  if (listing.Error != 0) return false;
  if (stamp && path) {
    SharedSnapshots& kept = shared();
    std::lock_guard<std::mutex> guard(kept.lock);
    auto found = kept.verified.find(*path);
    if (found != kept.verified.end() && found->second.first == *stamp && found->second.second.lock() == listing.Files)
      return false;
  }
  std::unordered_set<std::string_view> names;
  names.reserve(listing.Files->size());
  for (const MessageFile& file : *listing.Files) names.insert(file.Name);
  std::unordered_set<std::string> upperNames;
  bool missing = false;
  for (xml::XmlNode* element = xml::FirstChildElement(document->DocumentElement(), "ELEMENT"); element && !missing;
       element = xml::NextSiblingElement(element, "ELEMENT")) {
    std::string id;
    if (!xml::GetAttribute(element, "ID", id) || !plainMessageName(id)) continue;
    if (id.size() < 4 || !zv::path::equalNoCase(std::string_view(id).substr(id.size() - 4), ".MAI")) continue;
    if (names.count(id)) continue;
    // Another spelling of the same name is the same file.
    if (upperNames.empty())
      for (const MessageFile& file : *listing.Files) upperNames.insert(zv::path::upperCase(file.Name));
    if (!upperNames.count(zv::path::upperCase(id))) missing = true;
  }
  if (!missing && stamp && path) {
    SharedSnapshots& kept = shared();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.verified.size() >= 1024) kept.verified.clear();
    kept.verified[*path] = {*stamp, listing.Files};
  }
  return missing;
}

// Which of the counted flags a flag text holds anywhere in it, without
// regard to case (each starts with a backslash: only those places are
// looked at, one pass over the text for all of them).
constexpr uint8_t kCountedDeleted = 1, kCountedAnswered = 2, kCountedFlagged = 4, kCountedRecent = 8,
                  kCountedSeen = 16;
uint8_t countedFlags(std::string_view text) {
  static constexpr std::pair<std::string_view, uint8_t> kCounted[] = {
      {"\\DELETED", kCountedDeleted}, {"\\ANSWERED", kCountedAnswered}, {"\\FLAGGED", kCountedFlagged},
      {"\\RECENT", kCountedRecent},   {"\\SEEN", kCountedSeen}};
  uint8_t held = 0;
  for (size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1))
    for (const auto& [word, bit] : kCounted)
      if (at + word.size() <= text.size() && strncasecmp(text.data() + at, word.data(), word.size()) == 0)
        held |= bit;
  return held;
}

// The folder status of a snapshot, counted as ComputeFolderStatus counts the
// index (the first unseen message by its place in the index file); false
// when the snapshot does not know every place.
bool statusOfSnapshot(const FolderSnapshot& snapshot, int32_t lastUid, int32_t childCount, FolderStatus& status) {
  if (childCount < 0 || static_cast<size_t>(childCount) != snapshot.count()) return false;
  status = FolderStatus{};
  status.LastUid = lastUid;
  status.Messages = childCount;
  const FolderMessages& messages = snapshot.messages();
  for (size_t i = 0; i < messages.size(); ++i) {
    const FolderMessage& message = messages[i];
    const uint32_t place = snapshot.indexPosition(i);
    if (!message.indexed || place == 0) return false;
    std::string_view flags = message.flags;
    if (flags.size() > 255) flags = flags.substr(0, 255);
    const uint8_t held = countedFlags(flags);
    if (held & kCountedDeleted) ++status.Deleted;
    if (held & kCountedAnswered) ++status.Answered;
    if (held & kCountedFlagged) ++status.Flagged;
    if (held & kCountedRecent) ++status.Recent;
    if ((held & kCountedSeen) || message.read)
      ++status.Seen;
    else if (status.FirstUnseen == 0 || static_cast<int32_t>(place) < status.FirstUnseen)
      status.FirstUnseen = static_cast<int32_t>(place);
  }
  return true;
}

// The status of made, a snapshot a change of flags alone made from parent:
// the parent's counts with those of the changed messages moved, when the
// parent's were counted from its messages. The whole count otherwise, and
// when the first unseen message may have become seen.
bool statusAfterFlagChanges(const FolderSnapshot& made, const FolderSnapshotPtr& parent, int32_t lastUid,
                            int32_t childCount, FolderStatus& status) {
  const bool incremental = parent && parent->statusCounted() && made.parentSerial() == parent->serial() &&
                           made.keptPrefix() == parent->count() && made.count() == parent->count() &&
                           childCount >= 0 && static_cast<size_t>(childCount) == made.count();
  if (incremental) {
    FolderStatus counted = parent->status();
    counted.LastUid = lastUid;
    counted.Messages = childCount;
    bool whole = false;
    for (size_t position : made.changedPositions()) {
      const FolderMessage& before = parent->messages()[position];
      const FolderMessage& after = made.messages()[position];
      const uint32_t place = made.indexPosition(position);
      if (!after.indexed || !before.indexed || place == 0 || place != parent->indexPosition(position)) {
        whole = true;
        break;
      }
      auto bits = [](const FolderMessage& message) {
        std::string_view flags = message.flags;
        if (flags.size() > 255) flags = flags.substr(0, 255);
        uint8_t held = countedFlags(flags);
        if (message.read) held |= kCountedSeen;
        return held;
      };
      const uint8_t was = bits(before), is = bits(after);
      auto move = [was, is](uint8_t bit, int32_t& count) { count += ((is & bit) != 0) - ((was & bit) != 0); };
      move(kCountedDeleted, counted.Deleted);
      move(kCountedAnswered, counted.Answered);
      move(kCountedFlagged, counted.Flagged);
      move(kCountedRecent, counted.Recent);
      move(kCountedSeen, counted.Seen);
      if (!(is & kCountedSeen)) {
        if (counted.FirstUnseen == 0 || static_cast<int32_t>(place) < counted.FirstUnseen)
          counted.FirstUnseen = static_cast<int32_t>(place);
      } else if (!(was & kCountedSeen) && static_cast<int32_t>(place) == counted.FirstUnseen) {
        whole = true;  // the first unseen one is seen now: the next is looked for
        break;
      }
    }
    if (!whole) {
      status = counted;
      return true;
    }
  }
  return statusOfSnapshot(made, lastUid, childCount, status);
}

// Any _*.NFY flags the folder: the flag is written under this spelling,
// whole, without a look through the folder for another spelling of it. A
// notice, not mail: it does not wait for the disk.
void writeNotifyFlag(const std::string& directory) {
  const std::string notify = zv::path::join(directory, kNotifyFlagFileName);
  if (::access(notify.c_str(), F_OK) == 0) return;
  std::string temporary;
  const int fd = zv::path::createTemporaryFile(directory, ".", kNotifyFlagFileName, zv::path::kOwnerFileMode, temporary);
  if (fd < 0) return;
  const bool written = zv::path::writeAll(fd, kFlagFileText) && ::rename(temporary.c_str(), notify.c_str()) == 0;
  if (!written) ::unlink(temporary.c_str());
  ::close(fd);
}

// The files expunges set aside under temporary names, removed by one
// thread of the process in the order their changes were committed: a
// command's reply does not wait for the file system to free them.
class SetAsideRemover {
 public:
  static SetAsideRemover& instance() {
    static SetAsideRemover* remover = new SetAsideRemover;  // used until the process ends
    return *remover;
  }

  void remove(std::vector<std::string> paths) {
    worker_.post([paths = std::move(paths)] {
      for (const std::string& path : paths) ::unlink(path.c_str());
    });
  }

  void flush() { worker_.flush(); }

 private:
  SetAsideRemover() { std::atexit([] { SetAsideRemover::instance().flush(); }); }

  // Behind the commands: it yields the processor and the disk to them.
  zv::SerialWorker worker_{[] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    ::syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, ::gettid(), 3 << 13 /* IOPRIO_CLASS_IDLE */);
  }};
};

}  // namespace

void SetMailFolderStepHook(MailFolderStepHook hook) { stepHook.store(hook); }

void WaitForSetAsideRemovals() { SetAsideRemover::instance().flush(); }

void ReleaseParsedIndexes() {
  xml::ReleaseUnpinnedParsedDocuments();
  ForgetDerivedIndexData();
  std::vector<FolderSnapshotPtr> kept;
  {
    SharedSnapshots& shares = shared();
    std::lock_guard<std::mutex> guard(shares.lock);
    kept.reserve(shares.snapshots.size());
    for (const auto& [path, share] : shares.snapshots) kept.push_back(share.second);
  }
  for (const FolderSnapshotPtr& snapshot : kept) snapshot->forgetLookups();
  kept.clear();
  // What only the map holds is packed, the latest used first, while the
  // packed ones hold an eighth of what the index cache's budget lets the
  // process keep; the rest goes. The whole ones are freed after the lock
  // is let go.
  SharedSnapshots& shares = shared();
  decltype(SharedSnapshots::packed) dropped;
  std::lock_guard<std::mutex> guard(shares.lock);
  const auto useOf = [&shares](const std::string& path) {
    auto found = shares.lastUse.find(path);
    return found == shares.lastUse.end() ? uint64_t{0} : found->second;
  };
  std::vector<std::pair<uint64_t, std::string>> unheld;
  for (const auto& [path, share] : shares.snapshots)
    if (share.second.use_count() == 1) unheld.emplace_back(useOf(path), path);
  for (const auto& [path, share] : shares.packed) unheld.emplace_back(useOf(path), path);
  std::sort(unheld.begin(), unheld.end(), std::greater<>());
  size_t room = KeptSnapshotMessageLimit() / 8;
  for (const auto& [use, path] : unheld) {
    if (auto packed = shares.packed.find(path); packed != shares.packed.end()) {
      const size_t count = packed->second.second->messages.size();
      if (count <= room) {
        room -= count;
      } else {
        dropped[path] = std::move(packed->second);
        shares.packed.erase(packed);
      }
      continue;
    }
    auto whole = shares.snapshots.find(path);
    std::unique_ptr<const PackedSnapshot> packed;
    if (whole->second.second->count() <= room) packed = PackedSnapshot::of(*whole->second.second);
    if (packed) {
      room -= packed->messages.size();
      shares.packed[path] = {whole->second.first, std::move(packed)};
    }
    kept.push_back(std::move(whole->second.second));
    shares.snapshots.erase(whole);
  }
  std::erase_if(shares.lastUse, [&shares](const auto& use) {
    return !shares.snapshots.contains(use.first) && !shares.packed.contains(use.first);
  });
}

void ReleaseKeptIndexes() {
  ReleaseParsedIndexes();
  std::vector<FolderSnapshotPtr> dropped;  // freed after the lock is let go
  decltype(SharedSnapshots::packed) packed;
  {
    SharedSnapshots& kept = shared();
    std::lock_guard<std::mutex> guard(kept.lock);
    packed.swap(kept.packed);
    for (auto it = kept.snapshots.begin(); it != kept.snapshots.end();) {
      if (it->second.second.use_count() == 1) {
        dropped.push_back(std::move(it->second.second));
        it = kept.snapshots.erase(it);
      } else {
        ++it;
      }
    }
    kept.verified.clear();
  }
  ForgetAllMessageFiles();
}

size_t KeptIndexDocumentCount() { return xml::ParsedDocumentCacheEntries(); }

size_t SharedSnapshotCount() {
  SharedSnapshots& kept = shared();
  std::lock_guard<std::mutex> guard(kept.lock);
  return kept.snapshots.size() + kept.packed.size();
}

void ForgetSharedSnapshots() {
  SharedSnapshots& kept = shared();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.snapshots.clear();
  kept.packed.clear();
  kept.lastUse.clear();
}

void ForgetParsedIndexes() {
  xml::ClearParsedDocumentCache();
  SharedSnapshots& kept = shared();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.snapshots.clear();
  kept.packed.clear();
  kept.lastUse.clear();
  kept.verified.clear();
}

std::string FolderMessage::storedFlags() const {
  if (read && !hasFlag(flags, "\\SEEN")) return flags.empty() ? std::string("\\SEEN") : flags + " \\SEEN";
  return flags;
}

uint64_t FolderSnapshot::nextSerial() {
  static std::atomic<uint64_t> serials{0};
  return ++serials;
}

long FolderSnapshot::positionOf(std::string_view id) const {
  std::lock_guard<std::mutex> guard(fieldsLock_);
  if (!positions_) {
    auto positions = std::make_shared<Positions>();
    positions->reserve(messages_.size());
    for (size_t i = 0; i < messages_.size(); ++i) positions->emplace(messages_[i].id, i);
    positions_ = std::move(positions);
  }
  auto found = positions_->find(id);
  return found == positions_->end() ? -1 : static_cast<long>(found->second);
}

// A snapshot's unseen positions, or what they are worked out from: the
// parent's list and the changes that made the snapshot.
struct FolderSnapshot::UnseenList {
  bool made = false;
  std::shared_ptr<const std::vector<uint32_t>> positions;
  std::shared_ptr<UnseenList> parent;
  std::vector<size_t> removed;                    // parent positions, ascending
  std::vector<std::pair<uint32_t, bool>> changed;  // positions here, ascending; unseen now
  std::vector<uint32_t> addedUnseen;               // ascending
  unsigned depth = 0;                              // lists not made above this one
};

namespace {

// Held while unseen lists are worked out from their parents': the lists of
// one line of snapshots are made by one thread at a time.
std::mutex& unseenLock() {
  static std::mutex* lock = new std::mutex;  // used until the process ends
  return *lock;
}

// A chain of lists not made yet ends here: the next snapshot counts anew.
constexpr unsigned kUnseenChainLimit = 64;

bool unseenMessage(const FolderMessage& message) {
  return message.indexed && !message.read && !(FlagSet::systemBits(message.flags) & FlagSet::bit(SystemFlag::Seen));
}

}  // namespace

void FolderSnapshot::forgetLookups() const {
  std::shared_ptr<const Positions> positions;  // freed after the lock is let go
  std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> fields;
  std::lock_guard<std::mutex> guard(fieldsLock_);
  positions = std::move(positions_);
  fields.swap(fields_);
  std::shared_ptr<UnseenList> unseen;
  std::lock_guard<std::mutex> unseenGuard(unseenLock());
  unseen = std::move(unseen_);
}

const std::vector<size_t>& FolderSnapshot::recentPositions() const {
  std::lock_guard<std::mutex> guard(fieldsLock_);
  if (!recent_) {
    std::vector<size_t> found;
    for (size_t i = 0; i < messages_.size(); ++i)
      if (messages_[i].indexed && hasFlag(messages_[i].flags, "\\RECENT")) found.push_back(i);
    recent_ = std::move(found);
  }
  return *recent_;
}

const std::vector<uint8_t>& FolderSnapshot::flagBits() const {
  std::call_once(flagBitsMade_, [this] {
    constexpr uint8_t kRecent = FlagSet::bit(SystemFlag::Recent);
    constexpr uint8_t kSeen = FlagSet::bit(SystemFlag::Seen);
    flagBits_.resize(messages_.size());
    for (size_t i = 0; i < messages_.size(); ++i) {
      const FolderMessage& message = messages_[i];
      uint8_t bits = FlagSet::systemBits(message.flags) & static_cast<uint8_t>(~kRecent);
      if (message.read) bits |= kSeen;
      if (message.indexed) bits |= kIndexedBit;
      flagBits_[i] = bits;
    }
  });
  return flagBits_;
}

void FolderSnapshot::deriveUnseen(const FolderSnapshot& parent, const std::vector<size_t>& removed,
                                  const std::vector<size_t>& changed, size_t addedFrom) {
  std::shared_ptr<UnseenList> from;
  {
    std::lock_guard<std::mutex> guard(unseenLock());
    from = parent.unseen_;
    if (!from || (!from->made && from->depth >= kUnseenChainLimit)) return;
  }
  auto list = std::make_shared<UnseenList>();
  list->depth = from->depth + 1;
  list->removed = removed;
  list->changed.reserve(changed.size());
  for (size_t position : changed)
    if (position < addedFrom) list->changed.emplace_back(static_cast<uint32_t>(position), unseenMessage(messages_[position]));
  for (size_t i = addedFrom; i < messages_.size(); ++i)
    if (unseenMessage(messages_[i])) list->addedUnseen.push_back(static_cast<uint32_t>(i));
  list->parent = std::move(from);
  unseen_ = std::move(list);
}

std::shared_ptr<const std::vector<uint32_t>> FolderSnapshot::unseenPositions() const {
  std::lock_guard<std::mutex> guard(unseenLock());
  if (!unseen_) {
    auto list = std::make_shared<UnseenList>();
    auto positions = std::make_shared<std::vector<uint32_t>>();
    for (size_t i = 0; i < messages_.size(); ++i)
      if (unseenMessage(messages_[i])) positions->push_back(static_cast<uint32_t>(i));
    list->positions = std::move(positions);
    list->made = true;
    unseen_ = std::move(list);
  }
  if (unseen_->made) return unseen_->positions;
  // The lists not made yet, from this one up to the first that is.
  std::vector<UnseenList*> line;
  for (UnseenList* list = unseen_.get(); !list->made; list = list->parent.get()) line.push_back(list);
  for (auto at = line.rbegin(); at != line.rend(); ++at) {
    UnseenList& list = **at;
    const std::vector<uint32_t>& before = *list.parent->positions;
    auto positions = std::make_shared<std::vector<uint32_t>>();
    positions->reserve(before.size() + list.changed.size() + list.addedUnseen.size());
    size_t r = 0, c = 0;
    for (uint32_t old : before) {
      while (r < list.removed.size() && list.removed[r] < old) ++r;
      if (r < list.removed.size() && list.removed[r] == old) continue;
      const auto place = static_cast<uint32_t>(old - r);
      for (; c < list.changed.size() && list.changed[c].first < place; ++c)
        if (list.changed[c].second) positions->push_back(list.changed[c].first);
      if (c < list.changed.size() && list.changed[c].first == place) continue;  // among the changed ones
      positions->push_back(place);
    }
    for (; c < list.changed.size(); ++c)
      if (list.changed[c].second) positions->push_back(list.changed[c].first);
    positions->insert(positions->end(), list.addedUnseen.begin(), list.addedUnseen.end());
    list.positions = std::move(positions);
    list.made = true;
    list.depth = 0;
    list.parent.reset();
    // Their room goes too (assigning {} would keep it).
    list.removed = decltype(list.removed)();
    list.changed = decltype(list.changed)();
    list.addedUnseen = decltype(list.addedUnseen)();
  }
  return unseen_->positions;
}

std::atomic<uint64_t>* FolderSnapshot::fileFigures() const {
  std::call_once(figuresMade_, [this] { figures_.reset(new std::atomic<uint64_t>[messages_.size() + 1]()); });
  return figures_.get();
}

long FolderSnapshot::positionOfUid(uint32_t uid) const {
  auto at = std::lower_bound(uids_.begin(), uids_.end(), uid);
  return at == uids_.end() || *at != uid ? -1 : static_cast<long>(at - uids_.begin());
}

MailFolder::MailFolder(std::string directory)
    : directory_(std::move(directory)),
      index_(std::make_unique<STOREINDEXTYPE>()),
      pin_(std::make_unique<xml::ParsedDocumentPin>()),
      listBatches_(std::make_unique<IndexBatches>()) {
  std::memset(index_.get(), 0, sizeof(STOREINDEXTYPE));
  index_->Kind = STORE_KIND_MESSAGE;
  CopyPathField(index_->FolderDirectory, directory_);
}

MailFolder::~MailFolder() {
  StoreIndexInit(index_.get());
  // The last folder of an index too large for the cache takes its pin
  // along: the sorted view kept for it counts against the budget again.
  if (!pin_->path().empty()) {
    pin_->reset();
    TrimDerivedIndexData();
  }
}

std::unique_ptr<MailFolder> MailFolder::at(const std::string& directory) {
  const std::string resolved = zv::path::resolve(zv::path::toNative(directory));
  if (resolved.empty() || resolved.size() >= sizeof(STOREINDEXTYPE::FolderDirectory)) return nullptr;
  return std::unique_ptr<MailFolder>(new MailFolder(resolved));
}

std::unique_ptr<MailFolder> MailFolder::open(const std::string& directory, const MailFolderOptions& options) {
  std::unique_ptr<MailFolder> folder = at(directory);
  if (!folder || !folder->refresh(options)) return nullptr;
  return folder;
}

void MailFolder::forget() {
  StoreIndexRelease(index_.get());
  snapshot_.reset();
  snapshotDocument_ = nullptr;
  releasedStamp_ = FileStamp{};
}

FolderSnapshotPtr MailFolder::keptSnapshotOfFile(FileStamp& stamp) {
  if (releasedPath_.empty()) releasedPath_ = zv::path::resolve(zv::path::join(directory_, kIndexFileName));
  if (releasedPath_.empty()) return nullptr;
  stamp = StampOfPath(releasedPath_);
  if (!stamp.valid) return nullptr;
  if (snapshot_ && !index_->FolderIndex && releasedStamp_ == stamp) return snapshot_;
  SharedSnapshots& kept = shared();
  std::lock_guard<std::mutex> guard(kept.lock);
  unpackLocked(kept, releasedPath_);
  auto found = kept.snapshots.find(releasedPath_);
  if (found == kept.snapshots.end() || !(found->second.first == stamp)) return nullptr;
  return found->second.second;
}

FolderSnapshotPtr MailFolder::snapshotAfterScan(const FolderSnapshot& before, const ScannedChanges& changes) {
  const size_t elements = changes.addedBefore.size() - 1;
  if (changes.addedBefore.empty() || !before.placesExact_ || before.count() != elements) return nullptr;
  if (!changes.added.empty() && !before.uids_.empty() && changes.added.front().uid <= before.uids_.back())
    return nullptr;
  std::vector<uint32_t> goneBelow(elements + 1, 0);
  for (uint32_t place : changes.gone)
    if (place < elements) ++goneBelow[place + 1];
  for (size_t i = 1; i < goneBelow.size(); ++i) goneBelow[i] += goneBelow[i - 1];
  auto made = std::make_shared<FolderSnapshot>();
  const size_t count = elements - changes.gone.size() + changes.added.size();
  made->uids_.reserve(count);
  made->places_.reserve(count);
  const bool noneGone = changes.gone.empty();
  if (noneGone) made->messages_ = before.messages_;
  size_t skipped = 0;
  for (size_t i = 0; i < before.count(); ++i) {
    const uint32_t place = before.places_[i];
    if (place < 1 || place > elements) return nullptr;
    if (goneBelow[place] != goneBelow[place - 1]) {
      ++skipped;
      continue;
    }
    if (!noneGone) made->messages_.push_back(before.messages_[i]);
    made->uids_.push_back(before.uids_[i]);
    made->places_.push_back(place + changes.addedBefore[place - 1] - goneBelow[place - 1]);
  }
  if (skipped != changes.gone.size()) return nullptr;
  for (const ScannedChanges::Added& added : changes.added) {
    FolderMessage message;
    message.uid = added.uid;
    message.id = added.id;
    message.flags = added.flags;
    message.read = added.read;
    message.size = added.size;
    message.received = added.received;
    message.indexed = plainMessageName(message.id);
    made->uids_.push_back(added.uid);
    made->places_.push_back(added.place);
    made->messages_.push_back(std::move(message));
  }
  made->placesExact_ = true;
  if (noneGone) {
    // The messages before are the parent's at the same places.
    made->parentSerial_ = before.serial();
    made->keptPrefix_ = before.count();
    made->deriveUnseen(before, {}, {}, before.count());
    std::optional<std::vector<size_t>> parentRecent;
    {
      std::lock_guard<std::mutex> guard(before.fieldsLock_);
      parentRecent = before.recent_;
    }
    if (parentRecent) {
      for (size_t i = before.count(); i < made->messages_.size(); ++i)
        if (made->messages_[i].indexed && hasFlag(made->messages_[i].flags, "\\RECENT")) parentRecent->push_back(i);
      made->recent_ = std::move(parentRecent);
    }
  }
  if (!statusOfSnapshot(*made, changes.lastUid, static_cast<int32_t>(made->count()), made->status_)) return nullptr;
  return made;
}

bool MailFolder::takeSharedSnapshot(SnapshotUnderway* reading) {
  if (releasedPath_.empty()) releasedPath_ = zv::path::resolve(zv::path::join(directory_, kIndexFileName));
  const std::string& path = releasedPath_;
  if (path.empty()) return false;
  FileStamp stamp = StampOfPath(path);
  if (!stamp.valid) {
    releasedPath_.clear();  // looked for again once there is a file
    return false;
  }
  {
    SharedSnapshots& kept = shared();
    std::unique_lock<std::mutex> guard(kept.lock);
    unpackLocked(kept, path);
    auto found = kept.snapshots.find(path);
    if (found == kept.snapshots.end() || !(found->second.first == stamp)) {
      // A commit of this process is saving the file, or another folder is
      // reading it: the snapshot it shares in a moment is worth the wait,
      // reading the file as well is not (a large index takes hundreds of
      // megabytes for each read at once). A folder that reads it says so.
      const bool committing = kept.committing.count(path) > 0;
      if (!committing && !kept.reading.count(path)) {
        if (reading) reading->startLocked(SnapshotUnderway::Read, path);
        return false;
      }
      if (!committing) {
        guard.unlock();
        folderStep("waiting");
        guard.lock();
      }
      kept.settled.wait_for(guard, committing ? std::chrono::seconds(2) : std::chrono::seconds(30),
                            [&] { return !kept.committing.count(path) && !kept.reading.count(path); });
      guard.unlock();
      stamp = StampOfPath(path);
      guard.lock();
      unpackLocked(kept, path);
      found = kept.snapshots.find(path);
      if (!stamp.valid || found == kept.snapshots.end() || !(found->second.first == stamp)) {
        if (reading && !kept.reading.count(path)) reading->startLocked(SnapshotUnderway::Read, path);
        return false;
      }
    }
    snapshot_ = found->second.second;
  }
  snapshotDocument_ = nullptr;
  releasedStamp_ = stamp;
  // Documents too large for the cache are kept there while this folder may
  // want them (see letDocumentsGo).
  if (xml::ParsedDocumentFits(stamp))
    pin_->reset();
  else
    pin_->pin(path);
  return true;
}

void MailFolder::letDocumentsGo() {
  xml::XmlDocument* document = index_->FolderIndex;
  if (changes_ > 0 || !document || !snapshot_ || snapshotDocument_ != document ||
      snapshotVersion_ != documentVersion())
    return;
  const FileStamp* stamp = document->OriginStamp();
  const std::string* path = document->OriginPath();
  ApplyIndexCacheBudget();
  if (!stamp || !stamp->valid || !path || !document->MatchesItsFile()) return;
  if (xml::ParsedDocumentFits(*stamp)) {
    pin_->reset();
  } else if (!pin_->pin(*path)) {
    return;  // a cache that keeps nothing: the folder keeps its documents
  }
  releasedStamp_ = *stamp;
  // The sorted view goes with it, under the file as it is now (a saved
  // change gave the file a new stamp since the view was kept).
  if (index_->SortedIndex) KeepSortedView(document, index_->SortedIndex, index_->IndexLength);
  StoreIndexRelease(index_.get());
  snapshotDocument_ = nullptr;
}

bool MailFolder::holdDocuments() {
  if (index_->FolderIndex) return true;
  releasedStamp_ = FileStamp{};
  return load(true) && index_->FolderIndex;
}

bool MailFolder::hasIndex() const { return zv::path::exists(zv::path::join(directory_, kIndexFileName)); }

int MailFolder::openIndex() {
  const int opened = StoreIndex_Open(index_.get(), ZV_STOREINDEX_CACHED);
  // A document read anew may sit where the last one did: the snapshot goes.
  if (opened != 2) {
    snapshot_.reset();
    snapshotDocument_ = nullptr;
  }
  return opened;
}

bool MailFolder::load(bool documents, bool justScanned) {
  // Without documents, the snapshot stands while the file is unchanged;
  // another folder's snapshot of the same file serves as well.
  SnapshotUnderway reading;
  if (!documents && !index_->FolderIndex && takeSharedSnapshot(&reading)) return true;
  releasedStamp_ = FileStamp{};
  if (reading.started()) folderStep("reading");
  int opened = openIndex();
  if (opened == 1 && !justScanned && index_->FolderIndex && namesMissingFiles(directory_, index_->FolderIndex)) {
    StoreLog(8, "MailFolder::Index of folder %s names missing files: rescanning", directory_.c_str());
    ScanFolders(directory_.c_str(), 0, 0);
    opened = openIndex();
  }
  if (!opened || !index_->FolderIndex) {
    forget();
    return false;
  }
  // The folders waiting for this read take its snapshot.
  if (reading.started()) snapshot();
  return true;
}

bool MailFolder::refresh(const MailFolderOptions& options) {
  // Opened: what a killed writer left goes first (a change of the folder
  // under way clears it itself, under its lock).
  // The store's change flag, taken by its name: the listing the scan reads
  // after it holds every file written before it, and the work files the
  // tidy looks for too. Other flags (and other spellings) are looked for by
  // a listing of flags, or in the scan's.
  const bool flagTaken =
      options.checkFlags && ::unlink(zv::path::join(directory_, kDirtyFlagFileName).c_str()) == 0;
  const bool tidyInScan = !tidied_ && changes_ == 0 && flagTaken;
  if (!tidied_ && changes_ == 0) {
    tidied_ = true;
    if (!tidyInScan) TidyFolderWorkFiles(directory_);
  }
  bool rescan = false;
  if (!options.deliveredCounters.empty() &&
      TakeDeliveredCount(options.deliveredCounters, static_cast<std::string*>(nullptr)) > 0)
    rescan = true;
  if (flagTaken || (options.checkFlags && ClearDirtyFlags(directory_, 0))) rescan = true;
  // What a scan makes waits in the cache for the load below, however large.
  xml::ParsedDocumentPin scanning;
  if (rescan) {
    const std::string path = zv::path::join(directory_, kIndexFileName);
    const std::string resolved = zv::path::resolve(path);
    scanning.pin(resolved.empty() ? path : resolved);
  }
  // The list of the index file as it is now, when the process keeps one:
  // the scan tells what it changed, and the list of the file it leaves is
  // made from it instead of from the file.
  FolderSnapshotPtr before;
  FileStamp beforeStamp;
  if (rescan) before = keptSnapshotOfFile(beforeStamp);
  ScannedChanges changes;
  changes.sweepWorkFiles = tidyInScan;
  // The list of the index file says what it holds: a file whose document
  // the process does not keep is not read for the scan, and a scan that
  // reads it takes the IDs and sizes from the list.
  bool appended = false;
  KnownIndex known;
  bool plain = false;
  if (before && before->placesExact_ && !before->messages_.empty()) {
    known.stamp = beforeStamp;
    known.ids.resize(before->count());
    known.sizes.resize(before->count());
    std::vector<char> placed(before->count(), 0);
    plain = true;
    for (size_t i = 0; i < before->count() && plain; ++i) {
      const uint32_t place = before->places_[i];
      plain = place >= 1 && place <= before->count() && !placed[place - 1] && before->messages_[i].indexed;
      if (!plain) break;
      placed[place - 1] = 1;
      known.ids[place - 1] = before->messages_[i].id;
      known.sizes[place - 1] = before->messages_[i].size;
    }
    known.highestUid = std::max(before->lastUid(), before->uids_.empty() ? 0u : before->uids_.back());
    appended = plain && !xml::ParsedDocumentKept(releasedPath_, beforeStamp) &&
               AppendToChangedFolder(directory_.c_str(), options.clientSocket, options.takenRecent, known, &changes);
  }
  // The flags and counters say only that files came or went.
  bool scanned = rescan && (appended || (ScanChangedFolder(directory_.c_str(), options.clientSocket,
                                                           options.takenRecent, &changes, plain ? &known : nullptr) == 1 &&
                                         LastScanCompleted()));
  // A flag the scan's listing held: taken with what it stands for.
  if (flagTaken && changes.flagsListed && ClearDirtyFlags(directory_, 0)) {
    changes.complete = false;
    scanned = ScanChangedFolder(directory_.c_str(), options.clientSocket, options.takenRecent) == 1 &&
              LastScanCompleted();
  }
  if (scanned && before && changes.complete && changes.loaded == beforeStamp)
    if (FolderSnapshotPtr after = snapshotAfterScan(*before, changes)) share(releasedPath_, changes.saved, after);
  if (!load(false, scanned)) return false;
  FolderSnapshotPtr now = snapshot();
  if (!now) return false;
  // The counts, as a commit puts them: not waited for on the disk.
  // (Those of a snapshot this folder put in place already stand.)
  if (now->serial() != statusSerial_) {
    FolderStatusReplacement status;
    if (status.Prepare(directory_, now->status()) && status.Commit() == 1) statusSerial_ = now->serial();
  }
  letDocumentsGo();
  // The scan's index batch on the disk before the folder is answered from.
  if (changes.indexSynced.valid() && !changes.indexSynced.get()) {
    StoreLog(8, "MailFolder::The index of folder %s could not be synced", directory_.c_str());
    return false;
  }
  return true;
}

uint64_t MailFolder::documentVersion() const {
  return index_->FolderIndex->Version() + (index_->SortedIndex ? index_->SortedIndex->Version() << 32 : 0);
}

bool MailFolder::rescan() { return ScanFolders(directory_.c_str(), 0, 0) == 1 && load(); }

FolderSnapshotPtr MailFolder::snapshot() {
  // Without documents the snapshot is the one the last refresh found, as
  // with them: only a refresh looks at the file again.
  if (!index_->FolderIndex && snapshot_ && releasedStamp_.valid) return snapshot_;
  if (!index_->FolderIndex && !load()) return nullptr;
  if (!index_->FolderIndex) return snapshot_;
  if (FolderSnapshotPtr kept = heldSnapshot()) return kept;
  snapshot_ = buildSnapshot();
  snapshotDocument_ = index_->FolderIndex;
  snapshotVersion_ = documentVersion();
  return snapshot_;
}

FolderSnapshotPtr MailFolder::heldSnapshot() const {
  if (snapshot_ && index_->FolderIndex && snapshotDocument_ == index_->FolderIndex &&
      snapshotVersion_ == documentVersion())
    return snapshot_;
  return nullptr;
}

void MailFolder::keepShared(const FolderSnapshotPtr& snapshot) {
  xml::XmlDocument* document = index_->FolderIndex;
  const FileStamp* stamp = document->OriginStamp();
  const std::string* path = document->OriginPath();
  if (!stamp || !path || !document->MatchesItsFile()) return;
  SharedSnapshots& kept = shared();
  // A snapshot of an older file than the one kept (read before another
  // session saved) does not take the newer one's place, unless the file is
  // that older one again.
  bool olderThanKept;
  {
    std::lock_guard<std::mutex> guard(kept.lock);
    unpackLocked(kept, *path);
    auto found = kept.snapshots.find(*path);
    olderThanKept = found != kept.snapshots.end() && !(found->second.first == *stamp);
  }
  if (olderThanKept && !(StampOfPath(*path) == *stamp)) return;
  share(*path, *stamp, snapshot);
}

void MailFolder::share(const std::string& path, const FileStamp& stamp, const FolderSnapshotPtr& snapshot) {
  SharedSnapshots& kept = shared();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (kept.snapshots.size() >= 256) kept.snapshots.clear();
  if (kept.snapshots.size() + kept.packed.size() >= 256) kept.packed.clear();
  kept.packed.erase(path);
  kept.snapshots[path] = {stamp, snapshot};
  kept.lastUse[path] = ++kept.uses;
  // Lists that only this map holds are bounded by the index cache budget;
  // one that a folder uses costs nothing more here.
  const size_t limit = KeptSnapshotMessageLimit();
  size_t unheld = 0;
  for (const auto& entry : kept.snapshots)
    if (entry.second.second.use_count() == 1) unheld += entry.second.second->count();
  for (const auto& entry : kept.packed) unheld += entry.second.second->messages.size();
  for (auto it = kept.packed.begin(); unheld > limit && it != kept.packed.end();) {
    unheld -= std::min(unheld, it->second.second->messages.size());
    it = kept.packed.erase(it);
  }
  for (auto it = kept.snapshots.begin(); unheld > limit && it != kept.snapshots.end();) {
    if (it->second.second.use_count() == 1 && it->first != path) {
      unheld -= std::min(unheld, it->second.second->count());
      it = kept.snapshots.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// What a snapshot keeps of a message's element.
void readElementFields(xml::XmlNode* element, FolderMessage& message) {
  message.indexed = plainMessageName(message.id);
  bool flags = false, read = false, received = false, size = false;
  for (xml::XmlNode* child = xml::FirstChildElement(element); child && !(flags && read && received && size);
       child = xml::NextSiblingElement(child)) {
    if (!flags && xml::IsElementNamed(child, "FLAGSTATUS")) {
      message.flags = childText(child);
      flags = true;
    } else if (!read && xml::IsElementNamed(child, "READ")) {
      message.read = textEquals(child, "1");
      read = true;
    } else if (!received && xml::IsElementNamed(child, "RECEIVED")) {
      message.received = childText(child);
      received = true;
    } else if (!size && xml::IsElementNamed(child, "SIZE")) {
      message.size = std::strtoull(childText(child).c_str(), nullptr, 10);
      size = true;
    }
  }
}

}  // namespace

FolderSnapshotPtr MailFolder::buildSnapshot() {
  STOREINDEXTYPE* index = index_.get();
  xml::XmlDocument* document = index->FolderIndex;
  const FileStamp* stamp = document->OriginStamp();
  const std::string* path = document->OriginPath();
  const bool shareable = stamp && path && document->MatchesItsFile();
  if (shareable) {
    SharedSnapshots& kept = shared();
    std::lock_guard<std::mutex> guard(kept.lock);
    unpackLocked(kept, *path);
    auto found = kept.snapshots.find(*path);
    if (found != kept.snapshots.end() && found->second.first == *stamp) return found->second.second;
  }
  auto made = std::make_shared<FolderSnapshot>();
  xml::XmlDocument* view = index->SortedIndex;
  static const std::vector<xml::XmlNode*> none;
  const std::vector<xml::XmlNode*>& sortedEntries = view ? view->Elements() : none;
  const std::vector<xml::XmlNode*>& elements = document->Elements();
  const bool ascending = document->ElementsAscendById();
  const size_t count = sortedEntries.size();
  made->messages_.resize(count);
  made->places_.resize(count);
  made->uids_.resize(count);
  // Read on a few threads in a large folder: each entry names its element
  // by place, which new elements before it may have moved on since the view
  // was made; an element not at its place is found by halving (the index is
  // in ID order), or looked up by ID after.
  std::vector<size_t> byId;
  std::mutex byIdLock;
  // Every entry named its element by place and counted its own place: the
  // view is marked as this snapshot's (see expunge). Every entry's element
  // was found: the places are the elements' ones.
  std::atomic<bool> allFound{true};
  std::atomic<bool> inOrder{view != nullptr && view != document};
  auto read = [&](size_t from, size_t to) {
    std::vector<size_t> unplaced;
    bool ordered = true;
    char number[16];
    for (size_t i = from; i < to; ++i) {
      xml::XmlNode* sorted = sortedEntries[i];
      FolderMessage& message = made->messages_.change(i);
      uint32_t& place = made->places_[i];
      std::string_view text;
      if (xml::AttributeUtf8(sorted, "ID", text)) message.id = std::string(text);
      if (xml::AttributeUtf8(sorted, "UID", text)) message.uid = decimalUid(text);
      if (xml::AttributeUtf8(sorted, "IDX", text)) place = decimalUid(text);
      if (ordered) {
        const char* end = std::to_chars(number, number + sizeof number, static_cast<uint32_t>(i + 1)).ptr;
        ordered = xml::AttributeUtf8(sorted, "SEQ", text) &&
                  text == std::string_view(number, static_cast<size_t>(end - number));
      }
      made->uids_[i] = message.uid;
      if (message.id.empty()) {
        ordered = false;
        allFound = false;
        continue;
      }
      xml::XmlNode* element = place >= 1 && place <= elements.size() ? elements[place - 1] : nullptr;
      std::string_view elementId;
      if (!element || !xml::AttributeUtf8(element, "ID", elementId) || elementId != message.id) {
        element = nullptr;
        ordered = false;
        if (ascending) {
          const auto at = std::lower_bound(elements.begin(), elements.end(), std::string_view(message.id),
                                           [](xml::XmlNode* e, std::string_view id) {
                                             std::string_view own;
                                             xml::AttributeUtf8(e, "ID", own);
                                             return own < id;
                                           });
          if (at != elements.end() && xml::AttributeUtf8(*at, "ID", elementId) && elementId == message.id) {
            element = *at;
            place = static_cast<uint32_t>(at - elements.begin()) + 1;
          }
        }
      }
      if (element)
        readElementFields(element, message);
      else
        unplaced.push_back(i);
    }
    if (!ordered) inOrder = false;
    if (unplaced.empty()) return;
    std::lock_guard<std::mutex> guard(byIdLock);
    byId.insert(byId.end(), unplaced.begin(), unplaced.end());
  };
  forRanges(count, read);
  for (size_t i : byId) {
    FolderMessage& message = made->messages_.change(i);
    xml::XmlNode* element = document->ElementById(message.id);
    if (!element) {
      allFound = false;
      continue;
    }
    readElementFields(element, message);
    const auto at = std::find(elements.begin(), elements.end(), element);
    if (at != elements.end())
      made->places_[i] = static_cast<uint32_t>(at - elements.begin()) + 1;
    else
      allFound = false;
  }
  made->placesExact_ = allFound && count == elements.size();
  // Counted from the snapshot when it knows every message's place, rather
  // than from the document's texts again.
  made->statusCounted_ = statusOfSnapshot(*made, static_cast<int32_t>(GetLastUid(document)),
                                          xml::CountChildNodes(document->DocumentElement()), made->status_);
  if (!made->statusCounted_) ComputeFolderStatus(document, &made->status_);
  if (inOrder && count == elements.size()) view->SetMark(made->serial());
  FolderSnapshotPtr result = std::move(made);
  if (shareable) keepShared(result);
  return result;
}

std::shared_ptr<const std::vector<std::string>> MailFolder::fieldTexts(const std::string& field) {
  FolderSnapshotPtr now = snapshot();
  if (!now) return std::make_shared<const std::vector<std::string>>();
  {
    std::lock_guard<std::mutex> guard(now->fieldsLock_);
    auto found = now->fields_.find(field);
    if (found != now->fields_.end()) return found->second;
  }
  // The texts come from the documents, read by one folder at a time.
  std::unique_lock<std::mutex> making(now->fieldsMaking_);
  {
    std::lock_guard<std::mutex> guard(now->fieldsLock_);
    auto found = now->fields_.find(field);
    if (found != now->fields_.end()) return found->second;
  }
  const bool held = index_->FolderIndex != nullptr;
  if (!holdDocuments()) return std::make_shared<const std::vector<std::string>>();
  FolderSnapshotPtr current = snapshot();
  if (!current) return std::make_shared<const std::vector<std::string>>();
  std::shared_ptr<const std::vector<std::string>> result = textsOf(current, field);
  making.unlock();
  if (!held) letDocumentsGo();
  return result;
}

std::shared_ptr<const std::vector<std::string>> MailFolder::textsOf(const FolderSnapshotPtr& now,
                                                                    const std::string& field) {
  std::lock_guard<std::mutex> guard(now->fieldsLock_);
  auto found = now->fields_.find(field);
  if (found != now->fields_.end()) return found->second;
  auto texts = std::make_shared<std::vector<std::string>>(now->count());
  STOREINDEXTYPE* index = index_.get();
  xml::XmlDocument* view = index->SortedIndex;
  const int count = view ? view->ElementCount() : 0;
  for (int i = 0; i < count && static_cast<size_t>(i) < texts->size(); ++i) {
    const FolderMessage& message = now->messages()[static_cast<size_t>(i)];
    if (!message.indexed) continue;
    if (xml::XmlNode* element = elementOfSorted(index, view->ElementAt(i), message.id))
      (*texts)[static_cast<size_t>(i)] = ChildText(element, field.c_str());
  }
  std::shared_ptr<const std::vector<std::string>> result = std::move(texts);
  now->fields_.emplace(field, result);
  return result;
}

std::string MailFolder::messagePath(std::string_view id) const {
  if (!plainMessageName(id)) return {};
  return zv::path::join(directory_, id);
}

uint32_t MailFolder::uidValidity() const {
  const uint32_t key = FolderCreationKey(directory_);
  return key ? key : 1;
}

// -- changes ----------------------------------------------------------------

MailFolder::Change::Change(MailFolder& folder)
    : folder_(folder), lock_(std::make_unique<IndexLockHandle>()), journal_(std::make_unique<ExpungeJournal>()) {
  ++folder_.changes_;
}

MailFolder::Change::~Change() {
  end();
  // A scan takes the lock itself.
  if (committed_ && rescan_) ScanFolders(folder_.directory_.c_str(), 0, 0);
}

void MailFolder::Change::end() {
  if (ended_) return;
  ended_ = true;
  removeExpunged();
  freeUnlinked();
  --folder_.changes_;
  // What was not committed is not kept: the folder reads its file again.
  if (!committed_ && changed_) {
    folder_.forget();
  } else if (locked_ && loaded_ && folder_.changes_ == 0 && folder_.index_->FolderIndex &&
             folder_.index_->FolderIndex->MatchesItsFile()) {
    // Documents that are the file go to the process's caches while the lock
    // still keeps the file so, with the snapshot made of them: the next
    // change of any session here takes them up instead of reading the file.
    folder_.snapshot();
    folder_.letDocumentsGo();
  }
  if (listFd_ >= 0) ::close(listFd_);
  listFd_ = -1;
  if (locked_) ReleaseIndexLock(zv::path::join(folder_.directory_, kIndexLockFileName), 1, lock_.get());
  locked_ = false;
}

bool MailFolder::Change::lock() {
  if (!locked_ && !lockTried_) {
    lockTried_ = true;
    // The lock file the folder's changes took before is taken again
    // without resolving the folder's name for it.
    const std::string named = zv::path::join(folder_.directory_, kIndexLockFileName);
    lock_->named = named;
    lock_->path = folder_.lockFile_;
    locked_ = AcquireIndexLock(named, 1, lock_.get()) == 1;
    folder_.lockFile_ = locked_ ? lock_->path : std::string();
  }
  return locked_;
}

bool MailFolder::Change::loaded() {
  if (loaded_) return true;
  if (!lock()) return false;
  // Never a scan under the lock: a folder without an index is only ever
  // told by its dirty flag.
  if (!lockedStamp_.valid && !zv::path::exists(zv::path::join(folder_.directory_, kIndexFileName))) return false;
  STOREINDEXTYPE* index = folder_.index_.get();
  folder_.releasedStamp_ = FileStamp{};
  loaded_ = folder_.openIndex() != 0 && index->FolderIndex && index->SortedIndex;
  // An expunge a killed writer left half done is finished against the
  // index as saved, before anything else changes it.
  if (loaded_ && hasJournal())
    FinishExpungeJournal(folder_.directory_,
                         [index](std::string_view id) { return index->FolderIndex->ElementById(id) != nullptr; });
  // Documents read again: the snapshot they match (shared while the file
  // is unchanged) is what the flag changes are counted against.
  if (loaded_ && !folder_.snapshot_) folder_.snapshot();
  if (loaded_ && list_ && !flagChanges_.empty()) {
    // What changed on the list changes in the documents too.
    for (const FlagChange& change : flagChanges_)
      if (xml::XmlNode* element =
              index->FolderIndex->ElementById(list_->messages_[static_cast<size_t>(change.position)].id))
        editFlags(index->FolderIndex, element, change.flags, change.read);
    base_.reset();
    flagChanges_.clear();
    structural_ = true;
  }
  listElements_.clear();
  list_.reset();
  if (loaded_ && listExpunged_) {
    // What was expunged from the list goes from the documents too.
    listExpunged_ = false;
    expungeBase_.reset();
    expungedPositions_.clear();
    resort_ = true;
    for (const std::string& id : expunged_) {
      if (xml::XmlNode* element = index->FolderIndex->ElementById(id)) {
        ForgetRemovedNode(index, element);
        xml::UnlinkNode(element);
        unlinked_.push_back(element);
      }
    }
  }
  return loaded_;
}

bool MailFolder::Change::hasJournal() {
  // Under the lock only this change writes one.
  if (!journalLooked_) journalFound_ = HasExpungeJournal(folder_.directory_);
  journalLooked_ = true;
  return journalFound_;
}

bool MailFolder::Change::onList() {
  if (list_) return true;
  if (loaded_ || listTried_ || changed_) return false;
  listTried_ = true;
  MailFolder& folder = folder_;
  if (folder.index_->FolderIndex || !folder.snapshot_ || !folder.releasedStamp_.valid || !lock()) return false;
  // A killed expunge is finished on the documents first.
  if (hasJournal()) return false;
  FileStamp stamp;
  FolderSnapshotPtr listed = folder.keptSnapshotOfFile(stamp);
  lockedStamp_ = stamp;
  // Documents the process keeps of the file serve as cheaply.
  if (!listed || !listed->placesExact_ || xml::ParsedDocumentKept(folder.releasedPath_, stamp)) return false;
  // Each element of the file is one message of the list.
  std::vector<char> placed(listed->count(), 0);
  for (size_t i = 0; i < listed->count(); ++i) {
    const uint32_t place = listed->places_[i];
    if (place < 1 || place > listed->count() || placed[place - 1] || !listed->messages_[i].indexed) return false;
    placed[place - 1] = 1;
  }
  list_ = std::move(listed);
  listStamp_ = stamp;
  return true;
}

FolderSnapshotPtr MailFolder::Change::snapshot() {
  if (!changed_ && onList()) return list_;
  if (!loaded()) return nullptr;
  return folder_.snapshot();
}

bool MailFolder::Change::setFlags(std::string_view id, const FlagSet& flagSet, std::optional<bool> read) {
  // The index keeps the flags as their text.
  const std::string flags = flagSet.text();
  // On the list while nothing else changed there: the element's bytes read
  // from the file, changed, and appended at the commit.
  // Past a sixteenth of the folder's messages, one parse of the index costs
  // less than a read of each element (and a batch of more than half the
  // file is not appended anyway): the rest goes on with the documents.
  const auto fewOnList = [this] { return flagChanges_.size() < std::max(kListChangesLeast, list_->count() / 16); };
  if (!loaded_ && expunged_.empty() && (list_ || (!changed_ && onList())) && fewOnList()) {
    const long position = listPositionOf(id);
    if (position < 0) return false;  // the list names every element
    if (setFlagsOnList(static_cast<size_t>(position), flags, read)) return true;
  }
  if (!loaded()) return false;
  STOREINDEXTYPE* index = folder_.index_.get();
  xml::XmlNode* element = index->FolderIndex->ElementById(id);
  if (!element) return false;
  // A flag changed after an expunge: the next snapshot is read from the index.
  expungeBase_.reset();
  if (!structural_) {
    // The first change remembers the snapshot of the index as it was.
    if (!base_ && flagChanges_.empty()) base_ = folder_.heldSnapshot();
    const long position = base_ ? base_->positionOf(id) : -1;
    if (position < 0)
      structural_ = true;
    else
      flagChanges_.push_back({position, flags, read});
  }
  if (editFlags(index->FolderIndex, element, flags, read)) changed_ = true;
  return true;
}

long MailFolder::Change::listPositionOf(std::string_view id) {
  // A few look-ups walk the list: its table of IDs costs more to build
  // (the process's release of what it keeps let it go).
  constexpr int kWalks = 8;
  bool tabled = false;
  {
    std::lock_guard<std::mutex> guard(list_->fieldsLock_);
    tabled = list_->positions_ != nullptr;
  }
  if (tabled || ++listWalks_ > kWalks) return list_->positionOf(id);
  const FolderMessages& messages = list_->messages_;
  for (size_t i = 0; i < messages.size(); ++i)
    if (messages[i].id == id) return static_cast<long>(i);
  return -1;
}

bool MailFolder::Change::setFlagsOnList(size_t position, const std::string& flags, std::optional<bool> read) {
  const FolderMessage& message = list_->messages_[position];
  // The element as the file holds it, or as an earlier change of this one
  // left it.
  std::string text;
  auto edited = listElements_.find(position);
  if (edited != listElements_.end()) {
    text = edited->second;
  } else {
    if (listFd_ == -1) {
      // Written at the commit through the same descriptor.
      listFd_ = ::open(folder_.releasedPath_.c_str(), O_RDWR | O_CLOEXEC);
      if (listFd_ >= 0 && !(StampOfDescriptor(listFd_) == listStamp_)) {
        ::close(listFd_);
        listFd_ = -2;  // not the listed file: not looked at again
      }
    }
    if (listFd_ < 0) return false;
    if (!listBatchElements_) listBatchElements_ = std::make_unique<BatchElements>();
    text = ReadIndexElement(listFd_, listStamp_, message.id, list_->places_[position] - 1, list_->count(),
                            folder_.listBatches_.get(), listBatchElements_.get());
    if (text.empty()) return false;
  }
  // Read into a document of its own and changed there as in the index, so
  // that it is written as a save of the index writes it.
  xml::XmlDocumentRef scratch(xml::XmlDocument::Create());
  if (!scratch || !scratch->LoadText("<BASEELEMENT>" + text + "</BASEELEMENT>")) return false;
  xml::XmlNode* element = xml::FirstChildElement(scratch->DocumentElement());
  std::string_view id, uid;
  if (!element || xml::NextSiblingElement(element) || !xml::AttributeUtf8(element, "ID", id) || id != message.id ||
      !xml::AttributeUtf8(element, "UID", uid) || decimalUid(uid) != message.uid)
    return false;
  if (edited == listElements_.end()) {
    // The element the list was made of.
    FolderMessage found;
    found.id = message.id;
    readElementFields(element, found);
    if (std::tie(found.flags, found.read, found.size, found.received, found.indexed) !=
        std::tie(message.flags, message.read, message.size, message.received, message.indexed))
      return false;
  }
  base_ = list_;
  flagChanges_.push_back({static_cast<long>(position), flags, read});
  if (!editFlags(scratch.get(), element, flags, read)) return true;
  const std::string saved = scratch->SaveText();
  const size_t from = saved.find("<ELEMENT"), to = saved.rfind("</ELEMENT>");
  if (from == std::string::npos || to == std::string::npos || to < from) return false;
  listElements_[position] = saved.substr(from, to + std::string_view("</ELEMENT>").size() - from);
  changed_ = true;
  return true;
}

std::vector<ExpungedMessage> MailFolder::Change::expunge(size_t limit) {
  std::vector<ExpungedMessage> removed;
  if (!changed_ && onList()) {
    // The marks and IDs are the list's; an ID a record cannot carry as it
    // is leaves the work to the documents.
    std::vector<size_t> positions;
    bool plain = true;
    for (size_t i = 0; i < list_->count() && positions.size() < limit && plain; ++i) {
      const FolderMessage& message = list_->messages_[i];
      if (!hasFlag(message.flags, "\\DELETED")) continue;
      plain = zv::IsAscii(message.id) && plainMessageName(message.id);
      positions.push_back(i);
    }
    if (positions.empty() && plain) return removed;
    if (plain) {
      for (size_t k = 0; k < positions.size(); ++k) {
        const FolderMessage& message = list_->messages_[positions[k]];
        removed.push_back({static_cast<uint32_t>(positions[k] + 1 - k), message.id});
        expunged_.push_back(message.id);
      }
      expungeBase_ = list_;
      expungedPositions_ = std::move(positions);
      listExpunged_ = changed_ = structural_ = true;
      return removed;
    }
  }
  if (!loaded()) return removed;
  STOREINDEXTYPE* index = folder_.index_.get();
  xml::XmlDocument* document = index->FolderIndex;
  xml::XmlDocument* view = index->SortedIndex;
  const int count = view->ElementCount();
  // A change that has changed nothing yet reads the marks from the folder's
  // snapshot, whose messages are the view's, place for place.
  FolderSnapshotPtr base;
  if (!changed_ && !structural_ && flagChanges_.empty()) {
    base = folder_.snapshot();
    if (base && base->count() != static_cast<size_t>(count)) base.reset();
  }
  struct Marked {
    xml::XmlNode* element;
    size_t place;  // 0-based in the view
    ExpungedMessage message;
  };
  std::vector<Marked> marked;
  // Every marked element was at its place in the snapshot.
  bool placed = base != nullptr;
  for (int i = 0; i < count && marked.size() < limit; ++i) {
    std::string_view id;
    if (base) {
      const FolderMessage& message = base->messages()[static_cast<size_t>(i)];
      if (!message.indexed || !hasFlag(message.flags, "\\DELETED")) continue;
      id = message.id;
    } else if (!xml::AttributeUtf8(view->ElementAt(i), "ID", id) || !plainMessageName(id)) {
      continue;
    }
    // The snapshot's place of the element first (the view's may lag behind
    // elements added before it), checked against its ID.
    xml::XmlNode* element = nullptr;
    if (base) {
      const uint32_t place = base->indexPosition(static_cast<size_t>(i));
      std::string_view at;
      element = place >= 1 ? document->ElementAt(static_cast<int>(place) - 1) : nullptr;
      if (element && (!xml::AttributeUtf8(element, "ID", at) || at != id)) element = nullptr;
    }
    if (!element) {
      placed = false;
      element = elementOfSorted(index, view->ElementAt(i), id);
    }
    if (!element || (!base && !hasFlag(ChildText(element, "FLAGSTATUS"), "\\DELETED"))) continue;
    // Each removal renumbers the messages after it.
    const auto number = static_cast<uint32_t>(i + 1 - marked.size());
    marked.push_back({element, static_cast<size_t>(i), {number, std::string(id)}});
  }
  if (marked.empty()) return removed;
  // The view is brought up to date in place (what a new sort would build)
  // when it is a document of its own that no other record holds and its
  // entries are the snapshot's messages, each counting its own place. The
  // snapshot was made of these documents (or of the file they were read
  // from), so its places in the index are the elements' ones: only the
  // view is read here, not the index's elements spread over the memory;
  // and not even the view when it is marked as this snapshot's (the view
  // the snapshot was read from, or the one the commit that made the
  // snapshot brought up to date), whose places are the snapshot's.
  std::vector<xml::XmlNode*> entries;
  std::vector<uint32_t> shown;  // each entry's IDX as it reads now
  bool inPlace = placed && view != document && view->UseCount() <= 2 && document->ElementCount() == count;
  if (inPlace && view->Mark() == base->serial()) {
    entries = view->Elements();
    shown.assign(base->places_.begin(), base->places_.end());
  } else if (inPlace) {
    // The positions of both documents are built (ElementCount above), so
    // the check only reads them.
    entries.assign(static_cast<size_t>(count), nullptr);
    shown.assign(static_cast<size_t>(count), 0);
    inPlace = holdsInRanges(static_cast<size_t>(count), [&](size_t from, size_t to) {
      char number[16];
      for (size_t i = from; i < to; ++i) {
        const FolderMessage& message = base->messages()[i];
        const uint32_t place = base->indexPosition(i);
        if (!message.indexed || place < 1 || place > static_cast<uint32_t>(count)) return false;
        xml::XmlNode* entry = view->ElementAt(static_cast<int>(i));
        std::string_view text;
        if (!xml::AttributeUtf8(entry, "ID", text) || text != message.id) return false;
        const char* end = std::to_chars(number, number + sizeof number, static_cast<uint32_t>(i + 1)).ptr;
        if (!xml::AttributeUtf8(entry, "SEQ", text) || text != std::string_view(number, static_cast<size_t>(end - number)))
          return false;
        if (xml::AttributeUtf8(entry, "IDX", text)) shown[i] = decimalUid(text);
        entries[i] = entry;
      }
      return true;
    });
  }
  if (inPlace) {
    // No element named twice.
    std::vector<bool> named(static_cast<size_t>(count), false);
    for (size_t i = 0; i < entries.size() && inPlace; ++i) {
      const uint32_t place = base->indexPosition(i);
      inPlace = place >= 1 && place <= static_cast<uint32_t>(count) && !named[place - 1];
      if (inPlace) named[place - 1] = true;
    }
  }

  std::vector<uint32_t> removedPlaces;  // 1-based in the index, of the removed elements
  for (Marked& mark : marked) {
    if (inPlace) {
      removedPlaces.push_back(base->indexPosition(mark.place));
      xml::XmlNode* entry = entries[mark.place];
      entries[mark.place] = nullptr;
      ForgetRemovedNode(index, entry);
      xml::UnlinkNode(entry);
      unlinked_.push_back(entry);
    }
    ForgetRemovedNode(index, mark.element);
    xml::UnlinkNode(mark.element);
    unlinked_.push_back(mark.element);
    expunged_.push_back(mark.message.id);
    removed.push_back(std::move(mark.message));
  }
  changed_ = true;
  structural_ = true;
  if (!inPlace) {
    resort_ = true;
    expungeBase_.reset();
    return removed;
  }
  // The entries that stay: places in the index and in the view closed up.
  std::sort(removedPlaces.begin(), removedPlaces.end());
  uint32_t sequence = 0;
  char number[16];
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    ++sequence;
    const uint32_t was = base->indexPosition(i);
    const uint32_t now = was - placesBelow(removedPlaces, was);
    if (shown[i] != now) {
      const char* end = std::to_chars(number, number + sizeof number, now).ptr;
      xml::SetAttributeUtf8(entries[i], "IDX", std::string_view(number, static_cast<size_t>(end - number)));
    }
    if (sequence != i + 1) xml::SetAttributeUtf8(entries[i], "SEQ", std::to_string(sequence));
  }
  index->IndexLength = static_cast<int32_t>(sequence);
  viewEdited_ = true;
  expungeBase_ = std::move(base);
  for (const Marked& mark : marked) expungedPositions_.push_back(mark.place);
  return removed;
}

bool MailFolder::Change::add(const std::string& fileName, bool now) {
  if (!plainMessageName(fileName)) return false;
  NewMessageAnnouncement chosen = ChooseNewMessageAnnouncement(folder_.directory_);
  if (now && chosen != NewMessageAnnouncement::Indexed &&
      ::access(zv::path::join(folder_.directory_, kDirtyFlagFileName).c_str(), F_OK) != 0)
    chosen = NewMessageAnnouncement::Indexed;
  switch (chosen) {
    case NewMessageAnnouncement::Indexed:
      if (loaded()) {
        STOREINDEXTYPE* index = folder_.index_.get();
        // Nothing else changed yet: the commit's snapshot is the folder's
        // with the new messages after its own.
        if (!structural_ && !base_ && flagChanges_.empty() && !changed_) base_ = folder_.heldSnapshot();
        // Whether the view is the snapshot's before the first new entry.
        if (base_ && added_.empty() && !structural_)
          viewMarked_ = index->SortedIndex && index->SortedIndex->Mark() == base_->serial();
        if (StoreIndex_InsertItem(index, fileName.c_str(), 1) == 1) {
          changed_ = true;
          xml::XmlNode* element = index->IndexNode;
          std::string_view uid;
          if (element && xml::AttributeUtf8(element, "UID", uid)) indexedUids_[fileName] = decimalUid(uid);
          if (takenRecent_ && element) {
            if (xml::XmlNode* status = xml::FirstChildElement(element, "FLAGSTATUS")) {
              const std::string flags = childText(status);
              const std::string kept = FlagWordsWithoutRecent(flags);
              if (kept != flags) xml::SetText(status, kept);
            }
            takenRecent_->push_back(static_cast<uint32_t>(index->LastUID));
          }
          xml::XmlNode* sorted = index->CurrentSortedIndexNode.IndexNode;
          std::string_view place;
          if (base_ && !structural_ && element && sorted && index->SortedIndex != index->FolderIndex &&
              xml::AttributeUtf8(sorted, "IDX", place)) {
            Added added{FolderMessage{}, decimalUid(place)};
            added.message.id = fileName;
            added.message.uid = static_cast<uint32_t>(index->LastUID);
            readElementFields(element, added.message);
            added_.push_back(std::move(added));
          } else {
            structural_ = true;
          }
          // A view an expunge edited is sorted again at the commit.
          if (viewEdited_) resort_ = true;
          expungeBase_.reset();
          return true;
        }
        // Indexed already (a delivery made again): nothing to add.
        if (xml::XmlNode* element = FindElementByID(index->FolderIndex, fileName)) {
          std::string_view uid;
          if (xml::AttributeUtf8(element, "UID", uid)) indexedUids_[fileName] = decimalUid(uid);
          return true;
        }
      }
      flagged_ = true;
      return true;
    case NewMessageAnnouncement::DirtyFlag:
      flagged_ = true;
      return true;
    case NewMessageAnnouncement::Rescan:
      rescan_ = true;
      return true;
  }
  return false;
}

uint32_t MailFolder::Change::uidOf(std::string_view fileName) const {
  const auto found = indexedUids_.find(std::string(fileName));
  return found == indexedUids_.end() ? 0 : found->second;
}

bool MailFolder::Change::commit() {
  committed_ = true;
  const std::string& directory = folder_.directory_;
  int syncLater = -1;
  // Files to remove: the journal names them before the index that no
  // longer does may take the old one's place.
  // An expunge of the list alone is appended to the file as it is; what
  // cannot be goes on with the documents.
  bool listSaved = false;
  if (changed_ && (listExpunged_ || !listElements_.empty())) {
    bool failed = false;
    listSaved = commitOnList(failed);
    if (failed || (!listSaved && !loaded())) {
      StoreLog(8, "MailFolder::The index of folder %s could not be saved", directory.c_str());
      journal_->abandon();
      expunged_.clear();
      freeUnlinked();
      folder_.forget();
      return false;
    }
  }
  if (!listSaved && !expunged_.empty() && !journalRemovals()) {
    StoreLog(8, "MailFolder::The expunge journal of folder %s could not be written", directory.c_str());
    expunged_.clear();
    freeUnlinked();
    folder_.forget();
    return false;
  }
  if (changed_ && !listSaved) {
    STOREINDEXTYPE* index = folder_.index_.get();
    // The new snapshot, from the one the change began on, and its status:
    // made while the index is saved in a large folder, since it only reads
    // the documents and that snapshot.
    struct Prepared {
      std::shared_ptr<FolderSnapshot> made;
      int32_t length = 0;
      bool counted = false;  // the status is counted from made
      // Its status file, written aside and synced while the index is.
      std::unique_ptr<FolderStatusReplacement> statusFile;
      bool statusPrepared = false;
    };
    const FolderSnapshotPtr& from = base_ ? base_ : expungeBase_;
    auto prepare = [this, index, &directory, &from](bool withStatusFile) {
      Prepared prepared;
      prepared.length = xml::CountChildNodes(index->FolderIndex->DocumentElement());
      prepared.made = newSnapshot();
      if (prepared.made)
        prepared.counted = prepared.made->statusCounted_ =
            statusAfterFlagChanges(*prepared.made, from, static_cast<int32_t>(GetLastUid(index->FolderIndex)),
                                   prepared.length, prepared.made->status_);
      if (withStatusFile && prepared.counted) {
        prepared.statusFile = std::make_unique<FolderStatusReplacement>();
        prepared.statusPrepared = prepared.statusFile->Prepare(directory, prepared.made->status_);
      }
      return prepared;
    };
    Prepared prepared;
    bool made = false;
    std::future<Prepared> preparing;
    // Made aside while a save of many changes writes; a few changes are a
    // short write at the end of the file, which a thread of their own would
    // only delay (its start costs more than the work on a busy machine).
    const size_t changes = flagChanges_.size() + added_.size() + expungedPositions_.size();
    if (from && changes <= kChangesPreparedInline) {
      prepared = prepare(true);
      made = true;
    } else if (from) {
      try {
        preparing = std::async(std::launch::async, prepare, true);
      } catch (const std::system_error&) {
        // Made after the save instead.
      }
    }
    // Sessions of this process that find the new file meanwhile wait for
    // its snapshot instead of reading it.
    if (folder_.releasedPath_.empty())
      folder_.releasedPath_ = zv::path::resolve(zv::path::join(directory, kIndexFileName));
    SnapshotUnderway inFlight(SnapshotUnderway::Commit, folder_.releasedPath_);
    // The new snapshot is shared under the new file's stamp just before the
    // file takes its place: the other sessions' refreshes that find the new
    // file find it with it, instead of reading the file themselves.
    const BeforeReplace before = [&](const std::string& path, const FileStamp& stamp) {
      if (!made) prepared = preparing.valid() ? preparing.get() : prepare(false);
      made = true;
      if (prepared.made && prepared.counted) folder_.share(path, stamp, prepared.made);
    };
    // A change that removes no file waits for its index's disk after the
    // lock went: the next change of the folder writes meanwhile, and its own
    // sync covers this one's bytes too. (With files to remove, the index is
    // on disk before they go, under the lock.)
    bool saved;
    {
      std::optional<ReplaceGate> gate;
      if (!expunged_.empty()) gate.emplace([this] {
        if (!journal_->ready()) return false;
        folderStep("journaled");
        return true;
      });
      saved = SaveIndexFile(index->FolderIndex, zv::path::join(directory, kIndexFileName), &before,
                            expunged_.empty() ? &syncLater : nullptr);
    }
    if (!made && preparing.valid()) prepared = preparing.get();
    if (!saved) {
      // The file keeps what it held; so does every message file.
      journal_->abandon();
      expunged_.clear();
      freeUnlinked();
      folder_.forget();
      return false;
    }
    if (!made && !preparing.valid()) prepared = prepare(false);
    // Shared again now that the file is in place (a late reader may have
    // put its own snapshot of the file before in its place meanwhile).
    FolderSnapshotPtr snapshot;
    if (prepared.made) {
      if (prepared.counted)
        KeepDerivedStatus(index->FolderIndex, prepared.made->status_);
      else
        ComputeFolderStatus(index->FolderIndex, &prepared.made->status_);
      snapshot = std::move(prepared.made);
      folder_.keepShared(snapshot);
    }
    // The document is the file now (the lock keeps others out): the next
    // open keeps it.
    index->Dirty = 0;
    uint32_t time = 0;
    IndexFileTimeAndSize(directory, time, index->IndexSize);
    index->IndexTime = time == 0 ? -1 : static_cast<int32_t>(time);
    index->FolderLength = prepared.length;
    if (resort_) {
      freeUnlinked();  // the view may go
      StoreIndex_Sort(index);
    } else if (viewEdited_ && index->FolderIndex->MatchesItsFile()) {
      KeepSortedView(index->FolderIndex, index->SortedIndex, index->IndexLength);
    }
    // The view stays marked as the snapshot's while it still names each
    // message's element by its place: an expunge brought it up to date,
    // only flags changed, or every new element came after the others.
    xml::XmlDocument* view = index->SortedIndex;
    if (snapshot && view && view != index->FolderIndex && !resort_) {
      bool atTheEnd = viewMarked_;
      for (size_t k = 0; k < added_.size() && atTheEnd; ++k) atTheEnd = added_[k].place == base_->count() + k + 1;
      if (viewEdited_ || (base_ && !structural_ && (added_.empty() ? view->Mark() == base_->serial() : atTheEnd)))
        view->SetMark(snapshot->serial());
    }
    // The folder's own snapshot, made without a walk of the index.
    if (snapshot) {
      folder_.snapshot_ = snapshot;
      folder_.snapshotDocument_ = index->FolderIndex;
      folder_.snapshotVersion_ = folder_.documentVersion();
    }
    // The status file takes its place after the index it counts.
    if (prepared.statusPrepared) {
      if (prepared.statusFile->Commit() == 1 && snapshot) folder_.statusSerial_ = snapshot->serial();
    } else {
      WriteFolderStatusFile(directory, index->FolderIndex);
    }
    folderStep("saved");
  }
  // Once written, a flag stands for every file until a reader takes it.
  if (flagged_ && ::access(zv::path::join(directory, kDirtyFlagFileName).c_str(), F_OK) != 0)
    WriteDirtyFlag(directory);
  if (notify_) writeNotifyFlag(directory);
  if (deferRemovals_ && !expunged_.empty()) {
    try {
      removal_ = std::thread([this] { setAside(); });
    } catch (const std::system_error&) {
      setAside();  // no thread to be had
    }
  } else {
    setAside();
  }
  if (syncLater >= 0) {
    end();
    const bool synced = ::fdatasync(syncLater) == 0;
    ::close(syncLater);
    if (!synced) {
      StoreLog(8, "MailFolder::The index of folder %s could not be synced", directory.c_str());
      return false;
    }
  }
  return true;
}

std::shared_ptr<FolderSnapshot> MailFolder::Change::newSnapshot() const {
  if (base_ && !structural_) {
    // Only flags changed, or new messages came after the others: the old
    // snapshot with them, sharing the runs of messages that did not change.
    auto made = std::make_shared<FolderSnapshot>();
    made->messages_ = base_->messages_;
    for (const FlagChange& change : flagChanges_) {
      FolderMessage& message = made->messages_.change(static_cast<size_t>(change.position));
      message.flags = change.flags;
      if (change.read) message.read = *change.read;
    }
    made->uids_.reserve(base_->uids_.size() + added_.size());
    made->uids_.assign(base_->uids_.begin(), base_->uids_.end());
    made->places_.reserve(base_->places_.size() + added_.size());
    made->places_.assign(base_->places_.begin(), base_->places_.end());
    for (const Added& added : added_) {
      made->uids_.push_back(added.message.uid);
      made->places_.push_back(added.place);
      made->messages_.push_back(added.message);
    }
    made->parentSerial_ = base_->serial();
    made->keptPrefix_ = base_->count();
    // Flags alone move no element.
    made->placesExact_ = base_->placesExact_ && added_.empty();
    for (const FlagChange& change : flagChanges_) made->changedPositions_.push_back(static_cast<size_t>(change.position));
    std::sort(made->changedPositions_.begin(), made->changedPositions_.end());
    made->changedPositions_.erase(std::unique(made->changedPositions_.begin(), made->changedPositions_.end()),
                                  made->changedPositions_.end());
    made->deriveUnseen(*base_, {}, made->changedPositions_, base_->count());
    // The recent messages, from those the parent found when it looked;
    // the places of the messages by name, the parent's when none came.
    std::optional<std::vector<size_t>> parentRecent;
    {
      std::lock_guard<std::mutex> guard(base_->fieldsLock_);
      parentRecent = base_->recent_;
      if (added_.empty()) made->positions_ = base_->positions_;
    }
    if (parentRecent) {
      auto isRecent = [&made](size_t i) {
        const FolderMessage& message = made->messages_[i];
        return message.indexed && hasFlag(message.flags, "\\RECENT");
      };
      const std::vector<size_t>& changed = made->changedPositions_;
      std::vector<size_t> recent;
      recent.reserve(parentRecent->size() + changed.size() + added_.size());
      size_t c = 0;
      for (size_t position : *parentRecent) {
        for (; c < changed.size() && changed[c] < position; ++c)
          if (isRecent(changed[c])) recent.push_back(changed[c]);
        if (c < changed.size() && changed[c] == position) continue;  // looked at with the changed ones
        recent.push_back(position);
      }
      for (; c < changed.size(); ++c)
        if (isRecent(changed[c])) recent.push_back(changed[c]);
      for (size_t i = made->keptPrefix_; i < made->messages_.size(); ++i)
        if (isRecent(i)) recent.push_back(i);
      made->recent_ = std::move(recent);
    }
    // The elements behind a new one in the index move one place on, and so
    // do those behind the ones added after it (each added one's place is
    // the one it got then).
    const size_t before = base_->places_.size();
    for (size_t i = 0; i < made->places_.size(); ++i) {
      uint32_t& place = made->places_[i];
      uint32_t moved = 0;
      for (size_t k = i < before ? 0 : i - before + 1; k < added_.size(); ++k)
        if (place + moved >= added_[k].place) ++moved;
      place += moved;
    }
    return made;
  }
  if (!expungeBase_ || !(viewEdited_ || listExpunged_)) return nullptr;
  // Only an expunge: the old snapshot without the messages gone (sharing
  // the runs before the first of them), the places in the index of those
  // after them closed up.
  const FolderMessages& before = expungeBase_->messages_;
  std::vector<uint32_t> removedPlaces;
  removedPlaces.reserve(expungedPositions_.size());
  for (size_t position : expungedPositions_) removedPlaces.push_back(expungeBase_->places_[position]);
  std::sort(removedPlaces.begin(), removedPlaces.end());
  auto made = std::make_shared<FolderSnapshot>();
  const size_t kept = before.size() - expungedPositions_.size();
  const size_t first = expungedPositions_.empty() ? before.size() : expungedPositions_.front();
  made->messages_.assignPrefix(before, first);
  made->parentSerial_ = expungeBase_->serial();
  made->keptPrefix_ = first;
  // The elements gone are those of the messages gone.
  made->placesExact_ = expungeBase_->placesExact_;
  made->uids_.reserve(kept);
  made->places_.reserve(kept);
  size_t next = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (next < expungedPositions_.size() && expungedPositions_[next] == i) {
      ++next;
      continue;
    }
    const uint32_t place = expungeBase_->places_[i];
    made->places_.push_back(place - placesBelow(removedPlaces, place));
    made->uids_.push_back(before[i].uid);
    if (i >= first) made->messages_.push_back(before[i]);
  }
  made->deriveUnseen(*expungeBase_, expungedPositions_, {}, made->count());
  return made;
}

bool MailFolder::Change::commitOnList(bool& failed) {
  failed = false;
  const std::string& directory = folder_.directory_;
  std::shared_ptr<FolderSnapshot> made = newSnapshot();
  if (!made || folder_.releasedPath_.empty()) return false;
  const auto lastUid = static_cast<int32_t>(list_->status_.LastUid);
  const auto length = static_cast<int32_t>(made->count());
  made->statusCounted_ = listElements_.empty()
                             ? statusOfSnapshot(*made, lastUid, length, made->status_)
                             : statusAfterFlagChanges(*made, list_, lastUid, length, made->status_);
  FolderStatusReplacement statusFile;
  if (!made->statusCounted_ || !statusFile.Prepare(directory, made->status_)) return false;
  // A changed element takes the place of the one of its ID.
  std::string records;
  for (const auto& [position, text] : listElements_) records += text;
  for (const std::string& id : expunged_) {
    const std::string_view named(id);
    PutIndexIdRecord(records, xml::batches::kRemovedRecord, &named);
  }
  // Sessions of this process that find the new file meanwhile wait for its
  // snapshot instead of reading it.
  SnapshotUnderway inFlight(SnapshotUnderway::Commit, folder_.releasedPath_);
  // The journal names the files before the index no longer does.
  const auto journaled = [this] {
    if (expunged_.empty()) return true;
    if (!journalRemovals() || !journal_->ready()) return false;
    folderStep("journaled");
    return true;
  };
  FileStamp written;
  switch (AppendIndexBatch(folder_.releasedPath_, listStamp_, records, journaled, &written, listFd_,
                           folder_.listBatches_.get())) {
    case IndexAppend::NotDone:
      return false;
    case IndexAppend::Failed:
      failed = true;
      return false;
    case IndexAppend::Appended:
      break;
  }
  folder_.share(folder_.releasedPath_, written, made);
  folder_.snapshot_ = made;
  folder_.snapshotDocument_ = nullptr;
  folder_.releasedStamp_ = written;
  list_.reset();
  listElements_.clear();
  if (statusFile.Commit() == 1) folder_.statusSerial_ = made->serial();
  folderStep("saved");
  return true;
}

void MailFolder::Change::freeUnlinked() {
  for (xml::XmlNode* node : unlinked_) xml::FreeUnlinkedNode(node);
  unlinked_.clear();
}

void MailFolder::Change::removeExpunged() {
  if (removal_.joinable()) {
    // The elements taken out of the index are freed while the files go.
    freeUnlinked();
    removal_.join();
  }
  setAside();
}

// Each expunged file's inode and how it goes, into the journal: a file
// with other names too (a delivery's link) is not freed by the removal of
// this one and is removed at once, which costs less than a rename; the
// others are set aside under work names. Looked up on a few threads in a
// large expunge (a look costs a third of a removal).
bool MailFolder::Change::journalRemovals() {
  const int folderFd = ::open(folder_.directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  std::vector<ExpungeJournalEntry> entries(expunged_.size());
  constexpr size_t kLooksPerThread = 256;
  holdsInRanges(expunged_.size(), [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      struct stat info;
      if (::fstatat(folderFd, expunged_[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        continue;  // nothing there to remove
      entries[i].id = expunged_[i];
      entries[i].inode = static_cast<uint64_t>(info.st_ino);
      if (info.st_nlink <= 1) entries[i].aside = zv::path::temporaryFileName("", "_", expunged_[i]);
    }
    return true;
  }, kLooksPerThread);
  ::close(folderFd);
  asideNames_.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) asideNames_[i] = entries[i].aside;
  std::erase_if(entries, [](const ExpungeJournalEntry& entry) { return entry.id.empty(); });
  return journal_->begin(folder_.directory_, entries);
}

void MailFolder::Change::setAside() {
  if (!committed_ || expunged_.empty()) return;
  const std::string& directory = folder_.directory_;
  // Only now that the index no longer names them, under the lock: the
  // journal names them until they are gone, so that nobody brings them back.
  // Each file is renamed to its work name, which no listing shows and which
  // costs a fraction of a removal; the process's writer thread removes
  // them, and the next open of the folder what a dead process left.
  // Names are taken in the folder opened once, not walked to each time.
  std::vector<std::string> setAside;
  const int folderFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int at = folderFd >= 0 ? folderFd : AT_FDCWD;
  for (size_t i = 0; i < expunged_.size(); ++i) {
    const std::string& id = expunged_[i];
    const std::string path = folderFd >= 0 ? id : zv::path::join(directory, id);
    const std::string& asideName = i < asideNames_.size() ? asideNames_[i] : std::string();
    if (asideName.empty()) {
      if (::unlinkat(at, path.c_str(), 0) != 0 && errno != ENOENT && errno != ENOTDIR) unremoved_.push_back(id);
      folderStep("removed");
      continue;
    }
    const std::string aside = folderFd >= 0 ? asideName : zv::path::join(directory, asideName);
    if (::renameat2(at, path.c_str(), at, aside.c_str(), RENAME_NOREPLACE) == 0) {
      setAside.push_back(zv::path::join(directory, asideName));
    } else if (errno != ENOENT && errno != ENOTDIR) {
      if (::unlinkat(at, path.c_str(), 0) != 0 && errno != ENOENT && errno != ENOTDIR) unremoved_.push_back(id);
    }
    folderStep("removed");
  }
  if (folderFd >= 0) ::close(folderFd);
  // A file that could not be removed keeps the journal, for the next
  // holder of the lock to try again.
  if (unremoved_.empty()) journal_->end();
  folderStep("set aside");
  if (!setAside.empty()) SetAsideRemover::instance().remove(std::move(setAside));
  ForgetMessageFiles(directory);
  RemoveSizeCaches(directory);
  expunged_.clear();
  asideNames_.clear();
}

}  // namespace zv::store


