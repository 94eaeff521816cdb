// FilterExecute with `Message Handling` 0 and the real command-line
// scanner: the cleaned message's exact bytes for each message shape, the
// result and Alert texts, the report line and the scratch folder's removal.
#include <gtest/gtest.h>

#include <string>

#include "filters/antivirus/plugin_cleaning.h"
#include "filters/antivirus/plugin_entries.h"
#include "filters/antivirus/tests/plugin_fixture.h"
#include "testsupport/files.h"

namespace {

using namespace zv::antivirus;
using avtest::kConnector;
using avtest::kFilter;

// Queues a message with its command file, runs the filter entry over it and compares the message
// file byte by byte with what cleaning is expected to leave. The account, sender and client
// address in the command text below come back in the Alert text and the report line, so those
// expectations change with it. A return value of 0 goes with a replaced attachment and 1 with a
// message left alone. The scanner is set up before a test body runs, and a test may then override
// single settings before it makes the call.
constexpr const char* kCommand =
    "Recipients=[SMTP:bob@example.com]\r\nServer=mx1\r\nSender=[SMTP:alice@example.org]\r\n"
    "TimeAcquired=1700000000\r\nClientIP=192.0.2.7\r\nAccount=Sales\r\nStatus=UnDelivered\r\n";

constexpr const char* kHeader = "From: alice@example.org\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";

// A text part and an application part with the given base64 line.
std::string multipart(const std::string& attachmentLine) {
  // The text part's type line ends in a bare LF before the CR LF of the blank line. The same bytes
  // stand in the expected output, so cleaning that evened out line ends in a part it keeps would
  // fail the comparison.
  return std::string(kHeader) +
         "preamble\r\n--b1\r\nContent-Type: text/plain;\n\r\nHello\r\n"
         "--b1\r\nContent-Type: application/octet-stream; name=\"a.exe\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         attachmentLine + "\r\n--b1--\r\n";
}

// Two CR LF pairs close the text: one ends its line, the other leaves a blank line before the
// boundary line that follows in a multipart message.
std::string replacement(const std::string& text) { return std::string(kReplacementPartHeader) + text + "\r\n\r\n"; }

class Cleaning : public avtest::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    useCommandLineScanner();
  }
  int filterExecute(const std::string& name) {
    // Emptied before the call because the entry may write nothing: MessageShapes expects an empty
    // string after a result of 1, and text from an earlier pass would spoil that.
    result[0] = '\0';
    return FilterExecuteCall(settings(), kFilter, name, kConnector, result);
  }
  char result[1024];
};

TEST_F(Cleaning, InfectedAttachmentReplacedWithTheTextKept) {
  struct Case {
    const char* notificationMessage;
    std::string expectedText;
  } cases[] = {
      {"", kDefaultReplacementText},
      {"Removed by the mail server.", "Removed by the mail server."},
  };
  for (const Case& c : cases) {
    setString("Antivirus Notification Message", c.notificationMessage);
    queueItem("M1.MAI", multipart(avtest::kSignedBase64), kCommand);
    // Taken before the call to work out the line count below: the first pass finds no bytes and
    // expects 1 line, the second finds the earlier report and expects 1 + 1 = 2. The sum adds one
    // at most, so it fits a table of two cases.
    std::string reportBefore = reportBytes();

    EXPECT_EQ(filterExecute("M1.MAI"), 0);
    // The infected part goes with its own headers, while its separator line, the preamble, the
    // text part and the closing line keep their bytes.
    EXPECT_EQ(testsupport::ReadBytes(queuedPath("M1.MAI")),
              std::string(kHeader) + "preamble\r\n--b1\r\nContent-Type: text/plain;\n\r\nHello\r\n--b1\r\n" +
                  replacement(c.expectedText) + "--b1--\r\n");
    // Returned=[1] stands beside a return value of 0 from the call, so the two must not be mixed
    // up.
    EXPECT_STREQ(result,
                 "Alert=[Cleaned] Message=[M1.MAI] Connector=[SMTP] Filter=[AVTEST] Returned=[1] Account=[Sales] "
                 "Sender=[alice@example.org] IPAddress=[192.0.2.7] Virus=[Zelvane.Test.Sig.UNOFFICIAL]\n");
    EXPECT_EQ(reportLines().back(),
              "Cleaned\tM1.MAI\tSMTP\tAVTEST\t1\tSales\talice@example.org\t192.0.2.7\tZelvane.Test.Sig.UNOFFICIAL");
    EXPECT_EQ(reportLines().size(), 1u + (reportBefore.empty() ? 0 : 1));
    EXPECT_FALSE(testsupport::Exists(scratchFolder("M1.MAI")));
    // The cleaned message stays queued as the same item, so its command file has to stay with it.
    EXPECT_TRUE(testsupport::Exists(commandPath("M1.MAI")));
    EXPECT_TRUE(noticeNames("M1.MAI").empty()) << "no notification address, no notice";
  }
}

