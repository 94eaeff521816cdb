// FilterExecute with `Message Handling` 1 and 2 and the real command-line
// scanner: deletion, quarantine with and without a folder, other values,
// retries that run out, names that would reach outside the queue, and the
// notices with their command files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "common/registry_access.h"
#include "filters/antivirus/plugin_disposal.h"
#include "filters/antivirus/plugin_entries.h"
#include "filters/antivirus/tests/plugin_fixture.h"
#include "testsupport/files.h"

namespace {

using namespace zv::antivirus;
using avtest::kConnector;
using avtest::failedDeletions;
using avtest::kFilter;

// Starts from an infected item in the queue, sets how infected messages are to be handled, runs
// the filter entry and then looks at what is left in the queue, the quarantine folder, the report
// and the scratch folder. Some tests call the disposal functions directly to bring about failures
// that a normal run would not meet. Notices are found as further items in the same queue and are
// looked up by recipient. Settings have to be written before the call they are meant for, and an
// item that was deleted or moved has to be queued again before the next one.
constexpr const char* kCommand =
    "Recipients=[SMTP:bob@example.com]\r\nServer=mx1\r\nSender=[SMTP:alice@example.org]\r\n"
    "TimeAcquired=1700000000\r\nClientIP=192.0.2.7\r\nAccount=Sales\r\nStatus=UnDelivered\r\n";

// Builds the same bytes on each call, so the tests also use it as the expected content of a
// message that was moved or left alone.
std::string infectedMessage() {
  return std::string("From: alice@example.org\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n") +
         "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         avtest::kSignedBase64 + "\r\n--b1--\r\n";
}

// A notice: its message file and command file, by its recipient.
struct Notice {
  std::string message;
  std::string command;
};

class Disposal : public avtest::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    useCommandLineScanner();
    // Gives a test an infected item from the start, with a command file that supplies the account,
    // sender and client address checked later.
    queueItem("V1.MAI", infectedMessage(), kCommand);
  }
  int filterExecute(const std::string& name, const std::string& connector = kConnector) {
    result[0] = '\0';
    return FilterExecuteCall(settings(), kFilter, name, connector, result);
  }
  // Only the action differs between the cases; the other fields are fixed here and must agree with
  // kCommand, the item name V1.MAI and the fixture's signature name.
  std::string alert(const char* action) const {
    return std::string("Alert=[") + action +
           "] Message=[V1.MAI] Connector=[SMTP] Filter=[AVTEST] Returned=[1] Account=[Sales] "
           "Sender=[alice@example.org] IPAddress=[192.0.2.7] Virus=[Zelvane.Test.Sig.UNOFFICIAL]\n";
  }
  // Reads back the queue items other than V1.MAI and keys them by the recipient list in their
  // command file, because their own names differ from run to run.
  std::map<std::string, Notice> notices() const {
    std::map<std::string, Notice> byRecipient;
    for (const std::string& name : noticeNames("V1.MAI")) {
      Notice notice{testsupport::ReadBytes(queuedPath(name)), testsupport::ReadBytes(commandPath(name))};
      std::string recipients = notice.command.substr(11, notice.command.find("\r\n") - 11);
      // A second notice to the same recipient would replace the first here, so a test that needs
      // an exact number also has to count the names.
      byRecipient[recipients] = notice;
    }
    return byRecipient;
  }
  char result[1024];
};

