// The temporary installation, the zvimaps process and the IMAP client of the
// IMAP tests.
#include "services/imap/tests/imap_test_support.h"
#include "testsupport/ntlm_client.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "services/imap/imap_service.h"
#include "services/runtime/service_shell.h"
#include "testsupport/certificate.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

// Everything ResetConfiguration writes through rootKey lies below this key, and it deletes the
// whole key first.
constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

// Set up while the program starts, before any code reads the variables.
testsupport::TempHome& installation() {
  return testsupport::ServiceTestInstallation("imap-tests", {"registry", "run", "logs", "certs", "config", "data", "app"}, "IMAP_TESTS_KEEP");
}

// The comma operator runs installation() for its effect, drops the reference and leaves true; the
// constant exists only so that this happens during static initialization.
const bool g_ready = (installation(), true);

void writeText(const std::string& path, const std::string& text) { testsupport::WriteBytes(path, text); }

// An empty name gives the root key itself, without a trailing backslash.
std::string rootKey(const std::string& relative) { return relative.empty() ? kRoot : std::string(kRoot) + "\\" + relative; }

}  // namespace

const std::string& Home() { return installation().root(); }
std::string HomePath(const std::string& relative) { return Home() + "/" + relative; }
std::string LogDirectory() { return HomePath("logs"); }
std::string MailRoot() { return HomePath("data/POSTOFFICES"); }

void SetDword(const std::string& key, const std::string& name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, key, name, value);
}
void SetString(const std::string& key, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, key, name, value);
}
void SetImapDword(const std::string& name, unsigned value) { SetDword(kImapKey, name, value); }
void SetImapString(const std::string& name, const std::string& value) { SetString(kImapKey, name, value); }

// Retried for up to ten seconds, since a removal can fail while another process still adds files
// there. A directory that is already gone counts as removed, because remove_all reports no error
// for it.
bool RemoveMailboxDirectory() {
  return WaitFor(
      [] {
        std::error_code failed;
        fs::remove_all(MailboxDirectory(), failed);
        return !failed;
      },
      10000);
}

