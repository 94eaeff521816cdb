// Contacts, appointments and tasks through the handle API: their indexes
// (scanned from cards, rebuilt from buckets, kept as the record), their
// properties, and the files and bucket lines that saving and deleting change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/registry_access.h"
#include "store/api/calendar_buckets.h"
#include "store/index/index_document.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/items/calendar_folders.h"
#include "store/items/folder_handles.h"
#include "store/tests/store_test_home.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Every test works in postoffice "P" and mailbox "M", so this is the directory the handle API
// reaches when it is given those two names.
std::string Mailbox() { return MailRoot() + "/P/MAILROOT/M"; }

// 2027-01-05 09:00 to 10:00 UTC, and the next day at the same hours.
constexpr int32_t kStart = 1799139600;
// One hour after the start: 1799139600 + 3600 = 1799143200.
constexpr int32_t kFinish = kStart + 3600;
// Moves a time to the same hour of the next day, and so from bucket Y27M01D05.CAL to
// Y27M01D06.CAL.
constexpr int32_t kDay = 86400;

// Converts Unix seconds to a Windows FILETIME, which counts 100-nanosecond steps from 1601. The
// first constant is 1970-01-01 in that count, so second 1 becomes 116444736010000000.
uint64_t FileTimeOf(int64_t seconds) { return 116444736000000000ULL + 10000000ULL * static_cast<uint64_t>(seconds); }

// The handle API passes no handle: the open folder and the selected item are state of the process.
// Each test therefore starts from a fresh postoffice and closes its folder at the end.
class ItemKinds : public testing::Test {
 protected:
  void SetUp() override {
    storetest::FreshPostoffice({"MAILROOT/M/Contacts", "MAILROOT/M/Calendar", "MAILROOT/M/Tasks"});
    for (const char* name : {"Write Wait Timeout", "UnBlock Timeout", "Read Wait Timeout", "Apply Timeout"})
      WriteRegistryDword(ZV_ROOT_KEY "\\Providers", name, 0);
  }
  // Runs after a failed assertion too, so an open folder does not reach the next test.
  void TearDown() override { StoreFolder_Close(); }

  static std::string text(const char* name) {
    void* value = nullptr;
    int32_t size = 0;
    std::string out = StoreItem_GetProperty(name, &value, &size) == 2 && value ? static_cast<char*>(value) : "<none>";
    StoreItem_FreeProperty(value);
    return out;
  }
  // Reads a time property as Unix seconds, the reverse of FileTimeOf. It gives -1 unless the call
  // returns 2 with exactly eight bytes. The bytes are copied out with memcpy because the returned
  // buffer has no type or promised alignment.
  static int64_t time(const char* name) {
    void* value = nullptr;
    int32_t size = 0;
    int64_t out = -1;
    if (StoreItem_GetProperty(name, &value, &size) == 2 && size == 8) {
      uint64_t fileTime;
      memcpy(&fileTime, value, 8);
      out = static_cast<int64_t>((fileTime - 116444736000000000ULL) / 10000000ULL);
    }
    StoreItem_FreeProperty(value);
    return out;
  }
  // Hands over the eight raw bytes of the FILETIME, not text. No length goes with them, so the
  // property's name has to tell the store how much to read. An empty item name means the item
  // selected or created last.
  static int setTime(const char* item, const char* name, int64_t seconds) {
    uint64_t fileTime = FileTimeOf(seconds);
    return StoreItem_SetProperty(item, name, reinterpret_cast<const char*>(&fileTime));
  }
  // Puts an appointment in its day's bucket and, unless the text is empty, writes its file. Empty
  // text thus leaves a bucket line that names no file. The record's names and times are filled in
  // before the bucket is looked up, and the add comes last.
  static void addAppointment(const char* item, int32_t start, int32_t finish, const std::string& file) {
    AppointmentRecord record{};
    strcpy(record.Postoffice, "P");
    strcpy(record.Mailbox, "M");
    strcpy(record.ItemName, item);
    record.StartTime = start;
    record.FinishTime = finish;
    GetAppointmentBucket(&record);
    ASSERT_EQ(AppointmentAdd(&record), 1);
    if (!file.empty()) WriteBytes(Mailbox() + "/Calendar/" + item, file);
  }
  // The folder's index as the store loads it through StoreIndex_Get.
  static std::string loadedIndex(int32_t kind, const char* folder) {
    // The kind has to match the folder: these tests use 2 for the calendar and 3 for tasks. The
    // names are set before StoreIndex_SetPaths, which gets nothing but this record to work from.
    STOREINDEXTYPE index{};
    StoreIndexInit(&index);
    strcpy(index.Postoffice, "P");
    strcpy(index.Mailbox, "M");
    strcpy(index.FolderPath, folder);
    index.Kind = kind;
    StoreIndex_SetPaths(&index);
    StoreIndex_Get(&index);
    // The text is taken before the release, since the document is reached through the index being
    // released.
    std::string out = index.FolderIndex ? index.FolderIndex->SaveText() : "<null>";
    StoreIndexRelease(&index);
    return out;
  }
};

