// The plug-in behind the MTA filter plug-in's HASVIRUS criterion: the test
// host loads ZVMTAFILTER by name, whose system filter deletes an item when
// ZVAVGEN's ProviderExecute found and cleaned a virus in it.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_access.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/tests/plugin_fixture.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace {

using avtest::kConnector;
using zv::antivirus::AgentKey;
using zv::antivirus::FiltersKey;

// The criteria table gets one row for each id from 0 to 22. The rows carry no id of their own, so
// a row's position is what ties it to its criterion.
constexpr int kCriterionCount = 23;
constexpr int kHasVirus = 14;

constexpr const char* kCommand =
    "Recipients=[SMTP:bob@example.com]\r\nSender=[SMTP:alice@example.org]\r\nClientIP=192.0.2.7\r\n";

std::string withAttachment(const std::string& base64Line) {
  return "From: alice@example.org\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64Line + "\r\n--b1--\r\n";
}

// Builds the whole chain that the test runs in another process: the MTAFILTER settings, the
// scanning filter AV1 with the command-line scanner, and the tables of one system filter. All of
// it must be on disk or in the registry before the host starts, since the host shares nothing else
// with the test.
class HasVirus : public avtest::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    const std::string mta = AgentKey("MTAFILTER");
    WriteRegistryDword(mta.c_str(), "Antivirus Status", 1);
    WriteRegistryString(mta.c_str(), "Activity Log Directory", testsupport::FreshFolder(home() + "/mta logs").c_str());
    WriteRegistryString(mta.c_str(), "Antivirus Scratch Directory", scratch().c_str());
    // AV1 is the filter that the next two calls set up, so the name has to agree in all three
    // places.
    WriteRegistryString(FiltersKey().c_str(), "Processing Order", "AV1");
    useCommandLineScanner("AV1");
    setFilterDword("AV1", "Status", 1);
    // One system filter: HASVIRUS met, the item is deleted.
    std::string criteria;
    // Row 14, the fifteenth line, is the one that differs, which makes HASVIRUS the single
    // criterion switched on.
    for (int id = 0; id < kCriterionCount; ++id)
      criteria += id == kHasVirus ? "1\tR\t1\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
    const std::string filters = home() + "/config/FILTERS";
    // C1 in this row is also the file name of the criteria and of the actions written below.
    testsupport::WriteBytes(filters + "/FILTER.TAB", "FLT1\t1\tC1\t\tRule\r\n");
    testsupport::WriteBytes(filters + "/CRITERIA/C1.TAB", criteria);
    testsupport::WriteBytes(filters + "/ACTIONS/C1.TAB", "1\tT1\t\tDELETE\t\r\n");
  }
};

TEST_F(HasVirus, InfectedItemsMeetTheCriterion) {
  queueItem("VIRUS1.MAI", withAttachment(avtest::kSignedBase64), kCommand);
  // The second item has the same command file and differs from the first in its base64 line alone,
  // so a different outcome can come only from the scan.
  queueItem("CLEAN1.MAI", withAttachment("aGFybWxlc3M="), kCommand);
  const testsupport::ProgramResult run = testsupport::RunProgram(
      {ZV_TEST_BIN_DIR "/filter-host", "ZVMTAFILTER.DLL", "MTAFILTER", kConnector}, home() + "/host output.txt",
      60000);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Antivirus Loading Library..\n"), std::string::npos) << run.output;

  // The DELETE action shows as the message gone from the queue. The clean item must keep both its
  // bytes and its command file.
  EXPECT_FALSE(testsupport::Exists(queuedPath("VIRUS1.MAI"))) << run.output;
  EXPECT_EQ(testsupport::ReadBytes(queuedPath("CLEAN1.MAI")), withAttachment("aGFybWxlc3M="));
  EXPECT_TRUE(testsupport::Exists(commandPath("CLEAN1.MAI")));
  const std::string report = reportBytes();
  EXPECT_NE(report.find("\tCleaned\tVIRUS1.MAI\tSMTP\tMTAFILTER\t1\t\talice@example.org\t192.0.2.7\t" +
                        std::string(avtest::kVirusName) + "\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("CLEAN1.MAI"), std::string::npos) << report;
  // No part files may stay behind in the scratch folder, whether the item was infected or not.
  EXPECT_TRUE(testsupport::ListBelow(scratch()).empty());
}

}  // namespace
