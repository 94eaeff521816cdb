// AUTH.TAB lines and records.
#include "providers/tab/logins/login_line.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/scrambler.h"

namespace zv::logins {

namespace {

int32_t parseNumber(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool textMatches(std::string_view query, std::string_view column, bool exact) {
  if (query.empty()) return true;
  return exact ? query == column : SameText(query, column);
}

}  // namespace

void CopyToField(char* field, size_t width, std::string_view text) {
  if (width == 0) return;
  size_t length = std::min(text.size(), width - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, width - length);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

LoginLine ParseLoginLine(std::string_view line) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    columns.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  columns.resize(std::max<size_t>(columns.size(), 6));
  LoginLine parsed;
  parsed.userName = columns[0];
  parsed.status = parseNumber(columns[1]);
  parsed.storedPassword = columns[2];
  parsed.account = columns[3];
  parsed.rights = columns[4];
  parsed.description = columns[5];
  return parsed;
}

std::string FormatLoginLine(const LoginRecord& record, std::string_view storedPassword) {
  std::string line(FieldText(record.UserName));
  line += '\t';
  line += std::to_string(record.Status);
  line += '\t';
  line += storedPassword;
  line += '\t';
  line += FieldText(record.Account);
  line += '\t';
  line += FieldText(record.Rights);
  line += '\t';
  line += FieldText(record.Description);
  return line;
}

bool Matches(const LoginRecord& query, const LoginLine& line, MatchRule rule, bool usePassword) {
  if (!textMatches(FieldText(query.UserName), line.userName, rule == MatchRule::Find)) return false;
  if (query.Status != -1 && query.Status != line.status) return false;
  if (!textMatches(FieldText(query.Account), line.account, false)) return false;
  if (!textMatches(FieldText(query.Rights), line.rights, false)) return false;
  if (rule != MatchRule::LookUp && !textMatches(FieldText(query.Description), line.description, false)) return false;
  // Last: unscrambling costs more than the other comparisons.
  std::string_view password = FieldText(query.Password);
  if (usePassword && !password.empty() && zv::scrambler::decryptPassword(line.storedPassword) != password)
    return false;
  return true;
}

void FillRecord(LoginRecord& record, const LoginLine& line, bool keepPassword) {
  SetField(record.UserName, line.userName);
  record.Status = line.status;
  if (!keepPassword) SetField(record.Password, zv::scrambler::decryptPassword(line.storedPassword));
  SetField(record.Account, line.account);
  SetField(record.Rights, line.rights);
  SetField(record.Description, line.description);
}

bool IsColumnText(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

std::string_view UserPart(std::string_view userName) { return userName.substr(0, userName.find('@')); }

std::string_view DomainPart(std::string_view userName) {
  size_t at = userName.find('@');
  return at == std::string_view::npos ? std::string_view() : userName.substr(at + 1);
}

}  // namespace zv::logins
