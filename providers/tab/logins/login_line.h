// One line of AUTH.TAB and how it meets a LoginRecord.
//
// Columns, TAB-separated: UserName, Status (decimal), Password (stored form:
// scrambled with the `Encryption Key`, or a clear value written before
// passwords were scrambled), Account, Rights, Description.
//
// Matching a line against a query record: a query field takes part only when
// it is not empty (Status: not -1). Texts compare without regard to case,
// except UserName in a find (exact) and the password, which is compared in
// clear with the stored form unscrambled, always exactly. A look-up does not
// use Description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "providers/interfaces/logins/login_record.h"

namespace zv::logins {

// The text of a record field: up to its zero byte, never past its width.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string_view(field, length);
}

// Copies text into a record field, cut to the field's width less one.
void CopyToField(char* field, size_t width, std::string_view text);
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  CopyToField(field, N, text);
}

bool SameText(std::string_view a, std::string_view b);

struct LoginLine {
  std::string userName;
  int32_t status = 0;
  std::string storedPassword;
  std::string account;
  std::string rights;
  std::string description;
};

// A missing column reads as empty (Status as 0).
LoginLine ParseLoginLine(std::string_view line);
std::string FormatLoginLine(const LoginRecord& record, std::string_view storedPassword);

enum class MatchRule {
  LookUp,  // LoginGet: Description does not take part
  Find,    // LoginFindNext: UserName compares exactly
  Write,   // the duplicate test of LoginAdd, LoginEdit, LoginRemove
};

// usePassword false: the query's password takes no part (it was checked
// against the system's accounts instead).
bool Matches(const LoginRecord& query, const LoginLine& line, MatchRule rule, bool usePassword = true);

// Fills the record from the line, the password unscrambled into it unless
// keepPassword.
void FillRecord(LoginRecord& record, const LoginLine& line, bool keepPassword = false);

// A text that can be one column: no TAB, CR or LF, which would add columns
// or lines to the table.
bool IsColumnText(std::string_view text);

// The part of a login name before its first "@" (all of it without one) and
// the part after it (empty without one).
std::string_view UserPart(std::string_view userName);
std::string_view DomainPart(std::string_view userName);

}  // namespace zv::logins
