// The POSTOFFICE table.
#include "providers/tab/potd/postoffice_table.h"

#include <unistd.h>

#include <algorithm>

#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"
#include "providers/tab/potd/po_tables.h"

namespace zv::potd {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

bool matches(const PostofficeRecord& filter, const std::string& line) {
  return KeyMatches(FieldText(filter.Name), Column(line, 1).value_or("")) &&
         KeyMatches(FieldText(filter.Account), Column(line, 3).value_or(""));
}

std::string lineFor(const PostofficeRecord& record) {
  return std::string(FieldText(record.Name)) + "\t" + NumberText(record.Status) + "\t" +
         std::string(FieldText(record.Account));
}

void fill(PostofficeRecord& record, const std::string& line) {
  FillText(record.Name, line, 1);
  FillNumber(record.Status, line, 2);
  FillText(record.Account, line, 3);
}

// Name and Account name the postoffice's folders.
bool isStorable(const PostofficeRecord& record) {
  std::string_view name = FieldText(record.Name), account = FieldText(record.Account);
  return IsPathName(name, true) && IsPathName(account, true) && IsColumnText(name) && IsColumnText(account);
}

}  // namespace

// Empty lines count as lines here: with empty key fields one gives an empty
// record, and an add takes one for a duplicate of such a record.
constexpr zv::tab::TablePolicy kPostofficePolicy{.emptyLines = zv::tab::EmptyLines::Tested,
                                                 .reportsUnreadableTable = true};

int PostofficeAdd(const PostofficeRecord& record) {
  if (!isStorable(record)) return 0;
  std::string newLine = lineFor(record);
  return zv::tab::AddUnlessPresent(kPostofficeTable, kPostofficePolicy, newLine,
                                   [&](const std::string& line) { return matches(record, line); })
                 .added()
             ? 1
             : 0;
}

int PostofficeRemove(const PostofficeRecord& filter) {
  std::string_view name = FieldText(filter.Name);
  // The name becomes a folder here, and the account one in the front.
  if (!IsPathName(name, true) || !IsPathName(FieldText(filter.Account), true)) return 0;
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(kPostofficeTable, [&](TableLines& lines) {
    size_t before = lines.size();
    std::erase_if(lines, [&](const std::string& line) { return matches(filter, line); });
    dropped = before - lines.size();
  });
  if (result != RewriteResult::Applied || dropped == 0) return 0;
  // Only an empty folder goes; a postoffice's files are the front's to delete.
  ::rmdir(zv::tab::ConfigurationPath("POSTOFFICES\\" + std::string(name)).c_str());
  return 1;
}

int PostofficeEdit(const PostofficeRecord& filter, const PostofficeRecord& values) {
  if (!isStorable(values)) return 0;
  std::string newLine = lineFor(values);
  RewriteResult result = zv::tab::RewriteTable(kPostofficeTable, [&](TableLines& lines) {
    for (std::string& line : lines)
      if (matches(filter, line)) line = newLine;
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

int PostofficeGet(PostofficeRecord& record) {
  TableLines lines;
  if (!zv::tab::ReadTable(kPostofficeTable, lines)) return 0;
  for (const std::string& line : lines) {
    if (line.empty() || !matches(record, line)) continue;
    fill(record, line);
    return 1;
  }
  return 0;
}

int PostofficeFindFirst(PostofficeRecord& record) {
  PostofficeCursor().line = 0;
  return PostofficeFindNext(record);
}

int PostofficeFindNext(PostofficeRecord& record) {
  return zv::tab::FindNext(
      kPostofficeTable, kPostofficePolicy, PostofficeCursor(),
      [&](const std::string& line) { return matches(record, line); },
      [&](const std::string& line) { fill(record, line); });
}

int PostofficeSetPosition(int32_t position) {
  PostofficeCursor().line = position;
  return 1;
}

int PostofficeGetLength(const PostofficeRecord& record) {
  if (FieldText(record.Name).empty()) return 0;
  TableLines lines;
  if (!zv::tab::ReadTable(kPostofficeTable, lines)) return -1;
  return static_cast<int>(lines.size());
}

}  // namespace zv::potd