TEST_F(Cleaning, MessageShapes) {
  // In the case that uses both blocks, the infected one gives way to the text and a blank line.
  // The clean one is expected to go as well, with nothing in its place, so the line "middle" is
  // followed directly by "last".
  const std::string uuInfected = "begin 644 bad.bin\r\n5>'@@6E9415-44TE'3D%455)%('AX\r\n`\r\nend\r\n";
  const std::string uuClean = "begin 644 good.bin\r\n&:&%R;6QE\r\n`\r\nend\r\n";
  struct Case {
    const char* name;
    std::string message;
    int expectedResult;
    // Holds the whole file, so header changes count too. For the single application body the type,
    // encoding and disposition lines go together with their folded continuation lines, while From
    // and Subject stay ahead of the replacement's headers.
    std::string expectedMessage;
  } cases[] = {
      {"clean multipart left as it was", multipart("aGFybWxlc3M="), 1, multipart("aGFybWxlc3M=")},
      {"a clean attachment keeps its own closing line",
       std::string(kHeader) + "--b1\r\nContent-Type: application/x-a\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           avtest::kSignedBase64 + "\r\n--b1\r\nContent-Type: application/x-b\r\n\r\nplain bytes\r\n--B1--\r\nafter\r\n",
       0,
       std::string(kHeader) + "--b1\r\n" + replacement(kDefaultReplacementText) +
           "--b1\r\nContent-Type: application/x-b\r\n\r\nplain bytes\r\n--B1--\r\nafter\r\n"},
      {"single application body",
       "From: a@example.org\r\nContent-Type: application/octet-stream;\r\n\tname=\"a.exe\"\r\nSubject: s\r\n"
       "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n filename=\"a.exe\"\r\n\r\n" +
           std::string(avtest::kSignedBase64) + "\r\n",
       0, "From: a@example.org\r\nSubject: s\r\n" + replacement(kDefaultReplacementText)},
      // Its header line's CR is no part of the type: the part is text, not an attachment.
      {"a text part named by a CR LF line is not scanned",
       std::string(kHeader) + "--b1\r\nContent-Type: text/plain;\r\n\r\nZVTESTSIGNATURE in the text\r\n--b1--\r\n", 1,
       std::string(kHeader) + "--b1\r\nContent-Type: text/plain;\r\n\r\nZVTESTSIGNATURE in the text\r\n--b1--\r\n"},
      {"plain message with two uuencoded files, one infected",
       "Subject: files\r\n\r\nfirst\r\n" + uuInfected + "middle\r\n" + uuClean + "last\r\n", 0,
       "Subject: files\r\n\r\nfirst\r\n" + std::string(kDefaultReplacementText) + "\r\n\r\nmiddle\r\nlast\r\n"},
  };
  for (const Case& c : cases) {
    queueItem("S1.MAI", c.message, kCommand);
    EXPECT_EQ(filterExecute("S1.MAI"), c.expectedResult) << c.name;
    EXPECT_EQ(testsupport::ReadBytes(queuedPath("S1.MAI")), c.expectedMessage) << c.name;
    EXPECT_FALSE(testsupport::Exists(scratchFolder("S1.MAI"))) << c.name;
    if (c.expectedResult == 1) {
      EXPECT_STREQ(result, "") << c.name;
    }
  }
}

TEST_F(Cleaning, MessageWithoutAttachmentsIsNotScanned) {
  // Overrides the working scanner from SetUp with a path that leads to no program. The unchanged
  // message and the empty report then show that the signature text in a plain body starts no scan.
  setString("Antivirus Agent", "/nonexistent/scanner");
  queueItem("T1.MAI", "Subject: hi\r\n\r\nZVTESTSIGNATURE in plain text\r\n", kCommand);
  EXPECT_EQ(filterExecute("T1.MAI"), 1);
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("T1.MAI")), "Subject: hi\r\n\r\nZVTESTSIGNATURE in plain text\r\n");
  EXPECT_FALSE(testsupport::Exists(scratchFolder("T1.MAI")));
  EXPECT_TRUE(reportLines().empty()) << reportBytes();
}

}  // namespace
