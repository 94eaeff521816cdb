// The temporary installation, the zvpops process and the line client of the
// POP3 tests.
#include "services/pop/tests/pop_test_support.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/registry.h"
#include "testsupport/certificate.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace poptest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

// Set up while the program starts, before any code reads the variables.
testsupport::TempHome& installation() {
  return testsupport::ServiceTestInstallation("pop-tests", {"registry", "run", "logs", "certs", "config", "data"}, "POP_TESTS_KEEP");
}

// The comma expression drops the reference and keeps true, so initialising this constant is what
// makes the call before main. The order between source files is not fixed by the language: an
// initialiser elsewhere that needs the installation has to go through Home() and not count on this
// one having run.
const bool g_ready = (installation(), true);

std::string key(const std::string& relative) { return std::string(kRootKey) + "\\" + relative; }

}  // namespace

// The names ascend, so message number n of a listing is element n - 1 here. Each message serves a
// case of its own: lines that begin with dots, four body lines for TOP to cut, and a last line
// without CRLF. Tests spell out parts of these texts, so a change here has to be made there too.
const std::vector<Message>& KnownMessages() {
  static const std::vector<Message> messages = {
      {"0A1B2C3D4E5F60718293A4B5C6D7E8F9.MAI",
       "From: Bob <bob@example.test>\r\nSubject: dots\r\n\r\nFirst line\r\n.A line that begins with a dot\r\n"
       "..two dots\r\nLast line\r\n"},
      {"1F2E3D4C5B6A79881726354453627180.MAI",
       "From: Carol <carol@example.test>\r\nSubject: lines\r\n\r\nbody 1\r\nbody 2\r\nbody 3\r\nbody 4\r\n"},
      {"2B4D6F8091A3C5E7092B4D6F8091A3C5.MAI", "Subject: no line end\r\n\r\nThe last line has no CRLF"},
  };
  return messages;
}

// Cuts at the first dot, so "0A1B2C3D4E5F60718293A4B5C6D7E8F9.MAI" gives the 32 characters before
// it. A name without a dot comes back whole.
std::string UniqueId(const Message& message) { return message.name.substr(0, message.name.find('.')); }

const std::string& Home() { return installation().root(); }
std::string HomePath(const std::string& relative) { return Home() + "/" + relative; }
std::string LogDirectory() { return HomePath("logs"); }
std::string ConfigDirectory() { return HomePath("config"); }
std::string MailboxPath(const std::string& mailbox) {
  return HomePath("data/POSTOFFICES/") + kPostoffice + "/MAILROOT/" + mailbox;
}
std::string InboxPath(const std::string& mailbox) { return MailboxPath(mailbox) + "/INBOX"; }

void SetDword(const std::string& k, const std::string& name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, k, name, value);
}
void SetString(const std::string& k, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, k, name, value);
}
void SetPopDword(const std::string& name, unsigned value) { SetDword(kPopKey, name, value); }
void SetPopString(const std::string& name, const std::string& value) { SetString(kPopKey, name, value); }

