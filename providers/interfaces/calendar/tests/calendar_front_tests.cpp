// ZVAICP loaded as its callers load it: its exports, and the bucket lines,
// item chunks, free/busy days and window listing carried out by ZVAISP,
// which the front loads from the application directory.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "store/api/calendar_buckets.h"
#include "store/api/calendar_items.h"
#include "store/api/calendar_listing.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using zv::store::AppointmentItemRecord;
using zv::store::AppointmentListItemRecord;
using zv::store::AppointmentListQuery;
using zv::store::AppointmentRecord;
using zv::store::FreeBusyRecord;

// The one temporary tree that the tests share, created with its subfolders on the first call.
// MailRoot and the configuration directory are paths inside it, while the libraries under test
// come from ZV_APP_DIR.
testsupport::TempHome& home() {
  static testsupport::TempHome folder("calendar-front-tests", {"registry", "run", "logs", "config", "app",
                                                                "data/POSTOFFICES"});
  return folder;
}
// Runs home() during static initialisation, before main starts the tests. The comma expression
// exists to give the constant a value, and nothing reads it.
[[maybe_unused]] const bool homeFirst = (home(), true);

std::string MailRoot() { return home().path("data/POSTOFFICES"); }
// The P and M in this path are the postoffice and mailbox that Named fills in, so the two must
// change together.
std::string Calendar() { return MailRoot() + "/P/MAILROOT/M/Calendar"; }

// A failed ASSERT_TRUE leaves only this helper. The failure is recorded, but the caller carries on
// with its next line.
void SetRootText(const char* name, const std::string& text) {
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name, text));
}

// Works for plain records that have Postoffice and Mailbox arrays. Zeroing first leaves every
// other text empty and every number 0, so a test sets just the fields it is about.
template <class Record>
Record Named() {
  Record record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.Postoffice, "P");
  std::strcpy(record.Mailbox, "M");
  return record;
}

