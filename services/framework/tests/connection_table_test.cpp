// The live connection table: adding and removing only while statistics are
// kept, and the dump by agent name.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "services/runtime/connection_table.h"
#include "services/framework/tests/test_support.h"

using namespace zv::runtime;

namespace {

using zv::reg::Hive;
constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

class ConnectionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::homePath("dumps");
    ::mkdir(folder_.c_str(), 0755);
    zv::reg::setString(Hive::LocalMachine, kRoot, "Activity Log Directory", folder_);
    statistics(1);
    entry_.Socket = 17;
    entry_.EntryClientAddress = address_;
    entry_.EntryCommand = command_;
    entry_.EntryPostoffice = postoffice_;
    entry_.EntryUser = user_;
    entry_.EntryStartTime = 1000;
  }
  void TearDown() override {
    ConnectionTable_Remove(&table_, 17);
    statistics(0);
  }
  void statistics(uint32_t on) { zv::reg::setDword(Hive::LocalMachine, kRoot, "Update Statistics", on); }
  std::string dump(const char* agent) {
    EXPECT_EQ(ConnectionTable_Dump(&table_, agent), 1) << agent;
    return testsupport::readFileOr(folder_ + "/" + agent + ".TXT");
  }

  std::string folder_;
  ConnectionTable table_;
  ConnectionEntry entry_;
  char address_[16] = "10.0.0.9";
  char command_[16] = "RETR";
  char postoffice_[16] = "example.test";
  char user_[16] = "alice";
};

TEST_F(ConnectionTableTest, EntriesComeAndGoOnlyWhileStatisticsAreKept) {
  statistics(0);
  EXPECT_EQ(ConnectionTable_Add(&table_, &entry_), 0);
  statistics(1);
  EXPECT_EQ(ConnectionTable_Add(&table_, &entry_), 1);
  EXPECT_EQ(ConnectionTable_Add(&table_, &entry_), 0);  // the socket is there already
  EXPECT_EQ(ConnectionTable_Remove(&table_, 17), 1);
  EXPECT_EQ(ConnectionTable_Remove(&table_, 17), 0);
}

TEST_F(ConnectionTableTest, TheDumpShowsTheSessionsCurrentValues) {
  ASSERT_EQ(ConnectionTable_Add(&table_, &entry_), 1);
  const std::string first = dump("IMAP-IN");
  EXPECT_EQ(first.substr(0, first.find('\n') + 1), "Elapse\tSocket\tClientIP\tCommand\tPostoffice\tUser\n");
  EXPECT_NE(first.find(" secs\t17\t10.0.0.9\tRETR\texample.test\talice\n"), std::string::npos) << first;
  std::snprintf(command_, sizeof command_, "QUIT");
  EXPECT_NE(dump("IMAP-IN").find("\t17\t10.0.0.9\tQUIT\t"), std::string::npos);
  const std::string smtpIn = dump("SMTP-IN");
  EXPECT_EQ(smtpIn.substr(0, smtpIn.find('\n')), "Elapse\tSocket\tClientIP\tRemote Domain\tSender\tCommand\tPostoffice\tUser");
  const std::string smtpOut = dump("SMTP-OU");
  EXPECT_EQ(smtpOut.substr(0, smtpOut.find('\n')), "Elapse\tSocket\tClientIP\tDomain\tSender\tCommand\tPostoffice\tUser");
  EXPECT_NE(smtpOut.find("\t17\t10.0.0.9\t\t\tQUIT\texample.test\talice\n"), std::string::npos) << smtpOut;
}

TEST_F(ConnectionTableTest, NoDumpWithoutStatisticsOrWithABadAgentName) {
  testsupport::writeFile(folder_ + "/POP-IN.TXT", "older");
  statistics(0);
  EXPECT_EQ(ConnectionTable_Dump(&table_, "POP-IN"), 0);
  EXPECT_EQ(testsupport::readFileOr(folder_ + "/POP-IN.TXT"), "older");
  statistics(1);
  for (const char* agent : {"", "../POP", "POP/IN", "POP IN", "POP.IN", "A\tB"}) {
    EXPECT_EQ(ConnectionTable_Dump(&table_, agent), 0) << agent;
    EXPECT_FALSE(IsValidAgentName(agent)) << agent;
  }
  EXPECT_TRUE(IsValidAgentName("POP-IN"));
  EXPECT_FALSE(IsValidAgentName(std::string(64, 'A')));
}

}  // namespace
