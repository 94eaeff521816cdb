// The POPRETREIVER table.
#include "providers/tab/pop_retrieval/account_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/scrambler.h"
#include "platform/names.h"
#include "providers/interfaces/pop_retrieval/download_history.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/pop_retrieval/account_line.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::pctd {

using zv::potd::FieldText;
using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

constexpr std::string_view kAccountTable = "POPRETREIVER";
thread_local zv::tab::FindCursor accountCursor;

// An add drops empty lines and gives every account without a download
// history file its own name.
void tidyAccounts(TableLines& lines) {
  zv::tab::DropEmptyLines(lines);
  for (std::string& line : lines)
    if (HistoryNameOf(line).empty()) line = WithHistoryName(line, NewDownloadHistoryName());
}

constexpr zv::tab::TablePolicy kAccountPolicy{.emptyLines = zv::tab::EmptyLines::Skipped,
                                              .tidyBeforeAdd = tidyAccounts};
// The longest name NewDownloadHistoryName gives.
constexpr size_t kLongestHistoryName = 30;

struct History {
  std::string postoffice, mailbox, name;
  bool operator==(const History&) const = default;
};

// A writer's query names no local folder that a line could not name.
bool isQuery(const POPRetrieverRecord& query) {
  return zv::names::isValidComponent(FieldText(query.LocalPostoffice), true) &&
         zv::names::isValidComponent(FieldText(query.LocalMailbox), true);
}

// A record that may be stored: the local mailbox named, every text one
// column, and a line short enough for the table's readers.
bool isStorable(const POPRetrieverRecord& record) {
  if (!zv::names::isValidComponent(FieldText(record.LocalPostoffice)) ||
      !zv::names::isValidComponent(FieldText(record.LocalMailbox)) || !HasColumnTexts(record))
    return false;
  POPRetrieverRecord longest = record;
  zv::potd::SetField(longest.DownloadedMessagesFile, std::string(kLongestHistoryName, 'F'));
  return AccountLine(longest, 0).size() <= kLongestAccountLine;
}

void deleteHistories(const std::vector<History>& histories) {
  for (const History& h : histories) DeleteDownloadHistory(h.postoffice, h.mailbox, h.name);
}

void addHistory(std::vector<History>& histories, History history) {
  if (history.name.empty()) return;
  if (std::find(histories.begin(), histories.end(), history) == histories.end())
    histories.push_back(std::move(history));
}

int failed(RewriteResult result) {
  if (result == RewriteResult::OpenFailed || result == RewriteResult::CreateFailed)
    zv::tab::ReportTableAccessError(zv::tab::TableFilePath(kAccountTable, ".TAB"));
  return 0;
}

}  // namespace

int POPRetreiverAdd(POPRetrieverRecord& record) {
  if (!isStorable(record)) return 0;
  // Passwords are never stored in clear: without a key there is no add.
  std::optional<int32_t> seed = zv::scrambler::encryptionKeyForWriting();
  if (!seed) return 0;

  POPRetrieverRecord added = record;
  zv::potd::SetField(added.DownloadedMessagesFile, NewDownloadHistoryName());
  std::string newLine = AccountLine(added, *seed);
  const zv::tab::AddOutcome outcome = zv::tab::AddUnlessPresent(
      kAccountTable, kAccountPolicy, newLine, [&](const std::string& line) { return MatchesAccount(record, line); });
  const RewriteResult result = outcome.result;
  if (!outcome.added()) return result == RewriteResult::Applied ? 0 : failed(result);
  zv::potd::SetField(record.DownloadedMessagesFile, FieldText(added.DownloadedMessagesFile));
  return 1;
}

int POPRetreiverGet(POPRetrieverRecord& record) {
  TableLines lines;
  if (!zv::tab::ReadTable(kAccountTable, lines)) {
    record.Status = 1;
    record.Port = 0;
    record.APOP = 0;
    record.LeaveOnServer = 0;
    record.MailServer[0] = '\0';
    return 0;
  }
  for (const std::string& line : lines) {
    if (line.find('\t') == std::string::npos || !SameIdentity(record, line)) continue;
    FillAccount(record, line);
    return 1;
  }
  return 0;
}

int POPRetreiverEdit(const POPRetrieverRecord& query, const POPRetrieverRecord& values) {
  if (!isQuery(query) || !isStorable(values)) return 0;
  std::optional<int32_t> seed = zv::scrambler::encryptionKeyForWriting();
  if (!seed) return 0;

  std::vector<History> staleHistories;
  RewriteResult result = zv::tab::RewriteTable(kAccountTable, [&](TableLines& lines) {
    for (std::string& line : lines) {
      if (line.empty() || !MatchesAccount(query, line)) continue;
      std::string historyName = HistoryNameOf(line);
      if (OtherRemoteMailbox(values, line)) {
        // The history may sit with the old mailbox or the new one.
        addHistory(staleHistories, {PostofficeOf(line), MailboxOf(line), historyName});
        addHistory(staleHistories, {std::string(FieldText(values.LocalPostoffice)),
                                    std::string(FieldText(values.LocalMailbox)), historyName});
      }
      POPRetrieverRecord replacement = values;
      zv::potd::SetField(replacement.DownloadedMessagesFile, historyName);
      line = AccountLine(replacement, *seed);
    }
  });
  if (result != RewriteResult::Applied) return failed(result);
  // Only once the account points elsewhere, so a failed edit keeps its history.
  deleteHistories(staleHistories);
  return 1;
}

int POPRetreiverRemove(const POPRetrieverRecord& query) {
  if (!isQuery(query)) return 0;
  std::vector<History> removedHistories;
  RewriteResult result = zv::tab::RewriteTable(kAccountTable, [&](TableLines& lines) {
    std::erase_if(lines, [&](const std::string& line) {
      if (line.empty()) return true;
      if (!MatchesAccount(query, line)) return false;
      // The history lives with the account's own mailbox, whatever the query names.
      addHistory(removedHistories, {PostofficeOf(line), MailboxOf(line), HistoryNameOf(line)});
      return true;
    });
  });
  if (result != RewriteResult::Applied) return failed(result);
  deleteHistories(removedHistories);
  return 1;
}

int POPRetreiverFindFirst(POPRetrieverRecord& record) {
  accountCursor.line = 0;
  return POPRetreiverFindNext(record);
}

int POPRetreiverFindNext(POPRetrieverRecord& record) {
  return zv::tab::FindNext(
      kAccountTable, kAccountPolicy, accountCursor, [&](const std::string& line) { return MatchesFind(record, line); },
      [&](const std::string& line) { FillAccount(record, line); });
}

}  // namespace zv::pctd
