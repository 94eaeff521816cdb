// What the IMAP tests share: one temporary installation for the test program
// (ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG point
// into it before anything reads them), an application folder holding the
// service's provider libraries, a configuration with a postoffice, a mailbox
// and a login, a zvimaps -debug process on free loopback ports, and an IMAP
// client over a plain or TLS socket.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaptest {

constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
constexpr const char* kPostoffice = "example.test";
constexpr const char* kMailbox = "alice";
constexpr const char* kPassword = "s3cr3t-Pa55";
constexpr const char* kCertificateSubject = "imap.test.zelvane";

const std::string& Home();
std::string HomePath(const std::string& relative);
std::string LogDirectory();     // where the service writes its three logs
std::string MailRoot();         // <home>/data/POSTOFFICES

// The configuration every server starts from: folders, providers, the
// postoffice, the mailbox, the login (and any extra AUTH.TAB lines), a
// self-signed certificate in the store folder, and the IMAP key emptied.
void ResetConfiguration(const std::vector<std::string>& extraLogins = {});
void SetImapDword(const std::string& name, unsigned value);
void SetImapString(const std::string& name, const std::string& value);
void SetDword(const std::string& key, const std::string& name, unsigned value);
void SetString(const std::string& key, const std::string& name, const std::string& value);

int FreePort();

// The logins beside alice@example.test that the tests use: a disabled one,
// one without a password, one on a disabled postoffice, one with quote and
// backslash characters, and carol, whose mail folder does not exist yet.
std::vector<std::string> StandardLogins();
constexpr const char* kQuoteUser = "q\"uote@example.test";
constexpr const char* kQuotePassword = "pa\\ss\"word";
constexpr const char* kCarolPassword = "two words";


class ImapServer {
 public:
  ImapServer() = default;
  ~ImapServer();
  ImapServer(const ImapServer&) = delete;
  ImapServer& operator=(const ImapServer&) = delete;

  // Starts zvimaps -debug on the main port (and the alternate port when the
  // configuration enables it) and waits until the given port accepts.
  bool start(int waitPort);
  // Starts it and waits until ready() holds.
  bool startUntil(const std::function<bool()>& ready);
  // SIGTERM and wait; the exit code, or -1 when it did not end in time.
  int stop(int timeoutMs = 10000);
  pid_t pid() const { return pid_; }
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::string outputFile_;
};

class ImapConnection {
 public:
  ImapConnection();
  ~ImapConnection();
  ImapConnection(const ImapConnection&) = delete;
  ImapConnection& operator=(const ImapConnection&) = delete;

  bool connect(int port, bool tls = false);
  // One line with its CRLF; "" on time-out or close.
  std::string readLine(int timeoutMs = 5000);
  bool send(const std::string& data);
  // Sends "<tag> <text>\r\n" and returns every line up to and including the
  // one that starts with the tag.
  std::vector<std::string> command(const std::string& tag, const std::string& text);
  // True when the server closed the connection within the time.
  bool closedWithin(int timeoutMs);
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Connects and reads the greeting; retries while the server still counts a
// session that just ended (with a session limit). "" when never greeted.
std::string ConnectGreeted(ImapConnection& connection, int port, bool tls = false);

// True when text has the shape: in the shape "#" stands for one digit, "+"
// for one or more digits, "*" for one or more characters other than a TAB or
// a line end; everything else stands for itself.
bool MatchesShape(const std::string& text, const std::string& shape);
// The line of a log that contains the marker, "" when none.
std::string LineWith(const std::string& log, const std::string& marker);
std::vector<std::string> SplitText(const std::string& text, char separator);

// The tagged line of a response, "" when there is none.
std::string LastLine(const std::vector<std::string>& lines);

std::string Base64(const std::string& bytes);
std::string Base64Decode(const std::string& text);
std::string HmacMd5Hex(const std::string& key, const std::string& text);

std::string ReadFile(const std::string& path);
// The contents of every regular file below the folder, by path.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder);
// Waits until the predicate holds (polling), false on time-out.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs);

// Runs a program to its end with its output captured.
struct ProgramResult {
  int exitCode = -1;
  std::string output;
};
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 30000);

}  // namespace imaptest
