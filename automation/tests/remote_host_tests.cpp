// Objects whose Host names a remote host entry: zvradms runs on loopback
// over an installation of its own with the tab-delimited postoffice
// provider, while the script host's installation has no provider at all,
// so whatever lands in the host's tables came over the wire.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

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

constexpr char kCredentials[] = "admin:automation";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The content of a file below folder named relative without regard to case.
std::string fileNoCase(const std::string& folder, const std::string& relative) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (lower(fs::relative(entry.path(), folder).string()) == lower(relative))
      return testsupport::ReadBytes(entry.path().string());
  return {};
}

void configureHostInstallation(const std::string& home) {
  std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  const std::string area = std::string(kRootKey) + "\\Connectors\\SF\\Providers\\Configuration";
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, "Application Directory", ZV_APP_DIR));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", home + "/config"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAIPOTD.DLL"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest",
                                 zv::radms::credentialsDigest(kCredentials)));
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

// zvradms on a free loopback port, ready once it has told its port.
class RemoteAdministration {
 public:
  explicit RemoteAdministration(const std::string& home) {
    std::string output = home + "/logs/zvradms.out";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("ZELVANE_HOME", home.c_str(), 1);
      setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
      setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
      setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
      if (!freopen(output.c_str(), "w", stdout)) _exit(126);
      execl(ZV_APP_DIR "/zvradms", "zvradms", "--port", "0", "--bind", "127.0.0.1", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string banner = "zvradms listening on 127.0.0.1:";
    testsupport::WaitFor(
        [&] {
          std::string text = testsupport::ReadBytes(output);
          size_t at = text.find(banner);
          if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = atoi(text.c_str() + at + banner.size());
            return true;
          }
          return waitpid(pid_, nullptr, WNOHANG) == pid_;
        },
        30000);
  }
  ~RemoteAdministration() {
    if (pid_ > 0) testsupport::StopProgram(pid_, 10000);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(RemoteHost, TheLastSetHostSendsEveryObjectsCallsToThatHost) {
  const std::string hostHome = installation() + "/remote";
  for (const char* folder : {"registry", "config", "run", "logs"}) testsupport::MakeFolder(hostHome + "/" + folder);
  configureHostInstallation(hostHome);
  RemoteAdministration radms(hostHome);
  ASSERT_GT(radms.port(), 0);
  const std::string entry = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\mailhost";
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, entry, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, entry, "Port", static_cast<uint32_t>(radms.port())));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, entry, "Credentials", kCredentials));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, entry, "Authentication Protocol", "BASIC"));
  // The real front, and no provider of this installation's own.
  useApplicationDirectory(ZV_APP_DIR);

  ScriptHost host(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000"}});
  int64_t remote = host.create("ZVAOPO.Postoffice");
  int64_t local = host.create("ZVAOPO.Postoffice");
  int64_t mailbox = host.create("ZVAOPO.Mailbox");
  host.put(remote, "Host", jsonText("mailhost"));
  host.put(local, "Host", jsonText(""));

  EXPECT_EQ(resultNumber(host.call(remote, "SetHost")), 1);
  host.put(remote, "Name", jsonText("Remote"));
  host.put(remote, "Status", "1");
  host.put(remote, "Account", jsonText("Remote"));
  ASSERT_EQ(resultNumber(host.call(remote, "AddPostoffice")), 1);
  EXPECT_NE(fileNoCase(hostHome + "/config", "POSTOFFICE.TAB").find("Remote"), std::string::npos);
  testsupport::MakeFolder(hostHome + "/config/POSTOFFICES/Remote");

  // The mailbox object never selected a host: the front's selection holds.
  host.put(mailbox, "Postoffice", jsonText("Remote"));
  host.put(mailbox, "Mailbox", jsonText("j\xC3\xBCrgen"));
  host.put(mailbox, "Status", "1");
  host.put(mailbox, "Limit", "-1");
  EXPECT_EQ(resultNumber(host.call(mailbox, "AddMailbox")), 1);
  EXPECT_NE(fileNoCase(hostHome + "/config", "POSTOFFICES/Remote/MAILBOX.TAB").find("j\xFCrgen\t1\t-1"),
            std::string::npos);

  // The other object selects this machine, which has nothing.
  EXPECT_EQ(resultNumber(host.call(local, "SetHost")), 1);
  host.put(mailbox, "Mailbox", jsonText("J\xC3\x9CRGEN"));
  EXPECT_EQ(resultNumber(host.call(mailbox, "GetMailbox")), 0);

  // And back: the remote host answers again, case as stored.
  EXPECT_EQ(resultNumber(host.call(remote, "SetHost")), 1);
  host.put(mailbox, "Mailbox", jsonText("j\xC3\xBCrgen"));
  host.put(mailbox, "Limit", "77");
  EXPECT_EQ(resultNumber(host.call(mailbox, "GetMailbox")), 1);
  EXPECT_EQ(resultText(host.get(mailbox, "Mailbox")), "j\xC3\xBCrgen");
  EXPECT_EQ(resultNumber(host.get(mailbox, "Limit")), -1);
}

}  // namespace
}  // namespace automationtest
