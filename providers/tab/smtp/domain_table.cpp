// The DOMAIN table.
#include "providers/tab/smtp/domain_table.h"

#include "providers/tab/smtp/smtp_columns.h"
#include "providers/tab/smtp/smtp_tables.h"
#include "providers/tab/smtp/table_operations.h"

namespace zv::smtptd {

namespace {

// Columns are counted from 1 and must stay in step with lineFor, which writes them by position
// without using these names. A field inserted in one place only would shift each column after it.
enum Column {
  kDomainName = 1,
  kStatus,
  kRedirectionStatus,
  kRedirectionHosts,
  kAccount,
  kRetainMode,
  kPollForMessages,
  kUpStreamHost,
  kPollInterval,
  kAliasMode,
  kAliasValue,
};

std::string lineFor(const SMTPDomainRecord& r) {
  std::string line;
  // Both helpers end their value with a tab, so the order of the calls below is the column order.
  auto text = [&](std::string_view value) { line.append(value).push_back('\t'); };
  auto number = [&](int32_t value) { line.append(NumberText(value)).push_back('\t'); };
  text(FieldText(r.DomainName));
  number(r.Status);
  number(r.RedirectionStatus);
  text(FieldText(r.RedirectionHosts));
  text(FieldText(r.Account));
  number(r.RetainMode);
  number(r.PollForMessages);
  text(FieldText(r.UpStreamHost));
  number(r.PollInterval);
  number(r.AliasMode);
  // The last column gets no tab after it: eleven columns, ten tabs. With an empty AliasValue the
  // line ends in the tab that follows AliasMode.
  line.append(FieldText(r.AliasValue));
  return line;
}

void fill(SMTPDomainRecord& r, const std::string& line) {
  SetField(r.DomainName, ColumnText(line, kDomainName));
  r.Status = ColumnNumber(line, kStatus);
  r.RedirectionStatus = ColumnNumber(line, kRedirectionStatus);
  SetField(r.RedirectionHosts, ColumnText(line, kRedirectionHosts));
  SetField(r.Account, ColumnText(line, kAccount));
  r.RetainMode = ColumnNumber(line, kRetainMode);
  r.PollForMessages = ColumnNumber(line, kPollForMessages);
  SetField(r.UpStreamHost, ColumnText(line, kUpStreamHost));
  r.PollInterval = ColumnNumber(line, kPollInterval);
  r.AliasMode = ColumnNumber(line, kAliasMode);
  SetField(r.AliasValue, ColumnText(line, kAliasValue));
}

// Both parts are optional: an empty DomainName or Account matches any line. Edit and Remove with
// both empty therefore reach every non-empty line of the table.
bool keyMatches(const SMTPDomainRecord& q, const std::string& line) {
  return TextMatches(FieldText(q.DomainName), line, kDomainName) && TextMatches(FieldText(q.Account), line, kAccount);
}

// SameText has no "empty means any" rule, unlike TextMatches. A query with only Account "Main"
// finds nothing here, though findMatches would return the first domain of that account.
bool getMatches(const SMTPDomainRecord& q, const std::string& line) {
  return zv::potd::SameText(FieldText(q.DomainName), ColumnText(line, kDomainName)) &&
         TextMatches(FieldText(q.Account), line, kAccount) && NumberMatches(q.Status, line, kStatus) &&
         NumberMatches(q.RedirectionStatus, line, kRedirectionStatus);
}

// Widens the key with both status numbers and the hosts. RedirectionHosts is compared as one whole
// text, so a single host out of a list such as "mx1;mx2" does not match.
bool findMatches(const SMTPDomainRecord& q, const std::string& line) {
  return keyMatches(q, line) && NumberMatches(q.Status, line, kStatus) &&
         NumberMatches(q.RedirectionStatus, line, kRedirectionStatus) &&
         TextMatches(FieldText(q.RedirectionHosts), line, kRedirectionHosts);
}

// Covers the five text fields; the numbers are formatted by lineFor and cannot bring in a tab or
// line break.
bool isStorable(const SMTPDomainRecord& r) {
  for (std::string_view text : {FieldText(r.DomainName), FieldText(r.RedirectionHosts), FieldText(r.Account),
                                FieldText(r.UpStreamHost), FieldText(r.AliasValue)})
    if (!IsColumnText(text)) return false;
  return true;
}

}  // namespace

int SMTPDomainAdd(const SMTPDomainRecord& record) {
  if (!isStorable(record)) return 0;
  return AddLine(kDomainTable, lineFor(record), [&](const std::string& line) { return keyMatches(record, line); });
}

// Returns 1 even when no line matched, as long as the rewrite was applied. Several matching lines
// all become the same new line, since no duplicate test is made here.
int SMTPDomainEdit(const SMTPDomainRecord& match, const SMTPDomainRecord& values) {
  if (!isStorable(values)) return 0;
  return ReplaceLines(kDomainTable, [&](const std::string& line) { return keyMatches(match, line); },
                      lineFor(values));
}

int SMTPDomainRemove(const SMTPDomainRecord& match) {
  return DropLines(kDomainTable, [&](const std::string& line) { return keyMatches(match, line); });
}

// After a first match the working copy holds that line's name, account and both status numbers, so
// a later line replaces it only if it agrees on those too.
int SMTPDomainGet(SMTPDomainRecord& record) { return GetRecord(kDomainTable, record, getMatches, fill); }

int SMTPDomainFindFirst(SMTPDomainRecord& record) {
  // Starts the scan at the top again and drops the position of any domain find still under way on
  // this thread.
  DomainCursor().line = 0;
  return SMTPDomainFindNext(record);
}

int SMTPDomainFindNext(SMTPDomainRecord& record) {
  // record is both filter and result: after a hit, the next call looks for the found line's values
  // unless the caller restores its query.
  return FindRecord(kDomainTable, DomainCursor(), record,
                    [&](const std::string& line) { return findMatches(record, line); }, fill);
}

}  // namespace zv::smtptd
