// The tables of this thread's open change batch (platform/change_batch.h):
// each is read once under its writer block, changed in memory by every
// rewrite of the batch, and written back whole (.TMP, then the apply) once
// when the batch commits. A dropped or failed batch leaves the table as it
// was. Reads of a held table on this thread see its changes; other threads
// and processes see the table as it was until the one replacement.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "providers/tab/engine/tab_table.h"

namespace zv::tab {

struct HeldTable {
  std::string table;
  std::string path;     // the resolved .TAB path
  TableLines lines;
  bool existed = false;  // the file was there when the batch took it
  bool exists = false;   // it is there in the batch's view
  bool changed = false;
  // The positions of the lines by their key, one index per way of folding
  // a line to its key, first first; each built on its first keyed use.
  struct KeyIndex {
    LineKey keyOf = nullptr;
    std::unordered_map<std::string, std::vector<size_t>> positions;
  };
  std::vector<KeyIndex> indexes;
  // The tidy every line has had since the last change it may not keep to.
  void (*tidiedBy)(TableLines& lines) = nullptr;
};

// The positions of the held lines whose key (folded by keyOf) is `key`,
// first first, from the table's index for keyOf.
const std::vector<size_t>& HeldPositions(HeldTable& held, LineKey keyOf, const std::string& key);

// After a keyed edit: the lines at `edited`, which held `before` ahead of the
// edit, may have been changed in place and lines appended past `oldSize`;
// every index follows. A table that lost lines has its indexes dropped.
void ReindexHeld(HeldTable& held, std::span<const size_t> edited, std::span<const std::string> before,
                 size_t oldSize);

// After any other change: the indexes and the tidy mark are dropped.
void ForgetHeldOrder(HeldTable& held);

// The table this thread's batch holds here for that .TAB path; null when none
// (also when no batch is open).
HeldTable* HeldTableOf(const std::string& tablePath);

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
