// ZVAORA.Hosts and ZVAORA.Session: the host table entry recorded with its
// credentials scrambled and listed without the password; the four results
// of Authenticate against scripted peers on loopback and against zvradms,
// whose fronts then take the scrambled entry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/outside/tests/outside_support.h"
#include "automation/tests/remote_admin.h"
#include "common/tests/fake_admin_host.h"
#include "platform/registry.h"
#include "testsupport/ports.h"

namespace outsidetest {
namespace {

using admin_test::FakeAdminHost;
using admin_test::HostAction;
using zv::reg::Hive;

constexpr char kHostsKey[] = "Software\\Zelvane\\Zelvane\\Administration\\Hosts";

int64_t addHost(ScriptHost& host, const std::string& name, const std::string& user, const std::string& password,
                const std::string& port) {
  int64_t hosts = createWith(host, "ZVAORA.Hosts",
                             "{\"HostName\":" + jsonText(name) + ",\"Address\":\"127.0.0.1\",\"UserName\":" +
                                 jsonText(user) + ",\"Password\":" + jsonText(password) + ",\"Port\":" +
                                 jsonText(port) + "}");
  return callNumber(host, hosts, "AddHost");
}

int64_t authenticate(ScriptHost& host, const std::string& address) {
  int64_t session = createWith(host, "ZVAORA.Session", "{\"Address\":" + jsonText(address) + "}");
  int64_t result = callNumber(host, session, "Authenticate");
  EXPECT_EQ(getText(host, session, "Address"), address);
  return result;
}

// The credentials of the AUTH requests a peer received.
std::vector<std::string> credentialsSent(const FakeAdminHost& peer) {
  std::vector<std::string> found;
  for (const std::string& request : peer.requests()) {
    size_t start = request.find("<CREDENTIALS>"), end = request.find("</CREDENTIALS>");
    if (admin_test::methodOf(request) == "AUTH" && start != std::string::npos && end != std::string::npos)
      found.push_back(request.substr(start + 13, end - start - 13));
  }
  return found;
}

TEST(RemoteLogin, HostEntriesKeepTheirCredentialsScrambled) {
  zv::reg::deleteKey(Hive::CurrentUser, kHostsKey);
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  EXPECT_EQ(addHost(host, "mailhost", "admin", "s3cret!pass", "8081"), 1);
  EXPECT_EQ(addHost(host, "backup", "root", "other-pass", ""), 1);
  const std::string key = std::string(kHostsKey) + "\\mailhost";
  EXPECT_EQ(zv::reg::getString(Hive::CurrentUser, key, "Address").value_or(""), "127.0.0.1");
  EXPECT_EQ(zv::reg::getDword(Hive::CurrentUser, key, "Port").value_or(0), 8081u);
  std::string stored = zv::reg::getString(Hive::CurrentUser, key, "Credentials").value_or("");
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("s3cret"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("admin"), std::string::npos) << stored;
  EXPECT_FALSE(zv::reg::getDword(Hive::CurrentUser, std::string(kHostsKey) + "\\backup", "Port"));

  // A port that is no number, a user name holding the separator and a name
  // that is not one key record nothing.
  EXPECT_EQ(addHost(host, "badport", "admin", "x", "80a"), 0);
  EXPECT_EQ(addHost(host, "badport", "admin", "x", "70000"), 0);
  EXPECT_EQ(addHost(host, "baduser", "ad:min", "x", "8081"), 0);
  EXPECT_EQ(addHost(host, "a\\b", "admin", "x", "8081"), 0);
  EXPECT_EQ(addHost(host, "", "admin", "x", "8081"), 0);

  // The walk gives every entry without its password.
  int64_t hosts = host.create("ZVAORA.Hosts");
  std::vector<std::string> listed;
  for (int64_t more = callNumber(host, hosts, "FindFirstHost"); more == 1;
       more = callNumber(host, hosts, "FindNextHost")) {
    listed.push_back(getText(host, hosts, "HostName") + " " + getText(host, hosts, "Address") + " " +
                     getText(host, hosts, "Port") + " " + getText(host, hosts, "UserName"));
    EXPECT_EQ(getText(host, hosts, "Password"), "");
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"backup 127.0.0.1  root", "mailhost 127.0.0.1 8081 admin"}));
  putAll(host, hosts, R"({"HostName":"backup"})");
  EXPECT_EQ(callNumber(host, hosts, "RemoveHost"), 1);
  EXPECT_FALSE(zv::reg::keyExists(Hive::CurrentUser, std::string(kHostsKey) + "\\backup"));
  zv::reg::deleteKey(Hive::CurrentUser, kHostsKey);
}

