// zvradms's answers to each request, in this process: what AUTH, LOAD, EXEC,
// SETTING, PING and QUIT are granted, refused and reply, with the real
// ZVAIPO over ZVAIPOTD behind EXEC.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/remote_requests.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "tools/radms/radms_connection.h"
#include "tools/radms/radms_credentials.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"
#include "tools/radms/radms_auth_brake.h"
#include "tools/radms/radms_fronts.h"
#include "tools/radms/radms_request.h"
#include "tools/radms/radms_server.h"
#include "tools/radms/radms_settings.h"
#include "tools/radms/tests/radms_test_home.h"

namespace {

using zv::radms::Answer;
using zv::radms::ConnectionState;

// Replies are compared as whole strings against the optional in Answer, so an absent reply fails
// the comparison too. kFailure is the refusal without a reason; refusals that state one are built
// with failureReply() in the tests that expect them.
const std::string kSuccess = "<DATA><STATUS>SUCCESS</STATUS></DATA>";
const std::string kFailure = "<DATA><STATUS>FAILURE</STATUS></DATA>";

// The credentials go between the tags as they are, without escaping, so a test value must not
// contain markup. An empty string gives an empty CREDENTIALS element, not a missing one.
std::string authRequest(const std::string& credentials) {
  return "<DATA><METHOD>AUTH</METHOD><PROTOCOL>BASIC</PROTOCOL><CREDENTIALS>" + credentials +
         "</CREDENTIALS><REALM></REALM><Library>ZVAISV.DLL</Library></DATA>";
}
std::string loadRequest(const std::string& library) {
  return "<DATA><METHOD>LOAD</METHOD><LIBRARY>" + library + "</LIBRARY></DATA>";
}

// Borrows its bytes: whatever the pointer refers to has to live until request() has encoded it.
// size is the count sent, which may differ from the size of the object behind it.
struct Argument {
  const void* bytes;
  int size;
};
// Builds a complete EXEC or SETTING text in a buffer of the protocol's size, then copies it out up
// to the first zero byte. Binary arguments therefore have to be in encoded form by then, which
// RemoteAdmin_AddParameter sees to.
std::string request(bool setting, const char* function, const std::vector<Argument>& arguments) {
  std::vector<char> text(kRemoteAdminBufferSize);
  if (setting)
    RemoteAdmin_BuildSettingRequest(text, function);
  else
    RemoteAdmin_BuildExecRequest(text, function);
  int number = 0;
  // The increment comes first, so arguments are numbered from 1. In a reply, number 0 is the
  // function's result, as resultOf() reads it, and the arguments keep their own numbers.
  for (const auto& argument : arguments) RemoteAdmin_AddParameter(text, ++number, argument.bytes, argument.size);
  return text.data();
}

// Reads parameter 0 of a reply. The starting value -99 remains when there is no reply, so a
// missing answer cannot pass for the 0 or 1 that the tests expect.
int32_t resultOf(const Answer& answer) {
  int32_t result = -99;
  if (answer.reply) RemoteAdmin_GetParameter(answer.reply->c_str(), 0, &result, 4);
  return result;
}

class RadmsService : public ::testing::Test {
 protected:
  // Runs once, before the first test of this suite, so the host settings are shared by its tests
  // and one that changes them has to put them back. ZELVANE_HOME must be set by then, because a
  // std::string cannot be built from a null pointer; runRoot() in the test home sees to that
  // during static initialization.
  static void SetUpTestSuite() { radmstest::configureHost(getenv("ZELVANE_HOME")); }
  Answer ask(const std::string& text) { return zv::radms::answerRequest(state, text); }
  // The order matters: LOAD is refused until AUTH has succeeded on the same state. Afterwards
  // state carries both the authentication and the loaded front that EXEC calls into.
  void authenticateAndLoad() {
    ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
    ASSERT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kSuccess);
  }
  // Handed to answerRequest by each ask(), so it stands for one connection: what AUTH and LOAD
  // achieve holds for the requests that follow. GoogleTest builds a new fixture object for each
  // test, which gives each a connection without a past.
  ConnectionState state;
};

TEST_F(RadmsService, PingQuitAndUnknownMethods) {
  Answer ping = ask("<DATA><METHOD>PING</METHOD></DATA>");
  EXPECT_EQ(ping.reply, kSuccess);
  EXPECT_FALSE(ping.close);
  Answer quit = ask("<DATA><METHOD>QUIT</METHOD></DATA>");
  // QUIT is answered by closing alone: the optional is empty, which is different from an empty or
  // failing reply.
  EXPECT_FALSE(quit.reply.has_value());
  EXPECT_TRUE(quit.close);
  EXPECT_EQ(ask("<DATA><METHOD>FORMAT</METHOD></DATA>").reply, kFailure);
  EXPECT_EQ(ask("<DATA></DATA>").reply, kFailure);
}

