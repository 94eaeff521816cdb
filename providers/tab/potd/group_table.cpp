// The GROUP table of a postoffice.
#include "providers/tab/potd/group_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_modes.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"
#include "providers/tab/potd/po_tables.h"

namespace zv::potd {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

bool matches(const GroupRecord& filter, const std::string& line) {
  return KeyMatches(FieldText(filter.RecipientAddress), Column(line, 1).value_or("")) &&
         KeyMatches(FieldText(filter.GroupName), Column(line, 3).value_or(""));
}

std::string lineFor(const GroupRecord& record) {
  return std::string(FieldText(record.RecipientAddress)) + "\t" + std::string(FieldText(record.GroupFile)) + "\t" +
         std::string(FieldText(record.GroupName)) + "\t" + NumberText(record.GroupStatus);
}

void fill(GroupRecord& record, const std::string& line) {
  FillText(record.RecipientAddress, line, 1);
  FillText(record.GroupFile, line, 2);
  FillText(record.GroupName, line, 3);
  FillNumber(record.GroupStatus, line, 4);
}

// The group's name names its member table.
bool isStorable(const GroupRecord& record) {
  std::string_view groupName = FieldText(record.GroupName);
  return IsPathName(groupName, true) && IsColumnText(groupName) && IsColumnText(FieldText(record.RecipientAddress)) &&
         IsColumnText(FieldText(record.GroupFile));
}

}  // namespace

// Unlike mailboxes, an empty line ends a walk's call with 0; the next call
// goes on after it. An add's duplicate test sees every line.
constexpr zv::tab::TablePolicy kGroupPolicy{.emptyLines = zv::tab::EmptyLines::Tested,
                                            .emptyStep = {.fills = false, .result = 0}};

int GroupAdd(const GroupRecord& record) {
  std::string_view postoffice = FieldText(record.Postoffice);
  auto table = GroupTable(postoffice);
  if (!table || !isStorable(record)) return 0;
  // The member tables' folder; its postoffice folder must exist already.
  zv::path::makeFolder(zv::tab::ConfigurationPath(GroupFolder(postoffice)));

  std::string newLine = lineFor(record);
  return zv::tab::AddUnlessPresent(*table, kGroupPolicy, newLine,
                                   [&](const std::string& line) { return matches(record, line); })
                 .added()
             ? 1
             : 0;
}

int GroupRemove(const GroupRecord& filter) {
  std::string_view postoffice = FieldText(filter.Postoffice), groupName = FieldText(filter.GroupName);
  auto table = GroupTable(postoffice);
  if (!table || !IsPathName(groupName, true)) return 0;
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    size_t before = lines.size();
    std::erase_if(lines, [&](const std::string& line) { return matches(filter, line); });
    dropped = before - lines.size();
  });
  if (result != RewriteResult::Applied) return 0;
  // The members go only once the group's line is gone for good.
  if (dropped > 0 && !groupName.empty())
    ::unlink(zv::tab::TableFilePath(GroupFolder(postoffice) + "\\" + std::string(groupName), ".TAB").c_str());
  return 1;
}

int GroupEdit(const GroupRecord& filter, const GroupRecord& values) {
  auto table = GroupTable(FieldText(filter.Postoffice));
  if (!table || !isStorable(values)) return 0;
  std::string newLine = lineFor(values);
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    for (std::string& line : lines)
      if (matches(filter, line)) line = newLine;
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

int GroupGet(GroupRecord& record) {
  auto table = GroupTable(FieldText(record.Postoffice));
  // The thread's kept copy of the table: a look-up per line of an import
  // reads and copies nothing.
  const TableLines* kept = table ? zv::tab::ReadTableForWalk(*table) : nullptr;
  if (kept == nullptr) return 0;
  const TableLines& lines = *kept;
  for (const std::string& line : lines) {
    if (line.empty() || !matches(record, line)) continue;
    fill(record, line);
    return 1;
  }
  return 0;
}

int GroupFindFirst(GroupRecord& record) {
  GroupCursor().line = 0;
  return GroupFindNext(record);
}

int GroupFindNext(GroupRecord& record) {
  auto table = GroupTable(FieldText(record.Postoffice));
  if (!table) return 0;
  return zv::tab::StepNext(*table, kGroupPolicy, GroupCursor(), [&](const std::string& line) { fill(record, line); });
}

}  // namespace zv::potd