TEST_F(Disposal, DeleteAndQuarantine) {
  const std::string quarantine = home() + "/quarantine";
  struct Case {
    uint32_t handling;
    bool withFolder;
    const char* alert;
    const char* reportAction;
    // The message leaves the queue in all three cases. The command file leaves it only when there
    // is a quarantine folder to take it; after a deletion, or a quarantine without a folder, it
    // stays behind.
    bool messageStays, commandStays, quarantined;
  } cases[] = {
      {1, true, "Message Deleted", "Deleted", false, true, false},
      {2, true, "Message Quarantined", "Quarantined", false, false, true},
      {2, false, "Message Quarantined", "Quarantined", false, true, false},
  };
  for (const Case& c : cases) {
    const std::string label = "handling " + std::to_string(c.handling) + (c.withFolder ? " with" : " without");
    queueItem("V1.MAI", infectedMessage(), kCommand);
    // Clears the copy that the second case puts into quarantine; otherwise the third case, which
    // expects no Inbound folder there, would find it.
    testsupport::RemoveTree(quarantine);
    WriteRegistryString(ZV_ROOT_KEY, "Quarantine Directory", c.withFolder ? quarantine.c_str() : "");
    setDword("Message Handling", c.handling);

    EXPECT_EQ(filterExecute("V1.MAI"), 0) << label;
    EXPECT_EQ(result, alert(c.alert)) << label;
    EXPECT_EQ(testsupport::Exists(queuedPath("V1.MAI")), c.messageStays) << label;
    EXPECT_EQ(testsupport::Exists(commandPath("V1.MAI")), c.commandStays) << label;
    if (c.quarantined) {
      // The quarantine repeats the queue's layout without the connector name: the message goes to
      // Inbound/Messages and the command file, under the same name, to Inbound itself.
      EXPECT_EQ(testsupport::ReadBytes(quarantine + "/Inbound/Messages/V1.MAI"), infectedMessage()) << label;
      EXPECT_EQ(testsupport::ReadBytes(quarantine + "/Inbound/V1.MAI"), kCommand) << label;
    } else {
      EXPECT_FALSE(testsupport::Exists(quarantine + "/Inbound")) << label;
    }
    EXPECT_EQ(reportLines().back(), std::string(c.reportAction) +
                                        "\tV1.MAI\tSMTP\tAVTEST\t1\tSales\talice@example.org\t192.0.2.7\t"
                                        "Zelvane.Test.Sig.UNOFFICIAL")
        << label;
    EXPECT_FALSE(testsupport::Exists(scratchFolder("V1.MAI"))) << label;
  }
}

TEST_F(Disposal, OtherHandlingValuesTouchNothing) {
  // 3 is outside the handled values 0, 1 and 2. The entry then returns 1 and leaves message and
  // result alone, but it still reports a scratch folder that could not be removed, which is the
  // one line expected below.
  setDword("Message Handling", 3);
  EXPECT_EQ(filterExecute("V1.MAI"), 1);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("V1.MAI")), infectedMessage());
  EXPECT_TRUE(partFiles("V1.MAI").empty());
  ASSERT_EQ(reportLines().size(), 1u);
  // A search with rfind from position 0 can match only at the very start, so comparing with 0 is a
  // test for a prefix. The rest of the line is left open because it goes on with details that the
  // test does not fix.
  EXPECT_EQ(reportLines()[0].rfind("->CleanupScratchArea:: [AVTEST] Could not remove directory ", 0), 0u)
      << reportLines()[0];
}

TEST_F(Disposal, UndeletableFileExhaustsTheRetries) {
  // A folder that holds a file cannot be deleted as a file, not even by root.
  const std::string stuck = queuedPath("V1.MAI");
  // The queued message file has to go first, since a folder of the same name takes its place in
  // the next line.
  testsupport::RemoveTree(stuck);
  testsupport::WriteBytes(stuck + "/held", "x");
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string reportPrefix;
  } cases[] = {
      {"deletion",
       [&] {
         // The caller's buffer gets the bare text with a line feed, while the report line carries
         // the same text behind the function's name.
         EXPECT_EQ(DeleteInfectedFile(settings(), kFilter, kConnector, "V1.MAI", result), 1);
         EXPECT_EQ(result, "Could not delete infected file. Make sure no resident scanner is active. File: " + stuck +
                               "\n");
       },
       "->DeleteInfectedFile::Could not delete infected file. Make sure no resident scanner is active. File: " +
           stuck},
      {"quarantine without a folder",
       [&] { EXPECT_EQ(QuarantineInfectedFile(settings(), kFilter, kConnector, "V1.MAI"), 1); },
       "->QuarantineInfectedFile::Could not delete infected file (Error: "},
      {"scratch folder clean-up",
       [&] {
         // Uses the same trick inside the scratch folder: 1.ATT is made a folder with a file in
         // it, so deleting it as a file fails there too.
         testsupport::WriteBytes(scratchFolder("V1.MAI") + "/1.ATT/held", "x");
         EXPECT_EQ(CleanupScratchArea(kFilter, "V1.MAI"), 1);
       },
       "->DeleteFiles::[AVTEST] Could not delete file " + scratchFolder("V1.MAI") + "/1.ATT (Error: "},
  };
  for (const Case& c : cases) {
    result[0] = '\0';
    // The fixture's replacement for the retry pause adds to this counter, so it has to start at
    // zero for each case to be compared with kDeleteAttempts.
    failedDeletions = 0;
    // Serves as the index of the first line that the case adds. With 1 line present before the
    // run, element 1 is the one to check.
    const size_t linesBefore = reportLines().size();
    c.run();
    EXPECT_EQ(failedDeletions, kDeleteAttempts) << c.name;
    // Stops the test when no line was added, because the next check would otherwise read past the
    // end of the vector.
    ASSERT_GT(reportLines().size(), linesBefore) << c.name;
    EXPECT_EQ(reportLines()[linesBefore].rfind(c.reportPrefix, 0), 0u) << c.name << ": " << reportLines()[linesBefore];
    EXPECT_TRUE(testsupport::Exists(stuck + "/held")) << c.name;
  }
}

