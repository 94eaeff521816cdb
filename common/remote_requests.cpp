// Building requests, carrying arguments as compressed base64 payloads, the
// exchange of one request and reply, and reading parameters back out of a
// reply. Every buffer is bounded by the protocol's 32768 bytes; a request
// that would not fit fails instead of being cut.
#include "common/remote_requests.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/base64.h"
#include "common/compressor.h"
#include "common/remote_admin.h"
#include "common/remote_trace.h"

namespace {

constexpr const char* kParametersEnd = "</PARAMETERS>";

std::unique_ptr<char[]> workBuffer(size_t size = kRemoteAdminBufferSize) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

// The room of a caller's buffer, never more than the protocol's.
size_t roomOf(std::span<char> buffer) {
  return buffer.size() < static_cast<size_t>(kRemoteAdminBufferSize) ? buffer.size()
                                                                       : static_cast<size_t>(kRemoteAdminBufferSize);
}

int buildRequest(std::span<char> request, const char* method, const char* name) {
  if (request.empty()) return 0;
  if (name == nullptr) {
    request[0] = '\0';
    return 0;
  }
  size_t room = roomOf(request);
  int length = snprintf(request.data(), room,
                        "<DATA><METHOD>%s</METHOD><FUNCTION>%s</FUNCTION><PARAMETERS></PARAMETERS></DATA>", method,
                        name);
  if (length < 0 || static_cast<size_t>(length) >= room) {
    request[0] = '\0';
    return 0;
  }
  return 1;
}

}  // namespace

namespace zv::remote_admin {

bool findParameter(std::string_view text, int number, std::string_view& payload, int& size) {
  const std::string opening = "<PARAMETER" + std::to_string(number);
  const std::string closing = "</PARAMETER" + std::to_string(number) + ">";
  size_t at = 0;
  for (;; at += opening.size()) {
    at = text.find(opening, at);
    if (at == std::string_view::npos) return false;
    size_t after = at + opening.size();
    // "<PARAMETER1" must not be taken for the start of "<PARAMETER10".
    if (after < text.size() && (text[after] == ' ' || text[after] == '>')) break;
  }
  size_t tagEnd = text.find('>', at);
  if (tagEnd == std::string_view::npos) return false;
  std::string_view tag = text.substr(at, tagEnd - at);
  size_t sizeAt = tag.find("SIZE=");
  if (sizeAt == std::string_view::npos) return false;
  std::string_view sizeText = tag.substr(sizeAt + 5);
  long value = 0;
  for (char c : sizeText) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 0x7FFFFFFF) return false;
  }
  size_t payloadStart = tagEnd + 1;
  size_t payloadEnd = text.find(closing, payloadStart);
  if (payloadEnd == std::string_view::npos) return false;
  payload = text.substr(payloadStart, payloadEnd - payloadStart);
  size = static_cast<int>(value);
  return true;
}

}  // namespace zv::remote_admin

int InsertBefore(const char* text, const char* marker, const char* insertion, char* output, int outputSize) {
  if (text == nullptr || marker == nullptr || insertion == nullptr || output == nullptr || outputSize <= 0) return 0;
  size_t textLength = strlen(text);
  const char* found = strstr(text, marker);
  if (found == nullptr) {
    // The text may carry payloads: only its size is traced.
    RemoteAdminTrace("{%zu}\n", textLength);
    if (textLength + 1 > static_cast<size_t>(outputSize)) {
      output[0] = '\0';
      return 0;
    }
    memmove(output, text, textLength + 1);
    return 0;
  }
  size_t head = static_cast<size_t>(found - text);
  size_t insertionLength = strlen(insertion);
  if (textLength + insertionLength + 1 > static_cast<size_t>(outputSize)) {
    output[0] = '\0';
    return 0;
  }
  std::string result;
  result.reserve(textLength + insertionLength);
  result.append(text, head).append(insertion).append(found);
  memcpy(output, result.c_str(), result.size() + 1);
  return 1;
}

int RemoteAdmin_BuildExecRequest(std::span<char> request, const char* exportName) {
  return buildRequest(request, "EXEC", exportName);
}

int RemoteAdmin_BuildSettingRequest(std::span<char> request, const char* functionName) {
  return buildRequest(request, "SETTING", functionName);
}

