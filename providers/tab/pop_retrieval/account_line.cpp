// POPRetrieverRecord fields and POPRETREIVER.TAB columns.
#include "providers/tab/pop_retrieval/account_line.h"

#include <string_view>
#include <vector>

#include "common/scrambler.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::pctd {

using zv::potd::Column;
using zv::potd::FieldText;
using zv::potd::KeyMatches;
using zv::potd::NumberText;
using zv::potd::ParseNumber;
using zv::potd::SameText;

namespace {

enum AccountColumn {
  kStatus = 1,
  kLocalPostoffice,
  kLocalMailbox,
  kApop,
  kPort,
  kMailServer,
  kUserName,
  kPassword,
  kDownloadNewOnly,
  kCheckEvery,
  kLastUsed,
  kLeaveOnServer,
  kDownloadedMessagesFile,
};

std::string text(const std::string& line, int column) { return Column(line, column).value_or(""); }
int32_t number(const std::string& line, int column) { return ParseNumber(text(line, column)); }

bool numberMatches(int32_t query, int32_t stored) { return query == -1 || query == stored; }

}  // namespace

std::string AccountLine(const POPRetrieverRecord& r, int32_t seed) {
  std::string_view password = FieldText(r.Password);
  std::string columns[kAccountColumns] = {
      NumberText(r.Status),
      std::string(FieldText(r.LocalPostoffice)),
      std::string(FieldText(r.LocalMailbox)),
      NumberText(r.APOP),
      NumberText(r.Port),
      std::string(FieldText(r.MailServer)),
      std::string(FieldText(r.UserName)),
      password.empty() ? std::string() : zv::scrambler::scramble(password, seed),
      NumberText(r.DownloadNewOnly),
      NumberText(r.CheckEvery),
      NumberText(r.LastUsed),
      NumberText(r.LeaveOnServer),
      std::string(FieldText(r.DownloadedMessagesFile)),
  };
  std::string line;
  for (int i = 0; i < kAccountColumns; ++i) {
    if (i > 0) line += '\t';
    line += columns[i];
  }
  return line;
}

void FillAccount(POPRetrieverRecord& r, const std::string& line) {
  zv::potd::FillNumber(r.Status, line, kStatus);
  zv::potd::FillText(r.LocalPostoffice, line, kLocalPostoffice);
  zv::potd::FillText(r.LocalMailbox, line, kLocalMailbox);
  zv::potd::FillNumber(r.APOP, line, kApop);
  zv::potd::FillNumber(r.Port, line, kPort);
  zv::potd::FillText(r.MailServer, line, kMailServer);
  zv::potd::FillText(r.UserName, line, kUserName);
  if (auto stored = Column(line, kPassword)) zv::potd::SetField(r.Password, zv::scrambler::decryptPassword(*stored));
  zv::potd::FillNumber(r.DownloadNewOnly, line, kDownloadNewOnly);
  zv::potd::FillNumber(r.CheckEvery, line, kCheckEvery);
  zv::potd::FillNumber(r.LastUsed, line, kLastUsed);
  zv::potd::FillNumber(r.LeaveOnServer, line, kLeaveOnServer);
  zv::potd::FillText(r.DownloadedMessagesFile, line, kDownloadedMessagesFile);
}

std::string HistoryNameOf(const std::string& line) { return text(line, kDownloadedMessagesFile); }

std::string WithHistoryName(const std::string& line, const std::string& name) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    columns.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (columns.size() < kAccountColumns) columns.resize(kAccountColumns);
  columns[kDownloadedMessagesFile - 1] = name;
  std::string result;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) result += '\t';
    result += columns[i];
  }
  return result;
}

bool MatchesAccount(const POPRetrieverRecord& q, const std::string& line) {
  return numberMatches(q.Port, number(line, kPort)) && KeyMatches(FieldText(q.LocalPostoffice), text(line, kLocalPostoffice)) &&
         KeyMatches(FieldText(q.MailServer), text(line, kMailServer)) &&
         KeyMatches(FieldText(q.UserName), text(line, kUserName));
}

bool MatchesFind(const POPRetrieverRecord& q, const std::string& line) {
  return numberMatches(q.Status, number(line, kStatus)) && KeyMatches(FieldText(q.LocalMailbox), text(line, kLocalMailbox)) &&
         MatchesAccount(q, line);
}

bool SameIdentity(const POPRetrieverRecord& q, const std::string& line) {
  return SameText(FieldText(q.LocalPostoffice), text(line, kLocalPostoffice)) && q.Port == number(line, kPort) &&
         SameText(FieldText(q.MailServer), text(line, kMailServer)) &&
         SameText(FieldText(q.UserName), text(line, kUserName));
}

bool OtherRemoteMailbox(const POPRetrieverRecord& r, const std::string& line) {
  return r.Port != number(line, kPort) || !SameText(FieldText(r.MailServer), text(line, kMailServer)) ||
         !SameText(FieldText(r.UserName), text(line, kUserName));
}

std::string PostofficeOf(const std::string& line) { return text(line, kLocalPostoffice); }
std::string MailboxOf(const std::string& line) { return text(line, kLocalMailbox); }

bool HasColumnTexts(const POPRetrieverRecord& r) {
  for (std::string_view t : {FieldText(r.LocalPostoffice), FieldText(r.LocalMailbox), FieldText(r.MailServer),
                             FieldText(r.UserName), FieldText(r.Password), FieldText(r.DownloadedMessagesFile)})
    if (!zv::potd::IsColumnText(t)) return false;
  return true;
}

}  // namespace zv::pctd
