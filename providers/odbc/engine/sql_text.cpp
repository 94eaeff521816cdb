// WHERE clauses, SET lists and the statement shapes. Caller values only ever
// enter a statement as bound parameters; integers are written as numbers.
#include <algorithm>
#include <cstring>
#include <string>

#include "providers/odbc/engine/odbc_engine.h"

namespace zv::odbc {

// Joins another fragment on, keeping its marker positions right: with two parameters already here,
// the other's number index 0 becomes 2. The shift must come before the insert, while params.size()
// is still the old count. The equals of the other fragment are not carried over.
Sql& Sql::append(const Sql& more) {
  text += more.text;
  for (size_t n : more.numbers) numbers.push_back(params.size() + n);
  params.insert(params.end(), more.params.begin(), more.params.end());
  return *this;
}

Sql& Sql::bindNumber(int32_t value) {
  // The index is noted before bind adds the parameter, so it points at the number itself.
  numbers.push_back(params.size());
  return bind(std::to_string(value));
}

// Null, empty and exactly "(Nil)" all mean "no filter"; the WHERE helpers for text then add no
// term.
bool IsAnyText(const char* text) { return text == nullptr || *text == '\0' || std::strcmp(text, "(Nil)") == 0; }

// Escapes the LIKE specials with '!', and '!' itself, so they match literally. With stars as
// wildcards, "5%_a*" becomes "5!%!_a%"; without, the star stays as it is.
std::string LikePattern(std::string_view text, bool starIsWildcard) {
  std::string pattern;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!' || c == '[') {
      pattern += '!';
      pattern += c;
    } else if (c == '*' && starIsWildcard) {
      pattern += '%';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// The parentheses keep an OR inside one term from escaping the AND that joins it to the others.
void AddWhereTerm(Sql& clause, const Sql& term) {
  if (!clause.empty()) clause.append(" AND ");
  clause.append("(").append(term).append(")");
}

void AddWhereEquals(Sql& clause, const char* column, const char* text) {
  if (IsAnyText(text)) return;
  Sql term;
  term.append(column).append("=").bind(text);
  AddWhereTerm(clause, term);
  // Noted beside the text so that IsOnlyEquals can replay the term.
  clause.equals.push_back({column, true, text, 0});
}

// True when the clause holds nothing but plain equalities. A LIKE term or an address group leaves
// text behind but no entry in equals, so the replayed text comes out shorter and differs. An empty
// clause counts as true.
bool IsOnlyEquals(const Sql& where) {
  // Made again from the terms alone, the clause reads the same.
  Sql again;
  for (const Sql::Equal& e : where.equals) {
    if (e.isText) AddWhereEquals(again, e.column, e.text.c_str());
    else AddWhereInteger(again, e.column, e.number);
  }
  return again.text == where.text && again.params == where.params && again.numbers == where.numbers;
}

void AddWhereEqualsOrLike(Sql& clause, const char* column, const char* text) {
  if (IsAnyText(text)) return;
  // A star works as a wildcard only when an earlier term already narrows the clause; as the first
  // term, "a*" is compared literally.
  if (clause.empty() || std::strchr(text, '*') == nullptr) {
    AddWhereEquals(clause, column, text);
    return;
  }
  Sql term;
  term.append(column).append(" LIKE ").bind(LikePattern(text)).append(kLikeEscape);
  AddWhereTerm(clause, term);
}

void AddWhereAddressMask(Sql& clause, const char* column, const char* text) {
  if (IsAnyText(text)) return;
  if (clause.empty()) {
    AddWhereEquals(clause, column, text);
    return;
  }
  std::string parts[3];
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    const char* dot = std::strchr(p, '.');
    size_t length = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
    // A part longer than three characters counts as empty, so its masks keep the dots but lose the
    // part; the fourth comparison still uses the whole text.
    parts[i] = length <= 3 ? std::string(p, length) : std::string();
    if (!dot) {
      for (int j = i + 1; j < 3; ++j) parts[j].clear();
      break;
    }
    p = dot + 1;
  }
  std::string masks[4] = {parts[0] + ".*.*.*", parts[0] + "." + parts[1] + ".*.*",
                          parts[0] + "." + parts[1] + "." + parts[2] + ".*", text};
  Sql group;
  for (int i = 0; i < 4; ++i) {
    if (i) group.append(" OR ");
    group.append("(").append(column).append("=").bind(masks[i]).append(")");
  }
  AddWhereTerm(clause, group);
}

// -1 means "no filter", so rows holding -1 can't be asked for through this helper. Zero gives
// "(X=0 OR X IS NULL)", which relies on the parentheses of AddWhereTerm.
void AddWhereInteger(Sql& clause, const char* column, int32_t value) {
  if (value == -1) return;
  Sql term;
  term.append(column).append("=").append(std::to_string(value));
  // A NULL reads back as 0: a record read and matched again finds its row.
  if (value == 0) term.append(" OR ").append(column).append(" IS NULL");
  AddWhereTerm(clause, term);
  clause.equals.push_back({column, false, {}, value});
}

// Unlike the integer form, this has no "leave alone" value: null or empty text overwrites the
// column with an empty string.
void AddSetText(Sql& list, const char* column, const char* text) {
  if (!list.empty()) list.append(",");
  list.append(column).append("=").bind(text ? text : "");
}

// -1 leaves the column out of the list and so unchanged; AddSetIntegerAlways is the way to store a
// real -1.
void AddSetInteger(Sql& list, const char* column, int32_t value) {
  if (value != -1) AddSetIntegerAlways(list, column, value);
}

void AddSetIntegerAlways(Sql& list, const char* column, int32_t value) {
  if (!list.empty()) list.append(",");
  list.append(column).append("=").append(std::to_string(value));
}

namespace {

std::string columnList(const TableShape& shape) {
  // ID comes first in every select built from this list, which is why row readers start at result
  // column 2.
  std::string list = "ID";
  for (const char* column : shape.columns) (list += ",") += column;
  return list;
}

void appendWhere(Sql& sql, const Sql& where) {
  // With an empty clause no WHERE is written, and the statement covers the whole table.
  if (!where.empty()) sql.append(" WHERE (").append(where).append(")");
}

// "INSERT INTO table (columns" of both insert forms.
void appendInsertHead(Sql& sql, const TableShape& shape) {
  sql.append("INSERT INTO ").append(shape.table).append(" (");
  for (size_t i = 0; i < shape.columns.size(); ++i) {
    if (i) sql.append(",");
    sql.append(shape.columns[i]);
  }
}

}  // namespace

// Prefix and suffix belong together: SELECT TOP 1 limits at the front, MySQL's LIMIT 1 at the end.
std::string Engine::RowLimitPrefix() const { return dialect() == Dialect::MySql ? "SELECT " : "SELECT TOP 1 "; }
std::string Engine::RowLimitSuffix() const { return dialect() == Dialect::MySql ? " LIMIT 1" : ""; }

Sql Engine::InsertStatement(const TableShape& shape, const std::vector<InsertValue>& values) const {
  Sql sql;
  appendInsertHead(sql, shape);
  sql.append(") VALUES (");
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) sql.append(",");
    if (values[i].isText) sql.bind(values[i].text);
    else sql.append(std::to_string(values[i].number));
  }
  sql.append(")");
  return sql;
}

