// The SMTP-ACCESS and SMTP-DENY tables.
#include "providers/tab/smtp/access_table.h"

#include "common/wildcard.h"
#include "providers/tab/smtp/smtp_columns.h"
#include "providers/tab/smtp/smtp_tables.h"
#include "providers/tab/smtp/table_operations.h"

namespace zv::smtptd {

namespace {

enum Column { kMask = 1, kStatus, kRight, kAccount };

std::string lineFor(const SMTPAccessRecord& r) {
  return std::string(FieldText(r.AddressMask)) + "\t" + NumberText(r.Status) + "\t" +
         std::string(FieldText(r.AccessRight)) + "\t" + std::string(FieldText(r.Account));
}

void fill(SMTPAccessRecord& r, const std::string& line) {
  SetField(r.AddressMask, ColumnText(line, kMask));
  r.Status = ColumnNumber(line, kStatus);
  SetField(r.AccessRight, ColumnText(line, kRight));
  SetField(r.Account, ColumnText(line, kAccount));
}

bool othersMatch(const SMTPAccessRecord& q, const std::string& line) {
  return NumberMatches(q.Status, line, kStatus) && TextMatches(FieldText(q.AccessRight), line, kRight) &&
         TextMatches(FieldText(q.Account), line, kAccount);
}

bool matches(const SMTPAccessRecord& q, const std::string& line) {
  return TextMatches(FieldText(q.AddressMask), line, kMask) && othersMatch(q, line);
}

// The query holds a client address; the line a mask it may fall under.
bool findMatches(const SMTPAccessRecord& q, const std::string& line) {
  std::string_view address = FieldText(q.AddressMask);
  if (!address.empty() && !MatchDottedMask(std::string(address).c_str(), ColumnText(line, kMask).c_str()))
    return false;
  return othersMatch(q, line);
}

bool isStorable(const SMTPAccessRecord& r) {
  return IsColumnText(FieldText(r.AddressMask)) && IsColumnText(FieldText(r.AccessRight)) &&
         IsColumnText(FieldText(r.Account));
}

}  // namespace

int SMTPAccessAdd(const SMTPAccessRecord& record) {
  if (!isStorable(record)) return 0;
  return AddLine(AccessTableFor(record.Mode), lineFor(record),
                 [&](const std::string& line) { return matches(record, line); });
}

int SMTPAccessEdit(const SMTPAccessRecord& match, const SMTPAccessRecord& values) {
  if (!isStorable(values)) return 0;
  return ReplaceLines(AccessTableFor(match.Mode), [&](const std::string& line) { return matches(match, line); },
                      lineFor(values));
}

int SMTPAccessRemove(const SMTPAccessRecord& match) {
  return DropLines(AccessTableFor(match.Mode), [&](const std::string& line) { return matches(match, line); });
}

int SMTPAccessGet(SMTPAccessRecord& record) {
  return GetRecord(AccessTableFor(record.Mode), record, matches, fill);
}

int SMTPAccessFindFirst(SMTPAccessRecord& record) {
  AccessCursor().line = 0;
  return SMTPAccessFindNext(record);
}

int SMTPAccessFindNext(SMTPAccessRecord& record) {
  return FindRecord(AccessTableFor(record.Mode), AccessCursor(), record,
                    [&](const std::string& line) { return findMatches(record, line); }, fill);
}

}  // namespace zv::smtptd
