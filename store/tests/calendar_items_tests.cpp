// The calendar front's work in the store: item files in chunks, the
// free/busy day list, refused names and the window listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "store/api/calendar_buckets.h"
#include "store/api/calendar_items.h"
#include "store/api/calendar_listing.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

std::string Calendar() { return MailRoot() + "/P/MAILROOT/M/Calendar"; }

// Both record types share Postoffice and Mailbox but differ in the field that takes the name. if
// constexpr is needed because the branch not taken names a field the type lacks, which would not
// compile. Data starts out empty.
template <class Record>
Record Named(const char* item) {
  Record record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.Postoffice, "P");
  std::strcpy(record.Mailbox, "M");
  if constexpr (std::is_same_v<Record, AppointmentItemRecord>)
    std::strcpy(record.ItemName, item);
  else
    std::strcpy(record.Prefix, item);
  return record;
}

TEST(CalendarItems, AreReadInChunksOfEightKilobytes) {
  storetest::FreshPostoffice({"MAILROOT/M/Calendar"});
  std::string content;
  // 8192 is not a multiple of 26 (it leaves 2), so the second chunk begins with 'c' instead of 'a'
  // and swapped or repeated chunks show in the comparison.
  for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + i % 26);
  WriteBytes(Calendar() + "/A.CAL", content);
  auto item = Named<AppointmentItemRecord>("A.CAL");
  std::string read;
  int lengths[3] = {};
  ASSERT_EQ(CalendarItemGetFirstChunk(&item), 1);
  lengths[0] = item.Length;
  // Length says how many bytes of Data belong to this chunk; the last chunk is shorter than the
  // buffer.
  read.append(item.Data, item.Length);
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(CalendarItemGetNextChunk(&item), 1);
    lengths[i] = item.Length;
    read.append(item.Data, item.Length);
  }
  EXPECT_EQ(lengths[0], 8192);
  EXPECT_EQ(lengths[1], 8192);
  EXPECT_EQ(lengths[2], 3616);
  // At the end the call returns 0 and the offset stays at the file's size.
  EXPECT_EQ(CalendarItemGetNextChunk(&item), 0);
  EXPECT_EQ(CalendarItemCurrentOffset(), 20000);
  EXPECT_EQ(read, content);
  // The size query returns 0 on success too, with the size in Length. It also sets the read offset
  // back to 0, so a read in progress cannot go on after it.
  EXPECT_EQ(CalendarItemGetSize(&item), 0);
  EXPECT_EQ(item.Length, 20000);
  EXPECT_EQ(CalendarItemCurrentOffset(), 0);
}

TEST(CalendarItems, AreWrittenInTextChunksAndDeleted) {
  storetest::FreshPostoffice({"MAILROOT/M/Calendar"});
  WriteBytes(Calendar() + "/B.CAL", "old contents");
  auto item = Named<AppointmentItemRecord>("B.CAL");
  // The caller sets no Length: the write takes the text up to its closing zero and reports its
  // size, 5 for "first".
  std::strcpy(item.Data, "first");
  EXPECT_EQ(CalendarItemWriteFirstChunk(&item), 1);
  EXPECT_EQ(item.Length, 5);
  std::strcpy(item.Data, "+next");
  EXPECT_EQ(CalendarItemWriteNextChunk(&item), 1);
  // The same record can be written again as it is, since the call leaves Data alone; "+next" is
  // appended twice.
  EXPECT_EQ(CalendarItemWriteNextChunk(&item), 1);
  EXPECT_EQ(ReadBytes(Calendar() + "/B.CAL"), "first+next+next");
  EXPECT_EQ(CalendarItemDelete(&item), 1);
  EXPECT_FALSE(storetest::Exists(Calendar() + "/B.CAL"));
  EXPECT_EQ(CalendarItemGetFirstChunk(&item), 0);
  // Deleting an item that is already gone counts as success, while reading it fails.
  EXPECT_EQ(CalendarItemDelete(&item), 1);
}