int RemoteAdmin_Serialize(const void* argument, int size, char* output, int outputSize) {
  if (output == nullptr || outputSize <= 0) return 0;
  output[0] = '\0';
  if (argument == nullptr || size < 0) return 0;
  RemoteAdminTrace("compressing...\n");
  // The codec's worst case: two bytes per input byte.
  size_t codesSize = static_cast<size_t>(size) * 2 + 2;
  auto codes = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[codesSize]);
  if (!codes) return 0;
  int compressed = 0;
  if (!CompressPayload(static_cast<const unsigned char*>(argument), size, codes.get(), static_cast<int>(codesSize),
                       &compressed))
    return 0;
  RemoteAdminTrace("Compressed size: %d\n", compressed);
  int limit = outputSize < kRemoteAdminBufferSize ? outputSize : kRemoteAdminBufferSize;
  int length = Base64Encode(codes.get(), compressed, output, limit);
  if (length < 0) {
    output[0] = '\0';
    length = 0;
  }
  RemoteAdminTrace("Size:%d\n", length);
  return length;
}

int RemoteAdmin_AddParameter(std::span<char> request, int number, const void* argument, int size) {
  if (request.empty() || argument == nullptr || size < 0) return 0;
  size_t room = roomOf(request);
  // A request without its terminator inside the buffer is no request.
  if (memchr(request.data(), '\0', room) == nullptr) return 0;
  auto payload = workBuffer();
  auto element = workBuffer();
  if (!payload || !element) return 0;
  RemoteAdmin_Serialize(argument, size, payload.get(), kRemoteAdminBufferSize);
  if (payload[0] == '\0') {
    RemoteAdminTrace("Warning: Serialising returned empty buffer\n");
    // The bytes did not fit: sending the element empty would lose them.
    if (size > 0) return 0;
  }
  int length = snprintf(element.get(), kRemoteAdminBufferSize, "<PARAMETER%d SIZE=%d>%s</PARAMETER%d>", number,
                        size, payload.get(), number);
  if (length < 0 || length >= kRemoteAdminBufferSize) return 0;
  auto joined = workBuffer();
  if (!joined) return 0;
  if (!InsertBefore(request.data(), kParametersEnd, element.get(), joined.get(), static_cast<int>(room))) return 0;
  memcpy(request.data(), joined.get(), strlen(joined.get()) + 1);
  return 1;
}

int RemoteAdmin_Exchange(const char* request, char* reply, int replySize) {
  if (request == nullptr || reply == nullptr || replySize <= 0) return 0;
  auto guard = zv::remote_admin::lockSession();
  memset(reply, 0, static_cast<size_t>(replySize));
  if (!zv::remote_admin::sendText(request)) return 0;
  int limit = replySize < kRemoteAdminBufferSize ? replySize : kRemoteAdminBufferSize;
  return zv::remote_admin::receiveReply(reply, limit) > 0 ? 1 : 0;
}

int RemoteAdmin_ParseParameter(const char* reply, int number, std::span<char> payload) {
  if (payload.empty()) return 0;
  payload[0] = '\0';
  if (reply == nullptr) return 0;
  std::string_view text;
  int size = 0;
  if (!zv::remote_admin::findParameter(reply, number, text, size)) return 0;
  // A cut payload would decode to other bytes: it counts as missing.
  if (text.size() >= roomOf(payload)) return 0;
  memcpy(payload.data(), text.data(), text.size());
  payload[text.size()] = '\0';
  return size;
}

int RemoteAdmin_Deserialize(const char* payload, void* output, int outputSize) {
  if (payload == nullptr || output == nullptr || outputSize < 0) return 0;
  int payloadLength = static_cast<int>(strlen(payload));
  RemoteAdminTrace("decompressing\n");
  RemoteAdminTrace("B64Source length: %d parameter size=%d\n", payloadLength, outputSize);
  auto codes = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[payloadLength + 1]);
  if (!codes) return 0;
  int decoded = Base64Decode(payload, codes.get(), payloadLength + 1);
  if (decoded < 0) return 0;
  RemoteAdminTrace("Decoded size=%d\n", decoded);
  // Decoded aside first: an undecodable payload leaves the caller's bytes alone.
  auto bytes = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[outputSize > 0 ? outputSize : 1]);
  if (!bytes) return 0;
  int length = 0;
  int ok = DecompressPayload(codes.get(), decoded, bytes.get(), outputSize, &length);
  RemoteAdminTrace("Uncompressed size=%d\n", length);
  RemoteAdminTrace("Freeing\n");
  if (!ok) return 0;
  memcpy(output, bytes.get(), static_cast<size_t>(length));
  return 1;
}

int RemoteAdmin_GetParameter(const char* reply, int number, void* output, int outputSize) {
  if (reply == nullptr || output == nullptr || outputSize < 0) return 0;
  std::string_view payload;
  int size = 0;
  if (!zv::remote_admin::findParameter(reply, number, payload, size)) return 0;
  std::string text(payload);
  return RemoteAdmin_Deserialize(text.c_str(), output, outputSize);
}
