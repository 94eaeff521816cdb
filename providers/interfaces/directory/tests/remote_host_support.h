// What the front tests need around the scripted remote administration host
// (common/tests/fake_admin_host.h): the host table entry that points a host
// name at it, and the exact request and reply texts of an EXEC.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/registry.h"

namespace remotetest {

inline std::string payloadOf(const void* bytes, size_t size) {
  std::vector<char> text(kRemoteAdminBufferSize);
  RemoteAdmin_Serialize(bytes, static_cast<int>(size), text.data(), kRemoteAdminBufferSize);
  return text.data();
}

// <PARAMETERn SIZE=...>payload</PARAMETERn>
inline std::string element(int number, const void* bytes, size_t size) {
  std::string n = std::to_string(number);
  return "<PARAMETER" + n + " SIZE=" + std::to_string(size) + ">" + payloadOf(bytes, size) + "</PARAMETER" + n + ">";
}

inline std::string resultElement(int32_t result) { return element(0, &result, sizeof result); }

inline std::string execRequest(const std::string& name, const std::string& parameters) {
  return "<DATA><METHOD>EXEC</METHOD><FUNCTION>" + name + "</FUNCTION><PARAMETERS>" + parameters +
         "</PARAMETERS></DATA>";
}

inline std::string loadRequest(const std::string& library) {
  return "<DATA><METHOD>LOAD</METHOD><LIBRARY>" + library + "</LIBRARY></DATA>";
}

// A host that answers every EXEC with the same reply and the session
// requests as usual.
inline admin_test::FakeAdminHost::Script answeringExec(std::string reply) {
  return [reply](const std::string& request, int) {
    if (admin_test::methodOf(request) == "EXEC") return admin_test::HostAction::reply(reply);
    return admin_test::FakeAdminHost::standardAnswer(request);
  };
}

// Inside a child: the host name `name` reaches the scripted host.
inline void addHost(const std::string& name, int port) {
  using zv::reg::Hive;
  std::string key = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\" + name;
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", "admin:secret"));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", "BASIC"));
  setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
}

}  // namespace remotetest
