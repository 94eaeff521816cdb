// The MAILBOX table of a postoffice.
#include "providers/tab/potd/mailbox_table.h"

#include <algorithm>

#include "platform/paths.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/potd/po_fields.h"
#include "providers/tab/potd/po_tables.h"

namespace zv::potd {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

// What a postoffice without a mailbox table gives for any mailbox.
constexpr int32_t kMissingTableSizeLimit = 8096;

std::string mailboxColumn(const std::string& line) { return Column(line, 1).value_or(""); }

// A line's mailbox name as KeyMatches and SameText compare it.
std::string mailboxKey(std::string_view line) { return zv::path::upperCase(mailboxColumn(std::string(line))); }

std::string lineFor(const MailboxRecord& record) {
  return std::string(FieldText(record.Mailbox)) + "\t" + NumberText(record.Status) + "\t" +
         NumberText(record.SizeLimit) + "\t" + NumberText(record.RedirectStatus) + "\t" +
         std::string(FieldText(record.RedirectAddress));
}

// Everything but the name, from the columns the line has.
void fillSettings(MailboxRecord& record, const std::string& line) {
  FillNumber(record.Status, line, 2);
  FillNumber(record.SizeLimit, line, 3);
  FillNumber(record.RedirectStatus, line, 4);
  FillText(record.RedirectAddress, line, 5);
}

void fillMissingTable(MailboxRecord& record) {
  record.SizeLimit = kMissingTableSizeLimit;
  record.Size = 0;
  record.RedirectStatus = 0;
  SetField(record.RedirectAddress, "");
  record.Status = 1;
}

bool isStorable(const MailboxRecord& record) {
  std::string_view mailbox = FieldText(record.Mailbox);
  return IsPathName(mailbox, true) && IsColumnText(mailbox) && IsColumnText(FieldText(record.RedirectAddress));
}

}  // namespace

// A walk takes every line; an empty one is still a find result and the
// record keeps what it held. An add's duplicate test sees every line.
constexpr zv::tab::TablePolicy kMailboxPolicy{.emptyLines = zv::tab::EmptyLines::Tested,
                                              .emptyStep = {.fills = false, .result = 1}};

int MailboxAdd(const MailboxRecord& record) {
  auto table = MailboxTable(FieldText(record.Postoffice));
  if (!table || !isStorable(record)) return 0;
  std::string newLine = lineFor(record);
  std::string_view mailbox = FieldText(record.Mailbox);
  auto isDuplicate = [&](const std::string& line) { return KeyMatches(mailbox, mailboxColumn(line)); };
  // An empty name is a duplicate of every line.
  const zv::tab::AddOutcome outcome =
      mailbox.empty() ? zv::tab::AddUnlessPresent(*table, kMailboxPolicy, newLine, isDuplicate)
                      : zv::tab::AddUnlessPresentKeyed(*table, kMailboxPolicy, newLine, mailboxKey,
                                                       zv::path::upperCase(mailbox), isDuplicate);
  switch (outcome.result) {
    case RewriteResult::Created:
      return 1;
    case RewriteResult::Applied:
      return outcome.duplicate ? 0 : 1;
    case RewriteResult::OpenFailed:
    case RewriteResult::CreateFailed:
      zv::tab::ReportTableAccessError(zv::tab::TableFilePath(*table, ".TAB"));
      return 0;
    default:
      return 0;
  }
}

int MailboxRemove(const MailboxRecord& filter) {
  auto table = MailboxTable(FieldText(filter.Postoffice));
  std::string_view mailbox = FieldText(filter.Mailbox), redirect = FieldText(filter.RedirectAddress);
  // The front names the mailbox's folders after the filter.
  if (!table || !IsPathName(mailbox, true)) return 0;
  RewriteResult result = zv::tab::RewriteTable(*table, [&](TableLines& lines) {
    std::erase_if(lines, [&](const std::string& line) {
      return KeyMatches(mailbox, mailboxColumn(line)) && KeyMatches(redirect, Column(line, 5).value_or(""));
    });
  });
  return result == RewriteResult::Applied ? 1 : 0;
}

