// The merge of a folder's listing with its index, and the two scans.
#include "store/index/folder_scan.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/charset.h"
#include "common/search.h"
#include "platform/names.h"
#include "platform/parallel.h"
#include "platform/paths.h"
#include "store/api/folder_caches.h"
#include "store/api/folder_status.h"
#include "store/api/message_lines.h"
#include "store/common/exception.h"
#include "store/files/dos_time.h"
#include "store/index/expunge_journal.h"
#include "store/index/header_read_ahead.h"
#include "store/index/index_append.h"
#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_lock.h"
#include "store/index/last_uid.h"
#include "store/index/message_element.h"
#include "store/index/scan_settings.h"
#include "store/index/uid_headers.h"
#include "store/xml/node_text.h"
#include "store/xml/xml_document.h"
#include "store/xml/xml_batches.h"

namespace zv::store {
namespace {

constexpr int kClientCheckInterval = 100;

struct ScanOptions {
  bool ordered = true;
  bool newIndex = false;
  bool removeRecent = false;
  int socket = -1;
  ScanSettings settings;
  // The added files' \RECENT taken, their UIDs collected here.
  std::vector<uint32_t>* takeRecent = nullptr;
  // Files came or went, nothing else changed: the listing is compared with
  // the index by name (see FolderMerge::PlanByNames).
  bool byNames = false;
  // What the scan by names did, for the caller's list of messages.
  ScannedChanges* changes = nullptr;
  // The caller's list of the index file (see ScanChangedFolder), or null.
  const KnownIndex* known = nullptr;
  // The sync of the folder's entries under way, waited for with the index
  // batch's (see syncFolderLater), or none.
  std::shared_future<bool> folderSynced;
};

enum class ScanEnd { Done, GaveUp, Failed };

// "*.MAI" as the wildcard reads it (any name that ends so, in any case),
// without the pattern machinery: it is asked of every file and element.
bool hasMessageSuffix(std::string_view name) {
  return name.size() >= 4 && zv::path::equalNoCase(name.substr(name.size() - 4), ".MAI");
}

bool isMessageFile(const zv::path::DirEntry& entry) {
  if (entry.isDirectory || entry.name.empty() || entry.name[0] == '_' || entry.name[0] == '.') return false;
  return hasMessageSuffix(entry.name);
}

// An element's ID that names a message file of the folder plainly.
bool plainMessageName(std::string_view id) {
  return !id.empty() && id[0] != '_' && id[0] != '.' && zv::names::isValidComponent(id) &&
         hasMessageSuffix(id);
}

// The client is gone when a peek sees the end of the stream or an error
// other than "would block". The socket's own mode is left as it is.
bool clientGone(int socket) {
  char byte;
  ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return false;
  if (n == 0) return true;
  return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// The listing's message files against the index's IDs (plain ASCII message
// names, each above the one before it in listing order): the files without
// an element of their name, in listing order, each with the place of the
// element it goes before (the ID count: after the last), and the places of
// the IDs the listing lacks, ascending. The names are looked up by hash, so
// the listing may come in any order. False when a new or a missing name is
// an ID's in another case: the full merge is for those.
struct ListingMatch {
  std::vector<std::pair<const zv::path::DirEntry*, size_t>> fresh;
  std::vector<uint32_t> gone;
};
// The IDs' hash: each ID's place + 1 above the hash's upper half, which is
// compared first (an ID's text is looked at only when they agree); 0 for
// none.
struct IdHash {
  std::vector<uint64_t> slots;
  size_t mask = 0;
  static uint64_t tagOf(size_t hashed) { return static_cast<uint64_t>(hashed) >> 32; }
  explicit IdHash(const std::vector<std::string_view>& ids) {
    size_t capacity = 16;
    while (capacity < ids.size() * 2) capacity <<= 1;
    mask = capacity - 1;
    slots.assign(capacity, 0);
    const std::hash<std::string_view> hash;
    for (size_t i = 0; i < ids.size(); ++i) {
      const size_t hashed = hash(ids[i]);
      size_t at = hashed & mask;
      while (slots[at]) at = (at + 1) & mask;
      slots[at] = (static_cast<uint64_t>(i + 1) << 32) | tagOf(hashed);
    }
  }
  // The place of the ID that is name, or SIZE_MAX for none.
  size_t find(const std::vector<std::string_view>& ids, std::string_view name) const {
    const size_t hashed = std::hash<std::string_view>()(name);
    const uint64_t tag = tagOf(hashed);
    for (size_t at = hashed & mask; slots[at] != 0; at = (at + 1) & mask) {
      const uint64_t slot = slots[at];
      const size_t place = static_cast<size_t>(slot >> 32) - 1;
      if ((slot & 0xFFFFFFFFu) == tag && ids[place] == name) return place;
    }
    return SIZE_MAX;
  }
};
// The first half of a match, the listing taken a piece at a time: its
// message files from the first one not looked up yet looked up in the IDs'
// hash.
struct ListingLookup {
  std::vector<char> listed;    // per ID: its file is listed
  std::vector<size_t> unknown;  // places in the listing of message files without an ID
  size_t looked = 0;            // the entries of the listing looked up so far
  explicit ListingLookup(size_t ids) : listed(ids, 0) {}
  void lookUp(const std::vector<std::string_view>& ids, const IdHash& table,
              const std::vector<zv::path::DirEntry>& entries) {
    for (; looked < entries.size(); ++looked) {
      const zv::path::DirEntry& entry = entries[looked];
      if (!isMessageFile(entry)) continue;
      if (const size_t place = table.find(ids, entry.name); place != SIZE_MAX)
        listed[place] = 1;
      else
        unknown.push_back(looked);
    }
  }
};
// The second half, once every entry is looked up: the match.
bool finishMatch(const std::vector<std::string_view>& ids, const ListingLookup& lookup,
                 const std::vector<zv::path::DirEntry>& entries, ListingMatch& match) {
  const std::vector<char>& listed = lookup.listed;
  std::vector<const zv::path::DirEntry*> unknown;
  unknown.reserve(lookup.unknown.size());
  for (size_t place : lookup.unknown) unknown.push_back(&entries[place]);
  std::sort(unknown.begin(), unknown.end(), [](const zv::path::DirEntry* a, const zv::path::DirEntry* b) {
    return zv::path::listingLess(a->name, b->name);
  });
  // The spellings of one name stand side by side in listing order.
  const auto variantBeside = [&](size_t place, std::string_view name) {
    return (place < ids.size() && zv::path::equalNoCase(ids[place], name)) ||
           (place > 0 && zv::path::equalNoCase(ids[place - 1], name));
  };
  match.fresh.clear();
  match.fresh.reserve(unknown.size());
  for (const zv::path::DirEntry* entry : unknown) {
    const size_t before = static_cast<size_t>(
        std::lower_bound(ids.begin(), ids.end(), std::string_view(entry->name),
                         [](std::string_view id, std::string_view name) { return zv::path::listingLess(id, name); }) -
        ids.begin());
    if (variantBeside(before, entry->name)) return false;
    match.fresh.emplace_back(entry, before);
  }
  match.gone.clear();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (listed[i]) continue;
    if ((i + 1 < ids.size() && listed[i + 1] && zv::path::equalNoCase(ids[i + 1], ids[i])) ||
        (i > 0 && listed[i - 1] && zv::path::equalNoCase(ids[i - 1], ids[i])))
      return false;
    match.gone.push_back(static_cast<uint32_t>(i));
  }
  return true;
}

// A folder listed on a thread of its own (listNamesInPieces), its entries
// handed over a piece at a time as they come: the scan looks each piece up
// while the rest is listed.
class ListingPieces {
 public:
  ListingPieces(std::string folder, std::vector<std::string>* temporaries)
      : folder_(std::move(folder)), temporaries_(temporaries) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      run();  // no thread to be had: listed here, handed over all the same
    }
  }
  ~ListingPieces() {
    if (thread_.joinable()) thread_.join();
  }
  ListingPieces(const ListingPieces&) = delete;
  ListingPieces& operator=(const ListingPieces&) = delete;

