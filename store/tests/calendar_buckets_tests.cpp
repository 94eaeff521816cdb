// Calendar buckets: the bucket rule, the exact bytes of a bucket after each
// operation, the find walk, refused names and the lock left by a dead or a
// live writer.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/registry_access.h"
#include "store/api/calendar_buckets.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

constexpr const char* kProviders = ZV_ROOT_KEY "\\Providers";

// The strcpy calls have no bound, so bucket and item must fit their fields. Everything not set
// here is zero.
AppointmentRecord Record(const char* bucket, const char* item, int32_t start = 0, int32_t finish = 0) {
  AppointmentRecord record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.Postoffice, "P");
  std::strcpy(record.Mailbox, "M");
  std::strcpy(record.Bucket, bucket);
  std::strcpy(record.ItemName, item);
  record.StartTime = start;
  record.FinishTime = finish;
  return record;
}

std::string Calendar() { return MailRoot() + "/P/MAILROOT/M/Calendar"; }

class CalendarBuckets : public testing::Test {
 protected:
  // Only the mailbox folder is asked for, not its Calendar folder: the refusal test relies on its
  // absence, and the first add has to make it. The four timeouts are 0 in every test of this
  // fixture.
  void SetUp() override {
    storetest::FreshPostoffice({"MAILROOT/M"});
    for (const char* name : {"Write Wait Timeout", "UnBlock Timeout", "Read Wait Timeout", "Apply Timeout"})
      WriteRegistryDword(kProviders, name, 0);
  }
};

TEST(CalendarBucketNames, AreTheSmallestPeriodHoldingStartAndFinish) {
  // A period within one day gives a day bucket, within one month a month bucket, within one year a
  // year bucket, and one that crosses New Year gives plain "Y". Day and month buckets write the
  // year with two digits (Y06M12), a year bucket without the leading zero (Y6, but Y11).
  struct Case {
    int32_t start, finish;
    const char* bucket;
  } cases[] = {
      {1166140800, 1166144400, "Y06M12D15"},  // 2006-12-15 00:00-01:00
      {1166223600, 1166230800, "Y06M12"},     // 2006-12-15 23:00 to 12-16 01:00
      {1167566400, 1167613200, "Y"},          // 2006-12-31 to 2007-01-01
      {1138752000, 1141171200, "Y6"},         // 2006-02-01 to 03-01
      {1296518400, 1299196800, "Y11"},        // 2011-02-01 to 03-04
  };
  for (const Case& c : cases) {
    // The bucket goes in empty and is filled by the call from the two times.
    AppointmentRecord record = Record("", "", c.start, c.finish);
    EXPECT_EQ(GetAppointmentBucket(&record), 1);
    EXPECT_STREQ(record.Bucket, c.bucket) << c.start;
  }
}

TEST_F(CalendarBuckets, AddWritesLinesJoinedByCrLfAndRefusesADuplicateName) {
  AppointmentRecord first = Record("Y06M12", "A.CAL", 100, 200);
  EXPECT_EQ(AppointmentAdd(&first), 1);
  // CR LF stands between lines only, so a bucket does not end with a line break.
  EXPECT_EQ(ReadBytes(Calendar() + "/Y06M12.CAL"), "100\t200\tA.CAL");
  EXPECT_EQ(ReadBytes(Calendar() + "/_CHANGE.DTY"), "This file has been written to denote configuration change\r\n");
  AppointmentRecord second = Record("Y06M12", "B.CAL", -5, 300);
  EXPECT_EQ(AppointmentAdd(&second), 1);
  // Names are compared without regard to case, and other times do not make the appointment a new
  // one.
  AppointmentRecord again = Record("Y06M12", "a.cal", 1, 2);
  EXPECT_EQ(AppointmentAdd(&again), 0);
  EXPECT_EQ(ReadBytes(Calendar() + "/Y06M12.CAL"), "100\t200\tA.CAL\r\n-5\t300\tB.CAL");
  // The .BAK file holds the bucket as it was before the last add that succeeded; the refused
  // duplicate did not renew it.
  EXPECT_EQ(ReadBytes(Calendar() + "/Y06M12.BAK"), "100\t200\tA.CAL");
  EXPECT_FALSE(Exists(Calendar() + "/Y06M12.BLK"));
  EXPECT_FALSE(Exists(Calendar() + "/Y06M12.TMP"));
}

TEST_F(CalendarBuckets, RemoveTakesMatchingLinesAndTheLastLineTakesTheFile) {
  WriteBytes(Calendar() + "/Y6.CAL", "1\t2\tA\r\n3\t4\tB\r\n5\t6\tC");
  AppointmentRecord b = Record("Y6", "b");
  EXPECT_EQ(AppointmentRemove(&b), 1);
  EXPECT_EQ(ReadBytes(Calendar() + "/Y6.CAL"), "1\t2\tA\r\n5\t6\tC");
  // The line is already gone, and removing nothing is reported as 0.
  EXPECT_EQ(AppointmentRemove(&b), 0);
  // An empty item name matches every line. With no line left the file itself goes, so the next
  // call finds no bucket and returns 0.
  AppointmentRecord all = Record("Y6", "");
  EXPECT_EQ(AppointmentRemove(&all), 1);
  EXPECT_FALSE(Exists(Calendar() + "/Y6.CAL"));
  EXPECT_EQ(AppointmentRemove(&all), 0);
}