int MailboxEdit(const MailboxRecord& filter, const MailboxRecord& values) {
  auto table = MailboxTable(FieldText(filter.Postoffice));
  if (!table || !isStorable(values)) return 0;
  std::string_view mailbox = FieldText(filter.Mailbox);
  std::string newLine = lineFor(values);
  RewriteResult result =
      mailbox.empty() ? zv::tab::RewriteTable(*table,
                                              [&](TableLines& lines) {
                                                for (std::string& line : lines) line = newLine;
                                              })
                      : zv::tab::RewriteKeyed(*table, mailboxKey, zv::path::upperCase(mailbox),
                                              [&](TableLines& lines, std::span<const size_t> ofKey) {
                                                for (size_t at : ofKey)
                                                  if (KeyMatches(mailbox, mailboxColumn(lines[at]))) lines[at] = newLine;
                                              });
  return result == RewriteResult::Applied ? 1 : 0;
}

int MailboxGet(MailboxRecord& record) {
  auto table = MailboxTable(FieldText(record.Postoffice));
  if (!table) return 0;
  // The thread's kept copy, read again only when the file changed.
  const TableLines* lines = zv::tab::ReadTableForWalk(*table);
  if (lines == nullptr) {
    fillMissingTable(record);
    return 0;
  }
  std::string_view mailbox = FieldText(record.Mailbox);
  auto fillFrom = [&](const std::string& line) {
    // Equal even when empty: an empty name finds only a line without one.
    if (line.empty() || !SameText(mailbox, mailboxColumn(line))) return false;
    fillSettings(record, line);
    record.Size = -1;
    return true;
  };
  // A table of this thread's batch: only its lines of the name.
  if (!mailbox.empty())
    if (const std::vector<size_t>* ofKey = zv::tab::KeyedPositions(*lines, mailboxKey, zv::path::upperCase(mailbox)))
      return std::any_of(ofKey->begin(), ofKey->end(), [&](size_t at) { return fillFrom((*lines)[at]); }) ? 1 : 0;
  return std::any_of(lines->begin(), lines->end(), fillFrom) ? 1 : 0;
}

int MailboxGetByPosition(MailboxRecord& record, int32_t position) {
  auto table = MailboxTable(FieldText(record.Postoffice));
  if (!table) return 0;
  // A list drawn row by row asks once per row: the kept copy, not a read.
  const TableLines* lines = zv::tab::ReadTableForWalk(*table);
  if (lines == nullptr) {
    fillMissingTable(record);
    return 0;
  }
  int32_t entry = 0;
  for (const std::string& line : *lines) {
    if (line.empty() || ++entry != position) continue;
    FillText(record.Mailbox, line, 1);
    fillSettings(record, line);
    record.Size = -1;
    return 1;
  }
  return 0;
}

int MailboxFindFirst(MailboxRecord& record) {
  MailboxCursor().line = 0;
  return MailboxFindNext(record);
}

int MailboxFindNext(MailboxRecord& record) {
  auto table = MailboxTable(FieldText(record.Postoffice));
  if (!table) return 0;
  return zv::tab::StepNext(*table, kMailboxPolicy, MailboxCursor(), [&](const std::string& line) {
    FillText(record.Mailbox, line, 1);
    fillSettings(record, line);
  });
}

int MailboxSetPosition(int32_t position) {
  MailboxCursor().line = position;
  return 1;
}

int MailboxGetLength(const MailboxRecord& record) {
  std::string_view postoffice = FieldText(record.Postoffice);
  if (postoffice.empty()) return 0;
  auto table = MailboxTable(postoffice);
  const TableLines* lines = table ? zv::tab::ReadTableForWalk(*table) : nullptr;
  if (lines == nullptr) return -1;
  return static_cast<int>(lines->size());
}

}  // namespace zv::potd
