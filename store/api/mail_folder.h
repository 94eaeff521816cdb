// A mail folder as its index records it, for the services: a snapshot of
// its messages in UID order, and MailFolder::Change, the one way to change
// the index (flags, expunge, new files) under the folder's index lock.
//
//   auto folder = MailFolder::open(directory);          // new mail picked up
//   auto messages = folder->snapshot();                 // UID, id, flags, ...
//   MailFolder::Change change(*folder);
//   auto locked = change.snapshot();                    // lock, index as on disk
//   change.setFlags(id, FlagSet::parse("\\SEEN"), true);
//   if (!change.commit()) ...                           // nothing else changed
//
// A change takes the folder's index lock when it first reads or changes the
// index, and reads the index again when its file changed since the folder
// read it (another process saved it). New files announced by the dirty
// flag need neither.
//
// commit() saves the index whole, records the saved file's stamp (the
// folder keeps its document without reading it again), writes the folder
// status beside it, the dirty flag for new files the index was not given
// and the notify flag when asked, and only then changes message files: it
// renames the files of expunged messages to temporary names (no listing
// shows them; a thread of the process removes them). A save that fails
// changes no message file and reports false; a change that is not
// committed writes nothing. Either way the folder reads its index from the
// file again before its next snapshot. The destructor lets the lock go.
//
// The index alone holds the flags of its messages: a flag change writes no
// message file (a change of every flag of a large folder is one write of
// its index). Read and flagged lines (X-Read, X-ZV-Flagged) that files
// carry from before are not kept up to date; the services take a
// message's flags from the index (a copy gets its lines from it), so only
// an index rebuilt from the files alone, after its loss, can lose flags;
// never messages.
//
// An expunge writes its journal (store/index/expunge_journal.h) before the index
// without the messages may take the old one's place, and removes it once
// their files are set aside: a process killed at any step leaves either
// every message or none of those expunged, and none comes back at a rescan.
//
// An index that names message files that are no longer there (a process
// killed between removing files and saving the index) is repaired when a
// folder reads it from its file: the folder is rescanned first. The first
// refresh of a folder clears what writers killed half way left in it
// (store/index/work_files.h); a change finishes a killed expunge's journal.
//
// A MailFolder and its changes are used by one thread at a time; snapshots
// are immutable and may be shared by any number of threads. Snapshots of an
// index that is as its file holds are shared between the folders of the
// process that read that file.
#pragma once

#include <atomic>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/shared_runs.h"
#include "store/api/file_replace.h"
#include "store/api/flag_set.h"
#include "store/api/folder_status.h"

struct STOREINDEXTYPE;
struct _xmlNode;

