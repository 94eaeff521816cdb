// A table described by its columns, each bound to the record field of the
// same name: the INSERT values, the SET list and the row read all follow
// the one list, in table order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "providers/odbc/engine/odbc_engine.h"

namespace zv::odbc {

struct RecordColumn {
  const char* name;
  size_t offset;
  size_t size;  // 0 for an integer
};

template <typename Field>
consteval size_t IntegerField() {
  static_assert(std::is_same_v<Field, int32_t>, "integer columns bind 32-bit fields");
  return 0;
}

#define ZV_ODBC_TEXT(Record, field) zv::odbc::RecordColumn{#field, offsetof(Record, field), sizeof(Record::field)}
// A text column whose name is not the field's.
#define ZV_ODBC_TEXT_AS(Record, field, column) \
  zv::odbc::RecordColumn{column, offsetof(Record, field), sizeof(Record::field)}
#define ZV_ODBC_INTEGER(Record, field) \
  zv::odbc::RecordColumn{#field, offsetof(Record, field), zv::odbc::IntegerField<decltype(Record::field)>()}

inline const char* FieldText(const void* record, const RecordColumn& c) {
  return static_cast<const char*>(record) + c.offset;
}
inline int32_t FieldInteger(const void* record, const RecordColumn& c) {
  int32_t value;
  std::memcpy(&value, static_cast<const char*>(record) + c.offset, sizeof value);
  return value;
}

TableShape ShapeOf(const char* table, std::span<const RecordColumn> columns, const char* ordering = "ID");
std::vector<InsertValue> InsertValuesOf(const void* record, std::span<const RecordColumn> columns);
void AddSetColumns(const void* record, std::span<const RecordColumn> columns, Sql& list);
// Columns from 2 on (1 is ID).
void ReadColumns(Statement& stmt, void* record, std::span<const RecordColumn> columns);

// A table: its name, its columns after ID and the order of its listings.
struct ColumnList {
  const char* table;
  std::span<const RecordColumn> columns;
  const char* ordering = "ID";
};

// shape, values, set and read of TableOps' Table from the list; the table
// adds its match and whatever it does differently.
template <typename Record, const ColumnList& List>
struct ColumnTable {
  static const TableShape& shape() {
    static const TableShape s = ShapeOf(List.table, List.columns, List.ordering);
    return s;
  }
  static std::vector<InsertValue> values(const Record& r) { return InsertValuesOf(&r, List.columns); }
  static void set(const Record& r, Sql& list) { AddSetColumns(&r, List.columns, list); }
  static void read(Statement& stmt, Record& r) { ReadColumns(stmt, &r, List.columns); }
};

}  // namespace zv::odbc
