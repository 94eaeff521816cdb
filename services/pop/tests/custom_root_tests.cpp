// A postoffice with its own root (`PostofficeRoot`, with custom postoffice
// paths allowed): a POP3 session lists, sends and deletes the messages
// there, and takes the size caches and the change flag of that mailbox.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/pop/tests/pop_test_support.h"

namespace {

using namespace poptest;
namespace fs = std::filesystem;

class CustomRootSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfiguration();
    customRoot_ = HomePath("data/custom-roots/example");
    fs::remove_all(customRoot_);
    customInbox_ = customRoot_ + "/MAILROOT/alice/Inbox";
    for (const Message& m : KnownMessages()) WriteFile(customInbox_ + "/" + m.name, m.bytes);
    WriteFile(customInbox_ + "/_DIRSIZE.TMP", "1");
    WriteFile(customRoot_ + "/MAILROOT/alice/_DIRSIZE.TMP", "1");
    // What stays below the mail root is not the postoffice's mail.
    fs::remove_all(MailboxPath());
    WriteFile(InboxPath() + "/OTHER.MAI", "Subject: not here\r\n\r\n");
    WriteFile(ConfigDirectory() + "/POSTOFFICES/" + kPostoffice + "/POSTOFFICE.SYS",
              "[General]\r\nPostofficeRoot=" + customRoot_ + "\r\n");
    SetDword(kRootKey, "Allow Custom Postoffice Paths", 1);
    SetPopDword("Indexing Enabled", 1);
    ASSERT_TRUE(server.start()) << server.output();
  }
  void TearDown() override { server.stop(); }

  std::vector<std::string> customInboxFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(customInbox_))
      if (entry.path().extension() == ".MAI") names.push_back(entry.path().filename().string());
    return names;
  }

  std::string customRoot_;
  std::string customInbox_;
  PopServer server;
  PopClient client;
};

TEST_F(CustomRootSessionTest, TheSessionWorksOnTheMailboxBelowTheCustomRoot) {
  const std::vector<Message>& m = KnownMessages();
  int total = 0;
  for (const Message& message : m) total += static_cast<int>(message.bytes.size());

  ASSERT_TRUE(LogIn(client, server.port())) << server.output();
  EXPECT_EQ(client.command("STAT"), "+OK " + std::to_string(m.size()) + " " + std::to_string(total) + "\r\n");
  EXPECT_EQ(client.command("UIDL 1"), "+OK 1 " + UniqueId(m[0]) + "\r\n");
  EXPECT_EQ(client.command("DELE 1"), "+OK\r\n");
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  ASSERT_TRUE(client.closedWithin(2000));

  EXPECT_EQ(customInboxFiles().size(), m.size() - 1);
  EXPECT_FALSE(fs::exists(customInbox_ + "/" + m[0].name));
  EXPECT_FALSE(fs::exists(customInbox_ + "/_DIRSIZE.TMP"));
  EXPECT_FALSE(fs::exists(customRoot_ + "/MAILROOT/alice/_DIRSIZE.TMP"));
  EXPECT_EQ(ReadFile(customInbox_ + "/_CHANGE.DTY"),
            "This file is a flag file that denotes that this folder has been changed");
  EXPECT_EQ(InboxFiles(), std::vector<std::string>{"OTHER.MAI"});
  EXPECT_FALSE(fs::exists(InboxPath() + "/_CHANGE.DTY"));
}

}  // namespace