namespace zv::store {

struct IndexLockHandle;
struct ScannedChanges;
struct IndexBatches;
class ExpungeJournal;
namespace xml {
class ParsedDocumentPin;
}

struct FolderMessage {
  uint32_t uid = 0;
  std::string id;        // the message file's name
  std::string flags;     // the flag text as stored (FLAGSTATUS)
  bool read = false;     // READ is 1: read by other means than the flags
  uint64_t size = 0;     // as the index keeps it (SIZE)
  std::string received;  // the internal date as the index keeps it (RECEIVED)
  // An element of the index under a plain file name of the folder; false
  // for an entry of the sorted order that names nothing usable.
  bool indexed = false;
  // The flags with \SEEN added for a message read by other means.
  std::string storedFlags() const;
};

// A snapshot's messages: snapshots made from one another share the runs of
// messages none of them changed.
using FolderMessages = zv::SharedRuns<FolderMessage>;

class FolderSnapshot;
class SnapshotUnderway;
struct PackedSnapshot;
using FolderSnapshotPtr = std::shared_ptr<const FolderSnapshot>;

class FolderSnapshot {
 public:
  const FolderMessages& messages() const { return messages_; }
  size_t count() const { return messages_.size(); }
  // The 1-based place of a message's element in the index file; 0 unknown.
  uint32_t indexPosition(size_t position) const { return places_[position]; }
  // The UIDs in sequence order (ascending).
  const std::vector<uint32_t>& uids() const { return uids_; }
  // The 0-based position of a message, or -1.
  long positionOf(std::string_view id) const;
  long positionOfUid(uint32_t uid) const;
  const FolderStatus& status() const { return status_; }
  uint32_t lastUid() const { return static_cast<uint32_t>(status_.LastUid); }
  // The positions of the indexed messages whose flags hold \RECENT, in
  // order; found once.
  const std::vector<size_t>& recentPositions() const;
  // One byte per message: its system flags as FlagSet bits (\SEEN also for
  // a message read by other means; never \RECENT, which is a session's),
  // with kIndexedBit for an indexed message; made once.
  static constexpr uint8_t kIndexedBit = 0x80;
  const std::vector<uint8_t>& flagBits() const;
  // The positions of the indexed messages that are not seen (no \SEEN and
  // not read by other means), ascending: found once, or worked out from
  // the parent's list and the changes that made this snapshot, so that a
  // change of a few messages costs no walk of the others.
  std::shared_ptr<const std::vector<uint32_t>> unseenPositions() const;
  // One slot per message, kept as long as the snapshot, for a figure a
  // service works out from the message's file (the size clients see):
  // 0 while unknown, else the figure plus one. Any thread may fill a slot.
  std::atomic<uint64_t>* fileFigures() const;
  // Unique in the process, never 0.
  uint64_t serial() const { return serial_; }
  // A snapshot a commit made from the one before it (the parent, which may
  // have gone since) by changing the flags of a few messages, adding
  // messages after the others or removing messages, or a refresh made from
  // it for new files: the parent's serial; 0 for any other snapshot. The messages before keptPrefix are the
  // parent's at the same places (their flags may have changed); those from
  // there on were added, or moved up by removals.
  uint64_t parentSerial() const { return parentSerial_; }
  size_t keptPrefix() const { return keptPrefix_; }
  // Of such a snapshot: the positions whose flags changed, ascending.
  const std::vector<size_t>& changedPositions() const { return changedPositions_; }
  // Whether status() was counted from the messages (not the documents).
  bool statusCounted() const { return statusCounted_; }
  // Drops what was made when first asked for and can be made again (the
  // positions by name, the texts of index fields): an idle process keeps
  // only the messages.
  void forgetLookups() const;

 private:
  friend class MailFolder;
  friend struct PackedSnapshot;
  FolderMessages messages_;
  std::vector<uint32_t> places_;
  std::vector<uint32_t> uids_;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Positions = std::unordered_map<std::string, size_t, TextHash, std::equal_to<>>;
  // Made when first asked for (under fieldsLock_); shared by the snapshots
  // a change of flags alone made from one another, whose messages stand at
  // the same places.
  mutable std::shared_ptr<const Positions> positions_;
  FolderStatus status_{};
  bool statusCounted_ = false;  // status_ was counted from the messages (not the documents)
  // Texts of index fields by position, taken when first asked for.
  mutable std::mutex fieldsLock_;
  // Held while a field's texts are taken from the documents: the folders
  // that want the same field wait for them instead of reading the index too.
  mutable std::mutex fieldsMaking_;
  mutable std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> fields_;
  mutable std::optional<std::vector<size_t>> recent_;
  mutable std::once_flag flagBitsMade_;
  mutable std::vector<uint8_t> flagBits_;
  // The unseen positions, once asked for, or how to work them out from
  // the parent's (see unseenPositions).
  struct UnseenList;
  mutable std::shared_ptr<UnseenList> unseen_;
  // Of a snapshot made from parent: its unseen positions are the parent's
  // without those removed (parent positions, ascending), with the changed
  // positions (here, ascending) looked at again and the messages from
  // addedFrom on added. Nothing when the parent's were never asked for.
  void deriveUnseen(const FolderSnapshot& parent, const std::vector<size_t>& removed,
                    const std::vector<size_t>& changed, size_t addedFrom);
  mutable std::once_flag figuresMade_;
  mutable std::unique_ptr<std::atomic<uint64_t>[]> figures_;
  static uint64_t nextSerial();
  uint64_t serial_ = nextSerial();
  uint64_t parentSerial_ = 0;
  std::vector<size_t> changedPositions_;  // ascending, whose flags changed
  size_t keptPrefix_ = 0;
  // Every message's place in the index is known to be its element's.
  bool placesExact_ = false;
};

// What a folder checks before it reads its index.
struct MailFolderOptions {
  // The mailbox directory whose delivered counters (_<n>.NEW) are taken, for
  // an inbox; a counter makes the folder rescanned.
  std::string deliveredCounters;
  // A client's connection, watched during a long rescan; negative for none.
  int clientSocket = -1;
  // False: change flags are left for a later check; only an index file
  // that changed is read again.
  bool checkFlags = true;
  // Set by a session that takes the \Recent of the new messages it learns
  // of: a rescan's new messages are indexed without \RECENT and their UIDs
  // added here.
  std::vector<uint32_t>* takenRecent = nullptr;
};

class MailFolder {
 public:
  // A folder at its (resolved, existing) directory; nothing is read yet.
  static std::unique_ptr<MailFolder> at(const std::string& directory);
  // at(), then refresh(); null when the index cannot be read.
  static std::unique_ptr<MailFolder> open(const std::string& directory, const MailFolderOptions& options = {});
  ~MailFolder();
  MailFolder(const MailFolder&) = delete;
  MailFolder& operator=(const MailFolder&) = delete;