TEST_F(Disposal, NamesThatLeaveTheQueueTouchNothing) {
  testsupport::WriteBytes(home() + "/queues/SMTP/Inbound/Messages/outside.MAI", infectedMessage());
  testsupport::WriteBytes(home() + "/queues/outside.MAI", infectedMessage());
  // With deletion switched on, an item accepted by mistake would be removed from disk, and the
  // comparisons after the loop would show it.
  setDword("Message Handling", 1);
  struct Case {
    // The names range from climbing paths to a bare "..". The connector "SMTP/../SMTP" leads back
    // to the real queue folder, where V1.MAI does exist, so the refusal must depend on the form of
    // the name and not on where it ends up.
    const char* message;
    const char* connector;
  } cases[] = {{"../outside.MAI", "SMTP"}, {"x/../../../outside.MAI", "SMTP"}, {"outside.MAI", "../SMTP/Inbound/.."},
               {"V1.MAI", "SMTP/../SMTP"}, {"..", "SMTP"}};
  for (const Case& c : cases) {
    result[0] = '\0';
    EXPECT_EQ(FilterExecuteCall(settings(), kFilter, c.message, c.connector, result), 1) << c.message;
    char providerResult[1024] = "";
    // The two entries have opposite return values: for an item left alone the filter entry gives 1
    // and the provider entry gives 0.
    EXPECT_EQ(ProviderExecuteCall(settings(), kFilter, c.message, c.connector, providerResult), 0) << c.message;
    EXPECT_STREQ(result, "");
    EXPECT_STREQ(providerResult, "");
  }
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("V1.MAI")), infectedMessage());
  EXPECT_EQ(testsupport::ReadBytes(home() + "/queues/outside.MAI"), infectedMessage());
  EXPECT_EQ(testsupport::ReadBytes(home() + "/queues/SMTP/Inbound/Messages/outside.MAI"), infectedMessage());
  // An empty scratch area shows that the refusal comes before any part of a message is unpacked.
  EXPECT_EQ(testsupport::ListBelow(scratch()), std::vector<std::string>{});
  // Five cases with two calls each make 10 lines. Comparing the whole vector also rules out any
  // other report line.
  EXPECT_EQ(reportLines(), std::vector<std::string>(10, "Refused a queue item whose message file name or "
                                                        "connector is not a plain name"));
}

TEST_F(Disposal, CleanUpNeverFollowsALinkInTheScratchFolder) {
  testsupport::WriteBytes(home() + "/precious/keep.txt", "keep");
  // The link stands where the item's scratch folder would be. If it could not be made, the checks
  // below would prove nothing, hence the ASSERT.
  ASSERT_EQ(symlink((home() + "/precious").c_str(), scratchFolder("L1.MAI").c_str()), 0);
  EXPECT_EQ(CleanupScratchArea(kFilter, "L1.MAI"), 1);
  EXPECT_EQ(testsupport::ReadBytes(home() + "/precious/keep.txt"), "keep");
  // A single line about the folder itself also means that no failed deletion of a file behind the
  // link was reported.
  ASSERT_EQ(reportLines().size(), 1u);
  EXPECT_EQ(reportLines()[0].rfind("->CleanupScratchArea:: [AVTEST] Could not remove directory ", 0), 0u);
}

