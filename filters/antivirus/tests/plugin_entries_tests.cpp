// ProviderExecute as the MTA filter's HASVIRUS criterion calls it, the
// postoffice switch through the system options front, the report log's
// header and lines, and both entries through a host that loads ZVAVGEN by
// name.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_access.h"
#include "filters/antivirus/plugin_cleaning.h"
#include "filters/antivirus/plugin_entries.h"
#include "filters/antivirus/plugin_report_log.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/tests/plugin_fixture.h"
#include "connectors/filterengine/filter_plugin.h"
#include "platform/loader.h"
#include "services/runtime/log_clock.h"
#include "testsupport/files.h"

using namespace zv::runtime;

namespace {

using namespace zv::antivirus;
using avtest::kConnector;
using avtest::kFilter;

// Runs the provider entry under the MTA filter's name, where the scanners of the listed and
// enabled filters are asked in turn and the first find decides the result text. The fixture class
// writes the filter list and gives its filters a scanner; a test then swaps signatures or texts
// for one of them to steer who finds something. The postoffice and host tests put the filter entry
// beside it, whose return values run the other way: 0 for a find, where the provider gives 1. The
// report log is also driven directly with a fixed clock.
constexpr const char* kCommand =
    "Recipients=[SMTP:bob@example.com]\r\nSender=[SMTP:alice@example.org]\r\nTimeAcquired=1700000000\r\n"
    "ClientIP=192.0.2.7\r\nAccount=Sales\r\n";

constexpr const char* kHeader = "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";

std::string withAttachment(const std::string& base64Line) {
  return std::string(kHeader) +
         "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64Line + "\r\n--b1--\r\n";
}

// Mirrors withAttachment: header, separator and closing line are the same, and only the part
// between them is exchanged. A change to one function needs the same change in the other.
std::string cleaned(const std::string& text) {
  return std::string(kHeader) + "--b1\r\n" + kReplacementPartHeader + text + "\r\n\r\n--b1--\r\n";
}

// "ZVTESTSIGNATURE" in the message header: only a scan of the whole message finds it.
const std::string kSignedHeaderMessage =
    "Subject: ZVTESTSIGNATURE\r\n" + withAttachment("aGFybWxlc3M=");

class Provider : public avtest::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // The scratch folder is set under the MTA filter's own key, since the provider entry runs
    // under that name and not under the name of a listed filter.
    WriteRegistryString(AgentKey(kMtaFilterName).c_str(), "Antivirus Scratch Directory", scratch().c_str());
    // Two antivirus filters take part; a third is listed but off.
    WriteRegistryString(FiltersKey().c_str(), "Processing Order", "Junk Rule,AV1, AV2,AVOFF,MTAFILTER");
    // The list above has a space before AV2. The tests expect AV2 to be found all the same, so the
    // space must not count as part of the name.
    for (const char* agent : {"AV1", "AV2", "AVOFF"}) {
      useCommandLineScanner(agent);
      // The conversion to std::string makes this a comparison of text; comparing the two pointers
      // would only compare addresses.
      setFilterDword(agent, "Status", std::string(agent) == "AVOFF" ? 0 : 1);
    }
    // A signature file that matches nothing: a scanner that finds no virus.
    testsupport::WriteBytes(home() + "/other signatures.ndb", "Other.Sig:0:*:4e4f5450524553454e54\n");
  }
  // Changes nothing but the signature file, so the filter's scanner still runs and ends normally,
  // just without a find. The quotes keep the file name with its space together as one argument.
  void findNothingWith(const char* agent) {
    setFilterString(agent, "Antivirus Parameters",
                    "[AGENT] --no-summary -d \"" + home() + "/other signatures.ndb\" [FILENAME]");
  }
  int providerExecute(const std::string& name, uint32_t scanMode = 0) {
    // A marker instead of an empty string, so that a test can tell a buffer the entry never wrote
    // to from one it emptied.
    strcpy(result, "untouched");
    // A copy, because settings() hands out a const reference to settings that other calls use too.
    // The scan mode thus holds for this call only.
    PluginSettings modeSettings = settings();
    modeSettings.extraction.scanMode = scanMode;
    return ProviderExecuteCall(modeSettings, kMtaFilterName, name, kConnector, result);
  }
  char result[1024];
};