TEST(RemoteLogin, AuthenticateTellsTheFourOutcomes) {
  zv::reg::deleteKey(Hive::CurrentUser, kHostsKey);
  FakeAdminHost accepting;
  FakeAdminHost refusing([](const std::string& request, int) {
    if (admin_test::methodOf(request) == "AUTH") return HostAction::reply(admin_test::kFailureReply);
    return FakeAdminHost::standardAnswer(request);
  });
  FakeAdminHost stranger(
      [](const std::string&, int) { return HostAction::replyThenClose("HTTP/1.0 400 Bad Request\r\n\r\n"); });
  ASSERT_GT(accepting.port(), 0);
  ASSERT_GT(refusing.port(), 0);
  ASSERT_GT(stranger.port(), 0);
  OutsideInstallation installation(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000"}});
  ScriptHost& host = installation.host();

  struct Case {
    const char* name;
    int port;
    int64_t result;
  };
  for (const Case& c : {Case{"accepting", accepting.port(), 1}, Case{"refusing", refusing.port(), 3},
                        Case{"stranger", stranger.port(), 2}, Case{"nobody", testsupport::FreePort(), 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(addHost(host, c.name, "admin", "s3cret!pass", std::to_string(c.port)), 1);
    EXPECT_EQ(authenticate(host, c.name), c.result);
    // The entry stays, whatever the outcome.
    EXPECT_TRUE(zv::reg::keyExists(Hive::CurrentUser, std::string(kHostsKey) + "\\" + c.name));
  }
  // An address that names no entry cannot be tried.
  EXPECT_EQ(authenticate(host, "unrecorded"), 0);
  // The credentials travel in clear only inside the AUTH request.
  EXPECT_EQ(credentialsSent(accepting), std::vector<std::string>{"admin:s3cret!pass"});
  EXPECT_EQ(credentialsSent(refusing), std::vector<std::string>{"admin:s3cret!pass"});
  zv::reg::deleteKey(Hive::CurrentUser, kHostsKey);
}

TEST(RemoteLogin, TheFrontsOfTheConsoleTakeTheScrambledEntry) {
  zv::reg::deleteKey(Hive::CurrentUser, kHostsKey);
  const std::string hostHome = automationtest::installation() + "/login-remote";
  // Records the entry in clear, as entries were kept before.
  automationtest::RemoteAdministration radms(hostHome, "radmshost");
  ASSERT_GT(radms.port(), 0);
  withRegistry(hostHome + "/registry", [&] {
    const std::string area = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Server";
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited"));
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAISVTD.DLL"));
  });
  OutsideInstallation installation(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "10000"}});
  ScriptHost& host = installation.host();
  EXPECT_EQ(authenticate(host, "radmshost"), 1);

  const std::string port = std::to_string(radms.port());
  ASSERT_EQ(addHost(host, "radmshost", "admin", "wrong", port), 1);
  EXPECT_EQ(authenticate(host, "radmshost"), 3);
  ASSERT_EQ(addHost(host, "radmshost", "admin", "automation", port), 1);
  EXPECT_EQ(authenticate(host, "radmshost"), 1);

  int64_t server = createWith(host, "ZVAOSV.Server",
                              R"({"Host":"radmshost","Address":"added.example","DisplayName":"added.example",
                                  "Port":-1,"Status":1})");
  ASSERT_EQ(callNumber(host, server, "SetHost"), 1);
  EXPECT_EQ(callNumber(host, server, "AddServer"), 1);
  EXPECT_NE(automationtest::fileNoCase(radms.configuration(), "SERVER.TAB").find("added.example"), std::string::npos);
  zv::reg::deleteKey(Hive::CurrentUser, kHostsKey);
}

}  // namespace
}  // namespace outsidetest
