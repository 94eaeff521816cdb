// The FILTER table of a scope.
#include "providers/tab/filters/filter_list_table.h"

#include <algorithm>

#include "platform/names.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/filters/filter_entries.h"
#include "providers/tab/filters/filter_events.h"
#include "providers/tab/filters/filter_scope.h"

namespace zv::mftd {

using zv::potd::FieldText;

namespace {

thread_local zv::tab::FindCursor filterCursor;

struct FilterKind {
  using Record = FilterRecord;
  static constexpr size_t kLineLimit = 1022;

  static std::string lineFor(const FilterRecord& record) {
    return std::string(FieldText(record.FilterEntryID)) + "\t" + zv::potd::NumberText(record.Status) + "\t" +
           std::string(FieldText(record.CriteriaID)) + "\t" + std::string(FieldText(record.ActionID)) + "\t" +
           std::string(FieldText(record.Description)) + "\t" + std::string(FieldText(record.Note));
  }

  static void fill(FilterRecord& record, const std::string& line) {
    zv::potd::SetField(record.FilterEntryID, ColumnOf(line, 1));
    record.Status = zv::potd::ParseNumber(ColumnOf(line, 2));
    zv::potd::SetField(record.CriteriaID, ColumnOf(line, 3));
    zv::potd::SetField(record.ActionID, ColumnOf(line, 4));
    zv::potd::SetField(record.Description, ColumnOf(line, 5));
    zv::potd::SetField(record.Note, ColumnOf(line, 6));
  }

  static bool matches(const FilterRecord& query, const std::string& line, MatchUse use) {
    return TextMatches(query.FilterEntryID, line, 1) && NumberMatches(query.Status, line, 2) &&
           TextMatches(query.CriteriaID, line, 3) && TextMatches(query.ActionID, line, 4) &&
           TextMatches(query.Description, line, 5) && (use == MatchUse::Get || TextMatches(query.Note, line, 6));
  }

  // The filter and criteria ids name files when the filter is removed.
  static bool hasColumnTexts(const FilterRecord& record) {
    std::string_view filterId = FieldText(record.FilterEntryID), criteriaId = FieldText(record.CriteriaID);
    return zv::names::isValidComponent(filterId, true) && zv::names::isValidComponent(criteriaId, true) &&
           zv::potd::IsColumnText(filterId) && zv::potd::IsColumnText(criteriaId) &&
           zv::potd::IsColumnText(FieldText(record.ActionID)) && zv::potd::IsColumnText(FieldText(record.Description)) &&
           zv::potd::IsColumnText(FieldText(record.Note));
  }
};

std::optional<FilterScope> scopeOf(const FilterRecord& record) {
  return FilterScope::Prepare(FieldText(record.Postoffice), FieldText(record.Mailbox));
}

// The filter list without the matching lines, with the new line put in at
// position `order` (1-based; past the end it goes last).
void moveEntry(TableLines& lines, const FilterRecord& match, const std::string& newLine, int32_t order) {
  std::erase_if(lines, [&](const std::string& line) {
    return line.empty() || FilterKind::matches(match, line, MatchUse::Write);
  });
  size_t position = std::min(static_cast<size_t>(order - 1), lines.size());
  lines.insert(lines.begin() + static_cast<ptrdiff_t>(position), newLine);
}

}  // namespace

int FilterAdd(const FilterRecord& record) {
  if (!IsStorable<FilterKind>(record)) return 0;
  auto scope = scopeOf(record);
  if (!scope) return 0;
  std::string table = scope->table("FILTER");
  bool duplicate = false;
  RewriteResult result = AddEntry<FilterKind>(table, record, FilterKind::lineFor(record), duplicate);
  switch (result) {
    case RewriteResult::NotBlocked:
      ReportFilterEvent(kFilterSource, "ZV-EF-100 Could not access block file " + table);
      break;
    case RewriteResult::WriteFailed:
      ReportFilterEvent(kFilterSource, "ZV-EF-100 unable to create Temp File " + zv::tab::TableFilePath(table, ".TMP"));
      break;
    case RewriteResult::Created:
    case RewriteResult::CreateFailed:
      ReportFilterEvent(kFilterSource, "ZV-IF-100 creating new filter file " + zv::tab::TableFilePath(table, ".TAB"));
      break;
    default:
      break;
  }
  return AddResult(result, duplicate);
}

int FilterEdit(const FilterRecord& match, const FilterRecord& values) {
  if (!IsStorable<FilterKind>(values)) return 0;
  auto scope = scopeOf(match);
  if (!scope) return 0;
  std::string table = scope->table("FILTER");
  if (values.Order <= 0) return EditEntries<FilterKind>(table, match, values);

  std::string newLine = FilterKind::lineFor(values);
  RewriteResult result = zv::tab::RewriteTable(
      table, [&](TableLines& lines) { moveEntry(lines, match, newLine, values.Order); });
  return result == RewriteResult::Applied ? 1 : 0;
}

int FilterRemove(const FilterRecord& match) {
  // The query's FilterEntryID names the actions table that goes with it.
  std::string_view filterId = FieldText(match.FilterEntryID);
  if (!zv::names::isValidComponent(filterId, true)) return 0;
  auto scope = scopeOf(match);
  if (!scope) return 0;
  std::string table = scope->table("FILTER");

  size_t dropped = 0;
  RewriteResult result = RemoveEntries<FilterKind>(table, match, dropped, [&](const TableLines& droppedLines) {
    if (!droppedLines.empty())
      if (auto criteria = scope->criteriaTable(ColumnOf(droppedLines.back(), 3))) DeleteTableFiles(*criteria);
    // Also when nothing matched: the tools keep a filter's tasks under its id.
    if (auto actions = scope->actionsTable(filterId)) DeleteTableFiles(*actions);
  });
  if (result == RewriteResult::NotBlocked)
    ReportFilterEvent(kFilterDeleteSource, "Unable to block during filter delete operation " + table);
  else if (result == RewriteResult::Missing)
    ReportFilterEvent(kFilterDeleteSource,
                      "Unable to locate Filter.tab during delete operation " + zv::tab::TableFilePath(table, ".TAB"));
  return RemoveResult(result, dropped);
}

int FilterGet(FilterRecord& record) {
  auto scope = scopeOf(record);
  if (!scope) return 0;
  return GetEntry<FilterKind>(scope->table("FILTER"), record);
}

int FilterFindFirst(FilterRecord& record) {
  filterCursor.line = 0;
  return FilterFindNext(record);
}

int FilterFindNext(FilterRecord& record) {
  auto scope = scopeOf(record);
  if (!scope) return 0;
  return FindNextEntry<FilterKind>(scope->table("FILTER"), record, filterCursor);
}

}  // namespace zv::mftd
