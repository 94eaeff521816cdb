// The console tests' installation, sessions and script runs.
#include "platform/console/tests/console_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/console/snapin_catalog.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace consoletest {
namespace {

using zv::reg::Hive;

// Gives the console tests a home directory of their own, a known registry content and two ways to
// send requests. resetInstallation rebuilds the registrations and the store; after that a Session
// answers requests inside the test process, while ScriptProgram forks the admin program and talks
// to it over two pipes. runScript builds on ScriptProgram but hands the requests over in a file.
// The reply helpers turn missing parts into plain values, so a wrong reply shows up as a failed
// comparison.
constexpr char kStoreKey[] = "SOFTWARE\\Zelvane\\Console Test";
constexpr char kAdministrationKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Administration";
// A reply of a loaded machine may take long; a hung program fails the test.
constexpr int kReplyTimeoutMs = 120000;

// No creation time is written, so readers of the record must supply one. A limit of -1 is stored
// as the DWORD 0xFFFFFFFF and becomes -1 again when cast back.
void saveMailbox(const std::string& po, const std::string& name, int32_t limit) {
  std::string key = std::string(kStoreKey) + "\\Postoffices\\" + po + "\\Mailboxes\\" + name;
  zv::reg::setDword(Hive::LocalMachine, key, "Limit", static_cast<uint32_t>(limit));
  zv::reg::setDword(Hive::LocalMachine, key, "Status", 1);
  zv::reg::setString(Hive::LocalMachine, key, "Password", "stored-" + name + "-secret");
  zv::reg::setString(Hive::LocalMachine, key, "Type", "USER");
}

}  // namespace

// The directory is made on the first call and lives until the process ends; later calls return the
// same root.
const std::string& installation() {
  static testsupport::TempHome home("console-tests", {"registry", "run", "logs", "config", "data"});
  return home.root();
}

bool resetInstallation(const Seed& seed, std::string* why) {
  installation();
  zv::reg::deleteKey(Hive::LocalMachine, zv::console::kConsoleKey);
  zv::reg::deleteKey(Hive::LocalMachine, kStoreKey);
  // This value lies outside the store key, so a limit set by an earlier test would survive the
  // deletion above.
  zv::reg::deleteValue(Hive::LocalMachine, kAdministrationKey, "Virtual List Limit");
  if (!zv::console::registerLibrary(CONSOLE_TEST_SNAPIN, why)) return false;
  if (!zv::console::registerLibrary(CONSOLE_TEST_EXTENSION, why)) return false;
  std::vector<std::string> names = seed.postoffices;
  if (seed.generatedInBig > 0) names.push_back("big");
  zv::reg::setValue(Hive::LocalMachine, kStoreKey, "Postoffices", zv::reg::Value::fromMultiString(names));
  for (const auto& po : names)
    zv::reg::setDword(Hive::LocalMachine, std::string(kStoreKey) + "\\Postoffices\\" + po, "Status", 1);
  auto setList = [](const std::string& po, const std::vector<std::string>& list) {
    zv::reg::setValue(Hive::LocalMachine, std::string(kStoreKey) + "\\Postoffices\\" + po, "Mailboxes",
                      zv::reg::Value::fromMultiString(list));
  };
  setList("Main", seed.mailboxes);
  int limit = 100;
  // With the default seed postmaster gets 1000 and alice 1900; bob gets -1 and does not advance
  // the counter.
  for (const auto& name : seed.mailboxes) saveMailbox("Main", name, name == "bob" ? -1 : (limit += 900));
  setList("company", {"sales"});
  saveMailbox("company", "sales", 20);
  if (seed.generatedInBig > 0)
    zv::reg::setDword(Hive::LocalMachine, std::string(kStoreKey) + "\\Postoffices\\big", "Generated Mailboxes",
                      static_cast<uint32_t>(seed.generatedInBig));
  if (seed.virtualListLimit >= 0)
    zv::reg::setDword(Hive::LocalMachine, kAdministrationKey, "Virtual List Limit",
                      static_cast<uint32_t>(seed.virtualListLimit));
  return true;
}

std::string storeText() { return zv::reg::exportRegText(Hive::LocalMachine, kStoreKey); }

Session::Session()
    : host_(std::make_unique<zv::console::ConsoleHost>()),
      dispatcher_(std::make_unique<zv::console::RequestDispatcher>(*host_)) {}

zv::Json Session::operator()(const std::string& request) {
  std::string why;
  auto parsed = zv::parseJson(request, &why);
  if (!parsed) {
    std::fprintf(stderr, "a test request is not JSON (%s): %s\n", why.c_str(), request.c_str());
    std::abort();
  }
  return dispatcher_->handle(*parsed);
}

