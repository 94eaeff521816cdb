// Changes to a few of a document's root children, written after them in the
// place of the root's end tag instead of into a new file (an index of 10,000
// messages is 5 MB; a new message's element is 400 bytes). The file stays one
// XML document:
//
//   <ROOT ...>children<?zvbatch?>records<?zvend LENGTH HASH?>...</ROOT>
//
// A batch is "<?zvbatch?>" and its records; its end mark gives the batch's
// length and its FNV-1a hash, so that a batch cut short by a crash, or
// damaged, is told from a whole one. Records, in the order they apply:
//   ZVROOT      the root's attributes, all of them
//   ZVREMOVED   ID="..." of a child that went
//   ZVBEFORE    ID="..." of the child the ELEMENT after it goes before (no
//               ID: at the end); an ELEMENT without one takes the place of
//               the child of its ID
//   ELEMENT     a new or changed child, whole
// Reading folds them into the children and leaves them out; a text whose
// last batch is not whole is read up to the last one that is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace zv::store::xml::batches {

inline constexpr std::string_view kStart = "<?zvbatch?>";
inline constexpr char kRootRecord[] = "ZVROOT";
inline constexpr char kRemovedRecord[] = "ZVREMOVED";
inline constexpr char kBeforeRecord[] = "ZVBEFORE";

// Batches no larger than this in all (and than the rest of the file) are
// written; a save after them writes the file whole again. A whole save
// waits for the disk under the folder's lock and a batch need not, so a
// small folder that many sessions change is saved whole a third as often as
// at a quarter of the file; a read folds in at most as much again as the
// rest of the file. The cap lets 1,000 new messages of a big folder be one
// batch.
inline constexpr uint64_t kLargestBatches = uint64_t{16} << 20;

// The end mark of a batch (its text from kStart up to the mark).
std::string EndMark(std::string_view batch);

// What a document's text ends with.
struct Scan {
  size_t batches = 0;   // whole batches before the root's end tag
  size_t baseEnd = 0;   // where the first of them starts
  bool damaged = false; // an end mark whose batch is not whole
};
Scan ScanTail(std::string_view text);

// A text that does not read (its last batch cut short) cut after the last
// whole batch and closed with the root's end tag; false when it holds no
// batch.
bool Recover(std::string& text);

// Applies the records of the last `batches` batches below the root and
// removes them; false when the document does not hold that many.
bool Fold(::_xmlDoc* doc, size_t batches);

}  // namespace zv::store::xml::batches
