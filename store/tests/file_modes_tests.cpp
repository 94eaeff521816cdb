// What the store creates in a mailbox (folders, messages, the index, its
// lock and the flag files) is owner-only even when the process umask would
// let others read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/common/file_management.h"
#include "store/files/flag_files.h"
#include "store/files/folder_tree.h"
#include "store/frame/thread_state.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

// Builds one mailbox with the store's own calls under a wide umask, then asks which entries are
// not owner-only and expects none. Only the mailbox directory gets its mode by hand. The folders,
// messages, index and flag checked afterwards are made inside it while the umask is in force.
std::string MailboxDir() { return storetest::MailRoot() + "/P/MAILROOT/M"; }

TEST(StoreFileModes, FoldersMessagesIndexAndFlagsAreOwnerOnlyUnderAWideUmask) {
  storetest::DeleteRootValue("Public Folders Enabled");
  storetest::FreshPostoffice({"MAILROOT/M"});
  ReleaseThreadState();
  ASSERT_EQ(::chmod(MailboxDir().c_str(), 0700), 0);
  // With 022 a plain create asking for 0666 ends up as 0644 and a directory asking for 0777 as
  // 0755, so a call that left the mode to the umask would show in the final list.
  testsupport::ScopedUmask umask(022);

  StoreFolderRecord folder{};
  std::snprintf(folder.Postoffice, sizeof folder.Postoffice, "P");
  std::snprintf(folder.Mailbox, sizeof folder.Mailbox, "M");
  std::snprintf(folder.FolderPath, sizeof folder.FolderPath, "\\");
  std::snprintf(folder.Name, sizeof folder.Name, "INBOX");
  ASSERT_EQ(StoreFolderAdd(folder), 1);
  const std::string inbox = MailboxDir() + "/Inbox";
  FileManagement::CreateDirectoryPath(MailboxDir() + "/Archive/2024", false);

  const std::string name = storetest::MessageName(0x10);
  FileManagement::WriteStringToFile(inbox + "/" + name, storetest::MessageText({"Subject: s"}));
  {
    auto index = std::make_unique<STOREINDEXTYPE>();
    std::memset(index.get(), 0, sizeof *index);
    StoreIndexInit(index.get());
    std::strcpy(index->Postoffice, "P");
    std::strcpy(index->Mailbox, "M");
    std::strcpy(index->FolderPath, "Inbox");
    ASSERT_EQ(StoreIndex_SetPaths(index.get()), 1);
    ASSERT_EQ(StoreIndex_Open(index.get(), ZV_STOREINDEX_CACHED), 1);
    StoreIndexRelease(index.get());
  }
  const std::string delivered = storetest::MessageName(0x20);
  FileManagement::WriteStringToFile(inbox + "/" + delivered, storetest::MessageText({"Subject: d"}));
  // This insert is given names instead of a record, so it covers a second way to the index after
  // the record above was released.
  ASSERT_EQ(Direct_StoreIndex_InsertItem("P", "M", "Inbox", delivered.c_str()), 1);
  ASSERT_EQ(WriteDirtyFlag(inbox), 1);

  // Without this check an index that was never written would let the empty list below pass.
  EXPECT_TRUE(storetest::Exists(inbox + "/_index.xml"));
  EXPECT_EQ(testsupport::NotOwnerOnly(MailboxDir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zv::store
