// The operations that the four filter tables share, written once over a
// description of the table kind:
//
//   struct Kind {
//     using Record = ...;
//     static constexpr size_t kLineLimit;   // characters before the line end
//     static std::string lineFor(const Record&);
//     static void fill(Record&, const std::string& line);
//     static bool matches(const Record& query, const std::string& line, MatchUse);
//     static bool hasColumnTexts(const Record&);  // no TAB, CR or LF in a stored text
//   };
//
// A column of the query takes part when its text is not empty or its integer
// not -1; texts compare without regard to case. Empty lines are never
// entries: writers leave them out, finds count them but never return them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::mftd {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

// Add, Edit, Remove and FindNext compare one set of columns, Get a smaller one.
enum class MatchUse { Write, Get };

// Column n (from 1) of a line; a column the line does not have is empty.
inline std::string ColumnOf(const std::string& line, int n) { return zv::potd::Column(line, n).value_or(""); }

template <size_t N>
bool TextMatches(const char (&query)[N], const std::string& line, int n) {
  return zv::potd::KeyMatches(zv::potd::FieldText(query), ColumnOf(line, n));
}
inline bool NumberMatches(int32_t query, const std::string& line, int n) {
  return query == -1 || query == zv::potd::ParseNumber(ColumnOf(line, n));
}

// Empty lines are never entries: an add drops them, a find passes them over.
inline constexpr zv::tab::TablePolicy kFilterTablePolicy{.emptyLines = zv::tab::EmptyLines::Skipped,
                                                         .tidyBeforeAdd = zv::tab::DropEmptyLines};

// A record that can become one line that every reader takes back whole.
template <class Kind>
bool IsStorable(const typename Kind::Record& record) {
  return Kind::hasColumnTexts(record) && Kind::lineFor(record).size() <= Kind::kLineLimit;
}

// Appends newLine unless a line matches the query; the table is applied
// either way (a duplicate leaves its contents as they were). A missing table
// is created with the new line alone.
template <class Kind>
RewriteResult AddEntry(std::string_view table, const typename Kind::Record& query, const std::string& newLine,
                       bool& duplicate) {
  const zv::tab::AddOutcome outcome = zv::tab::AddUnlessPresent(
      table, kFilterTablePolicy, newLine, [&](const std::string& line) { return Kind::matches(query, line, MatchUse::Write); });
  duplicate = outcome.duplicate;
  return outcome.result;
}

inline int AddResult(RewriteResult result, bool duplicate) {
  if (result == RewriteResult::Created) return 1;
  return result == RewriteResult::Applied && !duplicate ? 1 : 0;
}

// Every matching line becomes the new values; 1 when the table was
// rewritten, whether or not a line matched.
template <class Kind>
int EditEntries(std::string_view table, const typename Kind::Record& match, const typename Kind::Record& values) {
  if (!IsStorable<Kind>(values)) return 0;
  std::string newLine = Kind::lineFor(values);
  RewriteResult result = zv::tab::RewriteTable(table, [&](TableLines& lines) {
    for (std::string& line : lines)
      if (!line.empty() && Kind::matches(match, line, MatchUse::Write)) line = newLine;
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

// Drops the matching lines (and empty ones). beforeApply, when given, sees
// the dropped lines after the rewrite and before the apply.
template <class Kind>
RewriteResult RemoveEntries(std::string_view table, const typename Kind::Record& match, size_t& dropped,
                            const std::function<void(const TableLines& droppedLines)>& beforeApply = {}) {
  dropped = 0;
  return zv::tab::RewriteTable(table, [&](TableLines& lines) {
    TableLines kept, droppedLines;
    for (std::string& line : lines) {
      if (line.empty()) continue;
      (Kind::matches(match, line, MatchUse::Write) ? droppedLines : kept).push_back(std::move(line));
    }
    lines = std::move(kept);
    dropped = droppedLines.size();
    if (beforeApply) beforeApply(droppedLines);
  });
}

inline int RemoveResult(RewriteResult result, size_t dropped) {
  return result == RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

// Each matching line is copied in, and the filled record is the query for
// the lines after it: the first match, or a later line that agrees with it
// in every compared column. The record changes only when something matched.
template <class Kind>
int GetEntry(std::string_view table, typename Kind::Record& record) {
  TableLines lines;
  if (!zv::tab::ReadTable(table, lines)) return 0;
  typename Kind::Record found = record;
  bool any = false;
  for (const std::string& line : lines) {
    if (line.empty() || !Kind::matches(found, line, MatchUse::Get)) continue;
    Kind::fill(found, line);
    any = true;
  }
  if (any) record = found;
  return any ? 1 : 0;
}

// The next matching line after the cursor's; the cursor moves to every line
// examined, and stays as it was when the table cannot be opened.
template <class Kind>
int FindNextEntry(std::string_view table, typename Kind::Record& record, zv::tab::FindCursor& cursor) {
  return zv::tab::FindNext(
      table, kFilterTablePolicy, cursor,
      [&](const std::string& line) { return Kind::matches(record, line, MatchUse::Write); },
      [&](const std::string& line) { Kind::fill(record, line); });
}

}  // namespace zv::mftd
