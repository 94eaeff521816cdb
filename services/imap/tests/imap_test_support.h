// What the IMAP tests share: one temporary installation for the test program
// (ZELVANE_HOME, ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG point
// into it before anything reads them), an application folder holding the
// service's provider libraries, a configuration with a postoffice, a mailbox
// and a login, a zvimaps -debug process on free loopback ports, and an IMAP
// client over a plain or TLS socket.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "testsupport/encodings.h"
#include "testsupport/files.h"
#include "testsupport/line_client.h"
#include "testsupport/processes.h"
#include "testsupport/service_process.h"

namespace imaptest {

using testsupport::Base64;
using testsupport::Base64Decode;
using testsupport::FilesBelow;
using testsupport::FreePort;
using testsupport::HmacMd5Hex;
using testsupport::ProgramResult;
using testsupport::WaitFor;

constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
constexpr const char* kPostoffice = "example.test";
constexpr const char* kMailbox = "alice";
constexpr const char* kPassword = "s3cr3t-Pa55";
constexpr const char* kCertificateSubject = "imap.test.zelvane";

const std::string& Home();
std::string HomePath(const std::string& relative);
std::string LogDirectory();     // where the service writes its three logs
std::string MailRoot();         // <home>/data/POSTOFFICES
// The test mailbox's folder, and the LOGIN command of its owner.
inline std::string MailboxDirectory() { return MailRoot() + "/" + kPostoffice + "/MAILROOT/" + kMailbox; }
inline const std::string kAliceLogin = std::string("LOGIN ") + kMailbox + "@" + kPostoffice + " " + kPassword;
// Removes the mailbox's folder. A session of the last test may still be
// ending (its registry lock comes and goes): the removal is tried again
// until it goes through; false when it never does.
bool RemoveMailboxDirectory();

// The configuration every server starts from: folders, providers, the
// postoffice, the mailbox, the login (and any extra AUTH.TAB lines), a
// self-signed certificate in the store folder, and the IMAP key emptied.
void ResetConfiguration(const std::vector<std::string>& extraLogins = {});
void SetImapDword(const std::string& name, unsigned value);
void SetImapString(const std::string& name, const std::string& value);
void SetDword(const std::string& key, const std::string& name, unsigned value);
void SetString(const std::string& key, const std::string& name, const std::string& value);

// The logins beside alice@example.test that the tests use: a disabled one,
// one without a password, one on a disabled postoffice, one with quote and
// backslash characters, and carol, whose mail folder does not exist yet.
std::vector<std::string> StandardLogins();
constexpr const char* kQuoteUser = "q\"uote@example.test";
constexpr const char* kQuotePassword = "pa\\ss\"word";
constexpr const char* kCarolPassword = "two words";


class ImapServer {
 public:
  ImapServer();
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
  pid_t pid() const { return process_.pid(); }
  std::string output() const { return process_.output(); }

 private:
  testsupport::ServiceProcess process_;
};

// The service's start routine on a thread of this process (as a console
// program runs it), ended by its stop routine: by stop(), or on any way out
// of the test, so that a failed check does not leave the thread running.
class InProcessService {
 public:
  InProcessService();
  ~InProcessService() { stop(); }
  InProcessService(const InProcessService&) = delete;
  InProcessService& operator=(const InProcessService&) = delete;

  // Stops the service and waits until its start routine has returned.
  void stop();
  bool returned() const { return returned_.load(); }

 private:
  std::atomic<bool> returned_{false};
  std::thread thread_;
};

// A free port, made the service's "Listen Port".
int ListenOnFreePort();
// A test suite's shared server: stopped (it must exit 0) and forgotten.
void StopSuiteServer(ImapServer*& server);

class ImapConnection : public testsupport::LineClient {
 public:
  // Sends "<tag> <text>\r\n" and returns every line up to and including the
  // one that starts with the tag; a line that takes longer than lineWaitMs
  // ends the reply.
  std::vector<std::string> command(const std::string& tag, const std::string& text, int lineWaitMs = 60000);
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

// AUTHENTICATE NTLM through the tests' NTLM client: the tagged reply, or the
// line that ended the exchange before its last step.
std::string AuthenticateNtlm(ImapConnection& connection, const std::string& tag, const std::string& user,
                             const std::string& password);

// The tagged line of a response, "" when there is none.
std::string LastLine(const std::vector<std::string>& lines);

inline std::string ReadFile(const std::string& path) { return testsupport::ReadBytes(path); }

// Runs a program to its end with its output captured.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 30000);
// mbsync's folder work (emptied, with a local Maildir below "local") and its
// configuration: the test mailbox on port as the far store, the Maildir as
// the near one, then the channel lines given. Returns the configuration file.
std::string WriteMbsyncConfig(const std::string& work, int port, const std::string& channel);

}  // namespace imaptest