// Divides the available markers by the columns of a row: 2000 markers and 39 columns give 51 rows.
// One column would give 2000, cut to 1000. The result is at least 1, even when a single row needs
// more markers than given.
size_t Engine::RowsPerInsert(const TableShape& shape, size_t markers) {
  // SQL Server takes 1,000 rows at most.
  constexpr size_t kRows = 1000;
  return std::clamp<size_t>(markers / std::max<size_t>(shape.columns.size(), 1), 1, kRows);
}

// Numbers are bound here, not written out as in InsertStatement, so batches of equal size and
// shape share one statement text. The range from to from + count must lie within rows.
Sql Engine::InsertRowsStatement(const TableShape& shape, const std::vector<std::vector<InsertValue>>& rows,
                                size_t from, size_t count) const {
  Sql sql;
  appendInsertHead(sql, shape);
  sql.append(") VALUES ");
  for (size_t r = from; r < from + count; ++r) {
    sql.append(r == from ? "(" : ",(");
    for (size_t i = 0; i < rows[r].size(); ++i) {
      if (i) sql.append(",");
      if (rows[r][i].isText) sql.bind(rows[r][i].text);
      else sql.bindNumber(rows[r][i].number);
    }
    sql.append(")");
  }
  return sql;
}

// There is no ORDER BY, so when several rows match, the database decides which one comes back.
Sql Engine::SelectOne(const TableShape& shape, const Sql& where) const {
  Sql sql;
  sql.append(RowLimitPrefix()).append(columnList(shape)).append(" FROM ").append(shape.table);
  appendWhere(sql, where);
  sql.append(RowLimitSuffix());
  return sql;
}

