// The ADDRESS-MAP table.
#include "providers/tab/address_map/address_map_table.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/event_report.h"
#include "common/wildcard.h"
#include "platform/paths.h"
#include "providers/tab/address_map/address_map_cache.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::amtd {

using zv::potd::FieldText;
using zv::potd::SetField;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

constexpr std::string_view kAddressMapTable = "ADDRESS-MAP";
// A find's query Status that asks for the cache; it then means "any".
constexpr int32_t kFindThroughCache = -5;

// One walk per thread: a second FindFirst on the same thread restarts the position that a walk in
// progress was using.
thread_local zv::tab::FindCursor addressMapCursor;

// The numbers are the column positions in a stored line, so this order and the one in lineFor have
// to agree.
enum Column { kSource = 1, kDestination, kScope, kAccount, kStatus };

enum class Compare { Equal, Pattern };

std::string column(const std::string& line, int n) { return zv::potd::Column(line, n).value_or(""); }

// An empty query text sets no condition. It therefore cannot be used to ask for lines whose column
// is empty.
bool textMatches(std::string_view query, const std::string& line, int n, Compare how) {
  if (query.empty()) return true;
  std::string stored = column(line, n);
  if (how == Compare::Equal) return zv::potd::SameText(query, stored);
  return WildcardMatch(stored.c_str(), std::string(query).c_str()) != 0;
}

// Only a query for 2 narrows the result. With 0, 1 or -1, lines of every status match, those with
// 2 included.
bool statusMatches(int32_t query, const std::string& line) {
  return query != 2 || zv::potd::ParseNumber(column(line, kStatus)) == 2;
}

bool matches(const AddressMapRecord& q, const std::string& line, Compare source, Compare destination,
             bool useStatus) {
  return textMatches(FieldText(q.SourceAddress), line, kSource, source) &&
         textMatches(FieldText(q.DestinationAddress), line, kDestination, destination) &&
         textMatches(FieldText(q.Scope), line, kScope, Compare::Equal) &&
         textMatches(FieldText(q.Account), line, kAccount, Compare::Equal) &&
         (!useStatus || statusMatches(q.Status, line));
}

// A line's source address as an equal compare takes it.
std::string sourceKey(std::string_view line) { return zv::path::upperCase(column(std::string(line), kSource)); }

// The texts are joined with tabs and without escaping, which is why Add and Edit call isStorable
// first. An empty text still keeps its tab, so the later columns stay in place.
std::string lineFor(const AddressMapRecord& r) {
  return std::string(FieldText(r.SourceAddress)) + "\t" + std::string(FieldText(r.DestinationAddress)) + "\t" +
         std::string(FieldText(r.Scope)) + "\t" + std::string(FieldText(r.Account)) + "\t" +
         zv::potd::NumberText(r.Status);
}

void fill(AddressMapRecord& r, const std::string& line) {
  SetField(r.SourceAddress, column(line, kSource));
  SetField(r.DestinationAddress, column(line, kDestination));
  SetField(r.Scope, column(line, kScope));
  SetField(r.Account, column(line, kAccount));
  r.Status = zv::potd::ParseNumber(column(line, kStatus));
}

bool isStorable(const AddressMapRecord& r) {
  for (std::string_view text :
       {FieldText(r.SourceAddress), FieldText(r.DestinationAddress), FieldText(r.Scope), FieldText(r.Account)})
    if (!zv::potd::IsColumnText(text)) return false;
  return true;
}

void reportError(const std::string& text) {
  zv::tab::ReportTableEvent(EVENTLOG_ERROR_TYPE_CODE, ZV_EVENT_GENERAL, text);
}

std::string tablePath() { return zv::tab::TableFilePath(kAddressMapTable, ".TAB"); }

}  // namespace

// Empty lines map nothing.
constexpr zv::tab::TablePolicy kAddressMapPolicy{.emptyLines = zv::tab::EmptyLines::Skipped};

int AddressMapAdd(const AddressMapRecord& record) {
  if (!isStorable(record)) return 0;
  std::string newLine = lineFor(record);
  // Upper-cased the same way as sourceKey does it for stored lines; a key made differently would
  // not meet the lines it belongs to.
  const std::string key = zv::path::upperCase(FieldText(record.SourceAddress));
  bool duplicate = false;
  // The append is tried first. An empty result means it was not done this way, and the line is
  // then added by the keyed rewrite.
  const std::optional<RewriteResult> appended =
      zv::tab::AppendTableLine(kAddressMapTable, newLine, sourceKey, key, {}, duplicate);
  // Keyed, so that a batch's index of the table is kept.
  const RewriteResult result =
      appended ? *appended
               : zv::tab::RewriteKeyed(
                     kAddressMapTable, sourceKey, key,
                     [&](TableLines& lines, std::span<const size_t>) { lines.push_back(newLine); }, &newLine);
  switch (result) {
    case RewriteResult::Applied:
      return 1;
    // A table that had to be created is a success, although the event is of the error type.
    // Results that no case names return 0 without an event.
    case RewriteResult::Created:
      reportError("Address map file doesn't exist. One will be created.");
      return 1;
    case RewriteResult::CreateFailed:
      reportError("Address map file doesn't exist. One will be created.");
      reportError("Could not create address map file " + tablePath() + ".");
      return 0;
    case RewriteResult::OpenFailed:
    case RewriteResult::WriteFailed:
      reportError("Failed to copy over address map temp file.");
      return 0;
    default:
      return 0;
  }
}