ScriptProgram::ScriptProgram(const std::vector<std::string>& extraArgs) {
  installation();
  int in[2], out[2];
  // The copies made by dup2 do not carry the close-on-exec flag, so only descriptors 0 and 1 reach
  // the program. If it kept the write end of its own input, it would never see the end of that
  // input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    std::vector<std::string> args = {CONSOLE_ADMIN_PROGRAM, "script"};
    for (const auto& a : extraArgs) args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves the buffers and exit handlers copied from the
    // test process alone.
    _exit(127);
  }
  close(in[0]);
  // While this process held the write end, reading would not report the end of the output.
  close(out[1]);
  toProgram_ = in[1];
  fromProgram_ = out[0];
  // Writing to a program that has ended now fails with an error, which request() turns into an
  // empty reply, instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
}

ScriptProgram::~ScriptProgram() {
  if (pid_ > 0) {
    finish();
  }
}

// Returns one line without its newline, or an empty string at the end of the output or after the
// timeout. Bytes beyond the newline wait in buffer_ for the next call, while output_ keeps
// everything read.
std::string ScriptProgram::readLine() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  for (;;) {
    size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    if (fromProgram_ < 0) return {};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return {};
    pollfd p{fromProgram_, POLLIN, 0};
    // A timeout or an interrupting signal goes round again, where the time left is computed anew
    // from the fixed deadline.
    if (poll(&p, 1, left) <= 0) continue;
    char chunk[65536];
    ssize_t n = read(fromProgram_, chunk, sizeof chunk);
    if (n <= 0) {
      close(fromProgram_);
      fromProgram_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    output_.append(chunk, static_cast<size_t>(n));
  }
}

std::string ScriptProgram::request(const std::string& line) {
  std::string data = line + "\n";
  if (toProgram_ < 0 || !zv::path::writeAll(toProgram_, data)) return {};
  return readLine();
}

// Closing the input tells the program to end. Its output is drained before the wait, since a
// program blocked on a full pipe could not exit. A second call returns -1.
int ScriptProgram::finish() {
  if (pid_ <= 0) return -1;
  if (toProgram_ >= 0) close(toProgram_);
  toProgram_ = -1;
  while (fromProgram_ >= 0 && !readLine().empty()) {
  }
  int code = testsupport::WaitProgram(pid_, kReplyTimeoutMs);
  if (code < 0) code = testsupport::StopProgram(pid_, 5000);
  pid_ = -1;
  if (fromProgram_ >= 0) close(fromProgram_);
  fromProgram_ = -1;
  return code;
}

ScriptRun runScript(const std::string& input, const std::vector<std::string>& extraArgs) {
  // The process id in the name keeps test processes running side by side apart; the block below
  // closes the file before the program opens it.
  std::string file = installation() + "/script-" + std::to_string(getpid()) + ".jsonl";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << input;
  }
  std::vector<std::string> args = extraArgs;
  args.push_back(file);
  ScriptRun run;
  ScriptProgram program(args);
  run.exitCode = program.finish();
  run.output = program.output();
  size_t start = 0;
  // Splits at newlines and also keeps a last piece without one: "a\nb" gives two replies, "a\n"
  // gives one.
  while (start < run.output.size()) {
    size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    run.replies.push_back(run.output.substr(start, end - start));
    start = end + 1;
  }
  zv::path::removeFile(file);
  return run;
}

std::string text(const zv::Json* value) {
  if (!value) return "<missing>";
  if (value->kind == zv::Json::Kind::String) return value->text;
  return zv::writeJson(*value);
}

// A part starting with a digit indexes an array, any other names a member, as in "prompts.0.kind".
// The result points into value or to a static empty one, so with a temporary it holds only until
// the end of the full expression.
const zv::Json& at(const zv::Json& value, const std::string& dottedPath) {
  static const zv::Json missing;
  const zv::Json* at = &value;
  size_t start = 0;
  while (start <= dottedPath.size()) {
    size_t dot = dottedPath.find('.', start);
    std::string part = dottedPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!part.empty() && std::isdigit(static_cast<unsigned char>(part[0]))) {
      size_t index = std::stoul(part);
      if (at->kind != zv::Json::Kind::Array || index >= at->items.size()) return missing;
      at = &at->items[index];
    } else {
      at = at->member(part);
      if (!at) return missing;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return *at;
}

// A missing "ok", or one that is not a boolean, counts as false.
bool ok(const zv::Json& reply) {
  const zv::Json* value = reply.member("ok");
  return value && value->kind == zv::Json::Kind::Boolean && value->boolean;
}

}  // namespace consoletest
