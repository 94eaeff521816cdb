// ListRecord fields and LIST table columns.
#include "providers/tab/lists/list_line.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/scrambler.h"
#include "providers/tab/potd/po_fields.h"

namespace zv::lstd {

using zv::potd::Column;
using zv::potd::CopyToField;
using zv::potd::NumberText;
using zv::potd::ParseNumber;

namespace {

// One column: a text field (offset and width) or an integer field.
struct ListColumn {
  // Byte position inside ListRecord; the accessors below add it to the record's address.
  size_t offset;
  size_t width;  // 0 for an integer
  // Set for a text whose column holds the scrambled form, so it is converted both on writing and
  // on reading.
  bool isPassword;
};

// The width is the size of the field's array, so this suits character arrays alone; a pointer
// member would give the size of the pointer.
#define ZV_TEXT(field) ListColumn{offsetof(ListRecord, field), sizeof(ListRecord::field), false}
#define ZV_NUMBER(field) ListColumn{offsetof(ListRecord, field), 0, false}

// In file order.
constexpr ListColumn kColumns[kListColumns] = {
    ZV_TEXT(ListName),
    ZV_NUMBER(ListType),
    ZV_NUMBER(Status),
    ZV_TEXT(Description),
    ZV_NUMBER(HeaderAnnotationStatus),
    ZV_TEXT(HeaderAnnotation),
    ZV_NUMBER(FooterAnnotationStatus),
    ZV_TEXT(FooterAnnotation),
    ZV_TEXT(ModeratorAddress),
    ZV_TEXT(ListAddress),
    ZV_NUMBER(SubscribeMessageFileStatus),
    ZV_TEXT(SubscribeMessageFile),
    ZV_NUMBER(UnsubscribeMessageFileStatus),
    ZV_TEXT(UnsubscribeMessageFile),
    ZV_NUMBER(SubjectSuffixStatus),
    ZV_TEXT(SubjectSuffix),
    ZV_NUMBER(SubjectPrefixStatus),
    ZV_TEXT(SubjectPrefix),
    ZV_TEXT(Owner),
    ZV_NUMBER(HelpMessageFileStatus),
    ZV_TEXT(HelpMessageFile),
    ZV_NUMBER(RemovalMessageFileStatus),
    ZV_TEXT(RemovalMessageFile),
    ZV_NUMBER(ReplyToMode),
    ZV_NUMBER(MaxMessageSize),
    ZV_NUMBER(PostingMode),
    ZV_NUMBER(SubScriptionMode),
    ZV_NUMBER(AuthenticationMode),
    ListColumn{offsetof(ListRecord, Password), sizeof(ListRecord::Password), true},
    ZV_NUMBER(DigestMode),
    ZV_TEXT(DigestMailbox),
    ZV_NUMBER(DigestAnnotationMode),
    ZV_NUMBER(DigestAttachmentMode),
    ZV_NUMBER(DigestMessageSeparationMode),
    ZV_NUMBER(DigestSchedulingStatus),
    ZV_NUMBER(DigestSchedulingMode),
    ZV_NUMBER(DigestSchedulingInterval),
    ZV_NUMBER(FromAddressMode),
};

#undef ZV_TEXT
#undef ZV_NUMBER

// Stops at the width as well as at the NUL, so a field filled to its last byte is not read past
// its end. The view points into the record and is valid only while that field is unchanged.
std::string_view textOf(const ListRecord& record, const ListColumn& column) {
  const char* field = reinterpret_cast<const char*>(&record) + column.offset;
  size_t length = 0;
  while (length < column.width && field[length] != '\0') ++length;
  return std::string_view(field, length);
}

void setText(ListRecord& record, const ListColumn& column, std::string_view text) {
  CopyToField(reinterpret_cast<char*>(&record) + column.offset, column.width, text);
}

// For columns of width 0 only: the bytes are taken as an int32_t, so each field listed as a number
// must have that type. The reference lets callers assign through it.
int32_t& numberOf(ListRecord& record, const ListColumn& column) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&record) + column.offset);
}
int32_t numberOf(const ListRecord& record, const ListColumn& column) {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&record) + column.offset);
}