  const std::string& directory() const { return directory_; }
  // Whether the folder has an index file (a folder never opened has none).
  bool hasIndex() const;
  // New mail and changes picked up: change flags and delivered counters
  // make the folder rescanned, an index file that changed is read again, an
  // index that names missing files is repaired. False when the index cannot
  // be read.
  bool refresh(const MailFolderOptions& options = {});
  // Makes the index list exactly the folder's message files now (the full
  // scan), whatever the flags say. False when it could not be saved.
  bool rescan();
  // The messages as the index holds them now (read when not yet read);
  // null when the index cannot be read.
  FolderSnapshotPtr snapshot();
  // The texts of one index field (SUBJECT, FROM, ...) of the messages of
  // snapshot(), position for position; kept with the snapshot.
  std::shared_ptr<const std::vector<std::string>> fieldTexts(const std::string& field);

  // The message file of an item of this folder; "" for a name that is not
  // a plain message file name.
  std::string messagePath(std::string_view id) const;
  // What lives as long as the folder's UIDs; never 0.
  uint32_t uidValidity() const;

  class Change;

 private:
  explicit MailFolder(std::string directory);
  int openIndex();
  // documents: the index documents are read even when a snapshot of the
  // file as it is could stand for them. justScanned: a scan of this thread
  // made the index just now, so it names only files that are there and is
  // not checked for missing ones.
  bool load(bool documents = false, bool justScanned = false);
  // The documents read again after they were let go; false when they
  // cannot be.
  bool holdDocuments();
  // Between refreshes a folder needs only its snapshot, while its index
  // file is the one the snapshot was made from: the documents go back to
  // the process's caches instead of staying with each session.
  void letDocumentsGo();
  // The snapshot the process keeps of the index file as it is now (whose
  // stamp is given back), or null; nothing is read or waited for.
  FolderSnapshotPtr keptSnapshotOfFile(FileStamp& stamp);
  // The snapshot of the index a scan by names left, made from the one of
  // the file it read; null when the two do not line up.
  static FolderSnapshotPtr snapshotAfterScan(const FolderSnapshot& before, const ScannedChanges& changes);
  // The shared snapshot of the index file as it is now, taken without
  // reading the file; false when there is none. Waits for one that this
  // process is about to share; when there is none, reading (if given) is
  // started for the read the caller makes instead.
  bool takeSharedSnapshot(SnapshotUnderway* reading = nullptr);
  // The texts of a field of now, from the documents held.
  std::shared_ptr<const std::vector<std::string>> textsOf(const FolderSnapshotPtr& now, const std::string& field);
  void forget();
  uint64_t documentVersion() const;
  FolderSnapshotPtr buildSnapshot();
  // The snapshot made of the documents as they are now; null when there is none.
  FolderSnapshotPtr heldSnapshot() const;
  void keepShared(const FolderSnapshotPtr& snapshot);
  // Shares snapshot as the one of the index file at path with stamp.
  void share(const std::string& path, const FileStamp& stamp, const FolderSnapshotPtr& snapshot);

