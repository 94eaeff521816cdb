// The scripted host and the parameter helpers.
#include "providers/interfaces/system_options/tests/remote_host_support.h"

#include <gtest/gtest.h>

#include "common/remote_admin.h"
#include "common/remote_requests.h"
#include "platform/registry.h"

namespace sotest {

using admin_test::FakeAdminHost;
using admin_test::HostAction;

ScriptedHost::ScriptedHost() {
  auto reply = reply_;
  auto close = close_;
  host_ = std::make_unique<FakeAdminHost>([reply, close](const std::string& request, int) {
    std::string method = admin_test::methodOf(request);
    if (method != "EXEC" && method != "SETTING") return FakeAdminHost::standardAnswer(request);
    if (*close) return HostAction::close();
    return reply->empty() ? HostAction::silent() : HostAction::reply(*reply);
  });
}

std::vector<std::string> ScriptedHost::calls() const {
  std::vector<std::string> found;
  for (const auto& request : host_->requests()) {
    std::string method = admin_test::methodOf(request);
    if (method == "EXEC" || method == "SETTING") found.push_back(request);
  }
  return found;
}

std::vector<std::string> ScriptedHost::methods() const {
  std::vector<std::string> found;
  for (const auto& request : host_->requests()) found.push_back(admin_test::methodOf(request));
  return found;
}

void SelectHost(const std::string& name, int port) {
  using zv::reg::Hive;
  std::string key = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\" + name;
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  RemoteAdmin_SetCurrentHost(name.c_str());
}

void SelectThisMachine() {
  RemoteAdmin_SetCurrentHost("");
  RemoteAdmin_Close();
}

std::string Element(int number, const void* bytes, size_t size) {
  std::string payload(kRemoteAdminBufferSize, '\0');
  int length = RemoteAdmin_Serialize(bytes, static_cast<int>(size), payload.data(), kRemoteAdminBufferSize);
  payload.resize(static_cast<size_t>(length > 0 ? length : 0));
  std::string n = std::to_string(number);
  return "<PARAMETER" + n + " SIZE=" + std::to_string(size) + ">" + payload + "</PARAMETER" + n + ">";
}

std::string IntElement(int number, int32_t value) { return Element(number, &value, sizeof value); }

std::string TextElement(int number, const std::string& text) {
  std::string bytes = text;
  bytes.append(2, '\0');
  return Element(number, bytes.data(), bytes.size());
}

std::string Reply(const std::vector<std::string>& elements) {
  std::string text = "<DATA>";
  for (const auto& element : elements) text += element;
  return text + "</DATA>";
}

std::optional<std::string> ParameterBytes(const std::string& request, int number, size_t size, int* declaredSize) {
  std::string_view payload;
  int declared = 0;
  if (!zv::remote_admin::findParameter(request, number, payload, declared)) return std::nullopt;
  if (declaredSize != nullptr) *declaredSize = declared;
  std::string bytes(size, '\0');
  std::string text(payload);
  if (!RemoteAdmin_Deserialize(text.c_str(), bytes.data(), static_cast<int>(size))) return std::nullopt;
  return bytes;
}

std::string FunctionOf(const std::string& request) {
  size_t start = request.find("<FUNCTION>");
  size_t end = request.find("</FUNCTION>");
  if (start == std::string::npos || end == std::string::npos) return {};
  return request.substr(start + 10, end - start - 10);
}

}  // namespace sotest
