// A folder's expunge journal `_EXPUNGE.JNL`: the message files an expunge
// takes out of the index, so that a process killed in the middle of one
// leaves a folder that shows either every message from before or none of
// those it expunged.
//
// The expunging commit, under the folder's index lock, writes the journal
// (each file's name, inode and the work name it will be set aside under),
// and no new index takes the place of the old one before the journal is in
// place and on disk. Then the files are set aside and the journal removed.
// Whoever next takes the lock and finds a journal finishes it against the
// index as saved: a file the index still names stays (the expunge never
// took), the others go (also under their work names), so that no rescan
// brings back a message the index no longer names. A file of the same name
// made since (another inode) is never taken for one of the journal's.
//
// The journal is text, one line a file: "<inode> TAB <work name> TAB <id>",
// after a first line "ZVEXPUNGE 1"; an empty work name is a file removed at
// once. It is written whole through a temporary file, under its name as
// spelt (no other spelling of it is looked for).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::store {

constexpr const char* kExpungeJournalFileName = "_EXPUNGE.JNL";

struct ExpungeJournalEntry {
  std::string id;
  uint64_t inode = 0;
  std::string aside;  // "" for a file removed at once
};

// The journal an expunging commit writes.
class ExpungeJournal {
 public:
  ExpungeJournal() = default;
  ~ExpungeJournal();  // a journal written and never ended stays for the next lock holder
  ExpungeJournal(const ExpungeJournal&) = delete;
  ExpungeJournal& operator=(const ExpungeJournal&) = delete;

  // Writes the entries (with those of a journal found in the folder) and
  // puts them on disk on a thread of its own. False when nothing could be
  // written: the expunge must not go on.
  bool begin(const std::string& directory, const std::vector<ExpungeJournalEntry>& entries);
  // Waits for the journal to be on disk in its place. False when it could
  // not be put there.
  bool ready();
  // The commit's index was not saved: its journal goes.
  void abandon();
  // The files are gone (or set aside): the journal goes.
  void end();

 private:
  std::string directory_;
  std::string temporary_;  // the journal's work file until it is in place
  int fd_ = -1;
  std::thread placing_;
  bool placed_ = false;
  bool begun_ = false;
  bool place();
};

bool HasExpungeJournal(const std::string& directory);

// Under the folder's index lock: finishes the journal a dead writer left,
// against the index as saved (indexed says whether it names an ID). The
// journal goes once every file it names that the index does not is gone.
// False when there was a journal and it stays.
bool FinishExpungeJournal(const std::string& directory, const std::function<bool(std::string_view)>& indexed);
// The same for a caller without the lock: takes it and reads the index
// from its file (a folder with a journal and no readable index keeps both).
bool FinishExpungeJournalLocked(const std::string& directory);
// Under the lock, with the index read from its file (a scan).
bool FinishExpungeJournalFromIndexFile(const std::string& directory);

}  // namespace zv::store
