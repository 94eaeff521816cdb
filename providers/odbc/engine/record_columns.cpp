/*
 * Builds a table's shape, INSERT values, SET list and row read from one array of column
 * descriptions, so array order alone pairs a name with its value and its result position.
 * Throughout, a nonzero size means a text field and zero a 32-bit integer.
 */
#include "providers/odbc/engine/record_columns.h"

namespace zv::odbc {

TableShape ShapeOf(const char* table, std::span<const RecordColumn> columns, const char* ordering) {
  TableShape shape{table, {}, ordering};
  for (const RecordColumn& c : columns) shape.columns.push_back(c.name);
  return shape;
}

std::vector<InsertValue> InsertValuesOf(const void* record, std::span<const RecordColumn> columns) {
  std::vector<InsertValue> values;
  values.reserve(columns.size());
  for (const RecordColumn& c : columns)
    values.push_back(c.size ? InsertValue::Text(FieldText(record, c)) : InsertValue::Number(FieldInteger(record, c)));
  return values;
}

void AddSetColumns(const void* record, std::span<const RecordColumn> columns, Sql& list) {
  for (const RecordColumn& c : columns) {
    if (c.size) AddSetText(list, c.name, FieldText(record, c));
    else AddSetInteger(list, c.name, FieldInteger(record, c));
  }
}

void ReadColumns(Statement& stmt, void* record, std::span<const RecordColumn> columns) {
  int column = 2;
  for (const RecordColumn& c : columns) {
    char* field = static_cast<char*>(record) + c.offset;
    if (c.size) {
      Engine::GetText(stmt, column, field, c.size);
    } else {
      // The record is untyped here, so the integer goes in as bytes at its offset; a field of
      // another width would be half filled or overrun.
      int32_t value = Engine::GetInteger(stmt, column);
      std::memcpy(field, &value, sizeof value);
    }
    ++column;
  }
}

}  // namespace zv::odbc
