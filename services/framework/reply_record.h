// The reply-and-record path of every protocol service: a reply formatted
// into the session's response field, what the logs show of it kept there,
// the bytes sent on the session's connection (TLS or plain) and counted,
// and the service's log lines (activity, W3C) written by its recorder. The
// service says whether its lines describe a reply before it goes out (the
// counts of the command so far) or after (with the bytes it took).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zv::tls {
struct SSLConnection;
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::tls {
}  // namespace zv::tls

namespace zv::svc {

// printf into a field of size bytes; the length kept (cut to the field),
// -1 for a format that cannot be written.
int FormatReplyInto(char* field, size_t size, const char* format, va_list args);

// The first line of a reply, without its CRLF.
std::string_view FirstReplyLine(std::string_view text);

// Keeps at most limit bytes of text (which may lie in the field itself) in
// the field of size bytes, terminated.
void KeepReplyText(char* field, size_t size, const char* text, size_t length, size_t limit);

// Sends the bytes and adds what went out to bytesSent; the send's result.
int SendReplyBytes(zv::tls::SSLConnection* ssl, int socket, const char* data, int length, int32_t& bytesSent);

// Where a session keeps its reply for the logs, and its log writer.
struct ReplyRecord {
  char* Field;
  size_t FieldSize;
  bool FirstLineOnly;  // POP3 keeps the first line, IMAP the first bytes
  size_t KeptLimit;
  std::function<void()> Record;
};

// Keeps the reply for the logs and writes the log lines.
void RecordReply(const ReplyRecord& record, std::string_view text);

// The whole path at once: kept, recorded and sent in the order the
// service's lines need. The send's result.
int ReplyAndRecord(zv::tls::SSLConnection* ssl, int socket, int32_t& bytesSent, const ReplyRecord& record,
                   std::string_view text, bool recordBeforeSend);

template <typename Session>
int SendReplyBytes(Session* session, const char* data, int length, int32_t& bytesSent) {
  return SendReplyBytes(session ? session->SSLConnection : nullptr, session->Socket, data, length, bytesSent);
}

}  // namespace zv::svc
