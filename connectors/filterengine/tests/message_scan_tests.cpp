// The message scan over fixture messages (plain, multipart with a base64
// part, encoded headers, uuencoded blocks), the X-ZVFilter stop, and the
// action detail with its template fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/registry_access.h"
#include "connectors/filterengine/message_scan.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::filters;

// The static is built on the first call and shared by the tests in this program, so SetUp asks for
// its queues and config folders anew before each test.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("filterengine-scan-tests");
  return home;
}

// The folded From header puts the second sender on a continuation line. The body holds a word for
// the word test and a begin/end block whose inner line looks like a MIME header, although the
// message has no MIME parts.
const char kPlain[] =
    "From: \"Spammer\" <spam@bad.example>,\r\n"
    " other@bad.example\r\n"
    "To: bob@example.com\r\n"
    "Cc: carol@example.com\r\n"
    "Subject: you win a prize\r\n"
    "X-MSMail-Priority: High\r\n"
    "Received-SPF: fail\r\n"
    "X-Note: header word\r\n"
    "\r\n"
    "body line with casino\r\n"
    "begin \r\n"
    "Content-Disposition: attachment; filename=\"old.exe\"\r\n"
    "end \r\n";

// The plain word casino stands in clear text inside the base64 part and nowhere else, so a word
// scan that failed to skip that part would count it. The body after the first empty line has 17
// lines, which the link test relies on.
const char kMultipart[] =
    "From: alice@example.com\r\n"
    "Subject: report\r\n"
    "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n"
    "\r\n"
    "preamble\r\n"
    "--XYZ\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "plain text part\r\n"
    "--XYZ\r\n"
    "Content-Type: application/octet-stream; name=\"report.exe\"\r\n"
    "Content-Disposition: attachment; filename=\"report.exe\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "ZW5jb2RlZCBjYXNpbm8=\r\n"
    "casino\r\n"
    "--XYZ\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "after the attachment\r\n"
    "--XYZ--\r\n";

const char kEncodedHeaders[] =
    "From: =?UTF-8?B?U3BhbW1lcg==?= <spam@bad.example>\r\n"
    "Subject: =?iso-8859-1?Q?win_big?=\r\n"
    "\r\n"
    "body\r\n";

// Holds one filter, one message and the results of the latest run. A test switches criteria on
// with use, runs scan and reads the counts through met.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::FreshFolder(Home().path("queues"));
    config = testsupport::FreshFolder(Home().path("config"));
    // Clears the whole record before the fields are set, so fields the tests do not touch are
    // zero. ConnectorName and MessageID must agree with the SMTP folder and the ITEM1 file that
    // scan writes.
    std::memset(&message, 0, sizeof message);
    zv::queue::SetFieldText(message.ConnectorName, "SMTP");
    zv::queue::SetFieldText(message.MessageID, "ITEM1");
    set.Filters.push_back(std::make_unique<FilterDefinition>());
    set.FilterCount = 1;
  }
  // Values are separated by tabs within one string. ValueCount stays 1 even for several values,
  // and the tests still expect a count of 2 when two of them are found.
  void use(int id, const std::string& values) {
    CriterionSlot& slot = set.Filters[0]->Slots[id];
    slot.Status = 1;
    slot.Values = values;
    slot.ValueCount = 1;
    slot.Frequency = 1;
  }
  // Writes the text as the message file, allocates results for the filter set as it stands now,
  // and returns what ScanMessage returns. Criteria must therefore be switched on before this call.
  int scan(const std::string& text, const std::string& queue = "Inbound") {
    testsupport::MakeFolder(root + "/SMTP/" + queue + "/Messages");
    testsupport::WriteBytes(root + "/SMTP/" + queue + "/Messages/ITEM1", text);
    AllocateCriterionResults(set, results);
    FilterRun run{set, results, host, config, root, &message};
    return ScanMessage(run, message);
  }
  int met(int id) { return results.Results[0]->MetCount[id]; }

  std::string root, config;
  FilterSet set;
  FilterRunResults results;
  EngineHostSettings host;
  MessageContext message;
};