TEST_F(RadmsService, AuthAcceptsOnlyTheCredentialsOfTheDigest) {
  EXPECT_EQ(ask(authRequest("admin:wrong")).reply, kFailure);
  EXPECT_EQ(ask(authRequest("")).reply, kFailure);
  EXPECT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
  EXPECT_TRUE(state.authenticated);
}

TEST_F(RadmsService, ThreeRefusedAuthsEndTheConnection) {
  EXPECT_FALSE(ask(authRequest("a")).close);
  EXPECT_FALSE(ask(authRequest("b")).close);
  // The limit is reached with the third refusal, and that request still gets its failure text;
  // close is set in addition to the reply, not in place of it.
  Answer third = ask(authRequest("c"));
  EXPECT_EQ(third.reply, kFailure);
  EXPECT_TRUE(third.close);
}

TEST(RadmsCredentials, DigestsAreComparedWhole) {
  std::string digest = zv::radms::credentialsDigest("admin:secret");
  EXPECT_EQ(digest.size(), 64u);
  // The well-known SHA-256 of "abc" in lowercase hex. It fixes the algorithm and the output form,
  // and shows that nothing, such as a newline, is added to the credentials before hashing.
  EXPECT_EQ(zv::radms::credentialsDigest("abc"), "ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212");
  EXPECT_TRUE(zv::radms::credentialsMatch("admin:secret", digest));
  // From here on digest is in capitals, and the checks below use it that way. Letter case does not
  // count in the hex digest but does in the credentials, as "admin:secreT" shows. The cast to
  // unsigned char is needed because toupper is undefined for negative values other than EOF.
  for (char& c : digest) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(zv::radms::credentialsMatch("admin:secret", digest));
  // A digest one digit short of 64 must not match as a prefix, and an empty one must match
  // nothing.
  EXPECT_FALSE(zv::radms::credentialsMatch("admin:secret", digest.substr(0, 63)));
  EXPECT_FALSE(zv::radms::credentialsMatch("admin:secret", ""));
  EXPECT_FALSE(zv::radms::credentialsMatch("admin:secreT", digest));
}

TEST_F(RadmsService, WithoutADigestEveryAuthIsRefused) {
  using zv::reg::Hive;
  auto stored = zv::reg::getString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest");
  ASSERT_TRUE(stored);
  // The deletion takes effect on the very next AUTH, so the digest is looked up when a request
  // arrives. The check that follows is an EXPECT, which lets the test go on to restore the value;
  // the suite's setup writes it just once, and later tests authenticate with it.
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest");
  EXPECT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kFailure);
  zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest", *stored);
}

TEST_F(RadmsService, LoadTakesOnlyTheSuitesFrontsAfterAuth) {
  EXPECT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kFailure);  // no AUTH yet
  ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
  const std::string notAFront = zv::radms::failureReply("not one of the suite's front libraries");
  const std::string withFolder = zv::radms::failureReply("a library is named without a folder");
  // reply refers to one of the two strings above, which have to outlive the list of cases.
  struct Case {
    const char* library;
    const std::string& reply;
  };
  // A name with a folder part gets its own reason, whether the separator is a slash or a backslash
  // and even if the file name is that of a front. The rest, including the empty name and the real
  // file name ZVAIPO.so, are simply not fronts.
  const std::vector<Case> cases = {
      {"ZVAIPOTD.DLL", notAFront},  {"libc.so.6", notAFront},         {"../ZVAIPO.DLL", withFolder},
      {"bin/ZVAIPO.DLL", withFolder}, {"C:\\x\\ZVAIPO.DLL", withFolder}, {"/tmp/ZVAIPO", withFolder},
      {"ZVAIPO.so", notAFront},     {"", notAFront},                  {"zvradms", notAFront},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    Answer answer = ask(loadRequest(c.library));
    EXPECT_EQ(answer.reply, c.reply);
    // Unlike refused AUTHs, a series of refused LOADs leaves the connection open.
    EXPECT_FALSE(answer.close);
  }
  // Letter case and the .DLL ending are both optional in a front's name.
  EXPECT_EQ(ask(loadRequest("zvaipo")).reply, kSuccess);
  EXPECT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kSuccess);
}

// The application folder of this process's installation, for one test.
class ApplicationFolder {
 public:
  // Remembers the current folder before overwriting it, and the destructor writes it back at the
  // end of the scope, also when a failed ASSERT leaves the test early. A value that was absent
  // comes back as an empty string.
  explicit ApplicationFolder(const std::string& folder) {
    previous_ = zv::reg::getString(zv::reg::Hive::LocalMachine, kRoot, "Application Directory").value_or("");
    zv::reg::setString(zv::reg::Hive::LocalMachine, kRoot, "Application Directory", folder);
  }
  ~ApplicationFolder() {
    zv::reg::setString(zv::reg::Hive::LocalMachine, kRoot, "Application Directory", previous_);
  }

