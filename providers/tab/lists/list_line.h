// One line of a LIST table: a ListRecord as 38 TAB-separated columns.
//
//   ListName ListType Status Description HeaderAnnotationStatus
//   HeaderAnnotation FooterAnnotationStatus FooterAnnotation ModeratorAddress
//   ListAddress SubscribeMessageFileStatus SubscribeMessageFile ...
//   Password DigestMode DigestMailbox ... FromAddressMode
//
// AccountName is not stored: it is the table's folder. ModeratorAddress
// stands after the annotations, although it is the record's fourth field.
// Password holds the scrambled form (common/scrambler.h); a password stored in
// clear by an older table still reads.
#pragma once

#include <cstdint>
#include <string>

#include "providers/interfaces/lists/list_records.h"

namespace zv::lstd {

inline constexpr int kListColumns = 38;
// Columns from this one on (SubscribeMessageFileStatus ... FromAddressMode)
// may be kept by ListEdit's markers.
inline constexpr int kFirstKeepableColumn = 11;
inline constexpr char kKeepText[] = "(Nil)";
inline constexpr int32_t kKeepNumber = -1;

// The line for a record, its password scrambled with `seed`.
std::string ListLine(const ListRecord& record, int32_t seed);

// Copies columns 1..38 of a line into the record the way the readers split
// a line (a line without any TAB fills ListName alone); the password comes
// back in clear. AccountName is left alone.
void FillListRecord(ListRecord& record, const std::string& line);

// Replaces ListEdit's keep markers in the keepable fields of `values` by the
// line's stored values (the password in clear).
void TakeKeptFields(ListRecord& values, const std::string& line);

// A kept line written back as exactly 38 columns (missing ones empty, extra
// ones dropped); the texts are not changed.
std::string NormalizedListLine(const std::string& line);

// The stored list name of a line.
std::string ListNameOf(const std::string& line);

// True when every text of the record can be one column: no TAB, CR or LF.
bool HasColumnTexts(const ListRecord& record);

}  // namespace zv::lstd