TEST(CalendarItems, NamesThatLeaveTheFolderAreRefused) {
  storetest::FreshPostoffice({"MAILROOT/M/Calendar"});
  // This file lies one level above Calendar, just where "../secret" leads.
  WriteBytes(MailRoot() + "/P/MAILROOT/M/secret", "x");
  for (const char* name : {"../secret", "..\\secret", "..", "a/b"}) {
    auto item = Named<AppointmentItemRecord>(name);
    std::strcpy(item.Data, "overwritten");
    EXPECT_EQ(CalendarItemWriteFirstChunk(&item), 0) << name;
    EXPECT_EQ(CalendarItemGetFirstChunk(&item), 0) << name;
    // A missing item would give 1 here, so the 0 shows that the name itself was refused.
    EXPECT_EQ(CalendarItemDelete(&item), 0) << name;
  }
  EXPECT_EQ(ReadBytes(MailRoot() + "/P/MAILROOT/M/secret"), "x");
  // The prefix of a free/busy query falls under the same rule as an item name.
  auto busy = Named<FreeBusyRecord>("../Y");
  EXPECT_EQ(CalendarFreeBusyData(&busy), 0);
}

TEST(FreeBusy, ListsTheDaysOfTheDayBucketsOfAMonth) {
  storetest::FreshPostoffice({"MAILROOT/M/Calendar"});
  // Three of these are day buckets of December 2006, created out of order. The month, year and
  // plain buckets, the day of another month and the .BAK file must not add a day.
  for (const char* name : {"Y06M12D31.CAL", "Y06M12D05.CAL", "Y06M12D15.CAL", "Y06M12.CAL", "Y6.CAL", "Y.CAL",
                           "Y06M11D02.CAL", "Y06M12D20.BAK"})
    WriteBytes(Calendar() + "/" + name, "1\t2\tA");
  auto busy = Named<FreeBusyRecord>("Y06M12");
  EXPECT_EQ(CalendarFreeBusyData(&busy), 1);
  EXPECT_STREQ(busy.Data, "05,15,31");
  // Three days of two digits and two commas make 8; the closing zero is not counted.
  EXPECT_EQ(busy.Length, 8);
  // A period without day buckets is still a success, with an empty list.
  auto none = Named<FreeBusyRecord>("Y07");
  EXPECT_EQ(CalendarFreeBusyData(&none), 1);
  EXPECT_EQ(none.Length, 0);
  EXPECT_STREQ(none.Data, "");
}

// 2027-01-05 09:00 UTC.
constexpr int32_t kNine = 1799139600;

// Adds the bucket line and the item file that the listing takes its subject from. The times must
// be set before GetAppointmentBucket, which derives the bucket from them. A failed ASSERT leaves
// only this helper, so the calling test runs on without the item file.
void AddAppointment(const char* item, int32_t start, int32_t finish, const char* subject) {
  zv::store::AppointmentRecord record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.Postoffice, "P");
  std::strcpy(record.Mailbox, "M");
  std::strcpy(record.ItemName, item);
  record.StartTime = start;
  record.FinishTime = finish;
  zv::store::GetAppointmentBucket(&record);
  ASSERT_EQ(zv::store::AppointmentAdd(&record), 1);
  WriteBytes(Calendar() + "/" + item, std::string("Subject: ") + subject + "\r\n\r\n");
}

