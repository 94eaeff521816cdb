// What the console tests and the benchmark share: an installation of their
// own with the test console and its extension registered (their own
// DllRegisterServer, through the platform loader), the test console's store
// seeded, a session driven by requests in this process, and zelvane-admin
// script run as a child.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console/console_host.h"
#include "platform/console/request_dispatcher.h"
#include "platform/json_text.h"

namespace consoletest {

// Makes the installation (once; before anything reads ZELVANE_HOME).
const std::string& installation();

struct Seed {
  std::vector<std::string> postoffices = {"Main", "company"};
  // Mailboxes of Main (company gets "sales").
  std::vector<std::string> mailboxes = {"postmaster", "alice", "bob"};
  int generatedInBig = 0;  // a postoffice "big" with this many generated mailboxes
  int virtualListLimit = -1;  // -1: not set (500)
};
// Empties the test console's store and registrations, registers both
// libraries again and writes the seed. False with why when registering fails.
bool resetInstallation(const Seed& seed, std::string* why = nullptr);
// The registry text of the test console's store (to compare before and after).
std::string storeText();

// A session in this process: requests as JSON text, replies parsed.
class Session {
 public:
  Session();
  zv::Json operator()(const std::string& request);
  zv::console::ConsoleHost& host() { return *host_; }

 private:
  std::unique_ptr<zv::console::ConsoleHost> host_;
  std::unique_ptr<zv::console::RequestDispatcher> dispatcher_;
};

// zelvane-admin script as a child: one request line in, one reply line out.
class ScriptProgram {
 public:
  explicit ScriptProgram(const std::vector<std::string>& extraArgs = {});
  ~ScriptProgram();
  ScriptProgram(const ScriptProgram&) = delete;
  ScriptProgram& operator=(const ScriptProgram&) = delete;

  // The reply line ("" when the program ended).
  std::string request(const std::string& line);
  // Closes its input and waits for its exit code.
  int finish();
  // Every byte the program wrote to standard output.
  const std::string& output() const { return output_; }

 private:
  std::string readLine();
  pid_t pid_ = -1;
  int toProgram_ = -1;
  int fromProgram_ = -1;
  std::string buffer_;
  std::string output_;
};

// Runs zelvane-admin script over the whole input at once.
struct ScriptRun {
  int exitCode = -1;
  std::vector<std::string> replies;
  std::string output;
};
ScriptRun runScript(const std::string& input, const std::vector<std::string>& extraArgs = {});

// Reply helpers.
std::string text(const zv::Json* value);
const zv::Json& at(const zv::Json& value, const std::string& dottedPath);
bool ok(const zv::Json& reply);

}  // namespace consoletest
