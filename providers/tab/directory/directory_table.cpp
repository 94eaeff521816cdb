// The DIRECTORY table of each postoffice.
#include "providers/tab/directory/directory_table.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/item_names.h"
#include "platform/paths.h"
#include "providers/tab/directory/directory_pattern.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::dptd {

using zv::potd::FieldText;
using zv::potd::SetField;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

thread_local zv::tab::FindCursor directoryCursor;

// Empty lines hold no entry.
constexpr zv::tab::TablePolicy kDirectoryPolicy{.emptyLines = zv::tab::EmptyLines::Skipped};

enum Column { kEntryId = 1, kEntryType, kDisplayName, kAccount, kLocator, kMailAddress };

// How a query field is compared with its column.
enum class Compare { Exact, Pattern };
struct Comparison {
  Compare entryId, displayName, mailAddress;
};
constexpr Comparison kExact{Compare::Exact, Compare::Exact, Compare::Exact};
constexpr Comparison kFind{Compare::Exact, Compare::Pattern, Compare::Pattern};
constexpr Comparison kLength{Compare::Pattern, Compare::Pattern, Compare::Exact};

std::optional<std::string> tableFor(const DirectoryRecord& record) {
  std::string_view account = FieldText(record.Account);
  if (!zv::potd::IsPathName(account, false)) return std::nullopt;
  return "POSTOFFICES\\" + std::string(account) + "\\DIRECTORY";
}

std::string column(const std::string& line, int n) { return zv::potd::Column(line, n).value_or(""); }

bool textMatches(std::string_view query, const std::string& line, int n, Compare how) {
  if (query.empty()) return true;
  std::string stored = column(line, n);
  return how == Compare::Exact ? zv::potd::SameText(query, stored) : DirectoryPatternMatches(stored, query);
}

bool matches(const DirectoryRecord& q, const std::string& line, const Comparison& how) {
  return textMatches(FieldText(q.DirectoryEntryID), line, kEntryId, how.entryId) &&
         (q.EntryType == -1 || zv::potd::ParseNumber(column(line, kEntryType)) == q.EntryType) &&
         textMatches(FieldText(q.DisplayName), line, kDisplayName, how.displayName) &&
         textMatches(FieldText(q.Account), line, kAccount, Compare::Exact) &&
         textMatches(FieldText(q.DirectoryLocatorID), line, kLocator, Compare::Exact) &&
         textMatches(FieldText(q.MailAddress), line, kMailAddress, how.mailAddress);
}

std::string lineFor(const DirectoryRecord& r) {
  return std::string(FieldText(r.DirectoryEntryID)) + "\t" + zv::potd::NumberText(r.EntryType) + "\t" +
         std::string(FieldText(r.DisplayName)) + "\t" + std::string(FieldText(r.Account)) + "\t" +
         std::string(FieldText(r.DirectoryLocatorID)) + "\t" + std::string(FieldText(r.MailAddress));
}

void fill(DirectoryRecord& r, const std::string& line) {
  SetField(r.DirectoryEntryID, column(line, kEntryId));
  r.EntryType = zv::potd::ParseNumber(column(line, kEntryType));
  SetField(r.DisplayName, column(line, kDisplayName));
  SetField(r.Account, column(line, kAccount));
  SetField(r.DirectoryLocatorID, column(line, kLocator));
  SetField(r.MailAddress, column(line, kMailAddress));
}

bool isStorable(const DirectoryRecord& r) {
  for (std::string_view text : {FieldText(r.DirectoryEntryID), FieldText(r.DisplayName), FieldText(r.Account),
                                FieldText(r.DirectoryLocatorID), FieldText(r.MailAddress)})
    if (!zv::potd::IsColumnText(text)) return false;
  return true;
}

// A record with an id duplicates the line with that id, whatever else the
// line holds; one without duplicates a line that matches its other fields.
bool isDuplicate(const DirectoryRecord& record, const std::string& line) {
  std::string_view id = FieldText(record.DirectoryEntryID);
  if (!id.empty()) return zv::potd::SameText(id, column(line, kEntryId));
  return matches(record, line, kExact);
}

// A line's id and mail address as the exact comparison folds them.
std::string idKey(std::string_view line) { return zv::path::upperCase(column(std::string(line), kEntryId)); }
std::string mailKey(std::string_view line) { return zv::path::upperCase(column(std::string(line), kMailAddress)); }