 private:
  static constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
  std::string previous_;
};

TEST_F(RadmsService, LoadRefusesAFrontThatResolvesOutsideTheApplicationFolder) {
  ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
  // A link in the application folder to a library elsewhere (the loader
  // would follow it), and a link to a file of the folder itself.
  std::string folder = testsupport::FreshFolder(radmstest::testRoot() + "/linked-app");
  // The link's name is in lower case while the request below says ZVAIPO.DLL. The reply is
  // "resolves outside", not "not in the application folder", so the lookup finds the file
  // regardless of case and then judges where the link leads.
  ASSERT_EQ(symlink(ZV_APP_DIR "/ZVAIPO.so", (folder + "/zvaipo.so").c_str()), 0);
  testsupport::WriteBytes(folder + "/real-ZVAISV.so", testsupport::ReadBytes(ZV_APP_DIR "/ZVAISV.so"));
  // The relative target is resolved from the link's own folder, so this link ends at the copy made
  // just above and stays inside. That is why ZVAISV.DLL loads while ZVAIPO.DLL does not: being a
  // link is no reason for refusal, leaving the folder is.
  ASSERT_EQ(symlink("real-ZVAISV.so", (folder + "/ZVAISV.so").c_str()), 0);
  {
    // The new folder counts from the next LOAD on, without a new connection or another AUTH, and
    // the inner block limits it to these three requests.
    ApplicationFolder application(folder);
    EXPECT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply,
              zv::radms::failureReply("the library resolves outside the application folder"));
    EXPECT_EQ(ask(loadRequest("ZVAISO.DLL")).reply,
              zv::radms::failureReply("the library is not in the application folder"));
    EXPECT_EQ(ask(loadRequest("ZVAISV.DLL")).reply, kSuccess);
  }
  // Back in the real application folder the same name loads.
  EXPECT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kSuccess);
}

TEST(RadmsFronts, OnlyRecordStyleExportsAreRun) {
  // arity is the number of record arguments an export takes, and 0 means that it is not run at
  // all. Edit and GetByPosition take two, the other accepted names here take one.
  struct Case {
    const char* name;
    int arity;
  };
  const std::vector<Case> cases = {
      {"PostofficeGet", 1},        {"MailboxAdd", 1},          {"GroupMemberFindNext", 1},
      {"MailboxEdit", 2},          {"MailboxGetByPosition", 2}, {"PostofficeSetPosition", 1},
      {"MailboxGetLength", 1},     {"GetSystemOption", 1},      {"SetSystemOption", 1},
      {"SetLoggingFunction", 0},   {"SetCurrentHost", 0},       {"GroupMemberGetLastError", 0},
      {"GetOption", 0},            {"EncryptString", 0},        {"Directory_GetEntry", 0},
      {"Get", 0},                  {"", 0},                     {"Mailbox Add", 0},
      {"ZVServiceStart", 1},       {"ZVServiceStop", 1},        {"ZVServiceGetStatus", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zv::radms::recordExportArity(c.name), c.arity);
  }
  // Of the store library only the listed one-record exports run; its other
  // exports have other signatures whatever their names.
  const std::vector<Case> storeCases = {
      {"MessagesFindFirst", 1},    {"MessagesFindNext", 1},     {"CommandMessageGet", 1},
      {"CommandMessageFindFirst", 1}, {"FolderAdd", 1},         {"CommandMessageSet", 0},
      {"MessageItemFindFirst", 0}, {"StoreFolderAdd", 0},       {"FolderRemove", 0},
      {"BLOBGetFirstChunk", 0},    {"StoreIndex_Get", 0},       {"GetPostofficeSize", 0},
  };
  for (const auto& c : storeCases) {
    SCOPED_TRACE(c.name);
    // The library is part of the question because the same name can be allowed in one front and
    // refused in another: PostofficeAdd runs from ZVAIPO in the EXEC test but has arity 0 for
    // ZVAIPC below.
    EXPECT_EQ(zv::radms::exportArity("ZVAISP", c.name), c.arity);
  }
  EXPECT_EQ(zv::radms::exportArity("ZVAIPO", "MailboxAdd"), 1);
  // frontBaseName() turns a requested name into the capital form without ending that exportArity()
  // is given here.
  EXPECT_EQ(zv::radms::frontBaseName("zvaisp.dll"), "ZVAISP");
  // The POP retrieval accounts' backend: its account exports only.
  EXPECT_EQ(zv::radms::frontBaseName("ZVAIPC.DLL"), "ZVAIPC");
  EXPECT_EQ(zv::radms::exportArity("ZVAIPC", "POPRetreiverFindNext"), 1);
  EXPECT_EQ(zv::radms::exportArity("ZVAIPC", "POPRetreiverEdit"), 2);
  EXPECT_EQ(zv::radms::exportArity("ZVAIPC", "PostofficeAdd"), 0);
  EXPECT_EQ(zv::radms::exportArity("ZVAIPC", "NewDownloadHistoryAdd"), 0);
}