class CalendarFront : public ::testing::Test {
 protected:
  // The settings are written before the front is opened, because the front finds ZVAISP through
  // the Application Directory. The handle is kept in a static and not closed, so all tests of the
  // suite work on the same loaded front.
  static void SetUpTestSuite() {
    SetRootText("Mail Root", MailRoot());
    SetRootText("Configuration Directory", home().path("config"));
    SetRootText("Application Directory", ZV_APP_DIR);
    front_ = dlopen(ZV_APP_DIR "/ZVAICP.so", RTLD_NOW | RTLD_LOCAL);
  }
  // Gives each test an empty calendar folder, so bucket files from one test cannot show up in
  // another. A failed assertion here makes gtest skip the test body.
  void SetUp() override {
    ASSERT_NE(front_, nullptr) << dlerror();
    std::error_code ignored;
    // The error_code overload does not throw, whatever the removal reports.
    fs::remove_all(MailRoot() + "/P", ignored);
    fs::create_directories(Calendar());
  }
  // The caller supplies the function type and nothing verifies it against the export. A missing
  // name records a failure but still returns null, so tests assert on the pointers before calling
  // them.
  template <class Function>
  Function call(const char* name) {
    auto function = reinterpret_cast<Function>(dlsym(front_, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }
  static void* front_;
};

void* CalendarFront::front_ = nullptr;

// dlsym on a handle also searches the libraries it depends on. The null results therefore show
// that the front neither exports the store's routines itself nor is linked against a library that
// does.
TEST_F(CalendarFront, ExportsTheCalendarOperations) {
  for (const char* name :
       {"AppointmentAdd", "AppointmentEdit", "AppointmentRemove", "AppointmentFindFirst", "AppointmentFindNext",
        "AppointmentGet", "AppointmentGetLastError", "AppointmentItemWriteFirstChunk", "AppointmentItemWriteNextChunk",
        "AppointmentItemGetCurrentOffset", "AppointmentItemGetSize", "AppointmentItemGetFirstChunk",
        "AppointmentItemGetNextChunk", "SetCurrentHost", "AppointmentItemDelete", "GetFreeBusyData",
        "AppointmentListItemFindFirst", "AppointmentListItemFindNext", "AppointmentListItemFindClose"})
    EXPECT_NE(dlsym(front_, name), nullptr) << name;
  // The store's own routines stay out of the front.
  for (const char* name : {"StoreLibrary_Init", "StoreCalendar_AppointmentAdd", "GetPostofficeSize"})
    EXPECT_EQ(dlsym(front_, name), nullptr) << name;
  auto lastError = call<int (*)()>("AppointmentGetLastError");
  ASSERT_NE(lastError, nullptr);
  EXPECT_EQ(lastError(), 0);
}

// Follows one appointment through the front: its line in the day bucket, the search for it, its
// item file, and the day it contributes to free/busy.
TEST_F(CalendarFront, BucketLinesItemsAndFreeBusyGoThroughTheStoreLibrary) {
  auto add = call<int (*)(AppointmentRecord*)>("AppointmentAdd");
  auto findFirst = call<int (*)(AppointmentRecord*)>("AppointmentFindFirst");
  auto findNext = call<int (*)(AppointmentRecord*)>("AppointmentFindNext");
  auto writeFirst = call<int (*)(AppointmentItemRecord*)>("AppointmentItemWriteFirstChunk");
  auto getFirst = call<int (*)(AppointmentItemRecord*)>("AppointmentItemGetFirstChunk");
  auto offset = call<int (*)(AppointmentItemRecord*)>("AppointmentItemGetCurrentOffset");
  auto freeBusy = call<int (*)(FreeBusyRecord*)>("GetFreeBusyData");
  ASSERT_TRUE(add && findFirst && findNext && writeFirst && getFirst && offset && freeBusy);

  auto appointment = Named<AppointmentRecord>();
  std::strcpy(appointment.ItemName, "A.APT");
  std::strcpy(appointment.Bucket, "Y06M12D05");
  appointment.StartTime = 10;
  appointment.FinishTime = 20;
  EXPECT_EQ(add(&appointment), 1);
  // Reading the file directly pins the stored format: start, tab, finish, tab, item name, with no
  // line end after a single entry.
  EXPECT_EQ(testsupport::ReadBytes(Calendar() + "/Y06M12D05.CAL"), "10\t20\tA.APT");

  // Only the bucket is given. The search writes the match into the same record, and the second
  // call returns 0 because the bucket holds one line.
  auto query = Named<AppointmentRecord>();
  std::strcpy(query.Bucket, "Y06M12D05");
  ASSERT_EQ(findFirst(&query), 1);
  EXPECT_STREQ(query.ItemName, "A.APT");
  EXPECT_EQ(query.FinishTime, 20);
  EXPECT_EQ(findNext(&query), 0);

  auto item = Named<AppointmentItemRecord>();
  std::strcpy(item.ItemName, "A.APT");
  std::strcpy(item.Data, "Subject: first\r\n\r\n");
  EXPECT_EQ(writeFirst(&item), 1);
  // Wiped so that the text compared below can only have come from the read.
  std::memset(item.Data, 0, sizeof item.Data);
  ASSERT_EQ(getFirst(&item), 1);
  EXPECT_EQ(std::string(item.Data, static_cast<size_t>(item.Length)), "Subject: first\r\n\r\n");
  // The text is 18 bytes and fits in one chunk, so after the first read the offset equals the
  // chunk's length, 18.
  EXPECT_EQ(offset(&item), item.Length);

  auto busy = Named<FreeBusyRecord>();
  // The prefix Y06M12 matches the bucket Y06M12D05, and what comes back is the day part, 05.
  std::strcpy(busy.Prefix, "Y06M12");
  EXPECT_EQ(freeBusy(&busy), 1);
  EXPECT_STREQ(busy.Data, "05");

  // The store's copy is the process's one: the front loaded ZVAISP itself.
  void* store = dlopen(ZV_APP_DIR "/ZVAISP.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(store, nullptr);
  // RTLD_NOLOAD yields a handle only for a library already in the process, but it still takes a
  // reference, which is given back here.
  if (store) dlclose(store);
}

TEST_F(CalendarFront, ListsTheWindowThroughTheStoreLibrary) {
  auto add = call<int (*)(AppointmentRecord*)>("AppointmentAdd");
  auto listFirst = call<int (*)(AppointmentListQuery*, AppointmentListItemRecord*)>("AppointmentListItemFindFirst");
  auto listNext = call<int (*)(AppointmentListQuery*, AppointmentListItemRecord*)>("AppointmentListItemFindNext");
  auto listClose = call<int (*)(AppointmentListQuery*)>("AppointmentListItemFindClose");
  ASSERT_TRUE(add && listFirst && listNext && listClose);
  // 2027-01-05 09:00 and 11:00 UTC, one day bucket.
  const int32_t nine = 1799139600;
  for (const char* name : {"A.APT", "B.APT"}) {
    auto appointment = Named<AppointmentRecord>();
    std::strcpy(appointment.ItemName, name);
    std::strcpy(appointment.Bucket, "Y27M01D05");
    // A runs from 09:00 to 09:30 and B from 11:00 to 11:30, since 7200 seconds are two hours and
    // 1800 are half an hour.
    appointment.StartTime = name[0] == 'A' ? nine : nine + 7200;
    appointment.FinishTime = appointment.StartTime + 1800;
    ASSERT_EQ(add(&appointment), 1) << name;
    // The item file is written straight into the calendar folder, under the same name as the
    // ItemName in the bucket line.
    testsupport::WriteBytes(Calendar() + "/" + name, std::string("Subject: ") + name + "\r\n\r\n");
  }
  AppointmentListQuery query;
  std::memset(&query, 0, sizeof query);
  std::strcpy(query.Postoffice, "P");
  std::strcpy(query.Mailbox, "M");
  // The window opens at 08:59 and closes 10000 seconds after 09:00, at about 11:46, so both
  // appointments lie wholly inside it.
  query.WindowStart = nine - 60;
  query.WindowEnd = nine + 10000;
  AppointmentListItemRecord item;
  std::memset(&item, 0, sizeof item);
  std::string names;
  for (int found = listFirst(&query, &item); found; found = listNext(&query, &item))
    names += std::string(item.ItemName) + ";";
  // One joined string checks the count, the names and the order together.
  EXPECT_EQ(names, "A.APT;B.APT;");
  EXPECT_EQ(listClose(&query), 1);
}

}  // namespace
