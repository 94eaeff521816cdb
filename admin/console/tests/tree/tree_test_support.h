// The console tree tests' installation: the default configuration of
// zvsetup in a temporary home (the automation classes and the console
// registered from the application directory), a fresh store for each test,
// a builder that seeds records through the automation objects and files
// into the folders, and request helpers.
#pragma once

#include <string>
#include <vector>

#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"

namespace treetest {

using consoletest::at;
using consoletest::ok;
using consoletest::text;
using zv::Json;

// The installation (made once, before the first test).
const std::string& home();

// The folders of the store a test starts with (all empty).
struct Store {
  std::string root, config, mail, queues, badMail, quarantine, debugLogs, inbound;
};
// Points the configuration at new, empty folders; the registry settings of
// the console (virtual list limit, display method) are removed.
const Store& freshStore();
const Store& store();

// Records through the automation objects of host ("" this machine).
class Builder {
 public:
  explicit Builder(std::string host = "") : host_(std::move(host)) {}
  Builder& postoffice(const std::string& name, int status = 1);
  Builder& mailbox(const std::string& postoffice, const std::string& name, int limit = -1, int status = 1,
                   const std::string& redirect = "", int redirectStatus = 0);
  Builder& domain(const std::string& postoffice, const std::string& name, int status = 1);
  Builder& group(const std::string& postoffice, const std::string& name, int status = 1);
  Builder& member(const std::string& postoffice, const std::string& group, const std::string& address);
  Builder& directory(const std::string& postoffice, const std::string& displayName, const std::string& address);
  Builder& addressMap(const std::string& postoffice, const std::string& source, const std::string& destination);
  Builder& option(const std::string& postoffice, const std::string& mailbox, const std::string& name,
                  const std::string& value);
  Builder& server(const std::string& name);

 private:
  std::string host_;
};

// A queue item: <folder>/<name> and, unless message is null, <folder>/messages/<name>.
void queueItem(const std::string& folder, const std::string& name, const std::string& command,
               const char* message);
// A file with bytes, its folder made.
void writeFile(const std::string& path, const std::string& bytes);

// The console in this process, spoken to in requests.
class Console {
 public:
  Json operator()(const std::string& request) { return session_(request); }
  consoletest::Session& session() { return session_; }

 private:
  consoletest::Session session_;
};

// A JSON path of display names below "Zelvane Management".
std::string path(const std::vector<std::string>& below);
// The same below the machine node ("Post Offices", ...).
std::string machinePath(const std::vector<std::string>& below);
// The cells of column n (from 0) of a select reply's rows.
std::vector<std::string> column(const Json& reply, size_t n = 0);
// The texts of the prompts of a reply.
std::vector<std::string> promptTexts(const Json& reply);
// The texts of the prompts after the "Service Control" dialog, which Start
// and Stop show first and which, driven by its timer, is reported with no
// answer (a failed expectation when it is not).
std::vector<std::string> afterServiceControl(const Json& reply);
// A menu reply as "name:enabled" (or "name:inactive"), in order.
std::vector<std::string> menuStates(const Json& reply);
// The JSON text of a string.
std::string quoted(const std::string& text);

}  // namespace treetest