TEST_F(Disposal, NoticesForEachAction) {
  const std::string quarantine = home() + "/quarantine";
  WriteRegistryString(ZV_ROOT_KEY, "Quarantine Directory", quarantine.c_str());
  setString("Notification Address", "admin@example.com");
  // The address above asks for the administrator's notice and this value for the one to the
  // sender, so each pass is expected to produce two.
  setDword("Send return notification", 1);
  struct Case {
    uint32_t handling;
    const char* adminLine;
    // Kept apart from the administrator's line because the texts differ for quarantine: the
    // administrator reads that the email was quarantined, the sender that it was deleted.
    const char* senderLine;
  } cases[] = {
      {0, "The email was cleaned.", "The email was cleaned."},
      {1, "The email was deleted.", "The email was deleted."},
      {2, "The email was quarantined.", "The email was deleted."},
  };
  for (const Case& c : cases) {
    const std::string label = "handling " + std::to_string(c.handling);
    // Notices of the previous pass are still queued. Without this removal the second pass would
    // find four names instead of two.
    for (const std::string& name : noticeNames("V1.MAI")) {
      testsupport::RemoveTree(queuedPath(name));
      testsupport::RemoveTree(commandPath(name));
    }
    queueItem("V1.MAI", infectedMessage(), kCommand);
    setDword("Message Handling", c.handling);
    EXPECT_EQ(filterExecute("V1.MAI"), 0) << label;

    // Two items of their own names, each a message file with its command file.
    ASSERT_EQ(noticeNames("V1.MAI").size(), 2u) << label;
    std::map<std::string, Notice> sent = notices();
    // Has to come before the lookups: operator[] on a map adds an empty notice for a missing key
    // instead of failing. References into a std::map stay valid even when entries are added.
    ASSERT_EQ(sent.size(), 2u) << label;
    const Notice& admin = sent["[SMTP:admin@example.com]"];
    const Notice& warning = sent["[SMTP:alice@example.org]"];
    for (const Notice* notice : {&admin, &warning}) {
      // The item name: 32 hexadecimal digits and ".MAI", also in the command file.
      size_t idAt = notice->command.find("MessageID=");
      // Without this stop a missing field would go on unnoticed: npos + 10 wraps round to 9, and
      // substr would cut the name from the wrong place.
      ASSERT_NE(idAt, std::string::npos) << label;
      // 10 is the length of "MessageID=" and 36 the length of the name, 32 digits plus the four
      // characters of ".MAI".
      std::string itemName = notice->command.substr(idAt + 10, 36);
      // The first character that is not an upper-case hexadecimal digit must be the dot at index
      // 32; a name with 31 digits would give 31.
      EXPECT_EQ(itemName.find_first_not_of("0123456789ABCDEF"), 32u) << label;
      EXPECT_NE(notice->message.find("Message-ID: <" + itemName + "@mail.example.com>\r\n"), std::string::npos);
      // Skips the recipient line, which differs between the two notices, and compares the rest in
      // full. Server and TimeAcquired repeat the infected item's values, and NextSendTime equals
      // TimeAcquired. The sender is the address that the fixture sets for the connector.
      EXPECT_EQ(notice->command.substr(notice->command.find("\r\n") + 2),
                "Server=mx1\r\nSender=[SMTP:postmaster@example.com]\r\nTimeAcquired=1700000000\r\n"
                "NextSendTime=1700000000\r\nMessageID=" +
                    itemName + "\r\nStatus=UnDelivered\r\n")
          << label;
    }
    // The prefix stops at the opening bracket of the Message-ID because the item name after it
    // changes with each run.
    EXPECT_EQ(admin.message.rfind("From: \"Postmaster\" <postmaster@example.com>\r\nTo: admin@example.com\r\n"
                                  "Subject: Notification - Virus detected in email\r\nMessage-ID: <",
                                  0),
              0u)
        << admin.message;
    EXPECT_NE(admin.message.find("\r\nDate: "), std::string::npos);
    const std::string adminBody = "\r\nX-AVAgent: AVTEST\r\n\r\nEmail sent from alice@example.org to "
                                  "[SMTP:bob@example.com] contained a virus.\r\n\r\n" +
                                  std::string(c.adminLine) + "\r\n";
    // The smaller of the two sizes keeps the start position from going below zero. A message
    // shorter than the expected ending is then compared whole and fails with a readable difference
    // instead of an exception.
    EXPECT_EQ(admin.message.substr(admin.message.size() - std::min(admin.message.size(), adminBody.size())),
              adminBody)
        << label;
    EXPECT_EQ(warning.message.rfind("From: \"Postmaster\" <postmaster@example.com>\r\nTo: alice@example.org\r\n"
                                    "Subject: Warning - Virus detected in email\r\nMessage-ID: <",
                                    0),
              0u)
        << warning.message;
    // The order of the headers differs from the administrator's notice: here X-AVAgent comes
    // before Date, there it is the last header before the body.
    EXPECT_NE(warning.message.find(">\r\nX-AVAgent: AVTEST\r\nDate: "), std::string::npos) << warning.message;
    const std::string warningBody = "\r\n\r\nOur viruschecker detected a virus in your email sent to "
                                    "[SMTP:bob@example.com].\r\n\r\n" +
                                    std::string(c.senderLine) + "\r\n\r\nPlease check your system for viruses.\r\n";
    EXPECT_EQ(warning.message.substr(warning.message.size() - std::min(warning.message.size(), warningBody.size())),
              warningBody)
        << label;
  }
}