  // Appends the next piece to entries, waiting for it; false once the
  // listing has ended (all of it appended, the temporaries given). A
  // listing that failed throws its error then.
  bool Next(std::vector<zv::path::DirEntry>& entries) {
    std::vector<zv::path::DirEntry> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return ended_ || !pieces_.empty(); });
      if (pieces_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
      }
      piece = std::move(pieces_.front());
      pieces_.pop_front();
    }
    if (entries.empty()) {
      entries = std::move(piece);
    } else {
      entries.reserve(entries.size() + piece.size());
      std::move(piece.begin(), piece.end(), std::back_inserter(entries));
    }
    return true;
  }

 private:
  static constexpr size_t kPiece = 1024;
  void run() {
    std::exception_ptr failure;
    try {
      zv::path::listNamesInPieces(folder_, "*", temporaries_, kPiece, [this](std::vector<zv::path::DirEntry>&& piece) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          pieces_.push_back(std::move(piece));
        }
        ready_.notify_one();
      });
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      failure_ = failure;
    }
    ready_.notify_one();
  }

  std::string folder_;
  std::vector<std::string>* temporaries_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<zv::path::DirEntry>> pieces_;
  bool ended_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The folder's listing as a scan takes it (see runScan): when it is taken
// on a thread of its own, its pieces are handed into entries as they come;
// all() waits for the rest and runs the steps after the listing once.
struct ScanListing {
  ListingPieces* pieces = nullptr;
  std::vector<zv::path::DirEntry>* entries = nullptr;
  std::function<std::vector<zv::path::DirEntry>&()> all;
};

// The new files of a match stat'ed (in the folder open once, on a few
// threads when there are many): those still there, each with the element
// it goes before, their sizes added to bytes.
void statNewFiles(const std::string& folder, const ListingMatch& match, std::vector<zv::path::DirEntry>& added,
                  std::vector<size_t>& before, uint64_t& bytes) {
  const auto& fresh = match.fresh;
  std::vector<zv::path::DirEntry> stated(fresh.size());
  std::vector<char> there(fresh.size(), 0);
  const int folderFd = fresh.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto statOne = [&](size_t i) {
    zv::path::DirEntry& file = stated[i];
    const std::string& name = fresh[i].first->name;
    // Gone again since the listing: nothing to index.
    const bool found = folderFd >= 0 ? zv::path::statIn(folderFd, name, file)
                                     : zv::path::stat(zv::path::join(folder, name), file);
    if (!found || file.isDirectory) return;
    file.name = name;
    there[i] = 1;
  };
  constexpr size_t kStatsPerThread = 256;
  const unsigned threads = static_cast<unsigned>(
      std::min<size_t>(std::min(zv::parallel::usableCores(), 4u), fresh.size() / kStatsPerThread + 1));
  zv::parallel::forEach(fresh.size(), threads, statOne);
  if (folderFd >= 0) ::close(folderFd);
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (!there[i]) continue;
    bytes += stated[i].size;
    added.push_back(std::move(stated[i]));
    before.push_back(fresh[i].second);
  }
}

// The folder's entries (the names its listing gives) synced to the disk
// on a thread of its own, started before the folder is listed: the files a
// scan indexes are on the disk by their names before their UIDs are, and
// what else was waiting for the disk is written while the scan reads, not
// after its index batch. True once synced (or when there is nothing to
// sync: a file system without folder syncs).
std::shared_future<bool> syncFolderLater(const std::string& folder) {
  const auto done = std::make_shared<std::promise<bool>>();
  std::shared_future<bool> synced = done->get_future().share();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    done->set_value(true);  // the listing reports the folder's own trouble
    return synced;
  }
  const auto sync = [fd, done] {
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    done->set_value(ok);
  };
  try {
    // Nobody need wait for it: a scan that shows nothing new does not.
    std::thread(sync).detach();
  } catch (const std::system_error&) {
    sync();  // no thread to be had: synced here
  }
  return synced;
}

// The index file written as fd synced on a thread of its own (here when
// there is none), fd closed after; true once it and the folder (when given)
// are on the disk.
std::future<bool> syncLater(int fd, std::shared_future<bool> folder = {}) {
  const auto sync = [fd, folder] {
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced && (!folder.valid() || folder.get());
  };
  try {
    return std::async(std::launch::async, sync);
  } catch (const std::system_error&) {
    std::promise<bool> done;
    done.set_value(sync());
    return done.get_future();
  }
}

class FolderMerge {
 public:
  // highestUid: the highest UID of the elements when the caller knows it
  // (a list of the very file read), else none.
  FolderMerge(const std::string& folder, xml::XmlDocument* document, bool fresh, uint32_t folderKey,
              uint32_t lastUid, std::optional<uint32_t> highestUid = std::nullopt)
      : folder_(folder), doc_(document), root_(document->DocumentElement()), fresh_(fresh), key_(folderKey),
        lastUid_(lastUid) {
    // The root's ELEMENT children, as the document keeps them.
    snapshot_ = document->Elements();
    // New UIDs must lie above every UID in use, whatever LASTUID says.
    if (highestUid)
      lastUid_ = std::max(lastUid_, *highestUid);
    else
      for (const xml::XmlNode* e : snapshot_)
        if (uint32_t uid = uidOf(e); uid > lastUid_) lastUid_ = uid;
    highestAtStart_ = lastUid_;
    taken_.assign(snapshot_.size(), 0);
  }

  void SetListing(const std::vector<zv::path::DirEntry>* entries) { entries_ = entries; }
  void TakeRecent(std::vector<uint32_t>* taken) { taken_recent_ = taken; }

  // Removes \RECENT from the elements (ordered scan) or every child node.
  void RemoveRecent(bool elementsOnly) {
    if (elementsOnly) {
      for (xml::XmlNode* e : snapshot_) changed_ |= RemoveRecentFlagChanged(e);
      return;
    }
    for (xml::XmlNode* node = xml::FirstChildNode(root_); node; node = xml::NextSiblingNode(node))
      changed_ |= RemoveRecentFlagChanged(node);
  }

  // The message files of the listing without an element of their exact
  // name: those whose headers the merge reads.
  std::vector<const zv::path::DirEntry*> FilesToRead(const std::vector<zv::path::DirEntry>& entries) const {
    std::unordered_set<std::string_view> ids;
    ids.reserve(snapshot_.size());
    for (const xml::XmlNode* e : snapshot_) {
      std::string_view id;
      if (xml::AttributeUtf8(e, "ID", id)) ids.insert(id);
    }
    std::vector<const zv::path::DirEntry*> files;
    for (const zv::path::DirEntry& entry : entries)
      if (isMessageFile(entry) && !ids.count(entry.name)) files.push_back(&entry);
    return files;
  }

  // ahead: the file's header as read ahead, or null.
  void Merge(const zv::path::DirEntry& file, const HeaderAhead* ahead = nullptr) {
    ahead_ = ahead;
    bool advance = !keep_;
    keep_ = false;
    for (;;) {
      if (advance) next();
      advance = true;
      if (!current_) {
        append(file);
        return;
      }
      std::string id;
      xml::GetAttribute(current_, "ID", id);
      if (id == file.name) {
        match(current_, file);
        taken_[currentPosition_] = 1;
        return;
      }
      if (!existsNoCase(id)) {
        if (stillThere(id))
          taken_[currentPosition_] = 1;  // kept as it is, where it is
        else
          remove(currentPosition_);
        continue;
      }
      if (zv::path::equalNoCase(id, file.name) && !existsExactly(id)) {
        // The same file, its name now in another case.
        xml::SetAttribute(current_, "ID", file.name);
        match(current_, file);
        taken_[currentPosition_] = 1;
        changed_ = true;
        return;
      }
      if (zv::path::listingLess(file.name, id)) {
        // The file is not indexed here: its element stands later, or it is new.
        if (int found = findLater(file.name); found >= 0) {
          xml::XmlNode* element = snapshot_[static_cast<size_t>(found)];
          xml::InsertBefore(current_, element);
          taken_[static_cast<size_t>(found)] = 1;
          match(element, file);
          changed_ = true;
        } else {
          insert(file);
        }
        keep_ = true;
        return;
      }
      // An element for an entry that is no message file of this folder (or a
      // second element for one already passed).
      remove(currentPosition_);
    }
  }

