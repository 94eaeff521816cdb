// The postoffice and mailbox classes through the script host, over the
// probe front: the bytes each call hands the front, what comes back into
// the properties, the positioned access and the host selection.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"

#include "automation/tests/script_host.h"
#include "providers/interfaces/po_records.h"

namespace automationtest {
namespace {

using zv::automation::Json;

std::string hexOf(const void* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<const unsigned char*>(bytes)[i];
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A text field as the classes fill it: the bytes, one NUL, blanks.
template <size_t N>
void fill(char (&field)[N], const std::string& bytes) {
  std::memset(field, ' ', N);
  std::memcpy(field, bytes.data(), bytes.size());
  field[bytes.size()] = '\0';
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

class ProbeFront : public ::testing::Test {
 protected:
  void SetUp() override {
    useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
    log_ = freshProbeLog();
    host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
  }
  ScriptHost& host() { return *host_; }
  std::vector<std::string> lines() { return probeLines(log_); }
  // The one call the probe saw, without its host.
  std::string onlyCall() {
    auto all = lines();
    EXPECT_EQ(all.size(), 1u);
    if (all.empty()) return {};
    std::string line = all.back();
    size_t host = line.find(" host=");
    size_t bytes = line.find(' ', host + 1);
    return line.substr(0, host) + line.substr(bytes);
  }

  int64_t mailbox(const std::string& postoffice, const std::string& name, const std::string& redirect,
                  int redirectStatus, int status, int limit, int size) {
    int64_t id = host().create("ZVAOPO.Mailbox");
    EXPECT_GT(id, 0);
    host().put(id, "Postoffice", jsonText(postoffice));
    host().put(id, "Mailbox", jsonText(name));
    host().put(id, "RedirectAddress", jsonText(redirect));
    host().put(id, "RedirectStatus", std::to_string(redirectStatus));
    host().put(id, "Status", std::to_string(status));
    host().put(id, "Limit", std::to_string(limit));
    host().put(id, "Size", std::to_string(size));
    return id;
  }

  std::string log_;
  std::unique_ptr<ScriptHost> host_;
};

TEST_F(ProbeFront, MailboxTextsArePlacedPaddedAndCutAtTheWidthLessOne) {
  struct Case {
    const char* what;
    std::string mailbox;       // as set (UTF-8)
    std::string sentBytes;     // what reaches the field
    std::string readBack;      // the property after the call
  };
  const std::vector<Case> cases = {
      {"empty", "", "", ""},
      {"62 of 64", std::string(62, 'a'), std::string(62, 'a'), std::string(62, 'A')},
      {"63 of 64 fits whole", std::string(63, 'b'), std::string(63, 'b'), std::string(63, 'B')},
      {"64 is cut", std::string(64, 'c'), std::string(63, 'c'), std::string(63, 'C')},
      {"65 is cut", std::string(60, 'd') + "wxyzq", std::string(60, 'd') + "wxy", std::string(60, 'D') + "WXY"},
      {"a NUL inside", std::string("ab\0cd", 5), std::string("ab\0cd", 5), "AB"},
      {"Windows-1252", "J\xC3\xBCrgen \xE2\x82\xAC \xCE\xA9", "J\xFCrgen \x80 ?", "J\xC3\xBCRGEN \xE2\x82\xAC ?"},
      {"63 bytes in 1252 though longer in UTF-8", std::string(62, 'e') + "\xC3\xA9",
       std::string(62, 'e') + "\xE9", std::string(62, 'E') + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_ = freshProbeLog();
    host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
    int64_t id = mailbox("Sales", c.mailbox, "x@example.org", 7, 1, -1, -2);
    EXPECT_EQ(resultNumber(host().call(id, "GetMailbox")), 1);
    MailboxRecord expected;
    std::memset(&expected, 0, sizeof expected);
    fill(expected.Postoffice, "Sales");
    fill(expected.Mailbox, c.sentBytes);
    fill(expected.RedirectAddress, "x@example.org");
    expected.RedirectStatus = 7;
    expected.Status = 1;
    expected.SizeLimit = -1;
    expected.Size = -2;
    EXPECT_EQ(onlyCall(), "MailboxGet " + hexOf(&expected, sizeof expected));
    EXPECT_EQ(resultText(host().get(id, "Mailbox")), c.readBack);
    EXPECT_EQ(resultNumber(host().get(id, "Size")), 998);
  }
}

TEST_F(ProbeFront, ANewObjectSendsEmptyTextsAndZeros) {
  int64_t id = host().create("zvaopo.postoffice");
  ASSERT_GT(id, 0);
  EXPECT_EQ(resultNumber(host().call(id, "GetPostoffice")), 1);
  PostofficeRecord expected;
  std::memset(&expected, 0, sizeof expected);
  fill(expected.Name, "");
  fill(expected.Account, "");
  EXPECT_EQ(onlyCall(), "PostofficeGet " + hexOf(&expected, sizeof expected));
}

TEST_F(ProbeFront, PostofficeNameIsCutAt127) {
  for (size_t length : {127u, 128u, 200u}) {
    SCOPED_TRACE(length);
    log_ = freshProbeLog();
    host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
    int64_t id = host().create("ZVAOPO.Postoffice");
    host().put(id, "Name", jsonText(std::string(length, 'p')));
    host().put(id, "Status", "-1");
    host().put(id, "Account", jsonText("owner"));
    EXPECT_EQ(resultNumber(host().call(id, "AddPostoffice")), 1);
    PostofficeRecord expected;
    fill(expected.Name, std::string(127, 'p'));
    expected.Status = -1;
    fill(expected.Account, "owner");
    EXPECT_EQ(onlyCall(), "PostofficeAdd " + hexOf(&expected, sizeof expected));
    EXPECT_EQ(resultText(host().get(id, "Name")), std::string(127, 'P'));
    EXPECT_EQ(resultNumber(host().get(id, "Status")), 999);
  }
}

// Every standard method copies the record back, also when it returned 0.
TEST_F(ProbeFront, StandardMethodsCopyTheRecordBackWhateverTheyReturn) {
  const char* methods[][2] = {{"FindFirstMailbox", "MailboxFindFirst"}, {"FindNextMailbox", "MailboxFindNext"},
                              {"GetMailbox", "MailboxGet"},             {"AddMailbox", "MailboxAdd"},
                              {"RemoveMailbox", "MailboxRemove"}};
  for (const auto& [method, exportName] : methods) {
    for (const char* postoffice : {"sales", "none-such"}) {
      SCOPED_TRACE(std::string(method) + " " + postoffice);
      log_ = freshProbeLog();
      host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
      int64_t id = mailbox(postoffice, "anna", "r@x", 1, 2, 3, 4);
      int expectedResult = std::string(postoffice) == "sales" ? 1 : 0;
      EXPECT_EQ(resultNumber(host().call(id, method)), expectedResult);
      EXPECT_EQ(onlyCall().substr(0, onlyCall().find(' ')), exportName);
      EXPECT_EQ(resultText(host().get(id, "Postoffice")), upperAscii(postoffice));
      EXPECT_EQ(resultText(host().get(id, "Mailbox")), "ANNA");
      EXPECT_EQ(resultText(host().get(id, "RedirectAddress")), "R@X");
      EXPECT_EQ(resultNumber(host().get(id, "RedirectStatus")), 1001);
      EXPECT_EQ(resultNumber(host().get(id, "Status")), 1002);
      EXPECT_EQ(resultNumber(host().get(id, "Limit")), 1003);
      EXPECT_EQ(resultNumber(host().get(id, "Size")), 1004);
    }
  }
}

TEST_F(ProbeFront, EditMailboxSendsBothRecordsAndKeepsStatusLimitAndSize) {
  for (const char* postoffice : {"sales", "none"}) {
    SCOPED_TRACE(postoffice);
    log_ = freshProbeLog();
    host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
    int64_t id = mailbox(postoffice, "anna", "r@x", 1, 1, 100, 5);
    Json reply = host().call(id, "EditMailbox", "[\"newpo\",\"bob\",\"s@y\",0,0,200,6]");
    EXPECT_EQ(resultNumber(reply), std::string(postoffice) == "sales" ? 1 : 0);
    MailboxRecord match, values;
    std::memset(&match, 0, sizeof match);
    std::memset(&values, 0, sizeof values);
    fill(match.Postoffice, postoffice);
    fill(match.Mailbox, "anna");
    fill(match.RedirectAddress, "r@x");
    match.RedirectStatus = 1;
    match.Status = 1;
    match.SizeLimit = 100;
    match.Size = 5;
    fill(values.Postoffice, "newpo");
    fill(values.Mailbox, "bob");
    fill(values.RedirectAddress, "s@y");
    values.SizeLimit = 200;
    values.Size = 6;
    EXPECT_EQ(onlyCall(), "MailboxEdit " + hexOf(&match, sizeof match) + " " + hexOf(&values, sizeof values));
    // From the match record as the front left it ...
    EXPECT_EQ(resultText(host().get(id, "Postoffice")), upperAscii(postoffice));
    EXPECT_EQ(resultText(host().get(id, "Mailbox")), "ANNA");
    EXPECT_EQ(resultText(host().get(id, "RedirectAddress")), "R@X");
    EXPECT_EQ(resultNumber(host().get(id, "RedirectStatus")), 1001);
    // ... while these keep what they held before the call.
    EXPECT_EQ(resultNumber(host().get(id, "Status")), 1);
    EXPECT_EQ(resultNumber(host().get(id, "Limit")), 100);
    EXPECT_EQ(resultNumber(host().get(id, "Size")), 5);
  }
}

TEST_F(ProbeFront, EditPostofficeCopiesTheMatchRecordBack) {
  int64_t id = host().create("ZVAOPO.Postoffice");
  host().put(id, "Name", jsonText("old"));
  host().put(id, "Status", "1");
  host().put(id, "Account", jsonText("old"));
  EXPECT_EQ(resultNumber(host().call(id, "EditPostoffice", "[\"new\",0,\"new\"]")), 1);
  PostofficeRecord match, values;
  fill(match.Name, "old");
  match.Status = 1;
  fill(match.Account, "old");
  fill(values.Name, "new");
  values.Status = 0;
  fill(values.Account, "new");
  EXPECT_EQ(onlyCall(), "PostofficeEdit " + hexOf(&match, sizeof match) + " " + hexOf(&values, sizeof values));
  EXPECT_EQ(resultText(host().get(id, "Name")), "OLD");
  EXPECT_EQ(resultNumber(host().get(id, "Status")), 1001);
  EXPECT_EQ(resultText(host().get(id, "Account")), "OLD");
}

TEST_F(ProbeFront, PositionedAccessPassesThePositionByReference) {
  int64_t id = mailbox("Sales", "", "", -1, -1, -1, -2);
  // The console's list draw: the front sees the position, the caller its new value.
  Json found = host().call(id, "GetMailboxByPosition", "[3]");
  EXPECT_EQ(resultNumber(found), 1);
  EXPECT_EQ(zv::automation::writeJson(*found.member("byref")), "[4]");
  Json past = host().call(id, "GetMailboxByPosition", "[4]");
  EXPECT_EQ(resultNumber(past), 0);
  EXPECT_EQ(zv::automation::writeJson(*past.member("byref")), "[5]");
  auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  int32_t three = 3;
  EXPECT_NE(all[0].find(" " + hexOf(&three, 4)), std::string::npos);
  // Both calls copied back: the second started from what the first left.
  EXPECT_EQ(resultText(host().get(id, "Postoffice")), "SALES");
  EXPECT_EQ(resultNumber(host().get(id, "Status")), 1999);
  EXPECT_EQ(resultNumber(host().get(id, "Size")), 1998);

  Json set = host().call(id, "SetPosition", "[7]");
  EXPECT_EQ(resultNumber(set), 70);
  EXPECT_EQ(zv::automation::writeJson(*set.member("byref")), "[8]");
  int32_t seven = 7;
  EXPECT_EQ(lines().back(), "MailboxSetPosition host= " + hexOf(&seven, 4));
}

TEST_F(ProbeFront, GetLengthPassesTheFrontsCountAndCopiesNothingBack) {
  for (const char* postoffice : {"7", "-1", "0", ""}) {
    SCOPED_TRACE(postoffice);
    int64_t id = mailbox(postoffice, "anna", "", 0, 1, 2, 3);
    EXPECT_EQ(resultNumber(host().call(id, "GetLength")), atoi(postoffice));
    EXPECT_EQ(resultText(host().get(id, "Mailbox")), "anna");
    EXPECT_EQ(resultNumber(host().get(id, "Status")), 1);
  }
}

// A host entry, so that SetHost selects the host.
void describeHost(const std::string& name) {
  zv::reg::setString(zv::reg::Hive::CurrentUser, "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\" + name,
                     "Address", "192.0.2.1");
}

TEST_F(ProbeFront, TheLastSetHostOfAnyObjectWins) {
  describeHost("alpha");
  describeHost("beta");
  int64_t first = host().create("ZVAOPO.Mailbox");
  int64_t second = host().create("ZVAOPO.Postoffice");
  host().put(first, "Host", jsonText("alpha"));
  host().put(second, "Host", jsonText("beta"));
  EXPECT_EQ(resultNumber(host().call(first, "SetHost")), 1);
  EXPECT_EQ(resultNumber(host().call(second, "SetHost")), 1);
  host().call(first, "GetMailbox");
  EXPECT_EQ(resultNumber(host().call(first, "SetHost")), 1);
  host().call(second, "GetPostoffice");
  auto all = lines();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0], "SetCurrentHost " + hexOf("alpha", 6));
  EXPECT_EQ(all[1], "SetCurrentHost " + hexOf("beta", 5));
  EXPECT_EQ(all[2].substr(0, all[2].find(' ', 11)), "MailboxGet host=beta");
  EXPECT_EQ(all[4].substr(0, all[4].find(' ', 14)), "PostofficeGet host=alpha");
}

TEST_F(ProbeFront, AnUndescribedOrOverlongHostIsRefusedWithoutCallingTheFront) {
  describeHost("gamma");
  int64_t id = host().create("ZVAOPO.Mailbox");
  // No host table entry can hold a name that long, and none is needed
  // for this machine.
  host().put(id, "Host", jsonText(std::string(1023, 'h')));
  EXPECT_EQ(resultNumber(host().call(id, "SetHost")), 0);
  host().put(id, "Host", jsonText(std::string(1024, 'h')));
  EXPECT_EQ(resultNumber(host().call(id, "SetHost")), 0);
  host().put(id, "Host", jsonText("undescribed"));
  EXPECT_EQ(resultNumber(host().call(id, "SetHost")), 0);
  host().put(id, "Host", jsonText("gamma"));
  EXPECT_EQ(resultNumber(host().call(id, "SetHost")), 1);
  host().put(id, "Host", jsonText(""));
  EXPECT_EQ(resultNumber(host().call(id, "SetHost")), 1);
  auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "SetCurrentHost " + hexOf("gamma", 6));
  EXPECT_EQ(all[1], "SetCurrentHost " + hexOf("", 1));
}

}  // namespace
}  // namespace automationtest