// A column's stored text as a record value: the password in clear.
std::string recordValue(const ListColumn& column, const std::string& stored) {
  return column.isPassword ? zv::scrambler::decryptPassword(stored) : stored;
}

// Keeps empty columns and gives at least one: "a", TAB, TAB, "b" becomes "a", "", "b", and an
// empty line becomes a single empty text.
std::vector<std::string> splitColumns(const std::string& line) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    columns.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return columns;
    start = tab + 1;
  }
}

}  // namespace

// Texts go in unescaped, so a TAB inside one would shift every later column; the callers test the
// record with HasColumnTexts beforehand. The result has 37 TABs and no line end.
std::string ListLine(const ListRecord& record, int32_t seed) {
  std::string line;
  for (int i = 0; i < kListColumns; ++i) {
    const ListColumn& column = kColumns[i];
    if (i > 0) line += '\t';
    if (column.width == 0) {
      line += NumberText(numberOf(record, column));
    } else if (column.isPassword) {
      std::string_view password = textOf(record, column);
      // An empty password leaves its column empty instead of storing a scrambled empty text.
      if (!password.empty()) line += zv::scrambler::scramble(password, seed);
    } else {
      line += textOf(record, column);
    }
  }
  return line;
}

void FillListRecord(ListRecord& record, const std::string& line) {
  for (int i = 0; i < kListColumns; ++i) {
    const ListColumn& column = kColumns[i];
    // Column counts from 1 while kColumns counts from 0.
    auto stored = Column(line, i + 1);
    // A column the line lacks leaves the field as the caller set it, so a record reused for a
    // short line still shows its earlier values there.
    if (!stored) continue;
    if (column.width == 0)
      numberOf(record, column) = ParseNumber(*stored);
    else
      setText(record, column, recordValue(column, *stored));
  }
}

void TakeKeptFields(ListRecord& values, const std::string& line) {
  // Starts at index 10, SubscribeMessageFileStatus. Earlier fields are taken literally: a
  // Description of "(Nil)" is stored as that text.
  for (int i = kFirstKeepableColumn - 1; i < kListColumns; ++i) {
    const ListColumn& column = kColumns[i];
    // Each field is judged by itself. With MaxMessageSize -1 and a stored 500 the record gets 500,
    // while a PostingMode of 2 beside it stays 2. A kept password comes back in clear because
    // ListLine scrambles it again when the line is written.
    bool kept = column.width == 0 ? numberOf(values, column) == kKeepNumber
                                  : zv::potd::SameText(textOf(values, column), kKeepText);
    if (!kept) continue;
    auto stored = Column(line, i + 1);
    if (!stored) continue;
    if (column.width == 0)
      numberOf(values, column) = ParseNumber(*stored);
    else
      setText(values, column, recordValue(column, *stored));
  }
}

std::string NormalizedListLine(const std::string& line) {
  std::vector<std::string> columns = splitColumns(line);
  // Pads and cuts in one step: a line of 2 columns gains 36 empty ones, and one of 40 loses its
  // last 2. The password column is copied as stored, so no seed is needed here.
  columns.resize(kListColumns);
  std::string normalized;
  for (int i = 0; i < kListColumns; ++i) {
    if (i > 0) normalized += '\t';
    normalized += columns[static_cast<size_t>(i)];
  }
  return normalized;
}

// Gives an empty name when the line has no first column, so callers need not handle a missing
// value.
std::string ListNameOf(const std::string& line) { return Column(line, 1).value_or(""); }

bool HasColumnTexts(const ListRecord& record) {
  // AccountName is not in kColumns, so the loop below would miss it. The password is tested in
  // clear, before ListLine scrambles it.
  if (!zv::potd::IsColumnText(zv::potd::FieldText(record.AccountName))) return false;
  for (const ListColumn& column : kColumns)
    if (column.width != 0 && !zv::potd::IsColumnText(textOf(record, column))) return false;
  return true;
}

}  // namespace zv::lstd
