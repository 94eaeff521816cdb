// The service control exports against a selected host: each runs there
// under its own name with the whole record, and the caller's record changes
// only as the reply says. Nothing is checked or written here: the host
// decides which of its services may be controlled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/remote_admin.h"
#include "providers/interfaces/system_options/service_control.h"
#include "providers/interfaces/system_options/tests/remote_host_support.h"

namespace {

using namespace sotest;
namespace so = zv::sysopt;

ServiceRecord record(const char* name, const char* displayName, int32_t status) {
  ServiceRecord r{};
  strcpy(r.ServiceName, name);
  strcpy(r.DisplayName, displayName);
  r.Status = status;
  return r;
}

std::string recordElement(const ServiceRecord& r) { return Element(1, &r, sizeof r); }

bool sameRecord(const ServiceRecord& a, const ServiceRecord& b) { return memcmp(&a, &b, sizeof a) == 0; }

const struct RemoteExport {
  const char* name;
  int (*call)(ServiceRecord*);
  bool copiedBack;
} kExports[] = {
    {"ZVServiceFindFirst", so::ZVServiceFindFirst, true}, {"ZVServiceFindNext", so::ZVServiceFindNext, true},
    {"ZVServiceGetStatus", so::ZVServiceGetStatus, true}, {"ZVServiceStart", so::ZVServiceStart, false},
    {"ZVServiceStop", so::ZVServiceStop, false},
};

class ServiceControlRemote : public ::testing::Test {
 protected:
  void SetUp() override { SelectHost("remote1", host.port()); }
  void TearDown() override { SelectThisMachine(); }
  ScriptedHost host;
};

TEST_F(ServiceControlRemote, EachExportRunsOnTheHostUnderItsOwnName) {
  // A name this machine does not enumerate: only the host may refuse it.
  const ServiceRecord sent = record("ZVIMAPS", "caller's", 9);
  ServiceRecord answered = record("ZVIMAPS", "Zelvane IMAP Service", 4);
  host.answer(Reply({IntElement(0, 1), recordElement(answered)}));
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.name);
    ServiceRecord r = sent;
    testing::internal::CaptureStdout();
    EXPECT_EQ(e.call(&r), 1);
    // The exchange writes its own trace; no line of the local path appears.
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("ERROR:"), std::string::npos) << output;
    EXPECT_EQ(output.find("STATUS:"), std::string::npos) << output;
    EXPECT_TRUE(sameRecord(r, e.copiedBack ? answered : sent));

    auto calls = host.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(FunctionOf(calls.back()), e.name);
    EXPECT_NE(calls.back().find("<METHOD>EXEC</METHOD>"), std::string::npos);
    int declared = 0;
    auto bytes = ParameterBytes(calls.back(), 1, sizeof(ServiceRecord), &declared);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(declared, 516);
    EXPECT_EQ(memcmp(bytes->data(), &sent, sizeof sent), 0);
    EXPECT_FALSE(ParameterBytes(calls.back(), 2, 1).has_value());
  }
  EXPECT_EQ(host.calls().size(), std::size(kExports));
  EXPECT_NE(host.host().requests()[1].find("<LIBRARY>ZVAISO.DLL</LIBRARY>"), std::string::npos);
}

TEST_F(ServiceControlRemote, TheRecordFollowsTheReply) {
  ServiceRecord unterminated = record("ZVIMAPS", "", 1);
  memset(unterminated.DisplayName, 'd', sizeof unterminated.DisplayName);
  const ServiceRecord before = record("ZVIMAPS", "kept", 4);
  const struct {
    const char* what;
    std::string reply;  // "" closes the connection
    int result;
    bool recordReplaced;
  } cases[] = {
      // The host's record replaces the caller's even with result 0; a text
      // that fills its field is ended inside it.
      {"result 0 with record", Reply({IntElement(0, 0), recordElement(unterminated)}), 0, true},
      {"result without record", Reply({IntElement(0, 1)}), 1, false},
      {"failed exchange", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reply.empty())
      host.closeOnCall();
    else
      host.answer(c.reply);
    ServiceRecord r = before;
    EXPECT_EQ(so::ZVServiceGetStatus(&r), c.result);
    if (c.recordReplaced) {
      EXPECT_EQ(std::string(r.DisplayName), std::string(255, 'd'));
      EXPECT_EQ(r.Status, 1);
    } else {
      EXPECT_TRUE(sameRecord(r, before));
    }
  }
}

TEST_F(ServiceControlRemote, UnreachableHostSendsNothing) {
  RemoteAdmin_SetCurrentHost("no-such-entry");
  for (const auto& e : kExports) {
    ServiceRecord r = record("ZVIMAPS", "kept", 4);
    const ServiceRecord before = r;
    EXPECT_EQ(e.call(&r), 0) << e.name;
    EXPECT_TRUE(sameRecord(r, before)) << e.name;
  }
  EXPECT_TRUE(host.host().requests().empty());
}

}  // namespace