// The key every line an exact query (or an add's duplicate test) takes has:
// its id, else its mail address; none when it gives neither.
struct QueryKey {
  zv::tab::LineKey keyOf = nullptr;
  std::string key;
};
std::optional<QueryKey> exactKey(const DirectoryRecord& query) {
  if (std::string_view id = FieldText(query.DirectoryEntryID); !id.empty())
    return QueryKey{idKey, zv::path::upperCase(id)};
  if (std::string_view mail = FieldText(query.MailAddress); !mail.empty())
    return QueryKey{mailKey, zv::path::upperCase(mail)};
  return std::nullopt;
}

}  // namespace

int DirectoryAdd(DirectoryRecord& record) {
  auto table = tableFor(record);
  if (!table || !isStorable(record)) return 0;
  DirectoryRecord stored = record;
  if (FieldText(stored.DirectoryEntryID).empty()) {
    char name[40] = "";
    NewMessageFileName(name);
    SetField(stored.DirectoryEntryID, name);
  }
  std::string newLine = lineFor(stored);
  auto duplicate = [&](const std::string& line) { return isDuplicate(record, line); };
  const std::optional<QueryKey> key = exactKey(record);
  const bool added =
      (key ? zv::tab::AddUnlessPresentKeyed(*table, kDirectoryPolicy, newLine, key->keyOf, key->key, duplicate)
           : zv::tab::AddUnlessPresent(*table, kDirectoryPolicy, newLine, duplicate))
          .added();
  if (!added) return 0;
  record = stored;
  return 1;
}

int DirectoryEdit(const DirectoryRecord& match, const DirectoryRecord& values) {
  auto table = tableFor(match);
  if (!table || !isStorable(values)) return 0;
  std::string newLine = lineFor(values);
  auto editAt = [&](TableLines& lines, size_t at) {
    if (!lines[at].empty() && matches(match, lines[at], kExact)) lines[at] = newLine;
  };
  const std::optional<QueryKey> key = exactKey(match);
  RewriteResult result =
      key ? zv::tab::RewriteKeyed(*table, key->keyOf, key->key,
                                  [&](TableLines& lines, std::span<const size_t> ofKey) {
                                    for (size_t at : ofKey) editAt(lines, at);
                                  })
          : zv::tab::RewriteTable(*table, [&](TableLines& lines) {
              for (size_t at = 0; at < lines.size(); ++at) editAt(lines, at);
            });
  return result == RewriteResult::Applied ? 1 : 0;
}

int DirectoryRemove(const DirectoryRecord& match) {
  auto table = tableFor(match);
  if (!table) return 0;
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    size_t before = lines.size();
    std::erase_if(lines, [&](const std::string& line) { return !line.empty() && matches(match, line, kExact); });
    dropped = before - lines.size();
  });
  return result == RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

int DirectoryGet(DirectoryRecord& record) {
  auto table = tableFor(record);
  if (!table) return 0;
  // The thread's kept copy of the table: a look-up per line of an import
  // reads and copies nothing.
  const TableLines* kept = zv::tab::ReadTableForWalk(*table);
  if (kept == nullptr) return 0;
  const TableLines& lines = *kept;
  // Each later line is compared with the values of the earlier match (which
  // keep the query's key).
  DirectoryRecord working = record;
  bool found = false;
  auto take = [&](const std::string& line) {
    if (line.empty() || !matches(working, line, kExact)) return;
    fill(working, line);
    found = true;
  };
  const std::optional<QueryKey> key = exactKey(record);
  if (const std::vector<size_t>* ofKey = key ? zv::tab::KeyedPositions(lines, key->keyOf, key->key) : nullptr)
    for (size_t at : *ofKey) take(lines[at]);
  else
    for (const std::string& line : lines) take(line);
  if (found) record = working;
  return found ? 1 : 0;
}

int DirectoryFindFirst(DirectoryRecord& record) {
  directoryCursor.line = 0;
  return DirectoryFindNext(record);
}

int DirectoryFindNext(DirectoryRecord& record) {
  auto table = tableFor(record);
  if (!table) return 0;
  return zv::tab::FindNext(
      *table, kDirectoryPolicy, directoryCursor, [&](const std::string& line) { return matches(record, line, kFind); },
      [&](const std::string& line) { fill(record, line); });
}

int SetPosition(int32_t position) {
  directoryCursor.line = position;
  return 1;
}

int GetLength(const DirectoryRecord& record) {
  auto table = tableFor(record);
  if (!table) return 0;
  TableLines lines;
  if (zv::tab::ReadTableFile(zv::tab::TableFilePath(*table, ".TAB"), lines) != zv::tab::TableOpen::Ok) return -1;
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return !line.empty() && matches(record, line, kLength);
  }));
}

}  // namespace zv::dptd