TEST_F(RadmsService, ExecRunsTheLoadedFrontsExportAndReturnsTheArguments) {
  PostofficeRecord postoffice{};
  strcpy(postoffice.Name, "Remote");
  postoffice.Status = 1;
  EXPECT_EQ(ask(request(false, "PostofficeAdd", {{&postoffice, 260}})).reply, kFailure);  // nothing loaded
  authenticateAndLoad();
  Answer added = ask(request(false, "PostofficeAdd", {{&postoffice, 260}}));
  EXPECT_EQ(resultOf(added), 1);

  PostofficeRecord query{};
  strcpy(query.Name, "REMOTE");
  // A value that the stored record does not have. Reading 1 back proves that the export filled in
  // the record and that the reply carries the changed argument, not the one sent. Likewise
  // "REMOTE" finds the postoffice, but the name returned is spelled as it was stored.
  query.Status = -5;
  Answer found = ask(request(false, "PostofficeGet", {{&query, 260}}));
  EXPECT_EQ(resultOf(found), 1);
  PostofficeRecord back{};
  // Parameter 1 is the call's first argument, as it stands after the call. back starts zeroed, so
  // its contents can come only from the reply.
  ASSERT_EQ(RemoteAdmin_GetParameter(found.reply->c_str(), 1, &back, 260), 1);
  EXPECT_STREQ(back.Name, "Remote");
  EXPECT_EQ(back.Status, 1);
}