  std::string directory_;
  std::unique_ptr<STOREINDEXTYPE> index_;
  FolderSnapshotPtr snapshot_;
  const void* snapshotDocument_ = nullptr;
  uint64_t snapshotVersion_ = 0;
  // While the documents are let go: the index file snapshot_ stands for.
  FileStamp releasedStamp_{};
  std::string releasedPath_;  // the index file's resolved path, once found
  std::string lockFile_;      // the index lock file as the last change took it
  int changes_ = 0;  // Change objects alive: the documents stay meanwhile
  bool tidied_ = false;  // the work files of killed writers looked for, at the first refresh
  // The index file, while its documents are larger than the process's
  // whole cache: they wait there for this folder's next use (and serve the
  // other folders of the file) instead of being read again each time.
  std::unique_ptr<xml::ParsedDocumentPin> pin_;
  // What the changes on the list learnt of the index file's batches.
  std::unique_ptr<IndexBatches> listBatches_;
  // The snapshot whose counts this folder put in _FOLDER.DAT last.
  uint64_t statusSerial_ = 0;

};

struct ExpungedMessage {
  uint32_t number = 0;  // its sequence number when it went, the ones before it gone already
  std::string id;
};

class MailFolder::Change {
 public:
  explicit Change(MailFolder& folder);
  ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // Takes the lock (the first change takes it otherwise). False when it
  // could not be taken: nothing can be changed then.
  bool locked() { return lock(); }
  // The folder as the locked index holds it; null when it cannot be read.
  FolderSnapshotPtr snapshot();

  // Sets a message's flags; read (when given) sets READ. False when it
  // has no element.
  bool setFlags(std::string_view id, const FlagSet& flags, std::optional<bool> read = std::nullopt);
  // Removes the messages marked \DELETED (at most limit of them), in
  // sequence order; their files go at the commit.
  std::vector<ExpungedMessage> expunge(size_t limit = SIZE_MAX);
  // A new message file of the folder: put into the index, or announced by
  // the dirty flag, as the store's delivery settings say. now: into the
  // index whatever they say, unless the folder is flagged as changed
  // already (for a folder whose session shows the file at once, which would
  // otherwise rescan the whole folder for it).
  bool add(const std::string& fileName, bool now = false);
  // The UID of a file add() put into the index (or found there already);
  // 0 for one the index was not given. Needs no snapshot of the change.
  uint32_t uidOf(std::string_view fileName) const;
  // The notify flag (_NOTIFY.NFY) is written at the commit.
  void notify() { notify_ = true; }
  // Set by a session that takes the \Recent of the files it adds: they are
  // indexed without \RECENT and their UIDs added here.
  void takeRecentOfAdded(std::vector<uint32_t>* taken) { takenRecent_ = taken; }

  // True once the index is on disk. A change that removes no file has ended
  // when it returns (the lock went before the wait for the disk).
  bool commit();
  // The files of the expunged messages are set aside by a thread of the
  // commit while the caller goes on (making its reply); removeExpunged()
  // waits for them (the destructor does when nobody did).
  void deferRemovals() { deferRemovals_ = true; }
  void removeExpunged();
  // Message files the commit could not remove (still there, no longer indexed).
  const std::vector<std::string>& unremoved() const { return unremoved_; }

 private:
  bool lock();
  bool loaded();
  // Whether the change works on the folder's list of its index file
  // instead of the parsed index: no documents are held, the list knows
  // every element's place and the locked file is still the listed one.
  bool onList();
  // A flag change made on the list: the message's element read from the
  // file, changed and kept for the commit. False when the element cannot be
  // read or is not the list's (the change goes on with the documents).
  bool setFlagsOnList(size_t position, const std::string& flags, std::optional<bool> read);
  long listPositionOf(std::string_view id);
  // Whether an expunge a killed writer left is there, looked for once.
  bool hasJournal();
  bool journalLooked_ = false;
  bool journalFound_ = false;
  int listWalks_ = 0;
  // The commit of an expunge or of flag changes made on the list: its
  // removals or changed elements appended to the index file as a batch.
  // False with nothing written when that cannot be done (the change goes on
  // with the documents); failed set when the write failed.
  bool commitOnList(bool& failed);
  // The documents to the caches and the lock let go (what the destructor
  // does), once.
  void end();
  bool ended_ = false;

