// The FILTER-ACTION table of a scope.
#include "providers/tab/filters/filter_action_table.h"

#include "common/item_names.h"
#include "providers/tab/filters/filter_entries.h"
#include "providers/tab/filters/filter_scope.h"

namespace zv::mftd {

using zv::potd::FieldText;

namespace {

thread_local zv::tab::FindCursor actionCursor;

struct ActionKind {
  using Record = ActionRecord;
  static constexpr size_t kLineLimit = 1022;

  static std::string lineFor(const ActionRecord& record) {
    return std::string(FieldText(record.ActionEntryID)) + "\t" + zv::potd::NumberText(record.Status) + "\t" +
           std::string(FieldText(record.Key1)) + "\t" + std::string(FieldText(record.Key2)) + "\t" +
           std::string(FieldText(record.Text1)) + "\t" + std::string(FieldText(record.Text2));
  }

  static void fill(ActionRecord& record, const std::string& line) {
    zv::potd::SetField(record.ActionEntryID, ColumnOf(line, 1));
    record.Status = zv::potd::ParseNumber(ColumnOf(line, 2));
    zv::potd::SetField(record.Key1, ColumnOf(line, 3));
    zv::potd::SetField(record.Key2, ColumnOf(line, 4));
    zv::potd::SetField(record.Text1, ColumnOf(line, 5));
    zv::potd::SetField(record.Text2, ColumnOf(line, 6));
  }

  static bool matches(const ActionRecord& query, const std::string& line, MatchUse use) {
    return TextMatches(query.ActionEntryID, line, 1) && NumberMatches(query.Status, line, 2) &&
           TextMatches(query.Key1, line, 3) && TextMatches(query.Key2, line, 4) &&
           TextMatches(query.Text1, line, 5) && (use == MatchUse::Get || TextMatches(query.Text2, line, 6));
  }

  static bool hasColumnTexts(const ActionRecord& record) {
    return zv::potd::IsColumnText(FieldText(record.ActionEntryID)) && zv::potd::IsColumnText(FieldText(record.Key1)) &&
           zv::potd::IsColumnText(FieldText(record.Key2)) && zv::potd::IsColumnText(FieldText(record.Text1)) &&
           zv::potd::IsColumnText(FieldText(record.Text2));
  }
};

std::optional<std::string> tableOf(const ActionRecord& record) {
  auto scope = FilterScope::Prepare(FieldText(record.Postoffice), FieldText(record.Mailbox));
  if (!scope) return std::nullopt;
  return scope->table("FILTER-ACTION");
}

}  // namespace

int ActionAdd(ActionRecord& record) {
  ActionRecord entry = record;
  char newId[64] = {};
  NewMessageFileName(newId);
  zv::potd::SetField(entry.ActionEntryID, newId);
  if (!IsStorable<ActionKind>(record) || !IsStorable<ActionKind>(entry)) return 0;
  auto table = tableOf(record);
  if (!table) return 0;
  // The duplicate test uses the id the caller passed.
  bool duplicate = false;
  RewriteResult result = AddEntry<ActionKind>(*table, record, ActionKind::lineFor(entry), duplicate);
  int added = AddResult(result, duplicate);
  if (added) zv::potd::SetField(record.ActionEntryID, newId);
  return added;
}

int ActionEdit(const ActionRecord& match, const ActionRecord& values) {
  if (!IsStorable<ActionKind>(values)) return 0;
  auto table = tableOf(match);
  if (!table) return 0;
  return EditEntries<ActionKind>(*table, match, values);
}

int ActionRemove(const ActionRecord& match) {
  auto table = tableOf(match);
  if (!table) return 0;
  size_t dropped = 0;
  RewriteResult result = RemoveEntries<ActionKind>(*table, match, dropped);
  return RemoveResult(result, dropped);
}

int ActionGet(ActionRecord& record) {
  auto table = tableOf(record);
  if (!table) return 0;
  return GetEntry<ActionKind>(*table, record);
}

int ActionFindFirst(ActionRecord& record) {
  actionCursor.line = 0;
  return ActionFindNext(record);
}

int ActionFindNext(ActionRecord& record) {
  auto table = tableOf(record);
  if (!table) return 0;
  return FindNextEntry<ActionKind>(*table, record, actionCursor);
}

}  // namespace zv::mftd