TEST_F(Scan, PlainMessageFeedsEachCriterion) {
  // Each row switches on one criterion id and gives the number of its values that should be met in
  // kPlain. Rows with the same id pair a hit with a miss, as with size limits 10 and 100000.
  struct Case {
    int id;
    const char* values;
    int met;
  } cases[] = {
      {6, "other@bad.example", 1},   // From: continuation line (TAB is no address delimiter)
      {6, "spam@bad.example", 1},
      {2, "bob@example.com", 1},
      {3, "carol@example.com", 1},
      {4, "bob@example.com\tcarol@example.com", 2},
      {0, "prize", 1},
      {0, "casino", 0},
      {5, "High", 1},
      {13, "fail", 1},
      {11, "header\tbob@example.com", 2},
      {1, "casino", 1},
      {1, "prize", 0},
      {9, "", 1},                    // the uuencoded block's name line
      {8, "old.exe", 1},
      {21, "old.exe", 0},            // no MIME part headers
      {7, "10", 1},
      {7, "100000", 0},
  };
  for (const Case& c : cases) {
    // Clears the slots of the row before, so that a single criterion is active in each scan.
    for (CriterionSlot& slot : set.Filters[0]->Slots) slot = CriterionSlot();
    use(c.id, c.values);
    EXPECT_EQ(1, scan(kPlain));
    EXPECT_EQ(c.met, met(c.id)) << c.id << " " << c.values;
  }
}

TEST_F(Scan, MultipartSkipsBase64PartsAndTestsPartHeaders) {
  // Of the three words, preamble and after are found in readable text, while casino occurs only in
  // the base64 part. That gives the 2 expected below.
  use(1, "casino\tafter\tpreamble");
  use(8, "*.exe");
  use(9, "");
  use(21, "report.exe\"");
  EXPECT_EQ(1, scan(kMultipart));
  EXPECT_EQ(2, met(1));  // preamble and the part after the attachment; not the base64 part
  EXPECT_EQ(2, met(8));  // the name= and the filename= line
  EXPECT_EQ(1, met(9));
  EXPECT_EQ("<MF-HA>1</MF-HA>", results.Results[0]->Report[9]);
  // The report carries the configured pattern, not the file name that matched it.
  EXPECT_EQ("<MF-A>*.exe</MF-A>", results.Results[0]->Report[8]);
}