Sql Engine::SelectAfterId(const TableShape& shape, const Sql& where, int32_t lastId, size_t rows) const {
  // The ID is bound: one text (prepared once) for the whole walk.
  const std::string limit = std::to_string(rows);
  const bool mysql = dialect() == Dialect::MySql;
  Sql sql;
  sql.append(mysql ? "SELECT " : "SELECT TOP " + limit + " ").append(columnList(shape)).append(" FROM ");
  sql.append(shape.table).append(" WHERE (");
  // The clause's terms are each in parentheses and joined by AND, so the ID condition can follow
  // directly. Ordering by ID lets the last row read serve as the next lastId without skipping any.
  if (!where.empty()) sql.append(where).append(" AND ");
  sql.append("(ID>").bindNumber(lastId).append("))");
  sql.append(" ORDER BY ID");
  if (mysql) sql.append(" LIMIT ").append(limit);
  return sql;
}

Sql Engine::SelectAll(const TableShape& shape, const Sql& where) const {
  Sql sql;
  sql.append("SELECT ").append(columnList(shape)).append(" FROM ").append(shape.table);
  appendWhere(sql, where);
  sql.append(" ORDER BY ").append(shape.ordering);
  return sql;
}

// Adds a last result column giving the index of the value a row matched; with three table columns
// it is column 5. Of duplicate values the first index wins. Each value is bound twice, for CASE
// and then for IN, in marker order. An empty values list would leave both without content, so
// callers need at least one.
Sql Engine::SelectAnyOf(const TableShape& shape, const char* column, const std::vector<std::string>& values) const {
  Sql sql;
  sql.append("SELECT ").append(columnList(shape)).append(",CASE");
  for (size_t i = 0; i < values.size(); ++i)
    sql.append(" WHEN ").append(column).append("=").bind(values[i]).append(" THEN ").append(std::to_string(i));
  sql.append(" END FROM ").append(shape.table).append(" WHERE ").append(column).append(" IN (");
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) sql.append(",");
    sql.bind(values[i]);
  }
  sql.append(") ORDER BY ID");
  return sql;
}

Sql Engine::UpdateStatement(const TableShape& shape, const Sql& set, const Sql& where) const {
  Sql sql;
  // The SET parameters must precede those of the WHERE, since markers are filled in text order.
  sql.append("UPDATE ").append(shape.table).append(" SET ").append(set);
  appendWhere(sql, where);
  return sql;
}

Sql Engine::DeleteStatement(const TableShape& shape, const Sql& where) const {
  Sql sql;
  sql.append("DELETE FROM ").append(shape.table);
  appendWhere(sql, where);
  return sql;
}

Sql Engine::CountStatement(const TableShape& shape, const char* alias, const Sql& where) const {
  Sql sql;
  // The count is result column 1, with no ID before it. The alias goes into the text as is, not as
  // a parameter.
  sql.append(RowLimitPrefix()).append("count(*) AS ").append(alias).append(" FROM ").append(shape.table);
  appendWhere(sql, where);
  sql.append(RowLimitSuffix());
  return sql;
}

}  // namespace zv::odbc
