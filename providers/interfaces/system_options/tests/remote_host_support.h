// A scripted administration host on loopback for the remote paths: the host
// entry in the host table, selecting it (or this machine), and building and
// reading the parameter elements of requests and replies.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/fake_admin_host.h"

namespace sotest {

// Answers AUTH, LOAD and PING with success and every EXEC or SETTING request
// with `reply` (nothing when it is empty; the connection is closed when
// closeOnCall is set).
class ScriptedHost {
 public:
  ScriptedHost();
  int port() const { return host_->port(); }
  void answer(std::string reply) { *reply_ = std::move(reply); }
  void closeOnCall() { *close_ = true; }
  // The EXEC and SETTING requests received, in order.
  std::vector<std::string> calls() const;
  // The method of every request received, in order ("AUTH", "LOAD", ...).
  std::vector<std::string> methods() const;
  const admin_test::FakeAdminHost& host() const { return *host_; }

 private:
  std::shared_ptr<std::string> reply_ = std::make_shared<std::string>();
  std::shared_ptr<bool> close_ = std::make_shared<bool>(false);
  std::unique_ptr<admin_test::FakeAdminHost> host_;
};

// The host table entry `name` (HKCU) for 127.0.0.1 on port; this library's
// current host becomes name.
void SelectHost(const std::string& name, int port);
// This machine again, and the connection dropped.
void SelectThisMachine();

// "<PARAMETERn SIZE=size>payload</PARAMETERn>" for the bytes.
std::string Element(int number, const void* bytes, size_t size);
std::string IntElement(int number, int32_t value);
std::string TextElement(int number, const std::string& text);  // text and two zero bytes
std::string Reply(const std::vector<std::string>& elements);   // "<DATA>...</DATA>"

// The decoded bytes (size of them) of parameter number of a request, and
// the SIZE it declares; nullopt when missing.
std::optional<std::string> ParameterBytes(const std::string& request, int number, size_t size,
                                          int* declaredSize = nullptr);
// "<FUNCTION>x</FUNCTION>" -> "x"
std::string FunctionOf(const std::string& request);

}  // namespace sotest
