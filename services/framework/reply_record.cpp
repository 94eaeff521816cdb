// The reply-and-record path.
#include "services/framework/reply_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "services/framework/session_io.h"

using namespace zv::svc;
using namespace zv::tls;

namespace zv::svc {

// Prepares a session's reply text, keeps a bounded copy for the logs and sends the bytes.
// ReplyAndRecord ties the steps together: RecordReply trims and stores the text and then calls the
// service's recorder, while SendReplyBytes adds to the caller's byte count, before or after the
// recording as the caller asks.
int FormatReplyInto(char* field, size_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  const int length = std::vsnprintf(field, size, format, args);
  if (length < 0) return -1;
  return length < static_cast<int>(size) ? length : static_cast<int>(size) - 1;
}

std::string_view FirstReplyLine(std::string_view text) { return text.substr(0, text.find("\r\n")); }

void KeepReplyText(char* field, size_t size, const char* text, size_t length, size_t limit) {
  if (size == 0) return;
  // The smallest bound wins: 300 bytes with a limit of 100 and a field of 256 keep 100. memmove is
  // needed because text may overlap the field.
  const size_t kept = std::min({length, limit, size - 1});
  std::memmove(field, text, kept);
  field[kept] = '\0';
}

int SendReplyBytes(SSLConnection* ssl, int socket, const char* data, int length, int32_t& bytesSent) {
  if (length < 1) return 0;
  const int result = Session_Send(ssl, socket, data, length, 0);
  // Failed sends return zero or less and must not lower the count.
  if (result > 0) bytesSent += result;
  return result;
}

void RecordReply(const ReplyRecord& record, std::string_view text) {
  const std::string_view kept = record.FirstLineOnly ? FirstReplyLine(text) : text;
  KeepReplyText(record.Field, record.FieldSize, kept.data(), kept.size(), record.KeptLimit);
  if (record.Record) record.Record();
}

int ReplyAndRecord(SSLConnection* ssl, int socket, int32_t& bytesSent, const ReplyRecord& record,
                   std::string_view text, bool recordBeforeSend) {
  if (recordBeforeSend) RecordReply(record, text);
  const int result = SendReplyBytes(ssl, socket, text.data(), static_cast<int>(text.size()), bytesSent);
  if (!recordBeforeSend) RecordReply(record, text);
  return result;
}

}  // namespace zv::svc