TEST_F(RadmsService, ExecRefusesWhatIsNotARecordCallOfTheFront) {
  authenticateAndLoad();
  PostofficeRecord record{};
  int32_t four[5] = {};
  struct Case {
    const char* name;
    std::string text;
  };
  // Each case gets the plain failure without a reason. Among them are names outside the record
  // style, a record-style name that the front does not export, argument counts other than the
  // export's arity, and parameters that do not decode or declare far more bytes than they hold.
  // Were abort actually called, it would end this test process.
  const std::vector<Case> cases = {
      {"callback export", request(false, "SetLoggingFunction", {{four, 4}, {four, 4}, {four, 4}, {four, 4}})},
      {"host selection", request(false, "SetCurrentHost", {{"x\0", 3}})},
      {"not exported", request(false, "AddressMapAdd", {{&record, 260}})},
      {"a libc function", request(false, "abort", {})},
      {"wrong argument count", request(false, "PostofficeGet", {{&record, 260}, {&record, 260}})},
      {"no arguments", request(false, "PostofficeGet", {})},
      {"too many arguments",
       request(false, "MailboxEdit", {{four, 4}, {four, 4}, {four, 4}, {four, 4}, {four, 4}})},
      {"undecodable parameter",
       "<DATA><METHOD>EXEC</METHOD><FUNCTION>PostofficeGet</FUNCTION><PARAMETERS><PARAMETER1 SIZE=260>@@@@"
       "</PARAMETER1></PARAMETERS></DATA>"},
      {"oversized parameter",
       "<DATA><METHOD>EXEC</METHOD><FUNCTION>PostofficeGet</FUNCTION><PARAMETERS><PARAMETER1 SIZE=99999999>AAAA"
       "</PARAMETER1></PARAMETERS></DATA>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.text).reply, kFailure);
  }
}

TEST_F(RadmsService, AShortRecordIsPaddedSoTheExportStaysInBounds) {
  authenticateAndLoad();
  // Four bytes where a 720-byte record belongs: the export still reads 720.
  Answer answer = ask(request(false, "MailboxGet", {{"abc", 4}}));
  ASSERT_TRUE(answer.reply);
  // The argument goes back at the size it was sent with, 4, so the padding added for the call does
  // not show in the reply.
  EXPECT_NE(answer.reply->find("<PARAMETER1 SIZE=4>"), std::string::npos);
}

// A text as the clients send it: its characters, its terminator and one more
// zero byte.
struct Text {
  // The two zero bytes are appended as a counted string, because a zero inside a C string would
  // end it. "Count" thus becomes 7 bytes: five letters, the terminator and one more.
  explicit Text(const char* text) : bytes(std::string(text) + std::string(2, '\0')) {}
  // Lets a Text stand directly in a list of Arguments. The result points into bytes, so the Text
  // has to outlive the request() call; a temporary written inside the call does, since it lives
  // until the end of the full expression.
  operator Argument() const { return {bytes.data(), static_cast<int>(bytes.size())}; }
  std::string bytes;
};

TEST_F(RadmsService, SettingReadsAndWritesTheHostsRegistry) {
  const Text key("SOFTWARE\\Zelvane\\Zelvane\\Agents\\Test");
  // The same key as a plain path, for checking the registry directly instead of through the
  // service.
  const char* keyPath = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Test";
  uint32_t word = 4711;
  EXPECT_EQ(ask(request(true, "SetRegistryWord", {key, Text("Count"), {&word, 4}})).reply,
            kFailure);  // no AUTH yet
  ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);

  // SETTING needs AUTH but no LOAD: this test loads no front at all.
  EXPECT_EQ(resultOf(ask(request(true, "SetRegistryWord", {key, Text("Count"), {&word, 4}}))), 1);
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, keyPath, "Count"), 4711u);
  uint32_t zero = 0;
  Answer read = ask(request(true, "GetRegistryWord", {key, Text("Count"), {&zero, 4}}));
  EXPECT_EQ(resultOf(read), 1);
  uint32_t back = 0;
  // Parameter 3 is where the value comes back. It was sent as 0, so 4711 must have been read from
  // the registry.
  ASSERT_EQ(RemoteAdmin_GetParameter(read.reply->c_str(), 3, &back, 4), 1);
  EXPECT_EQ(back, 4711u);
  // An absent value is a call that ran and returned 0, not a failed request. The failures at the
  // end of this test, an unknown function and a two-byte buffer for a four-byte word, have no
  // result at all.
  EXPECT_EQ(resultOf(ask(request(true, "GetRegistryWord", {key, Text("None"), {&zero, 4}}))), 0);

  EXPECT_EQ(resultOf(ask(request(true, "SetRegistryString", {key, Text("Name"), Text("host-a")}))),
            1);
  // The size of the argument sent is the room offered for the text, so the whole zeroed buffer
  // travels with the request.
  std::vector<char> buffer(4096, 0);
  Answer text = ask(request(true, "GetRegistryString", {key, Text("Name"), {buffer.data(), 4096}}));
  EXPECT_EQ(resultOf(text), 1);
  ASSERT_EQ(RemoteAdmin_GetParameter(text.reply->c_str(), 3, buffer.data(), 4096), 1);
  EXPECT_STREQ(buffer.data(), "host-a");

  // Malformed paths: a parent step, an empty path, an empty component and a control character.
  // They are answered with result 0, not with the plain failure.
  for (const char* bad : {"SOFTWARE\\..\\x", "", "SOFTWARE\\\\x", "SOFTWARE\\a\x01"}) {
    SCOPED_TRACE(bad);
    std::string path(bad);
    // The same ending that Text adds, so that the path itself is what gets refused and not its
    // form on the wire.
    path.append(2, '\0');
    EXPECT_EQ(resultOf(ask(request(true, "SetRegistryWord",
                                   {{path.data(), static_cast<int>(path.size())}, Text("Count"), {&word, 4}}))),
              0);
  }
  EXPECT_EQ(ask(request(true, "DeleteRegistryKey", {key})).reply, kFailure);
  EXPECT_EQ(ask(request(true, "GetRegistryWord", {key, Text("Count"), {&zero, 2}})).reply,
            kFailure);
}

