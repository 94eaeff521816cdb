// zvimaps with its login provider switched to the database backend: the
// logins live in the AUTH table (passwords scrambled), the postoffice and
// mailbox stay in the tab-delimited files, and LOGIN over loopback sees the
// same answers as over AUTH.TAB.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "testsupport/certificate.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/service_process.h"

namespace odbctest {

// Being outside the unnamed namespace, this function has external linkage. Every call must give
// the same root, since home() asks again for each path and the server is started on it.
std::string TestHome() {
  return testsupport::ServiceTestInstallation("odbc-imap-tests", {"registry", "run", "logs", "certs", "config", "data", "app"},
                                              "ODBC_IMAP_TESTS_KEEP")
      .root();
}

}  // namespace odbctest

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
constexpr const char* kSubject = "imap.test.zelvane";

std::string home(const std::string& relative) { return odbctest::TestHome() + "/" + relative; }

// An ASSERT in a helper returns from the helper only: the failure is recorded, but the caller
// carries on with its next step. The same holds for addLogin.
void setString(const std::string& key, const std::string& name, const std::string& value) {
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value)) << key << " " << name;
}

// Writes through the database backend loaded into the test process, while the server runs as a
// process of its own; the table is where they meet. The library is opened on the first call, which
// comes after its area has been configured.
void addLogin(const char* user, const char* password, int32_t status) {
  static void* backend = testsupport::OpenLibraryOrDie((std::string(ZV_APP_DIR) + "/ZVAIAUDB.so").c_str());
  // dlsym gives an untyped address, so the compiler cannot check this signature against the
  // export; it has to be kept in step by hand.
  auto loginAdd = reinterpret_cast<int (*)(LoginRecord*)>(::dlsym(backend, "LoginAdd"));
  ASSERT_NE(loginAdd, nullptr);
  LoginRecord r{};
  std::snprintf(r.UserName, sizeof r.UserName, "%s", user);
  std::snprintf(r.Password, sizeof r.Password, "%s", password);
  std::snprintf(r.Account, sizeof r.Account, "%s", "example.test");
  std::snprintf(r.Rights, sizeof r.Rights, "%s", "USER");
  r.Status = status;
  ASSERT_EQ(loginAdd(&r), 1) << user;
}

class ImapLoginOverDatabase : public ::testing::Test {
 protected:
  // Runs once for the suite. Registry, certificate, files and logins are all in place before the
  // server is started at the end, so it never sees a half-built installation.
  static void SetUpTestSuite() {
    odbctest::EmptyTables();
    testsupport::LinkLibraries(home("app"), {ZV_APP_DIR});
    ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(home("certs/imap-test.pem"), home("certs/imap-test.key"), kSubject));
    setString(kRoot, "Application Directory", home("app"));
    setString(kRoot, "Configuration Directory", home("config"));
    setString(kRoot, "Data Directory", home("data"));
    // The certificate is referred to by its subject, so this must be the same kSubject it was made
    // with.
    setString(std::string(kRoot) + "\\Security", "Default SSL Certificate", kSubject);
    std::string root = std::string(kRoot) + "\\";
    ASSERT_TRUE(testsupport::SelectProvider(root + "Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"));
    ASSERT_TRUE(testsupport::SelectProvider(root + "Providers\\System", "ZVAISOTD.DLL"));
    odbctest::ConfigureArea("Providers\\Authentication");
    ASSERT_TRUE(testsupport::SelectProvider(root + "Providers\\Authentication", "ZVAIAUDB.DLL", "MySQL"));

    testsupport::WriteBytes(home("config/POSTOFFICE.TAB"), "example.test\t1\texample.test");
    // The two mailbox lines differ only in the name. What sets dave apart at LOGIN is the status 0
    // given to his login below, against 1 for alice.
    testsupport::WriteBytes(home("config/POSTOFFICES/example.test/MAILBOX.TAB"), "alice\t1\t0\t0\t\r\ndave\t1\t0\t0\t");
    fs::create_directories(home("data/POSTOFFICES/example.test/MAILROOT/alice/INBOX"));
    addLogin("alice@example.test", "it's s3cret", 1);
    addLogin("dave@example.test", "davepass", 0);
    ASSERT_EQ(odbctest::Count("AUTH", "Password LIKE '%s3cret%'"), 0);  // kept scrambled

    // The port in the registry and the one passed to start() must agree, and the registry value
    // has to be written before the server starts.
    port_ = testsupport::FreePort();
    setString(kImapKey, "Inbound Server Bindings", "127.0.0.1");
    ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(port_)));
    server_ = new testsupport::ServiceProcess(std::string(ZV_APP_DIR) + "/zvimaps", odbctest::TestHome());
    ASSERT_TRUE(server_->start({port_})) << server_->output();
  }
  static void TearDownTestSuite() {
    // The pointer is still null if the set-up stopped early at a failed ASSERT; deleting null is
    // harmless.
    if (server_) {
      EXPECT_EQ(server_->stop(), 0);
    }
    delete server_;
    server_ = nullptr;
  }

  // Static because the suite's set-up and tear-down are static and each test gets a fixture object
  // of its own.
  static int port_;
  static testsupport::ServiceProcess* server_;
};

int ImapLoginOverDatabase::port_ = 0;
testsupport::ServiceProcess* ImapLoginOverDatabase::server_ = nullptr;

// A wrong password, an unknown user and a disabled login must all get the same reply, so the
// answer does not tell which it was.
TEST_F(ImapLoginOverDatabase, LoginChecksThePasswordKeptInTheDatabase) {
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"LOGIN alice@example.test \"it's s3cret\"", "t1 OK LOGIN completed\r\n"},
      {"LOGIN \"alice@example.test\" \"it's s3cret\"", "t1 OK LOGIN completed\r\n"},
      {"LOGIN alice@example.test wrong", "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN nobody@example.test \"it's s3cret\"", "t1 NO LOGIN- Invalid username or password.\r\n"},
      {"LOGIN dave@example.test davepass", "t1 NO LOGIN- Invalid username or password.\r\n"},  // disabled
  };
  for (const Case& c : cases) {
    // Each case has its own connection, as a successful LOGIN would change the state of the
    // session for the next.
    testsupport::LineClient client;
    ASSERT_TRUE(client.connect(port_)) << server_->output();
    // The greeting has to be read before the command is sent, or it would be taken for part of the
    // reply. Calling rfind with position 0 tests for a prefix.
    ASSERT_EQ(client.readLine().rfind("* OK ", 0), 0u) << server_->output();
    ASSERT_TRUE(client.send(std::string("t1 ") + c.command + "\r\n"));
    std::string line;
    // Skips lines until the one tagged "t1 ". An empty string also ends the loop, and the
    // comparison below then fails instead of reading on for ever; a blank line from the server
    // still holds its line ending and is not empty.
    do {
      line = client.readLine();
    } while (!line.empty() && line.rfind("t1 ", 0) != 0);
    EXPECT_EQ(line, c.reply) << c.command << "\n" << server_->output();
  }
}

}  // namespace
