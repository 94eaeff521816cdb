// What the POP3 tests share: one temporary installation for the test program
// (ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG
// point into it before anything reads them), a configuration with a
// postoffice, logins and a mailbox holding known message files, a
// `zvpops -debug` process on a free loopback port, and a line client.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace poptest {

constexpr const char* kPopKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";
constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kAuthKey = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";
constexpr const char* kPostoffice = "example.test";
constexpr const char* kUser = "alice@example.test";
constexpr const char* kPassword = "s3cr3t-Pa55";
constexpr const char* kCertificateSubject = "pop.test.zelvane";

// The known messages of alice's Inbox, in listing order.
struct Message {
  std::string name;
  std::string bytes;
};
const std::vector<Message>& KnownMessages();
std::string UniqueId(const Message& message);

const std::string& Home();
std::string HomePath(const std::string& relative);
std::string LogDirectory();
std::string ConfigDirectory();
std::string InboxPath(const std::string& mailbox = "alice");
std::string MailboxPath(const std::string& mailbox = "alice");

// The configuration every server starts from: folders, providers, the
// postoffice, the logins (alice; bob, disabled; carol, without password),
// the mailboxes with alice's known messages, access for 127.0.0.1, the POP
// key with loopback bindings, all three logs in file mode and CRAM-MD5.
void ResetConfiguration();
void SetPopDword(const std::string& name, unsigned value);
void SetPopString(const std::string& name, const std::string& value);
void SetDword(const std::string& key, const std::string& name, unsigned value);
void SetString(const std::string& key, const std::string& name, const std::string& value);
// A self-signed certificate for kCertificateSubject in the store folder.
void MakeCertificate();

int FreePort();

class PopServer {
 public:
  PopServer() = default;
  ~PopServer();
  PopServer(const PopServer&) = delete;
  PopServer& operator=(const PopServer&) = delete;

  // Starts zvpops -debug on a free port ("Listen Port") and waits until it
  // has bound it (its debug log says so).
  bool start();
  // SIGTERM and wait; the exit code, or -1 when it did not end in time.
  int stop(int timeoutMs = 10000);
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string output() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string outputFile_;
};

class PopClient {
 public:
  PopClient();
  ~PopClient();
  PopClient(const PopClient&) = delete;
  PopClient& operator=(const PopClient&) = delete;

  bool connect(int port, const char* address = "127.0.0.1");
  // One line with its CRLF; "" on time-out or close.
  std::string readLine(int timeoutMs = 5000);
  bool send(const std::string& data);
  // Sends "<text>\r\n" and reads one line.
  std::string command(const std::string& text);
  // Sends "<text>\r\n" and reads up to and including the line ".\r\n"
  // (or a single "-ERR" line); the lines with their CRLF.
  std::vector<std::string> multiLine(const std::string& text);
  // Everything received until the server closes (or the time passes).
  std::string readAll(int timeoutMs = 5000);
  // True when the server closed the connection within the time.
  bool closedWithin(int timeoutMs);
  void close();

 private:
  int fd_ = -1;
  std::string pending_;
};

// Connects, reads the greeting and logs alice in with USER and PASS.
bool LogIn(PopClient& client, int port);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// The newest file of the log folder whose name begins with prefix.
std::string LogFile(const std::string& prefix);
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs);
// The message files (*.MAI) of an Inbox, sorted.
std::vector<std::string> InboxFiles(const std::string& mailbox = "alice");

// True for "<digits.digits@host>" (the APOP timestamp and CRAM-MD5
// challenge); pid, when not 0, must be the first number.
bool IsChallengeText(const std::string& text, long pid = 0);

std::string Md5Hex(const std::string& text);
std::string HmacMd5Hex(const std::string& key, const std::string& text);
std::string Base64(const std::string& bytes);
std::string Base64Decode(const std::string& text);

struct ProgramResult {
  int exitCode = -1;
  std::string output;
};
// Runs a program to its end with its output (and error output) captured.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 30000);

}  // namespace poptest
