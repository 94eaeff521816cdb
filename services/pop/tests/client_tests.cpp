// Real clients against a running zvpops: python3's poplib (plain and over
// TLS on the alternate port) and curl's POP3 support.
#include <string>

#include <gtest/gtest.h>

#include "services/pop/tests/pop_test_support.h"

namespace {

using namespace poptest;

// Logs in, lists, reads every message, deletes the first and quits; prints
// what it saw, one item a line, messages as Python byte literals.
constexpr const char* kPoplibScript = R"py(
import poplib, ssl, sys
host, port, user, password, tls = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5] == "tls"
if tls:
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    box = poplib.POP3_SSL(host, port, context=context, timeout=10)
else:
    box = poplib.POP3(host, port, timeout=10)
box.user(user)
box.pass_(password)
count, size = box.stat()
print("stat", count, size)
print("uidl", [u.decode() for u in box.uidl()[1]])
for n in range(1, count + 1):
    print("message", n, repr(b"\r\n".join(box.retr(n)[1])))
print("top", repr(b"\r\n".join(box.top(2, 1)[1])))
box.dele(1)
print("quit", box.quit().decode())
)py";

std::string pythonBytes(const std::string& bytes) {
  std::string out = "b'";
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\'' || c == '\\')
      out += std::string("\\") + static_cast<char>(c);
    else
      out += static_cast<char>(c);
  }
  return out + "'";
}

// What poplib makes of a message: its lines (without line ends) joined by CRLF.
std::string asPoplibSees(std::string bytes) {
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) bytes.resize(bytes.size() - 2);
  return pythonBytes(bytes);
}

std::string expectedTranscript() {
  const std::vector<Message>& m = KnownMessages();
  size_t total = 0;
  for (const Message& message : m) total += message.bytes.size();
  std::string out = "stat 3 " + std::to_string(total) + "\nuidl ['1 " + UniqueId(m[0]) + "', '2 " + UniqueId(m[1]) +
                    "', '3 " + UniqueId(m[2]) + "']\n";
  for (size_t i = 0; i < m.size(); ++i) out += "message " + std::to_string(i + 1) + " " + asPoplibSees(m[i].bytes) + "\n";
  out += "top " + pythonBytes("From: Carol <carol@example.test>\r\nSubject: lines\r\n\r\nbody 1") + "\n";
  return out + "quit +OK Goodbye\n";
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override { server.stop(); }

  PopServer server;
};

TEST_F(ClientTest, PythonPoplibReadsAndDeletes) {
  ASSERT_TRUE(server.start()) << server.output();
  const ProgramResult result = RunProgram(
      {"python3", "-c", kPoplibScript, "127.0.0.1", std::to_string(server.port()), kUser, kPassword, "plain"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, expectedTranscript());
  EXPECT_EQ(InboxFiles(), (std::vector<std::string>{KnownMessages()[1].name, KnownMessages()[2].name}));
}

TEST_F(ClientTest, PythonPoplibOverTlsOnTheAlternatePort) {
  MakeCertificate();
  const int tlsPort = FreePort();
  SetPopDword("Alternate Port Enabled", 1);
  SetPopDword("Alternate Port", static_cast<unsigned>(tlsPort));
  SetPopDword("Alternate Port SSL Enabled", 1);
  ASSERT_TRUE(server.start()) << server.output();
  ASSERT_TRUE(WaitFor(
      [&] {
        PopClient probe;
        return probe.connect(tlsPort);
      },
      3000));
  const ProgramResult result =
      RunProgram({"python3", "-c", kPoplibScript, "127.0.0.1", std::to_string(tlsPort), kUser, kPassword, "tls"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, expectedTranscript());
}

TEST_F(ClientTest, ATlsPortWithoutItsCertificateStaysClosed) {
  SetString(std::string(kRootKey) + "\\Security", "Default SSL Certificate", "no.such.certificate");
  const int tlsPort = FreePort();
  SetPopDword("Alternate Port Enabled", 1);
  SetPopDword("Alternate Port", static_cast<unsigned>(tlsPort));
  SetPopDword("Alternate Port SSL Enabled", 1);
  ASSERT_TRUE(server.start()) << server.output();
  PopClient plain;
  EXPECT_FALSE(plain.connect(tlsPort));
  EXPECT_TRUE(plain.connect(server.port()));
  EXPECT_EQ(plain.readLine(), "+OK Welcome to Zelvane POP3 Server\r\n");
  // The port's credentials are prepared once: one event, and the debug log
  // names the certificate.
  const std::string events = ReadFile(HomePath("logs/events.log"));
  const std::string event = "The TLS port (" + std::to_string(tlsPort) + ") is not opened.";
  const size_t first = events.find(event);
  EXPECT_NE(first, std::string::npos) << events;
  EXPECT_EQ(events.find(event, first + 1), std::string::npos) << events;
  std::string logs = server.output();
  for (const auto& [path, text] : testsupport::FilesBelow(LogDirectory())) logs += text;
  EXPECT_NE(logs.find("Unable to locate or bind to certificate with name \"no.such.certificate\""), std::string::npos);
}

TEST_F(ClientTest, CurlListsAndRetrieves) {
  ASSERT_TRUE(server.start()) << server.output();
  const std::string url = "pop3://127.0.0.1:" + std::to_string(server.port()) + "/";
  const std::string credentials = std::string(kUser) + ":" + kPassword;
  const std::vector<Message>& m = KnownMessages();

  ProgramResult list = RunProgram({"curl", "-s", "-S", "--max-time", "10", "-u", credentials, url});
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_EQ(list.output, "1 " + std::to_string(m[0].bytes.size()) + "\r\n2 " + std::to_string(m[1].bytes.size()) +
                             "\r\n3 " + std::to_string(m[2].bytes.size()) + "\r\n");
  // curl takes the dot-stuffing off again.
  ProgramResult first = RunProgram({"curl", "-s", "-S", "--max-time", "10", "-u", credentials, url + "1"});
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.output, m[0].bytes);
  ProgramResult refused = RunProgram({"curl", "-s", "--max-time", "10", "-u", std::string(kUser) + ":wrong", url});
  EXPECT_EQ(refused.exitCode, 67) << refused.output;  // login denied
}

}  // namespace
