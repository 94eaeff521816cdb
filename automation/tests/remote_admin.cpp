// The remote host of the automation tests.
#include "automation/tests/remote_admin.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include "automation/tests/script_host.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "tools/radms/radms_credentials.h"
#include "tools/radms/radms_settings.h"

namespace automationtest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

// Both sides of the login come from this one text: the host's registry gets its digest, the
// caller's host entry the text itself, so the two match.
constexpr char kCredentials[] = "admin:automation";

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, so bytes above 127 pass through unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The registry calls write where ZELVANE_REGISTRY points, so the variable names the host's
// registry during the writes and the caller's again at the end. It must be set before the call,
// because its old value is copied into a string.
void configureHostInstallation(const std::string& home) {
  std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, "Application Directory", ZV_APP_DIR));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", home + "/config"));
  const std::pair<const char*, const char*> areas[] = {
      {"\\Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
      {"\\Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
      {"\\Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL"},
      {"\\Connectors\\POP\\Providers\\Configuration", "ZVAIPCTD.DLL"},
  };
  for (const auto& [area, dll] : areas) {
    const std::string key = std::string(kRootKey) + area;
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, "Current Provider", "Tab Delimited"));
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll));
  }
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest",
                                 zv::radms::credentialsDigest(kCredentials)));
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

}  // namespace

// Compares the whole relative path, so POSTOFFICE.TAB matches postoffice.tab directly under folder
// but not a file of that name deeper down. A missing folder, a missing file and an empty file give
// the same empty result.
std::string fileNoCase(const std::string& folder, const std::string& relative) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (lower(fs::relative(entry.path(), folder).string()) == lower(relative))
      return testsupport::ReadBytes(entry.path().string());
  return {};
}

RemoteAdministration::RemoteAdministration(const std::string& home, const std::string& entry) : home_(home) {
  for (const char* folder : {"registry", "config", "run", "logs"}) testsupport::MakeFolder(home + "/" + folder);
  configureHostInstallation(home);
  std::string output = home + "/logs/zvradms.out";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("ZELVANE_HOME", home.c_str(), 1);
    setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
    setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
    setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
    if (!freopen(output.c_str(), "w", stdout)) _exit(126);
    // Port 0 lets the system pick a free port, which is then known only from the banner.
    execl(ZV_APP_DIR "/zvradms", "zvradms", "--port", "0", "--bind", "127.0.0.1", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string banner = "zvradms listening on 127.0.0.1:";
  testsupport::WaitFor(
      [&] {
        std::string text = testsupport::ReadBytes(output);
        size_t at = text.find(banner);
        // The port counts only once its line is complete: with 41234 half written as 412, the
        // missing newline makes the wait go on.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
          port_ = atoi(text.c_str() + at + banner.size());
          return true;
        }
        // A host that has already ended also stops the wait; port_ then stays 0, which the tests
        // check first.
        return waitpid(pid_, nullptr, WNOHANG) == pid_;
      },
      30000);
  // The caller's registry is in effect again here, so this entry belongs to the side that
  // connects, not to the host.
  const std::string key = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\" + entry;
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  EXPECT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port_)));
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", kCredentials));
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", "BASIC"));
}

RemoteAdministration::~RemoteAdministration() {
  if (pid_ > 0) testsupport::StopProgram(pid_, 10000);
}

}  // namespace automationtest