// Source and destination are compared as patterns here, and Status is ignored. Every matching line
// goes, not just the first, and a record with all four texts empty matches every line that is not
// empty.
int AddressMapRemove(const AddressMapRecord& match) {
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(kAddressMapTable, [&](TableLines& lines) {
    size_t before = lines.size();
    std::erase_if(lines, [&](const std::string& line) {
      return !line.empty() && matches(match, line, Compare::Pattern, Compare::Pattern, false);
    });
    dropped = before - lines.size();
  });
  // A rewrite that went through but dropped nothing is still reported as 0, hence the count.
  return result == RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

int AddressMapEdit(const AddressMapRecord& match, const AddressMapRecord& values) {
  if (!isStorable(values)) return 0;
  std::string newLine = lineFor(values);
  size_t replaced = 0;
  // The whole line is replaced, not merged: a text left empty in values ends up empty in the
  // table. Each matching line is replaced, so two matches become two equal lines.
  auto replace = [&](std::string& line) {
    if (line.empty() || !matches(match, line, Compare::Equal, Compare::Equal, true)) return;
    line = newLine;
    ++replaced;
  };
  const std::string_view source = FieldText(match.SourceAddress);
  // Without a source address any line may match, so all are visited. With one, only the lines of
  // its key are, and replace still checks the other fields of each.
  RewriteResult result =
      source.empty() ? zv::tab::RewriteTable(kAddressMapTable,
                                             [&](TableLines& lines) {
                                               for (std::string& line : lines) replace(line);
                                             })
                     : zv::tab::RewriteKeyed(kAddressMapTable, sourceKey, zv::path::upperCase(source),
                                             [&](TableLines& lines, std::span<const size_t> ofKey) {
                                               for (size_t at : ofKey) replace(lines[at]);
                                             });
  return result == RewriteResult::Applied && replaced > 0 ? 1 : 0;
}

int AddressMapGet(AddressMapRecord& record) {
  auto matchesQuery = [&](const std::string& line) {
    return !line.empty() && matches(record, line, Compare::Equal, Compare::Pattern, true);
  };
  if (ProcessCachesAddressMaps()) {
    // The record is also the query that matchesQuery reads, so the cached line goes into a copy
    // and the caller's record stays as it was on a miss.
    AddressMapRecord found = record;
    bool hit = FindInAddressMapCache(0, [&](const std::string& line) {
                 if (!matchesQuery(line)) return false;
                 fill(found, line);
                 return true;
               }).has_value();
    if (hit) record = found;
    return hit ? 1 : 0;
  }
  // The thread's kept copy, read again only when the file changed.
  const TableLines* lines = zv::tab::ReadTableForWalk(kAddressMapTable);
  if (lines == nullptr) {
    reportError("Failed to read address map file " + tablePath() + ".");
    return 0;
  }
  // Filling the record in place overwrites the query, which is harmless only because any_of stops
  // at the first line that returns true. A loop that went on would compare with the line found.
  auto fillFrom = [&](const std::string& line) {
    if (!matchesQuery(line)) return false;
    fill(record, line);
    return true;
  };
  // By source address: only the lines of that key.
  const std::string_view source = FieldText(record.SourceAddress);
  // The source is compared for equality, so no line outside its key can match. When KeyedPositions
  // gives no index, the walk over all lines below finds the answer instead.
  if (!source.empty())
    if (const std::vector<size_t>* ofKey = zv::tab::KeyedPositions(*lines, sourceKey, zv::path::upperCase(source)))
      return std::any_of(ofKey->begin(), ofKey->end(), [&](size_t at) { return fillFrom((*lines)[at]); }) ? 1 : 0;
  return std::any_of(lines->begin(), lines->end(), fillFrom) ? 1 : 0;
}

int AddressMapFindFirst(AddressMapRecord& record) {
  addressMapCursor.line = 0;
  return AddressMapFindNext(record);
}

int AddressMapFindNext(AddressMapRecord& record) {
  // The record is the query on the way in and the line found on the way out. To go on with the
  // same walk, a caller has to put its query back first, Status -5 included; otherwise the next
  // call looks for lines like the last one found.
  AddressMapRecord query = record;
  bool cacheAsked = query.Status == kFindThroughCache;
  if (cacheAsked) query.Status = -1;
  // The cache's walk sees every line; the rule on empty ones is the policy's.
  auto matchesQuery = [&](const std::string& line) {
    return !(line.empty() && kAddressMapPolicy.emptyLines == zv::tab::EmptyLines::Skipped) &&
           matches(query, line, Compare::Equal, Compare::Equal, true);
  };
  zv::tab::FindCursor& cursor = addressMapCursor;
  // A negative position is raised to 0 before the conversion, which would otherwise turn it into a
  // huge index.
  size_t from = static_cast<size_t>(std::max(cursor.line, 0));

  if (cacheAsked || ProcessCachesAddressMaps()) {
    if (cacheAsked) StartAddressMapCacheOnDemand();
    AddressMapRecord found = record;
    std::optional<size_t> index = FindInAddressMapCache(from, [&](const std::string& line) {
      if (!matchesQuery(line)) return false;
      fill(found, line);
      return true;
    });
    // The cursor does not move on a miss, so the next call searches from the same line again. A
    // cache that is not loaded or whose mutex timed out also ends here as 0.
    if (!index) return 0;
    // The next search starts one line after the hit: a match at index 4 leaves 5 here, so the same
    // line is not returned twice.
    cursor.line = static_cast<int32_t>(*index + 1);
    record = found;
    return 1;
  }

  // Without the cache the same thread cursor is handed to the table's own search.
  return zv::tab::FindNext(kAddressMapTable, kAddressMapPolicy, cursor, matchesQuery,
                           [&](const std::string& line) { fill(record, line); });
}

}  // namespace zv::amtd
