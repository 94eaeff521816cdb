// Filing a message into a mailbox folder: whole or not at all, under the
// item's own name, replacing an earlier copy of the same item.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "store/api/mailbox_delivery.h"
#include "store/tests/store_test_home.h"

namespace {

using namespace storetest;
namespace fs = std::filesystem;

// Counts the direct entries of whatever kind, so a leftover temporary file would show up under any
// name. The folder must exist, since this form of directory_iterator throws when it cannot open
// it.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) (void)entry, ++n;
  return n;
}

TEST(MailboxDelivery, ACopyLandsWholeUnderTheItemNameAndReplacesAnEarlierOne) {
  const std::string folder = Home() + "/delivery/Inbox";
  const std::string source = Home() + "/delivery/queued";
  MakeFolder(folder);
  WriteBytes(source, "Subject: one\r\n\r\nbody\r\n");
  ASSERT_EQ(1, zv::store::FileMessageCopy(source, folder, "00AA.MAI"));
  EXPECT_EQ("Subject: one\r\n\r\nbody\r\n", ReadBytes(folder + "/00AA.MAI"));
  // The second message is shorter than the first, so a copy written over the old file without
  // cutting it would leave part of the first body at the end.
  WriteBytes(source, "Subject: two\r\n\r\n");
  ASSERT_EQ(1, zv::store::FileMessageCopy(source, folder, "00AA.MAI"));
  EXPECT_EQ("Subject: two\r\n\r\n", ReadBytes(folder + "/00AA.MAI"));
  ASSERT_EQ(1, zv::store::FileMessageText("notice\n", folder, "00BB.MAI"));
  EXPECT_EQ("notice\n", ReadBytes(folder + "/00BB.MAI"));
  // Three deliveries under two names leave two entries.
  EXPECT_EQ(2u, EntriesIn(folder));  // no temporary file stays behind
}

TEST(MailboxDelivery, RefusedCopiesTouchNothing) {
  const std::string folder = Home() + "/refused/Inbox";
  const std::string source = Home() + "/refused/queued";
  MakeFolder(folder);
  WriteBytes(source, "x");
  // Each row spoils one argument and keeps the others valid, so its error code belongs to that
  // fault: 3 for the folder, 2 for the source, 123 for the name.
  const struct {
    const char* name;
    std::string source;
    std::string folder;
    std::string item;
    uint32_t error;
  } cases[] = {
      {"missing folder", source, Home() + "/refused/Junk", "01.MAI", 3},
      {"item name with a path", source, folder, "../01.MAI", 123},
      {"empty item name", source, folder, "", 123},
      {"missing source", Home() + "/refused/gone", folder, "01.MAI", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, zv::store::FileMessageCopy(c.source, c.folder, c.item));
    EXPECT_EQ(c.error, zv::path::lastError());
  }
  EXPECT_EQ(0u, EntriesIn(folder));
  // From Inbox, ../01.MAI would land here, outside the folder that was counted above.
  EXPECT_FALSE(Exists(Home() + "/refused/01.MAI"));
}

}  // namespace
