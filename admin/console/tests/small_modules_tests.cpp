// modGUID names, modSockets, modFileSystem's sizes and size cache, and
// modTime's UTC text.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "admin/console/mod_time.h"
#include "admin/console/small_modules.h"
#include "admin/console/tests/console_test_home.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using namespace zv::console;

TEST(ModGuid, NamesAreThirtyTwoUpperCaseDigitsInFieldOrder) {
  struct Case {
    zv::Guid guid;
    const char* name;
  };
  const Case cases[] = {
      {{0x0000000A, 0x000B, 0x00C0, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00, 0xFF}},
       "0000000A000B00C00A0B0C0D0E0F00FF"},
      {{0xDEADBEEF, 0xCAFE, 0x4123, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
       "DEADBEEFCAFE41238001020304050607"},
  };
  for (const Case& c : cases) EXPECT_EQ(guidString(c.guid), c.name);
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    std::string name = createGUIDString();
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(padZeros(8, 3), "00000");
  EXPECT_EQ(padZeros(4, 4), "");
  EXPECT_EQ(padZeros(2, 5), "");
}

TEST(ModSockets, StartAndStopNeedNothing) {
  EXPECT_EQ(startWinsock(), 0);
  stopWinsock();
}

TEST(ModFileSystem, SizesCountsAndTheFolderSizeCache) {
  const std::string folder = testsupport::FreshFolder(home() + "/sizes/inbox");
  testsupport::WriteBytes(folder + "/A.MAI", std::string(1000, 'a'));
  testsupport::WriteBytes(folder + "/b.mai", std::string(2100, 'b'));
  testsupport::WriteBytes(folder + "/c.txt", std::string(50, 'c'));
  testsupport::MakeFolder(folder + "/folder.mai");

  double total = 10, count = 1;
  addFileSizes(folder + "/*.mai", total, count);
  EXPECT_EQ(total, 3110);
  EXPECT_EQ(count, 3);
  addFileSizes(folder + "\\*.txt", total, count);
  EXPECT_EQ(total, 3160);
  addFileSizes(folder + "/*.none", total, count);
  EXPECT_EQ(count, 4);

  total = 0;
  count = 0;
  scanMessageFolder(folder, total, count);
  EXPECT_EQ(total, 3100);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(testsupport::ReadBytes(folder + "/_DIRSIZE.TMP"), "3\r\n");

  const std::string empty = testsupport::FreshFolder(home() + "/sizes/empty");
  testsupport::WriteBytes(empty + "/notes.txt", "n");
  scanMessageFolder(empty, total, count);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(testsupport::Exists(empty + "/_DIRSIZE.TMP"));
}

TEST(ModTime, LocalTimesBecomeUtcTextWithTheBiasInForce) {
  struct Case {
    LocalDateTime local;
    int bias;
    const char* utc;
  };
  const Case cases[] = {
      {{2024, 5, 1, 10, 30, 15}, -60, "2024-05-01 09:30:15"},
      {{2024, 5, 1, 0, 30, 0}, -60, "2024-04-30 23:30:00"},
      {{2024, 3, 1, 0, 30, 0}, -60, "2024-02-29 23:30:00"},
      {{2024, 12, 31, 19, 0, 0}, 300, "2025-01-01"},  // exactly midnight: the date alone
      {{2024, 5, 1, 10, 30, 15}, 0, "2024-05-01 10:30:15"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUTCString(c.local, c.bias), c.utc) << c.utc;
  EXPECT_EQ(toUTCString(LocalDateTime{2024, 5, 1, 12, 0, 0}).size(), 19u);
}

}  // namespace
}  // namespace consoletest