// --- contacts

TEST_F(ItemKinds, ContactsAreScannedReadChangedSavedAndDeleted) {
  // N holds surname, given name, middle name and prefix, parted by semicolons. The empty third
  // part is what puts "Dr" in the prefix.
  WriteBytes(Mailbox() + "/Contacts/A.VCF", "BEGIN:VCARD\r\nN:Smith;John;;Dr\r\nFN:John Smith\r\nEND:VCARD\r\n");
  WriteBytes(Mailbox() + "/Contacts/B.VCF", "BEGIN:VCARD\r\nN:Jones\r\nORG:Acme;Sales\r\nEND:VCARD\r\n");
  ASSERT_EQ(StoreFolder_Open("P", "M", "Contacts", 1, 0), 1);
  ASSERT_EQ(StoreFolder_FindFirstItem(), 1);
  EXPECT_EQ(text("ZV_ITEM_ID"), "A.VCF");
  EXPECT_EQ(text("PR_GIVEN_NAME"), "John");
  EXPECT_EQ(text("PR_DISPLAY_NAME_PREFIX"), "Dr");
  ASSERT_EQ(StoreFolder_FindNextItem(), 1);
  EXPECT_EQ(text("PR_DEPARTMENT_NAME"), "Sales");
  EXPECT_EQ(StoreFolder_FindNextItem(), 0);

  ASSERT_EQ(StoreFolder_SelectItem("A.VCF"), 1);
  // The empty name addresses A.VCF, selected just above. The surname read next shows that changing
  // one part of N leaves the others.
  EXPECT_EQ(StoreItem_SetProperty("", "PR_GIVEN_NAME", "Ann"), 1);
  EXPECT_EQ(text("PR_SURNAME"), "Smith");
  EXPECT_EQ(StoreItem_SetProperty("", "PR_UNKNOWN_THING", "x"), 0);
  ASSERT_EQ(StoreFolder_Save(), 1);
  // The card is written anew rather than patched: the given name changes inside N, VERSION and an
  // empty REV appear, and BEGIN and END gain a space.
  EXPECT_EQ(ReadBytes(Mailbox() + "/Contacts/A.VCF"),
            "BEGIN: VCARD\r\nVERSION:2.1\r\nN:Smith;Ann;;Dr\r\nFN:John Smith\r\nREV:\r\nEND: VCARD\r\n");

  ASSERT_EQ(StoreFolder_DeleteItem("B.VCF"), 1);
  EXPECT_FALSE(Exists(Mailbox() + "/Contacts/B.VCF"));
  EXPECT_EQ(StoreFolder_SelectItem("B.VCF"), 0);
  EXPECT_EQ(StoreFolder_FindNextItem(), 0);  // the walk no longer holds the removed element
}

TEST_F(ItemKinds, AnOpenedContactIsReadFromItsFile) {
  WriteBytes(Mailbox() + "/Contacts/C.VCF", "BEGIN:VCARD\r\nTEL;WORK;VOICE:+1 555 0100\r\nEND:VCARD\r\n");
  ASSERT_EQ(StoreFolder_OpenItem("P", "M", "Contacts", "C.VCF", 1), 1);
  EXPECT_EQ(text("PR_OFFICE_TELEPHONE_NUMBER"), "+1 555 0100");
  StoreFolder_Close();
  // A name with directory steps still opens with 1, so the return value alone does not show that a
  // card was read; the missing property does.
  EXPECT_EQ(StoreFolder_OpenItem("P", "M", "Contacts", "../../x.VCF", 1), 1);
  EXPECT_EQ(text("PR_OFFICE_TELEPHONE_NUMBER"), "<none>");
}

// --- calendar

