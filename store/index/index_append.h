// A batch of records (store/xml/xml_batches.h) written at the end of an
// index file that a process knows without reading it: in place of the
// root's end tag, and synced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/api/file_replace.h"

namespace zv::store {

enum class IndexAppend {
  Appended,  // on disk; written holds the file's new stamp
  NotDone,   // the file is not the known one, is not plain, or the batches would grow too large: nothing written
  Failed,    // ready() said no, or the write or its sync failed: the file holds what it held
};

// What is known of the batches at the end of an index file (store/xml/
// xml_batches.h) while it is the file of stamp: where the first of them
// starts, and the bytes of their records as the size rule counts them.
struct IndexBatches {
  FileStamp stamp;
  uint64_t from = 0;
  uint64_t bytes = 0;
};

// Records (without the batch's start and end mark) appended to the index
// file at path while it is still known: its root's start tag names no
// attribute but LASTUID, and its batches with this one stay within
// xml::batches::kLargestBatches and half the file. ready is asked just
// before the write. fd: the file at path opened for writing by the caller
// (who keeps it), or negative. batches (optional): what is known of the
// file's batches, taken when it is this file's and brought up to the file
// written.
IndexAppend AppendIndexBatch(const std::string& path, const FileStamp& known, std::string_view records,
                             const std::function<bool()>& ready, FileStamp* written, int fd = -1,
                             IndexBatches* batches = nullptr);

// The root's end tag with the line end after it, when the file's head is a
// root start tag that names no attribute but LASTUID (the one a batch's root
// record then sets) and that tag ends the file of size bytes: that tail, or "".
std::string PlainIndexRootTail(int fd, uint64_t size);

// The batches of an index file read once for many look-ups of
// ReadIndexElement (a change of many elements): each ID the batches name,
// with where the latest record that names it holds its element (length 0:
// that record removed it or names it otherwise).
struct BatchElements {
  FileStamp stamp;
  uint64_t from = 0;
  bool read = false;
  std::string text;
  struct Place {
    size_t at = 0;
    size_t length = 0;
  };
  std::unordered_map<std::string_view, Place> latest;  // views into text
};

// The text of the element of id in the index file fd of stamp whose root
// is plain (PlainIndexRootTail): the one the latest batch that names it
// holds, else the one among the children before the batches, whose IDs
// ascend (looked for first where the place-th, 0-based, of count would lie).
// "" when it is not found plainly: a batch removed it or names its ID
// otherwise, the children are out of order, the batches are too large to
// be appended to. batches as for AppendIndexBatch. elements (optional):
// the batches as read by an earlier call, kept and used while the file is
// the same.
std::string ReadIndexElement(int fd, const FileStamp& stamp, std::string_view id, size_t place, size_t count,
                             IndexBatches* batches = nullptr, BatchElements* elements = nullptr);

// An ID record (ZVREMOVED, ZVBEFORE) put after out; no id: one without ID.
void PutIndexIdRecord(std::string& out, const char* name, const std::string_view* id);

}  // namespace zv::store
