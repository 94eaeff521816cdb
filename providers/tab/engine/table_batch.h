// The tables of this thread's open change batch (platform/change_batch.h):
// each is read once under its writer block, changed in memory by every
// rewrite of the batch, and written back whole (.TMP, then the apply) once
// when the batch commits. A dropped or failed batch leaves the table as it
// was. Reads of a held table on this thread see its changes; other threads
// and processes see the table as it was until the one replacement.
#pragma once

#include <string>
#include <string_view>

#include "providers/tab/engine/line_index.h"
#include "providers/tab/engine/tab_table.h"

namespace zv::tab {

struct HeldTable {
  std::string table;
  std::string path;     // the resolved .TAB path
  std::string spelt;    // that path before it was resolved
  TableLines lines;
  bool existed = false;  // the file was there when the batch took it
  bool exists = false;   // it is there in the batch's view
  bool changed = false;
  // The positions of the lines by their key.
  LineIndexes indexes;
  // The tidy every line has had since the last change it may not keep to.
  LineTidy tidiedBy = nullptr;
};

// After a change that keyed edits did not make: the indexes and the tidy
// mark are dropped.
void ForgetHeldOrder(HeldTable& held);

// The table this thread's batch holds here for that .TAB path; null when none
// (also when no batch is open).
HeldTable* HeldTableOf(const std::string& tablePath);

// The held table whose .TAB path is spelt so before it is resolved; null
// when none.
const HeldTable* HeldTableSpelt(const std::string& speltPath);

// The held table whose lines these are; null when none.
HeldTable* HeldTableWithLines(const TableLines& lines);

// For a rewrite: the held table, taken into the batch (block held, lines
// read) on its first rewrite. Null with `failure` set when the block or the
// read failed; null with `failure` untouched when no batch is open.
HeldTable* HoldTableForRewrite(std::string_view table, const std::string& tablePath, RewriteResult& failure);

// Before this thread reads or blocks the table outside its batch: whoever
// else in the thread's batch holds it applies it first. A table held here is
// applied and let go when `release` is set (a writer of its own), else kept.
void YieldTableToCaller(const std::string& tablePath, bool release);

// Writes a whole file; false (the file removed, the last error set) when any
// part fails.
bool WriteWholeTableFile(const std::string& path, const std::string& contents);

}  // namespace zv::tab
