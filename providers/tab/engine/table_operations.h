// The operations every table backend shares, with each table's own rules
// held as data in a TablePolicy rather than written into a copy of the loop:
//   AddUnlessPresent  appends a line unless one already there is a duplicate;
//                     a missing table is created with the one line;
//   FindNext          a search walk: the next line after the thread's cursor
//                     that the table's test takes;
//   StepNext          a step walk: the line at the cursor, one per call.
// A walk reads the table through the thread's kept copy (ReadTableForWalk),
// so enumerating n lines reads the file once, not n times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"

namespace zv::tab {

// Whether an empty line reaches the table's test (a search walk, a duplicate
// check) or is passed over. Passed-over lines still move a walk's cursor.
enum class EmptyLines { Skipped, Tested };

// What a step walk gives for an empty line: whether the record is filled from
// it, and the call's result (0 ends this call; the next call goes on after it).
struct EmptyStep {
  bool fills = true;
  int result = 1;
};

struct TablePolicy {
  EmptyLines emptyLines = EmptyLines::Skipped;
  EmptyStep emptyStep{};
  // Tidies the lines already in the table before an add looks for a
  // duplicate (drops empty lines, repairs old lines); written back with them.
  LineTidy tidyBeforeAdd = nullptr;
  // A walk that cannot read the table reports it (the event log).
  bool reportsUnreadableTable = false;
};

// The lines an add drops: the empty ones.
inline void DropEmptyLines(TableLines& lines) {
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
}

struct AddOutcome {
  RewriteResult result = RewriteResult::NotBlocked;
  bool duplicate = false;
  // The line is in the table now, put there by this add.
  bool added() const { return result == RewriteResult::Created || (result == RewriteResult::Applied && !duplicate); }
};

template <class IsDuplicate>
AddOutcome AddUnlessPresent(std::string_view table, const TablePolicy& policy, const std::string& newLine,
                            IsDuplicate isDuplicate) {
  AddOutcome outcome;
  outcome.result = RewriteTable(
      table,
      [&](TableLines& lines) {
        if (policy.tidyBeforeAdd != nullptr) policy.tidyBeforeAdd(lines);
        outcome.duplicate = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
          return !(line.empty() && policy.emptyLines == EmptyLines::Skipped) && isDuplicate(line);
        });
        if (!outcome.duplicate) lines.push_back(newLine);
      },
      &newLine);
  return outcome;
}

// The same where every duplicate has the new line's key (folded by keyOf):
// inside a change batch only the lines of that key are tested.
template <class IsDuplicate>
AddOutcome AddUnlessPresentKeyed(std::string_view table, const TablePolicy& policy, const std::string& newLine,
                                 LineKey keyOf, const std::string& key, IsDuplicate isDuplicate) {
  // A tidy changes lines of any key: it runs once over a held table, as long
  // as the lines added are lines it keeps.
  if (policy.tidyBeforeAdd != nullptr) {
    TableLines alone{newLine};
    policy.tidyBeforeAdd(alone);
    if (alone.size() != 1 || alone.front() != newLine) return AddUnlessPresent(table, policy, newLine, isDuplicate);
  }
  AddOutcome outcome;
  // Outside a batch the line is appended; a tidy needs the rewrite.
  if (policy.tidyBeforeAdd == nullptr) {
    const std::optional<RewriteResult> appended = AppendTableLine(
        table, newLine, keyOf, key,
        [&](const std::string& line) {
          return !(line.empty() && policy.emptyLines == EmptyLines::Skipped) && isDuplicate(line);
        },
        outcome.duplicate);
    if (appended) {
      outcome.result = *appended;
      return outcome;
    }
  }
  outcome.result = RewriteKeyed(
      table, keyOf, key,
      [&](TableLines& lines, std::span<const size_t> ofKey) {
        outcome.duplicate = std::any_of(ofKey.begin(), ofKey.end(), [&](size_t at) {
          return !(lines[at].empty() && policy.emptyLines == EmptyLines::Skipped) && isDuplicate(lines[at]);
        });
        if (!outcome.duplicate) lines.push_back(newLine);
      },
      &newLine, policy.tidyBeforeAdd);
  return outcome;
}

namespace detail {

inline const TableLines* linesForWalk(std::string_view table, const TablePolicy& policy) {
  const TableLines* kept = ReadTableForWalk(table);
  if (kept == nullptr && policy.reportsUnreadableTable) ReportTableAccessError(TableFilePath(table, ".TAB"));
  return kept;
}

}  // namespace detail

// The next line from the cursor that test takes, handed to fill: 1, or 0 when
// none is left. The cursor moves to every line looked at.
template <class Test, class Fill>
int FindNextIn(const TableLines& lines, const TablePolicy& policy, FindCursor& cursor, Test test, Fill fill) {
  for (size_t index = static_cast<size_t>(std::max(cursor.line, 0)); index < lines.size(); ++index) {
    cursor.line = static_cast<int32_t>(index + 1);
    const std::string& line = lines[index];
    if (line.empty() && policy.emptyLines == EmptyLines::Skipped) continue;
    if (!test(line)) continue;
    fill(line);
    return 1;
  }
  return 0;
}

// The same over the table's kept lines; 0 (the cursor as it was) when the
// table cannot be read.
template <class Test, class Fill>
int FindNext(std::string_view table, const TablePolicy& policy, FindCursor& cursor, Test test, Fill fill) {
  const TableLines* kept = detail::linesForWalk(table, policy);
  return kept == nullptr ? 0 : FindNextIn(*kept, policy, cursor, test, fill);
}

// The line at the cursor, handed to fill (an empty one as the policy says);
// the cursor moves one line. 0 past the last line.
template <class Fill>
int StepNext(std::string_view table, const TablePolicy& policy, FindCursor& cursor, Fill fill) {
  const TableLines* kept = detail::linesForWalk(table, policy);
  if (kept == nullptr) return 0;
  const size_t index = static_cast<size_t>(std::max(cursor.line, 0));
  if (index >= kept->size()) return 0;
  cursor.line = static_cast<int32_t>(index + 1);
  const std::string& line = (*kept)[index];
  if (line.empty()) {
    if (policy.emptyStep.fills) fill(line);
    return policy.emptyStep.result;
  }
  fill(line);
  return 1;
}

}  // namespace zv::tab
