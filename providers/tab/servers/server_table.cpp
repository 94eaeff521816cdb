// The SERVER table.
#include "providers/tab/servers/server_table.h"

#include <algorithm>
#include <string>

#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::svtd {

using zv::potd::Column;
using zv::potd::FieldText;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

constexpr std::string_view kServerTable = "SERVER";
// A reader takes at most 1023 characters, the line end included.
constexpr size_t kLineLimit = 1022;

thread_local zv::tab::FindCursor serverCursor;

// Every line, an empty one too, goes to the server's own test.
constexpr zv::tab::TablePolicy kServerPolicy{.emptyLines = zv::tab::EmptyLines::Tested};

std::string column(const std::string& line, int n) { return Column(line, n).value_or(""); }

bool matches(const ServerRecord& query, const std::string& line) {
  if (line.empty()) return false;
  return zv::potd::KeyMatches(FieldText(query.DisplayName), column(line, 1)) &&
         (query.Status == -1 || query.Status == zv::potd::ParseNumber(column(line, 2))) &&
         zv::potd::KeyMatches(FieldText(query.Address), column(line, 3));
}

std::string lineFor(const ServerRecord& record) {
  return std::string(FieldText(record.DisplayName)) + "\t" + zv::potd::NumberText(record.Status) + "\t" +
         std::string(FieldText(record.Address)) + "\t" + zv::potd::NumberText(record.Port);
}

void fill(ServerRecord& record, const std::string& line) {
  zv::potd::SetField(record.DisplayName, column(line, 1));
  record.Status = zv::potd::ParseNumber(column(line, 2));
  zv::potd::SetField(record.Address, column(line, 3));
  record.Port = zv::potd::ParseNumber(column(line, 4));
}

// A text with TAB, CR or LF would add columns or lines, and a longer line
// would not be read back whole.
bool isStorable(const ServerRecord& record) {
  return zv::potd::IsColumnText(FieldText(record.DisplayName)) && zv::potd::IsColumnText(FieldText(record.Address)) &&
         lineFor(record).size() <= kLineLimit;
}

}  // namespace

int ServerAdd(const ServerRecord& record) {
  if (!isStorable(record)) return 0;
  std::string newLine = lineFor(record);
  return zv::tab::AddUnlessPresent(kServerTable, kServerPolicy, newLine,
                                   [&](const std::string& line) { return matches(record, line); })
                 .added()
             ? 1
             : 0;
}

int ServerEdit(const ServerRecord& match, const ServerRecord& values) {
  if (!isStorable(values)) return 0;
  std::string newLine = lineFor(values);
  RewriteResult result = zv::tab::RewriteTable(kServerTable, [&](TableLines& lines) {
    for (std::string& line : lines)
      if (matches(match, line)) line = newLine;
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

int ServerRemove(const ServerRecord& match) {
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(kServerTable, [&](TableLines& lines) {
    dropped = std::erase_if(lines, [&](const std::string& line) { return matches(match, line); });
  });
  return result == RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

int ServerGet(ServerRecord& record) {
  TableLines lines;
  if (!zv::tab::ReadTable(kServerTable, lines)) return 0;
  // Each matching line is copied in, and the copy is the query for the rest.
  ServerRecord found = record;
  bool any = false;
  for (const std::string& line : lines) {
    if (!matches(found, line)) continue;
    fill(found, line);
    any = true;
  }
  if (any) record = found;
  return any ? 1 : 0;
}

int ServerFindFirst(ServerRecord& record) {
  serverCursor.line = 0;
  return ServerFindNext(record);
}

int ServerFindNext(ServerRecord& record) {
  return zv::tab::FindNext(
      kServerTable, kServerPolicy, serverCursor, [&](const std::string& line) { return matches(record, line); },
      [&](const std::string& line) { fill(record, line); });
}

}  // namespace zv::svtd