TEST_F(Disposal, NoticeForAnItemWithoutCommandFile) {
  // Without the command file the sender, account, client address and times have no source. The
  // item is still deleted and reported, with those fields empty.
  testsupport::RemoveTree(commandPath("V1.MAI"));
  setString("Notification Address", "admin@example.com");
  setDword("Message Handling", 1);
  EXPECT_EQ(filterExecute("V1.MAI"), 0);
  EXPECT_EQ(result, std::string("Alert=[Message Deleted] Message=[V1.MAI] Connector=[SMTP] Filter=[AVTEST] "
                                "Returned=[1] Account=[] Sender=[] IPAddress=[] Virus=[Zelvane.Test.Sig.UNOFFICIAL]\n"));
  std::map<std::string, Notice> sent = notices();
  ASSERT_EQ(sent.size(), 1u);
  const Notice& admin = sent["[SMTP:admin@example.com]"];
  // The comparison ends before the MessageID, which changes with each run. The missing server
  // stays empty and both times become 0.
  EXPECT_EQ(admin.command.substr(0, admin.command.find("MessageID=")),
            "Recipients=[SMTP:admin@example.com]\r\nServer=\r\nSender=[SMTP:postmaster@example.com]\r\n"
            "TimeAcquired=0\r\nNextSendTime=0\r\n");
  // The double spaces are intended: sender and recipients are empty, and the words around them
  // keep their own spaces.
  EXPECT_NE(admin.message.find("\r\n\r\nEmail sent from  to  contained a virus.\r\n\r\nThe email was deleted.\r\n"),
            std::string::npos)
      << admin.message;
}

TEST_F(Disposal, NoAdministratorNoticeWithoutAnAddress) {
  setDword("Message Handling", 1);
  EXPECT_EQ(filterExecute("V1.MAI"), 0);
  EXPECT_TRUE(noticeNames("V1.MAI").empty());
  setDword("Send return notification", 1);
  // The first call deleted the message, so the second needs a new one. As the first left no
  // notice, the one counted below can only come from the second call.
  queueItem("V1.MAI", infectedMessage(), kCommand);
  EXPECT_EQ(filterExecute("V1.MAI"), 0);
  std::map<std::string, Notice> sent = notices();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.begin()->first, "[SMTP:alice@example.org]");
}

}  // namespace