class CalendarListing : public testing::Test {
 protected:
  void SetUp() override {
    // tzset makes the C library take up the new TZ. The setting outlasts the test and holds for
    // the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    storetest::FreshPostoffice({"MAILROOT/M/Calendar"});
    AddAppointment("A.APT", kNine, kNine + 3600, "first");
    AddAppointment("B.APT", kNine + 7200, kNine + 9000, "second");
    // Starts at 19:00, after the window of 08:59 to 11:46:40, but on the same UTC day as the other
    // two. It has to be left out by its times, not by its day.
    AddAppointment("LATE.APT", kNine + 36000, kNine + 39600, "outside");
    std::memset(&query, 0, sizeof query);
    std::strcpy(query.Postoffice, "P");
    std::strcpy(query.Mailbox, "M");
    query.WindowStart = kNine - 60;
    query.WindowEnd = kNine + 10000;
    std::memset(&item, 0, sizeof item);
  }
  // Ends the walk also for tests that stop before the last item.
  void TearDown() override { CalendarListFindClose(); }
  // Joins the names in the order found, as in "B.APT;A.APT;", so that one comparison checks both
  // content and order.
  std::string walk() {
    std::string names;
    for (int found = CalendarListFindFirst(&query, &item); found; found = CalendarListFindNext(&item))
      names += std::string(item.ItemName) + ";";
    return names;
  }
  AppointmentListQuery query;
  AppointmentListItemRecord item;
};

TEST_F(CalendarListing, ListsTheAppointmentsOfTheWindowAsElements) {
  ASSERT_EQ(CalendarListFindFirst(&query, &item), 1);
  EXPECT_STREQ(item.ItemName, "A.APT");
  // The item record was zeroed in SetUp, so this text was filled in by the find.
  EXPECT_STREQ(item.Postoffice, "P");
  EXPECT_EQ(item.StartTime, kNine);
  EXPECT_EQ(item.FinishTime, kNine + 3600);
  std::string data(item.Data, static_cast<size_t>(item.Length));
  // rfind from position 0 tests whether the data begins with this text.
  EXPECT_EQ(data.rfind("<ELEMENT ID=\"A.APT\"><START>", 0), 0u) << data;
  EXPECT_NE(data.find("<SUBJECT>first</SUBJECT>"), std::string::npos) << data;
  ASSERT_EQ(CalendarListFindNext(&item), 1);
  EXPECT_STREQ(item.ItemName, "B.APT");
  // The call that finds no more must leave the caller's record as it was, down to the last byte.
  AppointmentListItemRecord before = item;
  EXPECT_EQ(CalendarListFindNext(&item), 0);
  EXPECT_EQ(std::memcmp(&before, &item, sizeof item), 0);
  EXPECT_FALSE(storetest::Exists(Calendar() + "/_index.xml"));
}

TEST_F(CalendarListing, PassesTheWindowThroughTheCallersStylesheet) {
  // Sorts the elements by ID from Z to A. The walk follows the order of the transformed document,
  // so B.APT now comes first.
  const char* reverse =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/BASEELEMENT\"><BASEELEMENT><xsl:for-each select=\"ELEMENT\">"
      "<xsl:sort select=\"@ID\" order=\"descending\"/><xsl:copy-of select=\".\"/></xsl:for-each></BASEELEMENT>"
      "</xsl:template></xsl:stylesheet>";
  std::strcpy(query.Stylesheet, reverse);
  EXPECT_EQ(walk(), "B.APT;A.APT;");
  // A valid stylesheet whose result has no ELEMENT: the window holds appointments, but none is
  // found.
  const char* none =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><BASEELEMENT/></xsl:template></xsl:stylesheet>";
  std::strcpy(query.Stylesheet, none);
  EXPECT_EQ(CalendarListFindFirst(&query, &item), 0);
  // Text that is not well-formed XML makes the first find return 0, the same answer as an empty
  // result.
  std::strcpy(query.Stylesheet, "<not-closed");
  EXPECT_EQ(CalendarListFindFirst(&query, &item), 0);
}

// The missing mailbox and the refused name both give 0, so a caller cannot tell them apart by the
// result.
TEST_F(CalendarListing, AMailboxWithoutBucketsOrABadNameListsNothing) {
  std::strcpy(query.Mailbox, "EMPTY");
  EXPECT_EQ(CalendarListFindFirst(&query, &item), 0);
  std::strcpy(query.Mailbox, "../M");
  EXPECT_EQ(CalendarListFindFirst(&query, &item), 0);
}

}  // namespace
}  // namespace zv::store
