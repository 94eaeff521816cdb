// The member table of a group.
#include "providers/tab/potd/group_member_table.h"

#include <algorithm>
#include <span>

#include "platform/paths.h"

#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"
#include "providers/tab/potd/po_tables.h"

namespace zv::potd {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

auto memberTable(const GroupMemberRecord& record) {
  return GroupMemberTable(FieldText(record.Postoffice), FieldText(record.Mailbox));
}

// A line's address (the whole line) as KeyMatches and SameText compare it.
std::string memberKey(std::string_view line) { return zv::path::upperCase(line); }

}  // namespace

// An empty line is copied into the record and ends a walk's call with 0; the
// next call goes on after it. An add's duplicate test sees every line.
constexpr zv::tab::TablePolicy kMemberPolicy{.emptyLines = zv::tab::EmptyLines::Tested,
                                             .emptyStep = {.fills = true, .result = 0}};

int GroupMemberAdd(const GroupMemberRecord& record) {
  auto table = memberTable(record);
  std::string newLine(FieldText(record.Address));
  if (!table || !IsColumnText(newLine)) return 0;
  auto duplicate = [&](const std::string& line) { return KeyMatches(newLine, line); };
  // An empty address is a duplicate of any line: the whole table is tested.
  const zv::tab::AddOutcome outcome =
      newLine.empty() ? zv::tab::AddUnlessPresent(*table, kMemberPolicy, newLine, duplicate)
                      : zv::tab::AddUnlessPresentKeyed(*table, kMemberPolicy, newLine, memberKey,
                                                       zv::path::upperCase(newLine), duplicate);
  return outcome.added() ? 1 : 0;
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
  RewriteResult result =
      address.empty() ? zv::tab::RewriteTable(*table,
                                              [&](TableLines& lines) {
                                                for (std::string& line : lines) line = newLine;
                                              })
                      : zv::tab::RewriteKeyed(*table, memberKey, zv::path::upperCase(address),
                                              [&](TableLines& lines, std::span<const size_t> ofKey) {
                                                for (size_t at : ofKey)
                                                  if (KeyMatches(address, lines[at])) lines[at] = newLine;
                                              });
  return result == RewriteResult::Applied ? 1 : 0;
}

int GroupMemberGet(GroupMemberRecord& record) {
  auto table = memberTable(record);
  // The thread's kept copy of the table: a look-up per line of an import
  // reads and copies nothing.
  const TableLines* kept = table ? zv::tab::ReadTableForWalk(*table) : nullptr;
  if (kept == nullptr) return 0;
  const TableLines& lines = *kept;
  std::string_view address = FieldText(record.Address);
  auto same = [&](const std::string& line) { return !line.empty() && SameText(address, line); };
  // A table of this thread's batch: only its lines of the address.
  if (!address.empty())
    if (const std::vector<size_t>* ofKey = zv::tab::KeyedPositions(lines, memberKey, zv::path::upperCase(address)))
      return std::any_of(ofKey->begin(), ofKey->end(), [&](size_t at) { return same(lines[at]); }) ? 1 : 0;
  return std::any_of(lines.begin(), lines.end(), same) ? 1 : 0;
}

int GroupMemberFindFirst(GroupMemberRecord& record) {
  GroupMemberCursor().line = 0;
  return GroupMemberFindNext(record);
}

int GroupMemberFindNext(GroupMemberRecord& record) {
  auto table = memberTable(record);
  if (!table) return 0;
  return zv::tab::StepNext(*table, kMemberPolicy, GroupMemberCursor(),
                           [&](const std::string& line) { SetField(record.Address, line); });
}

}  // namespace zv::potd