TEST_F(RadmsService, SettingRefusesWhereCodeIsLoadedFromAndKeysOutsideTheSuite) {
  using zv::reg::Hive;
  ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
  const std::string outside = zv::radms::failureReply("key outside HKLM\\SOFTWARE\\Zelvane\\Zelvane refused");
  const std::string code =
      zv::radms::failureReply("the value decides where code is loaded from and is not set remotely");
  const std::string own =
      zv::radms::failureReply("the remote administration service's own settings are not reached remotely");
  const std::string local = zv::radms::failureReply("the value is set only on the host itself");
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  const std::string area = root + "\\Connectors\\SF\\Providers\\Configuration\\Tab Delimited";
  struct Case {
    std::string key;
    const char* name;
    const std::string& reply;
  };
  // Values that decide where code is loaded from are recognised in any letter case and under
  // Wow6432Node as well. The service's own key is closed whatever the value's name. The tree's
  // boundary is a whole key name: "Zelvanex" merely begins like the permitted key, and the parent
  // key "SOFTWARE\Zelvane" lies above it.
  const std::vector<Case> cases = {
      {root, "Application Directory", code},
      {root, "application directory", code},
      {"SOFTWARE\\Wow6432Node\\Zelvane\\Zelvane", "Application Directory", code},
      {area, "Provider DLL", code},
      {root + "\\Providers\\Directory\\Sinks\\SMTP", "Library", code},
      {root + "\\Providers\\Filter", "Script Library", code},
      {root + "\\Agents\\Remote Admin", "Credentials Digest", own},
      {root + "\\Agents\\Remote Admin", "Bind Address", own},
      {root, "Event Program Directory", local},
      {root, "event program directory", local},
      {root, "Service User", local},
      {root + "\\CONNECTORS\\ROUTER", "Sendmail Program", local},
      {root + "\\CONNECTORS\\ROUTER", "Sendmail Arguments", local},
      {"SYSTEM\\CurrentControlSet\\Services\\ZVIMAPS", "ImagePath", outside},
      {"SOFTWARE\\Zelvane", "Anything", outside},
      {"SOFTWARE\\Zelvane\\Zelvanex", "Anything", outside},
      {"SOFTWARE\\Other\\Zelvane\\Zelvane", "Anything", outside},
  };
  // Both values are read straight from the registry before and after the loop, so a write that
  // took place in spite of its refusal would show.
  const std::string before = zv::reg::getString(Hive::LocalMachine, root, "Application Directory").value_or("");
  const auto backend = zv::reg::getString(Hive::LocalMachine, area, "Provider DLL");
  uint32_t word = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.name);
    const Text key(c.key.c_str()), name(c.name);
    EXPECT_EQ(ask(request(true, "SetRegistryString", {key, name, Text("/tmp/planted")})).reply, c.reply);
    // The same name is tried as a number, since the refusal must not depend on the type being
    // written.
    EXPECT_EQ(ask(request(true, "SetRegistryWord", {key, name, {&word, 4}})).reply, c.reply);
  }
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, root, "Application Directory").value_or(""), before);
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, area, "Provider DLL"), backend);
  // A refused write must not leave an empty key behind either.
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\ZVIMAPS"));

  // Reading is refused outside the tree and in zvradms's own key, not for
  // the values that name code.
  std::vector<char> buffer(4096, 0);
  const Text digest("Credentials Digest");
  EXPECT_EQ(ask(request(true, "GetRegistryString",
                        {Text((root + "\\Agents\\Remote Admin").c_str()), digest, {buffer.data(), 4096}}))
                .reply,
            own);
  EXPECT_EQ(ask(request(true, "GetRegistryWord", {Text("SYSTEM\\Setup"), Text("x"), {&word, 4}})).reply, outside);
  // Set remotely this value is refused, but reading it is allowed and returns 1.
  Answer read = ask(request(true, "GetRegistryString", {Text(root.c_str()), Text("Application Directory"),
                                                        {buffer.data(), 4096}}));
  EXPECT_EQ(resultOf(read), 1);
  // What may be set still is.
  EXPECT_EQ(resultOf(ask(request(true, "SetRegistryString",
                                 {Text(root.c_str()), Text("Administrator Note"), Text("kept")}))),
            1);
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, root, "Administrator Note"), "kept");
}

TEST(RadmsAuthBrake, BrakesAnAddressAfterTheLimitUntilTheTimePasses) {
  using namespace std::chrono_literals;
  auto now = zv::radms::AuthBrake::Clock::time_point() + 1000h;
  // Three refusals brake an address for 60 seconds. The clock is a function that reads now by
  // reference, so the test moves time by adding to now, and now has to be declared before the
  // brake that uses it.
  zv::radms::AuthBrake brake(3, 60s, [&now] { return now; });
  brake.refused("10.0.0.1");
  brake.refused("10.0.0.1");
  EXPECT_FALSE(brake.braked("10.0.0.1"));
  brake.refused("10.0.0.1");
  EXPECT_TRUE(brake.braked("10.0.0.1"));
  EXPECT_FALSE(brake.braked("10.0.0.2"));
  // The time runs from the third refusal: still braked after 59 seconds, free again at exactly 60.
  now += 59s;
  EXPECT_TRUE(brake.braked("10.0.0.1"));
  now += 1s;
  EXPECT_FALSE(brake.braked("10.0.0.1"));

  // A good AUTH clears the count; so does a quiet spell.
  brake.refused("10.0.0.2");
  brake.refused("10.0.0.2");
  brake.accepted("10.0.0.2");
  // Two refusals, a success and one more refusal count as 1, not 3.
  brake.refused("10.0.0.2");
  EXPECT_FALSE(brake.braked("10.0.0.2"));
  brake.refused("10.0.0.2");
  // The count stands at 2 here. After 60 quiet seconds the next refusal starts again at 1; without
  // that it would be the third and brake the address.
  now += 60s;
  brake.refused("10.0.0.2");
  EXPECT_FALSE(brake.braked("10.0.0.2"));
}