  // After the last file: the elements not reached have no file.
  void Finish() {
    for (size_t i = 0; i < snapshot_.size(); ++i) {
      if (taken_[i]) continue;
      std::string id;
      xml::GetAttribute(snapshot_[i], "ID", id);
      if (!existsNoCase(id) && stillThere(id)) continue;
      remove(i);
    }
  }

  // The name merge, for a folder where files only came or went: the
  // listing's message files (names only) against the elements' IDs, both
  // in listing order. Only the new files are looked at; the elements of
  // known ones stay as they are. False, with nothing changed, when the two
  // do not line up plainly (an element out of order or without a plain
  // ASCII ID, a name in another case, a child that is no ELEMENT): the
  // full merge is for those.
  struct NamePlan {
    std::vector<zv::path::DirEntry> added;  // the new files, stat'ed
    std::vector<size_t> before;             // per added file: the element it goes before, or the end
    std::vector<size_t> gone;               // elements whose files the listing lacks
    uint64_t bytes = 0;                     // the known files' sizes as indexed, and the new ones'
    // The added files are names only, not yet stat'ed (nor counted in bytes):
    // the read-ahead stats each as it reads it.
    bool unstated = false;
  };
  // known: the list of the file the index was read from, or null.
  // listing: the folder's listing, looked up a piece at a time once the
  // IDs are hashed.
  bool PlanByNames(const ScanListing& listing, const KnownIndex* known, NamePlan& plan) const {
    // Every child of the root an element (the count is kept with the document).
    if (static_cast<size_t>(doc_->RootChildCount()) != snapshot_.size()) return false;
    const bool listed = known && known->ids.size() == snapshot_.size() && known->sizes.size() == snapshot_.size();
    std::vector<std::string_view> own;
    if (!listed) {
      own.resize(snapshot_.size());
      for (size_t i = 0; i < snapshot_.size(); ++i)
        if (!xml::AttributeUtf8(snapshot_[i], "ID", own[i])) return false;
    }
    const std::vector<std::string_view>& ids = listed ? known->ids : own;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!zv::IsAscii(ids[i]) || !plainMessageName(ids[i])) return false;
      if (i > 0 && !zv::path::listingLess(ids[i - 1], ids[i])) return false;
    }
    const IdHash table(ids);
    ListingLookup lookup(ids.size());
    if (listing.pieces)
      while (listing.pieces->Next(*listing.entries)) lookup.lookUp(ids, table, *listing.entries);
    const std::vector<zv::path::DirEntry>& names = listing.all();
    lookup.lookUp(ids, table, names);  // what is left (all of it when not taken in pieces)
    ListingMatch match;
    if (!finishMatch(ids, lookup, names, match)) return false;
    plan.gone.assign(match.gone.begin(), match.gone.end());
    {
      size_t g = 0;
      for (size_t i = 0; i < snapshot_.size(); ++i) {
        if (g < match.gone.size() && match.gone[g] == i) {
          ++g;
          continue;
        }
        plan.bytes += listed ? known->sizes[i] : indexedSize(snapshot_[i]);
      }
    }
    if (HeaderReadAheadThreads(match.fresh.size()) == 0) {
      statNewFiles(folder_, match, plan.added, plan.before, plan.bytes);
      return true;
    }
    // Enough for the read-ahead: each is stat'ed by the thread that reads it.
    plan.unstated = true;
    plan.added.reserve(match.fresh.size());
    for (const auto& [entry, before] : match.fresh) {
      plan.added.push_back(*entry);
      plan.before.push_back(before);
    }
    return true;
  }

  // A new file's element before the element at position (in the index as
  // it was), or after the others. False when it got none (unreadable).
  bool AddBefore(size_t position, const zv::path::DirEntry& file, const HeaderAhead* ahead) {
    ahead_ = ahead;
    const size_t before = added_.size();
    if (position < snapshot_.size()) {
      current_ = snapshot_[position];
      insert(file);
      current_ = nullptr;
    } else {
      append(file);
    }
    ahead_ = nullptr;
    return added_.size() > before;
  }

  // The element at position, whose file the listing lacked, unless the
  // file is there all the same.
  void DropGone(size_t position) {
    std::string id;
    xml::GetAttribute(snapshot_[position], "ID", id);
    if (!stillThere(id)) remove(position);
  }

  bool Changed() const { return changed_; }
  // The elements as read, in order (those removed since are freed).
  const std::vector<xml::XmlNode*>& ElementsAsRead() const { return snapshot_; }
  // The places (0-based, as read) of the elements removed, in removal
  // order, and their IDs.
  const std::vector<uint32_t>& RemovedPlaces() const { return removedPlaces_; }
  const std::vector<std::string>& RemovedIds() const { return removedIds_; }
  // The new elements with their UIDs, in the order they were added.
  const std::vector<std::pair<xml::XmlNode*, uint32_t>>& AddedElements() const { return added_; }
  // Elements were dropped: their files are gone.
  bool Removed() const { return removed_; }
  uint32_t LastUid() const { return lastUid_; }
  uint64_t AddedBytes() const { return addedBytes_; }

 private:
  void next() {
    while (nextPosition_ < snapshot_.size() && taken_[nextPosition_]) ++nextPosition_;
    if (nextPosition_ < snapshot_.size()) {
      currentPosition_ = nextPosition_++;
      current_ = snapshot_[currentPosition_];
    } else {
      current_ = nullptr;
    }
  }

  static uint32_t uidOf(const xml::XmlNode* element) {
    std::string_view text;
    if (!xml::AttributeUtf8(element, "UID", text)) return 0;
    // strtoull's reading: blanks and a sign first, digits up to the first other.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return 0;
    if (end == text.data() + at) return 0;
    if (negative) value = 0ull - value;
    return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
  }

  // The listing's names, looked up only when an element and a file differ.
  void buildNames() {
    if (namesBuilt_) return;
    namesBuilt_ = true;
    for (const auto& entry : *entries_) {
      exactNames_.insert(entry.name);
      upperNames_.insert(zv::path::upperCase(entry.name));
    }
  }
  bool existsExactly(const std::string& name) {
    buildNames();
    return exactNames_.count(name) > 0;
  }
  bool existsNoCase(const std::string& name) {
    buildNames();
    return upperNames_.count(zv::path::upperCase(name)) > 0;
  }

  // A message file the listing did not show that lies in the folder all the
  // same: a directory read while another name in it is renamed over may
  // pass an entry by. Its element stays rather than the message coming
  // back later as a new one.
  bool stillThere(const std::string& id) const {
    if (id.empty() || id[0] == '_' || id[0] == '.' || id.find('/') != std::string::npos ||
        !hasMessageSuffix(id))
      return false;
    struct stat info {};
    return ::lstat(zv::path::join(folder_, id).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  // An element's SIZE (the file's size when it was indexed); 0 when unknown.
  static uint64_t indexedSize(const xml::XmlNode* element) {
    std::string_view text;
    const xml::XmlNode* size = xml::LastChildElement(element, "SIZE");
    if (!size) return 0;
    if (!xml::PlainTextUtf8(size, text)) return std::strtoull(ChildText(element, "SIZE").c_str(), nullptr, 10);
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }

  // The UIDs of the elements in the index now, counted when a file is added.
  void buildUids() {
    if (uidsBuilt_) return;
    uidsBuilt_ = true;
    for (xml::XmlNode* e = xml::FirstChildElement(root_, "ELEMENT"); e; e = xml::NextSiblingElement(e, "ELEMENT"))
      if (uint32_t uid = uidOf(e)) ++uidsInUse_[uid];
  }

  void remove(size_t position) {
    xml::XmlNode* element = snapshot_[position];
    if (uint32_t uid = uidOf(element); uidsBuilt_ && uid && --uidsInUse_[uid] <= 0) uidsInUse_.erase(uid);
    taken_[position] = 1;
    removedPlaces_.push_back(static_cast<uint32_t>(position));
    std::string_view id;
    xml::AttributeUtf8(element, "ID", id);
    removedIds_.emplace_back(id);
    if (element == current_) current_ = nullptr;
    xml::RemoveNode(element);
    changed_ = true;
    removed_ = true;
  }

  // An element not yet reached whose ID is the file's name, or a variant in
  // another case whose own file is missing; -1 for none.
  int findLater(const std::string& name) {
    if (!byUpper_) {
      byUpper_ = std::make_unique<std::unordered_map<std::string, std::vector<size_t>>>();
      for (size_t i = 0; i < snapshot_.size(); ++i) {
        std::string id;
        xml::GetAttribute(snapshot_[i], "ID", id);
        (*byUpper_)[zv::path::upperCase(id)].push_back(i);
      }
    }
    auto found = byUpper_->find(zv::path::upperCase(name));
    if (found == byUpper_->end()) return -1;
    int variant = -1;
    for (size_t i : found->second) {
      if (taken_[i] || i == currentPosition_) continue;
      std::string id;
      xml::GetAttribute(snapshot_[i], "ID", id);
      if (id == name) return static_cast<int>(i);
      if (variant < 0 && !existsExactly(id)) variant = static_cast<int>(i);
    }
    if (variant >= 0) xml::SetAttribute(snapshot_[static_cast<size_t>(variant)], "ID", name);
    return variant;
  }

  void match(xml::XmlNode* element, const zv::path::DirEntry& file) {
    int32_t indexed = static_cast<int32_t>(GetNodeInteger(xml::FirstChildElement(element, "MODIFIEDDATE")));
    int32_t stamp = static_cast<int32_t>(DosDateTimeOf(file.modified));
    // The size is compared too: the DOS stamp has two-second steps.
    std::string size = ChildText(element, "SIZE");
    if (indexed == stamp && size == std::to_string(static_cast<uint32_t>(file.size))) return;
    RefreshMessageElement(doc_, element, folder_, file, key_, ahead_);
    changed_ = true;
  }

  void append(const zv::path::DirEntry& file) {
    AddedElement added;
    if (AppendNewMessageElement(doc_, root_, folder_, file, fresh_, key_, lastUid_, &added, ahead_) && added.element)
      afterAdd(added, file);
  }

  void insert(const zv::path::DirEntry& file) {
    AddedElement added;
    if (!InsertMessageElement(doc_, current_, folder_, file, key_, lastUid_, &added, ahead_))
      ZV_STORE_RAISE("The index element could not be inserted", "FolderScan");
    afterAdd(added, file);
  }

  // The private header lines go once the file has its element.
  void afterAdd(const AddedElement& added, const zv::path::DirEntry& file) {
    changed_ = true;
    bool rewritten = added.fileChanged;
    // A UID kept from a file that another element already has is given anew.
    // One above every UID there was and every one given since is in use by
    // no other: the UIDs need not be counted for it.
    uint32_t uid = uidOf(added.element);
    const bool unused = !uidsBuilt_ && uid > highestAtStart_ && uid > highestGiven_;
    if (!unused && !uidsBuilt_) {
      buildUids();
      --uidsInUse_[uid];  // the new element itself was counted
    }
    if (!unused && uidsInUse_[uid] > 0) {
      uid = ++lastUid_;
      xml::SetAttribute(added.element, "UID", std::to_string(uid));
      if (!fresh_ && added.details.uidHeader) {
        WriteUidHeaders(folder_, file.name, key_, uid, nullptr);
        rewritten = true;
      }
    }
    if (unused)
      highestGiven_ = uid;
    else
      ++uidsInUse_[uid];
    if (uid > highestGiven_) highestGiven_ = uid;
    added_.emplace_back(added.element, uid);
    bool mayCarryLines = added.details.uidHeader || added.details.tempFlagsHeader || added.details.headerCut;
    if (mayCarryLines && (fresh_ || added.details.tempFlagsHeader ||
                          (added.details.headerCut && HasTempFlagsHeader(folder_, file.name)))) {
      bool stripped = false;
      StripUidHeaders(folder_, file.name, &stripped);
      rewritten = rewritten || stripped;
    }
    if (rewritten) {
      std::string path = zv::path::join(folder_, file.name);
      UpdateElementStamp(doc_, added.element, path);
      zv::path::DirEntry now;
      if (zv::path::stat(path, now)) addedBytes_ += now.size - file.size;
    }
    if (taken_recent_) takeRecent(added.element, uid);
  }

  // What the session's own change does to a message it takes \Recent of:
  // the flag words without \RECENT, one blank between them.
  void takeRecent(xml::XmlNode* element, uint32_t uid) {
    std::string_view id;
    if (!xml::AttributeUtf8(element, "ID", id) || id.empty() || id[0] == '.' || id[0] == '_' ||
        !zv::names::isValidComponent(id))
      return;
    xml::XmlNode* status = xml::FirstChildElement(element, "FLAGSTATUS");
    if (!status) return;
    const std::string flags = xml::NodeText(status);
    if (!StrStrNoCase(flags.c_str(), "\\RECENT")) return;
    const std::string kept = FlagWordsWithoutRecent(flags);
    if (kept != flags) xml::SetText(status, kept);
    taken_recent_->push_back(uid);
  }

  std::string folder_;
  xml::XmlDocument* doc_;
  xml::XmlNode* root_;
  bool fresh_;
  uint32_t key_;
  uint32_t lastUid_;
  std::vector<xml::XmlNode*> snapshot_;
  std::vector<char> taken_;
  size_t nextPosition_ = 0;
  size_t currentPosition_ = 0;
  xml::XmlNode* current_ = nullptr;
  bool keep_ = false;
  const HeaderAhead* ahead_ = nullptr;
  bool changed_ = false;
  bool removed_ = false;
  uint64_t addedBytes_ = 0;
  const std::vector<zv::path::DirEntry>* entries_ = nullptr;
  std::vector<uint32_t>* taken_recent_ = nullptr;
  bool namesBuilt_ = false;
  bool uidsBuilt_ = false;
  std::unordered_map<uint32_t, int> uidsInUse_;
  uint32_t highestAtStart_ = 0;  // the highest UID in use when the merge began
  uint32_t highestGiven_ = 0;    // the highest UID an added element got
  std::vector<std::pair<xml::XmlNode*, uint32_t>> added_;
  std::vector<uint32_t> removedPlaces_;
  std::vector<std::string> removedIds_;
  std::unordered_set<std::string> exactNames_;
  std::unordered_set<std::string> upperNames_;
  std::unique_ptr<std::unordered_map<std::string, std::vector<size_t>>> byUpper_;
};

bool setLastUid(xml::XmlDocument* document, uint32_t value) {
  std::string existing;
  std::string wanted = std::to_string(value);
  if (xml::GetAttribute(document->DocumentElement(), "LASTUID", existing) && existing == wanted) return false;
  SetLastUid(document, static_cast<long>(value));
  return true;
}

bool holdsChangeFlag(const std::vector<zv::path::DirEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const zv::path::DirEntry& entry) {
    const std::string_view name = entry.name;
    return !entry.isDirectory && name.size() > 4 && name[0] == '_' &&
           zv::path::equalNoCase(name.substr(name.size() - 4), ".DTY");
  });
}

