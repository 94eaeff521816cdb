// The LIST table of a postoffice.
#include "providers/tab/lists/list_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/file_modes.h"
#include "common/scrambler.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/lists/list_line.h"
#include "providers/tab/lists/list_tables.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::lstd {

using zv::potd::FieldText;
using zv::potd::KeyMatches;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

bool matches(std::string_view listName, const std::string& line) { return KeyMatches(listName, ListNameOf(line)); }

// A record that may be written: a list name that can be a member table's
// name, and texts that stay one column each.
bool isStorable(const ListRecord& record) {
  return zv::potd::IsPathName(FieldText(record.ListName), false) && HasColumnTexts(record);
}

void normalize(TableLines& lines) {
  for (std::string& line : lines) line = NormalizedListLine(line);
}

int reportResult(RewriteResult result, const std::string& table) {
  if (result == RewriteResult::OpenFailed || result == RewriteResult::CreateFailed)
    zv::tab::ReportTableAccessError(zv::tab::TableFilePath(table, ".TAB"));
  return 0;
}

}  // namespace

// Every line is a list to a walk, an empty one too; an add brings the lines
// there to the current form first and its duplicate test sees every line.
constexpr zv::tab::TablePolicy kListPolicy{.emptyLines = zv::tab::EmptyLines::Tested,
                                           .emptyStep = {.fills = true, .result = 1},
                                           .tidyBeforeAdd = normalize};

int ListAdd(const ListRecord& record) {
  auto table = ListTable(FieldText(record.AccountName));
  if (!table || !isStorable(record)) return 0;
  // Passwords are never stored in clear: without a key there is no add.
  std::optional<int32_t> seed = zv::scrambler::encryptionKeyForWriting();
  if (!seed) return 0;

  // Only the last folder is made, so a postoffice without a folder gets none.
  zv::path::makeFolder(zv::tab::ConfigurationPath(*MemberFolder(FieldText(record.AccountName))));

  std::string newLine = ListLine(record, *seed);
  std::string_view listName = FieldText(record.ListName);
  const zv::tab::AddOutcome outcome = zv::tab::AddUnlessPresent(
      *table, kListPolicy, newLine, [&](const std::string& l) { return matches(listName, l); });
  switch (outcome.result) {
    case RewriteResult::Created:
      return 1;
    case RewriteResult::Applied:
      return outcome.duplicate ? 0 : 1;
    default:
      return reportResult(outcome.result, *table);
  }
}

int ListEdit(const ListRecord& match, ListRecord& values) {
  auto table = ListTable(FieldText(match.AccountName));
  std::string_view listName = FieldText(match.ListName);
  if (!table || !IsListQueryName(listName) || !isStorable(values)) return 0;
  std::optional<int32_t> seed = zv::scrambler::encryptionKeyForWriting();
  if (!seed) return 0;

  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    for (std::string& line : lines) {
      if (!matches(listName, line)) {
        line = NormalizedListLine(line);
        continue;
      }
      // After the first match the markers are gone, so every further match
      // gets the values merged from the first.
      TakeKeptFields(values, line);
      line = ListLine(values, *seed);
    }
  });
  return result == RewriteResult::Applied ? 1 : reportResult(result, *table);
}

int ListRemove(const ListRecord& match) {
  auto table = ListTable(FieldText(match.AccountName));
  std::string_view listName = FieldText(match.ListName);
  if (!table || !IsListQueryName(listName)) return 0;
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    std::erase_if(lines, [&](const std::string& line) { return matches(listName, line); });
    normalize(lines);
  });
  return result == RewriteResult::Applied ? 1 : reportResult(result, *table);
}

int ListGet(ListRecord& record) {
  auto table = ListTable(FieldText(record.AccountName));
  std::string_view listName = FieldText(record.ListName);
  if (!table || !IsListQueryName(listName)) return 0;
  // The thread's kept copy of the table: a look-up per line of an import
  // reads and copies nothing.
  const TableLines* kept = zv::tab::ReadTableForWalk(*table);
  if (kept == nullptr) return 0;
  const TableLines& lines = *kept;
  for (const std::string& line : lines) {
    if (line.empty() || !matches(listName, line)) continue;
    FillListRecord(record, line);
    return 1;
  }
  return 0;
}

int ListFindFirst(ListRecord& record) {
  ListCursor().line = 0;
  return ListFindNext(record);
}

int ListFindNext(ListRecord& record) {
  auto table = ListTable(FieldText(record.AccountName));
  if (!table) return 0;
  return zv::tab::StepNext(*table, kListPolicy, ListCursor(),
                           [&](const std::string& line) { FillListRecord(record, line); });
}

}  // namespace zv::lstd