TEST_F(RadmsService, ABrakedAddressIsRefusedEvenWithTheRightCredentials) {
  using namespace std::chrono_literals;
  auto now = zv::radms::AuthBrake::Clock::time_point() + 1000h;
  zv::radms::AuthBrake brake(2, 300s, [&now] { return now; });
  const std::string braked =
      zv::radms::failureReply("too many refused AUTH requests from this address; try again later");
  // Makes a new connection that shares the one brake, so anything remembered between connections
  // must come from the brake. The state holds just a pointer to it, and the brake has to outlive
  // the states.
  auto connection = [&brake](const char* address) {
    ConnectionState state;
    state.clientAddress = address;
    state.brake = &brake;
    return state;
  };
  ConnectionState first = connection("192.0.2.7");
  // The two refused attempts use different login names, neither of them admin. Only the address
  // reaches the limit of 2, so the refusal of the third connection cannot be due to a braked name.
  EXPECT_EQ(zv::radms::answerRequest(first, authRequest("guest:a")).reply, kFailure);
  ConnectionState second = connection("192.0.2.7");  // reconnecting does not help
  EXPECT_EQ(zv::radms::answerRequest(second, authRequest("other:b")).reply, kFailure);
  ConnectionState third = connection("192.0.2.7");
  Answer refused = zv::radms::answerRequest(third, authRequest(radmstest::kCredentials));
  EXPECT_EQ(refused.reply, braked);
  // A braked address loses the connection at its first AUTH, without the three refusals an
  // ordinary connection is allowed.
  EXPECT_TRUE(refused.close);
  EXPECT_FALSE(third.authenticated);

  ConnectionState other = connection("192.0.2.8");
  EXPECT_EQ(zv::radms::answerRequest(other, authRequest(radmstest::kCredentials)).reply, kSuccess);

  now += 300s;
  ConnectionState later = connection("192.0.2.7");
  EXPECT_EQ(zv::radms::answerRequest(later, authRequest(radmstest::kCredentials)).reply, kSuccess);
}

// Guesses at one login name from many addresses brake that name: the right
// credentials are refused from any address until the time has passed, with
// the address brake's own reply.
TEST_F(RadmsService, ABrakedLoginNameIsRefusedFromEveryAddress) {
  using namespace std::chrono_literals;
  auto now = zv::radms::AuthBrake::Clock::time_point() + 1000h;
  zv::radms::AuthBrake brake(2, 300s, [&now] { return now; });
  const std::string braked =
      zv::radms::failureReply("too many refused AUTH requests from this address; try again later");
  // Each attempt is a new connection, so the count of refusals within one connection plays no
  // part. An absent reply becomes an empty string, which equals none of the expected texts.
  auto attempt = [&brake](const char* address, const std::string& credentials) {
    ConnectionState state;
    state.clientAddress = address;
    state.brake = &brake;
    return zv::radms::answerRequest(state, authRequest(credentials)).reply.value_or("");
  };
  const struct {
    const char* address;
    std::string credentials;
    std::string reply;
  } steps[] = {
      {"192.0.2.20", "ADMIN:guess", kFailure},
      {"192.0.2.21", "admin guess", kFailure},
      {"192.0.2.22", radmstest::kCredentials, braked},  // the name is braked, whatever the address
      {"192.0.2.23", "nobody:guess", kFailure},           // no such name looks the same
      {"192.0.2.23", "nobody:guess", kFailure},
      {"192.0.2.24", "nobody:x", braked},
  };
  for (const auto& step : steps) EXPECT_EQ(attempt(step.address, step.credentials), step.reply) << step.credentials;
  now += 300s;
  EXPECT_EQ(attempt("192.0.2.22", radmstest::kCredentials), kSuccess);
}

TEST_F(RadmsService, AGoodAuthWithoutAFreeAdministratorSlotIsRefused) {
  // admit has the last word on an AUTH whose credentials are right. When it returns false the
  // connection is closed and stays unauthenticated.
  state.admit = [] { return false; };
  Answer answer = ask(authRequest(radmstest::kCredentials));
  EXPECT_EQ(answer.reply, zv::radms::failureReply("every administrator connection is in use"));
  EXPECT_TRUE(answer.close);
  EXPECT_FALSE(state.authenticated);
}

}  // namespace

