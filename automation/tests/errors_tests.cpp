// Errors as scripts see them, through the script host: their numbers,
// sources and descriptions, and that an object that raised one stays usable.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/script_host.h"

namespace automationtest {
namespace {

using zv::automation::Json;

// Each test starts a script host, sends it requests as JSON and compares the error reply with an
// ExpectedError through expectError. The application directory decides which front a class binds,
// so the tests set it before the failing call: the probe directory for a front that answers, an
// empty or bare one for binding errors. After the failures the tests read, write and call the same
// object again, which shows that an error leaves its state alone. The last test covers released
// ids and input that is not JSON.
struct ExpectedError {
  int64_t number;
  const char* source;
  const char* description;  // the start of it
};

// The description is compared as a prefix: rfind with position 0 gives 0 when the text starts with
// the expected words and npos otherwise. The checks do not stop the test, so one bad reply can
// report several differences.
void expectError(const Json& reply, const ExpectedError& e) {
  EXPECT_EQ(errorNumber(reply), e.number) << zv::automation::writeJson(reply);
  EXPECT_EQ(errorSource(reply), e.source);
  EXPECT_EQ(errorDescription(reply).rfind(e.description, 0), 0u) << errorDescription(reply);
}

// The numbers are the hexadecimal codes read as signed 32-bit values: 0x800A000D is 2148139021,
// and less 4294967296 that is -2146828275.
constexpr int64_t kTypeMismatch = -2146828275;   // 0x800A000D
constexpr int64_t kOverflow = -2146828282;       // 0x800A0006
constexpr int64_t kCannotCreate = -2146827859;   // 0x800A01AD
constexpr int64_t kNoMember = -2146827850;       // 0x800A01B6
constexpr int64_t kNotOptional = -2146827839;    // 0x800A01C1
constexpr int64_t kWrongCount = -2146827838;     // 0x800A01C2
constexpr int64_t kDllLoad = -2146828240;        // 0x800A0030
constexpr int64_t kEntryPoint = -2146827835;     // 0x800A01C5
constexpr int64_t kObjectRequired = -2146827864; // 0x800A01A8

TEST(Errors, RequestsThatFailTellNumberSourceAndDescription) {
  useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
  ScriptHost host(Environment{{"AUTOMATION_PROBE_LOG", freshProbeLog()}});
  int64_t id = host.create("ZVAOPO.Mailbox");
  ASSERT_GT(id, 0);
  // The body comes without braces, since the id of the shared object is put in front of it.
  auto request = [&](const std::string& body) {
    return host.requestJson("{\"object\":" + std::to_string(id) + "," + body + "}");
  };
  struct Case {
    const char* what;
    std::string request;
    ExpectedError error;
  };
  // The source tells where an error is expected to arise. The text "2147483648", one above the
  // largest Long, fails under the class's name, while the JSON number 4294967296 fails under
  // "Automation".
  const std::vector<Case> cases = {
      {"unknown ProgID", "\"op\":\"create\",\"progid\":\"ZVAOPO.Nothing\"",
       {kCannotCreate, "Automation", "Can't create object"}},
      {"ProgID that is a key path", "\"op\":\"create\",\"progid\":\"..\\\\ZVAOPO.Mailbox\"",
       {kCannotCreate, "Automation", "Can't create object"}},
      {"unknown member", "\"op\":\"get\",\"name\":\"Colour\"",
       {kNoMember, "ZVAOPO.Mailbox", "Object doesn't support this property or method"}},
      {"unknown method", "\"op\":\"call\",\"name\":\"ArchiveMailbox\",\"args\":[]",
       {kNoMember, "ZVAOPO.Mailbox", "Object doesn't support this property or method"}},
      {"a text where a Long is due", "\"op\":\"put\",\"name\":\"Status\",\"value\":\"enabled\"",
       {kTypeMismatch, "ZVAOPO.Mailbox", "Type mismatch"}},
      {"a text argument where a Long is due", "\"op\":\"call\",\"name\":\"GetMailboxByPosition\",\"args\":[\"x\"]",
       {kTypeMismatch, "ZVAOPO.Mailbox", "Type mismatch"}},
      {"a text too large for a Long", "\"op\":\"put\",\"name\":\"Limit\",\"value\":\"2147483648\"",
       {kOverflow, "ZVAOPO.Mailbox", "Overflow"}},
      {"a number too large for a Long", "\"op\":\"put\",\"name\":\"Limit\",\"value\":4294967296",
       {kOverflow, "Automation", "Overflow"}},
      {"an argument left out", "\"op\":\"call\",\"name\":\"SetPosition\",\"args\":[]",
       {kNotOptional, "ZVAOPO.Mailbox", "Argument not optional"}},
      {"an argument marked missing", "\"op\":\"call\",\"name\":\"SetPosition\",\"args\":[{\"missing\":true}]",
       {kNotOptional, "ZVAOPO.Mailbox", "Argument not optional"}},
      {"too many arguments", "\"op\":\"call\",\"name\":\"GetLength\",\"args\":[1]",
       {kWrongCount, "ZVAOPO.Mailbox", "Wrong number of arguments"}},
      {"no such object", "\"op\":\"get\",\"object\":99,\"name\":\"Status\"",
       {kObjectRequired, "Automation", "Object required"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A request that names its own object overrides the first member.
    Json reply = c.request.find("\"object\"") != std::string::npos ? host.requestJson("{" + c.request + "}")
                                                                   : request(c.request);
    expectError(reply, c.error);
  }
  // Texts that spell numbers are taken, and the object still works.
  EXPECT_EQ(zv::automation::writeJson(host.put(id, "Status", "\" 12 \"")), "{}");
  // The blanks around 12 are dropped in the conversion, and the name is matched without regard to
  // case.
  EXPECT_EQ(resultNumber(host.get(id, "STATUS")), 12);
  EXPECT_EQ(zv::automation::writeJson(host.put(id, "Limit", "true")), "{}");
  // True becomes -1 as a Long, not 1.
  EXPECT_EQ(resultNumber(host.get(id, "limit")), -1);
  EXPECT_EQ(zv::automation::writeJson(host.put(id, "Mailbox", "42")), "{}");
  EXPECT_EQ(resultText(host.get(id, "mailbox")), "42");
  EXPECT_EQ(resultNumber(host.call(id, "getmailbox")), 1);
}

// Tells two failures apart: a library that cannot be loaded, and one that loads but lacks the
// export called.
TEST(Errors, AFrontThatCannotBeBoundRaisesAndTheObjectStaysUsable) {
  struct Case {
    const char* what;
    std::string applicationDirectory;
    ExpectedError error;
  };
  const std::vector<Case> cases = {
      {"no front at all", installation() + "/empty", {kDllLoad, "ZVAOPO.Mailbox", "Error in loading DLL"}},
      {"a front without the export", ZV_AUTOMATION_BARE_DIR,
       {kEntryPoint, "ZVAOPO.Mailbox", "Can't find DLL entry point"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    useApplicationDirectory(c.applicationDirectory);
    ScriptHost host(Environment{{"PATH", "/usr/bin:/bin"}});
    int64_t id = host.create("ZVAOPO.Mailbox");
    ASSERT_GT(id, 0);
    host.put(id, "Mailbox", "\"anna\"");
    Json failed = host.call(id, "GetMailbox");
    expectError(failed, c.error);
    // Stricter than expectError, which would accept further text after the expected words.
    EXPECT_EQ(errorDescription(failed), c.error.description);
    // A second method must fail in the same way, so the first failure may not leave a half-bound
    // front behind.
    expectError(host.call(id, "GetMailboxByPosition", "[1]"), c.error);
    EXPECT_EQ(resultText(host.get(id, "Mailbox")), "anna");
    EXPECT_EQ(zv::automation::writeJson(host.put(id, "Mailbox", "\"bob\"")), "{}");
    EXPECT_EQ(resultText(host.get(id, "Mailbox")), "bob");
  }
  // Once a front is there, the same host process binds it.
  useApplicationDirectory(installation() + "/empty");
  // This host starts while the directory is still empty. The switch comes after its first failed
  // call, so a remembered load failure or directory would make the last call fail.
  ScriptHost host(Environment{{"PATH", "/usr/bin:/bin"}, {"AUTOMATION_PROBE_LOG", freshProbeLog()}});
  int64_t id = host.create("ZVAOPO.Mailbox");
  expectError(host.call(id, "GetMailbox"), {kDllLoad, "ZVAOPO.Mailbox", "Error in loading DLL"});
  useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
  EXPECT_EQ(resultNumber(host.call(id, "GetMailbox")), 1);
}

TEST(Errors, ReleasedObjectsAreGone) {
  useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
  ScriptHost host;
  int64_t id = host.create("ZVAOPO.Postoffice");
  EXPECT_EQ(zv::automation::writeJson(host.requestJson("{\"op\":\"release\",\"object\":" + std::to_string(id) + "}")),
            "{}");
  // With the object gone there is no class to name, so the source is "Automation".
  expectError(host.get(id, "Name"), {kObjectRequired, "Automation", "Object required"});
  EXPECT_EQ(errorNumber(host.requestJson("not json")), -2146828283);  // 0x800A0005
}

}  // namespace
}  // namespace automationtest