TEST_F(ItemKinds, ACalendarIndexIsRebuiltFromItsBucketsAfterAChange) {
  // The blank after "Ann" and the double colon after X-Attendees are deliberate input: the index
  // is expected to hold FROM "Ann" and ATTENDEES "a;b".
  addAppointment("A.APT", kStart, kFinish,
                 "Subject: Review\r\nFrom: Ann \r\nX-Attendees:: a;b\r\nDate: Tue, 05 Jan 2027 08:00:00 +0000\r\n"
                 "X-StartTime: 09:00 05 Jan, 2027\r\n\r\nbody\r\n");
  // A bucket line without a file. It still gets an element, but with three children only and a
  // MODIFIEDDATE of 0.
  addAppointment("GONE.APT", kStart, kFinish, "");
  // A sender of 600 characters, which the index replaces with "Unknown".
  addAppointment("LONG.APT", kStart + kDay, kFinish + kDay, "From: " + std::string(600, 'x') + "\r\n\r\n");
  // Adding to a bucket leaves the change flag. Loading the index consumes it and saves the rebuilt
  // _index.xml.
  ASSERT_TRUE(Exists(Mailbox() + "/Calendar/_CHANGE.DTY"));
  std::string index = loadedIndex(2, "Calendar");
  EXPECT_FALSE(Exists(Mailbox() + "/Calendar/_CHANGE.DTY"));
  EXPECT_TRUE(Exists(Mailbox() + "/Calendar/_index.xml"));

  auto document = xml::XmlDocumentRef(xml::XmlDocument::Create());
  ASSERT_TRUE(document->LoadText(index));
  xml::XmlNode* a = document->ElementById("A.APT");
  ASSERT_NE(a, nullptr);
  std::string children;
  // Joins the children in document order, so the comparison checks their order as well as their
  // values. MODIFIEDDATE is masked because its value is not fixed by the test.
  for (xml::XmlNode* c = xml::FirstChildElement(a); c; c = xml::NextSiblingElement(c))
    children += xml::NodeName(c) + "=" + (xml::NodeName(c) == "MODIFIEDDATE" ? "*" : xml::NodeText(c)) + ";";
  // The one Date header supplies DATE, CREATED and RECEIVED, while STARTIME comes from
  // X-StartTime: 09:00 on 5 January is 1799139600 again.
  EXPECT_EQ(children, "START=" + std::to_string(kStart) + ";END=" + std::to_string(kFinish) +
                          ";MODIFIEDDATE=*;SUBJECT=Review;FROM=Ann;ATTENDEES=a;b;DATE=2027-01-05T08:00:00;"
                          "CREATED=2027-01-05T08:00:00;RECEIVED=2027-01-05T08:00:00;STARTIME=" +
                          std::to_string(kStart) + ";");
  xml::XmlNode* gone = document->ElementById("GONE.APT");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(xml::CountChildElements(gone), 3);
  EXPECT_EQ(xml::NodeText(xml::FirstChildElement(gone, "MODIFIEDDATE")), "0");
  EXPECT_EQ(xml::NodeText(xml::FirstChildElement(document->ElementById("LONG.APT"), "FROM")), "Unknown");

  // Without a change the file is loaded as it is.
  WriteBytes(Mailbox() + "/Calendar/_index.xml", "<BASEELEMENT><ELEMENT ID=\"KEPT\"/></BASEELEMENT>");
  // No bucket names KEPT, so finding it proves that the file was loaded and not rebuilt.
  EXPECT_NE(loadedIndex(2, "Calendar").find("KEPT"), std::string::npos);
}