TEST_F(Provider, CleansWithTheListedFilters) {
  // AV1's scanner finds nothing, so AV2's is asked and its text replaces the part.
  findNothingWith("AV1");
  setFilterString("AV2", "Antivirus Notification Message", "Removed by AV2.");
  queueItem("P1.MAI", withAttachment(avtest::kSignedBase64), kCommand);
  EXPECT_EQ(providerExecute("P1.MAI"), 1);
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("P1.MAI")), cleaned("Removed by AV2."));
  // The result names AV2 as the filter that found the virus, while the report line below names
  // MTAFILTER, under which the entry was called.
  EXPECT_STREQ(result,
               "<AVACTION>Cleaned</AVACTION><AVAGENT>AV2</AVAGENT><AVRESULT>1</AVRESULT>"
               "<AVSTR>Zelvane.Test.Sig.UNOFFICIAL</AVSTR>");
  EXPECT_EQ(reportLines().back(),
            "Cleaned\tP1.MAI\tSMTP\tMTAFILTER\t1\tSales\talice@example.org\t192.0.2.7\tZelvane.Test.Sig.UNOFFICIAL");
  EXPECT_FALSE(testsupport::Exists(scratchFolder("P1.MAI")));

  // Without a text of the finder the MTAFILTER key's is used, then the default.
  setFilterString("AV2", "Antivirus Notification Message", "");
  setFilterString(kMtaFilterName, "Antivirus Notification Message", "Removed by the filters.");
  // A second item name keeps this step apart from the first, whose message no longer holds an
  // infected part.
  queueItem("P2.MAI", withAttachment(avtest::kSignedBase64), kCommand);
  EXPECT_EQ(providerExecute("P2.MAI"), 1);
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("P2.MAI")), cleaned("Removed by the filters."));
}

TEST_F(Provider, CleanMessageLeftUntouched) {
  queueItem("C1.MAI", withAttachment("aGFybWxlc3M="), kCommand);
  EXPECT_EQ(providerExecute("C1.MAI"), 0);
  EXPECT_STREQ(result, "untouched");
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("C1.MAI")), withAttachment("aGFybWxlc3M="));
  EXPECT_FALSE(testsupport::Exists(scratchFolder("C1.MAI")));
  EXPECT_TRUE(reportLines().empty()) << reportBytes();
}

TEST_F(Provider, WholeMessageScanInModeTwo) {
  queueItem("W1.MAI", kSignedHeaderMessage, kCommand);
  // Scan mode 0 looks at the attachments only.
  EXPECT_EQ(providerExecute("W1.MAI", 0), 0);
  // The first listed filter finds nothing, the second finds the whole message infected.
  findNothingWith("AV1");
  EXPECT_EQ(providerExecute("W1.MAI", 2), 1);
  EXPECT_STREQ(result,
               "<AVACTION>Cleaned</AVACTION><AVAGENT>AV2</AVAGENT><AVRESULT>1</AVRESULT>"
               "<AVSTR>Zelvane.Test.Sig.UNOFFICIAL</AVSTR>");
  // The signature is in the message header and not in an attachment. The find is reported, but the
  // queued bytes are expected to stay the same.
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("W1.MAI")), kSignedHeaderMessage);
  EXPECT_FALSE(testsupport::Exists(scratchFolder("W1.MAI")));
}

TEST_F(Provider, PostofficeSwitch) {
  struct Case {
    const char* name;
    uint32_t checkServiceAccess;
    // The first case sets the option to 0 and still expects scanning, because with Check Service
    // Access at 0 the option is not looked at.
    const char* option;  // null: absent
    int expected;
  } cases[] = {
      {"not consulted", 0, "0", 1},
      {"option 0", 1, "0", 0},
      {"option absent", 1, nullptr, 1},
      {"option 1", 1, "1", 1},
  };
  for (const Case& c : cases) {
    WriteRegistryDword(ZV_ROOT_KEY "\\System", "Check Service Access", c.checkServiceAccess);
    // Removes the option of the previous case, so that the outcome depends on this case's value
    // alone.
    testsupport::RemoveTree(home() + "/config/POSTOFFICES");
    if (c.option) setPostofficeOption("Sales", "Antivirus", c.option);
    else setPostofficeOption("Sales", "Other", "0");
    EXPECT_EQ(IsPostofficeAntivirusEnabled("Sales", "", "Antivirus"), c.expected) << c.name;

    queueItem("A1.MAI", withAttachment(avtest::kSignedBase64), kCommand);
    EXPECT_EQ(providerExecute("A1.MAI"), c.expected) << c.name;
    char filterResult[1024] = "";
    useCommandLineScanner();
    queueItem("A2.MAI", withAttachment(avtest::kSignedBase64), kCommand);
    // Translates between the two entries: with scanning on, the provider gives 1 and the filter
    // entry 0; with scanning off it is 0 and 1.
    EXPECT_EQ(FilterExecuteCall(settings(), kFilter, "A2.MAI", kConnector, filterResult), c.expected == 1 ? 0 : 1)
        << c.name;
    // A switched-off postoffice is not scanned at all.
    if (c.expected == 0) {
      EXPECT_EQ(testsupport::ReadBytes(queuedPath("A1.MAI")), withAttachment(avtest::kSignedBase64)) << c.name;
      EXPECT_EQ(testsupport::ReadBytes(queuedPath("A2.MAI")), withAttachment(avtest::kSignedBase64)) << c.name;
    }
  }
}

