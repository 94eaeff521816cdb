// A postoffice with its own root (`PostofficeRoot`, with custom postoffice
// paths allowed): an IMAP login works and makes the mailbox folders there.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;

// Runs one server for the whole suite against a postoffice whose root is moved to a separate
// folder, and checks where a login makes the mailbox. The suite setup resets the configuration
// first, then writes the postoffice's file and the setting that allows such roots, and only then
// starts the server, so the server starts with both in place. The static members carry the root,
// port and server to the test.
class ImapCustomRootTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration(StandardLogins());
    customRoot_ = HomePath("data/custom-roots/example");
    fs::remove_all(customRoot_);
    fs::create_directories(customRoot_);
    testsupport::WriteBytes(HomePath("config/POSTOFFICES/") + kPostoffice + "/POSTOFFICE.SYS",
                            "[General]\r\nPostofficeRoot=" + customRoot_ + "\r\n");
    SetDword("SOFTWARE\\Zelvane\\Zelvane", "Allow Custom Postoffice Paths", 1);
    port_ = ListenOnFreePort();
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(port_));
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  static std::string customRoot_;
  static int port_;
  static ImapServer* server_;
};

std::string ImapCustomRootTest::customRoot_;
int ImapCustomRootTest::port_ = 0;
ImapServer* ImapCustomRootTest::server_ = nullptr;

TEST_F(ImapCustomRootTest, LoginMakesTheMailboxFoldersBelowTheCustomRoot) {
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, port_).empty()) << server_->output();
  EXPECT_EQ(LastLine(c.command("a0", std::string("LOGIN alice@example.test ") + kPassword)),
            "a0 OK LOGIN completed\r\n");

  ASSERT_FALSE(ConnectGreeted(c, port_).empty());
  ASSERT_TRUE(c.send("a1 AUTHENTICATE LOGIN\r\n"));
  // The two lines read and dropped here are the prompts for the user name and the password;
  // leaving one unread would shift the final reply.
  c.readLine();
  c.send(Base64("carol@example.test") + "\r\n");
  c.readLine();
  c.send(Base64(kCarolPassword) + "\r\n");
  EXPECT_EQ(c.readLine(), "a1 OK AUTHENTICATE LOGIN validated.\r\n");
  // The folders are made once the reply is out.
  const fs::path inbox = fs::path(customRoot_) / "MAILROOT" / "carol" / "Inbox";
  EXPECT_TRUE(WaitFor([&] { return fs::is_directory(inbox); }, 5000)) << server_->output();
  // Checked after the wait above, when the folders have been made, so their absence from the
  // default place means something.
  EXPECT_FALSE(fs::exists(fs::path(MailRoot()) / kPostoffice / "MAILROOT" / "carol"));
}

}  // namespace
}  // namespace imaptest