// Puts registry and files back to a known state. Call it before setting a port or any other value
// a suite needs, and before the server starts, because settings made earlier under the root key
// are lost.
void ResetConfiguration(const std::vector<std::string>& extraLogins) {
  std::error_code ignored;
  zv::reg::deleteKey(Hive::LocalMachine, kRoot);
  // Errors of the removal are ignored, but create_directories throws if a folder cannot be made.
  // The certs folder is left out so that the certificate can be reused.
  for (const char* folder : {"config", "data", "logs"}) {
    fs::remove_all(HomePath(folder), ignored);
    fs::create_directories(HomePath(folder));
  }
  // The build's libraries, in the folder the service is told is its
  // application directory.
  testsupport::LinkLibraries(HomePath("app"), {ZV_APP_DIR});
  // Made on the first call and kept for later ones; only the presence of the .pem file is checked.
  if (!fs::exists(HomePath("certs/imap-test.pem")))
    testsupport::MakeSelfSignedCertificate(HomePath("certs/imap-test.pem"), HomePath("certs/imap-test.key"),
                                           kCertificateSubject);

  SetString(kRoot, "Application Directory", HomePath("app"));
  SetString(kRoot, "Configuration Directory", HomePath("config"));
  SetString(kRoot, "Data Directory", HomePath("data"));
  // The certificate is chosen by its subject, so this must be the same constant the certificate
  // was made with.
  SetString(rootKey("Security"), "Default SSL Certificate", kCertificateSubject);
  const struct {
    const char* area;
    const char* backend;
  } providers[] = {
      {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
      {"Providers\\Authentication", "ZVAIAUTD.DLL"},
      {"Providers\\System", "ZVAISOTD.DLL"},
  };
  for (const auto& p : providers) testsupport::SelectProvider(rootKey(p.area), p.backend);

  writeText(HomePath("config/POSTOFFICE.TAB"), std::string(kPostoffice) + "\t1\t" + kPostoffice +
                                                   "\r\nclosed.test\t0\tclosed.test");
  writeText(HomePath("config/POSTOFFICES/") + kPostoffice + "/MAILBOX.TAB", std::string(kMailbox) + "\t1\t0\t0\t");
  std::string logins = std::string(kMailbox) + "@" + kPostoffice + "\t1\t" + kPassword + "\t" + kPostoffice +
                       "\tUSER\tTest login";
  // The line break goes in front of each extra login, so the table ends without an empty line and
  // callers pass rows without a break of their own.
  for (const std::string& line : extraLogins) logins += "\r\n" + line;
  writeText(HomePath("config/AUTH.TAB"), logins);
  fs::create_directories(MailRoot() + "/" + kPostoffice + "/MAILROOT/" + kMailbox + "/INBOX");

  SetImapString("Inbound Server Bindings", "127.0.0.1");
  SetImapString("Debug Log File Directory", LogDirectory());
  SetImapString("Activity Log Directory", LogDirectory());
  SetImapString("W3C Logging Directory", LogDirectory());
  SetImapDword("Debug Enabled", 1);
  SetImapDword("Activity Log Enabled", 1);
  SetImapDword("W3C Logging Enabled", 1);
  SetImapDword("W3C Logging Rollover Frequency", 4);
  SetImapDword("Debug Log Level", 9);
  // Tests that fail logins or commands on purpose, many on one connection,
  // meet neither brake; the bounds tests set them.
  SetImapDword("Failed Login Delay", 0);
  SetImapDword("Maximum Conversation Errors", 0);
}

// Rows in the column order of AUTH.TAB, to be passed to ResetConfiguration. Each one differs from
// the plain test login in one respect: disabled, no password, closed postoffice, quotes, or a
// space in the password.
std::vector<std::string> StandardLogins() {
  return {
      "dave@example.test\t0\tdavepass\texample.test\tUSER\tDisabled",
      "empty@example.test\t1\t\texample.test\tUSER\tNo password",
      "bob@closed.test\t1\tbobpass\tclosed.test\tUSER\tClosed postoffice",
      std::string(kQuoteUser) + "\t1\t" + kQuotePassword + "\texample.test\tUSER\tQuotes",
      std::string("carol@example.test\t1\t") + kCarolPassword + "\texample.test\tUSER\tSpace",
  };
}

// Keeps trying while a server is still coming up, and returns the greeting with the connection
// left open. An empty result means that no greeting came in time, which is what callers test for.
std::string ConnectGreeted(ImapConnection& connection, int port, bool tls) {
  std::string greeting;
  WaitFor(
      [&] {
        if (connection.connect(port, tls)) {
          greeting = connection.readLine();
          if (greeting.rfind("* OK ", 0) == 0) return true;
        }
        // Forget a wrong or partial greeting, so that it is not returned if time runs out, and
        // close so that the next try starts on a fresh connection.
        greeting.clear();
        connection.close();
        return false;
      },
      60000, 20);
  return greeting;
}

// ---- the service process ----

ImapServer::ImapServer() : process_(std::string(ZV_APP_DIR) + "/zvimaps", Home()) {}

ImapServer::~ImapServer() = default;

bool ImapServer::start(int waitPort) { return process_.start({waitPort}); }

bool ImapServer::startUntil(const std::function<bool()>& ready) { return process_.startUntil(ready); }

int ImapServer::stop(int timeoutMs) { return process_.stop(timeoutMs); }

// Runs the service inside the test process. The start routine returns only when the service has
// ended, so it gets its own thread; ConsoleMode is set before that thread exists and is therefore
// visible to it.
InProcessService::InProcessService() {
  zv::runtime::ConsoleMode = 1;  // no service controller to report to
  thread_ = std::thread([this] {
    zv::imap::StartIMAPService(0, nullptr);
    returned_ = true;
  });
}

void InProcessService::stop() {
  // A second call, after the join, does nothing.
  if (!thread_.joinable()) return;
  // A stop that comes before the start has begun finds nothing to stop: it
  // is asked again until the start routine returns.
  while (!returned_) {
    zv::imap::StopIMAPService();
    WaitFor([this] { return returned_.load(); }, 1000);
  }
  // The start routine has returned by now, so the wait is short. The join is still required,
  // because destroying a joinable std::thread ends the program.
  thread_.join();
}

// Stores the port in the registry for the server to read, so it belongs between ResetConfiguration
// and the start.
int ListenOnFreePort() {
  const int port = FreePort();
  SetImapDword("Listen Port", static_cast<unsigned>(port));
  return port;
}

// Takes the pointer by reference to null the suite's own copy, and accepts a null one. The exit
// code is checked with EXPECT, not ASSERT, so that the process object is deleted even after a bad
// exit.
void StopSuiteServer(ImapServer*& server) {
  if (server) {
    EXPECT_EQ(server->stop(), 0);
  }
  delete server;
  server = nullptr;
}

// ---- the client ----

std::vector<std::string> ImapConnection::command(const std::string& tag, const std::string& text, int lineWaitMs) {
  std::vector<std::string> lines;
  // A failed send gives an empty list, which LastLine turns into an empty string.
  if (!send(tag + " " + text + "\r\n")) return lines;
  for (;;) {
    std::string line = readLine(lineWaitMs);
    // An empty string means that no line came; a blank line from the server still carries its
    // "\r\n". The lines read so far are returned without a tagged one, so a comparison with the
    // expected reply fails and does not hang.
    if (line.empty()) return lines;
    lines.push_back(line);
    // The space is compared too, so tag "a1" does not end on a line for "a10".
    if (line.compare(0, tag.size() + 1, tag + " ") == 0) return lines;
  }
}

std::string LastLine(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Matches the text from t against the shape from s by recursion. In a shape "#" is one digit, "+"
// one or more digits, "*" one or more characters other than tab, CR and LF; the rest stands for
// itself. The text "12ms" fits "+ms": "+" first takes "1", fails on "2" against "m", then takes
// "12" and the rest matches.
bool matchFrom(const std::string& text, size_t t, const std::string& shape, size_t s) {
  // The shape must use up the whole text; leftovers on either side are a mismatch.
  if (s == shape.size()) return t == text.size();
  const char k = shape[s];
  if (k == '#') return t < text.size() && isDigit(text[t]) && matchFrom(text, t + 1, shape, s + 1);
  if (k == '+' || k == '*') {
    size_t end = t;
    // Tries the shortest run first and grows it one character at a time. The rest is tried only
    // after a character was taken, so an empty field never matches.
    while (end < text.size() && (k == '+' ? isDigit(text[end]) : text[end] != '\t' && text[end] != '\r' && text[end] != '\n')) {
      ++end;
      if (matchFrom(text, end, shape, s + 1)) return true;
    }
    return false;
  }
  return t < text.size() && text[t] == k && matchFrom(text, t + 1, shape, s + 1);
}

}  // namespace

bool MatchesShape(const std::string& text, const std::string& shape) { return matchFrom(text, 0, shape, 0); }

// Gives the first line that holds the marker, without its line feed, or "" if there is none. In
// "ab\ncd\nef" the marker "d" is at 4, the line feeds around it at 2 and 5, so two characters from
// 3 are returned: "cd".
std::string LineWith(const std::string& log, const std::string& marker) {
  const size_t at = log.find(marker);
  if (at == std::string::npos) return "";
  const size_t start = log.rfind('\n', at);
  const size_t end = log.find('\n', at);
  return log.substr(start == std::string::npos ? 0 : start + 1,
                    end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
}

// Empty parts are kept, so n separators give n + 1 parts and column numbers stay right: "a,,b"
// gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// ---- programs ----

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  // Numbers the output files, so that a later run does not overwrite the output of an earlier one.
  static int counter = 0;
  return testsupport::RunProgram(argv, HomePath("program-output-" + std::to_string(++counter) + ".txt"), timeoutMs);
}

std::string AuthenticateNtlm(ImapConnection& connection, const std::string& tag, const std::string& user,
                             const std::string& password) {
  connection.send(tag + " AUTHENTICATE NTLM\r\n");
  std::string line = connection.readLine();
  // Anything but the bare prompt, such as a refusal, ends the exchange and goes to the caller as
  // it came.
  if (line != "+\r\n") return line;
  using namespace testsupport;
  connection.send(Base64(NtlmNegotiateMessage(kNtlmNegotiateNTLM | kNtlmUnicode | kNtlmRequestTarget)) + "\r\n");
  line = connection.readLine();
  // The length check also keeps size() - 4 below from wrapping around on a short line.
  if (line.rfind("+ ", 0) != 0 || line.size() < 4) return line;
  // Cuts the leading "+ " and the closing "\r\n": of the 8 characters in "+ QUJD\r\n" the 4 from
  // position 2 remain.
  const std::string challenge = Base64Decode(line.substr(2, line.size() - 4));
  connection.send(Base64(NtlmAnswer(challenge, user, password)) + "\r\n");
  return connection.readLine();
}

// Empties the work folder, so no mail or sync state of an earlier run is left, and returns the
// path of the configuration file. The caller's channel text goes last and can refer to the stores
// "remote" and "local" defined above it.
std::string WriteMbsyncConfig(const std::string& work, int port, const std::string& channel) {
  fs::remove_all(work);
  fs::create_directories(work + "/local");
  const std::string config = work + "/mbsyncrc";
  testsupport::WriteBytes(config, "IMAPAccount test\nHost 127.0.0.1\nPort " + std::to_string(port) + "\nUser " +
                                      kMailbox + "@" + kPostoffice + "\nPass " + kPassword +
                                      "\nSSLType None\nAuthMechs LOGIN\n\n"
                                      "IMAPStore remote\nAccount test\n\n"
                                      "MaildirStore local\nPath " + work + "/local/\nInbox " + work +
                                      "/local/INBOX\n\n" + channel);
  return config;
}

}  // namespace imaptest
