// The SMTP-BLACKLIST table.
#include "providers/tab/smtp/blacklist_table.h"

#include "providers/tab/smtp/smtp_columns.h"
#include "providers/tab/smtp/smtp_tables.h"
#include "providers/tab/smtp/table_operations.h"

namespace zv::smtptd {

namespace {

// Positions in a stored line, counted from 1. They must follow the order in which lineFor joins
// the fields, or fill and the matchers would read the wrong column from tables already on disk.
enum Column { kTarget = 1, kBanned, kStatus, kAccount };

std::string lineFor(const SMTPBlacklistRecord& r) {
  return std::string(FieldText(r.TargetDomainName)) + "\t" + std::string(FieldText(r.BannedDomainName)) + "\t" +
         NumberText(r.Status) + "\t" + std::string(FieldText(r.Account));
}

void fill(SMTPBlacklistRecord& r, const std::string& line) {
  SetField(r.TargetDomainName, ColumnText(line, kTarget));
  SetField(r.BannedDomainName, ColumnText(line, kBanned));
  r.Status = ColumnNumber(line, kStatus);
  SetField(r.Account, ColumnText(line, kAccount));
}

// An empty field in q matches anything, also when Add uses this as its duplicate test: a record
// with an empty Account is refused once any account has the same two domains.
bool matches(const SMTPBlacklistRecord& q, const std::string& line) {
  return TextMatches(FieldText(q.TargetDomainName), line, kTarget) &&
         TextMatches(FieldText(q.BannedDomainName), line, kBanned) && TextMatches(FieldText(q.Account), line, kAccount);
}

bool findMatches(const SMTPBlacklistRecord& q, const std::string& line) {
  return matches(q, line) && NumberMatches(q.Status, line, kStatus);
}

// A tab inside a field would shift the later columns, and a line break would split the entry in
// two.
bool isStorable(const SMTPBlacklistRecord& r) {
  return IsColumnText(FieldText(r.TargetDomainName)) && IsColumnText(FieldText(r.BannedDomainName)) &&
         IsColumnText(FieldText(r.Account));
}

}  // namespace

int SMTPBlacklistAdd(const SMTPBlacklistRecord& record) {
  if (!isStorable(record)) return 0;
  return AddLine(kBlacklistTable, lineFor(record), [&](const std::string& line) { return matches(record, line); });
}

int SMTPBlacklistEdit(const SMTPBlacklistRecord& match, const SMTPBlacklistRecord& values) {
  // Only values is checked, because match is compared and never written. The whole line is
  // replaced, so an empty field or a Status of -1 in values does not keep what was stored.
  if (!isStorable(values)) return 0;
  return ReplaceLines(kBlacklistTable, [&](const std::string& line) { return matches(match, line); },
                      lineFor(values));
}

int SMTPBlacklistRemove(const SMTPBlacklistRecord& match) {
  return DropLines(kBlacklistTable, [&](const std::string& line) { return matches(match, line); });
}

int SMTPBlacklistGet(SMTPBlacklistRecord& record) { return GetRecord(kBlacklistTable, record, matches, fill); }

int SMTPBlacklistFindFirst(SMTPBlacklistRecord& record) {
  // The cursor belongs to the calling thread, so FindFirst and the FindNext calls after it must
  // run on the same one.
  BlacklistCursor().line = 0;
  return SMTPBlacklistFindNext(record);
}

int SMTPBlacklistFindNext(SMTPBlacklistRecord& record) {
  // The lambda reads record at the time of the call, and a hit overwrites record. A caller must
  // put its query back before the next call, or the found values become the filter.
  return FindRecord(kBlacklistTable, BlacklistCursor(), record,
                    [&](const std::string& line) { return findMatches(record, line); }, fill);
}

}  // namespace zv::smtptd
