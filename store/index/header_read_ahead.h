// Header read-ahead for the folder scan: the headers of the files a scan
// will index are read on a few threads while the scan merges the listing,
// and handed over in the listing's order. What the scan builds from them is
// what it would build reading each file itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "store/index/message_element.h"

namespace zv::store {

class HeaderReadAhead {
 public:
  // files: the entries to read, in the order the scan comes to them; they
  // must outlive the read-ahead. threads: how many read.
  // inserted: per file, whether its element is made for an insert (see
  // ReadHeaderAhead); none for appends only. statFirst: the files are
  // names only, each stat'ed by the thread that reads it (see Take).
  HeaderReadAhead(std::string folder, uint32_t folderKey, std::vector<const zv::path::DirEntry*> files,
                  unsigned threads, std::vector<char> inserted = {}, bool statFirst = false);
  ~HeaderReadAhead();
  HeaderReadAhead(const HeaderReadAhead&) = delete;
  HeaderReadAhead& operator=(const HeaderReadAhead&) = delete;

  // The header of file when it is the next one of the list (valid until the
  // next call), waiting for it; null for a file not next in the list or one
  // whose read failed (the scan reads it itself).
  const HeaderAhead* Take(const zv::path::DirEntry* file);
  // With statFirst: the same, and the file as stat'ed in *stated (valid
  // until the next call; null when it is gone or no folder). *statedHere
  // is false when nothing was stat'ed for it (the scan stats it itself).
  const HeaderAhead* Take(const zv::path::DirEntry* file, const zv::path::DirEntry** stated, bool* statedHere);

 private:
  struct Slot {
    HeaderAhead header;
    zv::path::DirEntry stated;  // with statFirst
    bool there = false;         // with statFirst: stated is a file
    size_t item = SIZE_MAX;  // the list position whose header the slot holds
    bool ok = false;
  };
  void work();
  // name opened in the folder, or -1 (the caller then looks as before).
  int openToRead(const std::string& name) const;

  std::string folder_;
  int folderFd_ = -1;  // the files are opened in it
  uint32_t key_;
  std::vector<const zv::path::DirEntry*> files_;
  std::vector<char> inserted_;
  bool statFirst_ = false;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable readyChanged_;  // a slot was filled
  std::condition_variable roomChanged_;   // the scan took one, or the end
  size_t claimed_ = 0;                    // the next position a thread reads
  size_t taken_ = 0;                      // the next position the scan takes
  size_t released_ = 0;                   // the slots of positions below are free
  size_t wokenAt_ = 0;                    // released_ when the waiting threads were woken last
  size_t roomWaiters_ = 0;                // threads waiting for room
  size_t scanWaitsFor_ = SIZE_MAX;        // the position the scan waits for
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// How many threads should read ahead for that many files: 0 for none (too
// few files to be worth it, or read-ahead turned off).
unsigned HeaderReadAheadThreads(size_t files);
// At most that many threads from now on; 0 restores the default, 1 turns
// read-ahead off (every header read by the scan itself).
void SetHeaderReadAheadLimit(unsigned threads);
// For tests: at most that many headers read ahead (0: the default, 1,024).
void SetHeaderReadAheadWindow(size_t headers);

}  // namespace zv::store
