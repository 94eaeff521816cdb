// TabTable: a table's .TAB file as text lines of TAB-separated fields, and the
// reader's and writer's steps over it.
//
// On disk lines are separated by CR LF with no line end after the last line;
// readers accept CR LF and LF. Lines are read and rewritten whole, however
// long they are, so a rewrite never splits a long line into several.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::tab {

using TableLines = std::vector<std::string>;

// The lines of a table file's contents: split at LF, a CR before the LF
// dropped; an empty piece after the last line end is not a line.
TableLines SplitTableLines(std::string_view contents);

// Appends one line to a file being written: a line end first unless the
// line is the first (index 1), then the text.
void WriteTableLine(std::string& file, std::string_view text, int index);
// The file contents for a list of lines.
std::string JoinTableLines(const TableLines& lines);

enum class TableOpen { Ok, Missing, Failed };
// Reads a table file (a full path). Missing: the file or its folder does not
// exist. On failure the thread's last error is set.
TableOpen ReadTableFile(const std::string& path, TableLines& lines);

// The reader's steps: wait while the table is blocked, then read its .TAB.
// False when the table cannot be opened.
bool ReadTable(std::string_view table, TableLines& lines);
// The same for a find walk, which asks for the table once per line: the
// lines read last on this thread are kept and read again only when the
// .TAB file is not the one they came from (device, inode, size and times),
// so a walk reads the file once instead of once per line. In a read span
// (zv::reg::ReadSpan) outside a batch, a table found current a moment ago is
// not looked at again until a write of this process or a short while has
// passed. Valid until the thread's next call; null when the table cannot be opened (`outcome`, when
// given, tells a missing table from one that could not be read).
const TableLines* ReadTableForWalk(std::string_view table, TableOpen* outcome = nullptr);

enum class RewriteResult {
  Applied,       // the changed lines replaced the table
  Created,       // the table did not exist and was created with the new line
  Missing,       // the table does not exist (and there was no line to create it with)
  NotBlocked,    // the block could not be had; the table was not touched
  OpenFailed,    // the table exists but could not be read
  CreateFailed,  // the table did not exist and could not be created
  WriteFailed,   // the new contents could not be written
  ApplyFailed,   // the new contents could not replace the table
};

// Changes the lines of a table in place.
using TableEditor = std::function<void(TableLines& lines)>;

// The writer's steps: take the block, read .TAB, let `edit` change the lines,
// write them to .TMP and apply. A missing table is created with
// `lineForNewTable` when one is given (an add), without calling `edit`.
RewriteResult RewriteTable(std::string_view table, const TableEditor& edit,
                           const std::string* lineForNewTable = nullptr);

// The key of a table line, folded as the table's matcher compares it: lines
// a matcher can take for a query have the query's key.
using LineKey = std::string (*)(std::string_view line);

// The positions of the lines a keyed editor may change, first first: every
// line of the key, and outside a change batch every line (the editor still
// tests each). It changes those lines in place and may append lines; it
// removes none.
using KeyedEditor = std::function<void(TableLines& lines, std::span<const size_t> ofKey)>;

// Changes every line of a table the same way (drops or repairs lines).
using LineTidy = void (*)(TableLines& lines);

// RewriteTable for the lines of one key (a key folded by keyOf). Inside a
// change batch the held table's key indexes find them without a scan. A
// tidy runs over every line before the edit; inside a batch only once for
// a run of keyed edits with that tidy, each of which must change and append
// only lines the tidy leaves as they are.
RewriteResult RewriteKeyed(std::string_view table, LineKey keyOf, const std::string& key, const KeyedEditor& edit,
                           const std::string* lineForNewTable = nullptr, LineTidy tidy = nullptr);

// Tests a line (an add's duplicate test).
using LineTest = std::function<bool(const std::string& line)>;

// An add outside a change batch: under the table's block, `newLine` is
// appended to the .TAB in one write unless a line of the key (folded by
// keyOf) passes isDuplicate (none is tested when isDuplicate is empty);
// `duplicate` tells. The thread's kept copy of the table and its key index
// answer the test, so the table is read only when another writer changed
// it. Readers take the file under a shared lock and see the line whole or
// not at all. A missing table is created with the line (Created). Nothing
// when the add must rewrite the table instead: a batch is open, or the file
// is not in the form a rewrite writes (appending would not give the
// rewrite's bytes).
std::optional<RewriteResult> AppendTableLine(std::string_view table, const std::string& newLine, LineKey keyOf,
                                             const std::string& key, const LineTest& isDuplicate, bool& duplicate);

// The positions in `lines` (as ReadTableForWalk gave them) of the lines of
// one key, first first, from the key index of the table the thread's batch
// holds or of the thread's kept copy (valid until the table changes or the
// thread's next walk read); null for other lines (the caller scans).
const std::vector<size_t>* KeyedPositions(const TableLines& lines, LineKey keyOf, const std::string& key);

// A find function's place in a table: the number (from 1) of the last line it
// returned, 0 before the first. Backends keep one per kind of table and
// thread (thread_local).
struct FindCursor {
  int32_t line = 0;
};

}  // namespace zv::tab
