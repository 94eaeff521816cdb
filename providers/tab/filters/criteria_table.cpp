// The CRITERIA\<CriteriaID> tables of a scope.
#include "providers/tab/filters/criteria_table.h"

#include <algorithm>

#include "platform/names.h"
#include "providers/tab/filters/filter_entries.h"
#include "providers/tab/filters/filter_scope.h"

namespace zv::mftd {

using zv::potd::FieldText;

namespace {

thread_local zv::tab::FindCursor criteriaCursor;

constexpr int kFrequencyColumn = 6;

struct CriteriaKind {
  using Record = CriteriaRecord;
  // Criteria lines carry word and pattern lists, so their readers take more.
  static constexpr size_t kLineLimit = 4094;

  static std::string lineFor(const CriteriaRecord& record) {
    return zv::potd::NumberText(record.Status) + "\t" + std::string(FieldText(record.RuleID)) + "\t" +
           std::string(FieldText(record.Values)) + "\t" + std::string(FieldText(record.CriteriaType)) + "\t" +
           std::string(FieldText(record.Description)) + "\t" + zv::potd::NumberText(record.Frequency);
  }

  static void fill(CriteriaRecord& record, const std::string& line) {
    record.Status = zv::potd::ParseNumber(ColumnOf(line, 1));
    zv::potd::SetField(record.RuleID, ColumnOf(line, 2));
    zv::potd::SetField(record.Values, ColumnOf(line, 3));
    zv::potd::SetField(record.CriteriaType, ColumnOf(line, 4));
    zv::potd::SetField(record.Description, ColumnOf(line, 5));
    bool hasFrequency = std::count(line.begin(), line.end(), '\t') >= kFrequencyColumn - 1;
    record.Frequency = hasFrequency ? zv::potd::ParseNumber(ColumnOf(line, kFrequencyColumn)) : 1;
  }

  static bool matches(const CriteriaRecord& query, const std::string& line, MatchUse use) {
    return NumberMatches(query.Status, line, 1) && TextMatches(query.RuleID, line, 2) &&
           TextMatches(query.Values, line, 3) && TextMatches(query.CriteriaType, line, 4) &&
           (use == MatchUse::Get || TextMatches(query.Description, line, 5));
  }

  static bool hasColumnTexts(const CriteriaRecord& record) {
    return zv::potd::IsColumnText(FieldText(record.RuleID)) && zv::potd::IsColumnText(FieldText(record.Values)) &&
           zv::potd::IsColumnText(FieldText(record.CriteriaType)) &&
           zv::potd::IsColumnText(FieldText(record.Description));
  }
};

// The scope folder and the criteria set's table; nothing when a name is not
// a valid path component (the set's id is checked before any folder is made).
std::optional<std::pair<FilterScope, std::string>> tableOf(const CriteriaRecord& record) {
  std::string_view criteriaId = FieldText(record.CriteriaID);
  if (!zv::names::isValidComponent(criteriaId, false)) return std::nullopt;
  auto scope = FilterScope::Prepare(FieldText(record.Postoffice), FieldText(record.Mailbox));
  if (!scope) return std::nullopt;
  auto table = scope->criteriaTable(criteriaId);
  if (!table) return std::nullopt;
  return std::pair{*scope, *table};
}

}  // namespace

int CriteriaAdd(const CriteriaRecord& record) {
  if (!IsStorable<CriteriaKind>(record)) return 0;
  auto target = tableOf(record);
  if (!target) return 0;
  target->first.prepareCriteriaFolder();
  bool duplicate = false;
  RewriteResult result = AddEntry<CriteriaKind>(target->second, record, CriteriaKind::lineFor(record), duplicate);
  return AddResult(result, duplicate);
}

int CriteriaEdit(const CriteriaRecord& match, const CriteriaRecord& values) {
  if (!IsStorable<CriteriaKind>(values)) return 0;
  auto target = tableOf(match);
  if (!target) return 0;
  return EditEntries<CriteriaKind>(target->second, match, values);
}

int CriteriaRemove(const CriteriaRecord& match) {
  auto target = tableOf(match);
  if (!target) return 0;
  size_t dropped = 0;
  RewriteResult result = RemoveEntries<CriteriaKind>(target->second, match, dropped);
  return RemoveResult(result, dropped);
}

int CriteriaGet(CriteriaRecord& record) {
  auto target = tableOf(record);
  if (!target) return 0;
  return GetEntry<CriteriaKind>(target->second, record);
}

int CriteriaFindFirst(CriteriaRecord& record) {
  criteriaCursor.line = 0;
  return CriteriaFindNext(record);
}

int CriteriaFindNext(CriteriaRecord& record) {
  auto target = tableOf(record);
  if (!target) return 0;
  return FindNextEntry<CriteriaKind>(target->second, record, criteriaCursor);
}

}  // namespace zv::mftd
