// The automation tests' installation and script host.
#include "automation/tests/script_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace automationtest {
namespace {

namespace fs = std::filesystem;
using zv::automation::Json;

// A function-local static makes the folder at the first use and keeps it until the program ends,
// so the helpers below share one folder.
testsupport::TempHome& home() {
  static testsupport::TempHome folder("automation-tests", {"registry", "run", "logs", "host-bin", "empty"});
  return folder;
}

// The copy is made once per test program; the execute right is set explicitly because the child
// execs this file.
std::string hostProgram() {
  static const std::string path = [] {
    std::string copy = home().path("host-bin/autohost");
    fs::copy_file(ZV_APP_DIR "/autohost", copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all);
    return copy;
  }();
  return path;
}

// The static runs the lambda once and remembers its result: after a failed registration later
// calls fail too, without another attempt.
void registerClassesOnce() {
  static const bool done = [] {
    for (const char* component : {"ZVAOPO.so", "ZVAOSM.so", "ZVAOLS.so", "ZVAOMF.so", "ZVAOSO.so"}) {
      std::string file = std::string(ZV_APP_DIR) + "/" + component;
      void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      EXPECT_NE(library, nullptr) << dlerror();
      if (library == nullptr) return false;
      auto registerServer = reinterpret_cast<int32_t (*)()>(dlsym(library, "DllRegisterServer"));
      EXPECT_NE(registerServer, nullptr);
      if (registerServer == nullptr || registerServer() != 0) return false;
    }
    return true;
  }();
  ASSERT_TRUE(done);
}

int probeCounter = 0;

const Json* errorOf(const Json& reply) { return reply.member("error"); }

}  // namespace

const std::string& installation() { return home().root(); }

void useApplicationDirectory(const std::string& folder) {
  // The folder has to exist before the components write their classes and the value below goes
  // into the registry.
  installation();
  registerClassesOnce();
  if (folder.empty()) {
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kRootKey, "Application Directory");
  } else {
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, kRootKey, "Application Directory", folder));
  }
}

std::string freshProbeLog() {
  std::string path = home().path("probe-" + std::to_string(getpid()) + "-" + std::to_string(++probeCounter) + ".log");
  testsupport::WriteBytes(path, "");
  return path;
}

std::vector<std::string> probeLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::ReadBytes(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ScriptHost::ScriptHost(Environment environment,
                       const std::string& workingDirectory) {
  // Resolved before the fork, so the copying happens in the parent and the child only has to exec.
  std::string program = hostProgram();
  int in[2], out[2];
  // Close-on-exec leaves the host only the two descriptors made by dup2, which do not inherit the
  // flag. Otherwise it would hold a write end of its own input and never see it end. On failure
  // the descriptors stay -1 and request returns an empty reply.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    execl(program.c_str(), "autohost", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop the child's ends: while it held out[1] itself, a read after the host's
  // end would block instead of returning 0.
  close(in[0]);
  close(out[1]);
  toHost_ = in[1];
  fromHost_ = out[0];
}

ScriptHost::~ScriptHost() {
  // Closing the input first lets the host see its end; the wait below has no time limit.
  if (toHost_ >= 0) close(toHost_);
  if (fromHost_ >= 0) close(fromHost_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string ScriptHost::request(const std::string& line) {
  std::string text = line + "\n";
  // Writing to a host that has ended would otherwise kill the test program; ignored, the signal
  // turns into a failed write and an empty reply.
  signal(SIGPIPE, SIG_IGN);
  if (write(toHost_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
  for (;;) {
    // The buffer is searched before reading, since one read may bring more than a line: of ok,
    // newline, ne the first part is returned and ne waits in pending_.
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return reply;
    }
    char chunk[4096];
    ssize_t n = read(fromHost_, chunk, sizeof chunk);
    if (n <= 0) return {};
    pending_.append(chunk, static_cast<size_t>(n));
  }
}

Json ScriptHost::requestJson(const std::string& line) {
  std::string reply = request(line);
  auto parsed = zv::automation::parseJson(reply);
  EXPECT_TRUE(parsed.has_value()) << "reply: " << reply;
  // An unreadable reply is recorded as a failure and the test goes on with a default value.
  return parsed ? *parsed : Json();
}

int64_t ScriptHost::create(const std::string& progId) {
  Json reply = requestJson("{\"op\":\"create\",\"progid\":" + jsonText(progId) + "}");
  const Json* id = reply.member("object");
  return id != nullptr ? id->integer : -1;
}

// valueJson goes into the request unquoted: 1 is sent as a number, and a text must come through
// jsonText.
Json ScriptHost::put(int64_t object, const std::string& name, const std::string& valueJson) {
  return requestJson("{\"op\":\"put\",\"object\":" + std::to_string(object) + ",\"name\":" + jsonText(name) +
                     ",\"value\":" + valueJson + "}");
}

Json ScriptHost::get(int64_t object, const std::string& name) {
  return requestJson("{\"op\":\"get\",\"object\":" + std::to_string(object) + ",\"name\":" + jsonText(name) + "}");
}

Json ScriptHost::call(int64_t object, const std::string& name, const std::string& argsJson) {
  return requestJson("{\"op\":\"call\",\"object\":" + std::to_string(object) + ",\"name\":" + jsonText(name) +
                     ",\"args\":" + argsJson + "}");
}

int64_t resultNumber(const Json& reply) {
  const Json* r = reply.member("result");
  EXPECT_TRUE(r != nullptr && r->kind == Json::Kind::Number) << zv::automation::writeJson(reply);
  // A missing result gives INT64_MIN rather than 0, which is itself a regular answer of the
  // methods.
  return r != nullptr ? r->integer : INT64_MIN;
}

std::string resultText(const Json& reply) {
  const Json* r = reply.member("result");
  EXPECT_TRUE(r != nullptr && r->kind == Json::Kind::String) << zv::automation::writeJson(reply);
  return r != nullptr ? r->text : std::string("<none>");
}

int64_t errorNumber(const Json& reply) {
  const Json* e = errorOf(reply);
  return e != nullptr && e->member("number") ? e->member("number")->integer : 0;
}

std::string errorSource(const Json& reply) {
  const Json* e = errorOf(reply);
  return e != nullptr && e->member("source") ? e->member("source")->text : "";
}

std::string errorDescription(const Json& reply) {
  const Json* e = errorOf(reply);
  return e != nullptr && e->member("description") ? e->member("description")->text : "";
}

std::string jsonText(const std::string& s) { return zv::automation::writeJson(Json::fromText(s)); }

}  // namespace automationtest
