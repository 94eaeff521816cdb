// The five steps every SMTP configuration table shares, parameterised by the
// table's line format and matching rules:
//   AddLine      appends unless a line is a duplicate (1 added, 0 duplicate
//                or failure); a missing table is created with the one line;
//   ReplaceLines rewrites every matching line (1 whenever the rewrite was
//                applied, matched or not);
//   DropLines    drops every matching line (1 when one was dropped);
//   GetRecord    copies every matching line into the record, each later line
//                compared with the values of the earlier match;
//   FindRecord   the next matching line after the thread's cursor.
// Readers skip empty lines; the find counts them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"

namespace zv::smtptd {

// Readers and the duplicate test pass empty lines over.
inline constexpr zv::tab::TablePolicy kSmtpTablePolicy{.emptyLines = zv::tab::EmptyLines::Skipped};

template <class IsDuplicate>
int AddLine(std::string_view table, const std::string& newLine, IsDuplicate isDuplicate) {
  return zv::tab::AddUnlessPresent(table, kSmtpTablePolicy, newLine, isDuplicate).added() ? 1 : 0;
}

template <class Matches>
int ReplaceLines(std::string_view table, Matches matches, const std::string& newLine) {
  zv::tab::RewriteResult result = zv::tab::RewriteTable(table, [&](zv::tab::TableLines& lines) {
    for (std::string& line : lines)
      if (!line.empty() && matches(line)) line = newLine;
  });
  return result == zv::tab::RewriteResult::Applied ? 1 : 0;
}

template <class Matches>
int DropLines(std::string_view table, Matches matches) {
  size_t dropped = 0;
  zv::tab::RewriteResult result = zv::tab::RewriteTable(table, [&](zv::tab::TableLines& lines) {
    size_t before = lines.size();
    std::erase_if(lines, [&](const std::string& line) { return !line.empty() && matches(line); });
    dropped = before - lines.size();
  });
  return result == zv::tab::RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

template <class Record, class Matches, class Fill>
int GetRecord(std::string_view table, Record& record, Matches matches, Fill fill) {
  zv::tab::WaitForTableUnblocked(table);
  zv::tab::TableLines lines;
  switch (zv::tab::ReadTableFile(zv::tab::TableFilePath(table, ".TAB"), lines)) {
    case zv::tab::TableOpen::Ok:
      break;
    case zv::tab::TableOpen::Missing:
      return 0;
    case zv::tab::TableOpen::Failed:
      zv::tab::ReportTableAccessError(zv::tab::TableFilePath(table, ".TAB"));
      return 0;
  }
  // Matched against a working copy so that the caller's record changes only
  // when something was found.
  Record working = record;
  bool found = false;
  for (const std::string& line : lines) {
    if (line.empty() || !matches(working, line)) continue;
    fill(working, line);
    found = true;
  }
  if (found) record = working;
  return found ? 1 : 0;
}

template <class Record, class Matches, class Fill>
int FindRecord(std::string_view table, zv::tab::FindCursor& cursor, Record& record, Matches matches, Fill fill) {
  return zv::tab::FindNext(table, kSmtpTablePolicy, cursor, matches,
                           [&](const std::string& line) { fill(record, line); });
}

}  // namespace zv::smtptd
