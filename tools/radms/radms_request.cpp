// Parsing requests and writing replies for zvradms, over the payload codec
// of the common runtime.
#include "tools/radms/radms_request.h"

#include <algorithm>

#include "common/remote_requests.h"

namespace zv::radms {

std::string elementText(std::string_view text, std::string_view tag) {
  std::string opening = "<" + std::string(tag) + ">";
  std::string closing = "</" + std::string(tag) + ">";
  size_t start = text.find(opening);
  if (start == std::string_view::npos) return {};
  start += opening.size();
  size_t end = text.find(closing, start);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(start, end - start));
}

std::string failureReply(std::string_view reason) {
  return "<DATA><STATUS>FAILURE</STATUS><ERROR>" + std::string(reason) + "</ERROR></DATA>";
}

bool parseRequest(std::string_view text, Request& request) {
  request = Request{};
  request.method = elementText(text, "METHOD");
  request.function = elementText(text, "FUNCTION");
  request.library = elementText(text, "LIBRARY");
  request.protocol = elementText(text, "PROTOCOL");
  request.credentials = elementText(text, "CREDENTIALS");
  for (int number = 1;; ++number) {
    std::string_view payload;
    int size = 0;
    if (!zv::remote_admin::findParameter(text, number, payload, size)) break;
    if (number > kMaxParameters || size <= 0 || size > kMaxParameterSize) return false;
    Parameter parameter;
    parameter.size = size;
    parameter.bytes.assign(std::max(static_cast<size_t>(size), kParameterFloor), 0);
    std::string payloadText(payload);
    if (!RemoteAdmin_Deserialize(payloadText.c_str(), parameter.bytes.data(), size)) return false;
    request.parameters.push_back(std::move(parameter));
  }
  return true;
}

std::string resultReply(int32_t result, const std::vector<Parameter>& parameters,
                        const std::vector<int>& returnedNumbers) {
  std::vector<char> payload(kRemoteAdminBufferSize);
  auto element = [&](int number, const void* bytes, int size) {
    RemoteAdmin_Serialize(bytes, size, payload.data(), kRemoteAdminBufferSize);
    std::string n = std::to_string(number);
    return "<PARAMETER" + n + " SIZE=" + std::to_string(size) + ">" + payload.data() + "</PARAMETER" + n + ">";
  };
  const std::string head = "<DATA><STATUS>SUCCESS</STATUS>";
  const std::string tail = "</DATA>";
  std::string body = element(0, &result, sizeof result);
  for (int number : returnedNumbers) {
    if (number < 1 || number > static_cast<int>(parameters.size())) continue;
    const Parameter& parameter = parameters[static_cast<size_t>(number - 1)];
    std::string next = element(number, parameter.bytes.data(), parameter.size);
    if (head.size() + body.size() + next.size() + tail.size() > static_cast<size_t>(kMaxRequestLength)) break;
    body += next;
  }
  return head + body + tail;
}

}  // namespace zv::radms
