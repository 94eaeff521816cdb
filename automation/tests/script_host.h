// Helpers of the automation tests: one installation for the test program
// (registry with the classes of the components registered by the library's own
// DllRegisterServer), and the script host autohost run as a child that
// takes one request line and gives one reply line. The host runs from a
// copy outside the application directory, so a front is found only where
// a test puts it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/automation/json_text.h"

namespace automationtest {

constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";

// The installation's folder (made at the first call).
const std::string& installation();
// Registers the classes of every component (once) and points Application Directory at
// folder ("" removes the value).
void useApplicationDirectory(const std::string& folder);
// A new empty probe log; the probe front appends to it.
std::string freshProbeLog();
std::vector<std::string> probeLines(const std::string& log);

using Environment = std::vector<std::pair<std::string, std::string>>;

class ScriptHost {
 public:
  explicit ScriptHost(Environment environment = {},
                      const std::string& workingDirectory = "");
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // The reply line ("" when the host ended).
  std::string request(const std::string& line);
  zv::automation::Json requestJson(const std::string& line);

  // Shorthands; each returns the parsed reply.
  int64_t create(const std::string& progId);  // -1 on an error reply
  zv::automation::Json put(int64_t object, const std::string& name, const std::string& valueJson);
  zv::automation::Json get(int64_t object, const std::string& name);
  zv::automation::Json call(int64_t object, const std::string& name, const std::string& argsJson = "[]");

 private:
  pid_t pid_ = -1;
  int toHost_ = -1;
  int fromHost_ = -1;
  std::string pending_;
};

// Reply pieces.
int64_t resultNumber(const zv::automation::Json& reply);
std::string resultText(const zv::automation::Json& reply);
int64_t errorNumber(const zv::automation::Json& reply);
std::string errorSource(const zv::automation::Json& reply);
std::string errorDescription(const zv::automation::Json& reply);
// A JSON text literal of s.
std::string jsonText(const std::string& s);

}  // namespace automationtest
