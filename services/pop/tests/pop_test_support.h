// What the POP3 tests share: one temporary installation for the test program
// (ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG
// point into it before anything reads them), a configuration with a
// postoffice, logins and a mailbox holding known message files, a
// `zvpops -debug` process on a free loopback port, and a line client.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/encodings.h"
#include "testsupport/files.h"
#include "testsupport/line_client.h"
#include "testsupport/service_process.h"
#include "testsupport/processes.h"
#include "common/base64.h"

namespace poptest {

using testsupport::Base64;
using testsupport::Base64Decode;
using testsupport::FreePort;
using testsupport::HmacMd5Hex;
using testsupport::Md5Hex;
using testsupport::ProgramResult;
using testsupport::WaitFor;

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

class PopServer {
 public:
  PopServer();
  ~PopServer();
  PopServer(const PopServer&) = delete;
  PopServer& operator=(const PopServer&) = delete;

  // Starts zvpops -debug on a free port ("Listen Port") and waits until it
  // has bound it (its debug log says so).
  bool start();
  // SIGTERM and wait; the exit code, or -1 when it did not end in time.
  int stop(int timeoutMs = 10000);
  int port() const { return port_; }
  pid_t pid() const { return process_.pid(); }
  std::string output() const { return process_.output(); }

 private:
  testsupport::ServiceProcess process_;
  int port_ = 0;
};

class PopClient : public testsupport::LineClient {
 public:
  bool connect(int port, const char* address = "127.0.0.1") { return LineClient::connect(port, false, address); }
  // Sends "<text>\r\n" and reads one line.
  std::string command(const std::string& text);
  // Sends "<text>\r\n" and reads up to and including the line ".\r\n"
  // (or a single "-ERR" line); the lines with their CRLF.
  std::vector<std::string> multiLine(const std::string& text);
};

// Connects, reads the greeting and logs alice in with USER and PASS.
bool LogIn(PopClient& client, int port);

inline std::string ReadFile(const std::string& path) { return testsupport::ReadBytes(path); }
inline void WriteFile(const std::string& path, const std::string& text) { testsupport::WriteBytes(path, text); }
// The newest file of the log folder whose name begins with prefix.
std::string LogFile(const std::string& prefix);
// The message files (*.MAI) of an Inbox, sorted.
std::vector<std::string> InboxFiles(const std::string& mailbox = "alice");

// True for "<digits.digits@host>" (the APOP timestamp and CRAM-MD5
// challenge); pid, when not 0, must be the first number.
bool IsChallengeText(const std::string& text, long pid = 0);

// Runs a program to its end with its output (and error output) captured.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 30000);

}  // namespace poptest