// Stands in for the log clock. With a fixed time the file name and the line stamps can be compared
// exactly, and a run around midnight cannot split the log over two days.
time_t fixedNow() { return 1700000000; }

TEST_F(Provider, ReportLogOpenedByTheFirstWrite) {
  // The clock is replaced before the log starts and restored only after it stops, because the
  // Start and End lines carry a stamp as well.
  SetLogClock(fixedNow);
  StartReportLog(reportFolder());
  // Starting alone must not create a file; the header and the Start line appear together with the
  // first message.
  EXPECT_TRUE(testsupport::ListBelow(reportFolder()).empty());
  const std::string stamp = FormatLogTimestamp(fixedNow());
  WriteDebugLog("first\n");
  WriteDebugLog("second\n");
  StopReportLog();
  SetLogClock(nullptr);
  EXPECT_EQ(testsupport::ListBelow(reportFolder()),
            std::vector<std::string>{FormatLocalTime("ZVAVGEN-Report-%y%m%d.log", fixedNow())});
  // Each message goes in with a bare LF and is expected in the file with CR LF. The header is the
  // only line without a stamp.
  EXPECT_EQ(reportBytes(), "Time\tAction\tMessageID\tConnector\tFilter\tResult\tAccount\tSender\tClientIP\r\n" + stamp +
                               "\tStart\t-\t-\t-\t-\t-\t-\t-\r\n" + stamp + "\tfirst\r\n" + stamp + "\tsecond\r\n" +
                               stamp + "\tEnd\t-\t-\t-\t-\t-\t-\t-\r\n");
}

// The plug-in as the transfer agent and the MTA filter load it: by name,
// both entries bound as FilterPluginCall.
TEST_F(Provider, HostLoadsThePluginByName) {
  useCommandLineScanner();
  zv::loader::LibraryHandle plugin = zv::loader::load("ZVAVGEN.DLL", ZV_APP_DIR);
  ASSERT_NE(plugin, nullptr) << zv::loader::lastErrorText();
  // The loader returns an untyped address, so the cast has to name the signature the entry really
  // has. Both entries share one, which takes no settings, unlike the Call functions used
  // elsewhere.
  auto filterExecute = reinterpret_cast<FilterPluginCall>(zv::loader::symbol(plugin, "FilterExecute"));
  auto providerExecute = reinterpret_cast<FilterPluginCall>(zv::loader::symbol(plugin, "ProviderExecute"));
  ASSERT_NE(filterExecute, nullptr);
  ASSERT_NE(providerExecute, nullptr);
  EXPECT_EQ(zv::loader::symbol(plugin, "CleanMessage"), nullptr) << "only the two entries are exported";

  char result[1024] = "";
  queueItem("H1.MAI", withAttachment(avtest::kSignedBase64), kCommand);
  EXPECT_EQ(filterExecute(kFilter, "H1.MAI", kConnector, result), 0);
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("H1.MAI")), cleaned(kDefaultReplacementText));
  EXPECT_EQ(std::string(result).rfind("Alert=[Cleaned] Message=[H1.MAI] Connector=[SMTP] Filter=[AVTEST]", 0), 0u);

  queueItem("H2.MAI", withAttachment(avtest::kSignedBase64), kCommand);
  // The buffer still holds the Alert text of the first call. The prefix check below therefore also
  // shows that the provider entry writes from the start of the buffer.
  EXPECT_EQ(providerExecute(kMtaFilterName, "H2.MAI", kConnector, result), 1);
  // AV1 and AV2 could both find this signature here; AV1 is named because it comes first in the
  // processing order.
  EXPECT_EQ(std::string(result).rfind("<AVACTION>Cleaned</AVACTION><AVAGENT>AV1</AVAGENT>", 0), 0u) << result;
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("H2.MAI")), cleaned(kDefaultReplacementText));
  // The End line is written when the library goes, so the report may be read only after this.
  zv::loader::unload(plugin);

  // Two calls on one day: one file, one header, and the end line once the library went.
  std::string bytes = reportBytes();
  // The first and the last place of the header text are the same, which leaves no room for a
  // second header.
  EXPECT_EQ(bytes.find("Time\tAction"), bytes.rfind("Time\tAction"));
  EXPECT_NE(bytes.find("\tCleaned\tH1.MAI\tSMTP\tAVTEST\t1\t"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\tCleaned\tH2.MAI\tSMTP\tMTAFILTER\t1\t"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\tEnd\t-\t-\t-\t-\t-\t-\t-\r\n"), std::string::npos) << bytes;
}

}  // namespace