  MailFolder& folder_;
  std::unique_ptr<IndexLockHandle> lock_;
  bool lockTried_ = false;
  bool locked_ = false;
  bool rescan_ = false;   // new files announced by a rescan, after the lock
  bool loaded_ = false;
  bool changed_ = false;  // the document differs from the file
  bool resort_ = false;   // its sorted view must be built again
  bool notify_ = false;
  bool flagged_ = false;  // new files announced by the dirty flag
  bool committed_ = false;
  bool deferRemovals_ = false;
  bool listTried_ = false;
  FolderSnapshotPtr list_;  // the list the change works on, while it does
  FileStamp listStamp_{};   // the index file it lists
  // The index file's stamp as the change found it under the lock (when it
  // looked for a list): the file is there, and need not be looked for again.
  FileStamp lockedStamp_{};
  bool listExpunged_ = false;  // expunged_ came off list_, not the documents
  // The elements whose flags changed on list_, by their place in it, as
  // they are written at the commit; and the index file they are read from.
  std::map<size_t, std::string> listElements_;
  int listFd_ = -1;
  // The snapshot the flag changes were made on, and the changes, so that
  // the commit can give the folder its new snapshot without a walk of the
  // index (while no message came or went).
  FolderSnapshotPtr base_;
  bool structural_ = false;
  struct FlagChange {
    long position;
    std::string flags;
    std::optional<bool> read;
  };
  std::vector<FlagChange> flagChanges_;
  // Messages added after those of base_, in the view's order, each with
  // its place in the index when it was added.
  struct Added {
    FolderMessage message;
    uint32_t place;
  };
  std::vector<Added> added_;
  std::unordered_map<std::string, uint32_t> indexedUids_;  // what uidOf() answers
  bool viewMarked_ = false;  // the view was marked as base_'s before the first of them
  std::vector<uint32_t>* takenRecent_ = nullptr;
  // An expunge made on the folder's snapshot, nothing else changed: the
  // commit gives the folder that snapshot without the removed messages.
  FolderSnapshotPtr expungeBase_;
  std::vector<size_t> expungedPositions_;  // 0-based in expungeBase_, ascending
  bool viewEdited_ = false;                // the sorted view was brought up to date in place
  std::vector<std::string> expunged_;
  std::vector<std::string> unremoved_;
  // How each expunged file goes, looked up for the journal before the
  // index is saved: the work name it is set aside under, "" for a file
  // with other names too (removed at once, which frees nothing) or none.
  std::vector<std::string> asideNames_;
  std::unique_ptr<ExpungeJournal> journal_;
  bool journalRemovals();
  // Elements and entries the expunge took out of the documents, freed while
  // the files of a deferred removal go, or when the change ends, or before
  // the documents could go.
  std::vector<_xmlNode*> unlinked_;
  void freeUnlinked();
  void setAside();
  std::thread removal_;  // setAside() while the caller goes on
  // The folder's snapshot after the commit, made from the one the change
  // began on; null when the change was more than flags or an expunge.
  std::shared_ptr<FolderSnapshot> newSnapshot() const;
};

// Waits until the files every expunge of this process set aside are
// removed: a removal of a whole folder waits first, and so does the
// process's exit.
void WaitForSetAsideRemovals();

// Drops the parsed index documents and the snapshots the process keeps for
// reuse, so that the next open reads its index as a new process would
// (benchmarks, tests).
void ForgetParsedIndexes();
// Drops what the process keeps of index files and listings for reuse and
// no folder of it holds: a process that went idle gives it back.
void ReleaseKeptIndexes();
// Drops only the bulky part of that: the parsed index documents, the
// sorted views made of them that no folder holds, and the shared snapshots'
// lookups (FolderSnapshot::forgetLookups). The snapshots stay, so a folder
// opened again needs no read of its index; those no folder holds are kept
// packed in two blocks each (the messages' fixed fields, one text of their
// names, flags and dates) and made whole again when a folder takes one.
void ReleaseParsedIndexes();
// The parsed index documents kept for reuse.
size_t KeptIndexDocumentCount();
// The snapshots of index files the process shares between its folders.
size_t SharedSnapshotCount();
// Drops only the snapshots: the next open makes its snapshot of the
// documents the process keeps (tests).
void ForgetSharedSnapshots();

// Tests stop a folder at its steps: a commit's "journaled" (an expunge's
// journal is on disk, the index about to take the old one's place),
// "saved" (the index is on disk, no message file changed yet), "removed"
// (after each expunged file) and "set aside" (every file set aside, the
// journal gone, the set-aside files not yet removed); a snapshot's
// "reading" (before the index file is read for it) and "waiting" (before
// waiting for another folder's read of the same file).
using MailFolderStepHook = void (*)(const char* stage);
void SetMailFolderStepHook(MailFolderStepHook hook);

}  // namespace zv::store
