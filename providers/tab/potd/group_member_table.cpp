// The member table of a group.
#include "providers/tab/potd/group_member_table.h"

#include <algorithm>

#include "providers/tab/potd/po_fields.h"
#include "providers/tab/potd/po_tables.h"

namespace zv::potd {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

auto memberTable(const GroupMemberRecord& record) {
  return GroupMemberTable(FieldText(record.Postoffice), FieldText(record.Mailbox));
}

}  // namespace

int GroupMemberAdd(const GroupMemberRecord& record) {
  auto table = memberTable(record);
  std::string newLine(FieldText(record.Address));
  if (!table || !IsColumnText(newLine)) return 0;
  bool duplicate = false;
  RewriteResult result = zv::tab::RewriteTable(
      *table,
      [&](TableLines& lines) {
        duplicate = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return KeyMatches(newLine, line); });
        if (!duplicate) lines.push_back(newLine);
      },
      &newLine);
  if (result == RewriteResult::Created) return 1;
  return result == RewriteResult::Applied && !duplicate ? 1 : 0;
}

int GroupMemberRemove(const GroupMemberRecord& filter) {
  auto table = memberTable(filter);
  if (!table) return 0;
  std::string_view address = FieldText(filter.Address);
  RewriteResult result = zv::tab::RewriteTable(
      *table, [&](TableLines& lines) { std::erase_if(lines, [&](const std::string& line) { return KeyMatches(address, line); }); });
  return result == RewriteResult::Applied ? 1 : 0;
}

int GroupMemberEdit(const GroupMemberRecord& filter, const GroupMemberRecord& values) {
  auto table = memberTable(filter);
  std::string newLine(FieldText(values.Address));
  if (!table || !IsColumnText(newLine)) return 0;
  std::string_view address = FieldText(filter.Address);
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    for (std::string& line : lines)
      if (KeyMatches(address, line)) line = newLine;
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

int GroupMemberGet(GroupMemberRecord& record) {
  auto table = memberTable(record);
  TableLines lines;
  if (!table || !zv::tab::ReadTable(*table, lines)) return 0;
  std::string_view address = FieldText(record.Address);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return !line.empty() && SameText(address, line); })
             ? 1
             : 0;
}

int GroupMemberFindFirst(GroupMemberRecord& record) {
  GroupMemberCursor().line = 0;
  return GroupMemberFindNext(record);
}

int GroupMemberFindNext(GroupMemberRecord& record) {
  auto table = memberTable(record);
  const TableLines* kept = table ? zv::tab::ReadTableForWalk(*table) : nullptr;
  if (!kept) return 0;
  const TableLines& lines = *kept;
  zv::tab::FindCursor& cursor = GroupMemberCursor();
  size_t index = static_cast<size_t>(std::max(cursor.line, 0));
  if (index >= lines.size()) return 0;
  cursor.line = static_cast<int32_t>(index + 1);
  SetField(record.Address, lines[index]);
  return lines[index].empty() ? 0 : 1;
}

}  // namespace zv::potd