namespace {

TEST(RadmsSettings, LoopbackAnd8081UnlessConfiguredOrOverridden) {
  using zv::reg::Hive;
  // Removed first so that the defaults show, whatever an earlier test left in the shared registry.
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Port");
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Bind Address");
  zv::radms::Settings settings;
  std::string error;
  ASSERT_TRUE(zv::radms::loadSettings({}, settings, error));
  EXPECT_EQ(settings.bindAddresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(settings.port, 8081);

  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "Port", 9090);
  zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Bind Address", "0.0.0.0");
  // Starting from a new Settings keeps values of the previous load from passing for values of this
  // one.
  settings = {};
  ASSERT_TRUE(zv::radms::loadSettings({}, settings, error));
  EXPECT_EQ(settings.bindAddresses, std::vector<std::string>{"0.0.0.0"});
  EXPECT_EQ(settings.port, 9090);

  settings = {};
  // Checked on a Settings that has not been loaded, so these are the type's own defaults.
  EXPECT_EQ(settings.loginTimeoutMs, 10000);
  EXPECT_EQ(settings.authFailureLimit, 5);
  EXPECT_EQ(settings.authBrakeSeconds, 300);
  // The registry holds the login timeout in seconds, Settings in milliseconds: 3 becomes 3000. The
  // command line option below is in milliseconds already.
  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "Login Timeout", 3);
  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "AUTH Failure Limit", 8);
  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "AUTH Brake Time", 30);
  settings = {};
  ASSERT_TRUE(zv::radms::loadSettings({}, settings, error));
  EXPECT_EQ(settings.loginTimeoutMs, 3000);
  EXPECT_EQ(settings.authFailureLimit, 8);
  EXPECT_EQ(settings.authBrakeSeconds, 30);

  settings = {};
  ASSERT_TRUE(zv::radms::loadSettings({"--port", "0", "--bind", "127.0.0.2", "--idle-timeout-ms", "500",
                                       "--login-timeout-ms", "250"},
                                      settings, error));
  EXPECT_EQ(settings.port, 0);
  EXPECT_EQ(settings.bindAddresses, std::vector<std::string>{"127.0.0.2"});
  EXPECT_EQ(settings.idleTimeoutMs, 500);
  EXPECT_EQ(settings.loginTimeoutMs, 250);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"}, {"--port", "x"}, {"--verbose"},
                                       {"--idle-timeout-ms", "0"}, {"--login-timeout-ms", "0"}}) {
    settings = {};
    EXPECT_FALSE(zv::radms::loadSettings(bad, settings, error)) << bad[0];
  }
  for (const char* name : {"Port", "Bind Address", "Login Timeout", "AUTH Failure Limit", "AUTH Brake Time"})
    zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, name);
}

// The console's agent page writes Listen Port, Inbound Server Bindings and
// Maximum Recv Threads; they come before the older names.
TEST(RadmsSettings, TheAgentPagesValuesComeFirst) {
  using zv::reg::Hive;
  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "Port", 9090);
  zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Bind Address", "127.0.0.3");
  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "Listen Port", 9191);
  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAdministrationKey, "Maximum Recv Threads", 4);
  struct Case {
    const char* bindings;
    std::vector<std::string> addresses;
  };
  // "(All)" is recognised in exactly this spelling; "(all)" is passed on as if it were an address.
  // An empty binding gives the loopback default and still hides the older Bind Address. A
  // semicolon separates several addresses.
  for (const Case& c : {Case{"(All)", {"0.0.0.0"}}, Case{"", {"127.0.0.1"}}, Case{"(all)", {"(all)"}},
                        Case{"127.0.0.1;192.0.2.7", {"127.0.0.1", "192.0.2.7"}}}) {
    zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Inbound Server Bindings", c.bindings);
    zv::radms::Settings settings;
    std::string error;
    ASSERT_TRUE(zv::radms::loadSettings({}, settings, error));
    EXPECT_EQ(settings.bindAddresses, c.addresses) << c.bindings;
    EXPECT_EQ(settings.port, 9191);
    EXPECT_EQ(settings.maxConnections, 4);
  }
  // A listener on each address, all on one port.
  zv::radms::Settings settings;
  settings.bindAddresses = {"127.0.0.1", "127.0.0.2"};
  // With port 0 the system chooses a free port. server.port() then reports one number, and both
  // addresses have to accept connections on it.
  settings.port = 0;
  zv::radms::Server server;
  std::string error;
  // listen() without run() is enough for the checks below, because the system completes TCP
  // connections to a listening socket before anyone accepts them.
  ASSERT_TRUE(server.listen(settings, error)) << error;
  EXPECT_GT(server.port(), 0);
  EXPECT_TRUE(testsupport::PortAccepts(server.port(), "127.0.0.1"));
  EXPECT_TRUE(testsupport::PortAccepts(server.port(), "127.0.0.2"));
  for (const char* name : {"Port", "Bind Address", "Listen Port", "Inbound Server Bindings"})
    zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, name);
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAdministrationKey, "Maximum Recv Threads");
}

}  // namespace
