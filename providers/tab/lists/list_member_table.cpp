// The member table of a list.
#include "providers/tab/lists/list_member_table.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "platform/paths.h"

#include "common/wildcard.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/lists/list_tables.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::lstd {

using zv::potd::FieldText;
using zv::potd::KeyMatches;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

std::optional<std::string> memberTable(const ListMemberRecord& record) {
  return MemberTable(FieldText(record.AccountName), FieldText(record.ListName));
}

std::string addressOf(std::string_view line) { return std::string(line.substr(0, line.find('\t'))); }

// A line's address as KeyMatches and SameText compare it.
std::string memberKey(std::string_view line) { return zv::path::upperCase(addressOf(line)); }

// A rewrite keeps only the first column of every line.
void keepAddresses(TableLines& lines) {
  for (std::string& line : lines) line = addressOf(line);
}

// An address that can be stored: not empty, one column.
bool isStorableAddress(std::string_view address) { return !address.empty() && zv::potd::IsColumnText(address); }

int reportResult(RewriteResult result, const std::string& table) {
  if (result == RewriteResult::OpenFailed || result == RewriteResult::CreateFailed)
    zv::tab::ReportTableAccessError(zv::tab::TableFilePath(table, ".TAB"));
  return 0;
}

}  // namespace

// An empty line is counted but is no member. An add keeps only each line's
// address.
constexpr zv::tab::TablePolicy kMemberPolicy{.emptyLines = zv::tab::EmptyLines::Skipped,
                                             .tidyBeforeAdd = keepAddresses};

int ListMemberAdd(const ListMemberRecord& record) {
  auto table = memberTable(record);
  std::string newLine(FieldText(record.Address));
  if (!table || !isStorableAddress(newLine)) return 0;
  const zv::tab::AddOutcome outcome =
      zv::tab::AddUnlessPresentKeyed(*table, kMemberPolicy, newLine, memberKey, zv::path::upperCase(newLine),
                                     [&](const std::string& l) { return KeyMatches(newLine, l); });
  switch (outcome.result) {
    case RewriteResult::Created:
      return 1;
    case RewriteResult::Applied:
      return outcome.duplicate ? 0 : 1;
    default:
      return reportResult(outcome.result, *table);
  }
}

int ListMemberEdit(const ListMemberRecord& match, const ListMemberRecord& values) {
  auto table = memberTable(match);
  std::string_view address = FieldText(match.Address);
  std::string newAddress(FieldText(values.Address));
  if (!table || !isStorableAddress(newAddress)) return 0;
  bool matched = false;
  auto editAt = [&](TableLines& lines, size_t at) {
    if (!KeyMatches(address, lines[at])) return;
    lines[at] = newAddress;
    matched = true;
  };
  RewriteResult result =
      address.empty()
          ? zv::tab::RewriteTable(*table,
                                  [&](TableLines& lines) {
                                    keepAddresses(lines);
                                    for (size_t at = 0; at < lines.size(); ++at) editAt(lines, at);
                                  })
          : zv::tab::RewriteKeyed(
                *table, memberKey, zv::path::upperCase(address),
                [&](TableLines& lines, std::span<const size_t> ofKey) {
                  for (size_t at : ofKey) editAt(lines, at);
                },
                nullptr, keepAddresses);
  if (result != RewriteResult::Applied) return reportResult(result, *table);
  return matched ? 1 : 0;
}

int ListMemberRemove(const ListMemberRecord& match) {
  auto table = memberTable(match);
  std::string_view address = FieldText(match.Address);
  if (!table) return 0;
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    keepAddresses(lines);
    dropped = std::erase_if(lines, [&](const std::string& line) { return KeyMatches(address, line); });
  });
  if (result != RewriteResult::Applied) return reportResult(result, *table);
  return dropped > 0 ? 1 : 0;
}

int ListMemberGet(const ListMemberRecord& record) {
  auto table = memberTable(record);
  if (!table) return 0;
  // The thread's kept copy of the table: a look-up per line of an import
  // reads and copies nothing.
  const TableLines* kept = zv::tab::ReadTableForWalk(*table);
  if (kept == nullptr) return 0;
  const TableLines& lines = *kept;
  std::string_view address = FieldText(record.Address);
  auto same = [&](const std::string& line) { return !line.empty() && zv::potd::SameText(address, addressOf(line)); };
  // A table of this thread's batch: only its lines of the address.
  if (!address.empty())
    if (const std::vector<size_t>* ofKey = zv::tab::KeyedPositions(lines, memberKey, zv::path::upperCase(address)))
      return std::any_of(ofKey->begin(), ofKey->end(), [&](size_t at) { return same(lines[at]); }) ? 1 : 0;
  return std::any_of(lines.begin(), lines.end(), same) ? 1 : 0;
}

namespace {

// The address pattern a walk began with: each member found is written into
// the caller's record, so the record's own address would next match only
// the member just returned (and end the walk there).
struct MemberWalk {
  bool active = false;
  std::string pattern;
};
thread_local MemberWalk t_walk;

}  // namespace

int ListMemberFindFirst(ListMemberRecord& record) {
  MemberCursor().line = 0;
  t_walk.active = true;
  t_walk.pattern = std::string(FieldText(record.Address));
  return ListMemberFindNext(record);
}

int ListMemberFindNext(ListMemberRecord& record) {
  auto table = memberTable(record);
  if (!table) return 0;
  const std::string pattern = t_walk.active ? t_walk.pattern : std::string(FieldText(record.Address));
  const TableLines* kept = zv::tab::ReadTableForWalk(*table);
  if (!kept) return 0;
  const int found = zv::tab::FindNextIn(
      *kept, kMemberPolicy, MemberCursor(),
      [&](const std::string& line) { return pattern.empty() || WildcardMatch(line.c_str(), pattern.c_str()); },
      [&](const std::string& line) { zv::potd::SetField(record.Address, line); });
  if (found == 0) t_walk.active = false;
  return found;
}

}  // namespace zv::lstd
