// The POP-ACCESS and POP-DENY tables.
#include "providers/tab/pop_access/pop_access_table.h"

#include <algorithm>
#include <string>

#include "common/wildcard.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::pstd {

using zv::potd::Column;
using zv::potd::FieldText;
using zv::potd::KeyMatches;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

// A reader takes at most 1023 characters, the line end included.
constexpr size_t kLineLimit = 1022;

// One cursor serves both tables.
thread_local zv::tab::FindCursor ruleCursor;

// Every line, an empty one too, goes to the rule's own test.
constexpr zv::tab::TablePolicy kRulePolicy{.emptyLines = zv::tab::EmptyLines::Tested};

std::string_view tableOf(const POPAccessRecord& record) { return record.Mode == 0 ? "POP-ACCESS" : "POP-DENY"; }

std::string column(const std::string& line, int n) { return Column(line, n).value_or(""); }

enum class MaskMatch { Equal, Pattern };

bool matches(const POPAccessRecord& query, const std::string& line, MaskMatch maskMatch) {
  if (line.empty()) return false;
  std::string_view mask = FieldText(query.AddressMask);
  if (!mask.empty()) {
    std::string stored = column(line, 1);
    bool maskOk = maskMatch == MaskMatch::Equal ? zv::potd::SameText(mask, stored)
                                                : MatchDottedMask(std::string(mask).c_str(), stored.c_str()) != 0;
    if (!maskOk) return false;
  }
  return (query.Status == -1 || query.Status == zv::potd::ParseNumber(column(line, 2))) &&
         KeyMatches(FieldText(query.AccessRight), column(line, 3)) &&
         KeyMatches(FieldText(query.Account), column(line, 4));
}

// The table has AccessRight before Account, the record the other way round.
std::string lineFor(const POPAccessRecord& record) {
  return std::string(FieldText(record.AddressMask)) + "\t" + zv::potd::NumberText(record.Status) + "\t" +
         std::string(FieldText(record.AccessRight)) + "\t" + std::string(FieldText(record.Account));
}

void fill(POPAccessRecord& record, const std::string& line) {
  zv::potd::SetField(record.AddressMask, column(line, 1));
  record.Status = zv::potd::ParseNumber(column(line, 2));
  zv::potd::SetField(record.AccessRight, column(line, 3));
  zv::potd::SetField(record.Account, column(line, 4));
}

// A text with TAB, CR or LF would add columns or lines, and a longer line
// would not be read back whole.
bool isStorable(const POPAccessRecord& record) {
  return zv::potd::IsColumnText(FieldText(record.AddressMask)) &&
         zv::potd::IsColumnText(FieldText(record.AccessRight)) && zv::potd::IsColumnText(FieldText(record.Account)) &&
         lineFor(record).size() <= kLineLimit;
}

}  // namespace

int POPAccessAdd(const POPAccessRecord& record) {
  if (!isStorable(record)) return 0;
  std::string newLine = lineFor(record);
  return zv::tab::AddUnlessPresent(tableOf(record), kRulePolicy, newLine, [&](const std::string& line) {
           return matches(record, line, MaskMatch::Equal);
         }).added()
             ? 1
             : 0;
}

int POPAccessEdit(const POPAccessRecord& match, const POPAccessRecord& values) {
  if (!isStorable(values)) return 0;
  std::string newLine = lineFor(values);
  RewriteResult result = zv::tab::RewriteTable(tableOf(match), [&](TableLines& lines) {
    for (std::string& line : lines)
      if (matches(match, line, MaskMatch::Equal)) line = newLine;
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

int POPAccessRemove(const POPAccessRecord& match) {
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(tableOf(match), [&](TableLines& lines) {
    dropped = std::erase_if(lines, [&](const std::string& line) { return matches(match, line, MaskMatch::Equal); });
  });
  return result == RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

int POPAccessGet(POPAccessRecord& record) {
  std::string_view table = tableOf(record);
  zv::tab::WaitForTableUnblocked(table);
  TableLines lines;
  std::string path = zv::tab::TableFilePath(table, ".TAB");
  switch (zv::tab::ReadTableFile(path, lines)) {
    case zv::tab::TableOpen::Ok:
      break;
    case zv::tab::TableOpen::Missing:
      return 0;
    case zv::tab::TableOpen::Failed:
      zv::tab::ReportTableAccessError(path);
      return 0;
  }
  // Each matching line is copied in, and the copy is the query for the rest.
  POPAccessRecord found = record;
  bool any = false;
  for (const std::string& line : lines) {
    if (!matches(found, line, MaskMatch::Equal)) continue;
    fill(found, line);
    any = true;
  }
  if (any) record = found;
  return any ? 1 : 0;
}

int POPAccessFindFirst(POPAccessRecord& record) {
  ruleCursor.line = 0;
  return POPAccessFindNext(record);
}

int POPAccessFindNext(POPAccessRecord& record) {
  // The client's address gives way to the mask that let it in.
  return zv::tab::FindNext(
      tableOf(record), kRulePolicy, ruleCursor,
      [&](const std::string& line) { return matches(record, line, MaskMatch::Pattern); },
      [&](const std::string& line) { fill(record, line); });
}

}  // namespace zv::pstd