TEST_F(ItemKinds, SavingAnAppointmentMovesItsBucketLineOnlyWhenItsTimesChange) {
  // The unknown X-Other header and the bare line feed in the body are there for the final
  // comparison: the header survives a save, and the body's line ends become CRLF.
  addAppointment("A.APT", kStart, kFinish,
                 "Subject: Review\r\nX-Attendees:: a;b\r\nX-StartTime: 09:00 05 Jan, 2027\r\n"
                 "X-FinishTime: 10:00 05 Jan, 2027\r\nX-Other: kept\r\n\r\nline 1\nline 2\r\n");
  const std::string oldBucket = Mailbox() + "/Calendar/Y27M01D05.CAL";
  const std::string newBucket = Mailbox() + "/Calendar/Y27M01D06.CAL";
  ASSERT_EQ(StoreFolder_Open("P", "M", "Calendar", 2, 0), 1);
  ASSERT_EQ(StoreFolder_SelectItem("A.APT"), 1);
  EXPECT_EQ(text("PR_ATTENDEES"), "a;b");
  EXPECT_EQ(time("PR_START_DATE"), kStart);

  // Unchanged times: the bucket stays as it is, the file is rewritten.
  std::string bucketBefore = ReadBytes(oldBucket);
  ASSERT_EQ(StoreItem_SetProperty("", "PR_LOCATION", "Room 1"), 1);
  ASSERT_EQ(StoreItem_SaveToStore(), 1);
  EXPECT_EQ(ReadBytes(oldBucket), bucketBefore);
  EXPECT_FALSE(Exists(newBucket));

  ASSERT_EQ(setTime("", "PR_START_DATE", kStart + kDay), 1);
  ASSERT_EQ(setTime("", "PR_END_DATE", kFinish + kDay), 1);
  // Standard output is captured around the save to check that moving the line prints nothing.
  testing::internal::CaptureStdout();
  ASSERT_EQ(StoreItem_SaveToStore(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A.APT was the only line of the old bucket, so the emptied file goes as well.
  EXPECT_FALSE(Exists(oldBucket));
  EXPECT_EQ(ReadBytes(newBucket), std::to_string(kStart + kDay) + "\t" + std::to_string(kFinish + kDay) + "\tA.APT");
  EXPECT_EQ(ReadBytes(Mailbox() + "/Calendar/A.APT"),
            "Subject: Review\r\nX-Attendees:: a;b\r\nX-StartTime: 09:00 06 Jan, 2027\r\n"
            "X-FinishTime: 10:00 06 Jan, 2027\r\nX-Other: kept\r\nX-Location: Room 1\r\n\r\nline 1\r\nline 2\r\n");
}

TEST_F(ItemKinds, ANewAppointmentGetsItsFileAndBucketLineAndDeletingRemovesAll) {
  ASSERT_EQ(StoreFolder_Open("P", "M", "Calendar", 2, 0), 1);
  // Setting a property on a name the folder does not hold creates the item and makes it current,
  // so the empty names below mean NEW.APT.
  ASSERT_EQ(StoreItem_SetProperty("NEW.APT", "PR_SUBJECT", "Lunch"), 1);
  ASSERT_EQ(setTime("", "PR_START_DATE", kStart), 1);
  ASSERT_EQ(setTime("", "PR_END_DATE", kFinish), 1);
  ASSERT_EQ(StoreItem_SaveToStore(), 1);
  // The first empty line ends the headers; the second is the empty body's own line end.
  EXPECT_EQ(ReadBytes(Mailbox() + "/Calendar/NEW.APT"),
            "Subject: Lunch\r\nX-StartTime: 09:00 05 Jan, 2027\r\nX-FinishTime: 10:00 05 Jan, 2027\r\n\r\n\r\n");
  const std::string bucket = Mailbox() + "/Calendar/Y27M01D05.CAL";
  EXPECT_EQ(ReadBytes(bucket), std::to_string(kStart) + "\t" + std::to_string(kFinish) + "\tNEW.APT");
  ASSERT_EQ(StoreItem_SetProperty("", "PR_BODY", "Bring notes"), 1);
  // The body reads back with a line feed in front of the text that was set.
  EXPECT_EQ(text("PR_BODY"), "\nBring notes");

  ASSERT_EQ(StoreFolder_DeleteItem("NEW.APT"), 1);
  EXPECT_FALSE(Exists(Mailbox() + "/Calendar/NEW.APT"));
  EXPECT_FALSE(Exists(bucket));
  EXPECT_EQ(StoreFolder_SelectItem("NEW.APT"), 0);
  EXPECT_EQ(StoreItem_SetProperty("", "PR_NOT_A_CALENDAR_NAME", "x"), -1);
}

TEST_F(ItemKinds, AWindowListsTheAppointmentsLyingWithinIt) {
  addAppointment("IN.APT", kStart, kFinish, "Subject: in\r\n\r\n");
  // It overlaps the window but starts two hours before the meeting, well ahead of the window's
  // 60-second margin, so it is not listed: an appointment must lie wholly inside.
  addAppointment("EARLY.APT", kStart - 7200, kFinish, "Subject: early\r\n\r\n");
  addAppointment("OTHERDAY.APT", kStart + kDay, kFinish + kDay, "Subject: other\r\n\r\n");
  // Fixes local time to UTC, the zone the constants are in; tzset makes the C library take up the
  // new value. The setting lasts for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  auto document = xml::XmlDocumentRef(LoadEmptyIndex(nullptr));
  CalendarWindow window{kStart - 60, kFinish + 60, "P", "M"};
  ASSERT_EQ(CalendarIndex_AddWindow(document.get(), window), 1);
  EXPECT_EQ(document->ElementCount(), 1);
  EXPECT_NE(document->ElementById("IN.APT"), nullptr);
}

// --- tasks

TEST_F(ItemKinds, ATasksIndexIsTheRecordAndNeverRebuiltFromFiles) {
  const std::string tasks = Mailbox() + "/Tasks";
  WriteBytes(tasks + "/T1.TSK", "Subject: file only\r\n\r\n");
  WriteBytes(tasks + "/_CHANGE.DTY", "x");
  // Although T1.TSK exists and the folder is flagged, the index stays empty, and no index file is
  // written.
  EXPECT_EQ(loadedIndex(3, "Tasks"), "<BASEELEMENT/>\n");
  EXPECT_FALSE(Exists(tasks + "/_index.xml"));

  WriteBytes(tasks + "/_index.xml", "<BASEELEMENT><ELEMENT ID=\"T1.TSK\"><SUBJECT>kept</SUBJECT></ELEMENT></BASEELEMENT>");
  WriteBytes(tasks + "/_CHANGE.DTY", "x");
  EXPECT_NE(loadedIndex(3, "Tasks").find("kept"), std::string::npos);
  // The flag is consumed even though nothing is rebuilt.
  EXPECT_FALSE(Exists(tasks + "/_CHANGE.DTY"));

  // An index that cannot be read is never replaced by an empty one.
  WriteBytes(tasks + "/_index.xml", "<BASEELEMENT><ELEMENT");
  // The truncated index opens as a folder without items. The save that follows must leave its
  // bytes alone, because the task files cannot bring the record back.
  EXPECT_EQ(StoreFolder_Open("P", "M", "Tasks", 3, 0), 1);
  EXPECT_EQ(StoreFolder_FindFirstItem(), 0);
  StoreFolder_Save();
  EXPECT_EQ(ReadBytes(tasks + "/_index.xml"), "<BASEELEMENT><ELEMENT");
}

TEST_F(ItemKinds, TasksAreCreatedRewrittenAndDeleted) {
  const std::string tasks = Mailbox() + "/Tasks";
  // A task file the index does not name; creating, saving and deleting T2.TSK must not touch it.
  WriteBytes(tasks + "/OTHER.TSK", "Subject: untouched\r\n\r\n");
  ASSERT_EQ(StoreFolder_Open("P", "M", "Tasks", 3, 0), 1);
  ASSERT_EQ(StoreItem_SetProperty("T2.TSK", "PR_SUBJECT", "Report"), 1);
  ASSERT_EQ(setTime("", "PR_StartDate", kStart), 1);
  // A number also travels as raw bytes, here four of them.
  int32_t percent = 40;
  ASSERT_EQ(StoreItem_SetProperty("", "PR_PercentComplete", reinterpret_cast<const char*>(&percent)), 1);
  EXPECT_EQ(time("PR_StartDate"), kStart);
  ASSERT_EQ(StoreFolder_Save(), 1);
  // The percentage is missing from the file: it is kept in the index alone, as PERCCOMP.
  EXPECT_EQ(ReadBytes(tasks + "/T2.TSK"), "Subject: Report\r\nX-StartDate: 09:00 05 Jan, 2027\r\n\r\n\r\n");
  std::string index = ReadBytes(tasks + "/_index.xml");
  // STARDATE is the element name as the index spells it.
  EXPECT_NE(index.find("<STARDATE>" + std::to_string(kStart) + "</STARDATE>"), std::string::npos) << index;
  EXPECT_NE(index.find("<PERCCOMP>40</PERCCOMP>"), std::string::npos) << index;

  ASSERT_EQ(StoreFolder_SelectItem("T2.TSK"), 1);
  ASSERT_EQ(setTime("", "PR_DueDate", kFinish + kDay), 1);
  ASSERT_EQ(StoreItem_SaveToStore(), 1);
  EXPECT_EQ(ReadBytes(tasks + "/T2.TSK"),
            "Subject: Report\r\nX-StartDate: 09:00 05 Jan, 2027\r\nX-DueDate: 10:00 06 Jan, 2027\r\n\r\n\r\n");

  ASSERT_EQ(StoreFolder_DeleteItem("T2.TSK"), 1);
  // The index file is read only after this save, which follows the deletion.
  ASSERT_EQ(StoreFolder_Save(), 1);
  EXPECT_FALSE(Exists(tasks + "/T2.TSK"));
  EXPECT_EQ(ReadBytes(tasks + "/OTHER.TSK"), "Subject: untouched\r\n\r\n");
  EXPECT_EQ(ReadBytes(tasks + "/_index.xml").find("T2.TSK"), std::string::npos);
}

}  // namespace
}  // namespace zv::store