// A test makes its own settings after this call, because values set earlier are replaced or lost.
// The server has to be started after both.
void ResetConfiguration() {
  std::error_code ignored;
  // The temporary installation first: the key below is its own, never the
  // default installation's.
  Home();
  zv::reg::deleteKey(Hive::LocalMachine, kRootKey);
  // "certs" is not in the list, so a certificate from MakeCertificate survives a reset. A failed
  // removal is ignored, but create_directories throws when a folder cannot be made.
  for (const char* folder : {"config", "data", "logs"}) {
    fs::remove_all(HomePath(folder), ignored);
    fs::create_directories(HomePath(folder));
  }
  // The build's libraries, in the folder the service is told is its
  // application directory.
  testsupport::LinkLibraries(HomePath("app"), {ZV_APP_DIR});
  SetString(kRootKey, "Application Directory", HomePath("app"));
  SetString(kRootKey, "Configuration Directory", ConfigDirectory());
  SetString(kRootKey, "Data Directory", HomePath("data"));
  SetString(kRootKey, "Activity Log Directory", LogDirectory());
  SetString(key("Security"), "Default SSL Certificate", kCertificateSubject);
  const struct {
    const char* area;
    const char* backend;
  } providers[] = {
      {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
      {"Providers\\Authentication", "ZVAIAUTD.DLL"},
      {"Providers\\System", "ZVAISOTD.DLL"},
      {"Providers\\Address Map", "ZVAIAMTD.DLL"},
      {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
  };
  for (const auto& p : providers) testsupport::SelectProvider(key(p.area), p.backend);

  WriteFile(ConfigDirectory() + "/POSTOFFICE.TAB", std::string(kPostoffice) + "\t1\t" + kPostoffice);
  WriteFile(ConfigDirectory() + "/POSTOFFICES/" + kPostoffice + "/MAILBOX.TAB",
            "alice\t1\t0\t0\t\r\nbob\t1\t0\t0\t\r\ncarol\t1\t0\t0\t");
  // Bob has 0 in the second field and carol an empty password field, yet both have a mailbox and
  // an Inbox folder. A refused login for either therefore comes from this table and not from a
  // missing mailbox.
  WriteFile(ConfigDirectory() + "/AUTH.TAB",
            std::string(kUser) + "\t1\t" + kPassword + "\t" + kPostoffice + "\tUSER\tAlice\r\n" +
                "bob@example.test\t0\tbobpass\texample.test\tUSER\tDisabled\r\n" +
                "carol@example.test\t1\t\texample.test\tUSER\tNo password");
  WriteFile(ConfigDirectory() + "/POP-ACCESS.TAB", "127.0.0.1\t1\tCONNECT\t");
  for (const char* mailbox : {"alice", "bob", "carol"}) fs::create_directories(InboxPath(mailbox));
  // InboxPath() without an argument is alice's; the Inboxes of bob and carol stay empty.
  for (const Message& m : KnownMessages()) WriteFile(InboxPath() + "/" + m.name, m.bytes);

  SetPopString("Inbound Server Bindings", "127.0.0.1");
  SetPopString("Debug Log File Directory", LogDirectory());
  SetPopString("Activity Log Directory", LogDirectory());
  SetPopString("W3C Logging Directory", LogDirectory());
  // PopServer::start looks for its line in the debug log, so a test that turns this log off cannot
  // use start() to wait for the port.
  SetPopDword("Debug Enabled", 1);
  SetPopDword("Activity Log Enabled", 1);
  SetPopDword("W3C Logging Enabled", 1);
  SetPopDword("W3C Logging Rollover Frequency", 4);
  SetPopString("Extensions", "CRAM-MD5");
  // Tests that fail logins on purpose do not wait; the brake tests set it.
  SetPopDword("Failed Login Delay", 0);
}

void MakeCertificate() {
  // The .pem file alone decides; the key file is not looked at. Later calls in the same
  // installation keep the first certificate.
  if (fs::exists(HomePath("certs/pop-test.pem"))) return;
  testsupport::MakeSelfSignedCertificate(HomePath("certs/pop-test.pem"), HomePath("certs/pop-test.key"),
                                         kCertificateSubject);
}

// Compares names, not file times: the greatest matching name wins, which is the newest file as
// long as the part after the prefix sorts by date. The result is a full path, or empty when
// nothing matches or the folder cannot be opened.
std::string LogFile(const std::string& prefix) {
  std::string found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(LogDirectory(), ignored)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match only at the start of the name. The found value holds a path,
    // so its file name is taken out again before the two are compared.
    if (name.rfind(prefix, 0) == 0 && (found.empty() || name > fs::path(found).filename().string()))
      found = entry.path().string();
  }
  return found;
}

// Directory order is unspecified, hence the sort: tests compare the result with a fixed list. The
// suffix is case-sensitive and needs something before it, so ".MAI" alone is left out, as are
// files such as "_DIRSIZE.TMP". A missing folder gives an empty list.
std::vector<std::string> InboxFiles(const std::string& mailbox) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(InboxPath(mailbox), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".MAI") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- the service process ----

PopServer::PopServer() : process_(std::string(ZV_APP_DIR) + "/zvpops", Home()) {}

PopServer::~PopServer() = default;

bool PopServer::start() {
  port_ = FreePort();
  // The port has to be in the registry before the process starts. Each start picks a port anew, so
  // callers ask port() after start() and do not keep an older value.
  SetPopDword("Listen Port", static_cast<unsigned>(port_));
  // Said once the port listens; a probe connection would add a session to the logs.
  const std::string bound = "Service bound to IP Address (127.0.0.1) on port (" + std::to_string(port_) + ").";
  return process_.startUntil([&] {
    // Looked up again on each try, since the file may not exist until the service has written to
    // it.
    const std::string debug = LogFile("POP-Debug-");
    return !debug.empty() && ReadFile(debug).find(bound) != std::string::npos;
  });
}

int PopServer::stop(int timeoutMs) { return process_.stop(timeoutMs); }


// ---- the client ----

std::string PopClient::command(const std::string& text) {
  // An empty string means that no reply came; a real reply has at least its line end.
  if (!send(text + "\r\n")) return "";
  return readLine();
}

// An empty read ends the loop as well, so a reply that breaks off comes back without its ".\r\n"
// and fails a comparison with the full text. Dot-stuffing is left in place.
std::vector<std::string> PopClient::multiLine(const std::string& text) {
  std::vector<std::string> lines;
  if (!send(text + "\r\n")) return lines;
  for (;;) {
    std::string line = readLine();
    if (line.empty()) return lines;
    lines.push_back(line);
    // "-ERR" counts only in the first line, because a message may contain a line that begins so. A
    // message line of a single dot arrives as "..\r\n" and is not taken for the terminator.
    if (line == ".\r\n" || (lines.size() == 1 && line.rfind("-ERR", 0) == 0)) return lines;
  }
}

// The greeting has to be read before the first command, or each later reply would be taken for the
// one before it. The first unexpected reply ends the attempt without closing the connection here.
bool LogIn(PopClient& client, int port) {
  if (!client.connect(port)) return false;
  if (client.readLine().rfind("+OK", 0) != 0) return false;
  if (client.command(std::string("USER ") + kUser) != "+OK\r\n") return false;
  return client.command(std::string("PASS ") + kPassword) == "+OK\r\n";
}

// ---- digests and encodings ----

bool IsChallengeText(const std::string& text, long pid) {
  if (text.size() < 6 || text.front() != '<' || text.back() != '>') return false;
  const size_t dot = text.find('.');
  const size_t at = text.find('@');
  if (dot == std::string::npos || at == std::string::npos || dot < 2 || at < dot + 2 || at + 2 > text.size() - 1)
    return false;
  // Checks the half-open range from..to. For "<12.34@h>" the calls cover 1 to 3, "12", and 4 to 6,
  // "34". The cast is needed because isdigit is undefined for negative char values.
  auto digits = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  if (!digits(1, dot) || !digits(dot + 1, at) || text.find('>') != text.size() - 1) return false;
  // The comparison is on text, so "012" does not match process 12.
  return pid == 0 || text.substr(1, dot - 1) == std::to_string(pid);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  // Gives each run an output file of its own, numbered from 1. The counter has no lock, so calls
  // must not overlap on several threads.
  static int counter = 0;
  return testsupport::RunProgram(argv, HomePath("program-output-" + std::to_string(++counter) + ".txt"), timeoutMs);
}

}  // namespace poptest