TEST_F(CalendarBuckets, EditRewritesMatchingLinesFromParsedFields) {
  WriteBytes(Calendar() + "/Y.CAL", "0012\t20\tA\r\n30\t40\tB");
  // The first record picks the bucket and the line, the second only brings the new values: its
  // bucket "Other" is ignored.
  AppointmentRecord missing = Record("Y", "Z"), values = Record("Other", "N", 7, 8);
  // No line matches, yet the call returns 1 and writes the bucket again from its parsed numbers,
  // which turns 0012 into 12.
  EXPECT_EQ(AppointmentEdit(&missing, &values), 1);
  EXPECT_EQ(ReadBytes(Calendar() + "/Y.CAL"), "12\t20\tA\r\n30\t40\tB");
  AppointmentRecord b = Record("Y", "B");
  EXPECT_EQ(AppointmentEdit(&b, &values), 1);
  EXPECT_EQ(ReadBytes(Calendar() + "/Y.CAL"), "12\t20\tA\r\n7\t8\tN");
  AppointmentRecord every = Record("Y", "");
  EXPECT_EQ(AppointmentEdit(&every, &values), 1);
  // Unlike an add, an edit does not refuse equal names: both lines are now N.
  EXPECT_EQ(ReadBytes(Calendar() + "/Y.CAL"), "7\t8\tN\r\n7\t8\tN");
  AppointmentRecord none = Record("Y7", "");
  // A bucket without a file is the case that returns 0.
  EXPECT_EQ(AppointmentEdit(&none, &values), 0);
}

TEST_F(CalendarBuckets, GetAndFindWalkTheLines) {
  WriteBytes(Calendar() + "/Y.CAL", "1\t2\tA\r\n3\t4\tB\r\n5\t6\tA");
  // Two lines are named A, starting at 1 and at 5, and the last match wins. The name comes back in
  // the spelling of the file.
  AppointmentRecord get = Record("Y", "a");
  EXPECT_EQ(AppointmentGet(&get), 1);
  EXPECT_EQ(get.StartTime, 5);
  EXPECT_STREQ(get.ItemName, "A");

  AppointmentRecord walk = Record("Y", "");
  // A find fills the record, name included, and the next call uses that name as its filter. After
  // the first A the walk therefore skips B and stops at the line that starts at 5.
  EXPECT_EQ(AppointmentFindFirst(&walk), 1);
  EXPECT_STREQ(walk.ItemName, "A");
  EXPECT_EQ(AppointmentFindNext(&walk), 1);  // filtered by the filled name
  EXPECT_EQ(walk.StartTime, 5);
  EXPECT_EQ(AppointmentFindNext(&walk), 0);

  walk = Record("Y", "");
  ASSERT_EQ(AppointmentFindFirst(&walk), 1);
  // Clearing the name before each further call is what makes the walk visit all lines.
  walk.ItemName[0] = '\0';
  ASSERT_EQ(AppointmentFindNext(&walk), 1);
  EXPECT_STREQ(walk.ItemName, "B");
  EXPECT_EQ(walk.FinishTime, 4);

  AppointmentRecord absent = Record("Y9", "");
  EXPECT_EQ(AppointmentGet(&absent), 0);
  EXPECT_EQ(AppointmentFindFirst(&absent), 0);
}

TEST_F(CalendarBuckets, NamesThatLeaveTheirFolderAreRefusedBeforeAnyFileIsTouched) {
  // Two dots are refused even inside a name such as a..b, and so are an empty name and a separator
  // of either kind.
  struct Case {
    const char* postoffice;
    const char* mailbox;
    const char* bucket;
  } cases[] = {{"P", "M", "..\\Y"}, {"P", "M", "../Y"}, {"P", "M", "a..b"}, {"P", "M", "Y/Z"},
               {"P", "..", "Y"},     {"P", "M/N", "Y"},  {"..", "M", "Y"},   {"", "M", "Y"}};
  for (const Case& c : cases) {
    AppointmentRecord record = Record(c.bucket, "A", 1, 2);
    std::strcpy(record.Postoffice, c.postoffice);
    std::strcpy(record.Mailbox, c.mailbox);
    EXPECT_EQ(AppointmentAdd(&record), 0) << c.postoffice << " " << c.mailbox << " " << c.bucket;
    EXPECT_EQ(AppointmentGet(&record), 0);
    EXPECT_EQ(AppointmentRemove(&record), 0);
  }
  // The refusal comes before the add makes the Calendar folder.
  EXPECT_FALSE(Exists(Calendar()));
  // Written as it stands, this name would put a second line, "1 2 B", into the bucket.
  AppointmentRecord lineBreak = Record("Y", "A\r\n1\t2\tB", 1, 2);
  EXPECT_EQ(AppointmentAdd(&lineBreak), 0);
}

TEST_F(CalendarBuckets, ADeadWritersLockIsRemovedAndALiveOneIsKept) {
  storetest::MakeFolder(Calendar());
  // The file alone does not block: without a lock held on it, the add removes it and goes on.
  WriteBytes(Calendar() + "/Y.BLK", "");  // nobody holds it
  AppointmentRecord record = Record("Y", "A", 1, 2);
  EXPECT_EQ(AppointmentAdd(&record), 1);
  EXPECT_FALSE(Exists(Calendar() + "/Y.BLK"));

  std::string lockPath = Calendar() + "/Y.BLK";
  // O_EXCL makes the open fail if the add above had left its .BLK file behind.
  int holder = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(holder, 0);
  // flock belongs to the open file, not to the process, so this lock also stands against the add
  // made by this same process.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  AppointmentRecord other = Record("Y", "B", 3, 4);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AppointmentAdd(&other), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to remove blocking file " + lockPath + "\n");
  EXPECT_TRUE(Exists(lockPath));
  // The bucket still holds only the first appointment: a writer that cannot get the lock leaves it
  // as it was.
  EXPECT_EQ(ReadBytes(Calendar() + "/Y.CAL"), "1\t2\tA");
  ::close(holder);
  ::unlink(lockPath.c_str());
}

}  // namespace
}  // namespace zv::store