// Of the folder's own files, those the listing holds in no spelling: while
// the lock is held, no other spelling of them can come.
std::vector<std::string> missingOwnFiles(const std::vector<zv::path::DirEntry>& entries) {
  std::vector<std::string> missing;
  for (const char* own : {kIndexFileName, kFolderStatusFileName, kFolderSizeFileName}) {
    const bool listed = std::any_of(entries.begin(), entries.end(),
                                    [own](const zv::path::DirEntry& entry) { return zv::path::equalNoCase(entry.name, own); });
    if (!listed) missing.emplace_back(own);
  }
  return missing;
}

ScanEnd finishMerge(const std::string& folder, xml::XmlDocument* document, const ScanOptions& options,
                    const FolderMerge& merge, uint64_t total, bool loaded);

std::string_view decimal(char (&buffer)[16], uint32_t value) {
  return std::string_view(buffer, static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
}

uint32_t decimalValue(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The sorted view of the index as read made the view of the index as
// changed: the entries of dropped elements go (the later ones numbered
// again), the new elements' entries come after the others. The places of
// the entries that stay are left as they were, as an insertion into the
// index leaves them (the readers of the view find an element that is not
// at its place by its ID). Kept for the file as left; a view that does not
// end below the new UIDs is not (the next sort builds one anew).
// A new message of the scan as the folder's list takes it; false when the
// element has no ID.
bool addedEntry(const xml::XmlNode* element, uint32_t uid, uint32_t place, ScannedChanges::Added& entry) {
  std::string_view text;
  if (!xml::AttributeUtf8(element, "ID", text)) return false;
  entry.id = std::string(text);
  entry.uid = uid;
  entry.place = place;
  // A child's text as NodeText gives it, viewed in place when it is plain.
  const auto textOf = [](const xml::XmlNode* child) {
    std::string_view plain;
    return xml::PlainTextUtf8(child, plain) && zv::IsAscii(plain) ? std::string(plain) : xml::NodeText(child);
  };
  // The first child of each name, in one walk of the children.
  bool flags = false, read = false, size = false, received = false;
  for (const xml::XmlNode* child = xml::FirstChildElement(element); child && !(flags && read && size && received);
       child = xml::NextSiblingElement(child)) {
    if (!flags && xml::IsElementNamed(child, "FLAGSTATUS")) {
      entry.flags = textOf(child);
      flags = true;
    } else if (!read && xml::IsElementNamed(child, "READ")) {
      entry.read = textOf(child) == "1";
      read = true;
    } else if (!size && xml::IsElementNamed(child, "SIZE")) {
      entry.size = std::strtoull(textOf(child).c_str(), nullptr, 10);
      size = true;
    } else if (!received && xml::IsElementNamed(child, "RECEIVED")) {
      entry.received = textOf(child);
      received = true;
    }
  }
  return true;
}

// The entries of the new elements (each with its UID and its 1-based place
// in the index left), read on a few threads when there are many: nothing
// changes the document meanwhile. False when one has no ID.
bool addedEntries(const std::vector<std::pair<xml::XmlNode*, uint32_t>>& made, const std::vector<uint32_t>& places,
                  std::vector<ScannedChanges::Added>& entries) {
  std::vector<ScannedChanges::Added> read(made.size());
  std::vector<char> failed(made.size(), 0);
  constexpr size_t kEntriesPerThread = 256;
  const unsigned threads = static_cast<unsigned>(
      std::min<size_t>(std::min(zv::parallel::usableCores(), 4u), made.size() / kEntriesPerThread + 1));
  zv::parallel::forEach(made.size(), threads, [&](size_t k) {
    failed[k] = !addedEntry(made[k].first, made[k].second, places[k], read[k]);
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;
  entries.reserve(entries.size() + read.size());
  std::move(read.begin(), read.end(), std::back_inserter(entries));
  return true;
}

// The new messages in the order of their UIDs, and the changes complete.
void finishChanges(ScannedChanges& changes, int32_t lastUid) {
  std::stable_sort(changes.added.begin(), changes.added.end(),
                   [](const ScannedChanges::Added& a, const ScannedChanges::Added& b) { return a.uid < b.uid; });
  changes.lastUid = lastUid;
  changes.complete = true;
}

void patchSortedView(xml::XmlDocument* document, xml::XmlDocument* view, const std::vector<std::string>& goneIds,
                     const ScannedChanges& changes) {
  xml::XmlNode* root = view->DocumentElement();
  if (!root || view == document) return;
  const std::vector<xml::XmlNode*>& entries = view->Elements();
  if (!changes.added.empty() && !entries.empty()) {
    std::string_view text;
    if (!xml::AttributeUtf8(entries.back(), "UID", text) || decimalValue(text) >= changes.added.front().uid ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return;
  }
  char number[16];
  uint32_t sequence = static_cast<uint32_t>(entries.size());
  if (!goneIds.empty()) {
    const std::unordered_set<std::string_view> gone(goneIds.begin(), goneIds.end());
    const std::vector<xml::XmlNode*> all = entries;
    sequence = 0;
    bool moved = false;
    for (xml::XmlNode* entry : all) {
      std::string_view id;
      if (xml::AttributeUtf8(entry, "ID", id) && gone.count(id)) {
        xml::RemoveNode(entry);
        moved = true;
        continue;
      }
      ++sequence;
      if (moved) xml::SetAttributeUtf8(entry, "SEQ", decimal(number, sequence));
    }
  }
  for (const ScannedChanges::Added& added : changes.added) {
    xml::XmlNode* element = view->AppendChild(root, view->CreateElement("ELEMENT"));
    if (!element) return;
    xml::AddAttributeUtf8(element, "ID", added.id);
    xml::AddAttributeUtf8(element, "UID", decimal(number, added.uid));
    xml::AddAttributeUtf8(element, "IDX", decimal(number, added.place));
    xml::AddAttributeUtf8(element, "SEQ", decimal(number, ++sequence));
  }
  KeepSortedView(document, view, static_cast<int32_t>(sequence));
}

// After a scan by names that left the document equal to its file: what it
// did, and the sorted view of the file as read brought up to date for the
// file as left (kept for it), when the view names its elements by place.
void describeChanges(xml::XmlDocument* document, const FolderMerge& merge, const std::vector<size_t>& addedBefore,
                     const FileStamp& loadedStamp, const xml::XmlDocumentRef& view, ScannedChanges& changes) {
  if (!document->MatchesItsFile() || !document->OriginStamp()) return;
  const std::vector<xml::XmlNode*>& before = merge.ElementsAsRead();
  changes.loaded = loadedStamp;
  changes.saved = *document->OriginStamp();
  changes.gone = merge.RemovedPlaces();
  std::sort(changes.gone.begin(), changes.gone.end());
  changes.addedBefore.assign(before.size() + 1, 0);
  for (size_t position : addedBefore) ++changes.addedBefore[std::min(position, before.size())];
  for (size_t i = 1; i < changes.addedBefore.size(); ++i) changes.addedBefore[i] += changes.addedBefore[i - 1];
  // The new elements' places: the k-th one added went before the element
  // at place b as read (b not falling), so the elements as read below b
  // that stay and the k added before it come first.
  const std::vector<std::pair<xml::XmlNode*, uint32_t>>& added = merge.AddedElements();
  if (added.size() != addedBefore.size()) return;
  std::vector<uint32_t> goneBelow(before.size() + 1, 0);
  for (uint32_t place : changes.gone)
    if (place < before.size()) ++goneBelow[place + 1];
  for (size_t i = 1; i < goneBelow.size(); ++i) goneBelow[i] += goneBelow[i - 1];
  std::vector<uint32_t> places(added.size());
  for (size_t k = 0; k < added.size(); ++k) {
    const size_t b = std::min(addedBefore[k], before.size());
    if (k > 0 && addedBefore[k] < addedBefore[k - 1]) return;
    places[k] = static_cast<uint32_t>(b - goneBelow[b] + k + 1);
  }
  if (!addedEntries(added, places, changes.added)) return;
  finishChanges(changes, static_cast<int32_t>(GetLastUid(document)));
  if (view) patchSortedView(document, view.get(), merge.RemovedIds(), changes);
}

// listing: the folder's listing (taken by the scan by names while the
// index is read), asked for when it is needed.
ScanEnd mergeUnderLock(const std::string& folder, xml::XmlDocument* document, const ScanOptions& options,
                       const ScanListing& listing) {
  uint32_t folderKey = FolderCreationKey(folder);
  bool loaded = false;
  if (!options.newIndex && LoadIndexFile(document, zv::path::join(folder, kIndexFileName)) == 1) {
    xml::XmlNode* root = document->DocumentElement();
    loaded = root && xml::NodeName(root) == "BASEELEMENT";
  }
  if (!loaded) {
    document->Clear();
    if (!CreateEmptyIndex(document)) return ScanEnd::Failed;
  }
  bool fresh = options.ordered || !loaded;
  uint32_t lastUid = static_cast<uint32_t>(GetLastUid(document));
  // The caller's list serves for the file read when it is that file's.
  const KnownIndex* knownFile = options.known && loaded && document->MatchesItsFile() && document->OriginStamp() &&
                                        *document->OriginStamp() == options.known->stamp &&
                                        options.known->ids.size() == document->Elements().size()
                                    ? options.known
                                    : nullptr;
  FolderMerge merge(folder, document, fresh, folderKey, lastUid,
                    knownFile ? std::optional<uint32_t>(knownFile->highestUid) : std::nullopt);
  if (options.removeRecent) merge.RemoveRecent(options.ordered);
  merge.TakeRecent(options.takeRecent);

  const bool throttled = options.ordered && options.settings.throttle;
  uint64_t total = 0;
  bool gaveUp = false;
  FolderMerge::NamePlan plan;
  // The file as read, and the sorted view kept of it, for the caller that
  // keeps a list of its messages.
  FileStamp loadedStamp;
  xml::XmlDocumentRef view;
  if (options.changes && loaded && document->MatchesItsFile() && document->OriginStamp()) {
    loadedStamp = *document->OriginStamp();
    view = xml::XmlDocumentRef(TakeSortedView(document, nullptr));
  }
  std::vector<size_t> addedBefore;
  // An index made anew (none was read) is the plan by names of no elements:
  // every message file is new, each stat'ed where its header is read, and
  // the folder is not listed a second time with stats.
  if (options.byNames && !options.removeRecent && !throttled && merge.PlanByNames(listing, knownFile, plan)) {
    std::unique_ptr<HeaderReadAhead> ahead;
    if (unsigned threads = HeaderReadAheadThreads(plan.added.size())) {
      std::vector<const zv::path::DirEntry*> toRead;
      for (const zv::path::DirEntry& file : plan.added) toRead.push_back(&file);
      // Those going before an element are inserted, the others appended.
      std::vector<char> inserted(plan.added.size());
      for (size_t i = 0; i < plan.added.size(); ++i) inserted[i] = plan.before[i] < merge.ElementsAsRead().size();
      ahead = std::make_unique<HeaderReadAhead>(folder, folderKey, std::move(toRead), threads, std::move(inserted),
                                                plan.unstated);
    }
    // A new file not stat'ed yet, stat'ed here: false when it is gone.
    const auto statHere = [&](zv::path::DirEntry& file) {
      zv::path::DirEntry now;
      if (!zv::path::stat(zv::path::join(folder, file.name), now) || now.isDirectory) return false;
      now.name = file.name;
      file = std::move(now);
      return true;
    };
    for (size_t i = 0; i < plan.added.size(); ++i) {
      if (options.socket >= 0 && (i + 1) % kClientCheckInterval == 0 && clientGone(options.socket)) {
        printf("Socket died\n");
        // The readers stop first: they read the entries stat'ed below.
        ahead.reset();
        // The listed files' bytes: every one was seen by name.
        if (plan.unstated)
          for (size_t rest = i; rest < plan.added.size(); ++rest)
            if (statHere(plan.added[rest])) plan.bytes += plan.added[rest].size;
        WriteFolderSizeCache(folder, static_cast<int>((plan.bytes + merge.AddedBytes()) >> 10));
        return ScanEnd::GaveUp;
      }
      const HeaderAhead* header = nullptr;
      if (plan.unstated) {
        const zv::path::DirEntry* stated = nullptr;
        bool statedThere = false;
        header = ahead ? ahead->Take(&plan.added[i], &stated, &statedThere) : nullptr;
        if (statedThere ? !stated : !statHere(plan.added[i])) continue;  // gone since the listing
        if (stated) plan.added[i] = *stated;
        plan.bytes += plan.added[i].size;
      } else if (ahead) {
        header = ahead->Take(&plan.added[i]);
      }
      if (merge.AddBefore(plan.before[i], plan.added[i], header)) addedBefore.push_back(plan.before[i]);
    }
    for (size_t position : plan.gone) merge.DropGone(position);
    total = plan.bytes;
    const ScanEnd end = finishMerge(folder, document, options, merge, total, loaded);
    if (end == ScanEnd::Done && options.changes && loadedStamp.valid)
      describeChanges(document, merge, addedBefore, loadedStamp, view, *options.changes);
    return end;
  }
  view.reset();
  // The full merge compares every file's stamps with its element's.
  std::vector<zv::path::DirEntry>& entries = listing.all();
  if (options.byNames) entries = zv::path::list(folder, "*");
  merge.SetListing(&entries);
  // New files' headers are read on a few threads while the merge runs; a
  // throttled scan reads them one at a time.
  std::unique_ptr<HeaderReadAhead> ahead;
  if (!throttled) {
    std::vector<const zv::path::DirEntry*> toRead = merge.FilesToRead(entries);
    if (unsigned threads = HeaderReadAheadThreads(toRead.size()))
      ahead = std::make_unique<HeaderReadAhead>(folder, folderKey, std::move(toRead), threads);
  }
  int counted = 0;
  for (const zv::path::DirEntry& file : entries) {
    if (!isMessageFile(file)) continue;
    ++counted;
    if (options.ordered && options.settings.throttle) printf("Throttling Indexing\n");
    if (options.socket >= 0 && counted % kClientCheckInterval == 0 && clientGone(options.socket)) {
      printf("Socket died\n");
      gaveUp = true;
      break;
    }
    total += file.size;
    merge.Merge(file, ahead ? ahead->Take(&file) : nullptr);
    if (options.ordered && options.settings.throttle && options.settings.throttleInterval > 0 &&
        counted % options.settings.throttleInterval == 0)
      ScanPause(options.settings.throttlePauseMs);
  }
  if (gaveUp) {
    WriteFolderSizeCache(folder, static_cast<int>((total + merge.AddedBytes()) >> 10));
    return ScanEnd::GaveUp;
  }
  merge.Finish();
  return finishMerge(folder, document, options, merge, total, loaded);
}

// After a merge to its end: the size cache, the index saved when changed,
// and the status file. total: the listed files' bytes.
ScanEnd finishMerge(const std::string& folder, xml::XmlDocument* document, const ScanOptions& options,
                    const FolderMerge& merge, uint64_t total, bool loaded) {
  total += merge.AddedBytes();
  WriteFolderSizeCache(folder, static_cast<int>(total >> 10));
  bool changed = setLastUid(document, merge.LastUid()) || merge.Changed() || !loaded;
  // A batch would leave the elements of gone files in the file, undone only
  // by the batch after them: a scan that drops any writes the index whole,
  // so that the file itself names exactly the files there are.
  if (merge.Removed()) document->SetBatchSaves(false);
  // The caller that asked what changed waits for a batch's sync itself.
  int unsynced = -1;
  if (changed && !SaveIndexFile(document, zv::path::join(folder, kIndexFileName), nullptr,
                                options.changes ? &unsynced : nullptr))
    return ScanEnd::Failed;
  if (unsynced >= 0) options.changes->indexSynced = syncLater(unsynced, options.folderSynced);
  // The folder that asks for a scan by names writes the status of the
  // snapshot it reads next: the document's texts are not counted twice.
  if (options.settings.statusFileAfterScan && !options.byNames) WriteFolderStatusFile(folder, document);
  return ScanEnd::Done;
}

thread_local bool lastScanCompleted = false;
// The index file was there when the last scan of this thread took the lock.
thread_local bool lastScanFoundIndex = false;

int runScan(const char* folderDirectory, const ScanOptions& given, const char* lockMessage) {
  // The index a scan makes or changes is a large document: in the heap of such.
  const xml::LargeDocumentScope bulk;
  lastScanCompleted = false;
  lastScanFoundIndex = false;
  if (!folderDirectory || !*folderDirectory) return 0;
  std::string folder = zv::path::resolve(folderDirectory);
  xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document) return 0;
  // The index a session took from the cache after the scan before this one
  // comes back to it in a moment: one parse of a large index instead of two.
  document->SetAwaitTaken(true);
  std::string lockPath = zv::path::join(folder, kIndexLockFileName);
  IndexLockHandle handle;
  if (!AcquireIndexLock(lockPath, 1, &handle)) return 0;
  // A scan by names whose caller waits for its batch's sync has the
  // folder's entries synced meanwhile.
  ScanOptions options = given;
  if (options.byNames && options.changes) options.folderSynced = syncFolderLater(folder);
  // An expunge a killed writer left half done is finished first: no file
  // the index no longer names is indexed again.
  FinishExpungeJournalFromIndexFile(folder);
  const size_t takenBefore = options.takeRecent ? options.takeRecent->size() : 0;
  ScanEnd end = ScanEnd::Failed;
  try {
    // Listed once, under the lock; the index, status and size files it
    // lacks are then looked for as spelt only, not by listing the folder
    // again.
    std::vector<std::string> temporaries;
    const bool sweep = options.byNames && options.changes && options.changes->sweepWorkFiles;
    std::vector<zv::path::DirEntry> entries;
    // An index found in no spelling under the lock is looked for again as
    // spelt only (by the load), not by another listing.
    std::optional<zv::path::SoleSpellings> noIndex;
    std::optional<zv::path::SoleSpellings> sole;
    const auto listed = [&] {
      if (!temporaries.empty()) zv::path::sweepDeadTemporaries(folder, temporaries);
      sole.emplace(folder, missingOwnFiles(entries));
      if (options.changes) options.changes->flagsListed = holdsChangeFlag(entries);
    };
    // The scan by names looks the listing's names up: they need no order.
    // Its folder is listed on a thread of its own while the index is read
    // and its IDs are hashed (the index is looked for before), and handed
    // over a piece at a time.
    std::optional<ListingPieces> pieces;
    if (options.byNames) {
      lastScanFoundIndex = zv::path::exists(zv::path::join(folder, kIndexFileName));
      if (!lastScanFoundIndex) noIndex.emplace(folder, std::vector<std::string>{kIndexFileName});
      pieces.emplace(folder, sweep ? &temporaries : nullptr);
    } else {
      entries = zv::path::list(folder, "*");
      listed();
      lastScanFoundIndex = zv::path::exists(zv::path::join(folder, kIndexFileName));
    }
    bool whole = !pieces;
    ScanListing listing{pieces ? &*pieces : nullptr, &entries, [&]() -> std::vector<zv::path::DirEntry>& {
                          if (!whole) {
                            while (pieces->Next(entries)) {
                            }
                            whole = true;
                            listed();
                          }
                          return entries;
                        }};
    end = mergeUnderLock(folder, document.get(), options, listing);
    // A merge that ended before it looked at the listing still takes its
    // flags and sweeps its work files.
    listing.all();
  } catch (...) {
    // An XML error ends the scan: nothing is saved.
    end = ScanEnd::Failed;
  }
  document.reset();
  if (!ReleaseIndexLock(lockPath, 1, &handle)) printf("%s\n", lockMessage);
  lastScanCompleted = end == ScanEnd::Done;
  // Nothing was saved: the messages stay \Recent in the index.
  if (options.takeRecent && !lastScanCompleted) options.takeRecent->resize(takenBefore);
  return end == ScanEnd::Failed ? 0 : 1;
}

}  // namespace

bool LastScanCompleted() { return lastScanCompleted; }

int ScanFoldersOrdered(const char* folderDirectory, int newIndex, int removeRecent, int socket) {
  ScanOptions options;
  options.ordered = true;
  options.newIndex = newIndex != 0;
  options.removeRecent = removeRecent != 0;
  options.socket = socket > 0 ? socket : -1;
  options.settings = GetScanSettings();
  return runScan(folderDirectory, options, "ScanFoldersOrdered::Unable to remove blocking file");
}

int ReindexFolder(const char* folderDirectory, int newIndex, int removeRecent) {
  ScanOptions options;
  options.ordered = false;
  options.newIndex = newIndex != 0;
  options.removeRecent = removeRecent != 0;
  options.settings = GetScanSettings();
  return runScan(folderDirectory, options, "Unable to remove blocking file");
}

namespace {

int scanWithClient(const char* folderDirectory, int newIndex, int removeRecent, int socket,
                   std::vector<uint32_t>* taken, bool byNames = false, ScannedChanges* changes = nullptr,
                   const KnownIndex* known = nullptr) {
  if (!folderDirectory || !*folderDirectory) return 0;
  if (changes) {
    const bool sweep = changes->sweepWorkFiles;
    *changes = ScannedChanges{};
    changes->sweepWorkFiles = sweep;
  }
  ScanOptions options;
  options.byNames = byNames;
  options.changes = changes;
  options.known = known;
  options.settings = GetScanSettings();
  options.ordered = options.settings.orderedScan;
  options.newIndex = newIndex != 0;
  options.removeRecent = removeRecent != 0;
  options.takeRecent = taken;
  if (options.ordered) {
    const int watched = options.settings.clientWatch ? socket : -1;
    options.socket = watched > 0 ? watched : -1;
  }
  int result = runScan(folderDirectory, options,
                       options.ordered ? "ScanFoldersOrdered::Unable to remove blocking file"
                                       : "Unable to remove blocking file");
  // Whether the index was there is told under the scan's own lock.
  if (!lastScanFoundIndex) TouchFile(zv::path::join(folderDirectory, kIndexFileName));
  return result;
}

}  // namespace

int ScanFolderWithClient(const char* folderDirectory, int newIndex, int removeRecent, int socket) {
  return scanWithClient(folderDirectory, newIndex, removeRecent, socket, nullptr);
}

int ScanFolderTakingRecent(const char* folderDirectory, int socket, std::vector<uint32_t>* taken) {
  return scanWithClient(folderDirectory, 0, 0, socket, taken);
}

int ScanChangedFolder(const char* folderDirectory, int socket, std::vector<uint32_t>* taken) {
  return scanWithClient(folderDirectory, 0, 0, socket, taken, true);
}

int ScanChangedFolder(const char* folderDirectory, int socket, std::vector<uint32_t>* taken,
                      ScannedChanges* changes, const KnownIndex* known) {
  return scanWithClient(folderDirectory, 0, 0, socket, taken, true, changes, known);
}

int ScanFolders(const char* folderDirectory, int newIndex, int removeRecent) {
  return ScanFolderWithClient(folderDirectory, newIndex, removeRecent, -1);
}

namespace {

// The texts of the root's ELEMENT children as the index writer writes them.
std::vector<std::string_view> elementTexts(std::string_view text) {
  std::vector<std::string_view> pieces;
  constexpr std::string_view kStart = "<ELEMENT", kEnd = "</ELEMENT>";
  size_t at = text.find(kStart);
  while (at != std::string_view::npos) {
    const size_t end = text.find(kEnd, at);
    if (end == std::string_view::npos) return {};
    pieces.push_back(text.substr(at, end + kEnd.size() - at));
    at = text.find(kStart, end + kEnd.size());
  }
  return pieces;
}

bool appendUnderLock(const std::string& folder, int socket, std::vector<uint32_t>* taken, const KnownIndex& known,
                     ScannedChanges& changes) {
  const xml::LargeDocumentScope bulk;  // as a whole scan
  const std::string indexPath = zv::path::join(folder, kIndexFileName);
  if (HasExpungeJournal(folder) || !(StampOfPath(indexPath) == known.stamp)) return false;
  // The folder's entries synced while the scan reads (see syncFolderLater).
  std::shared_future<bool> folderSynced = syncFolderLater(folder);
  // The folder is listed on a thread of its own; the IDs are checked
  // (plain message names in listing order) and hashed meanwhile, and each
  // piece of the listing is looked up in them as it comes.
  std::vector<std::string> temporaries;
  ListingPieces pieces(folder, changes.sweepWorkFiles ? &temporaries : nullptr);
  const std::vector<std::string_view>& ids = known.ids;
  bool plainIds = true;
  for (size_t i = 0; i < ids.size() && plainIds; ++i)
    plainIds = zv::IsAscii(ids[i]) && plainMessageName(ids[i]) && (i == 0 || zv::path::listingLess(ids[i - 1], ids[i]));
  std::optional<IdHash> table;
  if (plainIds) table.emplace(ids);
  std::vector<zv::path::DirEntry> entries;
  ListingLookup lookup(ids.size());
  while (pieces.Next(entries))
    if (table) lookup.lookUp(ids, *table, entries);
  if (!temporaries.empty()) zv::path::sweepDeadTemporaries(folder, temporaries);
  zv::path::SoleSpellings sole(folder, missingOwnFiles(entries));
  changes.flagsListed = holdsChangeFlag(entries);
  // The listing against the IDs.
  ListingMatch match;
  if (!table || !finishMatch(ids, lookup, entries, match)) return false;
  std::vector<uint32_t>& gone = match.gone;
  uint64_t bytes = 0;
  {
    size_t g = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (g < gone.size() && gone[g] == i) {
        ++g;
        continue;
      }
      bytes += known.sizes[i];
    }
  }
  // An element whose file the listing lacked stays while the file is there.
  std::erase_if(gone, [&](uint32_t place) {
    struct stat info {};
    if (::lstat(zv::path::join(folder, ids[place]).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    bytes += known.sizes[place];
    return true;
  });
  std::vector<zv::path::DirEntry> added;
  std::vector<size_t> before;
  statNewFiles(folder, match, added, before, bytes);

  // The new elements, made as the scan makes them, in a document of their own.
  xml::XmlDocumentRef scratch(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!scratch || !CreateEmptyIndex(scratch.get())) return false;
  const uint32_t folderKey = FolderCreationKey(folder);
  FolderMerge merge(folder, scratch.get(), true, folderKey, known.highestUid);
  merge.TakeRecent(taken);
  std::unique_ptr<HeaderReadAhead> ahead;
  if (unsigned readers = HeaderReadAheadThreads(added.size())) {
    std::vector<const zv::path::DirEntry*> toRead;
    for (const zv::path::DirEntry& file : added) toRead.push_back(&file);
    ahead = std::make_unique<HeaderReadAhead>(folder, folderKey, std::move(toRead), readers);
  }
  std::vector<size_t> placedBefore;  // per new element: the old element it goes before
  for (size_t i = 0; i < added.size(); ++i) {
    if (socket >= 0 && (i + 1) % kClientCheckInterval == 0 && clientGone(socket)) return false;
    if (merge.AddBefore(SIZE_MAX, added[i], ahead ? ahead->Take(&added[i]) : nullptr)) placedBefore.push_back(before[i]);
  }
  ahead.reset();
  const auto& made = merge.AddedElements();
  if (made.size() != placedBefore.size()) return false;
  bytes += merge.AddedBytes();

  std::vector<uint32_t> goneBelow(ids.size() + 1, 0);
  for (uint32_t place : gone) ++goneBelow[place + 1];
  for (size_t i = 1; i < goneBelow.size(); ++i) goneBelow[i] += goneBelow[i - 1];
  const auto isGone = [&](size_t place) { return goneBelow[place + 1] != goneBelow[place]; };

  FileStamp saved = known.stamp;
  if (!made.empty() || !gone.empty()) {
    const std::string scratchText = scratch->SaveText();
    const std::vector<std::string_view> texts = elementTexts(scratchText);
    if (texts.size() != made.size()) return false;
    std::string batch(xml::batches::kStart);
    batch += "<";
    batch += xml::batches::kRootRecord;
    batch += " LASTUID=\"" + std::to_string(merge.LastUid()) + "\"/>";
    for (uint32_t place : gone) PutIndexIdRecord(batch, xml::batches::kRemovedRecord, &ids[place]);
    for (size_t k = 0; k < made.size(); ++k) {
      size_t next = placedBefore[k];
      while (next < ids.size() && isGone(next)) ++next;
      PutIndexIdRecord(batch, xml::batches::kBeforeRecord, next < ids.size() ? &ids[next] : nullptr);
      batch += texts[k];
    }
    batch += xml::batches::EndMark(batch);
    const int fd = ::open(indexPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const FileStamp stamp = StampOfDescriptor(fd);
    const std::string tail = stamp == known.stamp ? PlainIndexRootTail(fd, stamp.size) : std::string();
    // A batch as large as the file's quarter is left to a save of the whole.
    if (tail.empty() || batch.size() * 4 > stamp.size || !FileReplaceAllowed("written", indexPath)) {
      ::close(fd);
      return false;
    }
    const uint64_t end = stamp.size - tail.size();
    batch += tail;
    if (!zv::path::writeAllAt(fd, batch, end)) {
      // The end tag back where it was: the file holds what it held.
      if (zv::path::writeAllAt(fd, tail, end) && ::ftruncate(fd, static_cast<off_t>(stamp.size)) == 0) ::fdatasync(fd);
      ::close(fd);
      return false;
    }
    saved = StampOfDescriptor(fd);
    // Synced while the rest is done (the caller waits for it).
    changes.indexSynced = syncLater(fd, folderSynced);
  }
  WriteFolderSizeCache(folder, static_cast<int>(bytes >> 10));

  changes.loaded = known.stamp;
  changes.saved = saved;
  changes.gone = gone;
  changes.addedBefore.assign(ids.size() + 1, 0);
  for (size_t position : placedBefore) ++changes.addedBefore[std::min(position, ids.size())];
  for (size_t i = 1; i < changes.addedBefore.size(); ++i) changes.addedBefore[i] += changes.addedBefore[i - 1];
  std::vector<uint32_t> places(made.size());
  for (size_t k = 0; k < made.size(); ++k) {
    const size_t b = std::min(placedBefore[k], ids.size());
    places[k] = static_cast<uint32_t>(b - goneBelow[b] + k + 1);
  }
  if (!addedEntries(made, places, changes.added)) return false;
  finishChanges(changes, static_cast<int32_t>(made.empty() ? known.highestUid : merge.LastUid()));
  return true;
}

}  // namespace

bool AppendToChangedFolder(const char* folderDirectory, int socket, std::vector<uint32_t>* taken,
                           const KnownIndex& known, ScannedChanges* changes) {
  lastScanCompleted = false;
  lastScanFoundIndex = false;
  if (!folderDirectory || !*folderDirectory || !changes || known.ids.size() != known.sizes.size()) return false;
  const bool sweep = changes->sweepWorkFiles;
  *changes = ScannedChanges{};
  changes->sweepWorkFiles = sweep;
  const std::string folder = zv::path::resolve(folderDirectory);
  const std::string lockPath = zv::path::join(folder, kIndexLockFileName);
  IndexLockHandle handle;
  if (!AcquireIndexLock(lockPath, 1, &handle)) return false;
  const size_t takenBefore = taken ? taken->size() : 0;
  bool done = false;
  try {
    done = appendUnderLock(folder, GetScanSettings().clientWatch ? socket : -1, taken, known, *changes);
  } catch (...) {
    done = false;
  }
  if (!ReleaseIndexLock(lockPath, 1, &handle)) printf("ScanFoldersOrdered::Unable to remove blocking file\n");
  if (!done) {
    // A sweep done stays done; the caller's scan lists the folder anew.
    *changes = ScannedChanges{};
    changes->sweepWorkFiles = sweep;
    if (taken) taken->resize(takenBefore);
    return false;
  }
  lastScanCompleted = true;
  lastScanFoundIndex = true;
  return true;
}

}  // namespace zv::store
