// What the end-to-end tests of the connector share: one temporary
// installation (registry, configuration, mail root and queues), a
// configuration with a postoffice, mailboxes, a group, a login and the
// SMTP domain, queue items dropped the way an outside transfer agent drops
// them, and zvpoc, zvimaps and zvpops started on loopback.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/line_client.h"
#include "testsupport/service_process.h"

namespace flowtest {

// The file helpers every flow test uses.
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WaitFor;
using testsupport::WaitForFile;
using testsupport::WriteBytes;

constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kSFKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF";
constexpr const char* kPostoffice = "example.test";
constexpr const char* kUser = "alice@example.test";
constexpr const char* kPassword = "fl0w-Pa55";
constexpr const char* kPostmaster = "postmaster@example.test";

const std::string& Home();
std::string HomePath(const std::string& relative);
std::string OutgoingPath(const std::string& name = "");
std::string InboundPath(const std::string& name = "");
std::string InboxPath(const std::string& mailbox);
std::string MailboxPath(const std::string& mailbox);

// Everything afresh: registry, configuration, mail and queues.
void ResetConfiguration();
void SetDword(const std::string& key, const std::string& name, unsigned value);
void SetString(const std::string& key, const std::string& name, const std::string& value);

// Drops an item into SF/Outgoing: the message file, then the command file
// (as a transfer agent writes them). Returns the item name.
std::string DropItem(const std::string& recipients, const std::string& sender, const std::string& message,
                     const std::string& name = "");
std::string NewItemName();
std::string SimpleMessage(const std::string& subject, size_t bodyBytes = 0);

// *.MAI of a folder, sorted; what an inbound command file holds.
std::vector<std::string> MessageNames(const std::string& folder);
std::string CommandValue(const std::string& commandFile, const std::string& key);
// The inbound items (command files) whose Recipients equal recipients.
std::vector<std::string> InboundItemsFor(const std::string& recipients);
// Waits until the outgoing queue holds no item any more.
bool WaitForEmptyQueue(int timeoutMs = 30000);
std::string LogFile(const std::string& prefix);

class Service {
 public:
  explicit Service(const std::string& program);
  // Starts on free ports where it listens (IMAP, POP3), or until the
  // connector has written its collector line.
  bool start();
  int stop() { return process_.stop(); }
  void kill9();
  int port() const { return port_; }
  std::string output() const { return process_.output(); }

 private:
  std::string program_;
  testsupport::ServiceProcess process_;
  int port_ = 0;
};

// An IMAP client logged in as alice; command() returns every line up to the
// tagged one.
class ImapClient : public testsupport::LineClient {
 public:
  bool logIn(int port);
  std::vector<std::string> command(const std::string& text);
  // SELECT then NOOP until "* <count> EXISTS" is seen.
  bool waitForExists(int count, int timeoutMs = 20000);

 private:
  int tag_ = 0;
};

// The tests' fixture: a fresh installation per test and the connector
// started on demand and stopped cleanly at the end.
class Flow : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(0, connector_.stop());
    }
  }
  void startConnector() {
    ASSERT_TRUE(connector_.start());
    started_ = true;
  }
  void writeConfig(const std::string& relative, const std::string& text) {
    testsupport::WriteBytes(HomePath("config/") + relative, text);
  }

  Service connector_{"zvpoc"};
  bool started_ = false;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace flowtest