TEST_F(Scan, TheLinkStepSeesEveryBodyLineAndMarksUrlbl) {
  // The only test that switches the step on (the setting is read once).
  ASSERT_EQ(1, WriteRegistryDword(ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER", "Perform SBLRBL", 1));
  std::vector<std::string> seen;
  std::vector<int> counts;
  // The callback captures the test's local vectors by reference, so it may run only while this
  // test body does. It sets listName on each call, even when it returns 0 for no hit.
  host.BodyLineLinkCheck = [&](const MessageContext&, std::string_view line, int& lookups, std::string& listName) {
    seen.emplace_back(line);
    // Stores the count before raising it. With 17 lines the stored values run from 0 to 16, which
    // holds only if the caller passes the same counter for each line and does not reset it.
    counts.push_back(lookups++);
    listName = "uri list";
    return line.find("casino") != std::string_view::npos ? 1 : 0;
  };
  use(20, "");
  EXPECT_EQ(1, scan(kMultipart));
  // Part headers and the base64 part included; the message header not.
  EXPECT_EQ(seen.front(), "preamble\r\n");
  EXPECT_EQ(seen.size(), 17u);
  EXPECT_EQ(counts.back(), 16);  // one count for the whole message
  EXPECT_EQ(1, met(20));         // the line inside the base64 part
  EXPECT_EQ(results.Results[0]->Report[20], "<MF-SBLURI>uri list</MF-SBLURI>");
  EXPECT_EQ(results.Results[0]->ValueResults[20][0], "1");
}

// The letters of win are present in the raw Subject line, yet the expected count is 0, so a plain
// substring search would break this test. The address in angle brackets is still found beside an
// encoded display name.
TEST_F(Scan, EncodedHeadersAreTestedAsTheyAreWritten) {
  use(0, "win");
  use(6, "spam@bad.example");
  EXPECT_EQ(1, scan(kEncodedHeaders));
  EXPECT_EQ(0, met(0));
  EXPECT_EQ(1, met(6));
}

TEST_F(Scan, AFilteredMarkStopsOnlyTheSystemScan) {
  use(0, "win");
  // The mark is written in lower case and placed as the first header, so the stop must not depend
  // on the case of the name.
  const std::string marked = std::string("x-zvfilter: 0\r\n") + kPlain;
  EXPECT_EQ(0, scan(marked));
  EXPECT_EQ(0, met(0));
  // The same marked text is scanned again with a postoffice and mailbox set on the filter set. The
  // mark no longer ends the run and the word in the subject is counted.
  set.Postoffice = "PO";
  set.Mailbox = "bob";
  EXPECT_EQ(1, scan(marked, "Outgoing"));
  EXPECT_EQ(1, met(0));
}

TEST_F(Scan, AMissingMessageFileStopsTheRunAfterTheSizeTest) {
  use(7, "-1");
  // Does not go through scan, because that would create the message file. The limit of -1 lies
  // below the reported size of 0, and the filled size report next to a return value of 0 shows
  // that the size test came first.
  AllocateCriterionResults(set, results);
  FilterRun run{set, results, host, config, root, &message};
  EXPECT_EQ(0, ScanMessage(run, message));
  EXPECT_EQ("<SZ>0</SZ><SZL>-1</SZL>", results.Results[0]->Report[7]);
}

TEST(TemplateFields, DetailElementsAndTheWordList) {
  // The sender loses its brackets and connector prefix on the way into the detail. The six
  // elements built here are followed by the criterion reports.
  std::string detail = BuildActionDetail("ITEM1", "SMTP", "PO", "[SMTP:spam@bad.example]", "10.0.0.1", "SUBJECT");
  EXPECT_EQ(
      "<MSG>ITEM1</MSG><CON>SMTP</CON><ACCOUNT>PO</ACCOUNT><SENDER>spam@bad.example</SENDER><IP>10.0.0.1</IP>"
      "<CRITERIA>SUBJECT</CRITERIA>",
      detail);
  CriterionResults results;
  results.Report[0] = "<MF-W>win</MF-W>";
  results.Report[2] = "<MF-R>bob@example.com</MF-R>";
  results.Report[7] = "<SZ>10</SZ><SZL>5</SZL>";
  AppendCriterionReports(detail, results, 1024);
  // Six elements from the detail, one word, one recipient and two for the size make 10. Names are
  // looked up from 1, so the first appended report is number 7.
  EXPECT_EQ(10, CountReportElements(detail));
  EXPECT_EQ("MSG", GetReportElementName(detail, 1));
  EXPECT_EQ("MF-W", GetReportElementName(detail, 7));
  // The word list joins the MF-W and MF-R values with a comma and leaves out the size elements. A
  // field without a matching element stays in the text as it was written.
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"[SPAM:[ZV_CRITERIA]] ", "[SPAM:SUBJECT] "},
      {"words [ZV_WORDLIST]", "words win,bob@example.com"},
      {"[ZV_SZ] over [ZV_SZL]", "10 over 5"},
      {"[ZV_MISSING] stays", "[ZV_MISSING] stays"},
      {"from [ZV_SENDER]", "from spam@bad.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expanded, ExpandTemplateFields(detail, c.text, 1024)) << c.text;
  EXPECT_EQ("a=3Db=3F=5F=0D=0A", EncodeQuotedPrintable("a=b?_\r\n"));
  EXPECT_EQ("x", ExpandTemplateFields("<A>long value</A>", "x", 5));
  // The value taken from the element is encoded, ?= becoming =3F=3D, while the literal text around
  // the field keeps its space.
  EXPECT_EQ("subject =3F=3D", ExpandTemplateFields("<S>?=</S>", "subject [ZV_S]", 1024));
}

}  // namespace
