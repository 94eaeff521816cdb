// The login backend's operations on AUTH.TAB.
#include "providers/tab/logins/login_table.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/scrambler.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/tab/caches/table_cache.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/logins/login_line.h"
#include "providers/tab/logins/windows_check.h"

namespace zv::logins {

using zv::tab::RewriteResult;
using zv::tab::TableLines;

namespace {

zv::tab::TableCache& authCache() {
  static zv::tab::TableCache cache(kAuthTable, kAuthMutex);
  return cache;
}

thread_local zv::tab::FindCursor findCursor;

// An empty line matches no query; a walk that cannot read the table says so.
constexpr zv::tab::TablePolicy kAuthPolicy{.emptyLines = zv::tab::EmptyLines::Skipped, .reportsUnreadableTable = true};

std::string tablePath() { return zv::tab::TableFilePath(kAuthTable, ".TAB"); }

// The texts of a record that become columns, and the postoffice name, which
// other parts of the suite use as a folder name.
bool isStorable(const LoginRecord& record) {
  for (std::string_view text : {FieldText(record.UserName), FieldText(record.Account), FieldText(record.Rights),
                                FieldText(record.Description)})
    if (!IsColumnText(text)) return false;
  return zv::names::isValidComponent(FieldText(record.Account), true);
}

// The table line of a record, its password scrambled; nothing when no key
// could be had (a password is then not stored at all).
std::optional<std::string> lineFor(const LoginRecord& record) {
  auto stored = zv::scrambler::encryptPassword(FieldText(record.Password));
  if (!stored) return std::nullopt;
  return FormatLoginLine(record, *stored);
}

bool matches(const LoginRecord& query, const std::string& line, MatchRule rule, bool usePassword = true) {
  if (line.empty()) return false;
  // Most lines are another user's: their first column decides without parsing the rest.
  std::string_view userName = FieldText(query.UserName);
  if (!userName.empty()) {
    std::string_view column = std::string_view(line).substr(0, line.find('\t'));
    if (rule == MatchRule::Find ? column != userName : !SameText(column, userName)) return false;
  }
  return Matches(query, ParseLoginLine(line), rule, usePassword);
}

// A line's user name as the matcher compares it (Write and LookUp).
std::string userKey(std::string_view line) { return zv::path::upperCase(line.substr(0, line.find('\t'))); }

void reportOpenFailure(RewriteResult result) {
  if (result == RewriteResult::OpenFailed || result == RewriteResult::CreateFailed ||
      result == RewriteResult::WriteFailed)
    zv::tab::ReportTableAccessError(tablePath());
}

// The first line matching the query, from the cache or the file; filled into
// the record. The query is a copy, so filling cannot change what is matched.
bool lookUp(LoginRecord& record, bool systemAccepted) {
  const LoginRecord query = record;
  auto fillFrom = [&](const std::string& line) {
    if (!matches(query, line, MatchRule::LookUp, !systemAccepted)) return false;
    FillRecord(record, ParseLoginLine(line), systemAccepted);
    return true;
  };

  zv::tab::TableCache& cache = authCache();
  if (cache.inUse()) return cache.find(0, fillFrom).has_value();

  // The thread's kept copy, read again only when the file changed.
  zv::tab::TableOpen opened = zv::tab::TableOpen::Failed;
  const TableLines* lines = zv::tab::ReadTableForWalk(kAuthTable, &opened);
  switch (opened) {
    case zv::tab::TableOpen::Ok: {
      // A table of this thread's batch: only its lines of the user name.
      if (!FieldText(query.UserName).empty())
        if (const std::vector<size_t>* ofKey =
                zv::tab::KeyedPositions(*lines, userKey, zv::path::upperCase(FieldText(query.UserName))))
          return std::any_of(ofKey->begin(), ofKey->end(), [&](size_t at) { return fillFrom((*lines)[at]); });
      return std::any_of(lines->begin(), lines->end(), fillFrom);
    }
    case zv::tab::TableOpen::Missing:
      return false;
    case zv::tab::TableOpen::Failed:
      zv::tab::ReportTableAccessError(tablePath());
      return false;
  }
  return false;
}

}  // namespace

void StartLoginBackend(const zv::tab::TableCacheSettings& cacheSettings) {
  zv::tab::LoadConfigurationDirectory();
  LoadSystemCheckSettings();
  authCache().start(cacheSettings);
}

void StopLoginBackend() { authCache().stop(); }

int LoginAdd(const LoginRecord& record) {
  if (!isStorable(record)) return 0;
  auto newLine = lineFor(record);
  if (!newLine) return 0;
  auto isDuplicate = [&](const std::string& line) { return matches(record, line, MatchRule::Write); };
  const std::string_view userName = FieldText(record.UserName);
  const zv::tab::AddOutcome outcome =
      userName.empty() ? zv::tab::AddUnlessPresent(kAuthTable, kAuthPolicy, *newLine, isDuplicate)
                       : zv::tab::AddUnlessPresentKeyed(kAuthTable, kAuthPolicy, *newLine, userKey,
                                                        zv::path::upperCase(userName), isDuplicate);
  reportOpenFailure(outcome.result);
  return outcome.added() ? 1 : 0;
}

int LoginEdit(const LoginRecord& match, const LoginRecord& values) {
  if (!isStorable(values)) return 0;
  auto newLine = lineFor(values);
  if (!newLine) return 0;
  // The account's password is changed while the table is held, before any
  // line changes; when that fails the lines are written back as they were.
  bool passwordChanged = true;
  auto changeFirst = [&] { return passwordChanged = ChangeIntegratedPassword(match, FieldText(values.Password)); };
  const std::string_view userName = FieldText(match.UserName);
  RewriteResult result =
      userName.empty() ? zv::tab::RewriteTable(kAuthTable,
                                               [&](TableLines& lines) {
                                                 if (!changeFirst()) return;
                                                 for (std::string& line : lines)
                                                   if (matches(match, line, MatchRule::Write)) line = *newLine;
                                               })
                       : zv::tab::RewriteKeyed(kAuthTable, userKey, zv::path::upperCase(userName),
                                               [&](TableLines& lines, std::span<const size_t> ofKey) {
                                                 if (!changeFirst()) return;
                                                 for (size_t at : ofKey)
                                                   if (matches(match, lines[at], MatchRule::Write)) lines[at] = *newLine;
                                               });
  reportOpenFailure(result);
  return result == RewriteResult::Applied && passwordChanged ? 1 : 0;
}

int LoginRemove(const LoginRecord& filter) {
  size_t dropped = 0;
  RewriteResult result = zv::tab::RewriteTable(kAuthTable, [&](TableLines& lines) {
    dropped = std::erase_if(lines, [&](const std::string& line) { return matches(filter, line, MatchRule::Write); });
  });
  reportOpenFailure(result);
  return result == RewriteResult::Applied && dropped > 0 ? 1 : 0;
}

int LoginGet(LoginRecord& record) {
  bool systemAccepted = false;
  switch (CheckSystemPassword(record)) {
    case SystemCheck::Accepted:
      systemAccepted = true;
      break;
    case SystemCheck::RefusedForGood:
      return 0;
    case SystemCheck::NotApplied:
    case SystemCheck::Refused:
      break;
  }
  if (lookUp(record, systemAccepted)) return 1;
  return systemAccepted ? 2 : 0;
}

int LoginFindFirst(LoginRecord& record) {
  findCursor.line = 0;
  return LoginFindNext(record);
}

int LoginFindNext(LoginRecord& record) {
  const LoginRecord query = record;
  return zv::tab::FindNext(
      kAuthTable, kAuthPolicy, findCursor, [&](const std::string& line) { return matches(query, line, MatchRule::Find); },
      [&](const std::string& line) { FillRecord(record, ParseLoginLine(line)); });
}

}  // namespace zv::logins
