// Request texts, parameter payloads and reading parameters back out of
// replies, without a connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/remote_requests.h"
#include "common/remote_trace.h"
#include "testsupport/processes.h"

namespace {

// Exactly the protocol's size on the heap, so an overrun shows under ASan.
struct RequestBuffer {
  std::unique_ptr<char[]> bytes{new char[kRemoteAdminBufferSize]()};
  char* get() const { return bytes.get(); }
  std::span<char> span() const { return {bytes.get(), static_cast<size_t>(kRemoteAdminBufferSize)}; }
};
RequestBuffer newBuffer() { return {}; }

std::string serialize(const void* bytes, int size) {
  std::vector<char> text(kRemoteAdminBufferSize);
  RemoteAdmin_Serialize(bytes, size, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// The trace lines a callback was handed, with their levels.
std::vector<std::pair<int, std::string>> g_traced;
void collectTrace(intptr_t, intptr_t, intptr_t, int level, const char* text) { g_traced.emplace_back(level, text); }

TEST(RemoteRequest, EmptyRequestsNameTheirFunction) {
  auto request = newBuffer();
  EXPECT_EQ(RemoteAdmin_BuildExecRequest(request.span(), "PostofficeGet"), 1);
  EXPECT_STREQ(request.get(),
               "<DATA><METHOD>EXEC</METHOD><FUNCTION>PostofficeGet</FUNCTION><PARAMETERS></PARAMETERS></DATA>");
  EXPECT_EQ(RemoteAdmin_BuildSettingRequest(request.span(), "GetRegistryWord"), 1);
  EXPECT_STREQ(request.get(),
               "<DATA><METHOD>SETTING</METHOD><FUNCTION>GetRegistryWord</FUNCTION><PARAMETERS></PARAMETERS></DATA>");
  EXPECT_EQ(RemoteAdmin_BuildExecRequest(request.span(), std::string(40000, 'F').c_str()), 0);
}

TEST(RemoteRequest, ABufferSmallerThanTheProtocolsIsKeptTo) {
  // Guards on both sides show a write past the size the caller gave.
  std::vector<char> area(200, '#');
  std::span<char> request(area.data() + 8, 130);
  EXPECT_EQ(RemoteAdmin_BuildExecRequest(request, std::string(60, 'F').c_str()), 0);
  EXPECT_STREQ(request.data(), "");
  ASSERT_EQ(RemoteAdmin_BuildExecRequest(request, "Echo"), 1);
  std::string empty = request.data();
  int32_t one = 1;
  ASSERT_EQ(RemoteAdmin_AddParameter(request, 1, &one, sizeof one), 1);
  std::string withOne = request.data();
  EXPECT_EQ(withOne.size(), empty.size() + strlen("<PARAMETER1 SIZE=4>AQAAAAEB</PARAMETER1>"));
  // The second element would need the room past the size: refused, unchanged.
  EXPECT_EQ(RemoteAdmin_AddParameter(request, 2, &one, sizeof one), 0);
  EXPECT_EQ(std::string(request.data()), withOne);
  // An unterminated buffer is no request.
  std::vector<char> unterminated(64, 'x');
  EXPECT_EQ(RemoteAdmin_AddParameter(unterminated, 1, &one, sizeof one), 0);
  EXPECT_EQ(std::string(unterminated.begin(), unterminated.end()), std::string(64, 'x'));
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(area[i], '#');
  for (size_t i = 138; i < area.size(); ++i) EXPECT_EQ(area[i], '#');

  // A payload that does not fit the output counts as missing; the output is empty.
  const char reply[] = "<PARAMETER0 SIZE=4>AQAAAAEB</PARAMETER0>";
  std::vector<char> payload(9, '#');
  EXPECT_EQ(RemoteAdmin_ParseParameter(reply, 0, std::span<char>(payload.data(), 8)), 0);
  EXPECT_EQ(payload[0], '\0');
  EXPECT_EQ(payload[8], '#');
  EXPECT_EQ(RemoteAdmin_ParseParameter(reply, 0, payload), 4);
  EXPECT_STREQ(payload.data(), "AQAAAAEB");
}

TEST(RemoteRequest, ParametersStandInTheOrderTheyWereAdded) {
  auto request = newBuffer();
  RemoteAdmin_BuildExecRequest(request.span(), "MailboxEdit");
  int32_t one = 1;
  char text[] = "ab\0";
  ASSERT_EQ(RemoteAdmin_AddParameter(request.span(), 1, &one, sizeof one), 1);
  ASSERT_EQ(RemoteAdmin_AddParameter(request.span(), 2, text, 4), 1);
  EXPECT_EQ(std::string(request.get()),
            "<DATA><METHOD>EXEC</METHOD><FUNCTION>MailboxEdit</FUNCTION><PARAMETERS>"
            "<PARAMETER1 SIZE=4>AQAAAAEB</PARAMETER1>"
            "<PARAMETER2 SIZE=4>" + serialize(text, 4) + "</PARAMETER2>"
            "</PARAMETERS></DATA>");
}

TEST(RemoteRequest, ARecordTravelsAsItsCompressedBytes) {
  std::vector<unsigned char> record(260, 0);
  memcpy(record.data(), "Sales", 5);
  std::string payload = serialize(record.data(), 260);
  std::vector<unsigned char> back(260, 0xEE);
  ASSERT_EQ(RemoteAdmin_Deserialize(payload.c_str(), back.data(), 260), 1);
  EXPECT_EQ(back, record);
  EXPECT_EQ(serialize("\x01\x00\x00\x00", 4), "AQAAAAEB");
}

TEST(RemoteRequest, AParameterThatWouldOverflowTheRequestIsRefused) {
  auto request = newBuffer();
  RemoteAdmin_BuildExecRequest(request.span(), "AnnotationAdd");
  // Random bytes compress to almost twice their size: 8000 of them give
  // about 21000 characters of base64, so the second cannot fit.
  std::vector<unsigned char> noise(8000);
  unsigned state = 12345;
  for (auto& b : noise) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
  ASSERT_EQ(RemoteAdmin_AddParameter(request.span(), 1, noise.data(), 8000), 1);
  std::string before = request.get();
  EXPECT_EQ(RemoteAdmin_AddParameter(request.span(), 2, noise.data(), 8000), 0);
  EXPECT_EQ(std::string(request.get()), before);
  // Far too large for one payload: not even an empty element is added.
  std::vector<unsigned char> huge(16000);
  for (auto& b : huge) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
  auto fresh = newBuffer();
  RemoteAdmin_BuildExecRequest(fresh.span(), "AnnotationAdd");
  std::string empty = fresh.get();
  EXPECT_EQ(RemoteAdmin_AddParameter(fresh.span(), 1, huge.data(), static_cast<int>(huge.size())), 0);
  EXPECT_EQ(std::string(fresh.get()), empty);
}

TEST(RemoteReply, ParametersAreFoundByTheirExactNumber) {
  struct Case {
    const char* name;
    std::string reply;
    int number;
    int size;           // SIZE value, 0 when missing
    const char* payload;
  };
  const std::vector<Case> cases = {
      {"result", "<DATA><PARAMETER0 SIZE=4>AQAAAAEB</PARAMETER0></DATA>", 0, 4, "AQAAAAEB"},
      {"number 1 is not number 10",
       "<PARAMETER10 SIZE=4>AAAA</PARAMETER10><PARAMETER1 SIZE=8>BBBB</PARAMETER1>", 1, 8, "BBBB"},
      {"number 10 itself", "<PARAMETER1 SIZE=8>BBBB</PARAMETER1><PARAMETER10 SIZE=4>AAAA</PARAMETER10>", 10, 4, "AAAA"},
      {"only number 10 present", "<PARAMETER10 SIZE=4>AAAA</PARAMETER10>", 1, 0, ""},
      {"closing tag missing", "<PARAMETER1 SIZE=4>AQAAAAEB</PARAMETER", 1, 0, ""},
      {"closing tag of another number", "<PARAMETER1 SIZE=4>AQAAAAEB</PARAMETER2>", 1, 0, ""},
      {"no SIZE in its tag", "<PARAMETER1>AQAAAAEB</PARAMETER1><PARAMETER2 SIZE=4>x</PARAMETER2>", 1, 0, ""},
      {"missing", "<DATA><STATUS>SUCCESS</STATUS></DATA>", 0, 0, ""},
      {"the parameters element is no parameter", "<PARAMETERS></PARAMETERS>", 0, 0, ""},
  };
  auto payload = newBuffer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    strcpy(payload.get(), "untouched");
    EXPECT_EQ(RemoteAdmin_ParseParameter(c.reply.c_str(), c.number, payload.span()), c.size);
    EXPECT_STREQ(payload.get(), c.payload);
  }
}

TEST(RemoteReply, ResultAndArgumentsAreDecodedOnlyWhenWhole) {
  struct Case {
    const char* name;
    std::string reply;
    int expectedReturn;
    int32_t expectedValue;
  };
  const std::vector<Case> cases = {
      {"the result 1", "<DATA><PARAMETER0 SIZE=4>AQAAAAEB</PARAMETER0></DATA>", 1, 1},
      {"no element", "<DATA><STATUS>SUCCESS</STATUS></DATA>", 0, -7},
      {"cut element", "<DATA><PARAMETER0 SIZE=4>AQAAAAEB", 0, -7},
      {"invalid base64", "<PARAMETER0 SIZE=4>A*AA</PARAMETER0>", 0, -7},
      {"corrupt codes", "<PARAMETER0 SIZE=4>" + serialize("\x01\x00\x00\x00", 4).replace(0, 4, "AAEA") +
                            "</PARAMETER0>", 0, -7},
      {"more bytes than the output holds", "<PARAMETER0 SIZE=8>" + serialize("12345678", 8) + "</PARAMETER0>", 0, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t value = -7;
    EXPECT_EQ(RemoteAdmin_GetParameter(c.reply.c_str(), 0, &value, sizeof value), c.expectedReturn);
    EXPECT_EQ(value, c.expectedValue);
  }
}

TEST(RemoteRequest, InsertBeforeNeedsItsMarker) {
  char output[64];
  EXPECT_EQ(InsertBefore("<A></A>", "</A>", "x", output, sizeof output), 1);
  EXPECT_STREQ(output, "<A>x</A>");
  EXPECT_EQ(InsertBefore("<A></A>", "</B>", "x", output, sizeof output), 0);
  EXPECT_STREQ(output, "<A></A>");
  EXPECT_EQ(InsertBefore("<A></A>", "</A>", std::string(100, 'x').c_str(), output, sizeof output), 0);
  EXPECT_STREQ(output, "");
}

TEST(RemoteRequest, TraceLinesGoToTheLoggingCallbackOnlyAndNameSizesButNeverAPayload) {
  const char secret[] = "Password=Geheim123";
  auto calls = [&] {
    auto request = newBuffer();
    RemoteAdmin_BuildExecRequest(request.span(), "LoginAdd");
    RemoteAdmin_AddParameter(request.span(), 1, secret, sizeof secret);
    InsertBefore(request.get(), "<NOT-THERE>", "x", std::vector<char>(kRemoteAdminBufferSize).data(),
                 kRemoteAdminBufferSize);
    std::vector<char> back(sizeof secret);
    RemoteAdmin_GetParameter(request.get(), 1, back.data(), static_cast<int>(back.size()));
  };
  g_traced.clear();
  EXPECT_EQ(testsupport::PrintedBy(calls), "");
  EXPECT_TRUE(g_traced.empty());

  RemoteAdmin_SetTraceCallback(collectTrace, 1, 2, 3);
  EXPECT_EQ(testsupport::PrintedBy(calls), "");
  RemoteAdmin_SetTraceCallback(nullptr, 0, 0, 0);
  std::string traced;
  for (const auto& [level, text] : g_traced) {
    EXPECT_EQ(level, 9) << text;
    traced += text;
  }
  EXPECT_NE(traced.find("compressing...\n"), std::string::npos) << traced;
  EXPECT_NE(traced.find("Compressed size: "), std::string::npos);
  EXPECT_NE(traced.find("Uncompressed size=19\n"), std::string::npos);
  EXPECT_EQ(traced.find(serialize(secret, sizeof secret)), std::string::npos);
  EXPECT_EQ(traced.find("Geheim"), std::string::npos);
}

}  // namespace
