// The ACTIONS\<ActionID> tables of a scope.
#include "providers/tab/filters/task_table.h"

#include "platform/names.h"
#include "providers/tab/filters/filter_entries.h"
#include "providers/tab/filters/filter_scope.h"

namespace zv::mftd {

using zv::potd::FieldText;

namespace {

// Each thread has one find position, shared by all action lists, so starting a find on a second
// list ends the thread's walk of the first.
thread_local zv::tab::FindCursor taskCursor;

// Tells the shared entry templates how a task line looks. The column numbers in fill and matches
// must follow the order lineFor writes.
struct TaskKind {
  using Record = TaskRecord;
  static constexpr size_t kLineLimit = 1022;

  // Status 1, T1, Junk, MOVE, Move becomes "1\tT1\tJunk\tMOVE\tMove". ActionID is left out because
  // it names the table.
  static std::string lineFor(const TaskRecord& record) {
    return zv::potd::NumberText(record.Status) + "\t" + std::string(FieldText(record.TaskID)) + "\t" +
           std::string(FieldText(record.Values)) + "\t" + std::string(FieldText(record.TaskType)) + "\t" +
           std::string(FieldText(record.Description));
  }

  // ActionID, Postoffice and Mailbox stay as the caller set them, so the record still names the
  // same table. The five column fields are overwritten, and a caller continuing a find must set
  // its query again.
  static void fill(TaskRecord& record, const std::string& line) {
    record.Status = zv::potd::ParseNumber(ColumnOf(line, 1));
    zv::potd::SetField(record.TaskID, ColumnOf(line, 2));
    zv::potd::SetField(record.Values, ColumnOf(line, 3));
    zv::potd::SetField(record.TaskType, ColumnOf(line, 4));
    zv::potd::SetField(record.Description, ColumnOf(line, 5));
  }

  static bool matches(const TaskRecord& query, const std::string& line, MatchUse use) {
    return NumberMatches(query.Status, line, 1) && TextMatches(query.TaskID, line, 2) &&
           TextMatches(query.Values, line, 3) && TextMatches(query.TaskType, line, 4) &&
           (use == MatchUse::Get || TextMatches(query.Description, line, 5));
  }

  // A tab or line break inside a field would shift the columns or split the line. ActionID is not
  // a column; tableOf checks it.
  static bool hasColumnTexts(const TaskRecord& record) {
    return zv::potd::IsColumnText(FieldText(record.TaskID)) && zv::potd::IsColumnText(FieldText(record.Values)) &&
           zv::potd::IsColumnText(FieldText(record.TaskType)) && zv::potd::IsColumnText(FieldText(record.Description));
  }
};

// The scope folder and the action list's table; nothing when a name is not
// a valid path component (the list's id is checked before any folder is made).
std::optional<std::pair<FilterScope, std::string>> tableOf(const TaskRecord& record) {
  std::string_view actionId = FieldText(record.ActionID);
  if (!zv::names::isValidComponent(actionId, false)) return std::nullopt;
  // Prepare makes the scope folder even for a Get or a find.
  auto scope = FilterScope::Prepare(FieldText(record.Postoffice), FieldText(record.Mailbox));
  if (!scope) return std::nullopt;
  auto table = scope->actionsTable(actionId);
  if (!table) return std::nullopt;
  return std::pair{*scope, *table};
}

}  // namespace

int TaskAdd(const TaskRecord& record) {
  if (!IsStorable<TaskKind>(record)) return 0;
  auto target = tableOf(record);
  if (!target) return 0;
  // Prepare stops at the scope folder, so ACTIONS has to be made before the first task is written.
  target->first.prepareActionsFolder();
  bool duplicate = false;
  RewriteResult result = AddEntry<TaskKind>(target->second, record, TaskKind::lineFor(record), duplicate);
  return AddResult(result, duplicate);
}

int TaskEdit(const TaskRecord& match, const TaskRecord& values) {
  if (!IsStorable<TaskKind>(values)) return 0;
  // Only match selects the table; the scope and ActionID in values are not used, so an edit cannot
  // move a task to another list.
  auto target = tableOf(match);
  if (!target) return 0;
  return EditEntries<TaskKind>(target->second, match, values);
}

int TaskRemove(const TaskRecord& match) {
  auto target = tableOf(match);
  if (!target) return 0;
  size_t dropped = 0;
  RewriteResult result = RemoveEntries<TaskKind>(target->second, match, dropped);
  return RemoveResult(result, dropped);
}

int TaskGet(TaskRecord& record) {
  auto target = tableOf(record);
  if (!target) return 0;
  return GetEntry<TaskKind>(target->second, record);
}

int TaskFindFirst(TaskRecord& record) {
  taskCursor.line = 0;
  return TaskFindNext(record);
}

int TaskFindNext(TaskRecord& record) {
  // The table is worked out afresh on each call, so the caller must keep the scope and ActionID
  // unchanged during a walk.
  auto target = tableOf(record);
  if (!target) return 0;
  return FindNextEntry<TaskKind>(target->second, record, taskCursor);
}

}  // namespace zv::mftd
