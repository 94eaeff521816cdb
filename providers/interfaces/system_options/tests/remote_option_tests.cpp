// The option exports against a selected host: every form runs there under
// the record form's name, and the caller's buffers change only as the reply
// says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/remote_admin.h"
#include "providers/interfaces/system_options/option_calls.h"
#include "providers/interfaces/system_options/system_option_record.h"
#include "providers/interfaces/system_options/tests/remote_host_support.h"
#include "providers/interfaces/system_options/tests/system_front_support.h"

namespace {

using namespace sotest;
namespace so = zv::sysopt;

SystemOptionRecord record(int scope, const char* query, const char* name, const char* value = "") {
  SystemOptionRecord r{};
  r.Scope = scope;
  strcpy(r.Query, query);
  strcpy(r.ValueName, name);
  strcpy(r.Value, value);
  return r;
}

std::string recordElement(const SystemOptionRecord& r) { return Element(1, &r, sizeof r); }

// The record a request carries as parameter 1 (with SIZE=3076).
SystemOptionRecord sentRecord(const std::string& request) {
  int declared = 0;
  auto bytes = ParameterBytes(request, 1, sizeof(SystemOptionRecord), &declared);
  EXPECT_TRUE(bytes.has_value());
  EXPECT_EQ(declared, 3076);
  SystemOptionRecord r{};
  if (bytes) memcpy(&r, bytes->data(), sizeof r);
  return r;
}

class RemoteOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigureSystemArea("Fake", "fakesobackend.DLL");
    loaded = std::make_unique<LoadedFront>();
    BackendCalls();
    SelectHost("remote1", host.port());
  }
  void TearDown() override {
    SelectThisMachine();
    EXPECT_TRUE(BackendCalls().empty());  // nothing ever ran here
  }
  const zv::front::Front& front() { return loaded->front; }

  ScriptedHost host;
  std::unique_ptr<LoadedFront> loaded;
};

TEST_F(RemoteOptions, GetOptionRunsAsGetSystemOptionAndTakesTheHostsTexts) {
  SystemOptionRecord answered = record(2, "SALES/BOB", "QUOTA", "5000");
  host.answer(Reply({IntElement(0, 1), recordElement(answered)}));

  char query[1024] = "Sales/bob", name[1024] = "Quota", value[1024] = "stale";
  EXPECT_EQ(so::GetOption(front(), 2, query, name, value), 1);
  EXPECT_STREQ(value, "5000");
  EXPECT_STREQ(query, "SALES/BOB");
  EXPECT_STREQ(name, "QUOTA");

  EXPECT_EQ(host.methods(), (std::vector<std::string>{"AUTH", "LOAD", "EXEC"}));
  EXPECT_NE(host.host().requests()[1].find("<LIBRARY>ZVAISO.DLL</LIBRARY>"), std::string::npos);
  ASSERT_EQ(host.calls().size(), 1u);
  EXPECT_EQ(FunctionOf(host.calls()[0]), "GetSystemOption");
  SystemOptionRecord sent = sentRecord(host.calls()[0]);
  EXPECT_EQ(sent.Scope, 2);
  EXPECT_STREQ(sent.Query, "Sales/bob");
  EXPECT_STREQ(sent.ValueName, "Quota");
  EXPECT_STREQ(sent.Value, "");  // the caller's old value is not sent
}

TEST_F(RemoteOptions, GetOptionBuffersFollowTheReply) {
  struct Case {
    const char* what;
    std::string reply;  // "" closes the connection
    int result;
    const char* value;
  } cases[] = {
      {"result without record", Reply({IntElement(0, 1)}), 1, ""},
      {"record without result", Reply({recordElement(record(0, "AUTH", "A", "x"))}), 0, "x"},
      {"failed exchange", "", 0, ""},
  };
  for (const auto& c : cases) {
    if (c.reply.empty())
      host.closeOnCall();
    else
      host.answer(c.reply);
    char query[1024] = "AUTH", name[1024] = "A", value[1024] = "stale";
    EXPECT_EQ(so::GetOption(front(), 0, query, name, value), c.result) << c.what;
    EXPECT_STREQ(value, c.value) << c.what;
    EXPECT_STREQ(query, "AUTH") << c.what;
    EXPECT_STREQ(name, "A") << c.what;
  }
}

TEST_F(RemoteOptions, SetOptionRunsAsSetSystemOptionAndCopiesNothingBack) {
  host.answer(Reply({IntElement(0, 1), recordElement(record(9, "OTHER", "OTHER", "OTHER"))}));
  char query[1024] = "Sales", name[1024] = "Status", value[1024] = "1";
  EXPECT_EQ(so::SetOption(front(), 1, query, name, value), 1);
  EXPECT_STREQ(query, "Sales");
  EXPECT_STREQ(name, "Status");
  EXPECT_STREQ(value, "1");
  ASSERT_EQ(host.calls().size(), 1u);
  EXPECT_EQ(FunctionOf(host.calls()[0]), "SetSystemOption");
  SystemOptionRecord sent = sentRecord(host.calls()[0]);
  EXPECT_EQ(sent.Scope, 1);
  EXPECT_STREQ(sent.Query, "Sales");
  EXPECT_STREQ(sent.ValueName, "Status");
  EXPECT_STREQ(sent.Value, "1");
}

TEST_F(RemoteOptions, RecordFormsSendTheWholeRecord) {
  // The host's record replaces the caller's even when the result is 0; a
  // text that fills its field is ended inside it.
  SystemOptionRecord answered = record(0, "AUTH", "A");
  memset(answered.Value, 'v', sizeof answered.Value);
  host.answer(Reply({IntElement(0, 0), recordElement(answered)}));
  SystemOptionRecord get = record(0, "AUTH", "A", "caller");
  EXPECT_EQ(so::GetSystemOption(front(), &get), 0);
  EXPECT_EQ(std::string(get.Value), std::string(1023, 'v'));

  host.answer(Reply({IntElement(0, 1), recordElement(record(5, "X", "X", "X"))}));
  SystemOptionRecord set = record(2, "Sales/bob", "Quota", "10");
  const SystemOptionRecord before = set;
  EXPECT_EQ(so::SetSystemOption(front(), &set), 1);
  EXPECT_EQ(memcmp(&set, &before, sizeof set), 0);

  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(FunctionOf(calls[0]), "GetSystemOption");
  EXPECT_STREQ(sentRecord(calls[0]).Value, "caller");
  EXPECT_EQ(FunctionOf(calls[1]), "SetSystemOption");
  SystemOptionRecord sentSet = sentRecord(calls[1]);
  EXPECT_EQ(memcmp(&before, &sentSet, sizeof before), 0);
}

TEST_F(RemoteOptions, UnreachableHostSendsNothing) {
  RemoteAdmin_SetCurrentHost("no-such-entry");
  char query[1024] = "AUTH", name[1024] = "A", value[1024] = "kept";
  SystemOptionRecord r = record(0, "AUTH", "A", "kept");
  EXPECT_EQ(so::GetOption(front(), 0, query, name, value), 0);
  EXPECT_STREQ(value, "kept");
  EXPECT_EQ(so::SetOption(front(), 0, query, name, value), 0);
  EXPECT_EQ(so::GetSystemOption(front(), &r), 0);
  EXPECT_STREQ(r.Value, "kept");
  EXPECT_EQ(so::SetSystemOption(front(), &r), 0);
  EXPECT_TRUE(host.host().requests().empty());
}

}  // namespace
